// The world section: lights, cameras, objects with their clips of curves, as text and bytes, and
// their checks.
#include <cstring>
#include <iterator>
#include <map>

#include "fields.h"
#include "format/links.h"
#include "format/world_format.h"
#include "project_sections.h"

namespace authoring {

namespace {

// ---- names ----

const NamedValue kObjectKindEntries[] = {
    {"node", OBJ_NODE}, {"model", OBJ_MODEL}, {"world", OBJ_WORLD}, {"emitter_ball", OBJ_EMITTER_BALL},
    {"emitter_box", OBJ_EMITTER_BOX}, {"emitter_ring", OBJ_EMITTER_RING}, {"effector_plane", OBJ_EFFECTOR_PLANE},
    {"effector_sphere", OBJ_EFFECTOR_SPHERE}, {"effector_force", OBJ_EFFECTOR_FORCE}};
// Used by the kind field both ways, and for naming the kind in readClip's errors.
const NameTable kObjectKindNames = {kObjectKindEntries, static_cast<int>(std::size(kObjectKindEntries))};

// A curve's text may start with one of these mode names; without one it is linear (readCurve).
const NamedValue kCurveModeEntries[] = {{"step", CURVE_STEP}, {"linear", CURVE_LINEAR}, {"hermite", CURVE_HERMITE}, {"cubic", CURVE_CUBIC}};
const NameTable kCurveModeNames = {kCurveModeEntries, static_cast<int>(std::size(kCurveModeEntries))};

// ---- field tables ----

bool carriesAttenuation(const LightRecord& l, Variant) { return l.position[3] != 0; }
// A light whose cutoff is kSpotCutoffNone is not a spot light, so kSpotLights leaves out its
// direction and exponent.
bool isSpot(const LightRecord& l, Variant) { return l.cutoff != kSpotCutoffNone; }
// A Carrier pairs a test of the record with the message used when a field is given on a record
// that fails it; {} stands for the field's key.
const Carrier<LightRecord> kPositionedLights = {carriesAttenuation, "{} is only stored for a light whose position w is not 0"};
const Carrier<LightRecord> kSpotLights = {isSpot, "a light with cutoff 180 is no spot light and stores no direction or exponent", true};
// Attenuation used when a positioned light does not write one.
constexpr float kNoAttenuation[3] = {1, 0, 0};

// A light is its table, in stream order.
const Field<LightRecord> kLightFields[] = {
    integer<&LightRecord::slot>("slot", 0, 255).as("light slot").inStream(1).checked("light slot", 0, kWorldMaxLights - 1),
    integer<&LightRecord::reserved>("reserved", 0, 255).as("reserved byte").inStream(1).omitAt(0),
    colour<&LightRecord::ambient>("ambient", 3),
    colour<&LightRecord::diffuse>("diffuse", 3),
    reals<&LightRecord::position>("position", 4, kWorldRealBytes).needs("position"),
    reals<&LightRecord::attenuation>("attenuation", 3, kWorldRealBytes).on(kPositionedLights).orDefaults(kNoAttenuation),
    real<&LightRecord::cutoff>("cutoff", kWorldRealBytes).omitAt(kSpotCutoffNone),
    reals<&LightRecord::direction>("direction", 3, kWorldRealBytes).on(kSpotLights).needs("direction"),
    real<&LightRecord::exponent>("exponent", kWorldRealBytes).on(kSpotLights),
};

// A camera's name and id, then its curves in stream order.
const Field<CameraRecord> kCameraFields[] = {
    custom<CameraRecord>("name"),
    custom<CameraRecord>("id"),
    curve<&CameraRecord::curves, CAM_EYE_X>("eye_x", false),
    curve<&CameraRecord::curves, CAM_EYE_Y>("eye_y", false),
    curve<&CameraRecord::curves, CAM_EYE_Z>("eye_z", false),
    curve<&CameraRecord::curves, CAM_TARGET_X>("target_x", false),
    curve<&CameraRecord::curves, CAM_TARGET_Y>("target_y", false),
    curve<&CameraRecord::curves, CAM_TARGET_Z>("target_z", false),
    curve<&CameraRecord::curves, CAM_ROLL>("roll", false),
    curve<&CameraRecord::curves, CAM_FOV>("fov", false),
};

// The curves of a clip by ClipCurve; which of them an object's clips carry, and in what order,
// depends on its kind and the variant (clipCurveOrder).
const char* const kClipCurveKeys[kClipCurveCount] = {
    "emit_rate", "size", "colour_r", "colour_g", "colour_b", "colour_a", "position_x", "position_y", "position_z",
    "scale_x", "scale_y", "scale_z", "rotation_w", "rotation_x", "rotation_y", "rotation_z", "sub_clip", "sub_time"};

// Only an emitter's unwritten blend is [one, zero], drawn opaque; other objects' is [zero, zero].
bool opaqueByDefault(const ObjectRecord& o) { return objectIsEmitter(o.kind); }
// Emitters alone carry the emitter fields in kObjectFields; effectors share only param_a and
// param_b with them.
bool isEmitter(const ObjectRecord& o, Variant) { return objectIsEmitter(o.kind); }
bool hasParticleParams(const ObjectRecord& o, Variant) { return objectIsEmitter(o.kind) || objectIsEffector(o.kind); }
const Carrier<ObjectRecord> kEmitters = {isEmitter, "{} belongs to emitters only"};
const Carrier<ObjectRecord> kEmittersAndEffectors = {hasParticleParams, "{} belongs to emitters and effectors only"};

// Validator on the kind field: a world object is refused when reading for Marlin.
void refuseMarlinWorlds(ProjectReader& r, const Item& kind, const ObjectRecord& o) {
    if (r.v == Variant::Marlin && o.kind == OBJ_WORLD) r.error(kind, "world instances do not exist in marlin");
}

// Custom fields of objects (defined below the table).
void readParent(ProjectReader& r, const Item& it, ObjectRecord& o);
void writeParent(ItemLines& out, const ObjectRecord& o);
void readModel(ProjectReader& r, const Item& it, ObjectRecord& o);
void writeModel(ItemLines& out, const ObjectRecord& o);
void readWorldTarget(ProjectReader& r, const Item& it, ObjectRecord& o);
void writeWorldTarget(ItemLines& out, const ObjectRecord& o);
void readTargetId(ProjectReader& r, const Item& it, ObjectRecord& o);
void writeTargetId(ItemLines& out, const ObjectRecord& o);
void readTexture(ProjectReader& r, const Item& it, ObjectRecord& o);
void writeTexture(ItemLines& out, const ObjectRecord& o);
void readExtraFlags(ProjectReader& r, const Item& it, ObjectRecord& o);
void writeExtraFlags(ItemLines& out, const ObjectRecord& o);

// An object: its text keys in the order they are read and written. The fields with a stream width
// follow the stream's head (id, parent, kind, target id, flags, texture id) in table order:
// position, scale, rotation, then the particle data of emitters and effectors.
const Field<ObjectRecord> kObjectFields[] = {
    custom<ObjectRecord>("name"),
    custom<ObjectRecord>("id"),
    enumerated<&ObjectRecord::kind>("kind", kObjectKindNames, 255).as("object kind").validatedBy(refuseMarlinWorlds),
    custom<ObjectRecord>("parent", readParent, writeParent),
    custom<ObjectRecord>("model", readModel, writeModel),
    custom<ObjectRecord>("world", readWorldTarget, writeWorldTarget),
    custom<ObjectRecord>("target_id", readTargetId, writeTargetId),
    flaggedReals<&ObjectRecord::position, &ObjectRecord::flags>("position", 3, kObjectRealBytes, OBJ_FLAG_POSITION_X, false),
    flaggedReals<&ObjectRecord::scale, &ObjectRecord::flags>("scale", 3, kObjectRealBytes, OBJ_FLAG_SCALE_X, false),
    flaggedReals<&ObjectRecord::rotation, &ObjectRecord::flags>("rotation", 4, kObjectRealBytes, OBJ_FLAG_ROTATION, true),
    custom<ObjectRecord>("texture", readTexture, writeTexture),
    blend<&ObjectRecord::flags>("blend", OBJ_FLAG_BLEND_SRC_SHIFT, OBJ_FLAG_BLEND_DST_SHIFT, opaqueByDefault)
        .checked("blend source index", 0, kBlendSourceCount - 1),
    flag<&ObjectRecord::flags>("trails", OBJ_FLAG_TRAILS),
    flag<&ObjectRecord::flags>("sprites", OBJ_FLAG_SPRITES),
    bits<&ObjectRecord::flags>("trail_length", OBJ_FLAG_TRAIL_LENGTH_SHIFT, 4, 1, 1, 16),
    bits<&ObjectRecord::flags>("trail_step", OBJ_FLAG_TRAIL_STEP_SHIFT, 4, 1, 1, 16),
    custom<ObjectRecord>("flags_extra", readExtraFlags, writeExtraFlags),
    integer<&ObjectRecord::life>("life", 0, 65535).inStream(2).on(kEmitters),
    integer<&ObjectRecord::lifeSpread>("life_spread", 0, 65535).inStream(2).on(kEmitters),
    real<&ObjectRecord::emitRate>("rate", kWorldRealBytes).on(kEmitters),
    integer<&ObjectRecord::particleCount>("count", 0, 65535).inStream(2).on(kEmitters),
    colour<&ObjectRecord::startColour>("start_colour", 4).on(kEmitters),
    integer<&ObjectRecord::startColour, 4>("start_spread", 0, 255).inStream(1).on(kEmitters),
    colour<&ObjectRecord::endColour>("end_colour", 4).on(kEmitters),
    integer<&ObjectRecord::endColour, 4>("end_spread", 0, 255).inStream(1).on(kEmitters),
    real<&ObjectRecord::particleReals, EMITTER_PARAM_A>("param_a", kWorldRealBytes).on(kEmittersAndEffectors),
    real<&ObjectRecord::particleReals, EMITTER_PARAM_B>("param_b", kWorldRealBytes).on(kEmittersAndEffectors),
    real<&ObjectRecord::particleReals, EMITTER_PARTICLE_SIZE>("size", kWorldRealBytes).on(kEmitters),
    real<&ObjectRecord::particleReals, EMITTER_PARAM_C>("param_c", kWorldRealBytes).on(kEmitters),
    real<&ObjectRecord::particleReals, EMITTER_SPIN_RANGE>("spin", kWorldRealBytes).on(kEmitters),
    real<&ObjectRecord::particleReals, EMITTER_FADE_DISTANCE>("fade", kWorldRealBytes).on(kEmitters),
    custom<ObjectRecord>("clips"),
};

// A world: its keys (lights, cameras and objects are lists of their own records).
const Field<WorldRecord> kWorldFields[] = {
    custom<WorldRecord>("name"),
    custom<WorldRecord>("id"),
    custom<WorldRecord>("lights"),
    custom<WorldRecord>("cameras"),
    integer<&WorldRecord::clipCount>("clips", 0, 255).as("clip count").omitAt(0),
    custom<WorldRecord>("objects"),
};

// Finds a world field by key with a linear search; a key not in kWorldFields silently gives the
// first field, so callers pass only keys the table holds, as "clips" here.
const Field<WorldRecord>& worldField(const char* key) {
    for (const Field<WorldRecord>& f : kWorldFields)
        if (std::strcmp(f.key, key) == 0) return f;
    return kWorldFields[0];
}

// ---- custom fields of objects ----

// A reference written "#N" (N in [lo, hi]) or by name: `find` gets the text and the number, or a
// null number for a name, and reports what it cannot resolve.
template <typename Find>
void readReference(ProjectReader& r, const Item& x, const char* what, int64_t lo, int64_t hi, Find find) {
    std::string text;
    int64_t raw, sub;
    // If the value has no scalar text, nothing is stored and find is not called.
    if (!scalarText(r.ctx, x, text, what)) return;
    // "#N" inside [lo, hi] is passed as a number; a name, or "#N" out of range, is passed as text,
    // so for a model "#300" is looked up as a model named "#300" and reported as unknown.
    if (ProjectReader::rawRef(text, raw, sub) && raw >= lo && raw <= hi) find(text, &raw);
    else find(text, nullptr);
}

// The parent key is optional; an object without it keeps the parent it already has.
void readParent(ProjectReader& r, const Item& it, ObjectRecord& o) {
    Item parent = r.ctx.child(it, "parent");
    if (!parent.node) return;
    readReference(r, parent, "parent", -32768, 32767, [&](const std::string& text, const int64_t* raw) {
        // A raw "#N" is stored as written: in Marlin it is a list index, elsewhere an object id.
        if (raw) o.parent = static_cast<int16_t>(*raw);
        else if (r.objectNames.count(text)) {
            auto [id, index] = r.objectNames.at(text);
            // objectNames holds each name's (id, list index); Marlin parents point by list index,
            // other variants by id.
            o.parent = static_cast<int16_t>(r.v == Variant::Marlin ? index : id);
        } else r.error(parent, "unknown parent object '" + text + "' in this world");
    });
}

void writeParent(ItemLines& out, const ObjectRecord& o) {
    // -1 means no parent, and the key is left out.
    if (o.parent == -1) return;
    // currentWorld is set by world() only while its objects are written.
    const std::vector<ObjectRecord>& objects = out.w.currentWorld->objects;
    std::string parent;
    // Marlin parents are list indices; other variants take the first object whose id matches.
    if (out.w.v == Variant::Marlin) {
        if (o.parent >= 0 && static_cast<size_t>(o.parent) < objects.size()) parent = ProjectWriter::q(objects[static_cast<size_t>(o.parent)].name);
    } else {
        for (const ObjectRecord& x : objects)
            if (x.id == o.parent) {
                parent = ProjectWriter::q(x.name);
                break;
            }
    }
    // A parent that names no object is written as "#N", which readReference reads back as the same
    // number.
    if (parent.empty()) parent = ProjectWriter::q("#" + std::to_string(o.parent));
    out("parent: " + parent);
}

// A model is reached by a signed target byte, so only model ids 0-127 can be named; a larger id is
// reported and still stored truncated to the byte.
void readModel(ProjectReader& r, const Item& it, ObjectRecord& o) {
    Item model = r.ctx.child(it, "model");
    if (!model.node) return;
    readReference(r, model, "model", -128, 127, [&](const std::string& text, const int64_t* raw) {
        if (raw) o.targetId = static_cast<int8_t>(*raw);
        else if (r.models.count(text)) {
            // r.models maps a model name to its id first.
            uint8_t id = r.models[text].first;
            if (id > 127) r.error(model, "model '" + text + "' has id " + std::to_string(id) + "; objects reach ids 0-127 only");
            o.targetId = static_cast<int8_t>(id);
        } else r.error(model, "unknown model '" + text + "'");
    });
}

// Only model objects write a model key; the first model with the target id supplies the name, else
// "#N".
void writeModel(ItemLines& out, const ObjectRecord& o) {
    if (o.kind != OBJ_MODEL) return;
    std::string name;
    for (const ModelProgram& m : out.w.p.models)
        if (m.id == o.targetId) {
            name = ProjectWriter::q(m.name);
            break;
        }
    out("model: " + (name.empty() ? ProjectWriter::q("#" + std::to_string(o.targetId)) : name));
}

// r.worlds is filled by readWorlds' first pass before any world's objects are read, so an object
// may name a world later in the list.
void readWorldTarget(ProjectReader& r, const Item& it, ObjectRecord& o) {
    Item world = r.ctx.child(it, "world");
    if (!world.node) return;
    readReference(r, world, "world", -128, 127, [&](const std::string& text, const int64_t* raw) {
        if (raw) o.targetId = static_cast<int8_t>(*raw);
        else if (r.worlds.count(text)) {
            // r.worlds maps a name to the world's index in p.worlds, whose id is the byte an
            // object stores.
            uint16_t id = r.p.worlds[r.worlds[text].first].id;
            if (id > 127) r.error(world, "world '" + text + "' has id " + std::to_string(id) + "; objects reach ids 0-127 only");
            o.targetId = static_cast<int8_t>(id);
        } else r.error(world, "unknown world '" + text + "'");
    });
}

// Only outside Marlin is a world object written with a world key.
bool instancesWorld(const ObjectRecord& o, Variant v) { return o.kind == OBJ_WORLD && v != Variant::Marlin; }

void writeWorldTarget(ItemLines& out, const ObjectRecord& o) {
    if (!instancesWorld(o, out.w.v)) return;
    // A non-negative target is named through worldRef; a negative one is written as "#N".
    out("world: " + (o.targetId >= 0 ? out.w.worldRef(o.targetId) : ProjectWriter::q("#" + std::to_string(o.targetId))));
}

// The target byte of the other kinds; a model or world object must name its target.
void readTargetId(ProjectReader& r, const Item& it, ObjectRecord& o) {
    Item target = r.ctx.child(it, "target_id");
    // target_id may be given on any kind; a model or world object without it must have its model
    // or world key.
    if (target.node && !readIntAs(r.ctx, target, -128, 127, o.targetId, "target_id")) r.ok = false;
    if (o.kind == OBJ_MODEL && !r.ctx.child(it, "model").node && !target.node) r.error(it, "a model object needs its model");
    if (o.kind == OBJ_WORLD && !r.ctx.child(it, "world").node && !target.node) r.error(it, "a world object needs its world");
}

void writeTargetId(ItemLines& out, const ObjectRecord& o) {
    // target_id is written for every object whose target has no named key, including world objects
    // in Marlin, and left out when it is -1.
    if (o.kind != OBJ_MODEL && !instancesWorld(o, out.w.v) && o.targetId != -1) out("target_id: " + std::to_string(o.targetId));
}

// The texture sub-id is 3 bits of flags, 0-7.
uint32_t textureSub(uint32_t flags) { return (flags >> OBJ_FLAG_TEXTURE_SUB_SHIFT) & 7; }

void readTexture(ProjectReader& r, const Item& it, ObjectRecord& o) {
    Item tex = r.ctx.child(it, "texture");
    if (!tex.node) return;
    uint8_t sub = 0;
    // textureRef fills the texture id and sub-id, reporting references it cannot resolve.
    if (!r.textureRef(tex, o.textureId, sub, "texture")) return;
    if (sub > 7) r.error(tex, "an object can use texture sub-ids 0-7 only");
    // A sub-id over 7 is reported but masked to its low 3 bits, and the texture flag is set so the
    // stream carries the texture byte.
    o.flags |= OBJ_FLAG_TEXTURE | ((sub & 7u) << OBJ_FLAG_TEXTURE_SUB_SHIFT);
}

void writeTexture(ItemLines& out, const ObjectRecord& o) {
    if (o.flags & OBJ_FLAG_TEXTURE) out("texture: " + out.w.textureRef(o.textureId, static_cast<int>(textureSub(o.flags))));
}

// Bits no field names: the unused ones, and a texture sub-id without a texture.
uint32_t extraFlags(uint32_t flags) {
    uint32_t extra = flags & OBJ_FLAG_UNUSED_BITS;
    if (!(flags & OBJ_FLAG_TEXTURE)) extra |= flags & (7u << OBJ_FLAG_TEXTURE_SUB_SHIFT);
    return extra;
}

void readExtraFlags(ProjectReader& r, const Item& it, ObjectRecord& o) {
    Item x = r.ctx.child(it, "flags_extra");
    uint32_t extra = 0;
    // ORed into flags, so it keeps bits the other fields have already set.
    if (x.node && readIntAs(r.ctx, x, 0, 0xFFFFFFFFll, extra, "flags_extra")) o.flags |= extra;
}

void writeExtraFlags(ItemLines& out, const ObjectRecord& o) {
    if (uint32_t extra = extraFlags(o.flags)) out("flags_extra: " + std::to_string(extra));
}

// ---- binary ----

void readObject(ByteReader& r, ObjectRecord& o, int clipCount, Variant v) {
    o.where = r.here();
    // The head is id (u16), parent (u16 read as signed), kind, target (signed byte), flags (u32),
    // then a texture byte only when the texture flag is set.
    o.id = r.u16();
    o.parent = static_cast<int16_t>(r.u16());
    o.kind = r.u8();
    o.targetId = static_cast<int8_t>(r.u8());
    o.flags = r.u32();
    if (o.flags & OBJ_FLAG_TEXTURE) o.textureId = r.u8();
    // The remaining fields follow in kObjectFields order; each field's carrier decides whether
    // this kind has it in the stream.
    readStreamFields(r, kObjectFields, o, v);
    uint8_t order[kClipCurveCount];
    // Fills order with the clip curves this kind carries in this variant, in stream order, and
    // returns how many.
    int n = clipCurveOrder(v, o.kind, order);
    // Every object has the world's clip count of clips, each holding the n curves in that order.
    for (int c = 0; c < clipCount && !r.bad; ++c) {
        ClipRecord clip;
        for (int i = 0; i < n; ++i) readCurveBytes(r, clip.curves[order[i]], clipCurveIsStep(order[i]));
        o.clips.push_back(std::move(clip));
    }
}

// Mirrors readObject byte for byte, so the two must change together.
void writeObject(ByteWriter& w, const ObjectRecord& o, Variant v) {
    w.u16(o.id);
    w.u16(static_cast<uint16_t>(o.parent));
    w.u8(o.kind);
    w.u8(static_cast<uint8_t>(o.targetId));
    w.u32(o.flags);
    if (o.flags & OBJ_FLAG_TEXTURE) w.u8(o.textureId);
    writeStreamFields(w, kObjectFields, o, v);
    uint8_t order[kClipCurveCount];
    int n = clipCurveOrder(v, o.kind, order);
    for (const ClipRecord& clip : o.clips)
        for (int i = 0; i < n; ++i) writeCurveBytes(w, clip.curves[order[i]], clipCurveIsStep(order[i]));
}

}  // namespace

void readCurveBytes(ByteReader& r, CurveRecord& c, bool step) {
    c.where = r.here();
    // A curve is its key count, its mode, then per key a time and a value.
    uint8_t keys = r.u8();
    c.mode = r.u8();
    for (int k = 0; k < keys && !r.bad; ++k) {
        c.times.push_back(r.real(2));
        // Step curves store each value as a byte; other curves store a 2-byte real like their
        // times.
        c.values.push_back(step ? static_cast<float>(r.u8()) : r.real(2));
    }
}

void writeCurveBytes(ByteWriter& w, const CurveRecord& c, bool step) {
    // readCurve reports curves over 255 keys, since the count is one byte.
    w.u8(static_cast<uint32_t>(c.times.size()));
    w.u8(c.mode);
    for (size_t k = 0; k < c.times.size(); ++k) {
        w.real(c.times[k], 2);
        if (step)
            w.u8(static_cast<uint32_t>(c.values[k]));
        else
            w.real(c.values[k], 2);
    }
}

void readWorldSection(ByteReader& r, Project& p) {
    r.section = "worlds";
    p.worldsWhere = r.here();
    // Per world the stream holds id (u16), light count and lights, camera count and cameras (each
    // an id byte then its fields), clip count, object count (u16) and objects.
    uint8_t worldCount = r.u8();
    for (int i = 0; i < worldCount && !r.bad; ++i) {
        WorldRecord w;
        w.where = r.here();
        // Names are not in the stream, so worlds, cameras and objects are named after their
        // positions.
        w.name = "world" + std::to_string(i);
        w.id = r.u16();
        uint8_t lights = r.u8();
        for (int k = 0; k < lights && !r.bad; ++k) {
            LightRecord l;
            l.where = r.here();
            readStreamFields(r, kLightFields, l, p.variant);
            w.lights.push_back(l);
        }
        uint8_t cameras = r.u8();
        for (int k = 0; k < cameras && !r.bad; ++k) {
            CameraRecord cam;
            cam.where = r.here();
            cam.name = "camera" + std::to_string(k);
            cam.id = r.u8();
            readStreamFields(r, kCameraFields, cam, p.variant);
            w.cameras.push_back(std::move(cam));
        }
        // The clip count is read before the objects because every object's clips depend on it.
        w.clipCount = r.u8();
        uint16_t objects = r.u16();
        for (int k = 0; k < objects && !r.bad; ++k) {
            ObjectRecord o;
            readObject(r, o, w.clipCount, p.variant);
            o.name = "object" + std::to_string(k);
            w.objects.push_back(std::move(o));
        }
        p.worlds.push_back(std::move(w));
    }
}

void writeWorldSection(ByteWriter& w, const Project& p) {
    // Mirrors readWorldSection field for field.
    w.u8(static_cast<uint32_t>(p.worlds.size()));
    for (const WorldRecord& wd : p.worlds) {
        w.u16(wd.id);
        w.u8(static_cast<uint32_t>(wd.lights.size()));
        for (const LightRecord& l : wd.lights) writeStreamFields(w, kLightFields, l, p.variant);
        w.u8(static_cast<uint32_t>(wd.cameras.size()));
        for (const CameraRecord& cam : wd.cameras) {
            w.u8(cam.id);
            writeStreamFields(w, kCameraFields, cam, p.variant);
        }
        w.u8(wd.clipCount);
        w.u16(static_cast<uint32_t>(wd.objects.size()));
        for (const ObjectRecord& o : wd.objects) writeObject(w, o, p.variant);
    }
}

// ---- text ----

bool ProjectReader::readCurve(const Item& it, CurveRecord& c, bool step, bool angle) {
    // Starts from an empty curve so a failed read leaves no keys from an earlier one.
    c = CurveRecord{};
    c.where = ctx.at(it);
    std::string text;
    // Sets ok to false and returns it.
    if (!scalarText(ctx, it, text, "a curve")) return ok = false;
    std::vector<LineWord> words;
    std::string err;
    if (!splitLine(text, words, err)) {
        error(it, err);
        return false;
    }
    // Without a leading mode word the curve is linear.
    c.mode = CURVE_LINEAR;
    size_t k = 0;
    // A first word with no colon and no key is a mode; "0:1" is already a key.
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
        // Times are 2-byte reals; a parse warning is reported but the key is kept.
        if (!parseRealText(w.substr(0, colon), 2, false, t, err, &warn)) {
            error(it, "curve key time: " + err);
            return false;
        }
        if (!warn.empty()) ctx.warning(it, "curve key time: " + warn);
        warn.clear();
        // Step curves take whole bytes 0-255 as values, matching writeCurveBytes.
        if (step) {
            int64_t b;
            if (!parseIntText(w.substr(colon + 1), b) || b < 0 || b > 255) {
                error(it, "a step curve's values are bytes 0-255, not '" + w.substr(colon + 1) + "'");
                return false;
            }
            value = static_cast<float>(b);
        } else {
            if (!parseRealText(w.substr(colon + 1), 2, angle, value, err, &warn)) {
                error(it, "curve key value: " + err);
                return false;
            }
            if (!warn.empty()) ctx.warning(it, "curve key value: " + warn);
        }
        c.times.push_back(t);
        c.values.push_back(value);
    }
    // A curve over 255 keys is reported but still returned as read.
    if (c.times.size() > 255) error(it, "a curve has at most 255 keys");
    return true;
}

