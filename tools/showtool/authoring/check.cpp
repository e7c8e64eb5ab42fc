// The data-model limits of every section and of the song module, checked on records whatever
// their origin, so text and binaries get the same judgement.
#include <map>
#include <set>

#include "authoring.h"
#include "format/effect_params.h"
#include "format/events.h"
#include "format/model_format.h"
#include "format/song_format.h"
#include "format/texture_ops.h"
#include "format/world_format.h"
#include "limits.h"
#include "names.h"

namespace authoring {

namespace {

std::string num(int64_t v) { return std::to_string(v); }

// Whether `start` leads back to itself along `next` (adjacency lists): it lies on a cycle.
bool onCycle(const std::vector<std::vector<size_t>>& next, size_t start) {
    // Depth-first search with an explicit stack, starting from the successors of start. start
    // itself is never marked seen, so the walk returns true as soon as any path reaches it again.
    // Example: next = {{1}, {0}} from 0 pushes 1, then 1 pushes 0, which is start. A self-edge
    // returns true at once. Each node's list is pushed at most once.
    std::vector<bool> seen(next.size(), false);
    std::vector<size_t> frontier = next[start];
    while (!frontier.empty()) {
        const size_t k = frontier.back();
        frontier.pop_back();
        if (k == start) return true;
        if (seen[k]) continue;
        seen[k] = true;
        frontier.insert(frontier.end(), next[k].begin(), next[k].end());
    }
    return false;
}

// Records what a finish operator produced: whether it kept its pixels.
struct TextureInfo {
    bool kept = false;
};

// Holds the project, the sink for diagnostics and the variant, with one pass per section. The
// passes must run in the order checkProject uses, because later passes read the texture map the
// first one fills.
struct ProjectChecker {
    const Project& p;
    Diagnostics& d;
    Variant v;
    // Filled by checkOperator as finish operators are met, so it is complete only after
    // checkTextures. A later finish with the same id and sub id overwrites an earlier one.
    std::map<std::pair<int, int>, TextureInfo> textures;  // (id, sub) -> last finish

    // A missing texture is an error when needKept is set and only a warning otherwise. When
    // needKept is set, a texture that is found must also have kept its pixels.
    void textureRef(const Where& at, int id, int sub, const char* what, bool needKept) {
        auto f = textures.find({id, sub});
        if (f == textures.end()) {
            if (needKept) d.error(at, std::string(what) + " #" + num(id) + "." + num(sub) + " matches no texture");
            else d.warning(at, std::string(what) + " #" + num(id) + "." + num(sub) + " matches no texture (nothing is bound)");
        } else if (needKept && !f->second.kept) {
            d.error(at, std::string(what) + " must keep its pixels (finish ... keep) for a texture deform to read it");
        }
    }

    void checkTextures() {
        for (const TextureProgram& t : p.textures) {
            if (t.sizeExponent > kTextureMaxSizeExponent)
                d.error(t.where, "size exponent " + num(t.sizeExponent) + " is above " + num(kTextureMaxSizeExponent) + " (512)");
            // Masking to three bits keeps the shift in range even for an out-of-range exponent,
            // which has already been reported. Example: exponent 2 gives 32 << 2 = 128 pixels.
            int size = 32 << (t.sizeExponent & 7);
            for (const TextureOp& op : t.ops) checkOperator(op, size, t);
        }
    }

