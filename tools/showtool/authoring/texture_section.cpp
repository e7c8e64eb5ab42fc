// The texture section: operator programs as text (one operator a line), as bytes, and their checks.
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>

#include "format/texture_ops.h"
#include "project_sections.h"

namespace authoring {

namespace {

// ---- names ----

const NamedValue kCombineModeNamesEntries[] = {{"copy", COMBINE_COPY}, {"add", COMBINE_ADD}, {"subtract", COMBINE_SUBTRACT},
    {"multiply", COMBINE_MULTIPLY}};
// Looked up by name when a bare word is read and by value when an operator line is written; the
// mode sits in the high nibble of an operator's flags byte and the channel mask in the low nibble.
const NameTable kCombineModeNames = {kCombineModeNamesEntries, static_cast<int>(std::size(kCombineModeNamesEntries))};
// r g b a: byte numbers 0-3.
const NamedValue kChannelNamesEntries[] = {{"r", 0}, {"g", 1}, {"b", 2}, {"a", 3}};
// Names for Channel parameters; a Channel parameter also accepts a plain number 0-255, and
// operatorLine writes a number when the value has no name here.
const NameTable kChannelNames = {kChannelNamesEntries, static_cast<int>(std::size(kChannelNamesEntries))};
// Both webdings and fixedsys read as 3, so either spelling gives the same byte; when writing,
// operatorLine picks the spelling by variant for value 3 rather than taking it from this table.
const NamedValue kFontNamesEntries[] = {{"arial", 0}, {"verdana", 1}, {"courier_new", 2}, {"webdings", 3}, {"fixedsys", 3},
    {"lucida_console", 4}, {"tahoma", 5}, {"impact", 6}, {"wingdings", 7}, {"times_new_roman", 8},
    {"ms_sans_serif", 9}, {"trebuchet", 10}, {"symbol", 11}};
const NameTable kFontNames = {kFontNamesEntries, static_cast<int>(std::size(kFontNamesEntries))};

// ---- operators ----

int textureParamBytes(int opcode) { return kTextureParamCount[opcode] + (opcode == OP_FINISH ? 1 : 0); }

// What an operator line's words after the layer say: its flags and its parameter bytes.
struct OperatorWords {
    // With no bare words the line keeps all channels and copy, so its flags byte is (COMBINE_COPY
    // << 4) | CHANNEL_RGBA, which operatorLine writes back as no words at all.
    int mask = CHANNEL_RGBA, mode = COMBINE_COPY;
    int64_t rawFlags = -1;    // flags=N, which overrides mask and mode
    std::vector<int> values;  // parameter bytes, -1 where unwritten
    // Set once quoted text is read; readOperator rejects a text operator whose line has none.
    bool haveText = false;
};

// A word without '=': a combine mode, a channel mask, none, or a finish's keep. "" when read,
// else the error.
std::string readBareWord(const LineWord& w, const TextureOp& op, OperatorWords& o) {
    // The order of tests matters: mode names first, then none, then words made only of r, g, b and
    // a letters, then a finish's keep.
    int m;
    if (kCombineModeNames.valueOf(w.value, m)) {
        o.mode = m;
    } else if (w.value == "none") {
        // A cleared mask is written back as none by operatorLine.
        o.mask = 0;
    } else if (w.value.find_first_not_of("rgba") == std::string::npos) {
        o.mask = 0;
        // Letters are ORed in, so "br" and "rb" give the same mask, and a repeated letter changes
        // nothing; for example "rb" gives CHANNEL_R | CHANNEL_B.
        for (char c : w.value) o.mask |= c == 'r' ? CHANNEL_R : c == 'g' ? CHANNEL_G : c == 'b' ? CHANNEL_B : CHANNEL_A;
    } else if (op.opcode == OP_FINISH && w.value == "keep") {
        // Byte 1 of a finish's parameters is its keep byte (byte 0 is the sub-id, see
        // fillParamDefaults); a bare keep means 1, and operatorLine writes any other nonzero value
        // as keep=N.
        o.values[1] = 1;
    } else {
        return "unexpected word '" + w.value + "' (channel masks are letters of rgba, modes: " + kCombineModeNames.list() +
               ", parameters are written name=value)";
    }
    // An empty string means the word was read; every word reader here returns its error text
    // otherwise.
    return "";
}

// name=value for one of the operator's parameters, at its byte offset.
std::string readParamWord(const LineWord& w, const OpSpec& spec, OperatorWords& o) {
    // Offset counts parameter bytes before the matched one: a colour takes 4 and every other kind
    // 1, so with parameters [colour, channel, x], x lands at byte 5.
    int offset = 0;
    const OpParam* param = nullptr;
    for (int i = 0; i < spec.paramCount; ++i) {
        if (w.key == spec.params[i].name) {
            param = &spec.params[i];
            break;
        }
        offset += spec.params[i].kind == ParamKind::Colour ? 4 : 1;
    }
    // No parameter has this name; the error lists the operator's parameter names, or says it takes
    // none.
    if (!param) {
        std::string list;
        for (int i = 0; i < spec.paramCount; ++i) list += std::string(list.empty() ? "" : ", ") + spec.params[i].name;
        return "'" + std::string(spec.name) + "' has no parameter '" + w.key + "'" +
               (list.empty() ? " (it takes none)" : " (parameters: " + list + ")");
    }
    if (param->kind == ParamKind::Colour) {
        uint8_t c[4];
        if (!parseColourText(w.value, c, false)) return std::string(param->name) + " must be a colour written #rrggbbaa, not '" + w.value + "'";
        // The four colour bytes go to offset .. offset+3, in the order parseColourText returns
        // them.
        for (int i = 0; i < 4; ++i) o.values[static_cast<size_t>(offset + i)] = c[i];
        return "";
    }
    int value;
    // Channel and Font parameters accept a name from their table or a number; every other kind
    // accepts only a number.
    const NameTable* table = param->kind == ParamKind::Channel ? &kChannelNames
                             : param->kind == ParamKind::Font  ? &kFontNames
                                                               : nullptr;
    bool parsed = table ? parseEnumText(w.value, *table, 255, value) : false;
    int64_t n;
    // The comma sets both parsed and value: for "300" or "-1" parsed is false and the function
    // returns the error below, so the 0 placed in value is never stored.
    if (!table) parsed = parseIntText(w.value, n) && n >= 0 && n <= 255, value = static_cast<int>(parsed ? n : 0);
    if (!parsed)
        return std::string(param->name) + " must be " + (table ? "one of " + table->list() + " or " : std::string()) +
               "a number from 0 to 255, not '" + w.value + "'";
    // A non-colour parameter fills exactly one byte.
    o.values[static_cast<size_t>(offset)] = value;
    return "";
}

// One word after the layer: quoted text, a bare word, flags=, a finish's name= or a parameter.
std::string readOperatorWord(const LineWord& w, const OpSpec& spec, TextureOp& op, OperatorWords& o) {
    // Quoted text is only legal on the text operator, and a line may carry it once; a second
    // quoted word replaces the first.
    if (w.quoted) {
        if (op.opcode != OP_TEXT) return "only the text operator takes quoted text";
        op.text = w.value;
        o.haveText = true;
        // The binary stream ends the text with a zero byte (writeTextureSection), so an embedded
        // zero would cut the text short when read back.
        if (op.text.find('\0') != std::string::npos) return "the text may not contain a zero byte";
        return "";
    }
    if (w.key.empty()) return readBareWord(w, op, o);
    // flags=N takes the whole byte; readOperator then ignores any mask or mode words on the line.
    if (w.key == "flags") {
        if (!parseIntText(w.value, o.rawFlags) || o.rawFlags < 0 || o.rawFlags > 255) return "flags must be a byte, not '" + w.value + "'";
        return "";
    }
    // name= is special only on a finish; on other operators "name" falls through to readParamWord
    // like any parameter key.
    if (op.opcode == OP_FINISH && w.key == "name") {
        op.name = w.value;
        if (op.name.empty() || op.name[0] == '#') return "a texture name may not be empty or start with #";
        return "";
    }
    return readParamWord(w, spec, o);
}

// Unwritten parameters take their defaults; a finish's sub-id counts the program's finishes.
void fillParamDefaults(const OpSpec& spec, int finishes, std::vector<int>& values) {
    // A finish's byte 0 is its sub-id and defaults to the number of finishes before it in the
    // program: 0 for the first, 1 for the second, matching operatorLine, which omits sub= when it
    // equals that count.
    if (spec.opcode == OP_FINISH && values[0] < 0) values[0] = finishes;
    int offset = 0;
    for (int i = 0; i < spec.paramCount; ++i) {
        int width = spec.params[i].kind == ParamKind::Colour ? 4 : 1;
        for (int b = 0; b < width; ++b)
            if (values[static_cast<size_t>(offset + b)] < 0) values[static_cast<size_t>(offset + b)] = width == 4 ? 0 : spec.params[i].defaultValue;
        offset += width;
    }
}

}  // namespace

// ---- text ----

void ProjectReader::readTextures() {
    std::vector<Item> items = ctx.gather("textures", "textures");
    // Names first: texture references may point at any program, but the stream only lets
    // models and worlds (later sections) use them, so order within the section is free.
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        TextureProgram t;
        t.where = ctx.at(it);
        ctx.expectKeys(it, {"name", "id", "size", "program"}, "a texture");
        if (!nameOf(it, t.name, "texture" + std::to_string(i), "texture name")) continue;
        // The id defaults to the item's position in the list; an id key overrides it.
        t.id = static_cast<uint8_t>(i);
        // A bad id clears ok but the texture is still read, so later errors in it are reported
        // too.
        if (ctx.child(it, "id").node && !readIntAs(ctx, ctx.child(it, "id"), 0, 255, t.id, "texture id")) ok = false;
        Item size = ctx.child(it, "size");
        // Without a size key the texture is 256 pixels.
        int64_t s = 256;
        if (size.node && !readInt(ctx, size, 1, 1 << 16, s, "texture size")) ok = false;
        int exponent = -1;
        // Finds e with 32 << e equal to the size: 256 gives e = 3, 512 gives e = 4; a size such as
        // 100 matches no e and is reported below.
        for (int e = 0; e <= kTextureMaxSizeExponent; ++e)
            if ((32 << e) == s) exponent = e;
        if (exponent < 0) error(size.node ? size : it, "texture size must be 32, 64, 128, 256 or 512, not " + std::to_string(s));
        // A rejected size is stored as exponent 0 so the texture can still be read and checked.
        t.sizeExponent = static_cast<uint8_t>(exponent < 0 ? 0 : exponent);
        // The program is read after the id is known, because each finish registers its name with
        // t.id.
        readProgram(it, t);
        p.textures.push_back(std::move(t));
    }
}