void ProjectReader::readWorlds() {
    std::vector<Item> items = ctx.gather("worlds", "worlds");
    // Names and ids first: objects may instance worlds later in the section.
    for (size_t i = 0; i < items.size(); ++i) {
        WorldRecord w;
        w.where = ctx.at(items[i]);
        if (!nameOf(items[i], w.name, "world" + std::to_string(i), "world name")) continue;
        // The id defaults to the world's position; an id key overrides it.
        w.id = static_cast<uint16_t>(i);
        Item id = ctx.child(items[i], "id");
        if (id.node && !readIntAs(ctx, id, 0, 65535, w.id, "world id")) ok = false;
        // Only a world that define accepts is entered in worlds, with its index in p.worlds.
        if (define(worlds, w.name, items[i], "world")) worlds[w.name] = {p.worlds.size(), w.where};
        p.worlds.push_back(std::move(w));
    }
    // The second pass reads each world's contents now that every world name can be resolved.
    for (size_t i = 0; i < items.size() && i < p.worlds.size(); ++i) readWorld(items[i], p.worlds[i]);
}

void ProjectReader::readWorld(const Item& it, WorldRecord& w) {
    // Lights, cameras and the clip count are read before objects, since readObject sizes every
    // object's clips from w.clipCount.
    expectFields(ctx, it, kWorldFields, "a world");
    for (const Item& x : ctx.elements(ctx.child(it, "lights"), "lights")) readLight(x, w);
    std::vector<Item> cams = ctx.elements(ctx.child(it, "cameras"), "cameras");
    std::map<std::string, int> cameraNames;
    for (size_t i = 0; i < cams.size(); ++i) readCamera(cams[i], i, w, cameraNames);
    readField(*this, it, worldField("clips"), w, "a world");
    std::vector<Item> objs = ctx.elements(ctx.child(it, "objects"), "objects");
    // Names and ids first: a parent may come later in the list.
    objectNames.clear();
    for (size_t i = 0; i < objs.size(); ++i) {
        ObjectRecord o;
        if (!nameOf(objs[i], o.name, "object" + std::to_string(i), "object name")) continue;
        // The id defaults to the object's position; an id key overrides it.
        o.id = static_cast<uint16_t>(i);
        Item id = ctx.child(objs[i], "id");
        if (id.node && !readIntAs(ctx, id, 0, 65535, o.id, "object id")) ok = false;
        if (objectNames.count(o.name)) error(objs[i], "duplicate object name '" + o.name + "' in this world");
        // A duplicate is reported and the later object takes over the name.
        objectNames[o.name] = {o.id, static_cast<int>(i)};
        w.objects.push_back(std::move(o));
    }
    for (size_t i = 0; i < objs.size() && i < w.objects.size(); ++i) readObject(objs[i], w, w.objects[i]);
    // Counts past the byte and u16 widths of writeWorldSection are reported.
    if (w.lights.size() > 255 || w.cameras.size() > 255 || w.objects.size() > 65535)
        error(it, "too many lights, cameras or objects for the format");
}

