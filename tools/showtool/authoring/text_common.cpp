/*
 * Loads YAML source files into a TextContext, turns their scalar fields into typed values, and
 * writes values back as text those readers accept. The Loader follows each file's "include" list
 * relative to that file's directory, adding every file name to ctx.files and every root mapping to
 * ctx.roots, with included roots placed ahead of the file that includes them. gather and single
 * then search ctx.roots in that order. The read functions all go through scalarText and report
 * failures through ctx with the item's position, returning false so callers can keep collecting
 * errors. formatReal proves its output by parsing it again.
 */
#include "text_common.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

namespace authoring {

namespace {

namespace fs = std::filesystem;

// Keys leave `open` once their file is done, so a file reached twice by separate include paths is
// loaded twice; only a file that includes itself, directly or through others, is refused.
struct Loader {
    TextContext& ctx;
    std::set<std::string> open;  // files being loaded, to refuse include cycles

    // A null root, as from an empty file, becomes an empty mapping and is still recorded. Includes
    // are loaded before this root is pushed. `ok` keeps collecting results, so every include is
    // tried even after one fails.
    bool addDocument(YAML::Node root, int file, const std::string& dir) {
        if (!root.IsMap()) {
            if (root.IsNull()) root = YAML::Node(YAML::NodeType::Map);
            else {
                ctx.d.error(ctx.atLine(file, root.Mark().line + 1), "a source file must be a mapping of sections");
                return false;
            }
        }
        bool ok = true;
        if (root["include"]) {
            for (const Item& inc : ctx.elements({root["include"], file}, "include")) {
                std::string name;
                if (!scalarText(ctx, inc, name, "an include")) {
                    ok = false;
                    continue;
                }
                fs::path p = fs::path(dir) / name;
                // load is evaluated first so it runs even when `ok` is already false.
                ok = load(p.string(), ctx.at(inc)) && ok;
            }
        }
        ctx.roots.push_back({root, file});
        return ok;
    }

    // The cycle key is the weakly canonical path, so "a/../b.yaml" and "b.yaml" match; if
    // canonicalising fails, the raw path is used.
    bool load(const std::string& path, const Where& from) {
        std::error_code ec;
        fs::path canonical = fs::weakly_canonical(path, ec);
        std::string key = ec ? path : canonical.string();
        if (open.count(key)) {
            ctx.d.error(from, "'" + path + "' includes itself");
            return false;
        }
        YAML::Node root;
        // The file index and name are recorded before reading, so parser and read errors can cite
        // this file even when loading fails.
        int file = static_cast<int>(ctx.files.size());
        ctx.files.push_back(path);
        try {
            if (!fs::is_regular_file(path, ec)) {
                // An empty `from` marks the top-level call from loadDocuments, so the error is
                // placed at the path itself.
                ctx.d.error(from.empty() ? path : from, "cannot read '" + path + "'");
                return false;
            }
            root = YAML::LoadFile(path);
        } catch (const YAML::ParserException& e) {
            // yaml-cpp marks count lines and columns from zero; both get one added for messages.
            ctx.d.error(ctx.atLine(file, e.mark.line + 1) + ":" + std::to_string(e.mark.column + 1), e.msg);
            return false;
        } catch (const YAML::Exception& e) {
            ctx.d.error(from.empty() ? path : from, "cannot read '" + path + "': " + e.msg);
            return false;
        }
        // The key is held only while this file's own includes load, which is when a repeat would
        // mean a cycle.
        open.insert(key);
        bool ok = addDocument(root, file, fs::path(path).parent_path().string());
        open.erase(key);
        return ok;
    }
};

// The unit of the last digit of a decimal written as text ("1.25" -> 0.01, "300" -> 1, "2e3" ->
// 1000).
double lastDigitUnit(const std::string& text) {
    // Worked through "1.25e-3": the mantissa is "1.25", the exponent is -3 and there are 2
    // fraction digits, so the result is 10^(-3-2) = 1e-5.
    size_t e = text.find_first_of("eE");
    std::string mantissa = text.substr(0, e);
    int exponent = e == std::string::npos ? 0 : std::atoi(text.c_str() + e + 1);
    size_t dot = mantissa.find('.');
    int fraction = dot == std::string::npos ? 0 : static_cast<int>(mantissa.size() - dot - 1);
    return std::pow(10.0, exponent - fraction);
}

// These are the characters yamlString may leave unquoted; any other character forces quoting.
bool isPlainWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-' || c == '+' || c == '/' ||
           c == '=' || c == '#' || c == ' ' || c == '(' || c == ')' || c == '*' || c == '@' || c == ';' || c == '>';
}

}  // namespace