    void checkOperator(const TextureOp& op, int size, const TextureProgram& t) {
        const OpSpec& spec = textureOpSpec(op.opcode);
        std::string name = spec.name;
        if (op.target >= kTextureLayerCount) d.error(op.where, name + ": target layer " + num(op.target) + " is not 0-7");
        // A finish operator only registers its texture under (texture id, first parameter), kept
        // when the second parameter is non-zero. It skips the combine and parameter checks.
        if (op.opcode == OP_FINISH) {
            textures[{t.id, op.params[0]}] = {op.params[1] != 0};
            return;
        }
        // The combine mode is the upper four bits of flags.
        if ((op.flags >> 4) >= kCombineModeCount) d.error(op.where, name + ": combine mode " + num(op.flags >> 4) + " is not 0-3");
        size_t at = 0;
        // Walks the parameter bytes by spec: a colour takes four bytes and is not range-checked,
        // and every other kind takes one. Example: a colour followed by a layer puts the layer at
        // byte 4.
        for (int k = 0; k < spec.paramCount; ++k) {
            const OpParam& param = spec.params[k];
            if (param.kind == ParamKind::Colour) {
                at += 4;
                continue;
            }
            int value = op.params[at++];
            if (param.kind == ParamKind::Layer && value >= kTextureLayerCount)
                d.error(op.where, name + ": " + param.name + " layer " + num(value) + " is not 0-7");
            if (param.kind == ParamKind::Channel && value > 3)
                d.error(op.where, name + ": " + param.name + " " + num(value) + " is not a byte number (r, g, b, a or 0-3)");
            if (param.kind == ParamKind::Font && value >= kTextFontCount)
                d.error(op.where, name + ": font " + num(value) + " is not 0-" + num(kTextFontCount - 1));
        }
        // The fixed indices below are byte offsets into params for these opcodes.
        const std::vector<uint8_t>& q = op.params;
        switch (op.opcode) {
        case OP_GLOW:
            if (q[0] < 1) d.error(op.where, "glow: radius must be at least 1");
            break;
        case OP_DIRECTIONAL_BLUR:
            if (q[2] < 1) d.error(op.where, "directional_blur: samples must be at least 1");
            break;
        case OP_PIXELATE:
            // Both pixelate dimensions must fit the texture: for a 256-pixel texture, 1 to 256.
            if (q[0] < 1 || q[0] > size || q[1] < 1 || q[1] > size)
                d.error(op.where, "pixelate: columns and rows must be 1 to the texture size (" + num(size) + ")");
            break;
        case OP_CRYSTALLIZE:
            if (q[0] < 1) d.error(op.where, "crystallize: points must be at least 1");
            break;
        default: break;
        }
    }

    void checkSelections() {
        for (const Selection& s : p.selections) {
            // A selection's rule count is stored in one byte.
            if (s.rules.size() > 255) d.error(s.where, "a selection has at most 255 rules");
            for (const SelectionRule& r : s.rules) {
                if (r.kind != RULE_GROW && r.kind != RULE_RANDOM) d.warning(r.where, "rule kind " + num(r.kind) + " marks no face");
                if (r.combine > SEL_TOGGLE) d.warning(r.where, "combine mode " + num(r.combine) + " leaves the selection unchanged");
            }
        }
    }

    void checkModels() {
        std::set<int> ids;
        for (const ModelProgram& m : p.models) {
            // A duplicate id is only a warning, because lookups take the first model with that id.
            if (!ids.insert(m.id).second) d.warning(m.where, "model id " + num(m.id) + " is used twice; objects find the first");
            if (m.records.size() > 65535) d.error(m.where, "a model has at most 65535 mesh records");
            // Holds the ids of records already checked in this model, so references can only point
            // backwards. Records that are not a shape or a group add 0. found ignores the bool.
            std::vector<std::pair<int, bool>> earlier;  // ids of earlier shape and group slots
            for (const MeshRecord& r : m.records) {
                // Each record is checked before it is added, so it never finds itself.
                checkRecord(r, earlier);
                RecordLayout l = recordLayout(r.kind, v);
                earlier.push_back({l == RecordLayout::Shape || l == RecordLayout::ExplicitShape || l == RecordLayout::Group ? r.id : 0, true});
            }
        }
    }

    static bool found(const std::vector<std::pair<int, bool>>& earlier, int id) {
        for (auto& e : earlier)
            if (e.first == id) return true;
        return false;
    }