void ProjectReader::readCamera(const Item& it, size_t index, WorldRecord& w, std::map<std::string, int>& names) {
    CameraRecord cam;
    cam.where = ctx.at(it);
    expectFields(ctx, it, kCameraFields, "a camera");
    // Camera names only need to be unique within the world; the id defaults to the camera's
    // position.
    if (!nameOf(it, cam.name, "camera" + std::to_string(index), "camera name")) return;
    if (names.count(cam.name)) error(it, "duplicate camera name '" + cam.name + "'");
    names[cam.name] = static_cast<int>(index);
    cam.id = static_cast<uint8_t>(index);
    Item id = ctx.child(it, "id");
    if (id.node && !readIntAs(ctx, id, 0, 255, cam.id, "camera id")) ok = false;
    readFields(*this, it, kCameraFields, cam, "a camera");
    w.cameras.push_back(std::move(cam));
}

void ProjectReader::readLight(const Item& it, WorldRecord& w) {
    LightRecord l;
    l.where = ctx.at(it);
    expectFields(ctx, it, kLightFields, "a light");
    // The slot defaults to the light's position in the list; a slot key read by readFields
    // replaces it.
    l.slot = static_cast<uint8_t>(w.lights.size());
    readFields(*this, it, kLightFields, l, "a light");
    w.lights.push_back(l);
}

