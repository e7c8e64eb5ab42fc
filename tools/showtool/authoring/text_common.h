// Pieces shared by the text readers and writers: documents with their includes, located scalar
// parsing (every error names file:line), packed reals and their shortest faithful decimal form.
#pragma once

#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "authoring.h"
#include "names.h"

namespace authoring {

// One YAML node and the file it came from.
struct Item {
    YAML::Node node;
    int file = 0;
};

struct TextContext {
    Diagnostics& d;
    std::vector<std::string> files;  // file names as given, for messages
    std::vector<Item> roots;  // top-level mappings, includes before their includer

    Where at(const Item& it) const { return files[static_cast<size_t>(it.file)] + ":" + std::to_string(it.node.Mark().line + 1); }
    Where atLine(int file, int line) const { return files[static_cast<size_t>(file)] + ":" + std::to_string(line); }
    void error(const Item& it, const std::string& m) { d.error(at(it), m); }
    void warning(const Item& it, const std::string& m) { d.warning(at(it), m); }

    // Child of a mapping item: an undefined node when absent, and when the item is no mapping (a
    // record written as a bare word), whose reader then reports it.
    Item child(const Item& it, const char* key) const {
        if (!it.node.IsMap()) return {YAML::Node(YAML::NodeType::Undefined), it.file};
        return {it.node[key], it.file};
    }
    // Reports every key of the mapping that is not in `allowed`; false if the item is no mapping.
    bool expectKeys(const Item& it, std::initializer_list<const char*> allowed, const char* what);
    // The elements of a sequence item (reports anything else).
    std::vector<Item> elements(const Item& it, const char* what);
    // Concatenates the sequences under `key` of every document, in include order.
    std::vector<Item> gather(const char* key, const char* what);
    // The one document that sets a scalar key (reports a second), or an undefined item.
    Item single(const char* key);
};

// Loads `path` and everything it includes (paths relative to the including file). False with
// errors reported when a file cannot be read or parsed.
bool loadDocuments(TextContext& ctx, const std::string& path);
bool loadDocumentText(TextContext& ctx, const std::string& text, const std::string& name);

// Scalars. Each reports a located error and returns false on bad input.
bool scalarText(TextContext& ctx, const Item& it, std::string& out, const char* what);
bool parseIntText(const std::string& text, int64_t& out);
bool readInt(TextContext& ctx, const Item& it, int64_t min, int64_t max, int64_t& out, const char* what);
template <typename T>
bool readIntAs(TextContext& ctx, const Item& it, int64_t min, int64_t max, T& out, const char* what) {
    int64_t v;
    if (!readInt(ctx, it, min, max, v, what)) return false;
    out = static_cast<T>(v);
    return true;
}
bool readBool(TextContext& ctx, const Item& it, bool& out, const char* what);
// A word from the table, or a number in [0, max] for values without a name.
bool readEnum(TextContext& ctx, const Item& it, const NameTable& table, int max, int& out, const char* what);
bool parseEnumText(const std::string& text, const NameTable& table, int max, int& out);

// Colours: "#rrggbbaa" (or "#rrggbb", alpha ff). rgbOnly: "#rrggbb" and the alpha is not used.
bool parseColourText(const std::string& text, uint8_t* out, bool rgbOnly);
bool readColour(TextContext& ctx, const Item& it, uint8_t* out, bool rgbOnly, const char* what);

// Reals: a decimal, "<decimal>deg" where `angle` (radians wanted), or "bits:XXXXXXXX". The value
// is packed to `bytes` bytes (rounded to nearest); a warning says when packing changes it by more
// than half a unit of the last digit written.
bool parseRealText(const std::string& text, int bytes, bool angle, float& out, std::string& error,
                   std::string* warning);
bool readReal(TextContext& ctx, const Item& it, int bytes, bool angle, float& out, const char* what);
float packReal(double value, int bytes);

// The shortest decimal that reads back to exactly this packed value without a warning.
std::string formatReal(float value, int bytes);
// A string as YAML writes it safely on one line (plain when it can be, else single-quoted).
std::string yamlString(const std::string& s);
std::string formatColour(const uint8_t* bytes, int count);

// Splits an operator or rule line into words: bare words, key=value pairs and "quoted text"
// (with \" \\ and \xNN escapes). '#' after a blank starts a comment.
struct LineWord {
    std::string key;    // empty for bare words and quoted text
    std::string value;  // the word, the value, or the text
    bool quoted = false;
};
bool splitLine(const std::string& line, std::vector<LineWord>& words, std::string& error);
std::string quoteText(const std::string& s);

// The lines of a block scalar with their 1-based line numbers.
struct SourceLine {
    std::string text;
    int line;
};
std::vector<SourceLine> blockLines(TextContext& ctx, const Item& it);

}  // namespace authoring
