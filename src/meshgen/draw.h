// Drawing a model's meshes: the scene renderer calls it per object and pass, and marlin compiles
// it into each model's two pass lists at load.
#pragma once

#include <cstdint>

#include "math/math.h"

struct Mesh;
struct Model;

// Hands a row-major matrix to glMultMatrixf, transposed.
void multMatrixRowMajor(const Mat4& m);

// pass 1 draws the depth-writing meshes, pass 0 the others; groups are walked in both. colour: the
// object's RGBA bytes, multiplied into each mesh's colour (all 255 for a mesh's own colour).
void drawModel(const Model& model, int pass, const uint8_t colour[4]);
void drawMesh(const Mesh& mesh, int pass, const uint8_t colour[4]);