void ProjectReader::readObject(const Item& it, WorldRecord& w, ObjectRecord& o) {
    o.where = ctx.at(it);
    expectFields(ctx, it, kObjectFields, "an object");
    readFields(*this, it, kObjectFields, o, "an object");
    std::vector<Item> clips = ctx.elements(ctx.child(it, "clips"), "clips");
    // Clips beyond the world's count are reported and never read, since the loop below stops at
    // clipCount.
    if (clips.size() > w.clipCount)
        error(ctx.child(it, "clips"), "the object has " + std::to_string(clips.size()) + " clips but its world has " +
                                         std::to_string(w.clipCount) + " (set the world's clips)");
    // Every object gets exactly clipCount clips; missing ones stay empty.
    for (size_t c = 0; c < w.clipCount; ++c) {
        ClipRecord clip;
        if (c < clips.size()) {
            // A null entry becomes an empty clip; a non-mapping is reported and no clip is added
            // for it.
            if (!clips[c].node.IsNull() && !clips[c].node.IsMap()) {
                error(clips[c], "a clip must be a mapping of curves");
                continue;
            }
            if (!clips[c].node.IsNull()) readClip(clips[c], o, clip);
        }
        o.clips.push_back(std::move(clip));
    }
}

// A clip's curves: those the object's kind carries in this variant.
void ProjectReader::readClip(const Item& it, const ObjectRecord& o, ClipRecord& clip) {
    uint8_t order[kClipCurveCount];
    int count = clipCurveOrder(v, o.kind, order);
    for (auto kv : it.node) {
        std::string key = kv.first.Scalar();
        int curve = -1;
        // Maps the key to its ClipCurve index, or -1 when no curve has that key.
        for (int k = 0; k < kClipCurveCount; ++k)
            if (key == kClipCurveKeys[k]) curve = k;
        bool carried = false;
        // A known curve is accepted only if this kind carries it in this variant.
        for (int k = 0; k < count; ++k) carried = carried || order[k] == curve;
        if (curve < 0) {
            std::string list;
            for (int k = 0; k < count; ++k) list += std::string(list.empty() ? "" : ", ") + kClipCurveKeys[order[k]];
            error({kv.first, it.file}, "unknown curve '" + key + "' in a clip (curves: " + list + ")");
            continue;
        }
        if (!carried) {
            const char* kind = kObjectKindNames.nameOf(o.kind);
            error({kv.first, it.file}, "a " + std::string(kind ? kind : "object") + " object has no '" + key + "' curve in " + variantName(v));
            continue;
        }
        // Each curve is read as a step curve or not according to its ClipCurve.
        readCurve({kv.second, it.file}, clip.curves[static_cast<size_t>(curve)], clipCurveIsStep(curve));
    }
}

