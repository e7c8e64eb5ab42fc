// Writing a project as text that reads back into the same records: names for every id and index
// that resolves, raw "#N" references for those that do not, and every field the stream holds.
#include <cstring>
#include <map>

#include "format/effect_params.h"
#include "format/events.h"
#include "format/model_format.h"
#include "format/texture_ops.h"
#include "format/world_format.h"
#include "text_common.h"

namespace authoring {

namespace {

// Turns a Project into indented text in one pass. State shared between passes: the output buffer,
// the variant and the texture-name tables. nameTextures must fill those tables before textures()
// or any texture reference is written.
struct ProjectWriter {
    const Project& p;
    Variant v;
    std::string out;
    // Filled by nameTextures. A later finish with the same (id, sub) pair overwrites an earlier
    // one, so a reference resolves to the last such finish.
    std::map<std::pair<int, int>, std::string> textureNames;  // (id, sub) -> name
    // Indexed in step with p.textures and each program's ops. An empty entry means no name= is
    // written for that op.
    std::vector<std::vector<std::string>> finishNames;         // per program, per op: name= to write

    void line(const std::string& indent, const std::string& text) { out += indent + text + "\n"; }
    static std::string q(const std::string& s) { return yamlString(s); }
    static std::string real(float f, int bytes) { return formatReal(f, bytes); }

    // Names every finish op. An explicit name is used as is. The first unnamed finish takes the
    // program's name and writes no name= key. Later unnamed finishes get the program name plus the
    // op index. Example: program "noise" with unnamed finishes at ops 2, 5 and 7 gives the refs
    // "noise", "noise_5" and "noise_7".
    void nameTextures() {
        for (const TextureProgram& t : p.textures) {
            std::vector<std::string> names(t.ops.size());
            int finishes = 0;
            for (size_t j = 0; j < t.ops.size(); ++j) {
                const TextureOp& op = t.ops[j];
                if (op.opcode != OP_FINISH) continue;
                std::string ref;
                if (!op.name.empty()) {
                    ref = op.name;
                    names[j] = op.name;
                } else if (finishes == 0) {
                    ref = t.name;
                } else {
                    ref = t.name + "_" + std::to_string(j);
                    names[j] = ref;
                }
                // The last finish with a pair is the one the engine's lookup finds.
                textureNames[{t.id, op.params.empty() ? 0 : op.params[0]}] = ref;
                ++finishes;
            }
            finishNames.push_back(std::move(names));
        }
    }

    // An unresolved pair is written as "#id", or "#id.sub" when sub is nonzero. Example: (4, 2)
    // with no matching finish gives "#4.2", and (4, 0) gives "#4".
    std::string textureRef(int id, int sub) const {
        auto f = textureNames.find({id, sub});
        if (f != textureNames.end()) return q(f->second);
        return q("#" + std::to_string(id) + (sub ? "." + std::to_string(sub) : ""));
    }

    // Looks a world up by its stored id, not its position; the first match wins.
    std::string worldRef(int id) const {
        for (const World& w : p.worlds)
            if (w.id == id) return q(w.name);
        return q("#" + std::to_string(id));
    }

    void textures() {
        if (p.textures.empty()) return;
        line("", "textures:");
        for (size_t i = 0; i < p.textures.size(); ++i) {
            const TextureProgram& t = p.textures[i];
            line("  ", "- name: " + q(t.name));
            // The id is written only when it differs from the program's position in the list, so a
            // program at index 3 with id 3 writes no id key.
            if (t.id != i) line("    ", "id: " + std::to_string(t.id));
            // The size is stored as a power-of-two exponent over 32. Example: exponent 3 gives 32
            // << 3 = 256.
            line("    ", "size: " + std::to_string(32 << t.sizeExponent));
            if (t.ops.empty()) continue;
            line("    ", "program: |");
            // Counts finishes within this program only. operatorLine advances it so that implicit
            // sub-ids line up.
            int finishes = 0;
            for (size_t j = 0; j < t.ops.size(); ++j) line("      ", operatorLine(t.ops[j], finishNames[i][j], finishes));
        }
    }

