// The model section: mesh records as text, and the problems of bad meshes.
#include <gtest/gtest.h>

#include "authoring_test_support.h"

namespace {

using namespace authoring_test;

// Each case holds the first problem firstError reports. Lines count from the case's own text, so
// prepending tex (five lines) moves the deform record of the eighth case to show.yaml:9.
TEST(AuthoringModels, MalformedMeshesReportTheirFileAndLine) {
    // A texture whose program ends in finish ... keep, the form a texture deform needs. The ninth
    // case's texture lacks keep and is refused.
    const std::string tex = "textures:\n  - name: stone\n    program: |\n      noise 0\n      finish 0 keep\n";
    // The first three cases show that references resolve only backwards: a group, loft or modifier
    // naming a mesh defined later in the same model is refused at the referring line.
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"models:\n  - meshes:\n      - {name: g, kind: group, members: [b]}\n      - {name: b, kind: cube}\n",
         "show.yaml:3: group member 'b' is not a mesh defined earlier in this model"},
        {"models:\n  - meshes:\n      - {name: t, kind: loft, path: a, section: a}\n      - {name: a, kind: line, points: 2}\n",
         "show.yaml:3: loft path 'a' is not a mesh defined earlier in this model"},
        {"models:\n  - meshes:\n      - {kind: relax, target: a}\n      - {name: a, kind: cube}\n",
         "show.yaml:3: modifier target 'a' is not a mesh defined earlier in this model"},
        {"models:\n  - meshes:\n      - {name: a, kind: sphere, rings: 300, segments: 4}\n",
         "show.yaml:3: rings must be a whole number from 0 to 255, not '300'"},
        {"models:\n  - meshes:\n      - {name: a, kind: sphere, rings: 2, segments: 4}\n", "show.yaml:3: sphere: rings must be at least 3"},
        {"models:\n  - meshes:\n      - {name: a, kind: cube, texture: wood}\n", "show.yaml:3: unknown texture 'wood'"},
        {"models:\n  - meshes:\n      - {name: a, kind: cube, colour: red}\n",
         "show.yaml:3: colour must be a colour written #rrggbbaa, not 'red' (quote it: a bare # starts a comment)"},
        {tex + "models:\n  - meshes:\n      - {name: a, kind: cube}\n      - {kind: texture_deform, target: a, texture: stone, type: scale, values: [1, 1]}\n",
         "show.yaml:9: this deform type takes 3 values, not 2"},
        {"textures:\n  - name: s\n    program: |\n      finish 0\nmodels:\n  - meshes:\n      - {name: a, kind: cube}\n      - {kind: texture_deform, target: a, texture: s, type: scale, values: [1, 1, 1]}\n",
         "show.yaml:8: texture_deform: texture must keep its pixels (finish ... keep) for a texture deform to read it"},
        {"models:\n  - meshes:\n      - {name: a, kind: cube, spin: 3}\n", "show.yaml:3: unknown field 'spin' in this mesh record (fields: name, kind, id, matrix, position, scale, rotate, wireframe, flip_normals, flip_u, flip_v, swap_uv, depth_pass, blend, texture, env_map, shading, repeat_u, repeat_v, offset_u, offset_v, colour, cull, flags_extra)"},
        {"models:\n  - meshes:\n      - {name: a, kind: cylinder, segments: 6, steps: 0, caps: 0}\n",
         "show.yaml:3: cylinder: steps must be at least 1"},
        {"models:\n  - meshes:\n      - {name: a, kind: grid, steps_x: 1, steps_z: 0}\n", "show.yaml:3: grid: steps_z must be at least 1"},
        {"models:\n  - meshes:\n      - {name: a, kind: line, points: 1}\n", "show.yaml:3: line: points must be at least 2"},
        {"models:\n  - meshes:\n      - {name: a, kind: arc, points: 2, sweep: 65536}\n",
         "show.yaml:3: sweep must be a whole number from 0 to 65535, not '65536'"},
        // One past the last vertex: three vertices are 0-2.
        {"models:\n  - meshes:\n      - name: t\n        kind: explicit\n        vertices: [[0, 0, 0, 0, 127, 0, 0, 0], [1, 0, 0, 0, 127, 0, 0, 0], [0, 0, 1, 0, 127, 0, 0, 0]]\n        faces: [[0, 1, 3]]\n",
         "show.yaml:3: explicit mesh: face index 3 is not a vertex (0-2)"},
        {"models:\n  - meshes:\n      - {name: a, kind: cube, shading: 4}\n", "show.yaml:3: shading must be a whole number from 0 to 3, not '4'"},
        {"models:\n  - meshes:\n      - {name: a, kind: cube}\n      - {kind: relax, target: a, texture: a}\n",
         "show.yaml:4: unknown field 'texture' in a subdivide or relax record (fields: name, kind, target, repeat)"},
    };
    // The case text is streamed with a failure so a mismatch shows which case broke.
    for (const Case& k : cases) EXPECT_EQ(firstError(k.text), k.error) << k.text;
}