std::string ProjectWriter::curve(const CurveRecord& c, bool step) {
    const char* mode = kCurveModeNames.nameOf(c.mode);
    // A mode with no name is written as its number.
    std::string s = mode ? mode : std::to_string(c.mode);
    for (size_t k = 0; k < c.times.size(); ++k)
        s += " " + real(c.times[k], 2) + ":" + (step ? std::to_string(static_cast<int>(c.values[k])) : real(c.values[k], 2));
    // The whole curve is one quoted scalar, as readCurve expects.
    return q(s);
}

void ProjectWriter::worlds() {
    if (p.worlds.empty()) return;
    line("", "worlds:");
    for (size_t i = 0; i < p.worlds.size(); ++i) world(p.worlds[i], i);
}

void ProjectWriter::world(const WorldRecord& w, size_t index) {
    ItemLines lines{*this, "  - ", "    "};
    lines("name: " + q(w.name));
    // The id is written only when it differs from the position readWorlds would assign.
    if (w.id != index) lines("id: " + std::to_string(w.id));
    writeField(lines, worldField("clips"), w);
    if (!w.lights.empty()) line("    ", "lights:");
    for (const LightRecord& l : w.lights) {
        ItemLines light{*this, "      - ", "        "};
        writeFields(light, kLightFields, l);
    }
    if (!w.cameras.empty()) line("    ", "cameras:");
    for (size_t k = 0; k < w.cameras.size(); ++k) {
        const CameraRecord& cam = w.cameras[k];
        ItemLines camera{*this, "      - ", "        "};
        camera("name: " + q(cam.name));
        if (cam.id != k) camera("id: " + std::to_string(cam.id));
        writeFields(camera, kCameraFields, cam);
    }
    if (!w.objects.empty()) line("    ", "objects:");
    // writeParent reads currentWorld to resolve parents, so it is set only while this world's
    // objects are written.
    currentWorld = &w;
    for (size_t k = 0; k < w.objects.size(); ++k) object(w.objects[k], k);
    currentWorld = nullptr;
}