// Unknown keys are each reported together with the allowed list, but the result stays true. Only a
// non-mapping returns false, so callers still read the known fields.
bool TextContext::expectKeys(const Item& it, std::initializer_list<const char*> allowed, const char* what) {
    if (!it.node.IsMap()) {
        error(it, std::string(what) + " must be a mapping of fields");
        return false;
    }
    for (auto kv : it.node) {
        std::string key = kv.first.Scalar();
        bool known = false;
        for (const char* a : allowed) known = known || key == a;
        if (!known) {
            std::string list;
            for (const char* a : allowed) list += std::string(list.empty() ? "" : ", ") + a;
            error({kv.first, it.file}, "unknown field '" + key + "' in " + what + " (fields: " + list + ")");
        }
    }
    return true;
}

// A missing or null node yields an empty list without error. Each element keeps the parent's file
// index for messages.
std::vector<Item> TextContext::elements(const Item& it, const char* what) {
    std::vector<Item> out;
    if (!it.node || it.node.IsNull()) return out;
    if (!it.node.IsSequence()) {
        error(it, std::string(what) + " must be a list");
        return out;
    }
    for (const YAML::Node& n : it.node) out.push_back({n, it.file});
    return out;
}

// Lists under `key` from every root are joined in ctx.roots order, so entries from included files
// come before those of the file that includes them.
std::vector<Item> TextContext::gather(const char* key, const char* what) {
    std::vector<Item> out;
    for (size_t f = 0; f < roots.size(); ++f) {
        const YAML::Node& root = roots[f].node;
        if (!root[key]) continue;
        int file = roots[f].file;
        for (const Item& e : elements({root[key], file}, what)) out.push_back(e);
    }
    return out;
}

// The first root holding `key` wins, and each later one is reported as set again. When no root has
// it, the undefined node is given file 0 so positions stay valid; callers test the node.
Item TextContext::single(const char* key) {
    Item found{YAML::Node(YAML::NodeType::Undefined), -1};
    for (size_t f = 0; f < roots.size(); ++f) {
        if (!roots[f].node[key]) continue;
        Item it{roots[f].node[key], roots[f].file};
        if (found.file >= 0)
            error(it, std::string("'") + key + "' is set again (first at " + at(found) + ")");
        else
            found = it;
    }
    if (found.file < 0) found.file = 0;
    return found;
}

bool loadDocuments(TextContext& ctx, const std::string& path) {
    Loader loader{ctx, {}};
    return loader.load(path, "");
}

// Includes in text loaded this way resolve against the current directory. Only parser errors are
// caught here.
bool loadDocumentText(TextContext& ctx, const std::string& text, const std::string& name) {
    Loader loader{ctx, {}};
    int file = static_cast<int>(ctx.files.size());
    ctx.files.push_back(name);
    YAML::Node root;
    try {
        root = YAML::Load(text);
    } catch (const YAML::ParserException& e) {
        ctx.d.error(ctx.atLine(file, e.mark.line + 1) + ":" + std::to_string(e.mark.column + 1), e.msg);
        return false;
    }
    return loader.addDocument(root, file, ".");
}

bool scalarText(TextContext& ctx, const Item& it, std::string& out, const char* what) {
    if (!it.node || !it.node.IsScalar()) {
        ctx.error(it, std::string(what) + " must be a single value");
        return false;
    }
    out = it.node.Scalar();
    return true;
}

// Base 0 accepts "0x1F" and "-12"; errno catches overflow. Worked through "010": base 0 gives 8,
// then the leading zero followed by a digit triggers a base-ten reread, giving 10. "0x10" is not
// reread because its second character is 'x'.
bool parseIntText(const std::string& text, int64_t& out) {
    if (text.empty()) return false;
    const char* s = text.c_str();
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(s, &end, 0);
    if (errno != 0 || *end != 0 || end == s) return false;
    // strtoll with base 0 reads "010" as octal; authors mean ten.
    if (text.size() > 1 && text[0] == '0' && std::isdigit(static_cast<unsigned char>(text[1]))) {
        v = std::strtoll(s, &end, 10);
        if (*end != 0) return false;
    }
    out = v;
    return true;
}

