// Reading a project source: textures, selections, models, worlds and events, with names resolved
// into the ids and indices the stream holds.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

#include "format/effect_params.h"
#include "format/events.h"
#include "format/model_format.h"
#include "format/texture_ops.h"
#include "format/world_format.h"
#include "song_clock.h"
#include "text_common.h"
#include "text_internal.h"

namespace authoring {

namespace {

// Default event rectangle: both shows store it, and only the credits scroller reads it.
constexpr std::array<int16_t, 4> kDefaultRect = {0, 74, 799, 524};

// A resolved texture name: the id of the program that holds the finish, the finish's sub-id (its
// first parameter byte), and where the finish was written, so a later duplicate name can point
// back to the first.
struct TextureName {
    uint8_t id, sub;
    Where where;
};

// Reads the project sections in a fixed order and keeps a name table per section, so later
// sections can turn names written in the source into the ids and indices stored in the stream.
// Errors reported through error or errorAt also clear ok; most other checks report through ctx and
// clear ok themselves where a read fails.
struct ProjectReader {
    TextContext& ctx;
    Project& p;
    // The project's variant, copied at construction; it decides which texture opcodes, mesh kinds,
    // object kinds and event types exist and how some references are stored.
    Variant v;
    // Filled by readProgram at each finish operator, not by texture records, so one program can
    // define several names, each with its own sub-id.
    std::map<std::string, TextureName> textures;
    // Selection name to its position in the gathered list of selection records.
    std::map<std::string, int> selections;
    // Model name to its id (explicit or positional) and where the model was written.
    std::map<std::string, std::pair<uint8_t, Where>> models;
    // Filled by the first pass of readWorlds before any world is read, so objects can name worlds
    // that come later in the section.
    std::map<std::string, std::pair<size_t, Where>> worlds;  // index into p.worlds
    // Set by readMusic only when the song loads and yields a clock; readTime accepts bar, beat or
    // row times only while it holds a value.
    std::optional<SongClock> clock;  // from `music`: event times may be written in its bars

    // Returned with the diagnostics' state by readProjectSource; any reader that finds bad input
    // sets it false.
    bool ok = true;
    void error(const Item& it, const std::string& m) {
        ctx.error(it, m);
        ok = false;
    }
    // Reports at a file and line rather than a node, for errors inside block scalars such as
    // texture programs and selection rules.
    void errorAt(int file, int line, const std::string& m) {
        ctx.d.error(ctx.atLine(file, line), m);
        ok = false;
    }

    // A raw reference "#N" (or "#N.S" for textures); false if the text is not one.
    static bool rawRef(const std::string& text, int64_t& id, int64_t& sub) {
        // Texts shorter than 2 characters or not starting with '#' are names, not raw references.
        if (text.size() < 2 || text[0] != '#') return false;
        std::string body = text.substr(1);
        size_t dot = body.find('.');
        sub = 0;
        // "#12.3" splits into body "12" and sub 3; "#5" has no dot and keeps sub 0. A dot with an
        // unparsable part after it makes the whole text no raw reference. Callers check the ranges
        // of id and sub.
        if (dot != std::string::npos) {
            if (!parseIntText(body.substr(dot + 1), sub)) return false;
            body.resize(dot);
        }
        return parseIntText(body, id);
    }

    // Reads the scalar and resolves it, reporting errors at the item; `return ok = false` both
    // clears ok and returns false.
    bool textureRef(const Item& it, uint8_t& id, uint8_t& sub, const char* what) {
        std::string text;
        if (!scalarText(ctx, it, text, what)) return ok = false;
        return textureRefText(text, id, sub, [&](const std::string& m) { error(it, m); });
    }

    // Takes the report callback as a parameter so the same resolution can report at a node or at a
    // block line.
    template <typename Report>
    bool textureRefText(const std::string& text, uint8_t& id, uint8_t& sub, Report report) {
        int64_t rid, rsub;
        if (rawRef(text, rid, rsub)) {
            // Both parts must fit a byte, so "#256" or "#1.300" is rejected rather than wrapped.
            if (rid < 0 || rid > 255 || rsub < 0 || rsub > 255) {
                report("texture reference '" + text + "' is out of range (#0.0 to #255.255)");
                return false;
            }
            id = static_cast<uint8_t>(rid);
            sub = static_cast<uint8_t>(rsub);
            return true;
        }
        // Names resolve only through the table readProgram fills, so a texture name is known only
        // after its program has been read.
        auto f = textures.find(text);
        if (f == textures.end()) {
            report("unknown texture '" + text + "'");
            return false;
        }
        id = f->second.id;
        sub = f->second.sub;
        return true;
    }

    // Only checks for a duplicate; the caller inserts the name when this returns true, so the
    // first definition stays registered.
    template <typename Map>
    bool define(Map& map, const std::string& name, const Item& it, const char* what) {
        if (map.count(name)) {
            error(it, std::string("duplicate ") + what + " name '" + name + "'");
            return false;
        }
        return true;
    }

    // An absent name takes the positional fallback (e.g. "texture3" for the fourth record). A
    // written name may not be empty or start with '#', which keeps names apart from the raw
    // references rawRef accepts.
    bool nameOf(const Item& record, std::string& out, const std::string& fallback, const char* what) {
        Item n = ctx.child(record, "name");
        if (!n.node) {
            out = fallback;
            return true;
        }
        if (!scalarText(ctx, n, out, what)) return ok = false;
        if (out.empty() || out[0] == '#') {
            error(n, std::string(what) + " '" + out + "' may not be empty or start with #");
            return false;
        }
        return true;
    }

    // ---- textures ----

    void readTextures() {
        std::vector<Item> items = ctx.gather("textures", "textures");
        // Names first: texture references may point at any program, but the stream only lets
        // models and worlds (later sections) use them, so order within the section is free.
        for (size_t i = 0; i < items.size(); ++i) {
            const Item& it = items[i];
            TextureProgram t;
            t.where = ctx.at(it);
            ctx.expectKeys(it, {"name", "id", "size", "program"}, "a texture");
            // A record with a bad name is skipped whole, so nothing is appended for it.
            if (!nameOf(it, t.name, "texture" + std::to_string(i), "texture name")) continue;
            // The default id is the record's position in the gathered list; an explicit id in
            // 0..255 replaces it.
            t.id = static_cast<uint8_t>(i);
            if (ctx.child(it, "id").node && !readIntAs(ctx, ctx.child(it, "id"), 0, 255, t.id, "texture id")) ok = false;
            Item size = ctx.child(it, "size");
            // 256 is used when no size is written.
            int64_t s = 256;
            if (size.node && !readInt(ctx, size, 1, 1 << 16, s, "texture size")) ok = false;
            int exponent = -1;
            // Finds e with 32 << e equal to the size, up to kTextureMaxSizeExponent; e.g. a size
            // of 128 gives exponent 2. Sizes that are not such a power leave exponent at -1.
            for (int e = 0; e <= kTextureMaxSizeExponent; ++e)
                if ((32 << e) == s) exponent = e;
            if (exponent < 0) error(size.node ? size : it, "texture size must be 32, 64, 128, 256 or 512, not " + std::to_string(s));
            // On a bad size exponent 0 is stored so the record stays usable while the error fails
            // the read.
            t.sizeExponent = static_cast<uint8_t>(exponent < 0 ? 0 : exponent);
            readProgram(it, t);
            p.textures.push_back(std::move(t));
        }
    }

    // Each non-empty line of the program block is one operator. A line that fails to split or
    // parse is reported at its own source line and dropped, and reading goes on, so one pass
    // reports every bad line. `finishes` counts the finish operators accepted so far and gives the
    // default sub-id of the next finish.
    void readProgram(const Item& it, TextureProgram& t) {
        Item program = ctx.child(it, "program");
        if (!program.node) return;
        int finishes = 0;
        for (const SourceLine& line : blockLines(ctx, program)) {
            std::vector<LineWord> words;
            std::string err;
            if (!splitLine(line.text, words, err)) {
                errorAt(program.file, line.line, err);
                continue;
            }
            // Lines with no words (blank or only a comment) are skipped.
            if (words.empty()) continue;
            TextureOp op;
            op.where = ctx.atLine(program.file, line.line);
            if (readOperator(words, op, finishes, program.file, line.line)) {
                if (op.opcode == OP_FINISH) {
                    // An unnamed finish takes the program's name, so a program whose finishes are
                    // all unnamed can only have one of them registered; the second is reported as
                    // a duplicate.
                    std::string name = op.name.empty() ? t.name : op.name;
                    if (textures.count(name))
                        errorAt(program.file, line.line, "duplicate texture name '" + name + "' (first at " + textures[name].where + ")");
                    else
                        textures[name] = {t.id, op.params[0], op.where};
                    // Counted only after the operator parsed, so a failed finish does not shift
                    // the default sub-ids of later ones.
                    ++finishes;
                }
                t.ops.push_back(std::move(op));
            }
        }
    }

