// The event section: timed events with their parameter blocks as text and bytes, the `music`
// line whose bars event times may use, and the events' checks.
#include <cstring>
#include <filesystem>
#include <iterator>

#include "format/effect_params.h"
#include "format/events.h"
#include "fields.h"
#include "project_sections.h"

namespace authoring {

namespace {

// ---- names ----

const NamedValue kEventTypeEntries[] = {
    {eventTypeNames[0], 0}, {eventTypeNames[1], 1}, {eventTypeNames[2], 2}, {eventTypeNames[3], 3},
    {eventTypeNames[4], 4}, {eventTypeNames[5], 5}, {eventTypeNames[6], 6}, {eventTypeNames[7], 7},
    {eventTypeNames[8], 8}, {eventTypeNames[9], 9}, {eventTypeNames[10], 10}};
// Wraps the eleven type entries for readEnum and for the list of names quoted in error messages.
const NameTable kEventTypeNames = {kEventTypeEntries, static_cast<int>(std::size(kEventTypeEntries))};

// The GL blend factors by the enumerants' values (kGlBlendFactors).
const NamedValue kGlBlendEntries[] = {
    {"zero", 0}, {"one", 1}, {"src_colour", 0x300}, {"one_minus_src_colour", 0x301}, {"src_alpha", 0x302},
    {"one_minus_src_alpha", 0x303}, {"dst_alpha", 0x304}, {"one_minus_dst_alpha", 0x305}, {"dst_colour", 0x306},
    {"one_minus_dst_colour", 0x307}, {"src_alpha_saturate", 0x308}};
// Used in both directions: blendPair turns names into enumerant values, and ProjectWriter::blend
// turns values back into names, printing any value without a name as a plain integer.
const NameTable kGlBlendNames = {kGlBlendEntries, static_cast<int>(std::size(kGlBlendEntries))};

// Default event rectangle: both shows store it, and only the credits scroller reads it.
constexpr std::array<int16_t, 4> kDefaultRect = {0, 74, 799, 524};

// ---- custom fields ----

void readStart(ProjectReader& r, const Item& it, EventRecord& e) {
    // Both keys are looked up here so the missing-start-or-end error is reported once, from the
    // start field; readEnd only reads its value.
    Item start = r.ctx.child(it, "start"), end = r.ctx.child(it, "end");
    if (!start.node || !end.node) r.error(it, "an event needs its start and end (show time in centiseconds)");
    // A failed time read clears r.ok but leaves e.start unchanged.
    if (start.node && !r.readTime(start, e.start, "start")) r.ok = false;
}

void readEnd(ProjectReader& r, const Item& it, EventRecord& e) {
    Item end = r.ctx.child(it, "end");
    if (end.node && !r.readTime(end, e.end, "end")) r.ok = false;
}

template <std::array<int16_t, 4> EventRecord::*Rect>
void readRect(ProjectReader& r, const Item& it, EventRecord& e) {
    // One template serves both rectangles, and the member pointer picks the YAML key.
    r.rect(it, Rect == &EventRecord::fromRect ? "from_rect" : "to_rect", e.*Rect);
}

template <std::array<int16_t, 4> EventRecord::*Rect>
void writeRect(ItemLines& out, const EventRecord& e) {
    const std::array<int16_t, 4>& q = e.*Rect;
    // A rectangle equal to kDefaultRect is left out, and ProjectReader::rect restores that default
    // when the key is absent, so round-trips keep the value.
    if (q == kDefaultRect) return;
    out(std::string(Rect == &EventRecord::fromRect ? "from_rect" : "to_rect") + ": [" + std::to_string(q[0]) + ", " + std::to_string(q[1]) + ", " +
        std::to_string(q[2]) + ", " + std::to_string(q[3]) + "]");
}

// Blend factors: two GL enumerants (int32) at At, [one, one] when not written.
template <int At>
void readGlBlend(ProjectReader& r, const Item& it, EventRecord& e) {
    // blendPair writes all 8 bytes at At even when blend is absent, using [one, one].
    r.blendPair(it, e.params, At);
}

template <int At>
void writeGlBlend(ItemLines& out, const EventRecord& e) {
    // Always written, even when the value is the [one, one] default.
    out("blend: " + out.w.blend(e.params, At));
}

// The FadeQuad record's last bytes, carried but never read: written only when one is not 0.
void readUnused(ProjectReader& r, const Item& it, EventRecord& e) {
    Item unused = r.ctx.child(it, "unused");
    if (!unused.node) return;
    std::vector<Item> u = r.ctx.elements(unused, "unused");
    // A wrong count is reported, but the elements that fit are still read into the record.
    if (u.size() != FADE_UNUSED_BYTES) r.error(unused, "unused holds the record's last 5 bytes");
    for (size_t k = 0; k < u.size() && k < FADE_UNUSED_BYTES; ++k)
        readIntAs(r.ctx, u[k], 0, 255, e.params[FADE_UNUSED + k], "unused byte");
}

void writeUnused(ItemLines& out, const EventRecord& e) {
    bool any = false;
    // The line is omitted when every unused byte is zero, which is what readUnused leaves when the
    // key is absent.
    for (int k = 0; k < FADE_UNUSED_BYTES; ++k) any = any || e.params[static_cast<size_t>(FADE_UNUSED + k)];
    if (!any) return;
    std::string s = "unused: [";
    for (int k = 0; k < FADE_UNUSED_BYTES; ++k) s += (k ? ", " : "") + std::to_string(e.params[static_cast<size_t>(FADE_UNUSED + k)]);
    out(s + "]");
}

// The world of WorldUpdate, RenderWorld and ResetParticles: a name or "#N".
void readWorld(ProjectReader& r, const Item& it, EventRecord& e) {
    Item wi = r.ctx.child(it, "world");
    // Cleared before each world read, so readCamera, which runs after readWorld in
    // kRenderWorldFields, never sees the previous event's world.
    r.eventWorld = nullptr;
    if (!wi.node) r.error(it, "this event needs its world");
    else r.worldRef(wi, e.params[WORLD_EVENT_WORLD], &r.eventWorld);
}

void writeWorld(ItemLines& out, const EventRecord& e) {
    out("world: " + out.w.worldRef(e.params[WORLD_EVENT_WORLD]));
}

// Returns the first world with this id, or null when none has it.
const WorldRecord* worldWithId(const Project& p, int id) {
    for (const WorldRecord& w : p.worlds)
        if (w.id == id) return &w;
    return nullptr;
}

// RenderWorld's camera: a name in the event's world, or "#N".
void readCamera(ProjectReader& r, const Item& it, EventRecord& e) {
    Item cam = r.ctx.child(it, "camera");
    std::string text;
    // An absent camera key leaves the byte at 0 and reports nothing.
    if (!cam.node || !scalarText(r.ctx, cam, text, "camera")) return;
    const WorldRecord* world = r.eventWorld;
    int64_t raw, sub;
    bool found = false;
    // A "#N" with N in 0-255 is stored as is, without checking that the world has that camera;
    // otherwise the name is searched, and if two cameras share a name the last index wins.
    if (ProjectReader::rawRef(text, raw, sub) && raw >= 0 && raw <= 255) {
        e.params[WORLD_EVENT_A] = static_cast<uint8_t>(raw);
        found = true;
    } else if (world) {
        for (size_t k = 0; k < world->cameras.size(); ++k)
            if (world->cameras[k].name == text) {
                e.params[WORLD_EVENT_A] = static_cast<uint8_t>(k);
                found = true;
            }
    }
    if (!found) r.error(cam, "unknown camera '" + text + "'" + (world ? " in world '" + world->name + "'" : std::string()));
}

void writeCamera(ItemLines& out, const EventRecord& e) {
    const WorldRecord* world = worldWithId(out.w.p, e.params[WORLD_EVENT_WORLD]);
    size_t cam = e.params[WORLD_EVENT_A];
    // The name is written when the world and the index both exist, and "#N" otherwise, so
    // readCamera can read either form back.
    out("camera: " + (world && cam < world->cameras.size() ? ProjectWriter::q(world->cameras[cam].name) : ProjectWriter::q("#" + std::to_string(cam))));
}

// RenderWorld's camera and clip times at progress 0 and 1: two 2-byte reals each (K 0: camera, 1:
// clip), each stored as the float's top bytes.
template <int K>
const char* timeKey() { return K == 0 ? "camera_time" : "clip_time"; }

template <int K>
void readTimes(ProjectReader& r, const Item& it, EventRecord& e) {
    Item x = r.ctx.child(it, timeKey<K>());
    if (!x.node) return;
    std::vector<Item> t = r.ctx.elements(x, timeKey<K>());
    // The pair must hold exactly two reals, [at start, at end]; any other count is reported and
    // the bytes stay zero.
    if (t.size() != 2) return r.error(x, std::string(timeKey<K>()) + " is [at start, at end]");
    for (int j = 0; j < 2; ++j) {
        float f;
        if (!readReal(r.ctx, t[static_cast<size_t>(j)], RENDER_WORLD_TIME_BYTES, false, f, timeKey<K>())) continue;
        // Slot j of pair K is at RENDER_WORLD_TIMES + (2K + j) * RENDER_WORLD_TIME_BYTES; for
        // example clip_time at start (K 1, j 0) is the third slot, two slot widths past the start.
        size_t at = static_cast<size_t>(RENDER_WORLD_TIMES + (2 * K + j) * RENDER_WORLD_TIME_BYTES);
        encodePackedReal(f, RENDER_WORLD_TIME_BYTES, &e.params[at]);
    }
}

template <int K>
void writeTimes(ItemLines& out, const EventRecord& e) {
    float t[2];
    for (int j = 0; j < 2; ++j) {
        size_t at = static_cast<size_t>(RENDER_WORLD_TIMES + (2 * K + j) * RENDER_WORLD_TIME_BYTES);
        // Uses the same offsets as readTimes, so the two functions read and write the same four
        // slots.
        t[j] = decodePackedReal(&e.params[at], RENDER_WORLD_TIME_BYTES);
    }
    out(std::string(timeKey<K>()) + ": [" + ProjectWriter::real(t[0], 2) + ", " + ProjectWriter::real(t[1], 2) + "]");
}

// ClearBuffers' flags: true, false or a byte (non-zero clears).
template <int At>
const char* clearKey() { return At == CLEAR_COLOUR_FLAG ? "clear_colour" : "clear_depth"; }

template <int At>
void readClearFlag(ProjectReader& r, const Item& it, EventRecord& e) {
    Item x = r.ctx.child(it, clearKey<At>());
    std::string text;
    int64_t n;
    if (!x.node || !scalarText(r.ctx, x, text, clearKey<At>())) return;
    // Accepts true/yes as 1 and false/no as 0, otherwise an integer from 0 to 255; the writer
    // prints 0 and 1 as false and true, so for example 7 round-trips as 7.
    if (text == "true" || text == "yes") n = 1;
    else if (text == "false" || text == "no") n = 0;
    else if (!parseIntText(text, n) || n < 0 || n > 255) return r.error(x, std::string(clearKey<At>()) + " must be true, false or a byte");
    e.params[At] = static_cast<uint8_t>(n);
}

template <int At>
void writeClearFlag(ItemLines& out, const EventRecord& e) {
    int f = e.params[At];
    out(std::string(clearKey<At>()) + ": " + (f == 0 ? "false" : f == 1 ? "true" : std::to_string(f)));
}

// ---- field tables ----

// A byte of the parameter record, read and written as a signed number.
template <int At>
int64_t signedParam(const EventRecord& e) { return static_cast<int8_t>(e.params[At]); }

template <int At>
Field<EventRecord> targetField() {
    // The read range is -128 to 127 with a default of 0, and the check narrows it to valid render
    // targets; replacing get makes the writer print the byte as signed, so 0xFF appears as -1
    // rather than 255.
    Field<EventRecord> f = integer<&EventRecord::params, At>("target", -128, 127).orDefault(0).checked("target", 0, kRenderTargetCount - 1);
    f.get = &signedParam<At>;
    return f;
}

// Every event's own fields, before its type's parameters.
const Field<EventRecord> kEventHead[] = {
    custom<EventRecord>("type"),
    custom<EventRecord>("start", readStart),
    custom<EventRecord>("end", readEnd),
    integer<&EventRecord::layer>("layer", 0, 255).omitAt(0),
    custom<EventRecord>("from_rect", readRect<&EventRecord::fromRect>, writeRect<&EventRecord::fromRect>),
    custom<EventRecord>("to_rect", readRect<&EventRecord::toRect>, writeRect<&EventRecord::toRect>),
};

const Field<EventRecord> kFadeQuadFields[] = {
    colour<&EventRecord::params, FADE_COLOUR_A>("from", 4).needs("from colour"),
    colour<&EventRecord::params, FADE_COLOUR_B>("to", 4).needs("to colour"),
    custom<EventRecord>("blend", readGlBlend<FADE_BLEND_SRC>, writeGlBlend<FADE_BLEND_SRC>),
    custom<EventRecord>("unused", readUnused, writeUnused),
};

// The clip shares the WORLD_EVENT_B byte with RenderWorld's clip; "a" is omitted from text when it
// is 0.
const Field<EventRecord> kWorldUpdateFields[] = {
    custom<EventRecord>("world", readWorld, writeWorld),
    integer<&EventRecord::params, WORLD_EVENT_A>("a", 0, 255).omitAt(0),
    integer<&EventRecord::params, WORLD_EVENT_B>("clip", 0, 255).orDefault(0),
};

const Field<EventRecord> kClearBuffersFields[] = {
    colour<&EventRecord::params, CLEAR_COLOUR>("colour", 4),
    custom<EventRecord>("clear_colour", readClearFlag<CLEAR_COLOUR_FLAG>, writeClearFlag<CLEAR_COLOUR_FLAG>),
    custom<EventRecord>("clear_depth", readClearFlag<CLEAR_DEPTH_FLAG>, writeClearFlag<CLEAR_DEPTH_FLAG>),
};

const Field<EventRecord> kGrabFrameFields[] = {targetField<GRAB_TARGET>()};

// ScaleFeedback and Blur; SelfModulate names its two counts differently.
const Field<EventRecord> kFeedbackFields[] = {
    colour<&EventRecord::params, FEEDBACK_COLOUR_A>("from", 4).needs("from colour"),
    colour<&EventRecord::params, FEEDBACK_COLOUR_B>("to", 4).needs("to colour"),
    custom<EventRecord>("blend", readGlBlend<FEEDBACK_BLEND_SRC>, writeGlBlend<FEEDBACK_BLEND_SRC>),
    targetField<FEEDBACK_TARGET>(),
    integer<&EventRecord::params, FEEDBACK_FIRST_COUNT>("passes", 0, 255).orDefault(1),
    integer<&EventRecord::params, FEEDBACK_SECOND_COUNT>("step", 0, 255).orDefault(0),
};

// Uses the same bytes as kFeedbackFields; only the two count names differ, and the first count
// defaults to 0 instead of 1.
const Field<EventRecord> kSelfModulateFields[] = {
    colour<&EventRecord::params, FEEDBACK_COLOUR_A>("from", 4).needs("from colour"),
    colour<&EventRecord::params, FEEDBACK_COLOUR_B>("to", 4).needs("to colour"),
    custom<EventRecord>("blend", readGlBlend<FEEDBACK_BLEND_SRC>, writeGlBlend<FEEDBACK_BLEND_SRC>),
    targetField<FEEDBACK_TARGET>(),
    integer<&EventRecord::params, FEEDBACK_FIRST_COUNT>("multiply_passes", 0, 255).orDefault(0),
    integer<&EventRecord::params, FEEDBACK_SECOND_COUNT>("add_passes", 0, 255).orDefault(0),
};

const Field<EventRecord> kRenderWorldFields[] = {
    custom<EventRecord>("world", readWorld, writeWorld),
    custom<EventRecord>("camera", readCamera, writeCamera),
    integer<&EventRecord::params, WORLD_EVENT_B>("clip", 0, 255).orDefault(0),
    custom<EventRecord>("camera_time", readTimes<0>, writeTimes<0>),
    custom<EventRecord>("clip_time", readTimes<1>, writeTimes<1>),
};

const Field<EventRecord> kResetParticlesFields[] = {custom<EventRecord>("world", readWorld, writeWorld)};

// Each type's fields: the head, then its parameters in the order of its record.
const std::vector<Field<EventRecord>>& eventFields(int type) {
    // The table is built once, on first use: every type starts with kEventHead, and a type with no
    // add line keeps only the head fields.
    static const std::vector<std::vector<Field<EventRecord>>> tables = [] {
        std::vector<std::vector<Field<EventRecord>>> t(kEventTypeCountKestrel, std::vector<Field<EventRecord>>(std::begin(kEventHead), std::end(kEventHead)));
        auto add = [&](EventType type, const auto& params) {
            std::vector<Field<EventRecord>>& fields = t[static_cast<size_t>(type)];
            fields.insert(fields.end(), std::begin(params), std::end(params));
        };
        add(EventType::FadeQuad, kFadeQuadFields);
        add(EventType::WorldUpdate, kWorldUpdateFields);
        add(EventType::ClearBuffers, kClearBuffersFields);
        add(EventType::GrabFrame, kGrabFrameFields);
        add(EventType::ScaleFeedback, kFeedbackFields);
        // Blur shares ScaleFeedback's fields and layout.
        add(EventType::Blur, kFeedbackFields);
        add(EventType::RenderWorld, kRenderWorldFields);
        add(EventType::ResetParticles, kResetParticlesFields);
        add(EventType::SelfModulate, kSelfModulateFields);
        return t;
    }();
    // The type must be below kEventTypeCountKestrel; readEvent and checkEvents test it against
    // eventTypeCount before calling this.
    return tables[static_cast<size_t>(type)];
}

}  // namespace

// ---- text ----

void ProjectReader::readEvents() {
    std::vector<Item> items = ctx.gather("events", "events");
    for (const Item& it : items) readEvent(it);
    // The binary stores the count as a u16 (see writeEventSection), so the excess is reported
    // once, after every event has been read.
    if (p.events.size() > 65535) ctx.d.error(p.eventsWhere, "more than 65535 events");
}

// A "#N" must be 0-255 and is accepted even when no world has that id, leaving *world null; a name
// must be known, and its world's id must fit in a byte.
bool ProjectReader::worldRef(const Item& it, uint8_t& id, const WorldRecord** world) {
    std::string text;
    *world = nullptr;
    if (!scalarText(ctx, it, text, "world")) return ok = false;
    int64_t raw, sub;
    if (rawRef(text, raw, sub)) {
        if (raw < 0 || raw > 255) {
            error(it, "world reference '" + text + "' is out of range (#0 to #255)");
            return false;
        }
        id = static_cast<uint8_t>(raw);
        for (const WorldRecord& w : p.worlds)
            if (w.id == id) {
                *world = &w;
                break;
            }
        return true;
    }
    if (!worlds.count(text)) {
        error(it, "unknown world '" + text + "'");
        return false;
    }
    *world = &p.worlds[worlds[text].first];
    if ((*world)->id > 255) {
        error(it, "world '" + text + "' has id " + std::to_string((*world)->id) + "; events reach ids 0-255 only");
        return false;
    }
    id = static_cast<uint8_t>((*world)->id);
    return true;
}

void ProjectReader::rect(const Item& it, const char* key, std::array<int16_t, 4>& out) {
    // The default is set first, so an absent key or an element list of the wrong size leaves
    // kDefaultRect.
    out = kDefaultRect;
    Item x = ctx.child(it, key);
    if (!x.node) return;
    std::vector<Item> e = ctx.elements(x, key);
    if (e.size() != 4) return error(x, std::string(key) + " is [left, top, right, bottom] in 800 x 600 units");
    for (size_t k = 0; k < 4; ++k)
        if (!readIntAs(ctx, e[k], -32768, 32767, out[k], key)) ok = false;
}

void ProjectReader::blendPair(const Item& it, std::vector<uint8_t>& params, int at) {
    Item x = ctx.child(it, "blend");
    // A factor that cannot be read keeps the default of 1 ("one").
    int32_t f[2] = {1, 1};
    if (x.node) {
        std::vector<Item> e = ctx.elements(x, "blend");
        if (e.size() != 2) return error(x, "blend is [source, destination] (GL factors: " + kGlBlendNames.list() + ")");
        for (size_t k = 0; k < 2; ++k) {
            std::string text;
            int value;
            int64_t n;
            if (!scalarText(ctx, e[k], text, "blend factor")) continue;
            if (kGlBlendNames.valueOf(text, value)) f[k] = value;
            else if (parseIntText(text, n) && n >= INT32_MIN && n <= INT32_MAX) f[k] = static_cast<int32_t>(n);
            else error(e[k], "unknown blend factor '" + text + "' (one of: " + kGlBlendNames.list() + ")");
        }
    }
    for (int k = 0; k < 2; ++k)
        for (int b = 0; b < 4; ++b) params[static_cast<size_t>(at + 4 * k + b)] = static_cast<uint8_t>(static_cast<uint32_t>(f[k]) >> (8 * b));
}

// Centiseconds, or a time in the song's units when the project names its music.
bool ProjectReader::readTime(const Item& it, uint16_t& out, const char* what) {
    std::string text;
    int64_t n;
    if (!scalarText(ctx, it, text, what)) return false;
    // A plain integer is taken as centiseconds and must fit in 0-65535; any other text is parsed
    // as a song time through the clock.
    if (parseIntText(text, n)) return readIntAs(ctx, it, 0, 65535, out, what);
    // The clock is set only by a successful readMusic, so times in bars, beats or rows work only
    // when the music has been read before the events.
    if (!clock) {
        ctx.error(it, std::string(what) + " '" + text + "' is no number of centiseconds; times in bars, beats or rows need the project's music (music: song.yaml)");
        return false;
    }
    std::string why;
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
    Item music = ctx.single("music");
    if (!music.node) return;
    std::string path;
    if (!scalarText(ctx, music, path, "music")) return void(ok = false);
    // The music path is resolved relative to the directory of the file that holds the music line.
    std::filesystem::path full = std::filesystem::path(ctx.files[static_cast<size_t>(music.file)]).parent_path() / path;
    Song song;
    Diagnostics songProblems;
    if (!readSongFile(full.string(), v, song, songProblems)) {
        // Only the song's first problem is quoted, to keep the project's error on one line.
        std::string first = songProblems.list.empty() ? "" : ": " + songProblems.list.front().where + ": " + songProblems.list.front().message;
        return error(music, "cannot read the music '" + full.string() + "'" + first);
    }
    SongClock c;
    std::string why;
    if (!songClock(song, c, why)) return error(music, "the music '" + full.string() + "': " + why);
    // The clock is set only after both the song and its clock succeed; on failure later song times
    // get the "need the project's music" error.
    clock = c;
}

void ProjectReader::readEvent(const Item& it) {
    EventRecord e;
    e.where = ctx.at(it);
    if (!it.node.IsMap()) return error(it, "an event must be a mapping of fields");
    int type;
    Item typeItem = ctx.child(it, "type");
    if (!typeItem.node) return error(it, "an event needs its type (" + kEventTypeNames.list() + ")");
    // readEnum allows values up to 255; the next line narrows this to the types the chosen variant
    // has.
    if (!readEnum(ctx, typeItem, kEventTypeNames, 255, type, "event type")) return void(ok = false);
    if (type >= eventTypeCount(v)) return error(typeItem, "event type '" + typeItem.node.Scalar() + "' does not exist in " + variantName(v));
    e.type = static_cast<uint8_t>(type);
    // The parameters are zero-filled to the type's record size, so fields that are not given stay
    // zero and every field offset lies inside the vector.
    e.params.assign(static_cast<size_t>(eventStreamBytes[e.type]), 0);
    const std::vector<Field<EventRecord>>& fields = eventFields(e.type);
    expectFields(ctx, it, fields, "a " + std::string(eventTypeNames[e.type]) + " event");
    readFields(*this, it, fields, e, "this event");
    // The event is kept even when some fields failed; the failure is recorded in ok and in the
    // diagnostics.
    p.events.push_back(std::move(e));
}

void ProjectWriter::events() {
    // With no events the key is omitted entirely.
    if (p.events.empty()) return;
    line("", "events:");
    for (const EventRecord& e : p.events) event(e);
}

int32_t ProjectWriter::i32(const std::vector<uint8_t>& b, int at) {
    uint32_t x = 0;
    // Builds the value from byte at+3 down to at, reversing the little-endian layout blendPair
    // writes.
    for (int k = 3; k >= 0; --k) x = (x << 8) | b[static_cast<size_t>(at + k)];
    return static_cast<int32_t>(x);
}

std::string ProjectWriter::blend(const std::vector<uint8_t>& b, int at) {
    std::string s = "[";
    for (int k = 0; k < 2; ++k) {
        int32_t f = i32(b, at + 4 * k);
        const char* n = kGlBlendNames.nameOf(f);
        s += (k ? ", " : "") + (n ? std::string(n) : std::to_string(f));
    }
    return s + "]";
}

void ProjectWriter::event(const EventRecord& e) {
    ItemLines lines{*this, "  - ", "    "};
    // The head's type, start and end fields have no writers, so these three lines are always
    // written here, before writeFields adds the rest.
    lines("type: " + std::string(eventTypeNames[e.type]));
    lines("start: " + std::to_string(e.start));
    lines("end: " + std::to_string(e.end));
    writeFields(lines, eventFields(e.type), e);
}

// ---- binary ----

void readEventSection(ByteReader& r, Project& p) {
    // Each event is start u16, end u16, layer u8 and type u8, then two rectangles, then
    // eventStreamBytes[type] parameter bytes.
    r.section = "events";
    p.eventsWhere = r.here();
    uint16_t eventCount = r.u16();
    for (int i = 0; i < eventCount && !r.bad; ++i) {
        EventRecord e;
        e.where = r.here();
        e.start = r.u16();
        e.end = r.u16();
        e.layer = r.u8();
        e.type = r.u8();
        // toRect is stored before fromRect, each as left, right, top, bottom, which differs from
        // the array's [left, top, right, bottom] order; writeEventSection uses the same order.
        for (std::array<int16_t, 4>* rect : {&e.toRect, &e.fromRect}) {
            (*rect)[0] = static_cast<int16_t>(r.u16());  // left
            (*rect)[2] = static_cast<int16_t>(r.u16());  // right
            (*rect)[1] = static_cast<int16_t>(r.u16());  // top
            (*rect)[3] = static_cast<int16_t>(r.u16());  // bottom
        }
        // Stops at truncated data before the type is used.
        if (r.bad) break;
        if (e.type >= eventTypeCount(p.variant)) {
            r.d.error(e.where, "event type " + std::to_string(e.type) + " does not exist in " + variantName(p.variant) +
                                 " (types 0-" + std::to_string(eventTypeCount(p.variant) - 1) +
                                 "); the rest of the stream cannot be read");
            // An unknown type has no known parameter length, so nothing after it can be located;
            // setting bad stops every later read.
            r.bad = true;
            break;
        }
        e.params = r.take(static_cast<size_t>(eventStreamBytes[e.type]));
        p.events.push_back(std::move(e));
    }
}

void writeEventSection(ByteWriter& w, const Project& p) {
    // readEvents reports more than 65535 events, since only this 16-bit count is stored.
    w.u16(static_cast<uint32_t>(p.events.size()));
    for (const EventRecord& e : p.events) {
        w.u16(e.start);
        w.u16(e.end);
        w.u8(e.layer);
        w.u8(e.type);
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
    // Starts at 0 so the first event never triggers the layer-order warning.
    int lastLayer = 0;
    for (const EventRecord& e : p.events) {
        if (e.type >= eventTypeCount(v)) {
            d.error(e.where, "event type " + num(e.type) + " does not exist in " + variantName(v));
            continue;
        }
        // An end equal to its start is also an error; for example start 100 with end 100 fails.
        if (e.end <= e.start) d.error(e.where, "an event's end (" + num(e.end) + ") must be after its start (" + num(e.start) + ")");
        // Only a warning, because a layer that goes down is still stored and drawn in the order
        // given.
        if (e.layer < lastLayer) d.warning(e.where, "layer " + num(e.layer) + " after layer " + num(lastLayer) + ": events are drawn in stored order, never sorted");
        lastLayer = e.layer;
        if (e.type == static_cast<uint8_t>(EventType::WorldUpdate) || e.type == static_cast<uint8_t>(EventType::RenderWorld) ||
            e.type == static_cast<uint8_t>(EventType::ResetParticles))
            checkWorldEvent(e);
        checkFields(*this, eventFields(e.type), e, e.where, std::string(eventTypeNames[e.type]) + ": ");
    }
}

// The world an event names, and the clip and camera it chooses there.
void ProjectChecker::checkWorldEvent(const EventRecord& e) {
    const std::vector<uint8_t>& b = e.params;
    const WorldRecord* w = findWorld(b[WORLD_EVENT_WORLD]);
    const std::string type = eventTypeNames[e.type];
    // A world number that matches no world is only a warning, since the event then does nothing.
    if (!w) return d.warning(e.where, type + ": world #" + num(b[WORLD_EVENT_WORLD]) + " matches no world (the event does nothing)");
    if (e.type == static_cast<uint8_t>(EventType::ResetParticles)) return;
    // A world whose clipCount is 0 skips the clip range check.
    if (b[WORLD_EVENT_B] >= w->clipCount && w->clipCount != 0)
        d.error(e.where, type + ": clip " + num(b[WORLD_EVENT_B]) + " is not below world '" + w->name + "''s " + num(w->clipCount) + " clips");
    if (e.type == static_cast<uint8_t>(EventType::RenderWorld) && b[WORLD_EVENT_A] >= w->cameras.size())
        d.error(e.where, "RenderWorld: camera " + num(b[WORLD_EVENT_A]) + " is not below world '" + w->name + "''s " +
                             num(static_cast<int64_t>(w->cameras.size())) + " cameras");
}

}  // namespace authoring