// Both bounds are inclusive. Text that isn't a number and a number out of range get the same
// message.
bool readInt(TextContext& ctx, const Item& it, int64_t min, int64_t max, int64_t& out, const char* what) {
    std::string text;
    if (!scalarText(ctx, it, text, what)) return false;
    int64_t v;
    if (!parseIntText(text, v) || v < min || v > max) {
        ctx.error(it, std::string(what) + " must be a whole number from " + std::to_string(min) + " to " +
                          std::to_string(max) + ", not '" + text + "'");
        return false;
    }
    out = v;
    return true;
}

// The words are matched case-sensitively, so "True" is rejected.
bool readBool(TextContext& ctx, const Item& it, bool& out, const char* what) {
    std::string text;
    if (!scalarText(ctx, it, text, what)) return false;
    if (text == "true" || text == "yes" || text == "on") out = true;
    else if (text == "false" || text == "no" || text == "off") out = false;
    else {
        ctx.error(it, std::string(what) + " must be true or false, not '" + text + "'");
        return false;
    }
    return true;
}

// Table names are tried first, then any number from 0 to max inclusive, even one the table doesn't
// name. With max 3, "2" gives 2 and "4" fails.
bool parseEnumText(const std::string& text, const NameTable& table, int max, int& out) {
    if (table.valueOf(text, out)) return true;
    int64_t v;
    if (parseIntText(text, v) && v >= 0 && v <= max) {
        out = static_cast<int>(v);
        return true;
    }
    return false;
}

bool readEnum(TextContext& ctx, const Item& it, const NameTable& table, int max, int& out, const char* what) {
    std::string text;
    if (!scalarText(ctx, it, text, what)) return false;
    if (!parseEnumText(text, table, max, out)) {
        ctx.error(it, "unknown " + std::string(what) + " '" + text + "' (one of: " + table.list() + ")");
        return false;
    }
    return true;
}

