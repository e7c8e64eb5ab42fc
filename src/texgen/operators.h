// The texture operators, one file per family, all with the TextureOperator signature. Reached
// through textureOperator(opcode); declared here for the table and for tests of single operators.
//
// Conventions inside the operators: w and h are the workspace's width and height (equal powers of
// two), x the column, y the row, I the scratch image as it was when the operator started, L[n]
// layer n, p0, p1, ... the parameter bytes.
#pragma once

#include <cmath>

#include "texgen/workspace.h"

// The operators' maths functions. They take and return double, so a float argument (the plasma's
// and the sine warp's angles are float expressions) is widened first and the function itself is
// always the double one; <cmath>'s std::sin(float) would round the result to single precision.
// The operators call these instead of <cmath> directly (tests/texgen/double_maths_test.cpp checks).
inline double sineOf(double radians) { return std::sin(radians); }
inline double cosineOf(double radians) { return std::cos(radians); }
inline double squareRootOf(double value) { return std::sqrt(value); }

// generators.cpp: images from parameters alone.
void opGlow(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op);
void opSinePlasma(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op);
void opCornerGradient(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op);
void opRectangle(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op);
void opRing(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op);

// noise.cpp: the seeded generators.
void opNoise(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op);
void opFractalNoise(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op);
void opCells(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op);

// One octave of lattice value noise into `bytes` (W x H): an n x n lattice of rand() & mask,
// seeded with `seed`, filled by cubic interpolation along rows, then along columns. W < n gives
// zeros.
void valueNoise(uint8_t* bytes, int n, uint32_t seed, int W, int H, int mask);
// Cubic through A, B, C, D evaluated between B and C at t / spacing; truncated and clamped 0-255.
int cubicInterpolate(int A, int B, int C, int D, int t, int spacing);

// warps.cpp: operators that fetch from moved positions.
void opDisplace(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op);
void opTwirl(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op);
void opSineWarp(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op);
void opRefract(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op);
void opShift(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op);
void opCrystallize(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op);

// blurs.cpp: neighbourhood filters.
void opCrossBlur(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op);
void opDirectionalBlur(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op);
void opEmboss(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op);
void opPixelate(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op);

// tone.cpp: per-pixel tone changes.
void opLight(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op);
void opLightByLayer(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op);
void opContrast(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op);
void opInvert(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op);
void opClampChannel(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op);
void opSineChannel(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op);
void opHueSaturation(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op);
void opColourRamp(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op);

// Light per pixel: L <= 128 scales each byte by L / 128 (floored), L > 128 moves it toward 255 by
// (L - 128) / 128 of the way (floored). `light` holds one value every `lightStride` bytes.
void applyLightMap(uint32_t* pixels, const uint8_t* light, int lightStride, int count);

// Hue in degrees (-1 for gray), saturation 0-1, value 0-255.
void rgbToHsv(int r, int g, int b, float& hue, float& sat, float& val);
// R, G, B from hue, saturation and value, truncated and limited to 255; alpha 0.
uint32_t hsvToRgb(float hue, float sat, float val);

// layers.cpp: mixing with other layers.
void opCopyLayer(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op);
void opBlend(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op);
void opBlendMask(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op);
void opLighten(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op);

// text.cpp
void opText(TextureWorkspace& ws, uint32_t* scratch, const TextureOperation& op);
