// The model section: mesh records as text, and the problems of bad meshes.
#include <gtest/gtest.h>

#include "authoring_test_support.h"

namespace {

using namespace authoring_test;

TEST(AuthoringModels, MalformedMeshesReportTheirFileAndLine) {
    const std::string tex = "textures:\n  - name: stone\n    program: |\n      noise 0\n      finish 0 keep\n";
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
    };
    for (const Case& k : cases) EXPECT_EQ(firstError(k.text), k.error) << k.text;
}

}  // namespace