void ProjectReader::readProgram(const Item& it, TextureProgram& t) {
    Item program = ctx.child(it, "program");
    // A texture without a program key has no operators.
    if (!program.node) return;
    // Counts finishes read so far; readOperator uses it as the default sub-id of the next finish.
    int finishes = 0;
    for (const SourceLine& line : blockLines(ctx, program)) {
        std::vector<LineWord> words;
        std::string err;
        // A line that cannot be split is reported and skipped, and reading goes on, so every bad
        // line in a program is reported in one pass.
        if (!splitLine(line.text, words, err)) {
            errorAt(program.file, line.line, err);
            continue;
        }
        // Blank lines carry no operator.
        if (words.empty()) continue;
        TextureOp op;
        op.where = ctx.atLine(program.file, line.line);
        // Only operators that read without error are kept; readOperator has already reported the
        // others.
        if (readOperator(words, op, finishes, program.file, line.line)) {
            if (op.opcode == OP_FINISH) {
                // An unnamed finish registers under the texture's own name, so a second unnamed
                // finish in the same program would clash with the first; nameTextures gives later
                // finishes explicit names for this reason.
                std::string name = op.name.empty() ? t.name : op.name;
                if (textures.count(name))
                    errorAt(program.file, line.line, "duplicate texture name '" + name + "' (first at " + textures[name].where + ")");
                else
                    textures[name] = {t.id, op.params[0], op.where};
                // Counted even when its name was a duplicate, so sub-id defaults keep following
                // the program's order.
                ++finishes;
            }
            t.ops.push_back(std::move(op));
        }
    }
}