    // Parses one operator line: the operator name as a bare unquoted word, the target layer as a
    // bare number, then in any order channel masks, combine modes, name=value parameters, flags=N
    // and, for the text operator, one quoted text. Returns false after reporting the first problem
    // of the line.
    bool readOperator(const std::vector<LineWord>& words, TextureOp& op, int finishes, int file, int line) {
        auto fail = [&](const std::string& m) {
            errorAt(file, line, m);
            return false;
        };
        const OpSpec* spec = words[0].key.empty() && !words[0].quoted ? findTextureOp(words[0].value) : nullptr;
        if (!spec) return fail("unknown texture operator '" + words[0].value + "'");
        // Operators past the variant's opcode count are rejected even when the name is known.
        if (spec->opcode >= textureOpcodeCount(v))
            return fail("texture operator '" + words[0].value + "' does not exist in " + variantName(v));
        op.opcode = spec->opcode;
        int64_t layer;
        // The layer must be the second word, unkeyed, and a number from 0 to 255.
        if (words.size() < 2 || !words[1].key.empty() || !parseIntText(words[1].value, layer) || layer < 0 || layer > 255)
            return fail("'" + std::string(spec->name) + "' needs its target layer (0-7) after the operator name");
        op.target = static_cast<uint8_t>(layer);
        // Without other words the flags byte is built from copy mode and all four channels; a
        // later mode or mask word replaces the earlier one.
        int mask = CHANNEL_RGBA, mode = COMBINE_COPY;
        int64_t rawFlags = -1;
        // One slot per parameter byte, -1 meaning not written yet; a finish gets one slot beyond
        // its counted parameters, and the bare word keep sets slot 1.
        std::vector<int> values(static_cast<size_t>(kTextureParamCount[op.opcode] + (op.opcode == OP_FINISH ? 1 : 0)), -1);
        bool haveText = false;
        for (size_t k = 2; k < words.size(); ++k) {
            const LineWord& w = words[k];
            // Quoted text is accepted only by the text operator; a second quoted word replaces the
            // first.
            if (w.quoted) {
                if (op.opcode != OP_TEXT) return fail("only the text operator takes quoted text");
                op.text = w.value;
                haveText = true;
                if (op.text.find('\0') != std::string::npos) return fail("the text may not contain a zero byte");
                continue;
            }
            // A bare word is tried as a combine mode name, then "none" for an empty mask, then
            // letters of rgba (e.g. "rb" sets the R and B channel bits), then keep on a finish.
            if (w.key.empty()) {
                int m;
                if (kCombineModeNames.valueOf(w.value, m)) {
                    mode = m;
                } else if (w.value == "none") {
                    mask = 0;
                } else if (w.value.find_first_not_of("rgba") == std::string::npos) {
                    mask = 0;
                    for (char c : w.value) mask |= c == 'r' ? CHANNEL_R : c == 'g' ? CHANNEL_G : c == 'b' ? CHANNEL_B : CHANNEL_A;
                } else if (op.opcode == OP_FINISH && w.value == "keep") {
                    values[1] = 1;
                } else {
                    return fail("unexpected word '" + w.value + "' (channel masks are letters of rgba, modes: " +
                                kCombineModeNames.list() + ", parameters are written name=value)");
                }
                continue;
            }
            // A raw flags byte replaces the mode and mask words entirely when the flags are built
            // at the end.
            if (w.key == "flags") {
                if (!parseIntText(w.value, rawFlags) || rawFlags < 0 || rawFlags > 255)
                    return fail("flags must be a byte, not '" + w.value + "'");
                continue;
            }
            // A finish's name= sets the name readProgram registers; it follows the same rule as
            // record names.
            if (op.opcode == OP_FINISH && w.key == "name") {
                op.name = w.value;
                if (op.name.empty() || op.name[0] == '#') return fail("a texture name may not be empty or start with #");
                continue;
            }
            // Byte offset of the parameter in `values`, where each colour parameter takes four
            // bytes; e.g. with parameters [colour, count] the count sits at offset 4.
            int offset = 0;
            const OpParam* param = nullptr;
            for (int i = 0; i < spec->paramCount; ++i) {
                if (w.key == spec->params[i].name) {
                    param = &spec->params[i];
                    break;
                }
                offset += spec->params[i].kind == ParamKind::Colour ? 4 : 1;
            }
            // Unknown keys are reported with the operator's own parameter list, or a note that it
            // takes none.
            if (!param) {
                std::string list;
                for (int i = 0; i < spec->paramCount; ++i) list += std::string(list.empty() ? "" : ", ") + spec->params[i].name;
                return fail("'" + std::string(spec->name) + "' has no parameter '" + w.key + "'" +
                            (list.empty() ? " (it takes none)" : " (parameters: " + list + ")"));
            }
            if (param->kind == ParamKind::Colour) {
                uint8_t c[4];
                if (!parseColourText(w.value, c, false))
                    return fail(std::string(param->name) + " must be a colour written #rrggbbaa, not '" + w.value + "'");
                // A colour fills four consecutive slots in the order parseColourText writes them.
                for (int i = 0; i < 4; ++i) values[static_cast<size_t>(offset + i)] = c[i];
                continue;
            }
            int value;
            // Channel and font parameters accept a word from their table or a number 0..255; all
            // other parameters accept only a number 0..255.
            const NameTable* table = param->kind == ParamKind::Channel ? &kChannelNames
                                     : param->kind == ParamKind::Font  ? &kFontNames
                                                                       : nullptr;
            bool parsed = table ? parseEnumText(w.value, *table, 255, value) : false;
            int64_t n;
            // The comma expression first sets `parsed`, then `value`, using 0 when the number did
            // not parse.
            if (!table) parsed = parseIntText(w.value, n) && n >= 0 && n <= 255, value = static_cast<int>(parsed ? n : 0);
            if (!parsed)
                return fail(std::string(param->name) + " must be " + (table ? "one of " + table->list() + " or " : std::string()) +
                            "a number from 0 to 255, not '" + w.value + "'");
            values[static_cast<size_t>(offset)] = value;
        }
        if (op.opcode == OP_TEXT && !haveText) return fail("the text operator needs its text in double quotes");
        // Unwritten parameters take their defaults; a finish's sub-id counts the program's finishes.
        if (op.opcode == OP_FINISH && values[0] < 0) values[0] = finishes;
        // Walks the parameters with the same byte offsets as above; unwritten colour bytes become
        // 0 and other unwritten bytes the parameter's default.
        int offset = 0;
        for (int i = 0; i < spec->paramCount; ++i) {
            int width = spec->params[i].kind == ParamKind::Colour ? 4 : 1;
            for (int b = 0; b < width; ++b)
                if (values[static_cast<size_t>(offset + b)] < 0)
                    values[static_cast<size_t>(offset + b)] = width == 4 ? 0 : spec->params[i].defaultValue;
            offset += width;
        }
        // Slots beyond the operator's counted parameters that were never written (such as a
        // finish's keep byte) become 0.
        for (int x : values) op.params.push_back(static_cast<uint8_t>(x < 0 ? 0 : x));
        // The mode sits in the high nibble and the mask in the low one; e.g. mode 1 with mask 0x5
        // gives 0x15.
        op.flags = static_cast<uint8_t>(rawFlags >= 0 ? rawFlags : (mode << 4) | mask);
        return true;
    }

    // ---- selections ----

    void readSelections() {
        // Each record's rules block holds one rule per line; every line is checked even after an
        // earlier one fails.
        std::vector<Item> items = ctx.gather("selections", "selections");
        for (size_t i = 0; i < items.size(); ++i) {
            const Item& it = items[i];
            Selection s;
            s.where = ctx.at(it);
            ctx.expectKeys(it, {"name", "rules"}, "a selection");
            if (!nameOf(it, s.name, "selection" + std::to_string(i), "selection name")) continue;
            // A duplicate name is reported, but the record is still read and appended, and the
            // name keeps its first position.
            if (define(selections, s.name, it, "selection")) selections[s.name] = static_cast<int>(i);
            Item rules = ctx.child(it, "rules");
            if (rules.node)
                for (const SourceLine& line : blockLines(ctx, rules)) readRule(rules.file, line, s);
            p.selections.push_back(std::move(s));
        }
    }