    void checkRecord(const MeshRecord& r, const std::vector<std::pair<int, bool>>& earlier) {
        RecordLayout layout = recordLayout(r.kind, v);
        // kindName is null for kinds the name table lacks, and messages then fall back to the
        // number.
        const char* kindName = kMeshKindNames.nameOf(r.kind);
        std::string name = kindName ? kindName : "kind " + num(r.kind);
        switch (layout) {
        case RecordLayout::ExplicitShape:
            // Face indices must lie in 0 to vertex count minus 1. An explicit mesh then also gets
            // every shape check below.
            for (const auto& f : r.faces)
                for (int16_t k : f)
                    if (k < 0 || static_cast<size_t>(k) >= r.vertices.size())
                        d.error(r.where, "explicit mesh: face index " + num(k) + " is not a vertex (0-" + num(static_cast<int64_t>(r.vertices.size()) - 1) + ")");
            [[fallthrough]];
        case RecordLayout::Shape: {
            // Unknown kinds warn rather than fail. Under Marlin, the explicit kind and any kind
            // above MOD_TEXTURE_DEFORM warn as well.
            if (!kindName || (v == Variant::Marlin && (r.kind == MESH_EXPLICIT || r.kind > MOD_TEXTURE_DEFORM)))
                d.warning(r.where, "mesh kind " + num(r.kind) + " makes an empty mesh");
            // The blend source is a bit field of flags, extracted by shift and mask.
            uint32_t src = (r.flags >> kBlendSourceShift) & kBlendSourceMask;
            if (src >= static_cast<uint32_t>(kBlendSourceCount)) d.error(r.where, name + ": blend source index " + num(src) + " is not 0-8");
            // Texture and env map references name an id plus a sub id taken from the flags. They
            // need not have kept pixels, so a miss only warns.
            if (r.flags & SHAPE_TEXTURE) textureRef(r.where, r.textureId, (r.flags >> kTextureSubIdShift) & kSubIdMask, "texture", false);
            if (r.flags & SHAPE_ENV_MAP) textureRef(r.where, r.envMapId, (r.flags >> kEnvMapSubIdShift) & kSubIdMask, "env_map", false);
            const std::vector<uint8_t>& q = r.shapeParams;
            // A parameter byte is tested only when it exists, so a short parameter list is skipped
            // rather than read past.
            auto atLeast = [&](size_t i, int min, const char* what) {
                if (i < q.size() && q[i] < min) d.error(r.where, name + ": " + what + " must be at least " + num(min));
            };
            switch (r.kind) {
            case MESH_SPHERE: atLeast(0, 3, "rings"); atLeast(1, 1, "segments"); break;
            case MESH_CYLINDER: atLeast(0, 1, "segments"); atLeast(1, 1, "steps"); break;
            case MESH_CONE: atLeast(0, 1, "segments"); break;
            case MESH_GRID: atLeast(0, 1, "steps_x"); atLeast(1, 1, "steps_z"); break;
            case MESH_ARC: atLeast(0, 2, "points"); break;
            case MESH_LINE: atLeast(0, 2, "points"); break;
            case MESH_RING: atLeast(0, 1, "segments"); break;
            case MESH_LOFT:
                // Loft parameters hold two little-endian 16-bit ids, path then section. Example:
                // bytes 3 0 1 0 name path 3 and section 1.
                if (q.size() == 4) {
                    if (!found(earlier, q[0] | (q[1] << 8))) d.warning(r.where, "loft: the path matches no earlier mesh of this model");
                    if (!found(earlier, q[2] | (q[3] << 8))) d.warning(r.where, "loft: the section matches no earlier mesh of this model");
                }
                break;
            default: break;
            }
            break;
        }
        case RecordLayout::Group:
            for (uint16_t id : r.members)
                if (!found(earlier, id)) d.warning(r.where, "group member #" + num(id) + " matches no earlier mesh of this model (drawn as nothing)");
            break;
        case RecordLayout::TextureDeform: {
            // A deform must target an earlier slot and read a texture that was kept, so both
            // misses are errors here.
            if (!found(earlier, r.targetId)) d.error(r.where, "texture_deform: the target must be a mesh earlier in the same model");
            textureRef(r.where, r.textureId, (r.flags >> kTextureSubIdShift) & kSubIdMask, "texture_deform: texture", true);
            if (r.deformType > DEFORM_TRANSLATE) d.warning(r.where, "texture_deform: type " + num(r.deformType) + " changes nothing");
            if (r.deformChannel >= kDeformChannelCount) d.error(r.where, "texture_deform: channel " + num(r.deformChannel) + " is not 0-4");
            if (r.selectMode > DEFORM_SELECT_INTERIOR) d.error(r.where, "texture_deform: selection mode " + num(r.selectMode) + " is not 0-2");
            if (r.selectMode != DEFORM_SELECT_ALL) {
                // Marlin always uses selection 0 and ignores selectionIndex.
                size_t index = v == Variant::Marlin ? 0 : r.selectionIndex;
                if (index >= p.selections.size()) {
                    d.error(r.where, "texture_deform: selection " + num(static_cast<int64_t>(index)) + " does not exist (" +
                                         num(static_cast<int64_t>(p.selections.size())) + " selections)");
                } else {
                    int rules = static_cast<int>(p.selections[index].rules.size());
                    // Marlin takes lastRule as unsigned. Other variants take it as a signed byte,
                    // so 255 becomes -1 and passes the comparison with the rule count.
                    int last = v == Variant::Marlin ? r.lastRule : static_cast<int8_t>(r.lastRule);
                    if (last >= rules) d.error(r.where, "texture_deform: last_rule " + num(last) + " is not below the selection's " + num(rules) + " rules");
                }
            }
            break;
        }
        case RecordLayout::Repeat:
            // A repeat's target must be below 32768 and name an earlier slot.
            if (r.targetId >= 32768 || !found(earlier, r.targetId))
                d.error(r.where, name + ": the target must be a mesh earlier in the same model (ids below 32768)");
            break;
        }
    }