    // Writes the opcode name, the target and the channel mask or combine mode, then either the
    // finish options or the parameters in spec order. Parameters are written as name=value, with
    // named values where a table gives one and numbers otherwise.
    std::string operatorLine(const TextureOp& op, const std::string& finishName, int& finishes) {
        const OpSpec& spec = textureOpSpec(op.opcode);
        std::string s = std::string(spec.name) + " " + std::to_string(op.target);
        // The low four flag bits are the channel mask; the bits above are the combine mode.
        int mask = op.flags & 15, mode = op.flags >> 4;
        // An out-of-range mode cannot be named, so the whole flags value is written raw instead of
        // being split into mask and mode.
        if (mode >= kCombineModeCount) {
            s += " flags=" + std::to_string(op.flags);
        } else {
            // A full RGBA mask and the copy mode are the defaults and are left out. A mask of zero
            // is written as "none" so it stays distinct from the default.
            if (mask != CHANNEL_RGBA) {
                std::string m;
                if (mask & CHANNEL_R) m += 'r';
                if (mask & CHANNEL_G) m += 'g';
                if (mask & CHANNEL_B) m += 'b';
                if (mask & CHANNEL_A) m += 'a';
                s += " " + (m.empty() ? std::string("none") : m);
            }
            if (mode != COMBINE_COPY) s += std::string(" ") + kCombineModeNames.nameOf(mode);
        }
        if (op.opcode == OP_FINISH) {
            // The sub-id is written only when it differs from the finish's position among this
            // program's finishes. Subs 0, 1, 2 on the first three finishes therefore stay
            // implicit.
            if (op.params[0] != finishes) s += " sub=" + std::to_string(op.params[0]);
            // A keep value of 1 becomes the bare word "keep"; any other nonzero value is written
            // as a number.
            if (op.params[1] == 1) s += " keep";
            else if (op.params[1] != 0) s += " keep=" + std::to_string(op.params[1]);
            if (!finishName.empty()) s += " name=" + finishName;
            ++finishes;
            return s;
        }
        // Counts raw parameter slots, separately from k, because a colour parameter takes four
        // slots and every other kind takes one.
        size_t at = 0;
        for (int k = 0; k < spec.paramCount; ++k) {
            const OpParam& param = spec.params[k];
            s += std::string(" ") + param.name + "=";
            if (param.kind == ParamKind::Colour) {
                s += formatColour(&op.params[at], 4);
                at += 4;
                continue;
            }
            int value = op.params[at++];
            const char* name = param.kind == ParamKind::Channel ? kChannelNames.nameOf(value)
                               : param.kind == ParamKind::Font  ? kFontNames.nameOf(value)
                                                                : nullptr;
            // Font 3 is named according to the variant instead of from the font table.
            if (param.kind == ParamKind::Font && value == 3) name = v == Variant::Marlin ? "fixedsys" : "webdings";
            // Values that have no name fall back to their number.
            s += name ? name : std::to_string(value);
        }
        if (op.opcode == OP_TEXT) s += " " + quoteText(op.text);
        return s;
    }

    void selections() {
        if (p.selections.empty()) return;
        line("", "selections:");
        for (const Selection& sel : p.selections) {
            line("  ", "- name: " + q(sel.name));
            if (sel.rules.empty()) continue;
            line("    ", "rules: |");
            for (const SelectionRule& r : sel.rules) {
                // Combine modes and rule kinds that have no name are written as combine=N or
                // kind=N.
                const char* combine = kRuleCombineNames.nameOf(r.combine);
                const char* kind = kRuleKindNames.nameOf(r.kind);
                std::string s = combine ? std::string(combine) : "combine=" + std::to_string(r.combine);
                s += " " + (kind ? std::string(kind) : "kind=" + std::to_string(r.kind));
                // Grow rules leave out c when it is zero. Random rules always write all three
                // fields, and other kinds write raw a, b and c.
                if (r.kind == RULE_GROW)
                    s += " face=" + std::to_string(r.a) + " steps=" + std::to_string(r.b) + (r.c ? " c=" + std::to_string(r.c) : "");
                else if (r.kind == RULE_RANDOM)
                    s += " range=" + std::to_string(r.a) + " seed=" + std::to_string(r.b) + " picks=" + std::to_string(r.c);
                else
                    s += " a=" + std::to_string(r.a) + " b=" + std::to_string(r.b) + " c=" + std::to_string(r.c);
                line("      ", s);
            }
        }
    }

