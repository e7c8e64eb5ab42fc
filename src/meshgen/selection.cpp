/*
 * Loads polygon selections and evaluates them on a mesh. Each rule marks faces in a scratch array,
 * either by edge steps from a start face or by seeded random draws, then merges the marks into the
 * faces' selected flags. selectFaces clears the flags and runs a prefix of the rules, and
 * selectVertices turns the face result into vertex flags.
 */
#include "meshgen/selection.h"

#include <vector>

#include "format/model_format.h"
#include "format/variant.h"
#include "math/crt_random.h"
#include "meshgen/mesh.h"

// All count selections are allocated zero-filled before reading, and count is returned even when
// the stream fails, so releaseSelections can walk every entry. Selections after a failure keep no
// rules.
int32_t loadSelections(StreamCursor& c, PolygonSelection*& selections) {
    int32_t count = readU8(c);
    selections = new PolygonSelection[count]();
    for (int32_t i = 0; i < count; ++i) {
        if (c.failed()) break;
        PolygonSelection& s = selections[i];
        int32_t rules = readU8(c);
        // Checked before allocating, so a short stream cannot cause a large rules allocation.
        if (c.remaining() < static_cast<size_t>(rules) * kSelectionRuleBytes) {
            streamFail(c, "selection " + std::to_string(i) + " has " + std::to_string(rules) +
                              " rules but the stream ends first");
            break;
        }
        s.rules = new SelectionRule[rules]();
        s.ruleCount = rules;
        for (int32_t r = 0; r < rules; ++r) {
            SelectionRule& rule = s.rules[r];
            rule.ruleKind = readU8(c);
            rule.combine = readU8(c);
            rule.argA = readU16(c);
            rule.argB = readU16(c);
            rule.argC = readU16(c);
        }
    }
    return count;
}

void releaseSelections(PolygonSelection*& selections, int32_t count) {
    if (!selections) return;
    for (int32_t i = 0; i < count; ++i) delete[] selections[i].rules;
    delete[] selections;
    selections = nullptr;
}

// Records for each face the fewest edge steps found so far and re-enters a face only when a
// shorter path reaches it, so the marks cover every face within s steps. Example: s = 1 from face
// 0 marks face 0 at depth 0 and its up to three neighbours at depth 1. A side with no second face
// gives -1 and is skipped.
void growSelection(Mesh& mesh, uint8_t* marks, int32_t* depths, int32_t f, int32_t s, int32_t d) {
    for (;;) {
        if (f < 0 || f >= mesh.faceCount) return;
        marks[f] = 1;
        depths[f] = d;
        if (s == 0) return;
        const int32_t* sides = mesh.faces[f].sideEdges;
        int32_t next = -1;
        for (int k = 0; k < 3; ++k) {
            const MeshEdge& edge = mesh.edges[sides[k]];
            int32_t g = edge.face0 == f ? edge.face1 : edge.face0;
            if (k < 2) {
                if (g >= 0 && depths[g] > d + 1) growSelection(mesh, marks, depths, g, s - 1, d + 1);
            } else {
                next = g;
            }
        }
        // Edge bc continues the walk in place of a further call.
        if (next < 0 || depths[next] <= d + 1) return;
        f = next;
        s -= 1;
        d += 1;
    }
}

void applyRule(Mesh& mesh, const SelectionRule& rule) {
    const int32_t n = mesh.faceCount;
    std::vector<uint8_t> marks(static_cast<size_t>(n), 0);
    std::vector<int32_t> depths(static_cast<size_t>(n), 65536);
    // argA is the start face and argB the step count.
    if (rule.ruleKind == RULE_GROW) {
        growSelection(mesh, marks.data(), depths.data(), rule.argA, rule.argB, 0);
    } else if (rule.ruleKind == RULE_RANDOM) {
        crtSrand(static_cast<uint32_t>(rule.argB));
        for (int32_t i = 0; i < rule.argC; ++i) {
            int32_t r = crtRand();
            // 3.0518509e-05f is the float nearest 1/32767; the product is formed in extended precision.
            long double product = static_cast<long double>(r) * static_cast<long double>(3.0518509e-05f) *
                                  static_cast<long double>(rule.argA);
            // Truncates toward zero: r = 16384 with argA = 100 gives about 50.002, so face 50.
            // Draws outside the mesh are dropped, and repeated draws mark a face once.
            int64_t f = static_cast<int64_t>(product);
            if (f >= 0 && f < n) marks[static_cast<size_t>(f)] = 1;
        }
    }
    for (int32_t f = 0; f < n; ++f) {
        MeshFace& face = mesh.faces[f];
        uint8_t mark = marks[static_cast<size_t>(f)];
        switch (rule.combine) {
        case SEL_ADD: face.selected = (face.selected || mark) ? 1 : 0; break;
        case SEL_REMOVE:
            if (mark) face.selected = 0;
            break;
        case SEL_TOGGLE: face.selected = face.selected ^ mark; break;
        default: break;
        }
    }
}

void selectFaces(Mesh& mesh, const PolygonSelection& selection, int32_t lastRule) {
    for (int32_t f = 0; f < mesh.faceCount; ++f) mesh.faces[f].selected = 0;
    int32_t last = lastRule;
    // With no rules, last ends at -1 and nothing is applied.
    if (lastRule == -1 && !isMarlin()) last = selection.ruleCount - 1;
    if (last >= selection.ruleCount) last = selection.ruleCount - 1;
    for (int32_t r = 0; r <= last; ++r) applyRule(mesh, selection.rules[r]);
}

void selectVertices(Mesh& mesh, const PolygonSelection& selection, int32_t lastRule, bool touching) {
    selectFaces(mesh, selection, lastRule);
    for (int32_t i = 0; i < mesh.vertexCount; ++i) {
        MeshVertex& v = mesh.vertices[i];
        v.selected = 0;
        v.selectedFaceCount = 0;
        v.incidentFaceCount = 0;
    }
    if (touching) {
        for (int32_t f = 0; f < mesh.faceCount; ++f)
            if (mesh.faces[f].selected)
                for (int32_t v : mesh.faces[f].vertexIds) mesh.vertices[v].selected = 1;
        return;
    }
    // Counts incident and selected faces per vertex; a vertex in six faces with five of them
    // selected stays unselected.
    for (int32_t f = 0; f < mesh.faceCount; ++f) {
        for (int32_t v : mesh.faces[f].vertexIds) {
            mesh.vertices[v].incidentFaceCount += 1;
            if (mesh.faces[f].selected) mesh.vertices[v].selectedFaceCount += 1;
        }
    }
    for (int32_t i = 0; i < mesh.vertexCount; ++i) {
        MeshVertex& v = mesh.vertices[i];
        v.selected = v.incidentFaceCount == v.selectedFaceCount ? 1 : 0;
    }
}