bool ProjectReader::readOperator(const std::vector<LineWord>& words, TextureOp& op, int finishes, int file, int line) {
    auto fail = [&](const std::string& m) {
        errorAt(file, line, m);
        return false;
    };
    // The operator must be a bare, unquoted word; a key=value or quoted first word gets no spec
    // and is reported as unknown.
    const OpSpec* spec = words[0].key.empty() && !words[0].quoted ? findTextureOp(words[0].value) : nullptr;
    if (!spec) return fail("unknown texture operator '" + words[0].value + "'");
    // Operators past the variant's opcode count are rejected by name here, as readTextureSection
    // does by number.
    if (spec->opcode >= textureOpcodeCount(v))
        return fail("texture operator '" + words[0].value + "' does not exist in " + variantName(v));
    op.opcode = spec->opcode;
    int64_t layer;
    // The layer is accepted here as any byte 0-255; checkOperator reports a layer at or above
    // kTextureLayerCount.
    if (words.size() < 2 || !words[1].key.empty() || !parseIntText(words[1].value, layer) || layer < 0 || layer > 255)
        return fail("'" + std::string(spec->name) + "' needs its target layer (0-7) after the operator name");
    op.target = static_cast<uint8_t>(layer);
    OperatorWords o;
    // One slot per parameter byte of this operator (a finish has one more), all -1 until a word or
    // a default fills them.
    o.values.assign(static_cast<size_t>(textureParamBytes(op.opcode)), -1);
    // Words after the layer are read in order, and the first error abandons the whole line.
    for (size_t k = 2; k < words.size(); ++k) {
        std::string err = readOperatorWord(words[k], *spec, op, o);
        if (!err.empty()) return fail(err);
    }
    if (op.opcode == OP_TEXT && !o.haveText) return fail("the text operator needs its text in double quotes");
    // Defaults are filled only after every word, so a written value always wins over a default.
    fillParamDefaults(*spec, finishes, o.values);
    for (int x : o.values) op.params.push_back(static_cast<uint8_t>(x < 0 ? 0 : x));
    // Without flags=, mode goes to the high nibble and mask to the low one: "add rb" gives
    // (COMBINE_ADD << 4) | CHANNEL_R | CHANNEL_B.
    op.flags = static_cast<uint8_t>(o.rawFlags >= 0 ? o.rawFlags : (o.mode << 4) | o.mask);
    return true;
}

