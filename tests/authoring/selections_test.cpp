// The selection section: rule lines as text and bytes.
#include <gtest/gtest.h>

#include "authoring_test_support.h"

namespace {

using namespace authoring_test;

// A rule's arguments are argA, argB, argC (u16 each) after its kind and combine bytes, whatever
// names they were written under; the decompiler writes them under the rule kind's names, a grow
// rule's unnamed third argument only when set, and a, b, c for a kind without names.
TEST(AuthoringSelections, RuleArgumentsGoByTheirKindsNames) {
    const std::string text =
        "selections:\n  - name: s\n    rules: |\n"
        "      add grow face=1 steps=2 c=3\n"
        "      combine=9 kind=7 a=1 b=2 c=0\n"
        "      toggle random seed=4 steps=5\n"
        "      remove grow picks=258\n";
    std::vector<uint8_t> bytes = compileText(text);
    std::vector<uint8_t> expected = {
        0x00,                                      // textures
        0x01, 0x04,                                // one selection of four rules
        0x01, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00,  // grow, add: 1, 2, 3
        0x07, 0x09, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00,  // kind 7, combine 9: 1, 2, 0
        0x02, 0x02, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,  // random, toggle: seed and steps both name argB
        0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x02, 0x01,  // grow, remove: picks names argC
        0x00, 0x00, 0x00, 0x00,                    // models, worlds, events (u16 count)
    };
    EXPECT_EQ(bytes, expected);
    Diagnostics d;
    std::string decompiled;
    ASSERT_TRUE(decompileBinary(bytes, SourceKind::Project, Variant::Kestrel, decompiled, d)) << d.text();
    EXPECT_NE(decompiled.find("      add grow face=1 steps=2 c=3\n"
                              "      combine=9 kind=7 a=1 b=2 c=0\n"
                              "      toggle random range=0 seed=5 picks=0\n"
                              "      remove grow face=0 steps=0 c=258\n"),
              std::string::npos)
        << decompiled;
    EXPECT_EQ(firstError("selections:\n  - rules: |\n      add grow face=1 spread=2\n"),
              "show.yaml:3: unknown rule field 'spread' (grow: face, steps; random: range, seed, picks)");
}

}  // namespace
