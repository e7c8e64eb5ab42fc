// compile, decompile and check as command lines, shared by showtool and the build's showcompile.
#include "commands.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "authoring.h"

namespace authoring {

namespace {

// Prints the usage line under the caller's prefix and returns 2, the status commands.h gives a
// usage error, so each parser can return it directly.
int usage(const char* prefix, const char* text) {
    std::fprintf(stderr, "usage: %s %s\n", prefix, text);
    return 2;
}

// Sends every collected diagnostic to stderr as Diagnostics::text formats it; callers report
// before testing success, so warnings appear even when the step succeeds.
void report(const Diagnostics& d) { std::fputs(d.text().c_str(), stderr); }

// Reads the whole file as raw bytes; it returns false only when the file cannot be opened, and an
// empty file gives an empty vector with true.
bool readBytes(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Chooses text or binary by suffix alone, and the comparison is case-sensitive: "show.yaml" and
// "a.yml" are text, while "show.YAML" or "show.bin" go down the binary path.
bool isTextPath(const std::string& path) {
    auto ends = [&](const char* s) {
        size_t n = std::strlen(s);
        return path.size() >= n && path.compare(path.size() - n, n, s) == 0;
    };
    return ends(".yaml") || ends(".yml");
}

}  // namespace

// Compiles either one source file or a whole show directory into the -o file, printing
// diagnostics; it returns 1 on a compile or write failure and 2 on bad arguments.
int compileCommand(int argc, char** argv, const char* prefix) {
    const char* use = "SOURCE -o OUT | --show DIR -o BLOB [--symbol NAME (writes the C++ source that embeds it)]";
    std::string source, show, out, symbol;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option with a value consumes the next argument, and a repeat overwrites the earlier
        // value; an option given last has no value, so it falls through to the usage branch.
        if ((a == "-o" || a == "--show" || a == "--symbol") && i + 1 < argc) {
            (a == "-o" ? out : a == "--show" ? show : symbol) = argv[++i];
        } else if (!a.empty() && a[0] != '-' && source.empty()) {
            // Only the first non-option argument becomes the source; a second one reaches the else
            // branch and is a usage error.
            source = a;
        } else {
            return usage(prefix, use);
        }
    }
    // Comparing the two emptinesses rejects both "both given" and "neither given": "a.yaml --show
    // d -o x" has both, so it prints usage.
    if (out.empty() || source.empty() == show.empty()) return usage(prefix, use);
    Diagnostics d;
    std::string bytes;
    if (!show.empty()) {
        std::vector<uint8_t> image;
        uint32_t mainOffset = 0, loadingOffset = 0;
        ShowDescription description;
        // The image is the compiled show, and the offsets and description are what
        // embeddedImageSource needs when --symbol asks for C++ source instead of the raw image.
        bool ok = compileShow(show, image, mainOffset, loadingOffset, d, &description);
        report(d);
        if (!ok) return 1;
        bytes = symbol.empty() ? std::string(image.begin(), image.end())
                               : embeddedImageSource(symbol, image, mainOffset, loadingOffset, description.textureSizes);
    } else {
        // --symbol only applies to a show image, so combining it with a single source file is a
        // usage error.
        if (!symbol.empty()) return usage(prefix, use);
        std::vector<uint8_t> binary;
        SourceKind kind;
        bool ok = compileSource(source, binary, kind, d);
        report(d);
        if (!ok) return 1;
        bytes.assign(binary.begin(), binary.end());
    }
    std::string error;
    // The output is written only after compilation succeeded; on failure the writer's error text
    // is printed under the prefix and the status is 1.
    if (!writeFileAtomically(out, bytes, error)) {
        std::fprintf(stderr, "%s: %s\n", prefix, error.c_str());
        return 1;
    }
    return 0;
}

// Parses --song, --project and --variant; returns 0 if not one, 1 if consumed, -1 on a bad value.
int parseBinaryOption(int argc, char** argv, int& i, int& kind, Variant& variant, bool& variantGiven) {
    std::string a = argv[i];
    if (a == "--song" || a == "--project") {
        // kind stays -1 when neither flag appears; --song sets 1 and --project sets 0, and the
        // last flag given wins.
        kind = a == "--song" ? 1 : 0;
        return 1;
    }
    if (a == "--variant") {
        // A missing value or one parseVariant rejects gives -1; otherwise i is advanced past the
        // value, so the caller's loop does not see it as a positional argument.
        if (i + 1 >= argc || !parseVariant(argv[i + 1], variant)) return -1;
        variantGiven = true;
        ++i;
        return 1;
    }
    return 0;
}

int decompileCommand(int argc, char** argv, const char* prefix) {
    const char* use = "BINARY -o SOURCE [--variant kestrel|marlin] [--song|--project]";
    std::string input, out;
    int kind = -1;
    Variant variant = Variant::Kestrel;
    bool variantGiven = false;
    for (int i = 1; i < argc; ++i) {
        int r = parseBinaryOption(argc, argv, i, kind, variant, variantGiven);
        if (r < 0) return usage(prefix, use);
        if (r) continue;
        std::string a = argv[i];
        if (a == "-o" && i + 1 < argc) out = argv[++i];
        else if (!a.empty() && a[0] != '-' && input.empty()) input = a;
        else return usage(prefix, use);
    }
    if (input.empty() || out.empty()) return usage(prefix, use);
    std::vector<uint8_t> bytes;
    if (!readBytes(input, bytes)) {
        std::fprintf(stderr, "%s: cannot read %s\n", prefix, input.c_str());
        return 1;
    }
    // With no --song or --project (kind -1), looksLikeSong guesses from the bytes; otherwise 1
    // forces Song and 0 forces Project.
    SourceKind k = kind < 0 ? (looksLikeSong(bytes) ? SourceKind::Song : SourceKind::Project) : kind ? SourceKind::Song : SourceKind::Project;
    Diagnostics d;
    std::string text;
    bool ok = decompileBinary(bytes, k, variant, text, d);
    // Each location is prefixed with the input path so the messages name the file they came from.
    for (Diagnostic& x : d.list) x.where = input + ": " + x.where;
    report(d);
    if (!ok) {
        // The hint from otherVariantHint is sought only when decoding failed and no --variant was
        // given, because an explicit variant is taken as the user's choice.
        const std::string hint = variantGiven ? "" : otherVariantHint(bytes, k, variant);
        if (!hint.empty()) std::fprintf(stderr, "%s: %s\n", input.c_str(), hint.c_str());
        return 1;
    }
    std::string error;
    if (!writeFileAtomically(out, text, error)) {
        std::fprintf(stderr, "%s: %s\n", prefix, error.c_str());
        return 1;
    }
    return 0;
}

// Validates one file without writing anything: .yaml/.yml files are parsed and checked as source,
// anything else is checked as a binary, and only errors, not warnings, give status 1.
int checkCommand(int argc, char** argv, const char* prefix) {
    const char* use = "FILE [--variant kestrel|marlin] [--song|--project]   (a .yaml source or a binary)";
    std::string input;
    int kind = -1;
    Variant variant = Variant::Kestrel;
    bool variantGiven = false;
    for (int i = 1; i < argc; ++i) {
        int r = parseBinaryOption(argc, argv, i, kind, variant, variantGiven);
        if (r < 0) return usage(prefix, use);
        if (r) continue;
        if (argv[i][0] != '-' && input.empty()) input = argv[i];
        else return usage(prefix, use);
    }
    if (input.empty()) return usage(prefix, use);
    Diagnostics d;
    std::string hint;  // for a binary that reads in the other variant only, printed after the problems
    if (isTextPath(input)) {
        Source source;
        // When the source cannot be read, its problems are already in d, so the semantic checks
        // are skipped rather than run on a partial Source.
        if (readSourceFile(input, source, d)) {
            if (source.kind == SourceKind::Song) checkSong(source.song, d);
            else checkProject(source.project, d);
        }
    } else {
        std::vector<uint8_t> bytes;
        if (!readBytes(input, bytes)) {
            std::fprintf(stderr, "%s: cannot read %s\n", prefix, input.c_str());
            return 1;
        }
        bool song = kind < 0 ? looksLikeSong(bytes) : kind == 1;
        const bool reads = checkBinary(bytes, song ? SourceKind::Song : SourceKind::Project, variant, d);
        for (Diagnostic& x : d.list) x.where = input + ": " + x.where;
        // The hint is kept until after report so it prints below the located problems.
        if (!reads && !variantGiven) hint = otherVariantHint(bytes, song ? SourceKind::Song : SourceKind::Project, variant);
    }
    report(d);
    if (!hint.empty()) std::fprintf(stderr, "%s: %s\n", input.c_str(), hint.c_str());
    int errors = 0, warnings = 0;
    // Each diagnostic counts as a warning or an error by its flag; for example two errors print
    // "file: 2 problems" and return 1.
    for (const Diagnostic& x : d.list) (x.warning ? warnings : errors)++;
    if (errors) {
        std::fprintf(stderr, "%s: %d problem%s\n", input.c_str(), errors, errors == 1 ? "" : "s");
        return 1;
    }
    // With no errors the result goes to stdout, such as "x.bin: ok", "x.bin: ok (1 warning)" or
    // "x.bin: ok (3 warnings)".
    std::printf("%s: ok%s\n", input.c_str(), warnings ? (" (" + std::to_string(warnings) + " warning" + (warnings == 1 ? ")" : "s)")).c_str() : "");
    return 0;
}

}  // namespace authoring
