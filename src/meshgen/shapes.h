// Shape meshes: cube, sphere, cylinder, cone, grid, arc, line, loft, ring and explicit geometry.
//
// Every shape lies in the unit box (-0.5 … 0.5), y up; shapes of revolution turn about y. The
// vertex order, face order, corner order and texture coordinates of each kind are fixed (tests and
// the texture deforms depend on them). Degrees become radians by x 0.017452778 and a full turn is
// 6.283: both deliberate single-precision values, not exact multiples of pi. Trigonometry runs in
// double precision on float inputs and each result is stored as a float.
//
// Parameters below a shape's minimum (sphere rings < 3, segments < 1, grid steps < 1, arc or line
// points < 2, cylinder height steps < 1) give an empty mesh instead of dividing by zero.
#pragma once

struct Mesh;

// Builds the shape of mesh.kind from its parameter slots, then (except for explicit meshes, which
// keep their stored normals and coordinates) computes normals and the texture mapping, applies the
// shading override (kestrel) and compiles the display lists.
void generateShape(Mesh& mesh);
