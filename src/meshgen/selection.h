// Polygon selections: short rule lists that mark faces of whatever mesh they are evaluated on (by
// edge distance from a start face, or at random) and merge them into the face selection, which is
// then turned into a vertex selection for the texture deforms.
//
// Selection section: count byte n, then n selections of (rule count byte, 8 bytes per rule); see
// format/model_format.h.
#pragma once

#include <cstdint>

#include "project/stream.h"

struct Mesh;

struct SelectionRule {
    int32_t ruleKind;  // RULE_GROW, RULE_RANDOM; others mark nothing
    int32_t combine;   // SEL_ADD, SEL_REMOVE, SEL_TOGGLE; others change nothing
    int32_t argA, argB, argC;
};

struct PolygonSelection {
    int32_t ruleCount;
    SelectionRule* rules;
};

// Reads the selection section; returns the number of selections. A section that ends early sets
// the cursor's error.
int32_t loadSelections(StreamCursor& c, PolygonSelection*& selections);
void releaseSelections(PolygonSelection*& selections, int32_t count);

// Clears every face's `selected`, then applies rules 0 … lastRule (kestrel: -1 means all, below -1
// none; marlin: any negative value none). A lastRule past the rule count is clamped to it.
void selectFaces(Mesh& mesh, const PolygonSelection& selection, int32_t lastRule);
// selectFaces, then every vertex's `selected`: touching, used by at least one selected face;
// otherwise, every face that uses it is selected (so a vertex of no face is selected).
void selectVertices(Mesh& mesh, const PolygonSelection& selection, int32_t lastRule, bool touching);
// Marks the rule's faces and merges them into the face selection.
void applyRule(Mesh& mesh, const SelectionRule& rule);
// Marks every face within `steps` edge steps of `face`. marks: a byte per face; depths: a depth per
// face, 65536 where not reached.
void growSelection(Mesh& mesh, uint8_t* marks, int32_t* depths, int32_t face, int32_t steps, int32_t depth);
