// The world section: its records' fields and their bytes, and the problems of bad worlds.
#include <gtest/gtest.h>

#include "authoring_test_support.h"

namespace {

using namespace authoring_test;

TEST(AuthoringWorlds, MalformedWorldsReportTheirFileAndLine) {
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"worlds:\n  - lights: [{position: [0, 0, 0, 0]}, {position: [0, 0, 0, 0]}, {position: [0, 0, 0, 0]}, {position: [0, 0, 0, 0]}, {position: [0, 0, 0, 0]}, {position: [0, 0, 0, 0]}, {position: [0, 0, 0, 0]}, {position: [0, 0, 0, 0]}, {position: [0, 0, 0, 0]}]\n",
         "show.yaml:2: a world has at most 8 lights, not 9"},
        {"worlds:\n  - objects:\n      - {name: a, parent: b}\n      - {name: b, parent: a}\n", "show.yaml:3: object 'a' is its own ancestor"},
        {"worlds:\n  - name: a\n    objects: [{name: x, kind: world, world: b}]\n  - name: b\n    id: 1\n    objects: [{name: y, kind: world, world: a}]\n",
         "show.yaml:2: world 'a' instances itself, directly or through other worlds"},
        {"worlds:\n  - clips: 1\n    objects:\n      - {name: a, clips: [{}, {}]}\n",
         "show.yaml:4: the object has 2 clips but its world has 1 (set the world's clips)"},
    };
    for (const Case& k : cases) EXPECT_EQ(firstError(k.text), k.error) << k.text;
}

// An object's fields are read in the order of its keys, each problem reported as its field is
// read: a node's particle fields are refused in key order, an emitter's colours and spreads
// alternate.
TEST(AuthoringWorlds, AnObjectsProblemsComeInTheOrderOfItsKeys) {
    Diagnostics d;
    readText("worlds:\n  - objects:\n      - {name: a, size: 1, param_a: 2}\n"
             "      - {name: b, kind: emitter_ball, end_colour: red, start_spread: 300}\n",
             d);
    EXPECT_EQ(d.text(),
              "show.yaml:3: param_a belongs to emitters and effectors only\n"
              "show.yaml:3: size belongs to emitters only\n"
              "show.yaml:4: start_spread must be a whole number from 0 to 255, not '300'\n"
              "show.yaml:4: end_colour must be a colour written #rrggbbaa, not 'red' (quote it: a bare # starts a comment)\n");
}

}  // namespace
