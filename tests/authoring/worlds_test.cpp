// The world section: its records' fields and their bytes, and the problems of bad worlds.
#include <gtest/gtest.h>

#include "authoring_test_support.h"

namespace {

using namespace authoring_test;

// A spot light, a camera and an emitter give the bytes the section's layout says, in its order:
// the light's attenuation because w is not 0, its direction and exponent because the cutoff is not
// 180; the emitter's flags hold its position bit, the default blend and its trails; reals are the
// top bytes of the float (2 for lights, curves and particle data, 3 for object positions).
TEST(AuthoringWorlds, ASectionGivesTheBytesWorkedOutByHand) {
    std::vector<uint8_t> bytes = compileText(R"(
worlds:
  - name: w
    clips: 1
    lights:
      - {slot: 2, ambient: "#102030", diffuse: "#ffffff", position: [1, 0, 0, 1], attenuation: [1, 0.5, 0], cutoff: 45, direction: [0, -1, 0], exponent: 2}
    cameras:
      - {name: c, fov: "step 0:1"}
    objects:
      - name: e
        kind: emitter_ball
        position: [~, 2, ~]
        trails: true
        trail_length: 3
        life: 100
        life_spread: 10
        rate: 0.5
        count: 300
        start_colour: "#ff000080"
        start_spread: 5
        end_colour: "#00ff00"
        param_a: 0.25
        size: 1
        param_c: -2
        fade: 4
        clips:
          - {emit_rate: "linear 0:1", colour_r: "step 0:255 1:0"}
)");
    std::vector<uint8_t> expected = {
        0x00, 0x00, 0x00,                            // textures, selections, models
        0x01, 0x00, 0x00,                            // one world, id 0
        0x01,                                        // one light
        0x02, 0x00, 0x10, 0x20, 0x30, 0xFF, 0xFF, 0xFF,  // slot 2, reserved, ambient, diffuse
        0x80, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F,  // position 1 0 0 1
        0x80, 0x3F, 0x00, 0x3F, 0x00, 0x00,          // attenuation 1 0.5 0
        0x34, 0x42,                                  // cutoff 45
        0x00, 0x00, 0x80, 0xBF, 0x00, 0x00,          // direction 0 -1 0
        0x00, 0x40,                                  // exponent 2
        0x01, 0x00,                                  // one camera, id 0
    };
    for (int c = 0; c < 7; ++c) expected.insert(expected.end(), {0x00, 0x00});  // eye, target, roll: no keys
    expected.insert(expected.end(), {0x01, 0x00, 0x00, 0x00, 0x80, 0x3F});    // fov: one step key 0:1
    expected.insert(expected.end(), {
        0x01, 0x01, 0x00,                            // one clip; one object
        0x00, 0x00, 0xFF, 0xFF, 0x03, 0xFF,          // id 0, parent -1, emitter_ball, target -1
        0x02, 0x01, 0x88, 0x00,                      // position y, blend [one, zero], trails, length 3
        0x00, 0x00, 0x40,                            // position y 2
        0x64, 0x00, 0x0A, 0x00, 0x00, 0x3F, 0x2C, 0x01,  // life 100, spread 10, rate 0.5, count 300
        0xFF, 0x00, 0x00, 0x80, 0x05,                // start colour and spread
        0x00, 0xFF, 0x00, 0xFF, 0x00,                // end colour and spread
        0x80, 0x3E, 0x00, 0x00, 0x80, 0x3F,          // param_a 0.25, param_b 0, size 1
        0x00, 0xC0, 0x00, 0x00, 0x80, 0x40,          // param_c -2, spin 0, fade 4
        0x01, 0x01, 0x00, 0x00, 0x80, 0x3F,          // emit_rate: linear 0:1
        0x00, 0x00,                                  // size
        0x02, 0x00, 0x00, 0x00, 0xFF, 0x80, 0x3F, 0x00,  // colour_r: step 0:255 1:0, byte values
    });
    for (int c = 0; c < 15; ++c) expected.insert(expected.end(), {0x00, 0x00});  // colour g b a ... sub_time
    expected.insert(expected.end(), {0x00, 0x00});  // no events
    EXPECT_EQ(bytes, expected);
    expectRoundTrip(bytes, SourceKind::Project, Variant::Kestrel, "worlds");
}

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
        {"worlds:\n  - objects: [{name: a, blend: [12, 0]}]\n", "show.yaml:2: blend source index 12 is not 0-8"},
        {"worlds:\n  - objects: [{name: a, blend: [9, 0]}]\n", "show.yaml:2: blend source index 9 is not 0-8"},  // one past
        {"worlds:\n  - objects: [{name: a, trail_length: 17}]\n", "show.yaml:2: trail_length must be a whole number from 1 to 16, not '17'"},
        {"worlds:\n  - objects: [{name: a, trail_step: 0}]\n", "show.yaml:2: trail_step must be a whole number from 1 to 16, not '0'"},
        {"worlds:\n  - lights: [{slot: 8, position: [0, 0, 0, 0]}]\n", "show.yaml:2: light slot 8 is not 0-7"},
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