    // Words may come in any order: a combine word and a kind word (or kind= and combine= as bytes)
    // plus numeric fields, e.g. "add grow face=3 steps=2" gives combine add, kind grow, a=3, b=2.
    // The rule is appended only when the whole line parses; the first error ends the line.
    void readRule(int file, const SourceLine& line, Selection& s) {
        std::vector<LineWord> words;
        std::string err;
        if (!splitLine(line.text, words, err)) return errorAt(file, line.line, err);
        if (words.empty()) return;
        SelectionRule r;
        r.where = ctx.atLine(file, line.line);
        bool haveKind = false, haveCombine = false;
        for (const LineWord& w : words) {
            int value;
            int64_t n;
            // Only the first combine word is taken as the combine mode; a second one falls through
            // and, unless it is also a kind name, is reported as unexpected.
            if (w.key.empty() && kRuleCombineNames.valueOf(w.value, value) && !haveCombine) {
                r.combine = static_cast<uint8_t>(value);
                haveCombine = true;
            } else if (w.key.empty() && kRuleKindNames.valueOf(w.value, value)) {
                r.kind = static_cast<uint8_t>(value);
                haveKind = true;
            } else if (w.key == "kind" || w.key == "combine") {
                if (!parseIntText(w.value, n) || n < 0 || n > 255) return errorAt(file, line.line, w.key + " must be a byte");
                (w.key == "kind" ? r.kind : r.combine) = static_cast<uint8_t>(n);
                (w.key == "kind" ? haveKind : haveCombine) = true;
            } else if (!w.key.empty()) {
                uint16_t* target = nullptr;
                // Each stored field has aliases by rule kind: a is face or range, b is steps or
                // seed, c is picks; any of them is a number 0..65535.
                if (w.key == "a" || w.key == "face" || w.key == "range") target = &r.a;
                if (w.key == "b" || w.key == "steps" || w.key == "seed") target = &r.b;
                if (w.key == "c" || w.key == "picks") target = &r.c;
                if (!target) return errorAt(file, line.line, "unknown rule field '" + w.key + "' (grow: face, steps; random: range, seed, picks)");
                if (!parseIntText(w.value, n) || n < 0 || n > 65535)
                    return errorAt(file, line.line, w.key + " must be a number from 0 to 65535, not '" + w.value + "'");
                *target = static_cast<uint16_t>(n);
            } else {
                return errorAt(file, line.line, "unexpected word '" + w.value + "' in a rule (write: add|remove|toggle grow|random fields)");
            }
        }
        if (!haveKind) return errorAt(file, line.line, "a rule needs its kind: grow or random");
        if (!haveCombine) return errorAt(file, line.line, "a rule needs its combine mode: add, remove or toggle");
        s.rules.push_back(r);
    }

    // ---- models ----

    bool readMatrix(const Item& it, std::array<float, 12>& m) {
        // Fills a 3x4 row-major matrix, each row x, y, z, translation, from either a written
        // matrix of 12 reals or position, scale and rotate. Returns false only when the matrix
        // list has the wrong count; element errors clear ok instead.
        m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
        Item matrix = ctx.child(it, "matrix");
        Item pos = ctx.child(it, "position"), scale = ctx.child(it, "scale"), rot = ctx.child(it, "rotate");
        if (matrix.node) {
            if (pos.node || scale.node || rot.node) error(matrix, "write either matrix or position/scale/rotate, not both");
            std::vector<Item> e = ctx.elements(matrix, "matrix");
            if (e.size() != 12) {
                error(matrix, "a matrix has 12 reals (three rows of x, y, z, translation), not " + std::to_string(e.size()));
                return false;
            }
            for (size_t i = 0; i < 12; ++i)
                if (!readReal(ctx, e[i], kModelRealBytes, false, m[i], "matrix element")) ok = false;
            return true;
        }
        // Defaults give the identity: no translation, unit scale, and a zero angle about the y
        // axis.
        double t[3] = {0, 0, 0}, s[3] = {1, 1, 1}, axis[3] = {0, 1, 0}, angle = 0;
        // Reads each value at full 4-byte precision with no packing warning, allowing "deg" only
        // on the last element when lastAngle is set; the values are packed once, after composing.
        // A scalarText failure has already been reported, so only parse errors are reported here.
        auto vec = [&](const Item& x, double* out, size_t n, bool lastAngle, const char* what) {
            if (!x.node) return;
            std::vector<Item> e = ctx.elements(x, what);
            if (e.size() != n) return error(x, std::string(what) + " needs " + std::to_string(n) + " values");
            for (size_t i = 0; i < n; ++i) {
                std::string text, err;
                float f;
                if (!scalarText(ctx, e[i], text, what) ||
                    !parseRealText(text, 4, lastAngle && i == n - 1, f, err, nullptr)) {
                    if (!err.empty()) error(e[i], err);
                    ok = false;
                    continue;
                }
                out[i] = f;
            }
        };
        vec(pos, t, 3, false, "position");
        vec(scale, s, 3, false, "scale");
        double ra[4] = {0, 1, 0, 0};
        // rotate is an axis and an angle, e.g. [0, 0, 1, 90deg].
        vec(rot, ra, 4, true, "rotate (axis x, y, z and angle)");
        axis[0] = ra[0], axis[1] = ra[1], axis[2] = ra[2], angle = ra[3];
        double len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
        double r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        // A zero-length axis or a zero angle keeps the identity rotation.
        if (len > 0 && angle != 0) {
            // The axis-angle (Rodrigues) rotation matrix for the normalised axis. E.g. axis (0, 0,
            // 1) and 90deg give c = 0, sn = 1, k = 1 and rows [0, -1, 0], [1, 0, 0], [0, 0, 1].
            double x = axis[0] / len, y = axis[1] / len, z = axis[2] / len, c = std::cos(angle), sn = std::sin(angle), k = 1 - c;
            double rr[9] = {x * x * k + c,     x * y * k - z * sn, x * z * k + y * sn, y * x * k + z * sn, y * y * k + c,
                            y * z * k - x * sn, z * x * k - y * sn, z * y * k + x * sn, z * z * k + c};
            for (int i = 0; i < 9; ++i) r[i] = rr[i];
        }
        for (int row = 0; row < 3; ++row) {
            // Each column is multiplied by its scale (the rotation times a diagonal scale, so
            // scaling applies before rotating), and translation goes to column 3; all twelve
            // values are packed to the model's real size.
            for (int col = 0; col < 3; ++col) m[static_cast<size_t>(row * 4 + col)] = packReal(r[row * 3 + col] * s[col], kModelRealBytes);
            m[static_cast<size_t>(row * 4 + 3)] = packReal(t[row], kModelRealBytes);
        }
        return true;
    }

    // A mesh is named either by "#N" with N in 0..65535 (a sub part is ignored) or by the name of
    // a mesh read earlier in the same model, so forward references by name fail.
    bool meshRef(const Item& it, const std::map<std::string, uint16_t>& earlier, uint16_t& id, const char* what) {
        std::string text;
        if (!scalarText(ctx, it, text, what)) return ok = false;
        int64_t raw, sub;
        if (rawRef(text, raw, sub)) {
            if (raw < 0 || raw > 65535) {
                error(it, std::string(what) + " '" + text + "' is out of range");
                return false;
            }
            id = static_cast<uint16_t>(raw);
            return true;
        }
        auto f = earlier.find(text);
        if (f == earlier.end()) {
            error(it, std::string(what) + " '" + text + "' is not a mesh defined earlier in this model");
            return false;
        }
        id = f->second;
        return true;
    }

    // Sets the bit only when the key is present and reads as true; a false or absent key leaves
    // flags unchanged.
    void flagBit(const Item& rec, const char* key, uint32_t bit, uint32_t& flags) {
        Item x = ctx.child(rec, key);
        bool b = false;
        if (x.node && readBool(ctx, x, b, key) && b) flags |= bit;
        else if (x.node && !b) {}
    }

    // Each written optional byte also sets its own presence bit: repeat_u, repeat_v, offset_u and
    // offset_v use bits kFirstOptionalBit + 0..3, and the colour bytes + 4..7. Deform records stop
    // before the colour.
    void optionalBytes(const Item& rec, MeshRecord& m, bool deform) {
        const char* keys[4] = {"repeat_u", "repeat_v", "offset_u", "offset_v"};
        for (int b = 0; b < 4; ++b) {
            Item x = ctx.child(rec, keys[b]);
            if (!x.node) continue;
            if (readIntAs(ctx, x, 0, 255, m.optional[static_cast<size_t>(b)], keys[b])) m.flags |= 1u << (kFirstOptionalBit + b);
            else ok = false;
        }
        if (deform) return;
        Item colour = ctx.child(rec, "colour");
        if (!colour.node) return;
        // A colour written as one scalar sets all four bytes and all four presence bits.
        if (colour.node.IsScalar()) {
            uint8_t c[4];
            if (!readColour(ctx, colour, c, false, "colour")) return void(ok = false);
            for (int i = 0; i < 4; ++i) {
                m.optional[static_cast<size_t>(4 + i)] = c[i];
                m.flags |= 1u << (kFirstOptionalBit + 4 + i);
            }
            return;
        }
        std::vector<Item> e = ctx.elements(colour, "colour");
        if (e.size() != 4) return error(colour, "colour is #rrggbbaa or a list of four bytes (~ for a channel left alone)");
        // In list form ~ leaves a channel unset; e.g. [255, ~, ~, 128] sets only the presence bits
        // for bytes 4 and 7.
        for (int i = 0; i < 4; ++i) {
            if (e[static_cast<size_t>(i)].node.IsNull()) continue;
            if (readIntAs(ctx, e[static_cast<size_t>(i)], 0, 255, m.optional[static_cast<size_t>(4 + i)], "colour byte"))
                m.flags |= 1u << (kFirstOptionalBit + 4 + i);
            else
                ok = false;
        }
    }

