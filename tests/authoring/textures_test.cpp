// The texture section: operator programs as text, and the problems of bad textures.
#include <gtest/gtest.h>

#include "authoring_test_support.h"

namespace {

using namespace authoring_test;

// tex is five lines, so in the duplicate case b's finish is show.yaml:8 and the first use of stone
// is reported at show.yaml:5, tex's finish line rather than its name line.
TEST(AuthoringTextures, MalformedTexturesReportTheirFileAndLine) {
    const std::string tex = "textures:\n  - name: stone\n    program: |\n      noise 0\n      finish 0 keep\n";
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"textures:\n  - name: a\n    program: |\n      glo 0\n", "show.yaml:4: unknown texture operator 'glo'"},
        {"textures:\n  - name: a\n    program: |\n      glow 9\n", "show.yaml:4: glow: target layer 9 is not 0-7"},
        {"textures:\n  - name: a\n    program: |\n      glow 0 size=3\n",
         "show.yaml:4: 'glow' has no parameter 'size' (parameters: radius)"},
        {"textures:\n  - name: a\n    size: 100\n", "show.yaml:3: texture size must be 32, 64, 128, 256 or 512, not 100"},
        {tex + "  - name: b\n    program: |\n      finish 1 name=stone\n",
         "show.yaml:8: duplicate texture name 'stone' (first at show.yaml:5)"},
        {"variant: marlin\ntextures:\n  - program: |\n      corner_gradient 0\n",
         "show.yaml:4: texture operator 'corner_gradient' does not exist in marlin"},
    };
    // Whole messages are compared, so each case also checks the listed parameters, ranges and
    // sizes the reader is told.
    for (const Case& k : cases) EXPECT_EQ(firstError(k.text), k.error) << k.text;
}

}  // namespace