    void checkCurve(const Curve& c, const char* what) {
        if (v == Variant::Marlin && c.mode == CURVE_CUBIC) d.warning(c.where, std::string(what) + ": marlin plays cubic curves as steps");
    }

    void checkWorlds() {
        std::set<int> worldIds;
        for (const World& w : p.worlds) {
            // Duplicates only warn, because events resolve to the first world with a given id.
            if (!worldIds.insert(w.id).second) d.warning(w.where, "world id " + num(w.id) + " is used twice; events find the first");
            if (w.lights.size() > kWorldMaxLights) d.error(w.where, "a world has at most 8 lights, not " + num(static_cast<int64_t>(w.lights.size())));
            std::set<int> slots;
            for (const Light& l : w.lights) {
                if (l.slot >= kWorldMaxLights) d.error(l.where, "light slot " + num(l.slot) + " is not 0-7");
                else if (!slots.insert(l.slot).second) d.warning(l.where, "light slot " + num(l.slot) + " is used twice");
            }
            for (const Camera& c : w.cameras)
                for (const Curve& k : c.curves) checkCurve(k, "camera curve");
            for (size_t i = 0; i < w.objects.size(); ++i) checkObject(w, w.objects[i], i);
            checkHierarchy(w);
        }
        // Marlin has no world objects (checkObject rejects them), so there is no instancing to
        // loop.
        if (v != Variant::Marlin) checkInstanceCycles();
    }

    // A world drawn inside itself, directly or through other worlds, would be drawn forever. An
    // object instances the first world with its target id, as the player resolves it.
    void checkInstanceCycles() {
        // instanced[i] lists the worlds that the world objects of world i resolve to.
        std::vector<std::vector<size_t>> instanced(p.worlds.size());
        for (size_t i = 0; i < p.worlds.size(); ++i)
            for (const WorldObject& o : p.worlds[i].objects) {
                if (o.kind != OBJ_WORLD) continue;
                // The break keeps only the first world with the id, the same one findWorld
                // returns.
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

    void checkObject(const World& w, const WorldObject& o, size_t) {
        // Kinds at or above kObjectKindCount are errors, and so are world objects under Marlin.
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
        // The texture sub id is three bits of flags, and the blend source is the four bits at
        // OBJ_FLAG_BLEND_SRC_SHIFT.
        if (o.flags & OBJ_FLAG_TEXTURE) textureRef(o.where, o.textureId, (o.flags >> OBJ_FLAG_TEXTURE_SUB_SHIFT) & 7, "texture", false);
        uint32_t src = (o.flags >> OBJ_FLAG_BLEND_SRC_SHIFT) & 15;
        if (src >= static_cast<uint32_t>(kBlendSourceCount)) d.error(o.where, "blend source index " + num(src) + " is not 0-8");
        // The binary stores no clip count per object, so every object must carry exactly its
        // world's clipCount clips to be written and read back correctly.
        if (o.clips.size() != w.clipCount) d.error(o.where, "the object has " + num(static_cast<int64_t>(o.clips.size())) + " clips, its world " + num(w.clipCount));
        for (const Clip& clip : o.clips) {
            for (const Curve& c : clip.curves) checkCurve(c, "clip curve");
            // The rotation curves are compared by key count only, and a mismatch only warns.
            size_t n = clip.curves[CLIP_ROTATION_W].times.size();
            for (int k = CLIP_ROTATION_X; k <= CLIP_ROTATION_Z; ++k)
                if (clip.curves[static_cast<size_t>(k)].times.size() != n)
                    d.warning(clip.curves[static_cast<size_t>(k)].where, "the rotation curves w, x, y, z should have the same keys");
        }
    }

    void checkHierarchy(const World& w) {
        // An object must not be its own ancestor. parents[i]: the objects that are i's parent.
        std::vector<std::vector<size_t>> parents(w.objects.size());
        // parents[i] lists every object that can be i's parent. Under Marlin that is the object at
        // index parent; elsewhere it is each object whose id equals parent, so duplicate ids give
        // several. A parent of -1 marks a root.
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
                // A Marlin parent index outside the object list is an error, and the cycle test is
                // skipped for that object.
                if (o.parent < 0 || static_cast<size_t>(o.parent) >= w.objects.size()) {
                    d.error(o.where, "parent index " + num(o.parent) + " is not an object of this world");
                    continue;
                }
            } else if (parents[i].empty()) {
                // In other variants, a parent id that matches nothing only warns.
                d.warning(o.where, "parent #" + num(o.parent) + " matches no object of this world (the object is never drawn)");
            }
            // onCycle over the parent graph finds an object that can be reached from itself
            // through its ancestors.
            if (onCycle(parents, i)) d.error(o.where, "object '" + o.name + "' is its own ancestor");
        }
    }

