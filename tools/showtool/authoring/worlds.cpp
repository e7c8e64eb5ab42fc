// The world section: lights, cameras, objects with their clips of curves, as text and bytes, and
// their checks.
#include <cmath>
#include <cstring>
#include <map>

#include "format/world_format.h"
#include "project_sections.h"

namespace authoring {

namespace {

bool isEmitter(int kind) { return objectIsEmitter(kind); }

// Reads one curve in the binary layout: a key-count byte, a mode byte, then a time and a value for
// each key. The time is always a 2-byte real. The value is a single byte for a step curve and a
// 2-byte real otherwise. For example, a step curve with 3 keys takes 2 + 3 × (2 + 1) = 11 bytes.
// The loop stops as soon as the reader goes bad, so a truncated curve keeps only the keys read
// before that point.
void readCurve(ByteReader& r, Curve& c, bool step) {
    // The location is recorded before any byte is consumed, so checker messages point at the start
    // of the curve.
    c.where = r.here();
    uint8_t keys = r.u8();
    c.mode = r.u8();
    for (int k = 0; k < keys && !r.bad; ++k) {
        c.times.push_back(r.real(2));
        c.values.push_back(step ? static_cast<float>(r.u8()) : r.real(2));
    }
}

// Writes a curve exactly as readCurve reads it back. The key count has to fit the single count
// byte, which is why the text reader reports curves with more than 255 keys.
void writeCurve(ByteWriter& w, const Curve& c, bool step) {
    w.u8(static_cast<uint32_t>(c.times.size()));
    w.u8(c.mode);
    for (size_t k = 0; k < c.times.size(); ++k) {
        w.real(c.times[k], 2);
        // Step values are held as floats but stored as whole bytes, so the cast drops any
        // fraction.
        if (step)
            w.u8(static_cast<uint32_t>(c.values[k]));
        else
            w.real(c.values[k], 2);
    }
}


// Reads an object whose layout is driven by its own flags and kind. Fixed fields come first, then
// each optional field whose flag bit is set, then the emitter or effector block, then clipCount
// clips. Each clip carries only the curves that clipCurveOrder lists for this variant and kind, in
// that order. Curves not in the order keep their default, empty state. The field order must stay
// identical to writeObject.
void readObject(ByteReader& r, WorldObject& o, int clipCount, Variant v) {
    o.where = r.here();
    o.id = r.u16();
    // The parent is stored unsigned and reinterpreted as signed 16 bits. This keeps -1, the value
    // the writer and checker treat as "no parent".
    o.parent = static_cast<int16_t>(r.u16());
    o.kind = r.u8();
    // The target id is a signed byte: -1 means no target, and only ids 0-127 are reachable.
    o.targetId = static_cast<int8_t>(r.u8());
    o.flags = r.u32();
    if (o.flags & OBJ_FLAG_TEXTURE) o.textureId = r.u8();
    // Each axis has its own bit, OBJ_FLAG_POSITION_X shifted by 0, 1 or 2. So a position with only
    // X and Z set stores just two reals. Scale works the same way.
    for (int i = 0; i < 3; ++i)
        if (o.flags & (OBJ_FLAG_POSITION_X << i)) o.position[static_cast<size_t>(i)] = r.real(3);
    for (int i = 0; i < 3; ++i)
        if (o.flags & (OBJ_FLAG_SCALE_X << i)) o.scale[static_cast<size_t>(i)] = r.real(3);
    // Rotation has a single bit and is stored whole, all four components or none.
    if (o.flags & OBJ_FLAG_ROTATION)
        for (float& q : o.rotation) q = r.real(3);
    if (isEmitter(o.kind)) {
        o.life = r.u16();
        o.lifeSpread = r.u16();
        o.emitRate = r.real(2);
        o.particleCount = r.u16();
        for (uint8_t& b : o.startColour) b = r.u8();
        for (uint8_t& b : o.endColour) b = r.u8();
        for (float& f : o.reals) f = r.real(2);
    } else if (objectIsEffector(o.kind)) {
        o.reals[0] = r.real(2);
        o.reals[1] = r.real(2);
    }
    // The buffer is sized for every curve, but only the first n entries that clipCurveOrder fills
    // are used.
    uint8_t order[kClipCurveCount];
    int n = clipCurveOrder(v, o.kind, order);
    for (int c = 0; c < clipCount && !r.bad; ++c) {
        Clip clip;
        for (int i = 0; i < n; ++i) readCurve(r, clip.curves[order[i]], clipCurveIsStep(order[i]));
        o.clips.push_back(std::move(clip));
    }
}

// Mirror of the binary readObject. Every flag test and kind test here must match it field for
// field, or later objects in the section are read from the wrong offset.
void writeObject(ByteWriter& w, const WorldObject& o, Variant v) {
    w.u16(o.id);
    w.u16(static_cast<uint16_t>(o.parent));
    w.u8(o.kind);
    w.u8(static_cast<uint8_t>(o.targetId));
    w.u32(o.flags);
    if (o.flags & OBJ_FLAG_TEXTURE) w.u8(o.textureId);
    for (int i = 0; i < 3; ++i)
        if (o.flags & (OBJ_FLAG_POSITION_X << i)) w.real(o.position[static_cast<size_t>(i)], 3);
    for (int i = 0; i < 3; ++i)
        if (o.flags & (OBJ_FLAG_SCALE_X << i)) w.real(o.scale[static_cast<size_t>(i)], 3);
    if (o.flags & OBJ_FLAG_ROTATION)
        for (float q : o.rotation) w.real(q, 3);
    if (isEmitter(o.kind)) {
        w.u16(o.life);
        w.u16(o.lifeSpread);
        w.real(o.emitRate, 2);
        w.u16(o.particleCount);
        for (uint8_t b : o.startColour) w.u8(b);
        for (uint8_t b : o.endColour) w.u8(b);
        for (float f : o.reals) w.real(f, 2);
    } else if (objectIsEffector(o.kind)) {
        w.real(o.reals[0], 2);
        w.real(o.reals[1], 2);
    }
    // The same curve order as the reader, so a clip's curves land back in the same slots.
    uint8_t order[kClipCurveCount];
    int n = clipCurveOrder(v, o.kind, order);
    for (const Clip& clip : o.clips)
        for (int i = 0; i < n; ++i) writeCurve(w, clip.curves[order[i]], clipCurveIsStep(order[i]));
}

// Reads a light. Attenuation is present only when the position's w component is non-zero.
// Direction and exponent are present only when the cutoff differs from kSpotCutoffNone, so the
// stored light shrinks for directional or non-spot lights.
void readLight(ByteReader& r, Light& l) {
    l.where = r.here();
    l.slot = r.u8();
    l.reserved = r.u8();
    for (uint8_t& b : l.ambient) b = r.u8();
    for (uint8_t& b : l.diffuse) b = r.u8();
    for (float& f : l.position) f = r.real(2);
    if (l.position[3] != 0)
        for (float& f : l.attenuation) f = r.real(2);
    l.cutoff = r.real(2);
    if (l.cutoff != kSpotCutoffNone) {
        for (float& f : l.direction) f = r.real(2);
        l.exponent = r.real(2);
    }
}

// Mirror of the binary readLight. It tests the same fields, so attenuation, direction and exponent
// are dropped on write whenever w is 0 or the cutoff is kSpotCutoffNone.
void writeLight(ByteWriter& w, const Light& l) {
    w.u8(l.slot);
    w.u8(l.reserved);
    for (uint8_t b : l.ambient) w.u8(b);
    for (uint8_t b : l.diffuse) w.u8(b);
    for (float f : l.position) w.real(f, 2);
    if (l.position[3] != 0)
        for (float f : l.attenuation) w.real(f, 2);
    w.real(l.cutoff, 2);
    if (l.cutoff != kSpotCutoffNone) {
        for (float f : l.direction) w.real(f, 2);
        w.real(l.exponent, 2);
    }
}

}  // namespace

// ---- text ----

bool ProjectReader::readCurve(const Item& it, Curve& c, bool step, bool angle) {
    // Parses a curve written as one scalar: an optional mode word followed by time:value words.
    // The result is reset first, so a failed parse never leaves keys from an earlier curve behind.
    c = Curve{};
    c.where = ctx.at(it);
    std::string text;
    if (!scalarText(ctx, it, text, "a curve")) return ok = false;
    std::vector<LineWord> words;
    std::string err;
    if (!splitLine(text, words, err)) {
        error(it, err);
        return false;
    }
    // With no mode word the curve is linear. For example, "0:1 1.5:2" gives a linear curve with
    // times 0 and 1.5 and values 1 and 2.
    c.mode = CURVE_LINEAR;
    size_t k = 0;
    // The first word counts as a mode only when it has no key and no colon. Any word with a colon
    // is taken as the first key.
    if (!words.empty() && words[0].key.empty() && words[0].value.find(':') == std::string::npos) {
        int mode;
        if (!parseEnumText(words[0].value, kCurveModeNames, 255, mode)) {
            error(it, "unknown curve mode '" + words[0].value + "' (one of: " + kCurveModeNames.list() + ")");
            return false;
        }
        c.mode = static_cast<uint8_t>(mode);
        k = 1;
    }
    for (; k < words.size(); ++k) {
        const std::string& w = words[k].value;
        // A time written as bits has its own colon.
        size_t colon = w.rfind("bits:", 0) == 0 ? (w.size() > 13 && w[13] == ':' ? 13 : std::string::npos) : w.find(':');
        if (!words[k].key.empty() || colon == std::string::npos) {
            error(it, "a curve key is written time:value, not '" + (words[k].key.empty() ? w : words[k].key + "=" + w) + "'");
            return false;
        }
        float t, value;
        std::string warn;
        // Times are parsed at the same 2-byte real width the binary curve uses. A warning from the
        // parser is passed on without failing the key.
        if (!parseRealText(w.substr(0, colon), 2, false, t, err, &warn)) {
            error(it, "curve key time: " + err);
            return false;
        }
        if (!warn.empty()) ctx.warning(it, "curve key time: " + warn);
        warn.clear();
        if (step) {
            int64_t b;
            // A step curve stores each value as one byte, so only whole numbers 0-255 are
            // accepted.
            if (!parseIntText(w.substr(colon + 1), b) || b < 0 || b > 255) {
                error(it, "a step curve's values are bytes 0-255, not '" + w.substr(colon + 1) + "'");
                return false;
            }
            value = static_cast<float>(b);
        } else {
            // Only non-step values honour the angle flag.
            if (!parseRealText(w.substr(colon + 1), 2, angle, value, err, &warn)) {
                error(it, "curve key value: " + err);
                return false;
            }
            if (!warn.empty()) ctx.warning(it, "curve key value: " + warn);
        }
        c.times.push_back(t);
        c.values.push_back(value);
    }
    // More than 255 keys cannot be counted in the binary count byte. This is reported as an error,
    // but the curve is still returned as parsed.
    if (c.times.size() > 255) error(it, "a curve has at most 255 keys");
    return true;
}

void ProjectReader::readWorlds() {
    // World names and ids are read in a first pass, and their bodies in a second, so that object
    // references to worlds resolve in either direction.
    std::vector<Item> items = ctx.gather("worlds", "worlds");
    // Names and ids first: objects may instance worlds later in the section.
    for (size_t i = 0; i < items.size(); ++i) {
        World w;
        w.where = ctx.at(items[i]);
        // A world whose name cannot be read is left out of p.worlds entirely.
        if (!nameOf(items[i], w.name, "world" + std::to_string(i), "world name")) continue;
        // The id defaults to the world's position in the list. The writer omits the id when it
        // equals that position.
        w.id = static_cast<uint16_t>(i);
        Item id = ctx.child(items[i], "id");
        if (id.node && !readIntAs(ctx, id, 0, 65535, w.id, "world id")) ok = false;
        // The map entry holds the index into p.worlds, which readObject uses to look up the
        // world's id.
        if (define(worlds, w.name, items[i], "world")) worlds[w.name] = {p.worlds.size(), w.where};
        p.worlds.push_back(std::move(w));
    }
    // Both bounds are checked because a skipped world leaves p.worlds shorter than items.
    for (size_t i = 0; i < items.size() && i < p.worlds.size(); ++i) readWorld(items[i], p.worlds[i]);
}

// Reads a world in a fixed order: lights, cameras, clip count, then objects. The clip count must
// be known before any object is read, since each object's clips are padded to it. Objects are read
// in two passes so that parents can be named before or after their children.
void ProjectReader::readWorld(const Item& it, World& w) {
    ctx.expectKeys(it, {"name", "id", "lights", "cameras", "clips", "objects"}, "a world");
    for (const Item& x : ctx.elements(ctx.child(it, "lights"), "lights")) readLight(x, w);
    std::map<std::string, int> cameraNames;
    std::vector<Item> cams = ctx.elements(ctx.child(it, "cameras"), "cameras");
    for (size_t i = 0; i < cams.size(); ++i) {
        Camera cam;
        cam.where = ctx.at(cams[i]);
        ctx.expectKeys(cams[i], {"name", "id", "eye_x", "eye_y", "eye_z", "target_x", "target_y", "target_z", "roll", "fov"},
                       "a camera");
        if (!nameOf(cams[i], cam.name, "camera" + std::to_string(i), "camera name")) continue;
        // A duplicate camera name is reported, and the later camera replaces the earlier one in
        // the map. The map only serves this check.
        if (cameraNames.count(cam.name)) error(cams[i], "duplicate camera name '" + cam.name + "'");
        cameraNames[cam.name] = static_cast<int>(i);
        cam.id = static_cast<uint8_t>(i);
        Item id = ctx.child(cams[i], "id");
        if (id.node && !readIntAs(ctx, id, 0, 255, cam.id, "camera id")) ok = false;
        // The eight keys map by position onto cam.curves and must stay in the same order as the
        // writer's camKeys.
        const char* keys[8] = {"eye_x", "eye_y", "eye_z", "target_x", "target_y", "target_z", "roll", "fov"};
        for (int k = 0; k < 8; ++k) {
            Item c = ctx.child(cams[i], keys[k]);
            if (c.node) readCurve(c, cam.curves[static_cast<size_t>(k)], false);
        }
        w.cameras.push_back(std::move(cam));
    }
    Item clips = ctx.child(it, "clips");
    if (clips.node && !readIntAs(ctx, clips, 0, 255, w.clipCount, "clip count")) ok = false;
    std::vector<Item> objs = ctx.elements(ctx.child(it, "objects"), "objects");
    // Marlin refers to parents by list index, other variants by object id, so both are kept for
    // the lookup in readObject.
    std::map<std::string, std::pair<int, int>> objectNames;  // name -> (id, index)
    for (size_t i = 0; i < objs.size(); ++i) {
        WorldObject o;
        if (!nameOf(objs[i], o.name, "object" + std::to_string(i), "object name")) continue;
        o.id = static_cast<uint16_t>(i);
        Item id = ctx.child(objs[i], "id");
        if (id.node && !readIntAs(ctx, id, 0, 65535, o.id, "object id")) ok = false;
        if (objectNames.count(o.name)) error(objs[i], "duplicate object name '" + o.name + "' in this world");
        objectNames[o.name] = {o.id, static_cast<int>(i)};
        w.objects.push_back(std::move(o));
    }
    for (size_t i = 0; i < objs.size() && i < w.objects.size(); ++i) readObject(objs[i], w, w.objects[i], objectNames);
    // These limits come from the binary counts: one byte for lights and cameras, two bytes for
    // objects.
    if (w.lights.size() > 255 || w.cameras.size() > 255 || w.objects.size() > 65535)
        error(it, "too many lights, cameras or objects for the format");
}

// A light's slot defaults to the number of lights already in the world, which gives 0, 1, 2… in
// order.
void ProjectReader::readLight(const Item& it, World& w) {
    Light l;
    l.where = ctx.at(it);
    ctx.expectKeys(it, {"slot", "reserved", "ambient", "diffuse", "position", "attenuation", "cutoff", "direction", "exponent"}, "a light");
    l.slot = static_cast<uint8_t>(w.lights.size());
    Item slot = ctx.child(it, "slot");
    if (slot.node && !readIntAs(ctx, slot, 0, 255, l.slot, "light slot")) ok = false;
    Item reserved = ctx.child(it, "reserved");
    if (reserved.node && !readIntAs(ctx, reserved, 0, 255, l.reserved, "reserved byte")) ok = false;
    Item amb = ctx.child(it, "ambient"), dif = ctx.child(it, "diffuse");
    if (amb.node && !readColour(ctx, amb, l.ambient.data(), true, "ambient")) ok = false;
    if (dif.node && !readColour(ctx, dif, l.diffuse.data(), true, "diffuse")) ok = false;
    // Reads a fixed-length list of reals under key. It returns false when the key is absent, which
    // is an error only if required, and also when the count is wrong. Individual bad values clear
    // ok but still return true.
    auto reals = [&](const char* key, float* out, size_t n, bool required) {
        Item x = ctx.child(it, key);
        if (!x.node) {
            if (required) error(it, std::string("a light needs its ") + key);
            return false;
        }
        std::vector<Item> e = ctx.elements(x, key);
        if (e.size() != n) {
            error(x, std::string(key) + " needs " + std::to_string(n) + " values");
            return false;
        }
        for (size_t k = 0; k < n; ++k)
            if (!readReal(ctx, e[k], kWorldRealBytes, false, out[k], key)) ok = false;
        return true;
    };
    reals("position", l.position.data(), 4, true);
    // Attenuation exists only for a light whose position w is not 0. It defaults to {1, 0, 0} when
    // not given, and any other light rejects the key because the binary would not store it.
    if (l.position[3] != 0) {
        l.attenuation = {1, 0, 0};
        reals("attenuation", l.attenuation.data(), 3, false);
    } else if (ctx.child(it, "attenuation").node) {
        error(ctx.child(it, "attenuation"), "attenuation is only stored for a light whose position w is not 0");
    }
    Item cutoff = ctx.child(it, "cutoff");
    if (cutoff.node && !readReal(ctx, cutoff, kWorldRealBytes, false, l.cutoff, "cutoff")) ok = false;
    // A non-spot light keeps the Light's default direction and exponent. A spot light must give
    // its direction, while its exponent stays optional.
    if (l.cutoff != kSpotCutoffNone) {
        reals("direction", l.direction.data(), 3, true);
        Item ex = ctx.child(it, "exponent");
        if (ex.node && !readReal(ctx, ex, kWorldRealBytes, false, l.exponent, "exponent")) ok = false;
    } else if (ctx.child(it, "direction").node || ctx.child(it, "exponent").node) {
        error(it, "a light with cutoff 180 is no spot light and stores no direction or exponent");
    }
    w.lights.push_back(l);
}

// Builds an object from its text mapping. It covers the kind and parent, the target chosen through
// model, world or target_id, and the position, scale, rotation, texture, blend and trail options
// packed into o.flags. It then reads the emitter and effector fields and finally the clips, padded
// to the world's clip count. Only curves carried for this kind and variant are accepted inside a
// clip.
void ProjectReader::readObject(const Item& it, World& w, WorldObject& o, const std::map<std::string, std::pair<int, int>>& names) {
    o.where = ctx.at(it);
    ctx.expectKeys(it, {"name", "id", "kind", "parent", "model", "world", "target_id", "position", "scale", "rotation",
                        "texture", "blend", "trails", "sprites", "trail_length", "trail_step", "flags_extra", "life",
                        "life_spread", "rate", "count", "start_colour", "start_spread", "end_colour", "end_spread",
                        "param_a", "param_b", "size", "param_c", "spin", "fade", "clips"},
                   "an object");
    // With no kind key the object takes kind 0.
    int kind = 0;
    Item kindItem = ctx.child(it, "kind");
    if (kindItem.node && !readEnum(ctx, kindItem, kObjectKindNames, 255, kind, "object kind")) ok = false;
    o.kind = static_cast<uint8_t>(kind);
    if (v == Variant::Marlin && o.kind == OBJ_WORLD) error(kindItem, "world instances do not exist in marlin");
    Item parent = ctx.child(it, "parent");
    if (parent.node) {
        std::string text;
        int64_t raw, sub;
        if (scalarText(ctx, parent, text, "parent")) {
            // A raw reference such as the writer's "#n" is taken first, within the signed 16-bit
            // range. Otherwise the name is looked up. For example, a parent at index 2 with id 7
            // becomes 2 in Marlin and 7 elsewhere.
            if (rawRef(text, raw, sub) && raw >= -32768 && raw <= 32767) o.parent = static_cast<int16_t>(raw);
            else if (names.count(text)) {
                auto [id, index] = names.at(text);
                o.parent = static_cast<int16_t>(v == Variant::Marlin ? index : id);
            } else error(parent, "unknown parent object '" + text + "' in this world");
        }
    }
    Item model = ctx.child(it, "model"), world = ctx.child(it, "world"), target = ctx.child(it, "target_id");
    if (model.node) {
        std::string text;
        int64_t raw, sub;
        if (scalarText(ctx, model, text, "model")) {
            // Model, world and target_id all write targetId and are handled in that order, so when
            // several are given target_id wins, then world over model.
            if (rawRef(text, raw, sub) && raw >= -128 && raw <= 127) o.targetId = static_cast<int8_t>(raw);
            else if (models.count(text)) {
                uint8_t id = models[text].first;
                // targetId is a signed byte, so a model id above 127 cannot be referenced. The
                // value is still stored, and the message reports it.
                if (id > 127) error(model, "model '" + text + "' has id " + std::to_string(id) + "; objects reach ids 0-127 only");
                o.targetId = static_cast<int8_t>(id);
            } else error(model, "unknown model '" + text + "'");
        }
    }
    if (world.node) {
        std::string text;
        int64_t raw, sub;
        if (scalarText(ctx, world, text, "world")) {
            if (rawRef(text, raw, sub) && raw >= -128 && raw <= 127) o.targetId = static_cast<int8_t>(raw);
            else if (worlds.count(text)) {
                uint16_t id = p.worlds[worlds[text].first].id;
                if (id > 127) error(world, "world '" + text + "' has id " + std::to_string(id) + "; objects reach ids 0-127 only");
                o.targetId = static_cast<int8_t>(id);
            } else error(world, "unknown world '" + text + "'");
        }
    }
    if (target.node && !readIntAs(ctx, target, -128, 127, o.targetId, "target_id")) ok = false;
    // A model or world object without any target keeps its default targetId, so this is reported.
    if (o.kind == OBJ_MODEL && !model.node && !target.node) error(it, "a model object needs its model");
    if (o.kind == OBJ_WORLD && !world.node && !target.node) error(it, "a world object needs its world");
    // Reads an optional list in which ~ leaves a value at its default with its flag clear.
    // Per-axis lists set firstBit shifted by the index. A list marked all sets firstBit alone and
    // rejects ~. For example, position [1, ~, 3] sets only the X and Z bits.
    auto optionalReals = [&](const char* key, float* out, size_t n, uint32_t firstBit, bool all) {
        Item x = ctx.child(it, key);
        if (!x.node) return;
        std::vector<Item> e = ctx.elements(x, key);
        if (e.size() != n) return error(x, std::string(key) + " needs " + std::to_string(n) + " values (~ for one left at its default)");
        for (size_t k = 0; k < n; ++k) {
            if (e[k].node.IsNull()) {
                if (all) error(e[k], std::string(key) + " is stored whole: write all its values");
                continue;
            }
            if (readReal(ctx, e[k], kObjectRealBytes, false, out[k], key)) o.flags |= all ? firstBit : firstBit << k;
            else ok = false;
        }
    };
    optionalReals("position", o.position.data(), 3, OBJ_FLAG_POSITION_X, false);
    optionalReals("scale", o.scale.data(), 3, OBJ_FLAG_SCALE_X, false);
    optionalReals("rotation", o.rotation.data(), 4, OBJ_FLAG_ROTATION, true);
    Item tex = ctx.child(it, "texture");
    if (tex.node) {
        uint8_t sub = 0;
        // The texture sub-id is packed into 3 bits. Values above 7 are reported and masked, so 9
        // would be stored as 1.
        if (textureRef(tex, o.textureId, sub, "texture")) {
            if (sub > 7) error(tex, "an object can use texture sub-ids 0-7 only");
            o.flags |= OBJ_FLAG_TEXTURE | ((sub & 7u) << OBJ_FLAG_TEXTURE_SUB_SHIFT);
        }
    }
    Item blend = ctx.child(it, "blend");
    if (blend.node) {
        std::vector<Item> e = ctx.elements(blend, "blend");
        int src = 0, dst = 0;
        // The source index may be up to 15 and the destination up to 7, matching the 4-bit and
        // 3-bit fields the writer masks out.
        if (e.size() != 2) error(blend, "blend is [source, destination]");
        else if (readEnum(ctx, e[0], kBlendSourceNames, 15, src, "blend source") &&
                 readEnum(ctx, e[1], kBlendDestNames, 7, dst, "blend destination"))
            o.flags |= (static_cast<uint32_t>(src) << OBJ_FLAG_BLEND_SRC_SHIFT) | (static_cast<uint32_t>(dst) << OBJ_FLAG_BLEND_DST_SHIFT);
        else ok = false;
    } else if (objectIsEmitter(o.kind)) {
        // An emitter without a blend key gets the default source with destination 0. The writer
        // leaves out exactly this pair for emitters.
        o.flags |= kDefaultBlend << OBJ_FLAG_BLEND_SRC_SHIFT;  // [one, zero]: drawn opaque
    }
    bool b;
    if (ctx.child(it, "trails").node && readBool(ctx, ctx.child(it, "trails"), b, "trails") && b) o.flags |= OBJ_FLAG_TRAILS;
    if (ctx.child(it, "sprites").node && readBool(ctx, ctx.child(it, "sprites"), b, "sprites") && b) o.flags |= OBJ_FLAG_SPRITES;
    uint32_t n;
    // Trail length and step are stored as n - 1 in 4 bits. So 1 stores 0, which the writer omits,
    // and 16 stores 15.
    if (ctx.child(it, "trail_length").node && readIntAs(ctx, ctx.child(it, "trail_length"), 1, 16, n, "trail_length"))
        o.flags |= (n - 1) << OBJ_FLAG_TRAIL_LENGTH_SHIFT;
    if (ctx.child(it, "trail_step").node && readIntAs(ctx, ctx.child(it, "trail_step"), 1, 16, n, "trail_step"))
        o.flags |= (n - 1) << OBJ_FLAG_TRAIL_STEP_SHIFT;
    uint32_t extra = 0;
    // Any 32-bit value is accepted and OR'd in as it stands, so it can also set bits that the
    // named options control.
    if (ctx.child(it, "flags_extra").node && readIntAs(ctx, ctx.child(it, "flags_extra"), 0, 0xFFFFFFFFll, extra, "flags_extra"))
        o.flags |= extra;
    bool emitter = objectIsEmitter(o.kind), effector = objectIsEffector(o.kind);
    const char* particleKeys[] = {"life", "life_spread", "rate", "count", "start_colour", "start_spread",
                                  "end_colour", "end_spread", "size", "param_c", "spin", "fade"};
    // Particle keys on a non-emitter, and param_a or param_b on anything but an emitter or
    // effector, would never reach the binary, so they are reported.
    if (!emitter) {
        for (const char* k : particleKeys)
            if (ctx.child(it, k).node) error(ctx.child(it, k), std::string(k) + " belongs to emitters only");
        if (!effector)
            for (const char* k : {"param_a", "param_b"})
                if (ctx.child(it, k).node) error(ctx.child(it, k), std::string(k) + " belongs to emitters and effectors only");
    }
    if (emitter) {
        if (ctx.child(it, "life").node) readIntAs(ctx, ctx.child(it, "life"), 0, 65535, o.life, "life");
        if (ctx.child(it, "life_spread").node) readIntAs(ctx, ctx.child(it, "life_spread"), 0, 65535, o.lifeSpread, "life_spread");
        if (ctx.child(it, "rate").node) readReal(ctx, ctx.child(it, "rate"), kWorldRealBytes, false, o.emitRate, "rate");
        if (ctx.child(it, "count").node) readIntAs(ctx, ctx.child(it, "count"), 0, 65535, o.particleCount, "count");
        if (ctx.child(it, "start_colour").node) readColour(ctx, ctx.child(it, "start_colour"), o.startColour.data(), false, "start_colour");
        if (ctx.child(it, "end_colour").node) readColour(ctx, ctx.child(it, "end_colour"), o.endColour.data(), false, "end_colour");
        // Each spread is kept in the fifth byte of its colour array, after the four colour
        // components.
        if (ctx.child(it, "start_spread").node) readIntAs(ctx, ctx.child(it, "start_spread"), 0, 255, o.startColour[4], "start_spread");
        if (ctx.child(it, "end_spread").node) readIntAs(ctx, ctx.child(it, "end_spread"), 0, 255, o.endColour[4], "end_spread");
    }
    // Emitters store all six reals, while effectors store only the first two, param_a and param_b.
    // That is why k < 2 limits effectors.
    const char* realKeys[kEmitterRealCount] = {"param_a", "param_b", "size", "param_c", "spin", "fade"};
    for (int k = 0; k < kEmitterRealCount; ++k) {
        Item x = ctx.child(it, realKeys[k]);
        if (x.node && (emitter || (effector && k < 2))) readReal(ctx, x, kWorldRealBytes, false, o.reals[static_cast<size_t>(k)], realKeys[k]);
    }
    std::vector<Item> clips = ctx.elements(ctx.child(it, "clips"), "clips");
    // Extra clips are reported and ignored, since the loop below runs only to the world's clip
    // count. Missing clips are padded with empty ones, so every object ends up with one clip per
    // world clip.
    if (clips.size() > w.clipCount)
        error(ctx.child(it, "clips"), "the object has " + std::to_string(clips.size()) + " clips but its world has " +
                                         std::to_string(w.clipCount) + " (set the world's clips)");
    uint8_t order[kClipCurveCount];
    int count = clipCurveOrder(v, o.kind, order);
    // A key's position in this table is its curve index inside Clip::curves. The table must match
    // the writer's clipKeys.
    static const char* const clipKeys[kClipCurveCount] = {
        "emit_rate", "size", "colour_r", "colour_g", "colour_b", "colour_a", "position_x", "position_y", "position_z",
        "scale_x", "scale_y", "scale_z", "rotation_w", "rotation_x", "rotation_y", "rotation_z", "sub_clip", "sub_time"};
    for (size_t c = 0; c < w.clipCount; ++c) {
        Clip clip;
        if (c < clips.size()) {
            const Item& ci = clips[c];
            // A null clip keeps its place as an empty clip, so later clips keep their indices.
            if (ci.node.IsNull()) {
                o.clips.push_back(std::move(clip));
                continue;
            }
            if (!ci.node.IsMap()) {
                // A clip that is not a mapping is skipped without adding a clip, which leaves the
                // object one clip short.
                error(ci, "a clip must be a mapping of curves");
                continue;
            }
            for (auto kv : ci.node) {
                std::string key = kv.first.Scalar();
                int curve = -1;
                for (int k = 0; k < kClipCurveCount; ++k)
                    if (key == clipKeys[k]) curve = k;
                bool carried = false;
                // A key can name a real curve and still not be stored for this kind in this
                // variant. Such a curve is rejected rather than silently lost on write.
                for (int k = 0; k < count; ++k) carried = carried || order[k] == curve;
                if (curve < 0) {
                    std::string list;
                    // The error lists only the curves this object can carry, in their stored
                    // order.
                    for (int k = 0; k < count; ++k) list += std::string(list.empty() ? "" : ", ") + clipKeys[order[k]];
                    error({kv.first, ci.file}, "unknown curve '" + key + "' in a clip (curves: " + list + ")");
                    continue;
                }
                if (!carried) {
                    error({kv.first, ci.file}, "a " + std::string(kObjectKindNames.nameOf(o.kind) ? kObjectKindNames.nameOf(o.kind) : "object") +
                                                   " object has no '" + key + "' curve in " + variantName(v));
                    continue;
                }
                readCurve({kv.second, ci.file}, clip.curves[static_cast<size_t>(curve)], clipCurveIsStep(curve));
            }
        }
        o.clips.push_back(std::move(clip));
    }
}

// Writes the mode name, or its number when the mode has none, then each key as time:value. Step
// values are written as integers, and the whole line is quoted into one scalar that readCurve
// parses back.
std::string ProjectWriter::curve(const Curve& c, bool step) {
    const char* mode = kCurveModeNames.nameOf(c.mode);
    std::string s = mode ? mode : std::to_string(c.mode);
    for (size_t k = 0; k < c.times.size(); ++k)
        s += " " + real(c.times[k], 2) + ":" + (step ? std::to_string(static_cast<int>(c.values[k])) : real(c.values[k], 2));
    return q(s);
}

void ProjectWriter::worlds() {
    // A project without worlds writes no worlds key at all.
    if (p.worlds.empty()) return;
    line("", "worlds:");
    for (size_t i = 0; i < p.worlds.size(); ++i) world(p.worlds[i], i);
}

void ProjectWriter::world(const World& w, size_t index) {
    line("  ", "- name: " + q(w.name));
    // The id and clip count are written only when they differ from what the reader assumes when
    // they are absent: the index for the id, and nothing for a clip count of 0.
    if (w.id != index) line("    ", "id: " + std::to_string(w.id));
    if (w.clipCount) line("    ", "clips: " + std::to_string(w.clipCount));
    if (!w.lights.empty()) line("    ", "lights:");
    for (size_t k = 0; k < w.lights.size(); ++k) {
        const Light& l = w.lights[k];
        std::string in = "        ";
        // The slot is always written, while the reserved byte appears only when non-zero.
        line("      ", "- slot: " + std::to_string(l.slot));
        if (l.reserved) line(in, "reserved: " + std::to_string(l.reserved));
        line(in, "ambient: " + q(formatColour(l.ambient.data(), 3)));
        line(in, "diffuse: " + q(formatColour(l.diffuse.data(), 3)));
        auto list = [&](const float* f, size_t n) {
            std::string s = "[";
            for (size_t j = 0; j < n; ++j) s += (j ? ", " : "") + real(f[j], 2);
            return s + "]";
        };
        line(in, "position: " + list(l.position.data(), 4));
        // The same conditions the binary writer uses decide whether attenuation and the spot
        // fields appear.
        if (l.position[3] != 0) line(in, "attenuation: " + list(l.attenuation.data(), 3));
        if (l.cutoff != kSpotCutoffNone) {
            line(in, "cutoff: " + real(l.cutoff, 2));
            line(in, "direction: " + list(l.direction.data(), 3));
            line(in, "exponent: " + real(l.exponent, 2));
        }
    }
    if (!w.cameras.empty()) line("    ", "cameras:");
    static const char* const camKeys[8] = {"eye_x", "eye_y", "eye_z", "target_x", "target_y", "target_z", "roll", "fov"};
    for (size_t k = 0; k < w.cameras.size(); ++k) {
        const Camera& cam = w.cameras[k];
        line("      ", "- name: " + q(cam.name));
        // A camera id equal to its index is omitted, since the reader defaults to the index. Empty
        // curves are left out.
        if (cam.id != k) line("        ", "id: " + std::to_string(cam.id));
        for (size_t c = 0; c < 8; ++c)
            if (!emptyCurve(cam.curves[c])) line("        ", std::string(camKeys[c]) + ": " + curve(cam.curves[c], false));
    }
    if (!w.objects.empty()) line("    ", "objects:");
    for (size_t k = 0; k < w.objects.size(); ++k) object(w, w.objects[k], k);
}

// Writes an object so the text readObject reproduces it. Ids equal to the index are omitted.
// Parents and targets are written by name when one matches, otherwise as a quoted "#n" that the
// reader accepts as a raw reference. Flags are split back into their named options, with leftover
// bits going to flags_extra.
void ProjectWriter::object(const World& w, const WorldObject& o, size_t index) {
    std::string in = "        ";
    line("      ", "- name: " + q(o.name));
    if (o.id != index) line(in, "id: " + std::to_string(o.id));
    const char* kind = kObjectKindNames.nameOf(o.kind);
    line(in, "kind: " + (kind ? std::string(kind) : std::to_string(o.kind)));
    if (o.parent != -1) {
        std::string parent;
        // Marlin parents are list indices, while other variants name the first object whose id
        // matches.
        if (v == Variant::Marlin) {
            if (o.parent >= 0 && static_cast<size_t>(o.parent) < w.objects.size()) parent = q(w.objects[static_cast<size_t>(o.parent)].name);
        } else {
            for (const WorldObject& x : w.objects)
                if (x.id == o.parent) {
                    parent = q(x.name);
                    break;
                }
        }
        // An unmatched parent is written raw so the value survives a round trip.
        if (parent.empty()) parent = q("#" + std::to_string(o.parent));
        line(in, "parent: " + parent);
    }
    if (o.kind == OBJ_MODEL) {
        std::string name;
        for (const ModelProgram& m : p.models)
            if (m.id == o.targetId) {
                name = q(m.name);
                break;
            }
        line(in, "model: " + (name.empty() ? q("#" + std::to_string(o.targetId)) : name));
    } else if (o.kind == OBJ_WORLD && v != Variant::Marlin) {
        line(in, "world: " + (o.targetId >= 0 ? worldRef(o.targetId) : q("#" + std::to_string(o.targetId))));
    } else if (o.targetId != -1) {
        line(in, "target_id: " + std::to_string(o.targetId));
    }
    // Writes a list only when at least one of its flags is set. Values without a flag are written
    // as ~, so position with only the X bit set comes out as [x, ~, ~].
    auto optionalList = [&](const char* key, const float* f, size_t n, uint32_t firstBit, bool all) {
        bool any = false;
        std::string s = std::string(key) + ": [";
        for (size_t j = 0; j < n; ++j) {
            bool present = all ? (o.flags & firstBit) : (o.flags & (firstBit << j));
            any = any || present;
            s += (j ? ", " : "") + (present ? real(f[j], kObjectRealBytes) : std::string("~"));
        }
        if (any) line(in, s + "]");
    };
    optionalList("position", o.position.data(), 3, OBJ_FLAG_POSITION_X, false);
    optionalList("scale", o.scale.data(), 3, OBJ_FLAG_SCALE_X, false);
    optionalList("rotation", o.rotation.data(), 4, OBJ_FLAG_ROTATION, true);
    if (o.flags & OBJ_FLAG_TEXTURE) line(in, "texture: " + textureRef(o.textureId, (o.flags >> OBJ_FLAG_TEXTURE_SUB_SHIFT) & 7));
    uint32_t src = (o.flags >> OBJ_FLAG_BLEND_SRC_SHIFT) & 15, dst = (o.flags >> OBJ_FLAG_BLEND_DST_SHIFT) & 7;
    // Only an emitter's blend has a default.
    if (objectIsEmitter(o.kind) ? src != kDefaultBlend || dst != 0 : src != 0 || dst != 0) {
        const char* sn = kBlendSourceNames.nameOf(static_cast<int>(src));
        line(in, "blend: [" + (sn ? std::string(sn) : std::to_string(src)) + ", " + kBlendDestNames.nameOf(static_cast<int>(dst)) + "]");
    }
    if (o.flags & OBJ_FLAG_TRAILS) line(in, "trails: true");
    if (o.flags & OBJ_FLAG_SPRITES) line(in, "sprites: true");
    uint32_t tl = (o.flags >> OBJ_FLAG_TRAIL_LENGTH_SHIFT) & 15, ts = (o.flags >> OBJ_FLAG_TRAIL_STEP_SHIFT) & 15;
    // The stored value is n - 1, so 1 is added back. A stored 0, meaning a length of 1, matches
    // the reader's default and is omitted.
    if (tl) line(in, "trail_length: " + std::to_string(tl + 1));
    if (ts) line(in, "trail_step: " + std::to_string(ts + 1));
    uint32_t extra = o.flags & OBJ_FLAG_UNUSED_BITS;
    // Without the texture flag, no texture line carries the sub-id bits. They go into flags_extra
    // instead, so they are not lost on a round trip.
    if (!(o.flags & OBJ_FLAG_TEXTURE)) extra |= o.flags & (7u << OBJ_FLAG_TEXTURE_SUB_SHIFT);
    if (extra) line(in, "flags_extra: " + std::to_string(extra));
    // Emitter fields are always written in full, even at their defaults.
    if (objectIsEmitter(o.kind)) {
        line(in, "life: " + std::to_string(o.life));
        line(in, "life_spread: " + std::to_string(o.lifeSpread));
        line(in, "rate: " + real(o.emitRate, 2));
        line(in, "count: " + std::to_string(o.particleCount));
        line(in, "start_colour: " + q(formatColour(o.startColour.data(), 4)));
        line(in, "start_spread: " + std::to_string(o.startColour[4]));
        line(in, "end_colour: " + q(formatColour(o.endColour.data(), 4)));
        line(in, "end_spread: " + std::to_string(o.endColour[4]));
    }
    static const char* const realKeys[kEmitterRealCount] = {"param_a", "param_b", "size", "param_c", "spin", "fade"};
    // Six reals for emitters, two for effectors and none otherwise, matching what the binary
    // stores for each kind.
    int reals = objectIsEmitter(o.kind) ? kEmitterRealCount : objectIsEffector(o.kind) ? 2 : 0;
    for (int k = 0; k < reals; ++k) line(in, std::string(realKeys[k]) + ": " + real(o.reals[static_cast<size_t>(k)], 2));
    if (o.clips.empty()) return;
    static const char* const clipKeys[kClipCurveCount] = {
        "emit_rate", "size", "colour_r", "colour_g", "colour_b", "colour_a", "position_x", "position_y", "position_z",
        "scale_x", "scale_y", "scale_z", "rotation_w", "rotation_x", "rotation_y", "rotation_z", "sub_clip", "sub_time"};
    uint8_t order[kClipCurveCount];
    int count = clipCurveOrder(v, o.kind, order);
    line(in, "clips:");
    // Each clip becomes one list item whose first curve opens it with "- ". A clip with only empty
    // curves is written as {}, which keeps the clip count and the positions of later clips.
    for (const Clip& clip : o.clips) {
        bool first = true;
        for (int k = 0; k < count; ++k) {
            const Curve& c = clip.curves[order[k]];
            if (emptyCurve(c)) continue;
            line(in + (first ? "  - " : "    "), std::string(clipKeys[order[k]]) + ": " + curve(c, clipCurveIsStep(order[k])));
            first = false;
        }
        if (first) line(in, "  - {}");
    }
}

// ---- binary ----

void readWorldSection(ByteReader& r, Project& p) {
    // The binary section is a world-count byte, then for each world: a u16 id, the lights, then a
    // camera count byte with each camera's id byte and all its curves. After that come the clip
    // count byte, a u16 object count and the objects. Names do not exist in the binary form, so
    // placeholder names are built from positions.
    r.section = "worlds";
    p.worldsWhere = r.here();
    uint8_t worldCount = r.u8();
    for (int i = 0; i < worldCount && !r.bad; ++i) {
        World w;
        w.where = r.here();
        w.name = "world" + std::to_string(i);
        w.id = r.u16();
        uint8_t lights = r.u8();
        for (int k = 0; k < lights && !r.bad; ++k) {
            Light l;
            readLight(r, l);
            w.lights.push_back(l);
        }
        uint8_t cameras = r.u8();
        for (int k = 0; k < cameras && !r.bad; ++k) {
            Camera cam;
            cam.where = r.here();
            cam.name = "camera" + std::to_string(k);
            cam.id = r.u8();
            for (Curve& c : cam.curves) readCurve(r, c, false);
            w.cameras.push_back(std::move(cam));
        }
        // The clip count comes before the objects because every object's clips are read with it.
        w.clipCount = r.u8();
        uint16_t objects = r.u16();
        for (int k = 0; k < objects && !r.bad; ++k) {
            WorldObject o;
            readObject(r, o, w.clipCount, p.variant);
            o.name = "object" + std::to_string(k);
            w.objects.push_back(std::move(o));
        }
        p.worlds.push_back(std::move(w));
    }
}

// Mirror of readWorldSection. Counts are written in one or two bytes, which is why the text reader
// reports anything larger.
void writeWorldSection(ByteWriter& w, const Project& p) {
    w.u8(static_cast<uint32_t>(p.worlds.size()));
    for (const World& wd : p.worlds) {
        w.u16(wd.id);
        w.u8(static_cast<uint32_t>(wd.lights.size()));
        for (const Light& l : wd.lights) writeLight(w, l);
        w.u8(static_cast<uint32_t>(wd.cameras.size()));
        for (const Camera& cam : wd.cameras) {
            w.u8(cam.id);
            for (const Curve& c : cam.curves) writeCurve(w, c, false);
        }
        w.u8(wd.clipCount);
        w.u16(static_cast<uint32_t>(wd.objects.size()));
        for (const WorldObject& o : wd.objects) writeObject(w, o, p.variant);
    }
}

// ---- checks ----

void ProjectChecker::checkCurve(const Curve& c, const char* what) {
    // The only curve check: Marlin plays cubic curves as steps, so a warning is given there.
    if (v == Variant::Marlin && c.mode == CURVE_CUBIC) d.warning(c.where, std::string(what) + ": marlin plays cubic curves as steps");
}

// Checks every world for duplicate ids, the light count and slots, camera and object curves, and
// the object hierarchy. Instance cycles are checked only where world instances exist.
void ProjectChecker::checkWorlds() {
    std::set<int> worldIds;
    for (const World& w : p.worlds) {
        if (!worldIds.insert(w.id).second) d.warning(w.where, "world id " + num(w.id) + " is used twice; events find the first");
        if (w.lights.size() > kWorldMaxLights) d.error(w.where, "a world has at most 8 lights, not " + num(static_cast<int64_t>(w.lights.size())));
        std::set<int> slots;
        for (const Light& l : w.lights) {
            // An out-of-range slot is reported as an error and skips the duplicate test for that
            // light.
            if (l.slot >= kWorldMaxLights) d.error(l.where, "light slot " + num(l.slot) + " is not 0-7");
            else if (!slots.insert(l.slot).second) d.warning(l.where, "light slot " + num(l.slot) + " is used twice");
        }
        for (const Camera& c : w.cameras)
            for (const Curve& k : c.curves) checkCurve(k, "camera curve");
        for (size_t i = 0; i < w.objects.size(); ++i) checkObject(w, w.objects[i], i);
        checkHierarchy(w);
    }
    if (v != Variant::Marlin) checkInstanceCycles();
}

// A world drawn inside itself, directly or through other worlds, would be drawn forever. An
// object instances the first world with its target id, as the player resolves it.
void ProjectChecker::checkInstanceCycles() {
    // instanced[i] lists the worlds that world i draws. Each object adds at most one entry, for
    // the first world whose id matches its target. For example, A instancing B and B instancing A
    // makes a cycle.
    std::vector<std::vector<size_t>> instanced(p.worlds.size());
    for (size_t i = 0; i < p.worlds.size(); ++i)
        for (const WorldObject& o : p.worlds[i].objects) {
            if (o.kind != OBJ_WORLD) continue;
            for (size_t k = 0; k < p.worlds.size(); ++k)
                if (p.worlds[k].id == o.targetId) {
                    instanced[i].push_back(k);
                    break;
                }
        }
    for (size_t i = 0; i < p.worlds.size(); ++i)
        if (onCycle(instanced, i))
            d.error(p.worlds[i].where, "world '" + p.worlds[i].name + "' instances itself, directly or through other worlds");
}

// Checks one object: the kind exists in this variant, the model or world target matches something,
// the texture reference, the blend source range, one clip per world clip, and matching rotation
// key counts.
void ProjectChecker::checkObject(const World& w, const WorldObject& o, size_t) {
    if (o.kind >= kObjectKindCount || (v == Variant::Marlin && o.kind == OBJ_WORLD))
        d.error(o.where, "object kind " + num(o.kind) + " does not exist" + (v == Variant::Marlin ? " in marlin" : ""));
    if (o.kind == OBJ_MODEL) {
        bool ok = false;
        for (const ModelProgram& m : p.models) ok = ok || m.id == o.targetId;
        if (!ok) d.warning(o.where, "model #" + num(o.targetId) + " matches no model (the object draws nothing)");
    }
    if (o.kind == OBJ_WORLD && v != Variant::Marlin) {
        bool ok = false;
        for (const World& x : p.worlds) ok = ok || x.id == o.targetId;
        if (!ok) d.warning(o.where, "world #" + num(o.targetId) + " matches no world (the object draws nothing)");
    }
    if (o.flags & OBJ_FLAG_TEXTURE) textureRef(o.where, o.textureId, (o.flags >> OBJ_FLAG_TEXTURE_SUB_SHIFT) & 7, "texture", false);
    uint32_t src = (o.flags >> OBJ_FLAG_BLEND_SRC_SHIFT) & 15;
    // The binary layout can hold larger source indices, but only kBlendSourceCount are known.
    if (src >= static_cast<uint32_t>(kBlendSourceCount)) d.error(o.where, "blend source index " + num(src) + " is not 0-8");
    if (o.clips.size() != w.clipCount) d.error(o.where, "the object has " + num(static_cast<int64_t>(o.clips.size())) + " clips, its world " + num(w.clipCount));
    for (const Clip& clip : o.clips) {
        for (const Curve& c : clip.curves) checkCurve(c, "clip curve");
        // Only the key counts of the four rotation curves are compared, not their times.
        size_t n = clip.curves[CLIP_ROTATION_W].times.size();
        for (int k = CLIP_ROTATION_X; k <= CLIP_ROTATION_Z; ++k)
            if (clip.curves[static_cast<size_t>(k)].times.size() != n)
                d.warning(clip.curves[static_cast<size_t>(k)].where, "the rotation curves w, x, y, z should have the same keys");
    }
}

// Objects with the same id all count as parents in non-Marlin variants, so one parent reference
// can give several edges.
void ProjectChecker::checkHierarchy(const World& w) {
    // An object must not be its own ancestor. parents[i]: the objects that are i's parent.
    std::vector<std::vector<size_t>> parents(w.objects.size());
    for (size_t i = 0; i < w.objects.size(); ++i) {
        const int parent = w.objects[i].parent;
        if (parent == -1) continue;
        for (size_t k = 0; k < w.objects.size(); ++k)
            if (v == Variant::Marlin ? static_cast<int>(k) == parent : w.objects[k].id == parent) parents[i].push_back(k);
    }
    for (size_t i = 0; i < w.objects.size(); ++i) {
        const WorldObject& o = w.objects[i];
        if (o.parent == -1) continue;
        if (v == Variant::Marlin) {
            // A Marlin parent is a list index, so one outside the list is an error. Elsewhere an
            // unmatched id is only a warning, since the object is simply never drawn.
            if (o.parent < 0 || static_cast<size_t>(o.parent) >= w.objects.size()) {
                d.error(o.where, "parent index " + num(o.parent) + " is not an object of this world");
                continue;
            }
        } else if (parents[i].empty()) {
            d.warning(o.where, "parent #" + num(o.parent) + " matches no object of this world (the object is never drawn)");
        }
        if (onCycle(parents, i)) d.error(o.where, "object '" + o.name + "' is its own ancestor");
    }
}

// Returns the first world with the id, the same one events and instances resolve to, or nullptr
// when no world has it.
const World* ProjectChecker::findWorld(int id) const {
    for (const World& w : p.worlds)
        if (w.id == id) return &w;
    return nullptr;
}

}  // namespace authoring