// `out` needs 3 bytes when rgbOnly and 4 otherwise. Nothing is written until every digit is
// checked. "#ff8000" with alpha allowed gives 255, 128, 0, 255.
bool parseColourText(const std::string& text, uint8_t* out, bool rgbOnly) {
    if (text.empty() || text[0] != '#') return false;
    size_t digits = text.size() - 1;
    if (!(digits == 6 || (!rgbOnly && digits == 8))) return false;
    for (size_t i = 1; i < text.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    for (size_t k = 0; k < digits / 2; ++k) out[k] = static_cast<uint8_t>(std::stoi(text.substr(1 + 2 * k, 2), nullptr, 16));
    if (!rgbOnly && digits == 6) out[3] = 255;
    return true;
}

bool readColour(TextContext& ctx, const Item& it, uint8_t* out, bool rgbOnly, const char* what) {
    std::string text;
    if (!scalarText(ctx, it, text, what)) return false;
    if (!parseColourText(text, out, rgbOnly)) {
        ctx.error(it, std::string(what) + " must be a colour written " + (rgbOnly ? "#rrggbb" : "#rrggbbaa") + ", not '" +
                          text + "' (quote it: a bare # starts a comment)");
        return false;
    }
    return true;
}

float packReal(double value, int bytes) {
    float f = static_cast<float>(value);
    if (bytes >= 4) return f;
    if (bytes <= 0) return 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    // For 1 to 3 bytes this drops 24, 16 or 8 bits, so both shifts stay in range.
    int drop = 32 - 8 * bytes;
    uint32_t keep = ~((1u << drop) - 1);
    uint32_t rounded = (bits + (1u << (drop - 1))) & keep;
    bool wasSpecial = ((bits >> 23) & 0xFF) == 0xFF;
    bool becameSpecial = ((rounded >> 23) & 0xFF) == 0xFF;
    if (wasSpecial || becameSpecial || (rounded & 0x80000000u) != (bits & 0x80000000u)) rounded = bits & keep;
    float out;
    std::memcpy(&out, &rounded, 4);
    return out;
}

bool parseRealText(const std::string& text, int bytes, bool angle, float& out, std::string& error,
                   std::string* warning) {
    // "bits:" must be followed by text filling exactly 13 characters. Bytes beyond `bytes` are
    // cleared, not rounded, so the written bits are kept as far as the size allows.
    if (text.rfind("bits:", 0) == 0) {
        char* end = nullptr;
        unsigned long bits = std::strtoul(text.c_str() + 5, &end, 16);
        if (*end != 0 || text.size() != 13) {
            error = "a real written as bits needs eight hex digits, not '" + text + "'";
            return false;
        }
        uint32_t b = static_cast<uint32_t>(bits);
        if (bytes < 4) b &= ~((1u << (32 - 8 * bytes)) - 1);
        std::memcpy(&out, &b, 4);
        return true;
    }
    std::string number = text;
    double scale = 1.0;
    // "90deg" becomes 90 × π/180 ≈ 1.5707963 radians. The suffix is refused where angle is false.
    if (number.size() > 3 && number.compare(number.size() - 3, 3, "deg") == 0) {
        if (!angle) {
            error = "'" + text + "': degrees are only accepted where the format wants an angle in radians";
            return false;
        }
        number.resize(number.size() - 3);
        scale = 3.14159265358979323846 / 180.0;
    }
    const char* s = number.c_str();
    char* end = nullptr;
    double v = std::strtod(s, &end);
    // Leading letters rule out "inf" and "nan", and x or p rules out hex floats, so only plain
    // decimals pass.
    if (number.empty() || *end != 0 || end == s || !std::isfinite(v) || std::isalpha(static_cast<unsigned char>(number[0])) ||
        number.find_first_of("xXpP") != std::string::npos) {
        error = "expected a decimal number, not '" + text + "'";
        return false;
    }
    out = packReal(v * scale, bytes);
    // The tolerance is half the unit of the last written digit, in stored units, with a tiny
    // slack. With 2 bytes, "1.01" is stored as 1.0078125, off by 0.0022 against 0.005, so no
    // warning. "1.001" is stored as 1, off by 0.001 against 0.0005, so it warns "1.001 is stored
    // as 1 (2-byte real)".
    double tolerance = 0.5 * lastDigitUnit(number) * scale * (1 + 1e-9);
    if (warning && std::fabs(static_cast<double>(out) - v * scale) > tolerance) {
        char buf[64];
        // Dividing by scale reports an angle back in degrees, matching how it was written.
        std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(out) / scale);
        *warning = text + " is stored as " + buf + (scale != 1.0 ? "deg" : "") + " (" + std::to_string(bytes) +
                   "-byte real)";
    }
    return true;
}

// A precision warning is reported but does not fail the read.
bool readReal(TextContext& ctx, const Item& it, int bytes, bool angle, float& out, const char* what) {
    std::string text;
    if (!scalarText(ctx, it, text, what)) return false;
    std::string error, warning;
    if (!parseRealText(text, bytes, angle, out, error, &warning)) {
        ctx.error(it, std::string(what) + ": " + error);
        return false;
    }
    if (!warning.empty()) ctx.warning(it, std::string(what) + ": " + warning);
    return true;
}

// Returns the shortest text that parseRealText turns back into the same bits without a warning.
// Zero and magnitudes from 1e-4 up to 1e7 first try fixed notation with 0 to 12 decimals, then %g
// with 1 to 9 significant digits, and finally "bits:". For 1.0078125 at 2 bytes, "1" and "1.0"
// give other bits, while "1.01" packs to 0x3F810000 with no warning, so "1.01" is returned.
std::string formatReal(float value, int bytes) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    char buf[64];
    if (!std::isfinite(value)) {
        std::snprintf(buf, sizeof buf, "bits:%08X", bits);
        return buf;
    }
    // angle is false here, so output never carries "deg".
    auto faithful = [&](const char* text) {
        float back;
        std::string error, warning;
        if (!parseRealText(text, bytes, false, back, error, &warning) || !warning.empty()) return false;
        uint32_t b;
        std::memcpy(&b, &back, 4);
        return b == bits;
    };
    double v = value;
    if (v == 0 || (std::fabs(v) < 1e7 && std::fabs(v) >= 1e-4)) {
        for (int k = 0; k <= 12; ++k) {
            std::snprintf(buf, sizeof buf, "%.*f", k, v);
            if (faithful(buf)) return buf;
        }
    }
    for (int p = 1; p <= 9; ++p) {
        std::snprintf(buf, sizeof buf, "%.*g", p, v);
        if (faithful(buf)) return buf;
    }
    std::snprintf(buf, sizeof buf, "bits:%08X", bits);
    return buf;
}