    // Writes the twelve matrix floats as one flow list at model precision.
    std::string matrix(const std::array<float, 12>& m) {
        std::string s = "[";
        for (size_t i = 0; i < 12; ++i) s += (i ? ", " : "") + real(m[i], kModelRealBytes);
        return s + "]";
    }

    // Writes a "key: true" line for each listed bit that is set; clear bits write nothing.
    void flagBools(const std::string& indent, uint32_t flags, std::initializer_list<std::pair<uint32_t, const char*>> bits) {
        for (auto [bit, name] : bits)
            if (flags & bit) line(indent, std::string(name) + ": true");
    }

    // The four bits from kFirstOptionalBit mark which of repeat_u, repeat_v, offset_u and offset_v
    // are present. The next four mark the colour parts. Deform records stop before colour.
    void optional(const std::string& indent, const MeshRecord& m, bool deform) {
        const char* keys[4] = {"repeat_u", "repeat_v", "offset_u", "offset_v"};
        for (int b = 0; b < 4; ++b)
            if (m.flags & (1u << (kFirstOptionalBit + b))) line(indent, std::string(keys[b]) + ": " + std::to_string(m.optional[static_cast<size_t>(b)]));
        if (deform) return;
        uint32_t colourBits = (m.flags >> (kFirstOptionalBit + 4)) & 15;
        // When all four colour bits are set, the colour is written as one string. Otherwise absent
        // parts become "~". Example: colourBits 5 (binary 0101) gives [optional[4], ~,
        // optional[6], ~].
        if (colourBits == 15) line(indent, "colour: " + q(formatColour(&m.optional[4], 4)));
        else if (colourBits) {
            std::string s = "colour: [";
            for (int i = 0; i < 4; ++i)
                s += std::string(i ? ", " : "") + ((colourBits >> i) & 1 ? std::to_string(m.optional[static_cast<size_t>(4 + i)]) : "~");
            line(indent, s + "]");
        }
    }

    void models() {
        if (p.models.empty()) return;
        line("", "models:");
        for (size_t i = 0; i < p.models.size(); ++i) {
            const ModelProgram& model = p.models[i];
            line("  ", "- name: " + q(model.name));
            if (model.id != i) line("    ", "id: " + std::to_string(model.id));
            if (model.records.empty()) continue;
            line("    ", "meshes:");
            // Scoped to one model, so a mesh reference resolves by name only to a record that
            // appears earlier in that same model. Forward and cross-model references become "#id".
            std::map<int, std::string> earlier;  // id -> first name with it
            for (size_t j = 0; j < model.records.size(); ++j) mesh(model.records[j], j, earlier);
        }
    }

    std::string meshRef(const std::map<int, std::string>& earlier, int id) {
        auto f = earlier.find(id);
        return f != earlier.end() ? q(f->second) : q("#" + std::to_string(id));
    }

