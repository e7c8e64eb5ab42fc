// The event section: timed events with their parameter blocks as text and bytes, the `music`
// line whose bars event times may use, and the events' checks.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>

#include "format/effect_params.h"
#include "format/events.h"
#include "project_sections.h"

namespace authoring {

namespace {

// Default event rectangle: both shows store it, and only the credits scroller reads it.
constexpr std::array<int16_t, 4> kDefaultRect = {0, 74, 799, 524};


}  // namespace

// ---- text ----

void ProjectReader::readEvents() {
    // Each gathered item is parsed on its own, so a bad event does not stop the ones after it.
    // readEvent appends in source order, and that order is the stored and drawn order.
    std::vector<Item> items = ctx.gather("events", "events");
    for (const Item& it : items) readEvent(it);
    // The count is checked after all events are read because writeEventSection stores it as a
    // 16-bit value. For example, 65536 events would be written as a count of 0.
    if (p.events.size() > 65535) ctx.d.error(p.eventsWhere, "more than 65535 events");
}

// Resolves a world given either as a raw reference, parsed by rawRef, or by name. A raw id that
// matches no world in p.worlds still succeeds, with *world left null. Callers then cannot look up
// camera names in that world.
bool ProjectReader::worldRef(const Item& it, uint8_t& id, const World** world) {
    std::string text;
    *world = nullptr;
    if (!scalarText(ctx, it, text, "world")) return ok = false;
    int64_t raw, sub;
    // A raw reference is range-checked against one byte, because the event's world slot is a
    // single byte. For example, #300 is rejected and #7 is stored as 7.
    if (rawRef(text, raw, sub)) {
        if (raw < 0 || raw > 255) {
            error(it, "world reference '" + text + "' is out of range (#0 to #255)");
            return false;
        }
        id = static_cast<uint8_t>(raw);
        for (const World& w : p.worlds)
            if (w.id == id) {
                *world = &w;
                break;
            }
        return true;
    }
    // Named worlds are looked up in the worlds map, whose first member is an index into p.worlds.
    if (!worlds.count(text)) {
        error(it, "unknown world '" + text + "'");
        return false;
    }
    *world = &p.worlds[worlds[text].first];
    // World ids may be wider than a byte, so a named world is usable only when its id fits in the
    // uint8_t that the event stores.
    if ((*world)->id > 255) {
        error(it, "world '" + text + "' has id " + std::to_string((*world)->id) + "; events reach ids 0-255 only");
        return false;
    }
    id = static_cast<uint8_t>((*world)->id);
    return true;
}

// Starts from kDefaultRect, so an absent key leaves the default in place. A present key must be a
// four-element list in [left, top, right, bottom] order. A list of the wrong length is reported
// and also leaves the default.
void ProjectReader::rect(const Item& it, const char* key, std::array<int16_t, 4>& out) {
    out = kDefaultRect;
    Item x = ctx.child(it, key);
    if (!x.node) return;
    std::vector<Item> e = ctx.elements(x, key);
    if (e.size() != 4) return error(x, std::string(key) + " is [left, top, right, bottom] in 800 x 600 units");
    // The loop keeps going after a bad element, so every out-of-range element gets its own report.
    for (size_t k = 0; k < 4; ++k)
        if (!readIntAs(ctx, e[k], -32768, 32767, out[k], key)) ok = false;
}

// Writes two 32-bit factors at params[at..at+7], source then destination, both 1 when the key is
// absent. Each element may be a name known to kGlBlendNames or any integer that fits in int32.
void ProjectReader::blendPair(const Item& it, std::vector<uint8_t>& params, int at) {
    Item x = ctx.child(it, "blend");
    int32_t f[2] = {1, 1};
    if (x.node) {
        std::vector<Item> e = ctx.elements(x, "blend");
        if (e.size() != 2) return error(x, "blend is [source, destination] (GL factors: " + kGlBlendNames.list() + ")");
        for (size_t k = 0; k < 2; ++k) {
            std::string text;
            int value;
            int64_t n;
            // A non-scalar element is skipped, leaving that factor at its default of 1.
            if (!scalarText(ctx, e[k], text, "blend factor")) continue;
            if (kGlBlendNames.valueOf(text, value)) f[k] = value;
            else if (parseIntText(text, n) && n >= INT32_MIN && n <= INT32_MAX) f[k] = static_cast<int32_t>(n);
            else error(e[k], "unknown blend factor '" + text + "' (one of: " + kGlBlendNames.list() + ")");
        }
    }
    // Byte b of factor k goes to at + 4k + b, lowest byte first. For example, factor 258 with at =
    // 8 gives params[8..11] = 2, 1, 0, 0. ProjectWriter::i32 reads the bytes back in the same
    // order.
    for (int k = 0; k < 2; ++k)
        for (int b = 0; b < 4; ++b) params[static_cast<size_t>(at + 4 * k + b)] = static_cast<uint8_t>(static_cast<uint32_t>(f[k]) >> (8 * b));
}

// A missing colour is reported only when required. Otherwise its bytes keep the zero fill that
// readEvent gave params. readColour writes straight into params at offset at.
void ProjectReader::colourField(const Item& it, const char* key, std::vector<uint8_t>& params, int at, bool required) {
    Item x = ctx.child(it, key);
    if (!x.node) {
        if (required) error(it, std::string("this event needs its ") + key + " colour");
        return;
    }
    if (!readColour(ctx, x, &params[static_cast<size_t>(at)], false, key)) ok = false;
}

// An absent key stores dflt. A negative value within min..max is stored through the uint8_t cast
// as its two's-complement byte, for example -1 becomes 255. The writer and checker read such bytes
// back as int8_t.
void ProjectReader::byteField(const Item& it, const char* key, std::vector<uint8_t>& params, int at, int64_t min, int64_t max, int64_t dflt) {
    Item x = ctx.child(it, key);
    int64_t value = dflt;
    if (x.node && !readInt(ctx, x, min, max, value, key)) ok = false;
    params[static_cast<size_t>(at)] = static_cast<uint8_t>(value);
}

// Centiseconds, or a time in the song's units when the project names its music.
bool ProjectReader::readTime(const Item& it, uint16_t& out, const char* what) {
    // A plain integer is taken directly as centiseconds in 0..65535. Any other text is treated as
    // a song time, which needs the clock that only readMusic sets.
    std::string text;
    int64_t n;
    if (!scalarText(ctx, it, text, what)) return false;
    if (parseIntText(text, n)) return readIntAs(ctx, it, 0, 65535, out, what);
    if (!clock) {
        ctx.error(it, std::string(what) + " '" + text + "' is no number of centiseconds; times in bars, beats or rows need the project's music (music: song.yaml)");
        return false;
    }
    std::string why;
    // parseSongTime turns the text into centiseconds using the song's clock. The result is still
    // range-checked, because a late bar can go past 16 bits.
    if (!parseSongTime(*clock, text, n, why)) {
        ctx.error(it, std::string(what) + " '" + text + "': " + why);
        return false;
    }
    if (n < 0 || n > 65535) {
        ctx.error(it, std::string(what) + " '" + text + "' is " + std::to_string(n) + " centiseconds, outside 0 to 65535");
        return false;
    }
    out = static_cast<uint16_t>(n);
    return true;
}

// `music: FILE` names the song source (or module) whose bars the event times may use.
void ProjectReader::readMusic() {
    // With no music line, clock stays empty and readTime accepts only centisecond numbers.
    Item music = ctx.single("music");
    if (!music.node) return;
    std::string path;
    if (!scalarText(ctx, music, path, "music")) return void(ok = false);
    // The path is resolved against the directory of the project file that holds the music line.
    // For example, `music: song.yaml` inside shows/a/project.yaml loads shows/a/song.yaml.
    std::filesystem::path full = std::filesystem::path(ctx.files[static_cast<size_t>(music.file)]).parent_path() / path;
    Song song;
    // Problems found in the song are collected separately, so they are not mixed into the
    // project's own diagnostics. Only the first of them is quoted in the error.
    Diagnostics songProblems;
    if (!readSongFile(full.string(), v, song, songProblems)) {
        std::string first = songProblems.list.empty() ? "" : ": " + songProblems.list.front().where + ": " + songProblems.list.front().message;
        return error(music, "cannot read the music '" + full.string() + "'" + first);
    }
    SongClock c;
    std::string why;
    if (!songClock(song, c, why)) return error(music, "the music '" + full.string() + "': " + why);
    // clock is assigned only after both the read and songClock succeed, so a failed music line
    // never leaves a partly built clock.
    clock = c;
}

void ProjectReader::readEvent(const Item& it) {
    Event e;
    e.where = ctx.at(it);
    // e.where is taken before any check, so every later report points at this event's item.
    if (!it.node.IsMap()) return error(it, "an event must be a mapping of fields");
    int type;
    Item typeItem = ctx.child(it, "type");
    if (!typeItem.node) return error(it, "an event needs its type (" + kEventTypeNames.list() + ")");
    // readEnum allows values up to 255, and the next line checks the type against the variant's
    // own count. Variants have different numbers of event types.
    if (!readEnum(ctx, typeItem, kEventTypeNames, 255, type, "event type")) return void(ok = false);
    if (type >= eventTypeCount(v)) return error(typeItem, "event type '" + typeItem.node.Scalar() + "' does not exist in " + variantName(v));
    e.type = static_cast<uint8_t>(type);
    // These keys are common to every type, and each case adds that type's own keys for
    // checkKeyList. Types with no case here, such as 0, accept only the common keys.
    std::vector<const char*> keys = {"type", "start", "end", "layer", "from_rect", "to_rect"};
    switch (e.type) {
    case 1: keys.insert(keys.end(), {"from", "to", "blend", "unused"}); break;
    case 2: keys.insert(keys.end(), {"world", "a", "clip"}); break;
    case 3: keys.insert(keys.end(), {"colour", "clear_colour", "clear_depth"}); break;
    case 4: keys.insert(keys.end(), {"target"}); break;
    case 5: case 6: keys.insert(keys.end(), {"from", "to", "blend", "target", "passes", "step"}); break;
    case 7: keys.insert(keys.end(), {"world", "camera", "clip", "camera_time", "clip_time"}); break;
    case 8: keys.insert(keys.end(), {"world"}); break;
    case 9: keys.insert(keys.end(), {"from", "to", "blend", "target", "multiply_passes", "add_passes"}); break;
    default: break;
    }
    // The temporary std::string lives until the end of the full expression, so the pointer from
    // c_str stays valid during the call.
    checkKeyList(it, keys, std::string("a " + std::string(eventTypeNames[e.type]) + " event").c_str());
    Item start = ctx.child(it, "start"), end = ctx.child(it, "end");
    // A missing start or end is reported, but parsing goes on, so the event still collects errors
    // from its other fields.
    if (!start.node || !end.node) error(it, "an event needs its start and end (show time in centiseconds)");
    if (start.node && !readTime(start, e.start, "start")) ok = false;
    if (end.node && !readTime(end, e.end, "end")) ok = false;
    Item layer = ctx.child(it, "layer");
    if (layer.node && !readIntAs(ctx, layer, 0, 255, e.layer, "layer")) ok = false;
    rect(it, "from_rect", e.fromRect);
    rect(it, "to_rect", e.toRect);
    // params is sized from eventStreamBytes for the type and zero-filled. Fields absent from the
    // text stay zero, and writeEventSection emits exactly this buffer.
    e.params.assign(static_cast<size_t>(eventStreamBytes[e.type]), 0);
    // world is set only by worldRef when it finds the world. The camera branch below needs it to
    // resolve camera names.
    const World* world = nullptr;
    switch (e.type) {
    case 1: {
        colourField(it, "from", e.params, FADE_COLOUR_A, true);
        colourField(it, "to", e.params, FADE_COLOUR_B, true);
        blendPair(it, e.params, FADE_BLEND_SRC);
        Item unused = ctx.child(it, "unused");
        if (unused.node) {
            std::vector<Item> u = ctx.elements(unused, "unused");
            // A size mismatch is reported, but up to FADE_UNUSED_BYTES of the given elements are
            // still stored.
            if (u.size() != FADE_UNUSED_BYTES) error(unused, "unused holds the record's last 5 bytes");
            for (size_t k = 0; k < u.size() && k < FADE_UNUSED_BYTES; ++k)
                readIntAs(ctx, u[k], 0, 255, e.params[FADE_UNUSED + k], "unused byte");
        }
        break;
    }
    case 2:
    case 7:
    case 8: {
        // Types 2, 7 and 8 share the world byte. Type 8 stores only the world, type 2 adds a and
        // clip, and type 7 adds camera, clip and the two time pairs.
        Item wi = ctx.child(it, "world");
        if (!wi.node) error(it, "this event needs its world");
        else worldRef(wi, e.params[WORLD_EVENT_WORLD], &world);
        if (e.type == 8) break;
        byteField(it, "clip", e.params, WORLD_EVENT_B, 0, 255, 0);
        if (e.type == 2) {
            byteField(it, "a", e.params, WORLD_EVENT_A, 0, 255, 0);
            break;
        }
        Item cam = ctx.child(it, "camera");
        if (cam.node) {
            std::string text;
            int64_t raw, sub;
            if (scalarText(ctx, cam, text, "camera")) {
                bool found = false;
                // A raw reference outside 0..255 is not an error of its own here. It falls through
                // to the name lookup, which can then report an unknown camera.
                if (rawRef(text, raw, sub) && raw >= 0 && raw <= 255) {
                    e.params[WORLD_EVENT_A] = static_cast<uint8_t>(raw);
                    found = true;
                } else if (world) {
                    // A name is stored as the camera's index in the world's camera list. This
                    // works only when the world was resolved.
                    for (size_t k = 0; k < world->cameras.size(); ++k)
                        if (world->cameras[k].name == text) {
                            e.params[WORLD_EVENT_A] = static_cast<uint8_t>(k);
                            found = true;
                        }
                }
                if (!found) error(cam, "unknown camera '" + text + "'" + (world ? " in world '" + world->name + "'" : std::string()));
            }
        }
        // Each pair is [at start, at end]. Value j of pair k goes to slot 2k + j, so the slots
        // hold camera start, camera end, clip start and clip end.
        const char* times[2] = {"camera_time", "clip_time"};
        for (int k = 0; k < 2; ++k) {
            Item x = ctx.child(it, times[k]);
            if (!x.node) continue;
            std::vector<Item> t = ctx.elements(x, times[k]);
            if (t.size() != 2) {
                error(x, std::string(times[k]) + " is [at start, at end]");
                continue;
            }
            for (int j = 0; j < 2; ++j) {
                float f;
                if (!readReal(ctx, t[static_cast<size_t>(j)], RENDER_WORLD_TIME_BYTES, false, f, times[k])) continue;
                uint32_t bits;
                // Only the upper 16 bits of each float's bit pattern are kept, stored low byte
                // first. For example, 1.0f has bits 0x3F800000 and is stored as 0x80, 0x3F; the
                // writer rebuilds 0x3F800000 from them.
                std::memcpy(&bits, &f, 4);
                size_t at = static_cast<size_t>(RENDER_WORLD_TIMES + (2 * k + j) * RENDER_WORLD_TIME_BYTES);
                e.params[at] = static_cast<uint8_t>(bits >> 16);
                e.params[at + 1] = static_cast<uint8_t>(bits >> 24);
            }
        }
        break;
    }
    case 3: {
        // The clear colour is optional; when it is missing, its bytes stay zero.
        colourField(it, "colour", e.params, CLEAR_COLOUR, false);
        const char* flags[2] = {"clear_colour", "clear_depth"};
        for (int k = 0; k < 2; ++k) {
            Item x = ctx.child(it, flags[k]);
            if (!x.node) continue;
            std::string text;
            int64_t n;
            if (!scalarText(ctx, x, text, flags[k])) continue;
            // Each flag byte accepts true or yes as 1, false or no as 0, or any byte 0..255. The
            // writer prints 0 and 1 as false and true, and other values as numbers.
            if (text == "true" || text == "yes") n = 1;
            else if (text == "false" || text == "no") n = 0;
            else if (!parseIntText(text, n) || n < 0 || n > 255) {
                error(x, std::string(flags[k]) + " must be true, false or a byte");
                continue;
            }
            e.params[static_cast<size_t>(CLEAR_COLOUR_FLAG + k)] = static_cast<uint8_t>(n);
        }
        break;
    }
    // The target is a signed byte here. Values outside the render target range are accepted at
    // this point and reported by checkEvents.
    case 4: byteField(it, "target", e.params, GRAB_TARGET, -128, 127, 0); break;
    case 5:
    case 6:
    case 9:
        colourField(it, "from", e.params, FEEDBACK_COLOUR_A, true);
        colourField(it, "to", e.params, FEEDBACK_COLOUR_B, true);
        blendPair(it, e.params, FEEDBACK_BLEND_SRC);
        byteField(it, "target", e.params, FEEDBACK_TARGET, -128, 127, 0);
        // Type 9 calls its two count bytes multiply_passes and add_passes, both defaulting to 0.
        // Types 5 and 6 use passes (default 1) and step (default 0) for the same bytes.
        byteField(it, e.type == 9 ? "multiply_passes" : "passes", e.params, FEEDBACK_FIRST_COUNT, 0, 255, e.type == 9 ? 0 : 1);
        byteField(it, e.type == 9 ? "add_passes" : "step", e.params, FEEDBACK_SECOND_COUNT, 0, 255, 0);
        break;
    default: break;
    }
    // Field errors do not drop the event; only the early returns above do, for a non-mapping item
    // or a missing or invalid type.
    p.events.push_back(std::move(e));
}

void ProjectWriter::events() {
    // With no events, not even the `events:` header is written.
    if (p.events.empty()) return;
    line("", "events:");
    for (const Event& e : p.events) event(e);
}

// Rebuilds a little-endian value starting from the highest byte at at+3. For example, bytes 2, 1,
// 0, 0 give 0x00000102, which is 258.
int32_t ProjectWriter::i32(const std::vector<uint8_t>& b, int at) {
    uint32_t x = 0;
    for (int k = 3; k >= 0; --k) x = (x << 8) | b[static_cast<size_t>(at + k)];
    return static_cast<int32_t>(x);
}

// A factor is printed by its name when kGlBlendNames knows it, and otherwise as a plain integer,
// which blendPair also accepts.
std::string ProjectWriter::blend(const std::vector<uint8_t>& b, int at) {
    std::string s = "[";
    for (int k = 0; k < 2; ++k) {
        int32_t f = i32(b, at + 4 * k);
        const char* n = kGlBlendNames.nameOf(f);
        s += (k ? ", " : "") + (n ? std::string(n) : std::to_string(f));
    }
    return s + "]";
}

// Times are written as centiseconds even when the source used bars or beats, because only the
// converted number is kept in Event.
void ProjectWriter::event(const Event& e) {
    std::string in = "    ";
    line("  ", "- type: " + std::string(eventTypeNames[e.type]));
    line(in, "start: " + std::to_string(e.start));
    line(in, "end: " + std::to_string(e.end));
    if (e.layer) line(in, "layer: " + std::to_string(e.layer));
    auto rect = [&](const char* key, const std::array<int16_t, 4>& r) {
        // This literal equals kDefaultRect. A rectangle equal to it is omitted, because the reader
        // fills in the default when the key is absent.
        if (r != std::array<int16_t, 4>{0, 74, 799, 524})
            line(in, std::string(key) + ": [" + std::to_string(r[0]) + ", " + std::to_string(r[1]) + ", " + std::to_string(r[2]) + ", " +
                         std::to_string(r[3]) + "]");
    };
    rect("from_rect", e.fromRect);
    rect("to_rect", e.toRect);
    const std::vector<uint8_t>& b = e.params;
    switch (e.type) {
    case 1: {
        line(in, "from: " + q(formatColour(&b[FADE_COLOUR_A], 4)));
        line(in, "to: " + q(formatColour(&b[FADE_COLOUR_B], 4)));
        line(in, "blend: " + blend(b, FADE_BLEND_SRC));
        bool any = false;
        // The unused line is written only when at least one of its bytes is non-zero, matching the
        // zero fill the reader starts from.
        for (int k = 0; k < FADE_UNUSED_BYTES; ++k) any = any || b[static_cast<size_t>(FADE_UNUSED + k)];
        if (any) {
            std::string s = "unused: [";
            for (int k = 0; k < FADE_UNUSED_BYTES; ++k) s += (k ? ", " : "") + std::to_string(b[static_cast<size_t>(FADE_UNUSED + k)]);
            line(in, s + "]");
        }
        break;
    }
    case 2:
    case 7:
    case 8: {
        int worldId = b[WORLD_EVENT_WORLD];
        line(in, "world: " + worldRef(worldId));
        if (e.type == 8) break;
        if (e.type == 2) {
            // a is omitted when it is zero, which is byteField's default for it.
            if (b[WORLD_EVENT_A]) line(in, "a: " + std::to_string(b[WORLD_EVENT_A]));
            line(in, "clip: " + std::to_string(b[WORLD_EVENT_B]));
            break;
        }
        const World* world = nullptr;
        // The world is looked up by id so the camera index can be turned back into a name. An
        // unknown world or an index past the camera list is printed instead as a quoted raw form,
        // such as "#3".
        for (const World& w : p.worlds)
            if (w.id == worldId) {
                world = &w;
                break;
            }
        int cam = b[WORLD_EVENT_A];
        line(in, "camera: " + (world && static_cast<size_t>(cam) < world->cameras.size() ? q(world->cameras[static_cast<size_t>(cam)].name)
                                                                                        : q("#" + std::to_string(cam))));
        line(in, "clip: " + std::to_string(b[WORLD_EVENT_B]));
        float t[4];
        for (int k = 0; k < 4; ++k) {
            // Each float is rebuilt with the two stored bytes as the upper half of its bit pattern
            // and the lower half zero, reversing readEvent's packing.
            uint32_t bits = (static_cast<uint32_t>(b[static_cast<size_t>(RENDER_WORLD_TIMES + 2 * k)]) << 16) |
                            (static_cast<uint32_t>(b[static_cast<size_t>(RENDER_WORLD_TIMES + 2 * k + 1)]) << 24);
            std::memcpy(&t[k], &bits, 4);
        }
        line(in, "camera_time: [" + real(t[0], 2) + ", " + real(t[1], 2) + "]");
        line(in, "clip_time: [" + real(t[2], 2) + ", " + real(t[3], 2) + "]");
        break;
    }
    case 3:
        line(in, "colour: " + q(formatColour(&b[CLEAR_COLOUR], 4)));
        for (int k = 0; k < 2; ++k) {
            int f = b[static_cast<size_t>(CLEAR_COLOUR_FLAG + k)];
            line(in, std::string(k ? "clear_depth: " : "clear_colour: ") + (f == 0 ? "false" : f == 1 ? "true" : std::to_string(f)));
        }
        break;
    // The cast to int8_t prints a stored 255 as -1, matching byteField's signed range for target.
    case 4: line(in, "target: " + std::to_string(static_cast<int8_t>(b[GRAB_TARGET]))); break;
    case 5:
    case 6:
    case 9:
        line(in, "from: " + q(formatColour(&b[FEEDBACK_COLOUR_A], 4)));
        line(in, "to: " + q(formatColour(&b[FEEDBACK_COLOUR_B], 4)));
        line(in, "blend: " + blend(b, FEEDBACK_BLEND_SRC));
        line(in, "target: " + std::to_string(static_cast<int8_t>(b[FEEDBACK_TARGET])));
        line(in, std::string(e.type == 9 ? "multiply_passes: " : "passes: ") + std::to_string(b[FEEDBACK_FIRST_COUNT]));
        line(in, std::string(e.type == 9 ? "add_passes: " : "step: ") + std::to_string(b[FEEDBACK_SECOND_COUNT]));
        break;
    default: break;
    }
}

// ---- binary ----

void readEventSection(ByteReader& r, Project& p) {
    // After the 16-bit count, each event has a fixed header followed by a parameter block whose
    // size depends on its type. The loop stops as soon as the reader goes bad.
    r.section = "events";
    p.eventsWhere = r.here();
    uint16_t eventCount = r.u16();
    for (int i = 0; i < eventCount && !r.bad; ++i) {
        Event e;
        e.where = r.here();
        e.start = r.u16();
        e.end = r.u16();
        e.layer = r.u8();
        e.type = r.u8();
        // The stream holds toRect before fromRect, and each as left, right, top, bottom. The array
        // order is left, top, right, bottom, hence the index order 0, 2, 1, 3.
        for (std::array<int16_t, 4>* rect : {&e.toRect, &e.fromRect}) {
            (*rect)[0] = static_cast<int16_t>(r.u16());  // left
            (*rect)[2] = static_cast<int16_t>(r.u16());  // right
            (*rect)[1] = static_cast<int16_t>(r.u16());  // top
            (*rect)[3] = static_cast<int16_t>(r.u16());  // bottom
        }
        // This check comes before e.type is used, so a truncated header never produces a half-read
        // event.
        if (r.bad) break;
        // The size of the parameter block comes from the type. With an unknown type, the start of
        // the next event cannot be found, so reading stops here.
        if (e.type >= eventTypeCount(p.variant)) {
            r.d.error(e.where, "event type " + std::to_string(e.type) + " does not exist in " + variantName(p.variant) +
                                 " (types 0-" + std::to_string(eventTypeCount(p.variant) - 1) +
                                 "); the rest of the stream cannot be read");
            r.bad = true;
            break;
        }
        e.params = r.take(static_cast<size_t>(eventStreamBytes[e.type]));
        p.events.push_back(std::move(e));
    }
}

void writeEventSection(ByteWriter& w, const Project& p) {
    // The count is truncated to 16 bits. readEvents reports more than 65535 events so this never
    // happens silently for projects read from text.
    w.u16(static_cast<uint32_t>(p.events.size()));
    for (const Event& e : p.events) {
        w.u16(e.start);
        w.u16(e.end);
        w.u8(e.layer);
        w.u8(e.type);
        // The rectangles use the same order and field shuffle as readEventSection, so a read
        // followed by a write reproduces the header bytes.
        for (const auto* rect : {&e.toRect, &e.fromRect}) {
            w.u16(static_cast<uint16_t>((*rect)[0]));
            w.u16(static_cast<uint16_t>((*rect)[2]));
            w.u16(static_cast<uint16_t>((*rect)[1]));
            w.u16(static_cast<uint16_t>((*rect)[3]));
        }
        w.bytes(e.params);
    }
}

// ---- checks ----

void ProjectChecker::checkEvents() {
    // Layers are bytes, so starting lastLayer at 0 means the first event can never trigger the
    // order warning.
    int lastLayer = 0;
    for (const Event& e : p.events) {
        // Parameter offsets depend on the type, so an unknown type skips every other check for
        // that event.
        if (e.type >= eventTypeCount(v)) {
            d.error(e.where, "event type " + num(e.type) + " does not exist in " + variantName(v));
            continue;
        }
        // An event must last at least one centisecond; an event whose end equals its start is an
        // error.
        if (e.end <= e.start) d.error(e.where, "an event's end (" + num(e.end) + ") must be after its start (" + num(e.start) + ")");
        // A drop in layer is only a warning, since drawing follows the stored order whatever the
        // layers say.
        if (e.layer < lastLayer) d.warning(e.where, "layer " + num(e.layer) + " after layer " + num(lastLayer) + ": events are drawn in stored order, never sorted");
        lastLayer = e.layer;
        const std::vector<uint8_t>& b = e.params;
        switch (e.type) {
        case 2:
        case 7:
        case 8: {
            // A world id that matches no world is a warning rather than an error, since the event
            // then simply does nothing.
            const World* w = findWorld(b[WORLD_EVENT_WORLD]);
            if (!w) {
                d.warning(e.where, std::string(eventTypeNames[e.type]) + ": world #" + num(b[WORLD_EVENT_WORLD]) + " matches no world (the event does nothing)");
                break;
            }
            if (e.type == 8) break;
            // A clipCount of 0 turns the clip check off, so any clip byte passes for such a world.
            if (b[WORLD_EVENT_B] >= w->clipCount && w->clipCount != 0)
                d.error(e.where, std::string(eventTypeNames[e.type]) + ": clip " + num(b[WORLD_EVENT_B]) + " is not below world '" + w->name + "''s " +
                                     num(w->clipCount) + " clips");
            // Only type 7 treats WORLD_EVENT_A as a camera index. Type 2 stores a in the same slot
            // and it is not range-checked here.
            if (e.type == 7 && b[WORLD_EVENT_A] >= w->cameras.size())
                d.error(e.where, "RenderWorld: camera " + num(b[WORLD_EVENT_A]) + " is not below world '" + w->name + "''s " +
                                     num(static_cast<int64_t>(w->cameras.size())) + " cameras");
            break;
        }
        case 4:
            // The target is read as a signed byte. For example, a stored 255 becomes -1 and fails
            // the lower bound.
            if (static_cast<int8_t>(b[GRAB_TARGET]) < 0 || static_cast<int8_t>(b[GRAB_TARGET]) >= kRenderTargetCount)
                d.error(e.where, "GrabFrame: target " + num(static_cast<int8_t>(b[GRAB_TARGET])) + " is not 0-4");
            break;
        case 5:
        case 6:
        case 9:
            if (static_cast<int8_t>(b[FEEDBACK_TARGET]) < 0 || static_cast<int8_t>(b[FEEDBACK_TARGET]) >= kRenderTargetCount)
                d.error(e.where, std::string(eventTypeNames[e.type]) + ": target " + num(static_cast<int8_t>(b[FEEDBACK_TARGET])) + " is not 0-4");
            break;
        default: break;
        }
    }
}

}  // namespace authoring
