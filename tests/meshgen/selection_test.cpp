// Polygon selections: the section reader, the grow walk against a plain breadth-first search,
// random picks from the runtime generator, combine modes, rule ranges and vertex selection.
#include <deque>

#include "format/variant.h"
#include "meshgen/selection.h"
#include "meshgen_fixture.h"

namespace {

using Selections = MeshTest;

// Collects the indices of faces whose selected flag is set, in ascending index order, so the
// result compares directly with the sorted list from facesWithin.
std::vector<int32_t> selectedFaces(const Mesh& m) {
    std::vector<int32_t> out;
    for (int32_t f = 0; f < m.faceCount; ++f)
        if (m.faces[f].selected) out.push_back(f);
    return out;
}

// Same scan as selectedFaces over the vertices, ascending, so the vertex tests can compare exact
// lists.
std::vector<int32_t> selectedVertices(const Mesh& m) {
    std::vector<int32_t> out;
    for (int32_t v = 0; v < m.vertexCount; ++v)
        if (m.vertices[v].selected) out.push_back(v);
    return out;
}

// Faces within `steps` edge steps of `start`, by breadth-first search over shared edges.
std::vector<int32_t> facesWithin(const Mesh& m, int32_t start, int32_t steps) {
    // A distance of -1 marks a face not yet reached. Because the queue is breadth-first, the first
    // distance a face gets is its fewest edge steps from start.
    std::vector<int32_t> distance(static_cast<size_t>(m.faceCount), -1);
    std::deque<int32_t> queue{start};
    distance[static_cast<size_t>(start)] = 0;
    while (!queue.empty()) {
        int32_t f = queue.front();
        queue.pop_front();
        for (int32_t e : m.faces[f].sideEdges) {
            // An edge joins at most two faces, so the neighbour across it is whichever of face0
            // and face1 is not the current face.
            int32_t g = m.edges[e].face0 == f ? m.edges[e].face1 : m.edges[e].face0;
            // A negative face index means the edge has no face on that side (an open border), so
            // the walk does not cross it. A face that already has a distance keeps its shorter
            // one.
            if (g < 0 || distance[static_cast<size_t>(g)] >= 0) continue;
            distance[static_cast<size_t>(g)] = distance[static_cast<size_t>(f)] + 1;
            queue.push_back(g);
        }
    }
    std::vector<int32_t> out;
    // The faces are listed by index rather than in visit order, to match selectedFaces.
    for (int32_t f = 0; f < m.faceCount; ++f)
        if (distance[static_cast<size_t>(f)] >= 0 && distance[static_cast<size_t>(f)] <= steps) out.push_back(f);
    return out;
}

// Wraps the rules in a selection that points into the by-value vector, which lives until
// selectFaces returns. The default lastRule of -1 applies every rule outside marlin, as
// CombineModesAndRuleRanges checks.
void evaluate(Mesh& m, std::vector<SelectionRule> rules, int32_t lastRule = -1) {
    PolygonSelection s{static_cast<int32_t>(rules.size()), rules.data()};
    selectFaces(m, s, lastRule);
}

TEST_F(Selections, SectionReaderReadsRulesAndRefusesATruncatedOne) {
    // Layout: selection count, then per selection a rule count and rules of kind, combine and
    // three little-endian 16-bit arguments. So 0x34, 0x12 reads as 0x1234 and 0xFF, 0xFF as 65535.
    // The trailing 0xAA is not consumed.
    const uint8_t bytes[] = {2,                                          //
                             0,                                          // an empty selection
                             1, RULE_RANDOM, SEL_TOGGLE, 0x34, 0x12, 7, 0, 0xFF, 0xFF,  //
                             0xAA};
    StreamCursor c(bytes, sizeof bytes);
    PolygonSelection* selections = nullptr;
    ASSERT_EQ(loadSelections(c, selections), 2);
    EXPECT_FALSE(c.failed());
    EXPECT_EQ(c.offset(), sizeof bytes - 1);
    EXPECT_EQ(selections[0].ruleCount, 0);
    ASSERT_EQ(selections[1].ruleCount, 1);
    const SelectionRule& r = selections[1].rules[0];
    EXPECT_EQ(r.ruleKind, RULE_RANDOM);
    EXPECT_EQ(r.combine, SEL_TOGGLE);
    EXPECT_EQ(r.argA, 0x1234);
    EXPECT_EQ(r.argB, 7);
    EXPECT_EQ(r.argC, 65535);
    releaseSelections(selections, 2);

    // One selection claiming two rules: the first rule's eight bytes are complete, but only the
    // kind byte of the second is present, so the read fails.
    const uint8_t cut[] = {1, 2, RULE_GROW, SEL_ADD, 0, 0, 1, 0, 0, 0, RULE_GROW};
    StreamCursor d(cut, sizeof cut);
    int32_t count = loadSelections(d, selections);
    EXPECT_TRUE(d.failed());
    // Whatever count came back is released, even after the failure.
    releaseSelections(selections, count);
}

TEST_F(Selections, GrowMarksFacesWithinTheStepCount) {
    OwnedMesh sphere;
    makeShape(*sphere, MESH_SPHERE, 8, 8);
    // argA is the start face and argB the step count, so zero steps marks only the start face.
    evaluate(*sphere, {{RULE_GROW, SEL_ADD, 20, 0, 0}});
    EXPECT_EQ(selectedFaces(*sphere), (std::vector<int32_t>{20}));
    evaluate(*sphere, {{RULE_GROW, SEL_ADD, 20, 1, 0}});
    EXPECT_EQ(selectedFaces(*sphere).size(), 4u);  // the face and its three edge neighbours
    EXPECT_EQ(selectedFaces(*sphere), facesWithin(*sphere, 20, 1));
    for (int32_t start : {0, 7, 53, 95})
        for (int32_t steps = 2; steps <= 6; ++steps) {
            evaluate(*sphere, {{RULE_GROW, SEL_ADD, start, steps, 0}});
            EXPECT_EQ(selectedFaces(*sphere), facesWithin(*sphere, start, steps)) << start << " " << steps;
        }
    // A start face past the mesh marks nothing.
    evaluate(*sphere, {{RULE_GROW, SEL_ADD, 3, 0, 0}, {RULE_GROW, SEL_ADD, sphere->faceCount, 2, 0}});
    EXPECT_EQ(selectedFaces(*sphere), (std::vector<int32_t>{3}));
}

TEST_F(Selections, GrowStopsAtOpenBorders) {
    OwnedMesh grid;
    // An open grid has border edges with no second face, which exercises the walk's stop at
    // negative neighbours.
    makeShape(*grid, MESH_GRID, 4, 3);
    for (int32_t steps = 0; steps <= 5; ++steps) {
        evaluate(*grid, {{RULE_GROW, SEL_ADD, 0, steps, 0}});
        EXPECT_EQ(selectedFaces(*grid), facesWithin(*grid, 0, steps)) << steps;
    }
}

TEST_F(Selections, RandomPicksFollowTheRuntimeGenerator) {
    OwnedMesh sphere;
    makeShape(*sphere, MESH_SPHERE, 12, 12);
    // srand(1) gives 41, 18467, 6334: trunc(r x 3.0518509e-05 x 100) = 0, 56, 19.
    evaluate(*sphere, {{RULE_RANDOM, SEL_ADD, 100, 1, 3}});
    // The picks come out in the order 0, 56, 19, but the faces are read back in index order.
    EXPECT_EQ(selectedFaces(*sphere), (std::vector<int32_t>{0, 19, 56}));
    // Equal seeds pick equal faces: toggling twice with the same rule cancels.
    evaluate(*sphere, {{RULE_RANDOM, SEL_TOGGLE, 240, 99, 40}, {RULE_RANDOM, SEL_TOGGLE, 240, 99, 40}});
    EXPECT_TRUE(selectedFaces(*sphere).empty());
    // Picks outside the mesh mark nothing.
    evaluate(*sphere, {{RULE_RANDOM, SEL_ADD, 60000, 1, 1}});
    EXPECT_EQ(selectedFaces(*sphere), (std::vector<int32_t>{75}));  // trunc(41 x 3.0518509e-05 x 60000) = 75
    evaluate(*sphere, {{RULE_RANDOM, SEL_ADD, 60000, 1, 2}});
    EXPECT_EQ(selectedFaces(*sphere), (std::vector<int32_t>{75}));  // the second pick, 33815, is past 240
}

TEST_F(Selections, CombineModesAndRuleRanges) {
    OwnedMesh grid;
    makeShape(*grid, MESH_GRID, 2, 2);
    const SelectionRule add0{RULE_GROW, SEL_ADD, 0, 0, 0}, add1{RULE_GROW, SEL_ADD, 1, 0, 0};
    const SelectionRule remove0{RULE_GROW, SEL_REMOVE, 0, 0, 0}, toggle1{RULE_GROW, SEL_TOGGLE, 1, 0, 0};
    // Rules apply in order: face 0 is added and then removed, which leaves only face 1.
    evaluate(*grid, {add0, add1, remove0});
    EXPECT_EQ(selectedFaces(*grid), (std::vector<int32_t>{1}));
    // Toggling face 1 twice returns it to unselected.
    evaluate(*grid, {add0, toggle1, toggle1});
    EXPECT_EQ(selectedFaces(*grid), (std::vector<int32_t>{0}));
    evaluate(*grid, {add0, {RULE_GROW, 3, 1, 0, 0}, {7, SEL_ADD, 2, 0, 0}});  // unknown combine, unknown kind
    EXPECT_EQ(selectedFaces(*grid), (std::vector<int32_t>{0}));

    // lastRule 0 applies only the first rule, -1 and any value past the count apply all of them,
    // and -2 applies none.
    evaluate(*grid, {add0, add1}, 0);
    EXPECT_EQ(selectedFaces(*grid), (std::vector<int32_t>{0}));
    evaluate(*grid, {add0, add1}, -1);
    EXPECT_EQ(selectedFaces(*grid), (std::vector<int32_t>{0, 1}));
    evaluate(*grid, {add0, add1}, -2);
    EXPECT_TRUE(selectedFaces(*grid).empty());
    evaluate(*grid, {add0, add1}, 9);  // past the rule count: every rule
    EXPECT_EQ(selectedFaces(*grid), (std::vector<int32_t>{0, 1}));
    {
        ScopedVariant marlin(Variant::Marlin);
        // Under marlin, -1 applies no rule, so nothing is selected.
        evaluate(*grid, {add0, add1}, -1);
        EXPECT_TRUE(selectedFaces(*grid).empty());
    }
}

TEST_F(Selections, TouchingVersusInteriorVertices) {
    OwnedMesh grid;
    makeShape(*grid, MESH_GRID, 2, 2);  // faces 0 (0, 3, 4) and 1 (0, 4, 1) share vertices 0 and 4
    addVertex(*grid, 9, 9, 9, 0, 0);   // vertex 9, used by no face
    std::vector<SelectionRule> rules = {{RULE_GROW, SEL_ADD, 0, 0, 0}, {RULE_GROW, SEL_ADD, 1, 0, 0}};
    PolygonSelection s{2, rules.data()};
    // true selects every vertex of any selected face. The call after it, with false, keeps only
    // vertices whose incident faces are all selected.
    selectVertices(*grid, s, -1, true);
    EXPECT_EQ(selectedVertices(*grid), (std::vector<int32_t>{0, 1, 3, 4}));
    selectVertices(*grid, s, -1, false);
    // Only vertex 0 has all its faces selected; 1, 3 and 4 are on the border. A vertex of no face
    // counts as interior.
    EXPECT_EQ(selectedVertices(*grid), (std::vector<int32_t>{0, 9}));
    // Vertex 4 is at the centre of the 2 x 2 grid and lies in six triangles, but only faces 0 and
    // 1 are selected.
    EXPECT_EQ(grid->vertices[4].incidentFaceCount, 6);
    EXPECT_EQ(grid->vertices[4].selectedFaceCount, 2);
}

}  // namespace