    // Writes one mesh record using the layout its kind has in this variant. Once the record is
    // written, its id is registered in earlier so that later records can name it.
    void mesh(const MeshRecord& m, size_t index, std::map<int, std::string>& earlier) {
        const std::string in = "        ";
        const char* kind = kMeshKindNames.nameOf(m.kind);
        // For Marlin, explicit meshes and kinds past the texture deform are written as numbers
        // even if the table has a name for them.
        if (v == Variant::Marlin && (m.kind == MESH_EXPLICIT || m.kind > MOD_TEXTURE_DEFORM)) kind = nullptr;
        line("      ", "- name: " + q(m.name));
        line(in, "kind: " + (kind ? std::string(kind) : std::to_string(m.kind)));
        RecordLayout layout = recordLayout(m.kind, v);
        bool hasId = layout == RecordLayout::Shape || layout == RecordLayout::ExplicitShape || layout == RecordLayout::Group;
        // Record ids default to a 1-based position, so the record at index 0 with id 1 writes no
        // id key.
        if (hasId && m.id != index + 1) line(in, "id: " + std::to_string(m.id));
        auto matrixLine = [&]() {
            static const std::array<float, 12> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
            // The comparison is bytewise, so a matrix holding -0.0 where identity holds 0 still
            // gets written.
            if (std::memcmp(m.matrix.data(), identity.data(), sizeof identity) != 0) line(in, "matrix: " + matrix(m.matrix));
        };
        switch (layout) {
        case RecordLayout::ExplicitShape:
        case RecordLayout::Shape: {
            matrixLine();
            if (layout == RecordLayout::ExplicitShape) {
                line(in, "vertices:");
                for (const Vertex& x : m.vertices)
                    line(in, "  - [" + real(x.x, 2) + ", " + real(x.y, 2) + ", " + real(x.z, 2) + ", " + std::to_string(x.nx) + ", " +
                                 std::to_string(x.ny) + ", " + std::to_string(x.nz) + ", " + std::to_string(x.u) + ", " + std::to_string(x.v) + "]");
                line(in, "faces:");
                for (const auto& f : m.faces)
                    line(in, "  - [" + std::to_string(f[0]) + ", " + std::to_string(f[1]) + ", " + std::to_string(f[2]) + "]");
            }
            // These six shape bits each map to a boolean key.
            flagBools(in, m.flags, {{SHAPE_WIREFRAME, "wireframe"}, {SHAPE_FLIP_NORMALS, "flip_normals"}, {SHAPE_FLIP_U, "flip_u"},
                                    {SHAPE_FLIP_V, "flip_v"}, {SHAPE_SWAP_UV, "swap_uv"}, {SHAPE_DEPTH_PASS, "depth_pass"}});
            uint32_t src = (m.flags >> kBlendSourceShift) & kBlendSourceMask, dst = (m.flags >> kBlendDestShift) & kBlendDestMask;
            // The blend pair is left out only when it matches the default source with a zero
            // destination.
            if (src != kDefaultBlend || dst != 0) {
                const char* sn = kBlendSourceNames.nameOf(static_cast<int>(src));
                line(in, "blend: [" + (sn ? std::string(sn) : std::to_string(src)) + ", " + kBlendDestNames.nameOf(static_cast<int>(dst)) + "]");
            }
            // The texture sub-id lives in the flags, not in the record's texture field.
            if (m.flags & SHAPE_TEXTURE) line(in, "texture: " + textureRef(m.textureId, (m.flags >> kTextureSubIdShift) & kSubIdMask));
            if (m.flags & SHAPE_ENV_MAP) line(in, "env_map: " + textureRef(m.envMapId, (m.flags >> kEnvMapSubIdShift) & kSubIdMask));
            uint32_t shading = (m.flags >> kShadingOverrideShift) & kShadingOverrideMask;
            if (shading) line(in, "shading: " + std::to_string(shading));
            optional(in, m, false);
            if (m.renderByte) {
                const char* c = kCullNames.nameOf(m.renderByte);
                line(in, "cull: " + (c ? std::string(c) : std::to_string(m.renderByte)));
            }
            // Bits named here are either written by the keys above or not written at all. Any
            // other set bit goes to flags_extra so that the whole flags value reads back.
            uint32_t known = 0x3Fu | (kBlendSourceMask << kBlendSourceShift) | (kBlendDestMask << kBlendDestShift) | SHAPE_TEXTURE |
                             (kSubIdMask << kTextureSubIdShift) | SHAPE_ENV_MAP | (kSubIdMask << kEnvMapSubIdShift) |
                             (kShadingOverrideMask << kShadingOverrideShift) | 0xFF000000u;
            // Sub-id bits without their texture are carried as extra bits.
            uint32_t extra = m.flags & ~known;
            // A sub-id is written only inside a texture or env_map line, so without its flag those
            // bits would be lost unless they are kept as extras.
            if (!(m.flags & SHAPE_TEXTURE)) extra |= m.flags & (kSubIdMask << kTextureSubIdShift);
            if (!(m.flags & SHAPE_ENV_MAP)) extra |= m.flags & (kSubIdMask << kEnvMapSubIdShift);
            if (extra) line(in, "flags_extra: " + std::to_string(extra));
            ShapeParamSpec spec = shapeParamSpec(m.kind, v);
            // In this case a loft's four parameter bytes hold two 16-bit mesh ids, low byte first.
            // Example: bytes 3 and 1 give 3 | (1 << 8) = 259.
            if (m.kind == MESH_LOFT && spec.count == 2) {
                line(in, "path: " + meshRef(earlier, m.shapeParams[0] | (m.shapeParams[1] << 8)));
                line(in, "section: " + meshRef(earlier, m.shapeParams[2] | (m.shapeParams[3] << 8)));
            } else {
                size_t at = 0;
                for (int k = 0; k < spec.count; ++k) {
                    int value = m.shapeParams[at++];
                    // An arc's second parameter spans two bytes, low byte first, so at advances
                    // twice for it.
                    if (m.kind == MESH_ARC && k == 1) value |= m.shapeParams[at++] << 8;
                    line(in, std::string(spec.names[k]) + ": " + std::to_string(value));
                }
            }
            break;
        }
        case RecordLayout::Group: {
            matrixLine();
            std::string s = "members: [";
            for (size_t k = 0; k < m.members.size(); ++k) s += (k ? ", " : "") + meshRef(earlier, m.members[k]);
            line(in, s + "]");
            break;
        }
        // A deform always writes its texture, because it has no texture flag to check.
        case RecordLayout::TextureDeform: {
            line(in, "target: " + meshRef(earlier, m.targetId));
            line(in, "texture: " + textureRef(m.textureId, (m.flags >> kTextureSubIdShift) & kSubIdMask));
            const char* type = kDeformTypeNames.nameOf(m.deformType);
            line(in, "type: " + (type ? std::string(type) : std::to_string(m.deformType)));
            const char* ch = kDeformChannelNames.nameOf(m.deformChannel);
            line(in, "channel: " + (ch ? std::string(ch) : std::to_string(m.deformChannel)));
            const char* sel = kDeformSelectNames.nameOf(m.selectMode);
            line(in, "select: " + (sel ? std::string(sel) : std::to_string(m.selectMode)));
            // A selection index past the end of p.selections is written as "#N".
            line(in, "selection: " + (m.selectionIndex < p.selections.size() ? q(p.selections[m.selectionIndex].name)
                                                                              : q("#" + std::to_string(m.selectionIndex))));
            // Marlin reads the last rule as unsigned; other variants read it as a signed byte.
            // Example: stored 255 is written as 255 for Marlin and as -1 otherwise.
            line(in, "last_rule: " + std::to_string(v == Variant::Marlin ? static_cast<int>(m.lastRule) : static_cast<int>(static_cast<int8_t>(m.lastRule))));
            if (!m.deformValues.empty()) {
                std::string s = "values: [";
                for (size_t k = 0; k < m.deformValues.size(); ++k) s += (k ? ", " : "") + real(m.deformValues[k], kModelRealBytes);
                line(in, s + "]");
            }
            flagBools(in, m.flags, {{SHAPE_FLIP_U, "flip_u"}, {SHAPE_FLIP_V, "flip_v"}, {SHAPE_SWAP_UV, "swap_uv"}});
            optional(in, m, true);
            // The deform keeps only the UV bits, the texture sub-id and the 0x0F000000 bits as
            // known; anything else goes to flags_extra.
            uint32_t known = SHAPE_FLIP_U | SHAPE_FLIP_V | SHAPE_SWAP_UV | (kSubIdMask << kTextureSubIdShift) | 0x0F000000u;
            if (m.flags & ~known) line(in, "flags_extra: " + std::to_string(m.flags & ~known));
            break;
        }
        case RecordLayout::Repeat:
            line(in, "target: " + meshRef(earlier, m.targetId));
            line(in, "repeat: " + std::to_string(m.repeat));
            break;
        }
        // Only the first record with a given id is registered. A record cannot resolve itself,
        // because it is registered only after it is written.
        if (hasId && !earlier.count(m.id)) earlier[m.id] = m.name;
    }