void ProjectWriter::textures() {
    // With no textures the textures key is left out.
    if (p.textures.empty()) return;
    line("", "textures:");
    for (size_t i = 0; i < p.textures.size(); ++i) {
        const TextureProgram& t = p.textures[i];
        line("  ", "- name: " + q(t.name));
        // The id is written only when it differs from the list position, which readTextures would
        // assign anyway.
        if (t.id != i) line("    ", "id: " + std::to_string(t.id));
        // The size is rebuilt from the exponent: exponent 3 writes 256.
        line("    ", "size: " + std::to_string(32 << t.sizeExponent));
        if (t.ops.empty()) continue;
        line("    ", "program: |");
        int finishes = 0;
        // finishNames must already hold one vector per texture, in p.textures order, with one
        // entry per operator, as nameTextures builds it.
        for (size_t j = 0; j < t.ops.size(); ++j) line("      ", operatorLine(t.ops[j], finishNames[i][j], finishes));
    }
}

std::string ProjectWriter::operatorLine(const TextureOp& op, const std::string& finishName, int& finishes) {
    const OpSpec& spec = textureOpSpec(op.opcode);
    std::string s = std::string(spec.name) + " " + std::to_string(op.target);
    // The flags byte splits into the channel mask (low 4 bits) and the combine mode (high 4 bits).
    int mask = op.flags & 15, mode = op.flags >> 4;
    // A mode with no name cannot be said in words, so the whole byte is written as flags=N, which
    // readOperatorWord reads back unchanged.
    if (mode >= kCombineModeCount) {
        s += " flags=" + std::to_string(op.flags);
    } else {
        // All channels and copy are the defaults readOperator assumes, so neither is written.
        if (mask != CHANNEL_RGBA) {
            std::string m;
            if (mask & CHANNEL_R) m += 'r';
            if (mask & CHANNEL_G) m += 'g';
            if (mask & CHANNEL_B) m += 'b';
            if (mask & CHANNEL_A) m += 'a';
            // A zero mask is written as none, since an empty letter word would be lost.
            s += " " + (m.empty() ? std::string("none") : m);
        }
        if (mode != COMBINE_COPY) s += std::string(" ") + kCombineModeNames.nameOf(mode);
    }
    // A finish writes its sub-id, keep and name words instead of going through the parameter loop
    // below.
    if (op.opcode == OP_FINISH) {
        // sub= is written only when it differs from the running count, which fillParamDefaults
        // reproduces on reading.
        if (op.params[0] != finishes) s += " sub=" + std::to_string(op.params[0]);
        if (op.params[1] == 1) s += " keep";
        else if (op.params[1] != 0) s += " keep=" + std::to_string(op.params[1]);
        // The first unnamed finish gets no name= and reads back under the texture's own name;
        // later ones carry the name nameTextures chose.
        if (!finishName.empty()) s += " name=" + finishName;
        ++finishes;
        return s;
    }
    // Walks the parameter bytes exactly as readParamWord lays them out: 4 for a colour, 1 for
    // anything else.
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
        // Value 3 is shared by webdings and fixedsys; Marlin writes fixedsys, other variants
        // webdings, and both read back as 3.
        if (param.kind == ParamKind::Font && value == 3) name = v == Variant::Marlin ? "fixedsys" : "webdings";
        s += name ? name : std::to_string(value);
    }
    // Quoted text goes last, after every name=value word.
    if (op.opcode == OP_TEXT) s += " " + quoteText(op.text);
    return s;
}