// A shape's kind parameters are stored little-endian at their widths: an arc's sweep takes two
// bytes, a loft's path and section are the mesh ids they name; a relax record repeats once unless
// told otherwise.
TEST(AuthoringModels, KindParametersPackAtTheirWidths) {
    Diagnostics d;
    // rail's id 700 does not fit one byte: 700 = 0x02BC, so the loft's path is stored as BC 02,
    // followed by bow's id as 1 0.
    Source s = readText("models:\n  - meshes:\n"
                        "      - {name: bow, kind: arc, points: 5, sweep: 300}\n"
                        "      - {name: can, kind: cylinder, segments: 6, steps: 2, caps: 1}\n"
                        "      - {name: rail, kind: line, points: 2, id: 700}\n"
                        "      - {name: tube, kind: loft, path: rail, section: bow}\n"
                        "      - {kind: relax, target: tube}\n",
                        d);
    ASSERT_FALSE(d.failed()) << d.text();
    const auto& r = s.project.models[0].records;
    // Five records: four meshes and the unnamed relax modifier.
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].shapeParams, (std::vector<uint8_t>{5, 0x2C, 0x01}));  // 300 = 0x012C
    EXPECT_EQ(r[1].shapeParams, (std::vector<uint8_t>{6, 2, 1}));
    EXPECT_EQ(r[3].shapeParams, (std::vector<uint8_t>{0xBC, 0x02, 1, 0}));  // rail is id 700, bow id 1
    EXPECT_EQ(r[4].targetId, 4);
    // repeat was not written in the relax record, so 1 is the value the reader supplies.
    EXPECT_EQ(r[4].repeat, 1);
    // A binary's records are named by slot.
    std::string text;
    // Writing the project to bytes and turning them back into text checks that the packed
    // parameters survive. The text names meshes by slot, so rail and bow come back as mesh2 and
    // mesh0, their record positions.
    ASSERT_TRUE(decompileBinary(writeProjectBinary(s.project), SourceKind::Project, Variant::Kestrel, text, d)) << d.text();
    EXPECT_NE(text.find("        points: 5\n        sweep: 300\n"), std::string::npos) << text;
    EXPECT_NE(text.find("        path: mesh2\n        section: mesh0\n"), std::string::npos) << text;
}

// A mesh record's fields are read in the order the decompiler writes them, each problem reported as
// its field is read: a texture deform's texture comes before its flips and placement bytes.
TEST(AuthoringModels, ARecordsProblemsComeInTheOrderOfItsKeys) {
    Diagnostics d;
    // flip_u and repeat_u are written before texture, yet the texture problem is reported first:
    // the reader takes a deform's fields in its own order, not the order of the keys.
    readText("models:\n  - meshes:\n      - {name: a, kind: cube}\n"
             "      - {kind: texture_deform, target: a, flip_u: maybe, repeat_u: 300, texture: wood, type: scale, values: [1, 1, 1]}\n",
             d);
    // All three problems are listed, so a bad field does not stop the rest of the record from
    // being read.
    EXPECT_EQ(d.text(),
              "show.yaml:4: unknown texture 'wood'\n"
              "show.yaml:4: flip_u must be true or false, not 'maybe'\n"
              "show.yaml:4: repeat_u must be a whole number from 0 to 255, not '300'\n");
}

}  // namespace