    // The value is OR'ed into the flags as written, so it can set any bit, including ones other
    // fields already set.
    void extraFlags(const Item& rec, MeshRecord& m) {
        Item x = ctx.child(rec, "flags_extra");
        uint32_t extra = 0;
        if (x.node && readIntAs(ctx, x, 0, 0xFFFFFFFFll, extra, "flags_extra")) m.flags |= extra;
    }

    // Reads the fields a shape record shares (matrix, the six boolean flags in bits 0..5, blend,
    // textures, shading, optional bytes, cull, extra flags), then the kind's own parameters sized
    // by the variant's parameter spec.
    void readShape(const Item& rec, MeshRecord& m, const std::map<std::string, uint16_t>& earlier) {
        readMatrix(rec, m.matrix);
        const char* bools[6] = {"wireframe", "flip_normals", "flip_u", "flip_v", "swap_uv", "depth_pass"};
        for (int b = 0; b < 6; ++b) flagBit(rec, bools[b], 1u << b, m.flags);
        Item blend = ctx.child(rec, "blend");
        if (blend.node) {
            std::vector<Item> e = ctx.elements(blend, "blend");
            int src = 0, dst = 0;
            // Source and destination are looked up by name or taken as numbers up to 15 and 7, and
            // placed at their own shifts.
            if (e.size() != 2) error(blend, "blend is [source, destination]");
            else if (readEnum(ctx, e[0], kBlendSourceNames, 15, src, "blend source") &&
                     readEnum(ctx, e[1], kBlendDestNames, 7, dst, "blend destination"))
                m.flags |= (static_cast<uint32_t>(src) << kBlendSourceShift) | (static_cast<uint32_t>(dst) << kBlendDestShift);
            else ok = false;
        } else {
            m.flags |= kDefaultBlend << kBlendSourceShift;  // [one, zero]: drawn opaque
        }
        Item tex = ctx.child(rec, "texture");
        if (tex.node) {
            uint8_t sub = 0;
            // A mesh stores only sub-ids up to kSubIdMask; a larger one is reported, and the
            // masked bits are still written.
            if (textureRef(tex, m.textureId, sub, "texture")) {
                if (sub > kSubIdMask) error(tex, "texture '" + tex.node.Scalar() + "' has sub-id " + std::to_string(sub) + "; a mesh can use sub-ids 0-7 only");
                m.flags |= SHAPE_TEXTURE | ((sub & kSubIdMask) << kTextureSubIdShift);
            }
        }
        Item env = ctx.child(rec, "env_map");
        if (env.node) {
            uint8_t sub = 0;
            if (textureRef(env, m.envMapId, sub, "env_map")) {
                if (sub > kSubIdMask) error(env, "texture '" + env.node.Scalar() + "' has sub-id " + std::to_string(sub) + "; a mesh can use sub-ids 0-7 only");
                m.flags |= SHAPE_ENV_MAP | ((sub & kSubIdMask) << kEnvMapSubIdShift);
            }
        }
        Item shading = ctx.child(rec, "shading");
        uint32_t sh = 0;
        // shading is 0..3, placed at the shading override shift; absent means 0.
        if (shading.node && readIntAs(ctx, shading, 0, 3, sh, "shading")) m.flags |= sh << kShadingOverrideShift;
        optionalBytes(rec, m, false);
        Item cull = ctx.child(rec, "cull");
        int render = 0;
        if (cull.node && readEnum(ctx, cull, kCullNames, 255, render, "cull")) m.renderByte = static_cast<uint8_t>(render);
        extraFlags(rec, m);
        ShapeParamSpec spec = shapeParamSpec(m.kind, v);
        m.shapeParams.assign(static_cast<size_t>(shapeParamBytes(m.kind, v)), 0);
        // A loft with two parameters names two earlier meshes (path, then section), each stored as
        // a 16-bit id low byte first; e.g. id 0x0102 becomes bytes 02 01. A missing or unresolved
        // reference is stored as 0.
        if (m.kind == MESH_LOFT && spec.count == 2) {
            for (int i = 0; i < 2; ++i) {
                Item x = ctx.child(rec, spec.names[i]);
                uint16_t id = 0;
                if (!x.node) error(rec, std::string("a loft needs its ") + spec.names[i]);
                else meshRef(x, earlier, id, i == 0 ? "loft path" : "loft section");
                m.shapeParams[static_cast<size_t>(2 * i)] = static_cast<uint8_t>(id & 0xFF);
                m.shapeParams[static_cast<size_t>(2 * i + 1)] = static_cast<uint8_t>(id >> 8);
            }
            return;
        }
        size_t at = 0;
        for (int i = 0; i < spec.count; ++i) {
            Item x = ctx.child(rec, spec.names[i]);
            // Only an arc's second parameter is two bytes wide (0..65535, low byte first); every
            // other parameter is one byte 0..255. A missing parameter is reported and stored as 0.
            bool wide = m.kind == MESH_ARC && i == 1;
            int64_t value = 0;
            if (x.node && !readInt(ctx, x, 0, wide ? 65535 : 255, value, spec.names[i])) ok = false;
            if (!x.node) error(rec, std::string("a ") + kMeshKindNames.nameOf(m.kind) + " needs " + spec.names[i]);
            m.shapeParams[at++] = static_cast<uint8_t>(value & 0xFF);
            if (wide) m.shapeParams[at++] = static_cast<uint8_t>(value >> 8);
        }
    }

    void readModels() {
        // Mesh names live in a map per model, so they are local to their model; meshes may only
        // refer to meshes listed before them.
        std::vector<Item> items = ctx.gather("models", "models");
        for (size_t i = 0; i < items.size(); ++i) {
            const Item& it = items[i];
            ModelProgram model;
            model.where = ctx.at(it);
            ctx.expectKeys(it, {"name", "id", "meshes"}, "a model");
            if (!nameOf(it, model.name, "model" + std::to_string(i), "model name")) continue;
            // The default model id is the record's position; an explicit id in 0..255 replaces it.
            model.id = static_cast<uint8_t>(i);
            if (ctx.child(it, "id").node && !readIntAs(ctx, ctx.child(it, "id"), 0, 255, model.id, "model id")) ok = false;
            if (define(models, model.name, it, "model")) models[model.name] = {model.id, model.where};
            std::map<std::string, uint16_t> earlier;
            std::vector<Item> meshes = ctx.elements(ctx.child(it, "meshes"), "meshes");
            for (size_t j = 0; j < meshes.size(); ++j) {
                MeshRecord m;
                // readMesh returns false only for records it cannot classify (not a mapping, no or
                // bad kind, bad name); those are dropped, while records with other errors are
                // still kept.
                if (readMesh(meshes[j], m, j, earlier)) model.records.push_back(std::move(m));
            }
            p.models.push_back(std::move(model));
        }
    }