void ProjectWriter::nameTextures() {
    for (const TextureProgram& t : p.textures) {
        // One entry per operator; it stays empty unless a finish needs an explicit name= when
        // written.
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
                // Later unnamed finishes are named after the texture and their operator index: in
                // texture sky, an unnamed finish at operator 4 becomes sky_4, which also avoids
                // the clash readProgram reports.
                ref = t.name + "_" + std::to_string(j);
                names[j] = ref;
            }
            // The last finish with a pair is the one the engine's lookup finds.
            textureNames[{t.id, op.params.empty() ? 0 : op.params[0]}] = ref;
            ++finishes;
        }
        // Pushed in p.textures order, so textures() can index finishNames with the texture's
        // position.
        finishNames.push_back(std::move(names));
    }
}

// ---- binary ----

void readTextureSection(ByteReader& r, Project& p) {
    // Labels the reader's messages with this section.
    r.section = "textures";
    p.texturesWhere = r.here();
    uint8_t textureCount = r.u8();
    // Every loop stops once the reader has gone bad, so nothing is read after the first failure.
    for (int i = 0; i < textureCount && !r.bad; ++i) {
        TextureProgram t;
        t.where = r.here();
        // The stream carries no names, so each texture is named after its position: texture0,
        // texture1, and so on.
        t.name = "texture" + std::to_string(i);
        // The stream order is size exponent, operator count, id; writeTextureSection writes the
        // same order.
        t.sizeExponent = r.u8();
        uint8_t opCount = r.u8();
        t.id = r.u8();
        for (int j = 0; j < opCount && !r.bad; ++j) {
            TextureOp op;
            op.where = r.here();
            op.opcode = r.u8();
            op.target = r.u8();
            op.flags = r.u8();
            // A read past the end is caught before the opcode is looked up.
            if (r.bad) break;
            // The parameter width depends on the opcode, so after an unknown opcode the next
            // byte's place is unknown and reading cannot go on.
            if (op.opcode >= textureOpcodeCount(p.variant)) {
                r.d.error(op.where, "texture operator " + std::to_string(op.opcode) + " does not exist in " +
                                      variantName(p.variant) + " (operators 0-" + std::to_string(textureOpcodeCount(p.variant) - 1) +
                                      "); the rest of the stream cannot be read");
                r.bad = true;
                break;
            }
            // The operator's parameter bytes; a finish has one more than kTextureParamCount gives
            // (textureParamBytes).
            op.params = r.take(static_cast<size_t>(textureParamBytes(op.opcode)));
            // The text operator's text follows its parameters as bytes ending in a zero.
            if (op.opcode == OP_TEXT) {
                size_t start = r.pos;
                while (r.pos < r.bytes.size() && r.bytes[r.pos] != 0) ++r.pos;
                if (r.pos >= r.bytes.size()) {
                    r.d.error(r.here(start), "the text of a text operator has no terminating zero");
                    r.bad = true;
                    break;
                }
                op.text.assign(r.bytes.begin() + static_cast<long>(start), r.bytes.begin() + static_cast<long>(r.pos));
                // Steps past the terminating zero.
                ++r.pos;
            }
            t.ops.push_back(std::move(op));
        }
        // A texture cut short by a bad read is still kept with the operators read before the
        // failure.
        p.textures.push_back(std::move(t));
    }
}