void ProjectWriter::object(const ObjectRecord& o, size_t index) {
    ItemLines lines{*this, "      - ", "        "};
    lines("name: " + q(o.name));
    if (o.id != index) lines("id: " + std::to_string(o.id));
    writeFields(lines, kObjectFields, o);
    if (o.clips.empty()) return;
    uint8_t order[kClipCurveCount];
    // Curves are written in the order the kind carries them in this variant.
    int count = clipCurveOrder(v, o.kind, order);
    line("        ", "clips:");
    for (const ClipRecord& clip : o.clips) {
        ItemLines curves{*this, "          - ", "            "};
        for (int k = 0; k < count; ++k) {
            const CurveRecord& c = clip.curves[order[k]];
            // Curves with no content are left out.
            if (!emptyCurve(c)) curves(std::string(kClipCurveKeys[order[k]]) + ": " + curve(c, clipCurveIsStep(order[k])));
        }
        // A clip that wrote no curve still needs its place, so it is written as an empty mapping
        // and the clip count reads back.
        if (curves.first) line("        ", "  - {}");
    }
}

// ---- checks ----

void ProjectChecker::checkCurve(const CurveRecord& c, const char* what) {
    if (v == Variant::Marlin && c.mode == CURVE_CUBIC) d.warning(c.where, std::string(what) + ": marlin plays cubic curves as steps");
}