    // Returns the first world with this id, or null when none has it.
    const World* findWorld(int id) const {
        for (const World& w : p.worlds)
            if (w.id == id) return &w;
        return nullptr;
    }

    void checkEvents() {
        // Layers are expected never to decrease from one event to the next, starting from 0.
        int lastLayer = 0;
        for (const Event& e : p.events) {
            // An unknown type is reported and skipped, because the parameter offsets below depend
            // on the type.
            if (e.type >= eventTypeCount(v)) {
                d.error(e.where, "event type " + num(e.type) + " does not exist in " + variantName(v));
                continue;
            }
            if (e.end <= e.start) d.error(e.where, "an event's end (" + num(e.end) + ") must be after its start (" + num(e.start) + ")");
            if (e.layer < lastLayer) d.warning(e.where, "layer " + num(e.layer) + " after layer " + num(lastLayer) + ": events are drawn in stored order, never sorted");
            lastLayer = e.layer;
            const std::vector<uint8_t>& b = e.params;
            switch (e.type) {
            case 2:
            case 7:
            case 8: {
                // Types 2, 7 and 8 carry a world id at WORLD_EVENT_WORLD. A world that does not
                // exist only warns.
                const World* w = findWorld(b[WORLD_EVENT_WORLD]);
                if (!w) {
                    d.warning(e.where, std::string(eventTypeNames[e.type]) + ": world #" + num(b[WORLD_EVENT_WORLD]) + " matches no world (the event does nothing)");
                    break;
                }
                // Type 8 is checked for its world only.
                if (e.type == 8) break;
                // The clip test is skipped when the world has no clips.
                if (b[WORLD_EVENT_B] >= w->clipCount && w->clipCount != 0)
                    d.error(e.where, std::string(eventTypeNames[e.type]) + ": clip " + num(b[WORLD_EVENT_B]) + " is not below world '" + w->name + "''s " +
                                         num(w->clipCount) + " clips");
                // Type 7 also names a camera, which must be below the world's camera count.
                if (e.type == 7 && b[WORLD_EVENT_A] >= w->cameras.size())
                    d.error(e.where, "RenderWorld: camera " + num(b[WORLD_EVENT_A]) + " is not below world '" + w->name + "''s " +
                                         num(static_cast<int64_t>(w->cameras.size())) + " cameras");
                break;
            }
            case 4:
                // Targets are read as signed bytes and must lie in 0 to kRenderTargetCount minus
                // 1, so a stored 255 is -1 and fails.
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
};

}  // namespace

// Runs the passes in a fixed order. Textures come first, because models, objects and deforms look
// textures up in the map that pass fills. Resource limits come last.
void checkProject(const Project& p, Diagnostics& d) {
    ProjectChecker c{p, d, p.variant, {}};
    c.checkTextures();
    c.checkSelections();
    c.checkModels();
    c.checkWorlds();
    c.checkEvents();
    checkResourceLimits(p, d);
}

// Collects every problem into d rather than stopping at the first.
void checkSong(const Song& s, Diagnostics& d) {
    Variant v = s.variant;
    // A row lasts 60 / (tempo x speed) seconds, so a zero in either value would make the row time
    // undefined.
    if (s.tempo == 0 || s.rowSpeed == 0) d.error(s.where, "tempo and speed must both be at least 1 (a row lasts 60 / (tempo x speed) seconds)");
    if (s.units.empty() || s.units[0].type != UNIT_SONG_TRACK) d.error(s.where, "unit 0 must be the SongTrack (type 0)");
    size_t n = s.units.size();
    for (size_t i = 1; i < n; ++i)
        if (!unitTypeHasClass(v, s.units[i].type))
            d.error(s.units[i].where, "unit '" + s.units[i].name + "' has type " + num(s.units[i].type) + ", which has no unit class in " + variantName(v));
    // The order must have one entry per unit and end with unit 0.
    if (s.renderOrder.size() != n || (n && s.renderOrder.back() != 0))
        d.error(s.renderOrderWhere, "the render order must list the units and end with the master unit 0");
    std::set<int> rendered;
    // Checks every entry except the last. With the length and the final 0 already required, no
    // repeats and no 0 among the first n - 1 entries mean each of units 1 to n - 1 appears exactly
    // once.
    for (size_t i = 0; i + 1 < s.renderOrder.size(); ++i) {
        int u = s.renderOrder[i];
        if (static_cast<size_t>(u) >= n) d.error(s.renderOrderWhere, "render order entry " + num(u) + " is not a unit");
        else if (u == 0) d.error(s.renderOrderWhere, "the master unit 0 may only come last in the render order");
        else if (!rendered.insert(u).second) d.error(s.renderOrderWhere, "unit '" + s.units[static_cast<size_t>(u)].name + "' is rendered twice (the render order lists each unit once)");
    }
    // Only the out-of-range end is named, and the source is named when both ends are out of range.
    for (const Route& r : s.routes)
        if (r.source >= n || r.destination >= n) d.error(r.where, "a route names unit " + num(r.source >= n ? r.source : r.destination) + ", which does not exist");
    for (size_t i = 0; i < n; ++i) {
        const SongUnit& u = s.units[i];
        std::vector<ColumnSpec> specs = unitColumnSpecs(v, u.type);
        // The row data is column-major: column c starts at byte c * rows. With 16 rows, column 2
        // starts at byte 32.
        auto column = [&](size_t c) { return u.data.data() + c * u.rows; };
        // For a two-column song track outside Marlin, column 1 holds the master speed, and the
        // first zero there is reported as an error.
        if (u.type == UNIT_SONG_TRACK && v != Variant::Marlin && specs.size() == 2) {
            for (int r = 0; r < u.rows; ++r)
                if (column(1)[r] == 0) {
                    d.error(u.where, "master speed is 0 at row " + num(r) + " (a row would never end)");
                    break;
                }
        }
        // The master unit has no column ranges to check.
        if (i == 0) continue;
        for (const SongColumnRange& range : kSongColumnRanges) {
            if (range.type != u.type || range.column >= specs.size()) continue;
            const std::string columnName = "unit '" + u.name + "': " + specs[range.column].name;
            const std::string allowed = std::string(range.kind) + ", " + num(range.low) + "-" + num(range.high);
            const uint8_t* bytes = column(range.column);
            // 0xFF marks an empty cell and is skipped. Only the first bad row of each column is
            // reported.
            for (int r = 0; r < u.rows; ++r)
                if (bytes[r] != 0xFF && (bytes[r] < range.low || bytes[r] > range.high)) {
                    d.error(u.where, columnName + " " + num(bytes[r]) + " at row " + num(r) + " is not " + range.kind + " (" +
                                         num(range.low) + "-" + num(range.high) + ")");
                    break;
                }
            // Some columns must be set from row 0, so a unit with no rows, or one whose first cell
            // is empty, fails them.
            if (range.setInFirstRow && (u.rows == 0 || bytes[0] == 0xFF))
                d.error(u.where, columnName + " must be set in the first row (" + allowed + ")");
        }
    }
    checkResourceLimits(s, d);
}

}  // namespace authoring