    // The kind picks a record layout for the variant, and the layout decides which keys are
    // accepted and which readers fill the record.
    bool readMesh(const Item& rec, MeshRecord& m, size_t index, std::map<std::string, uint16_t>& earlier) {
        m.where = ctx.at(rec);
        if (!rec.node.IsMap()) {
            error(rec, "a mesh record must be a mapping of fields");
            return false;
        }
        int kind;
        Item kindItem = ctx.child(rec, "kind");
        if (!kindItem.node) {
            error(rec, "a mesh record needs its kind (" + kMeshKindNames.list() + ")");
            return false;
        }
        if (!readEnum(ctx, kindItem, kMeshKindNames, 255, kind, "mesh kind")) return ok = false;
        m.kind = static_cast<uint8_t>(kind);
        if (!nameOf(rec, m.name, "mesh" + std::to_string(index), "mesh name")) return false;
        RecordLayout layout = recordLayout(m.kind, v);
        // Relies on the modifier kinds having consecutive values from subdivide-linear to relax.
        bool modifierKind = m.kind >= MOD_SUBDIVIDE_LINEAR && m.kind <= MOD_RELAX;
        // marlin reads these kinds as plain shape records (empty meshes); only the number says so.
        if (v == Variant::Marlin && (m.kind == MESH_EXPLICIT || modifierKind) && kindItem.node.Scalar() == kMeshKindNames.nameOf(m.kind))
            error(kindItem, std::string("mesh kind '") + kMeshKindNames.nameOf(m.kind) + "' does not exist in marlin");
        // Mesh ids default to the position plus one, so the first mesh is 1; deform and repeat
        // records reset the id to 0 below.
        uint16_t autoId = static_cast<uint16_t>(index + 1);
        m.id = autoId;
        Item id = ctx.child(rec, "id");
        if (id.node && !readIntAs(ctx, id, 0, 65535, m.id, "mesh id")) ok = false;
        switch (layout) {
        case RecordLayout::ExplicitShape:
        case RecordLayout::Shape: {
            // Keys every shape accepts; the kind's own parameter names, and for explicit meshes
            // vertices and faces, are added below.
            std::vector<const char*> keys = {"name", "kind", "id", "matrix", "position", "scale", "rotate", "texture",
                                             "env_map", "wireframe", "flip_normals", "flip_u", "flip_v", "swap_uv",
                                             "depth_pass", "blend", "shading", "repeat_u", "repeat_v", "offset_u",
                                             "offset_v", "colour", "cull", "flags_extra"};
            ShapeParamSpec spec = shapeParamSpec(m.kind, v);
            for (int i = 0; i < spec.count; ++i) keys.push_back(spec.names[i]);
            if (layout == RecordLayout::ExplicitShape) {
                keys.push_back("vertices");
                keys.push_back("faces");
            }
            checkKeyList(rec, keys, "this mesh record");
            // Explicit geometry is read before the shape fields.
            if (layout == RecordLayout::ExplicitShape) readGeometry(rec, m);
            readShape(rec, m, earlier);
            break;
        }
        case RecordLayout::Group: {
            checkKeyList(rec, {"name", "kind", "id", "matrix", "position", "scale", "rotate", "members"}, "a group");
            readMatrix(rec, m.matrix);
            // Members are references to earlier meshes in this model; more than 255 are reported.
            for (const Item& x : ctx.elements(ctx.child(rec, "members"), "members")) {
                uint16_t member;
                if (meshRef(x, earlier, member, "group member")) m.members.push_back(member);
            }
            if (m.members.size() > 255) error(rec, "a group has at most 255 members");
            break;
        }
        case RecordLayout::TextureDeform: {
            checkKeyList(rec, {"name", "kind", "target", "texture", "type", "channel", "select", "selection", "last_rule",
                               "values", "flip_u", "flip_v", "swap_uv", "repeat_u", "repeat_v", "offset_u", "offset_v",
                               "flags_extra"},
                         "a texture deform");
            // A texture deform carries no id of its own; it acts on its target mesh.
            m.id = 0;
            readTarget(rec, m, earlier);
            flagBit(rec, "flip_u", SHAPE_FLIP_U, m.flags);
            flagBit(rec, "flip_v", SHAPE_FLIP_V, m.flags);
            flagBit(rec, "swap_uv", SHAPE_SWAP_UV, m.flags);
            optionalBytes(rec, m, true);
            extraFlags(rec, m);
            Item tex = ctx.child(rec, "texture");
            uint8_t sub = 0;
            if (!tex.node) error(rec, "a texture deform needs its texture");
            else if (textureRef(tex, m.textureId, sub, "texture")) {
                if (sub > kSubIdMask) error(tex, "a texture deform can use sub-ids 0-7 only");
                // Only the sub-id is placed here; a deform does not set SHAPE_TEXTURE.
                m.flags |= (sub & kSubIdMask) << kTextureSubIdShift;
            }
            int value = 0;
            Item type = ctx.child(rec, "type");
            if (!type.node) error(rec, "a texture deform needs its type (scale, rotate or translate)");
            else if (readEnum(ctx, type, kDeformTypeNames, 255, value, "deform type")) m.deformType = static_cast<uint8_t>(value);
            Item channel = ctx.child(rec, "channel");
            if (channel.node && readEnum(ctx, channel, kDeformChannelNames, 255, value, "deform channel")) m.deformChannel = static_cast<uint8_t>(value);
            Item select = ctx.child(rec, "select");
            if (select.node && readEnum(ctx, select, kDeformSelectNames, 255, value, "selection mode")) m.selectMode = static_cast<uint8_t>(value);
            Item selection = ctx.child(rec, "selection");
            if (selection.node) {
                std::string text;
                int64_t raw, sub2;
                if (scalarText(ctx, selection, text, "selection")) {
                    // A selection is "#N" with N in 0..255 or a name from the selections table; a
                    // raw reference outside that range is looked up as a name.
                    if (rawRef(text, raw, sub2) && raw >= 0 && raw <= 255) m.selectionIndex = static_cast<uint8_t>(raw);
                    else if (selections.count(text)) m.selectionIndex = static_cast<uint8_t>(selections[text]);
                    else error(selection, "unknown selection '" + text + "'");
                }
            }
            Item last = ctx.child(rec, "last_rule");
            // In marlin last_rule is a byte 0..255 with default 0; otherwise it is a signed byte
            // -128..127 with default -1, stored in two's complement, so -1 becomes 0xFF.
            int64_t lr = v == Variant::Marlin ? 0 : -1;
            if (last.node && !readInt(ctx, last, v == Variant::Marlin ? 0 : -128, v == Variant::Marlin ? 255 : 127, lr, "last_rule")) ok = false;
            m.lastRule = static_cast<uint8_t>(lr);
            Item values = ctx.child(rec, "values");
            std::vector<Item> e = ctx.elements(values, "values");
            // The deform type fixes how many values it takes; for rotate the fourth value is an
            // angle and may be written in degrees.
            size_t want = static_cast<size_t>(deformValueCount(m.deformType));
            if (e.size() != want)
                error(values.node ? values : rec, "this deform type takes " + std::to_string(want) + " values, not " + std::to_string(e.size()));
            for (size_t k = 0; k < e.size() && k < want; ++k) {
                float f;
                if (readReal(ctx, e[k], kModelRealBytes, m.deformType == DEFORM_ROTATE && k == 3, f, "deform value")) m.deformValues.push_back(f);
                else ok = false;
            }
            // A short list is padded with zeros and extra values are not read, so deformValues
            // always holds exactly the wanted count.
            m.deformValues.resize(want, 0.0f);
            break;
        }
        case RecordLayout::Repeat: {
            checkKeyList(rec, {"name", "kind", "target", "repeat"}, "a subdivide or relax record");
            m.id = 0;
            readTarget(rec, m, earlier);
            Item rep = ctx.child(rec, "repeat");
            // repeat defaults to 1 and accepts 0..255.
            m.repeat = 1;
            if (rep.node && !readIntAs(ctx, rep, 0, 255, m.repeat, "repeat")) ok = false;
            break;
        }
        }
        // Only shapes and groups enter the name table, so modifiers and deforms cannot be named as
        // targets or members. A duplicate name is reported and the later record then replaces the
        // earlier in the table.
        if (layout == RecordLayout::Shape || layout == RecordLayout::ExplicitShape || layout == RecordLayout::Group) {
            if (earlier.count(m.name)) error(rec, "duplicate mesh name '" + m.name + "' in this model");
            earlier[m.name] = m.id;
        }
        return true;
    }

    // Reports every key of the record not in the list, located at the key itself, with the full
    // list of fields; used where the accepted keys depend on the kind or type.
    void checkKeyList(const Item& rec, const std::vector<const char*>& keys, const char* what) {
        for (auto kv : rec.node) {
            std::string key = kv.first.Scalar();
            bool known = false;
            for (const char* k : keys) known = known || key == k;
            if (!known) {
                std::string list;
                for (const char* k : keys) list += std::string(list.empty() ? "" : ", ") + k;
                error({kv.first, rec.file}, "unknown field '" + key + "' in " + what + " (fields: " + list + ")");
            }
        }
    }

    void readTarget(const Item& rec, MeshRecord& m, const std::map<std::string, uint16_t>& earlier) {
        Item target = ctx.child(rec, "target");
        // A modifier without a target is reported and keeps targetId unchanged.
        if (!target.node) return error(rec, "a modifier needs its target mesh");
        meshRef(target, earlier, m.targetId, "modifier target");
    }

    // Each vertex is [x, y, z, nx, ny, nz, u, v]: three reals packed to the model's real size,
    // then five signed bytes -128..127. Each face is three signed 16-bit indices. Malformed
    // vertices or faces are reported and left out.
    void readGeometry(const Item& rec, MeshRecord& m) {
        for (const Item& x : ctx.elements(ctx.child(rec, "vertices"), "vertices")) {
            std::vector<Item> e = ctx.elements(x, "vertex");
            if (e.size() != 8) {
                error(x, "a vertex is [x, y, z, nx, ny, nz, u, v] (normal and texture bytes are -127..127, / 127)");
                continue;
            }
            Vertex vert;
            float* xyz[3] = {&vert.x, &vert.y, &vert.z};
            for (int i = 0; i < 3; ++i)
                if (!readReal(ctx, e[static_cast<size_t>(i)], kModelRealBytes, false, *xyz[i], "vertex position")) ok = false;
            int8_t* bytes[5] = {&vert.nx, &vert.ny, &vert.nz, &vert.u, &vert.v};
            for (int i = 0; i < 5; ++i)
                if (!readIntAs(ctx, e[static_cast<size_t>(3 + i)], -128, 127, *bytes[i], "vertex normal or texture byte")) ok = false;
            m.vertices.push_back(vert);
        }
        for (const Item& x : ctx.elements(ctx.child(rec, "faces"), "faces")) {
            std::vector<Item> e = ctx.elements(x, "face");
            if (e.size() != 3) {
                error(x, "a face is [a, b, c], three vertex indices");
                continue;
            }
            std::array<int16_t, 3> f{};
            for (int i = 0; i < 3; ++i)
                if (!readIntAs(ctx, e[static_cast<size_t>(i)], -32768, 32767, f[static_cast<size_t>(i)], "face index")) ok = false;
            m.faces.push_back(f);
        }
        // Both counts are limited to 32767.
        if (m.vertices.size() > 32767 || m.faces.size() > 32767) error(rec, "an explicit mesh has at most 32767 vertices and faces");
    }