void ProjectChecker::checkWorlds() {
    std::set<int> worldIds;
    for (const WorldRecord& w : p.worlds) {
        // Only the first of two worlds with one id is reached by events.
        if (!worldIds.insert(w.id).second) d.warning(w.where, "world id " + num(w.id) + " is used twice; events find the first");
        if (w.lights.size() > kWorldMaxLights) d.error(w.where, "a world has at most 8 lights, not " + num(static_cast<int64_t>(w.lights.size())));
        std::set<int> slots;
        // Slots are compared only for lights whose fields pass checkFields.
        for (const LightRecord& l : w.lights)
            if (checkFields(*this, kLightFields, l, l.where, "") && !slots.insert(l.slot).second)
                d.warning(l.where, "light slot " + num(l.slot) + " is used twice");
        for (const CameraRecord& c : w.cameras)
            for (const CurveRecord& k : c.curves) checkCurve(k, "camera curve");
        for (size_t i = 0; i < w.objects.size(); ++i) checkObject(w, w.objects[i], i);
        checkHierarchy(w);
    }
    // Marlin has no world objects, so it cannot form instance cycles.
    if (v != Variant::Marlin) checkInstanceCycles();
}

// A world drawn inside itself, directly or through other worlds, would be drawn forever. An
// object instances the first world with its target id, as the player resolves it.
void ProjectChecker::checkInstanceCycles() {
    // A world object instances the first world with its target id, as the engine resolves it.
    LinkLists instanced(p.worlds.size());
    for (size_t i = 0; i < p.worlds.size(); ++i)
        for (const ObjectRecord& o : p.worlds[i].objects) {
            if (o.kind != OBJ_WORLD) continue;
            // The first world whose id matches is the one instanced; later ones with the same id
            // add no edge.
            for (size_t k = 0; k < p.worlds.size(); ++k)
                if (p.worlds[k].id == o.targetId) {
                    instanced[i].push_back(static_cast<int32_t>(k));
                    break;
                }
        }
    // True for each world on a cycle of the instance graph, so every world in a loop is reported.
    const std::vector<bool> looped = nodesOnCycles(instanced);
    for (size_t i = 0; i < p.worlds.size(); ++i)
        if (looped[i])
            d.error(p.worlds[i].where, "world '" + p.worlds[i].name + "' instances itself, directly or through other worlds");
}