    // Writes the mode name or number, then a time:value pair for each key. Step curves truncate
    // their values to integers.
    std::string curve(const Curve& c, bool step) {
        const char* mode = kCurveModeNames.nameOf(c.mode);
        std::string s = mode ? mode : std::to_string(c.mode);
        for (size_t k = 0; k < c.times.size(); ++k)
            s += " " + real(c.times[k], 2) + ":" + (step ? std::to_string(static_cast<int>(c.values[k])) : real(c.values[k], 2));
        return q(s);
    }

    // A curve with no keys and mode 0 counts as absent, and its key is left out.
    static bool emptyCurve(const Curve& c) { return c.times.empty() && c.mode == 0; }

    void worlds() {
        if (p.worlds.empty()) return;
        line("", "worlds:");
        for (size_t i = 0; i < p.worlds.size(); ++i) world(p.worlds[i], i);
    }

    void world(const World& w, size_t index) {
        line("  ", "- name: " + q(w.name));
        // As with textures, the id and a zero clip count are written only when they differ from
        // their defaults.
        if (w.id != index) line("    ", "id: " + std::to_string(w.id));
        if (w.clipCount) line("    ", "clips: " + std::to_string(w.clipCount));
        if (!w.lights.empty()) line("    ", "lights:");
        for (size_t k = 0; k < w.lights.size(); ++k) {
            const Light& l = w.lights[k];
            std::string in = "        ";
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
            // Attenuation is written only when the fourth position component is nonzero.
            if (l.position[3] != 0) line(in, "attenuation: " + list(l.attenuation.data(), 3));
            // The spot fields are written only when the cutoff differs from kSpotCutoffNone.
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
            if (cam.id != k) line("        ", "id: " + std::to_string(cam.id));
            for (size_t c = 0; c < 8; ++c)
                if (!emptyCurve(cam.curves[c])) line("        ", std::string(camKeys[c]) + ": " + curve(cam.curves[c], false));
        }
        if (!w.objects.empty()) line("    ", "objects:");
        for (size_t k = 0; k < w.objects.size(); ++k) object(w, w.objects[k], k);
    }