    // ---- worlds ----

    bool readCurve(const Item& it, Curve& c, bool step, bool angle = false) {
        // Reset first, so a curve that fails part way does not keep an earlier curve's keys.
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
        c.mode = CURVE_LINEAR;
        size_t k = 0;
        // An optional first bare word without a colon names the curve mode; otherwise the mode
        // stays linear, e.g. "0:1 2.5:3" is a linear curve with two keys.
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
            // Times are packed to 2 bytes; a loss larger than half a unit of the last written
            // digit gives a warning, not an error.
            if (!parseRealText(w.substr(0, colon), 2, false, t, err, &warn)) {
                error(it, "curve key time: " + err);
                return false;
            }
            if (!warn.empty()) ctx.warning(it, "curve key time: " + warn);
            warn.clear();
            // Step curves store whole bytes 0..255 as values; other curves store 2-byte reals,
            // angles allowed where the caller asks.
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
        // The key count is stored in one byte; a longer curve is reported but its keys are kept.
        if (c.times.size() > 255) error(it, "a curve has at most 255 keys");
        return true;
    }

    void readWorlds() {
        std::vector<Item> items = ctx.gather("worlds", "worlds");
        // Names and ids first: objects may instance worlds later in the section.
        for (size_t i = 0; i < items.size(); ++i) {
            World w;
            w.where = ctx.at(items[i]);
            if (!nameOf(items[i], w.name, "world" + std::to_string(i), "world name")) continue;
            // World ids default to the position and accept 0..65535; they are fixed here, before
            // any object refers to them.
            w.id = static_cast<uint16_t>(i);
            Item id = ctx.child(items[i], "id");
            if (id.node && !readIntAs(ctx, id, 0, 65535, w.id, "world id")) ok = false;
            if (define(worlds, w.name, items[i], "world")) worlds[w.name] = {p.worlds.size(), w.where};
            p.worlds.push_back(std::move(w));
        }
        // The second pass pairs the i-th gathered item with p.worlds[i].
        for (size_t i = 0; i < items.size() && i < p.worlds.size(); ++i) readWorld(items[i], p.worlds[i]);
    }

