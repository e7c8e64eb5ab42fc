// marlin's per-texture sizes for its main project: the size of texture program i (stream order)
// at setup-dialog quality 0 (Low), 1 (Medium) and 2 (High). The program installs the table as
// textureGenerator.sizeTable before it builds the main project with the chosen quality; the
// loading-screen project keeps the sizes its stream gives.
#pragma once

#include <cstdint>

#include "texgen/texture.h"

inline constexpr int32_t marlinTextureSizeRows[25][3] = {
    {64, 256, 512},   {128, 256, 512}, {256, 256, 512}, {128, 256, 512}, {64, 64, 64},
    {128, 256, 512},  {128, 128, 128}, {128, 256, 512}, {256, 256, 256}, {256, 512, 512},
    {128, 256, 512},  {128, 128, 256}, {64, 128, 256},  {128, 256, 512}, {256, 256, 512},
    {256, 256, 512},  {128, 256, 512}, {128, 256, 512}, {128, 128, 256}, {128, 256, 512},
    {32, 32, 64},     {128, 256, 512}, {128, 256, 512}, {64, 128, 256},  {256, 256, 512},
};

inline constexpr TextureSizeTable marlinTextureSizes = {marlinTextureSizeRows, 25};
