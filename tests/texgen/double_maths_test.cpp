// The texture and mesh generators take their sines, cosines, roots and the like in double
// precision. In C++ a float argument selects <cmath>'s float overload (std::sin(float) returns a
// float), so a call that looks right can round its result to single precision. This reads the
// sources of src/texgen/ and src/meshgen/ and accepts a maths call only where its argument is
// visibly double: the texgen helpers (sineOf, cosineOf, squareRootOf take double), or an argument
// that starts with static_cast<double>(. The float functions (sinf, sqrtf, ...) are refused outright.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

struct Finding {
    std::string where;
    std::string line;
};

// Comments and string literals removed, so that a formula quoted in a comment is not a call.
std::string codeOf(const std::string& line) {
    std::string out;
    bool inString = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') break;
        out += c;
    }
    return out;
}

// The calls in `code` that could reach a float overload.
std::vector<std::string> floatOverloadCalls(const std::string& code) {
    static const std::regex call(R"(\b(?:std::)?(sin|cos|tan|asin|acos|atan|atan2|sinh|cosh|tanh|sqrt|cbrt|hypot|pow|exp|exp2|log|log2|log10)\s*\()");
    static const std::regex floatCall(R"(\b(?:std::)?(sinf|cosf|tanf|asinf|acosf|atanf|atan2f|sqrtf|cbrtf|hypotf|powf|expf|exp2f|logf|log2f|log10f)\s*\()");
    // A one-line wrapper whose parameter is a double passes it on as it is.
    static const std::regex wrapper(R"(\(\s*double\s+(\w+)\s*\)\s*\{\s*return\s+std::\w+\(\s*(\w+)\s*\))");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(code.begin(), code.end(), floatCall); it != std::sregex_iterator(); ++it)
        found.push_back(it->str());
    std::smatch w;
    if (std::regex_search(code, w, wrapper) && w[1] == w[2]) return found;
    for (auto it = std::sregex_iterator(code.begin(), code.end(), call); it != std::sregex_iterator(); ++it) {
        const size_t argument = static_cast<size_t>(it->position() + it->length());
        if (code.compare(argument, 20, "static_cast<double>(") != 0) found.push_back(it->str());
    }
    return found;
}

}  // namespace

TEST(DoubleMaths, TheCheckTellsFloatOverloadsFromDoubleCalls) {
    struct Case {
        const char* code;
        bool flagged;
    } cases[] = {
        {"double s = std::sin(angle);", true},
        {"v = sqrt(dx * dx + dy * dy);", true},
        {"x = std::pow(2.0, n);", true},
        {"float c = cosf(a);", true},
        {"double s = std::sin(static_cast<double>(angle));", false},
        {"double s = sineOf(kTurn * x / w);", false},
        {"inline double sineOf(double radians) { return std::sin(radians); }", false},
        {"inline float sineOf(float radians) { return std::sin(radians); }", true},
        {"// sin(6.28 * i / 2048) in a comment", false},
        {"int cosOf(int a);", false},
    };
    for (const Case& c : cases) EXPECT_EQ(!floatOverloadCalls(codeOf(c.code)).empty(), c.flagged) << c.code;
}

TEST(DoubleMaths, GeneratorsCallNoFloatOverloads) {
    const std::filesystem::path sources = std::filesystem::path(FIXTURE_DIR) / ".." / ".." / "src";
    std::vector<Finding> findings;
    int files = 0;
    for (const char* folder : {"texgen", "meshgen"}) {
        for (const auto& entry : std::filesystem::directory_iterator(sources / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            ++files;
            std::ifstream in(entry.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number)
                for (const std::string& call : floatOverloadCalls(codeOf(line)))
                    findings.push_back({entry.path().filename().string() + ":" + std::to_string(number) + " " + call, line});
        }
    }
    EXPECT_GT(files, 10) << "the sources were not found under " << sources;
    for (const Finding& f : findings) ADD_FAILURE() << f.where << "\n    " << f.line;
}