    void readWorld(const Item& it, World& w) {
        ctx.expectKeys(it, {"name", "id", "lights", "cameras", "clips", "objects"}, "a world");
        for (const Item& x : ctx.elements(ctx.child(it, "lights"), "lights")) readLight(x, w);
        // Camera names are local to their world; a duplicate is reported and the name then points
        // at the later camera.
        std::map<std::string, int> cameraNames;
        std::vector<Item> cams = ctx.elements(ctx.child(it, "cameras"), "cameras");
        for (size_t i = 0; i < cams.size(); ++i) {
            Camera cam;
            cam.where = ctx.at(cams[i]);
            ctx.expectKeys(cams[i], {"name", "id", "eye_x", "eye_y", "eye_z", "target_x", "target_y", "target_z", "roll", "fov"},
                           "a camera");
            if (!nameOf(cams[i], cam.name, "camera" + std::to_string(i), "camera name")) continue;
            if (cameraNames.count(cam.name)) error(cams[i], "duplicate camera name '" + cam.name + "'");
            cameraNames[cam.name] = static_cast<int>(i);
            cam.id = static_cast<uint8_t>(i);
            Item id = ctx.child(cams[i], "id");
            if (id.node && !readIntAs(ctx, id, 0, 255, cam.id, "camera id")) ok = false;
            // The eight curves are stored in this fixed order; absent curves keep their default.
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
        std::map<std::string, std::pair<int, int>> objectNames;  // name -> (id, index)
        for (size_t i = 0; i < objs.size(); ++i) {
            WorldObject o;
            if (!nameOf(objs[i], o.name, "object" + std::to_string(i), "object name")) continue;
            // Object ids default to the position and accept 0..65535. Names and ids are collected
            // for every object first, so a parent can be named before it appears.
            o.id = static_cast<uint16_t>(i);
            Item id = ctx.child(objs[i], "id");
            if (id.node && !readIntAs(ctx, id, 0, 65535, o.id, "object id")) ok = false;
            if (objectNames.count(o.name)) error(objs[i], "duplicate object name '" + o.name + "' in this world");
            objectNames[o.name] = {o.id, static_cast<int>(i)};
            w.objects.push_back(std::move(o));
        }
        for (size_t i = 0; i < objs.size() && i < w.objects.size(); ++i) readObject(objs[i], w, w.objects[i], objectNames);
        if (w.lights.size() > 255 || w.cameras.size() > 255 || w.objects.size() > 65535)
            error(it, "too many lights, cameras or objects for the format");
    }

    // Light slots default to the number of lights read so far in this world. Colours are read as
    // "#rrggbb" without alpha.
    void readLight(const Item& it, World& w) {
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
        // A position w other than 0 stores attenuation, defaulting to [1, 0, 0]; with w equal to 0
        // writing attenuation is an error.
        if (l.position[3] != 0) {
            l.attenuation = {1, 0, 0};
            reals("attenuation", l.attenuation.data(), 3, false);
        } else if (ctx.child(it, "attenuation").node) {
            error(ctx.child(it, "attenuation"), "attenuation is only stored for a light whose position w is not 0");
        }
        Item cutoff = ctx.child(it, "cutoff");
        if (cutoff.node && !readReal(ctx, cutoff, kWorldRealBytes, false, l.cutoff, "cutoff")) ok = false;
        // Only a cutoff other than kSpotCutoffNone stores a direction, which is then required, and
        // an optional exponent.
        if (l.cutoff != kSpotCutoffNone) {
            reals("direction", l.direction.data(), 3, true);
            Item ex = ctx.child(it, "exponent");
            if (ex.node && !readReal(ctx, ex, kWorldRealBytes, false, l.exponent, "exponent")) ok = false;
        } else if (ctx.child(it, "direction").node || ctx.child(it, "exponent").node) {
            error(it, "a light with cutoff 180 is no spot light and stores no direction or exponent");
        }
        w.lights.push_back(l);
    }

    void readObject(const Item& it, World& w, WorldObject& o, const std::map<std::string, std::pair<int, int>>& names) {
        o.where = ctx.at(it);
        ctx.expectKeys(it, {"name", "id", "kind", "parent", "model", "world", "target_id", "position", "scale", "rotation",
                            "texture", "blend", "trails", "sprites", "trail_length", "trail_step", "flags_extra", "life",
                            "life_spread", "rate", "count", "start_colour", "start_spread", "end_colour", "end_spread",
                            "param_a", "param_b", "size", "param_c", "spin", "fade", "clips"},
                       "an object");
        // An absent kind leaves kind 0.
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
                // A parent is "#N" in the signed 16-bit range or an object name in this world. For
                // a name, marlin stores the object's position in the world's list and other
                // variants its id; e.g. an object at position 2 with id 40 gives 2 or 40.
                if (rawRef(text, raw, sub) && raw >= -32768 && raw <= 32767) o.parent = static_cast<int16_t>(raw);
                else if (names.count(text)) {
                    auto [id, index] = names.at(text);
                    o.parent = static_cast<int16_t>(v == Variant::Marlin ? index : id);
                } else error(parent, "unknown parent object '" + text + "' in this world");
            }
        }
        // model, world and target_id all write targetId, read in that order, so a written
        // target_id replaces what a model or world name gave.
        Item model = ctx.child(it, "model"), world = ctx.child(it, "world"), target = ctx.child(it, "target_id");
        if (model.node) {
            std::string text;
            int64_t raw, sub;
            if (scalarText(ctx, model, text, "model")) {
                if (rawRef(text, raw, sub) && raw >= -128 && raw <= 127) o.targetId = static_cast<int8_t>(raw);
                else if (models.count(text)) {
                    // A model name resolves through the models table; only ids 0..127 fit the
                    // signed byte, larger ones are reported.
                    uint8_t id = models[text].first;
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
        if (o.kind == OBJ_MODEL && !model.node && !target.node) error(it, "a model object needs its model");
        if (o.kind == OBJ_WORLD && !world.node && !target.node) error(it, "a world object needs its world");
        // For position and scale each non-null component sets its own presence bit, firstBit << k;
        // e.g. position [~, 2, ~] sets only the bit for y. A rotation is stored whole under one
        // bit, so every component must be written.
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
            if (textureRef(tex, o.textureId, sub, "texture")) {
                // Objects store sub-ids 0..7 with a texture presence bit.
                if (sub > 7) error(tex, "an object can use texture sub-ids 0-7 only");
                o.flags |= OBJ_FLAG_TEXTURE | ((sub & 7u) << OBJ_FLAG_TEXTURE_SUB_SHIFT);
            }
        }
        Item blend = ctx.child(it, "blend");
        if (blend.node) {
            std::vector<Item> e = ctx.elements(blend, "blend");
            int src = 0, dst = 0;
            if (e.size() != 2) error(blend, "blend is [source, destination]");
            else if (readEnum(ctx, e[0], kBlendSourceNames, 15, src, "blend source") &&
                     readEnum(ctx, e[1], kBlendDestNames, 7, dst, "blend destination"))
                o.flags |= (static_cast<uint32_t>(src) << OBJ_FLAG_BLEND_SRC_SHIFT) | (static_cast<uint32_t>(dst) << OBJ_FLAG_BLEND_DST_SHIFT);
            else ok = false;
        } else if (objectIsEmitter(o.kind)) {
            o.flags |= kDefaultBlend << OBJ_FLAG_BLEND_SRC_SHIFT;  // [one, zero]: drawn opaque
        }
        bool b;
        if (ctx.child(it, "trails").node && readBool(ctx, ctx.child(it, "trails"), b, "trails") && b) o.flags |= OBJ_FLAG_TRAILS;
        if (ctx.child(it, "sprites").node && readBool(ctx, ctx.child(it, "sprites"), b, "sprites") && b) o.flags |= OBJ_FLAG_SPRITES;
        uint32_t n;
        // Trail length and step are 1..16 stored minus one, so 16 becomes 15 in its field.
        if (ctx.child(it, "trail_length").node && readIntAs(ctx, ctx.child(it, "trail_length"), 1, 16, n, "trail_length"))
            o.flags |= (n - 1) << OBJ_FLAG_TRAIL_LENGTH_SHIFT;
        if (ctx.child(it, "trail_step").node && readIntAs(ctx, ctx.child(it, "trail_step"), 1, 16, n, "trail_step"))
            o.flags |= (n - 1) << OBJ_FLAG_TRAIL_STEP_SHIFT;
        uint32_t extra = 0;
        if (ctx.child(it, "flags_extra").node && readIntAs(ctx, ctx.child(it, "flags_extra"), 0, 0xFFFFFFFFll, extra, "flags_extra"))
            o.flags |= extra;
        bool emitter = objectIsEmitter(o.kind), effector = objectIsEffector(o.kind);
        const char* particleKeys[] = {"life", "life_spread", "rate", "count", "start_colour", "start_spread",
                                      "end_colour", "end_spread", "size", "param_c", "spin", "fade"};
        // Particle fields are reported on non-emitters; param_a and param_b are also allowed on
        // effectors.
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
            // The spreads are stored in byte 4 of each colour array, after the four colour bytes.
            if (ctx.child(it, "start_spread").node) readIntAs(ctx, ctx.child(it, "start_spread"), 0, 255, o.startColour[4], "start_spread");
            if (ctx.child(it, "end_spread").node) readIntAs(ctx, ctx.child(it, "end_spread"), 0, 255, o.endColour[4], "end_spread");
        }
        // The six reals go to o.reals in this order; effectors store only the first two, emitters
        // all six.
        const char* realKeys[kEmitterRealCount] = {"param_a", "param_b", "size", "param_c", "spin", "fade"};
        for (int k = 0; k < kEmitterRealCount; ++k) {
            Item x = ctx.child(it, realKeys[k]);
            if (x.node && (emitter || (effector && k < 2))) readReal(ctx, x, kWorldRealBytes, false, o.reals[static_cast<size_t>(k)], realKeys[k]);
        }
        std::vector<Item> clips = ctx.elements(ctx.child(it, "clips"), "clips");
        // The world's clip count bounds each object's clip list; clips past that count are
        // reported and not read.
        if (clips.size() > w.clipCount)
            error(ctx.child(it, "clips"), "the object has " + std::to_string(clips.size()) + " clips but its world has " +
                                             std::to_string(w.clipCount) + " (set the world's clips)");
        uint8_t order[kClipCurveCount];
        // The order lists which curves this object kind carries in this variant, as indices into
        // clipKeys, and count says how many.
        int count = clipCurveOrder(v, o.kind, order);
        static const char* const clipKeys[kClipCurveCount] = {
            "emit_rate", "size", "colour_r", "colour_g", "colour_b", "colour_a", "position_x", "position_y", "position_z",
            "scale_x", "scale_y", "scale_z", "rotation_w", "rotation_x", "rotation_y", "rotation_z", "sub_clip", "sub_time"};
        // Each object gets one entry per world clip: a missing or ~ entry gives an empty clip, and
        // an entry that is not a mapping is reported and gets no entry.
        for (size_t c = 0; c < w.clipCount; ++c) {
            Clip clip;
            if (c < clips.size()) {
                const Item& ci = clips[c];
                if (ci.node.IsNull()) {
                    o.clips.push_back(std::move(clip));
                    continue;
                }
                if (!ci.node.IsMap()) {
                    error(ci, "a clip must be a mapping of curves");
                    continue;
                }
                for (auto kv : ci.node) {
                    std::string key = kv.first.Scalar();
                    int curve = -1;
                    for (int k = 0; k < kClipCurveCount; ++k)
                        if (key == clipKeys[k]) curve = k;
                    bool carried = false;
                    for (int k = 0; k < count; ++k) carried = carried || order[k] == curve;
                    // Unknown curve names are reported with only the curves this kind carries;
                    // known curves the kind lacks get their own error.
                    if (curve < 0) {
                        std::string list;
                        for (int k = 0; k < count; ++k) list += std::string(list.empty() ? "" : ", ") + clipKeys[order[k]];
                        error({kv.first, ci.file}, "unknown curve '" + key + "' in a clip (curves: " + list + ")");
                        continue;
                    }
                    if (!carried) {
                        error({kv.first, ci.file}, "a " + std::string(kObjectKindNames.nameOf(o.kind) ? kObjectKindNames.nameOf(o.kind) : "object") +
                                                       " object has no '" + key + "' curve in " + variantName(v));
                        continue;
                    }
                    // Curves flagged as step by clipCurveIsStep take byte values; others take
                    // reals.
                    readCurve({kv.second, ci.file}, clip.curves[static_cast<size_t>(curve)], clipCurveIsStep(curve));
                }
            }
            o.clips.push_back(std::move(clip));
        }
    }

    // ---- events ----

    void readEvents() {
        // Events are appended in include order, with no sorting by time.
        std::vector<Item> items = ctx.gather("events", "events");
        for (const Item& it : items) readEvent(it);
        // The count must fit 16 bits; the error is reported at the section's location.
        if (p.events.size() > 65535) ctx.d.error(p.eventsWhere, "more than 65535 events");
    }