    // Writes one world object. Parent, target, optional transform parts, flags and, for emitters,
    // the particle fields and clips are written only where the flags or kind call for them.
    void object(const World& w, const WorldObject& o, size_t index) {
        std::string in = "        ";
        line("      ", "- name: " + q(o.name));
        if (o.id != index) line(in, "id: " + std::to_string(o.id));
        const char* kind = kObjectKindNames.nameOf(o.kind);
        line(in, "kind: " + (kind ? std::string(kind) : std::to_string(o.kind)));
        // A parent of -1 means none. Marlin stores the parent as a position in this world's
        // objects; other variants store an object id. Either way, a parent that does not resolve
        // is written as "#N".
        if (o.parent != -1) {
            std::string parent;
            if (v == Variant::Marlin) {
                if (o.parent >= 0 && static_cast<size_t>(o.parent) < w.objects.size()) parent = q(w.objects[static_cast<size_t>(o.parent)].name);
            } else {
                for (const WorldObject& x : w.objects)
                    if (x.id == o.parent) {
                        parent = q(x.name);
                        break;
                    }
            }
            if (parent.empty()) parent = q("#" + std::to_string(o.parent));
            line(in, "parent: " + parent);
        }
        // Models are matched by id, so a model whose id differs from its index still resolves.
        if (o.kind == OBJ_MODEL) {
            std::string name;
            for (const ModelProgram& m : p.models)
                if (m.id == o.targetId) {
                    name = q(m.name);
                    break;
                }
            line(in, "model: " + (name.empty() ? q("#" + std::to_string(o.targetId)) : name));
        } else if (o.kind == OBJ_WORLD && v != Variant::Marlin) {
            // A negative world id skips the lookup and is written as "#N" directly.
            line(in, "world: " + (o.targetId >= 0 ? worldRef(o.targetId) : q("#" + std::to_string(o.targetId))));
        } else if (o.targetId != -1) {
            line(in, "target_id: " + std::to_string(o.targetId));
        }
        // With all false, each component has its own bit at firstBit << j. With all true, one bit
        // covers every component. The line is left out when nothing is present. Example: only the
        // Y position bit set gives "position: [~, y, ~]".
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
        // Trail length and trail step are stored minus one. Example: a stored 3 is written as 4,
        // and a stored 0 writes nothing.
        uint32_t tl = (o.flags >> OBJ_FLAG_TRAIL_LENGTH_SHIFT) & 15, ts = (o.flags >> OBJ_FLAG_TRAIL_STEP_SHIFT) & 15;
        if (tl) line(in, "trail_length: " + std::to_string(tl + 1));
        if (ts) line(in, "trail_step: " + std::to_string(ts + 1));
        uint32_t extra = o.flags & OBJ_FLAG_UNUSED_BITS;
        // As with meshes, texture sub-id bits without the texture flag are carried in flags_extra.
        if (!(o.flags & OBJ_FLAG_TEXTURE)) extra |= o.flags & (7u << OBJ_FLAG_TEXTURE_SUB_SHIFT);
        if (extra) line(in, "flags_extra: " + std::to_string(extra));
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
        // Emitters write all six reals, effectors only param_a and param_b, and other kinds none.
        int reals = objectIsEmitter(o.kind) ? kEmitterRealCount : objectIsEffector(o.kind) ? 2 : 0;
        for (int k = 0; k < reals; ++k) line(in, std::string(realKeys[k]) + ": " + real(o.reals[static_cast<size_t>(k)], 2));
        if (o.clips.empty()) return;
        static const char* const clipKeys[kClipCurveCount] = {
            "emit_rate", "size", "colour_r", "colour_g", "colour_b", "colour_a", "position_x", "position_y", "position_z",
            "scale_x", "scale_y", "scale_z", "rotation_w", "rotation_x", "rotation_y", "rotation_z", "sub_clip", "sub_time"};
        uint8_t order[kClipCurveCount];
        // clipCurveOrder chooses which curves this variant and kind use, and their order. count is
        // how many entries of order are valid.
        int count = clipCurveOrder(v, o.kind, order);
        line(in, "clips:");
        for (const Clip& clip : o.clips) {
            bool first = true;
            for (int k = 0; k < count; ++k) {
                const Curve& c = clip.curves[order[k]];
                if (emptyCurve(c)) continue;
                // The first curve written opens the list item with "- ", and later curves line up
                // under it.
                line(in + (first ? "  - " : "    "), std::string(clipKeys[order[k]]) + ": " + curve(c, clipCurveIsStep(order[k])));
                first = false;
            }
            // A clip with every curve empty is still written as "{}", so the number of clips reads
            // back unchanged.
            if (first) line(in, "  - {}");
        }
    }