void ProjectChecker::checkObject(const WorldRecord& w, const ObjectRecord& o, size_t) {
    // The kind must be a known kind; Marlin also refuses world objects.
    if (o.kind >= kObjectKindCount || (v == Variant::Marlin && o.kind == OBJ_WORLD))
        d.error(o.where, "object kind " + num(o.kind) + " does not exist" + (v == Variant::Marlin ? " in marlin" : ""));
    if (o.kind == OBJ_MODEL) {
        bool ok = false;
        // Any model with the target id satisfies the object.
        for (const ModelProgram& m : p.models) ok = ok || m.id == o.targetId;
        if (!ok) d.warning(o.where, "model #" + num(o.targetId) + " matches no model (the object draws nothing)");
    }
    if (o.kind == OBJ_WORLD && v != Variant::Marlin) {
        bool ok = false;
        for (const WorldRecord& x : p.worlds) ok = ok || x.id == o.targetId;
        if (!ok) d.warning(o.where, "world #" + num(o.targetId) + " matches no world (the object draws nothing)");
    }
    // The texture reference is checked with the 3 sub-id bits of flags.
    if (o.flags & OBJ_FLAG_TEXTURE) textureRef(o.where, o.textureId, (o.flags >> OBJ_FLAG_TEXTURE_SUB_SHIFT) & 7, "texture", false);
    checkFields(*this, kObjectFields, o, o.where, "");
    // Each object must carry exactly its world's clip count, as readWorldSection expects.
    if (o.clips.size() != w.clipCount) d.error(o.where, "the object has " + num(static_cast<int64_t>(o.clips.size())) + " clips, its world " + num(w.clipCount));
    for (const ClipRecord& clip : o.clips) {
        for (const CurveRecord& c : clip.curves) checkCurve(c, "clip curve");
        // The other rotation curves are compared to rotation w by number of keys only.
        size_t n = clip.curves[CLIP_ROTATION_W].times.size();
        for (int k = CLIP_ROTATION_X; k <= CLIP_ROTATION_Z; ++k)
            if (clip.curves[static_cast<size_t>(k)].times.size() != n)
                d.warning(clip.curves[static_cast<size_t>(k)].where, "the rotation curves w, x, y, z should have the same keys");
    }
}

void ProjectChecker::checkHierarchy(const WorldRecord& w) {
    // An object must not be its own ancestor; parents resolve as the engine resolves them.
    std::vector<int32_t> ids, parentFields;
    for (const ObjectRecord& o : w.objects) {
        ids.push_back(o.id);
        parentFields.push_back(o.parent);
    }
    // The parent graph is built as the variant resolves parents: by list index in Marlin, by id
    // elsewhere.
    const LinkLists parents = parentLinks(ids, parentFields, v == Variant::Marlin);
    const std::vector<bool> looped = nodesOnCycles(parents);
    for (size_t i = 0; i < w.objects.size(); ++i) {
        const ObjectRecord& o = w.objects[i];
        // -1 means the object has no parent.
        if (o.parent == -1) continue;
        if (v == Variant::Marlin) {
            // In Marlin an out-of-range index is an error, and the cycle test is skipped for it.
            if (o.parent < 0 || static_cast<size_t>(o.parent) >= w.objects.size()) {
                d.error(o.where, "parent index " + num(o.parent) + " is not an object of this world");
                continue;
            }
        } else if (parents[i].empty()) {
            // Outside Marlin a parent id that matches no object leaves the object without a parent
            // link.
            d.warning(o.where, "parent #" + num(o.parent) + " matches no object of this world (the object is never drawn)");
        }
        // Every object on a parent cycle is reported, not only the one that closes it.
        if (looped[i]) d.error(o.where, "object '" + o.name + "' is its own ancestor");
    }
}

// Returns the first world with this id, as the first match wins in lookups, or null when none has
// it.
const WorldRecord* ProjectChecker::findWorld(int id) const {
    for (const WorldRecord& w : p.worlds)
        if (w.id == id) return &w;
    return nullptr;
}

}  // namespace authoring