    // Resolves a world for an event: "#N" with N in 0..255 also looks up the world with that id,
    // leaving *world null if none has it (a raw id is still accepted); a name must be known and
    // its id fit a byte. The world, when found, is used for camera names.
    bool worldRef(const Item& it, uint8_t& id, const World** world) {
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
            for (const World& w : p.worlds)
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

    void rect(const Item& it, const char* key, std::array<int16_t, 4>& out) {
        // Starts from the default rectangle, so an absent or wrong-length list leaves it in place.
        out = kDefaultRect;
        Item x = ctx.child(it, key);
        if (!x.node) return;
        std::vector<Item> e = ctx.elements(x, key);
        if (e.size() != 4) return error(x, std::string(key) + " is [left, top, right, bottom] in 800 x 600 units");
        for (size_t k = 0; k < 4; ++k)
            if (!readIntAs(ctx, e[k], -32768, 32767, out[k], key)) ok = false;
    }

    // Source and destination factors default to 1; each is a name from the GL blend table or any
    // 32-bit number, written as four bytes low byte first at `at` and `at + 4`, e.g. 0x01020304
    // becomes 04 03 02 01. A bad factor is reported and keeps its default.
    void blendPair(const Item& it, std::vector<uint8_t>& params, int at) {
        Item x = ctx.child(it, "blend");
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

    // Writes the four colour bytes at `at`; an optional absent colour leaves the zeros.
    void colourField(const Item& it, const char* key, std::vector<uint8_t>& params, int at, bool required) {
        Item x = ctx.child(it, key);
        if (!x.node) {
            if (required) error(it, std::string("this event needs its ") + key + " colour");
            return;
        }
        if (!readColour(ctx, x, &params[static_cast<size_t>(at)], false, key)) ok = false;
    }

    // A signed range stores two's complement, so target -1 becomes 0xFF; an absent field stores
    // its default.
    void byteField(const Item& it, const char* key, std::vector<uint8_t>& params, int at, int64_t min, int64_t max, int64_t dflt) {
        Item x = ctx.child(it, key);
        int64_t value = dflt;
        if (x.node && !readInt(ctx, x, min, max, value, key)) ok = false;
        params[static_cast<size_t>(at)] = static_cast<uint8_t>(value);
    }

    // Centiseconds, or a time in the song's units when the project names its music.
    bool readTime(const Item& it, uint16_t& out, const char* what) {
        std::string text;
        int64_t n;
        if (!scalarText(ctx, it, text, what)) return false;
        // A plain integer is centiseconds 0..65535 even when the project names music.
        if (parseIntText(text, n)) return readIntAs(ctx, it, 0, 65535, out, what);
        if (!clock) {
            ctx.error(it, std::string(what) + " '" + text + "' is no number of centiseconds; times in bars, beats or rows need the project's music (music: song.yaml)");
            return false;
        }
        std::string why;
        // Other texts are song times converted to centiseconds by the clock; the result must fit
        // 16 bits.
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
    void readMusic() {
        // Only one document may set music; the path is relative to the directory of the file that
        // holds it.
        Item music = ctx.single("music");
        if (!music.node) return;
        std::string path;
        if (!scalarText(ctx, music, path, "music")) return void(ok = false);
        std::filesystem::path full = std::filesystem::path(ctx.files[static_cast<size_t>(music.file)]).parent_path() / path;
        Song song;
        // The song's problems go to their own list, and only the first is quoted in the project
        // error.
        Diagnostics songProblems;
        if (!readSongFile(full.string(), v, song, songProblems)) {
            std::string first = songProblems.list.empty() ? "" : ": " + songProblems.list.front().where + ": " + songProblems.list.front().message;
            return error(music, "cannot read the music '" + full.string() + "'" + first);
        }
        SongClock c;
        std::string why;
        if (!songClock(song, c, why)) return error(music, "the music '" + full.string() + "': " + why);
        clock = c;
    }

    void readEvent(const Item& it) {
        Event e;
        e.where = ctx.at(it);
        // The event is appended only if its type is usable; a missing or bad type returns before
        // anything is stored.
        if (!it.node.IsMap()) return error(it, "an event must be a mapping of fields");
        int type;
        Item typeItem = ctx.child(it, "type");
        if (!typeItem.node) return error(it, "an event needs its type (" + kEventTypeNames.list() + ")");
        if (!readEnum(ctx, typeItem, kEventTypeNames, 255, type, "event type")) return void(ok = false);
        if (type >= eventTypeCount(v)) return error(typeItem, "event type '" + typeItem.node.Scalar() + "' does not exist in " + variantName(v));
        e.type = static_cast<uint8_t>(type);
        // Every event accepts timing, layer and the two rectangles; the switch adds the fields of
        // each numbered type, and types with no extra fields accept only these.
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
        checkKeyList(it, keys, std::string("a " + std::string(eventTypeNames[e.type]) + " event").c_str());
        Item start = ctx.child(it, "start"), end = ctx.child(it, "end");
        // A missing start or end is reported and stays at its default.
        if (!start.node || !end.node) error(it, "an event needs its start and end (show time in centiseconds)");
        if (start.node && !readTime(start, e.start, "start")) ok = false;
        if (end.node && !readTime(end, e.end, "end")) ok = false;
        Item layer = ctx.child(it, "layer");
        if (layer.node && !readIntAs(ctx, layer, 0, 255, e.layer, "layer")) ok = false;
        rect(it, "from_rect", e.fromRect);
        rect(it, "to_rect", e.toRect);
        // Parameters are zeroed to the type's stream size, so every field not written stays 0.
        e.params.assign(static_cast<size_t>(eventStreamBytes[e.type]), 0);
        const World* world = nullptr;
        switch (e.type) {
        case 1: {
            colourField(it, "from", e.params, FADE_COLOUR_A, true);
            colourField(it, "to", e.params, FADE_COLOUR_B, true);
            blendPair(it, e.params, FADE_BLEND_SRC);
            Item unused = ctx.child(it, "unused");
            if (unused.node) {
                std::vector<Item> u = ctx.elements(unused, "unused");
                // The list should hold FADE_UNUSED_BYTES values; extra ones are reported and not
                // stored.
                if (u.size() != FADE_UNUSED_BYTES) error(unused, "unused holds the record's last 5 bytes");
                for (size_t k = 0; k < u.size() && k < FADE_UNUSED_BYTES; ++k)
                    readIntAs(ctx, u[k], 0, 255, e.params[FADE_UNUSED + k], "unused byte");
            }
            break;
        }
        case 2:
        case 7:
        case 8: {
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
                    // A named camera stores its position in the resolved world's camera list, not
                    // its id; e.g. the third camera gives 2 whatever its id. With duplicate names
                    // the last match wins.
                    if (rawRef(text, raw, sub) && raw >= 0 && raw <= 255) {
                        e.params[WORLD_EVENT_A] = static_cast<uint8_t>(raw);
                        found = true;
                    } else if (world) {
                        for (size_t k = 0; k < world->cameras.size(); ++k)
                            if (world->cameras[k].name == text) {
                                e.params[WORLD_EVENT_A] = static_cast<uint8_t>(k);
                                found = true;
                            }
                    }
                    if (!found) error(cam, "unknown camera '" + text + "'" + (world ? " in world '" + world->name + "'" : std::string()));
                }
            }
            const char* times[2] = {"camera_time", "clip_time"};
            // Each pair is [at start, at end]; the four slots are camera start, camera end, clip
            // start, clip end.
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
                    std::memcpy(&bits, &f, 4);
                    size_t at = static_cast<size_t>(RENDER_WORLD_TIMES + (2 * k + j) * RENDER_WORLD_TIME_BYTES);
                    // Only the upper 16 bits of the packed float are stored, low byte first.
                    e.params[at] = static_cast<uint8_t>(bits >> 16);
                    e.params[at + 1] = static_cast<uint8_t>(bits >> 24);
                }
            }
            break;
        }
        case 3: {
            colourField(it, "colour", e.params, CLEAR_COLOUR, false);
            const char* flags[2] = {"clear_colour", "clear_depth"};
            for (int k = 0; k < 2; ++k) {
                Item x = ctx.child(it, flags[k]);
                if (!x.node) continue;
                std::string text;
                int64_t n;
                if (!scalarText(ctx, x, text, flags[k])) continue;
                // Each flag takes true, yes, false, no or a byte, stored in consecutive bytes from
                // CLEAR_COLOUR_FLAG.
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
        case 4: byteField(it, "target", e.params, GRAB_TARGET, -128, 127, 0); break;
        case 5:
        case 6:
        case 9:
            colourField(it, "from", e.params, FEEDBACK_COLOUR_A, true);
            colourField(it, "to", e.params, FEEDBACK_COLOUR_B, true);
            blendPair(it, e.params, FEEDBACK_BLEND_SRC);
            byteField(it, "target", e.params, FEEDBACK_TARGET, -128, 127, 0);
            // The first count defaults to 1 for types 5 and 6 (passes) and to 0 for type 9
            // (multiply_passes).
            byteField(it, e.type == 9 ? "multiply_passes" : "passes", e.params, FEEDBACK_FIRST_COUNT, 0, 255, e.type == 9 ? 0 : 1);
            byteField(it, e.type == 9 ? "add_passes" : "step", e.params, FEEDBACK_SECOND_COUNT, 0, 255, 0);
            break;
        default: break;
        }
        p.events.push_back(std::move(e));
    }
};

}  // namespace

// Checks the top-level keys of every document, then reads the sections in dependency order:
// textures before models and worlds that name them, selections before deforms, models before the
// objects that instance them, worlds before events, and music before event times. Returns true
// only when no error was reported by the reader or the diagnostics.
bool readProjectSource(TextContext& ctx, Project& p) {
    ProjectReader r{ctx, p, p.variant, {}, {}, {}, {}, {}};
    for (const Item& root : ctx.roots)
        ctx.expectKeys(root, {"variant", "include", "music", "textures", "selections", "models", "worlds", "events"}, "a project source");
    // Section-level errors, such as the count limits below, are located at the first file, or at
    // an empty place when there are no files.
    p.texturesWhere = p.selectionsWhere = p.modelsWhere = p.worldsWhere = p.eventsWhere = ctx.files.empty() ? "" : ctx.files[0];
    r.readTextures();
    r.readSelections();
    r.readModels();
    r.readWorlds();
    r.readMusic();
    r.readEvents();
    // Each section count is stored in one byte, so more than 255 is an error.
    if (p.textures.size() > 255) ctx.d.error(p.texturesWhere, "more than 255 textures");
    if (p.selections.size() > 255) ctx.d.error(p.selectionsWhere, "more than 255 selections");
    if (p.models.size() > 255) ctx.d.error(p.modelsWhere, "more than 255 models");
    if (p.worlds.size() > 255) ctx.d.error(p.worldsWhere, "more than 255 worlds");
    return r.ok && !ctx.d.failed();
}

}  // namespace authoring