// Leaves s bare only if it is non-empty, has no spaces at either end, contains no ": " or " #",
// does not start with a YAML indicator character, is not one of the listed boolean or null words,
// and uses only plain word characters. Anything else is single-quoted with quotes doubled, so
// "it's" becomes 'it''s'.
std::string yamlString(const std::string& s) {
    bool plain = !s.empty() && s.front() != ' ' && s.back() != ' ' && s.find(": ") == std::string::npos &&
                 s.find(" #") == std::string::npos && std::string("-#?:,[]{}&*!|>'\"%@`").find(s[0]) == std::string::npos;
    static const char* const special[] = {"true", "false", "yes", "no", "on", "off", "null", "~", "y", "n"};
    for (const char* w : special) plain = plain && s != w;
    for (char c : s) plain = plain && isPlainWordChar(c);
    if (plain) return s;
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "''";
        else out += c;
    }
    return out + "'";
}

// Each byte becomes two lowercase hex digits, so a count of 3 or 4 gives the forms parseColourText
// reads.
std::string formatColour(const uint8_t* bytes, int count) {
    std::string out = "#";
    char buf[4];
    for (int i = 0; i < count; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", bytes[i]);
        out += buf;
    }
    return out;
}

// Words are split on blanks. '#' starts a comment only where a word would begin, so "a#b" stays
// one word. An unquoted word with '=' after its first character splits into key and value, while
// "=x" stays a plain value. Quoted words never get a key. For `size=12 "a\x41" # note` the result
// is {size, 12} and quoted "aA", and the comment is dropped.
bool splitLine(const std::string& line, std::vector<LineWord>& words, std::string& error) {
    words.clear();
    size_t i = 0, n = line.size();
    while (i < n) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#') break;  // a comment: at the start or after a blank
        LineWord w;
        if (c == '"') {
            w.quoted = true;
            ++i;
            bool closed = false;
            while (i < n) {
                char q = line[i++];
                if (q == '"') {
                    closed = true;
                    break;
                }
                if (q == '\\' && i < n) {
                    char e = line[i++];
                    // \xNN needs two hex digits. A lone "\x" falls to the unknown-escape error.
                    if (e == 'x' && i + 1 < n && std::isxdigit(static_cast<unsigned char>(line[i])) &&
                        std::isxdigit(static_cast<unsigned char>(line[i + 1]))) {
                        w.value += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
                        i += 2;
                    } else if (e == '"' || e == '\\') {
                        w.value += e;
                    } else {
                        error = std::string("unknown escape \\") + e + " in quoted text (use \\\", \\\\ or \\xNN)";
                        return false;
                    }
                } else {
                    w.value += q;
                }
            }
            if (!closed) {
                error = "quoted text has no closing \"";
                return false;
            }
        } else {
            size_t start = i;
            while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
            std::string word = line.substr(start, i - start);
            size_t eq = word.find('=');
            if (eq != std::string::npos && eq > 0) {
                w.key = word.substr(0, eq);
                w.value = word.substr(eq + 1);
            } else {
                w.value = word;
            }
        }
        words.push_back(w);
    }
    return true;
}

std::string quoteText(const std::string& s) {
    std::string out = "\"";
    char buf[8];
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F || c == '\'' || c == '#' || c == ':') {
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::vector<SourceLine> blockLines(TextContext& ctx, const Item& it) {
    std::vector<SourceLine> out;
    std::string text;
    if (!scalarText(ctx, it, text, "a block of lines")) return out;
    int first = it.node.Mark().line + 1;
    if (text.find('\n') != std::string::npos) first += 1;  // a block scalar starts below its '|'
    size_t start = 0;
    int k = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!(end == text.size() && line.empty())) out.push_back({line, first + k});
        ++k;
        start = end + 1;
    }
    return out;
}

}  // namespace authoring