    void events() {
        if (p.events.empty()) return;
        line("", "events:");
        for (const Event& e : p.events) event(e);
    }

    // Reads a little-endian signed 32-bit value. Example: bytes 1, 0, 0, 0 give 1, and four 0xFF
    // bytes give -1.
    static int32_t i32(const std::vector<uint8_t>& b, int at) {
        uint32_t x = 0;
        for (int k = 3; k >= 0; --k) x = (x << 8) | b[static_cast<size_t>(at + k)];
        return static_cast<int32_t>(x);
    }

    // Reads two consecutive 32-bit blend factors and writes each by name, or as a number when it
    // has none.
    std::string blend(const std::vector<uint8_t>& b, int at) {
        std::string s = "[";
        for (int k = 0; k < 2; ++k) {
            int32_t f = i32(b, at + 4 * k);
            const char* n = kGlBlendNames.nameOf(f);
            s += (k ? ", " : "") + (n ? std::string(n) : std::to_string(f));
        }
        return s + "]";
    }

    void event(const Event& e) {
        std::string in = "    ";
        // The type indexes eventTypeNames directly, so it must be within that table.
        line("  ", "- type: " + std::string(eventTypeNames[e.type]));
        line(in, "start: " + std::to_string(e.start));
        line(in, "end: " + std::to_string(e.end));
        if (e.layer) line(in, "layer: " + std::to_string(e.layer));
        auto rect = [&](const char* key, const std::array<int16_t, 4>& r) {
            // Rectangles equal to {0, 74, 799, 524} are treated as the default and left out.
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
            // The unused fade bytes are written only when at least one of them is nonzero.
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
            // World events keep the world id in a single byte.
            int worldId = b[WORLD_EVENT_WORLD];
            line(in, "world: " + worldRef(worldId));
            // Type 8 carries only the world; type 2 adds a and clip. The remaining case, 7, also
            // writes camera and time fields.
            if (e.type == 8) break;
            if (e.type == 2) {
                if (b[WORLD_EVENT_A]) line(in, "a: " + std::to_string(b[WORLD_EVENT_A]));
                line(in, "clip: " + std::to_string(b[WORLD_EVENT_B]));
                break;
            }
            const World* world = nullptr;
            // The camera index resolves only within the world whose id matches, and only when it
            // is in range.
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
                // Each time is stored as the upper 16 bits of a float, and the low 16 bits are
                // zero. Example: bytes 0x80, 0x3F give bits 0x3F800000, which is 1.0.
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
                // Values 0 and 1 are written as booleans; any other value is written as a number
                // so that it reads back.
                line(in, std::string(k ? "clear_depth: " : "clear_colour: ") + (f == 0 ? "false" : f == 1 ? "true" : std::to_string(f)));
            }
            break;
        // The target byte is read as signed.
        case 4: line(in, "target: " + std::to_string(static_cast<int8_t>(b[GRAB_TARGET]))); break;
        case 5:
        case 6:
        case 9:
            line(in, "from: " + q(formatColour(&b[FEEDBACK_COLOUR_A], 4)));
            line(in, "to: " + q(formatColour(&b[FEEDBACK_COLOUR_B], 4)));
            line(in, "blend: " + blend(b, FEEDBACK_BLEND_SRC));
            line(in, "target: " + std::to_string(static_cast<int8_t>(b[FEEDBACK_TARGET])));
            // Type 9 uses the same two count bytes but names them multiply_passes and add_passes.
            line(in, std::string(e.type == 9 ? "multiply_passes: " : "passes: ") + std::to_string(b[FEEDBACK_FIRST_COUNT]));
            line(in, std::string(e.type == 9 ? "add_passes: " : "step: ") + std::to_string(b[FEEDBACK_SECOND_COUNT]));
            break;
        default: break;
        }
    }
};

}  // namespace

// Writes the header with the variant, then names textures before any section that needs texture
// references. The sections follow in a fixed order: textures, selections, models, worlds, events.
std::string writeProjectText(const Project& p) {
    ProjectWriter w{p, p.variant, {}, {}, {}};
    w.out = "# ProjectStream (decompiled).\nvariant: " + std::string(variantName(p.variant)) + "\n";
    w.nameTextures();
    w.textures();
    w.selections();
    w.models();
    w.worlds();
    w.events();
    return w.out;
}

}  // namespace authoring