void writeTextureSection(ByteWriter& w, const Project& p) {
    w.u8(static_cast<uint32_t>(p.textures.size()));
    for (const TextureProgram& t : p.textures) {
        // Same order as readTextureSection: size exponent, operator count, id, then each operator.
        w.u8(t.sizeExponent);
        w.u8(static_cast<uint32_t>(t.ops.size()));
        w.u8(t.id);
        for (const TextureOp& op : t.ops) {
            w.u8(op.opcode);
            w.u8(op.target);
            w.u8(op.flags);
            w.bytes(op.params);
            if (op.opcode == OP_TEXT) {
                // The text bytes go out raw, then a zero; readOperatorWord refuses text containing
                // a zero byte.
                w.out.insert(w.out.end(), op.text.begin(), op.text.end());
                w.u8(0);
            }
        }
    }
}

// ---- checks ----

void ProjectChecker::checkTextures() {
    for (const TextureProgram& t : p.textures) {
        // The size check reports an exponent over the largest allowed, and the operators are still
        // checked below.
        if (t.sizeExponent > kTextureMaxSizeExponent)
            d.error(t.where, "size exponent " + num(t.sizeExponent) + " is above " + num(kTextureMaxSizeExponent) + " (512)");
        // The & 7 keeps the shift between 0 and 7 even for an exponent that was just reported, so
        // the operator checks still get a size.
        int size = 32 << (t.sizeExponent & 7);
        for (const TextureOp& op : t.ops) checkOperator(op, size, t);
    }
}

void ProjectChecker::checkOperator(const TextureOp& op, int size, const TextureProgram& t) {
    const OpSpec& spec = textureOpSpec(op.opcode);
    std::string name = spec.name;
    // Each operator's target layer must be below kTextureLayerCount.
    if (op.target >= kTextureLayerCount) d.error(op.where, name + ": target layer " + num(op.target) + " is not 0-7");
    if (op.opcode == OP_FINISH) {
        // Records, for each (texture id, sub-id) pair, whether the finish's keep byte is set; a
        // later finish with the same pair overwrites it, and a finish's flags and parameters are
        // not checked further.
        textures[{t.id, op.params[0]}] = {op.params[1] != 0};
        return;
    }
    // The flags' high nibble must name a combine mode.
    if ((op.flags >> 4) >= kCombineModeCount) d.error(op.where, name + ": combine mode " + num(op.flags >> 4) + " is not 0-3");
    // Each fault string textureParamFaults returns for this operator's parameters and texture size
    // becomes its own error.
    for (const std::string& fault : textureParamFaults(op.opcode, op.params.data(), size)) d.error(op.where, fault);
}

}  // namespace authoring
