// The texture section's constant tables, shared by the engine's reader and by every writer of
// texture sections: operator codes, parameter byte counts, combine modes and channel-mask bits.
//
// Layout of one operator in a stream: opcode, target layer, flags (bits 0-3 channel mask R, G, B,
// A; bits 4-7 combine mode), then kTextureParamCount[opcode] parameter bytes. Two operators differ:
// OP_TEXT is followed by a zero-terminated text after its six bytes, and OP_FINISH reads a keep
// flag after the one byte the table gives it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/variant.h"

enum TextureOpcode : uint8_t {
    OP_GLOW = 0,               // p0 radius (1-255)
    OP_SINE_PLASMA = 1,        // p0, p1 horizontal and vertical frequency
    OP_DISPLACE = 2,           // p0 map layer, p1 map byte, p2 x amount, p3 p4 unused, p5 y amount
    OP_CROSS_BLUR = 3,         // p0 passes, p1 distance in 1/256 of the size
    OP_DIRECTIONAL_BLUR = 4,   // p0 map layer, p1 map byte, p2 sample count (>= 1)
    OP_TEXT = 5,               // p0 height, p1 x, p2 y, p3 bold, p4 italic, p5 font; then text
    OP_NOISE = 6,              // p0 lattice exponent, p1 seed
    OP_FRACTAL_NOISE = 7,      // p0 seed
    OP_COLOUR_RAMP = 8,        // bytes 0-3 colour 0, 4-7 colour 1, p8 index byte
    OP_LIGHT_BY_LAYER = 9,     // p0 light layer, p1 light byte
    OP_LIGHT = 10,             // p0 light (128 neutral)
    OP_COPY_LAYER = 11,        // p0 source layer
    OP_CELLS = 12,             // p0 point count, p1 scale, p2 seed
    OP_TWIRL = 13,             // p0 strength (127 none)
    OP_SINE_WARP = 14,         // p0, p1 wave counts, p2, p3 amplitudes
    OP_BLEND = 15,             // p0 source layer, p1 weight
    OP_BLEND_MASK = 16,        // p0 source layer, p1 mask layer, p2 mask byte
    OP_CLAMP_CHANNEL = 17,     // p0 byte, p1 low, p2 high
    OP_SINE_CHANNEL = 18,      // p0 byte, p1 frequency
    OP_LIGHTEN = 19,           // p0 source layer
    OP_HUE_SATURATION = 20,    // p0 hue shift, p1 desaturation
    OP_EMBOSS = 21,            // no parameters
    OP_INVERT = 22,            // no parameters
    OP_REFRACT = 23,           // p0 map layer, p1 map byte, p2 strength (127 none)
    OP_PIXELATE = 24,          // p0 block columns (1..size), p1 block rows (1..size)
    OP_SHIFT = 25,             // p0, p1 shift in 1/256 of the size
    OP_CRYSTALLIZE = 26,       // p0 half the point count (>= 1), p1 seed
    OP_RECTANGLE = 27,         // p0 left, p1 top, p2 width, p3 height, in 1/256 of the size
    OP_RING = 28,              // p0 inner radius, p1 thickness, p2 p3 offset (128 centred)
    OP_CONTRAST = 29,          // p0 contrast (128 none)
    OP_FINISH = 30,            // p0 sub-id, then the keep flag
    OP_CORNER_GRADIENT = 31,   // four RGBA colours: top-left, top-right, bottom-left, bottom-right
};

constexpr int kTextureOpcodeCountKestrel = 32;
constexpr int kTextureOpcodeCountMarlin = 31;  // no OP_CORNER_GRADIENT

// Opcodes of a variant run from 0 to this count - 1.
inline int textureOpcodeCount(Variant v) {
    return v == Variant::Marlin ? kTextureOpcodeCountMarlin : kTextureOpcodeCountKestrel;
}

// Parameter bytes per opcode as the format lists them. OP_FINISH reads one byte more (its keep
// flag) and OP_TEXT a zero-terminated text after these.
constexpr uint8_t kTextureParamCount[kTextureOpcodeCountKestrel] = {
    1, 2, 6, 2, 3, 6, 2, 1, 9, 2, 1, 1, 3, 1, 4, 2, 3, 3, 2, 1, 2, 0, 0, 3, 2, 2, 2, 4, 4, 1, 1, 16,
};

// Largest number of parameter bytes any operator reads from the stream (OP_CORNER_GRADIENT).
constexpr int kTextureMaxParams = 16;

enum CombineMode : uint8_t {
    COMBINE_COPY = 0,      // x = scratch
    COMBINE_ADD = 1,       // x = min(255, target + scratch)
    COMBINE_SUBTRACT = 2,  // x = max(0, target - scratch)
    COMBINE_MULTIPLY = 3,  // x = (target * scratch) >> 8
};
constexpr int kCombineModeCount = 4;

// Channel-mask bits of the flag byte: each enables the merge of one pixel byte.
enum ChannelMaskBit : uint8_t {
    CHANNEL_R = 1,
    CHANNEL_G = 2,
    CHANNEL_B = 4,
    CHANNEL_A = 8,
    CHANNEL_RGBA = 15,
};

constexpr int kTextureLayerCount = 8;
constexpr int kTextureMaxSizeExponent = 4;  // size = 32 << exponent: 32 to 512
constexpr int kTextFontCount = 12;           // OP_TEXT font index 0-11

inline uint8_t textureFlags(CombineMode mode, uint8_t channelMask) {
    return static_cast<uint8_t>((mode << 4) | (channelMask & 15));
}

// Every operator's parameter bytes: their names in the authoring format, what each byte means,
// the value a source that leaves it out gets, and the limits the texture generator needs. Both the
// generator's pre-pass and the authoring checker judge parameters by this one table.
enum class ParamKind : uint8_t {
    Byte,     // any value
    Layer,    // a layer, 0-7
    Channel,  // a pixel byte: 0 r, 1 g, 2 b, 3 a
    Colour,   // four bytes R, G, B, A
    Font,     // a font, 0 to kTextFontCount - 1
};
struct OpParam {
    const char* name;
    ParamKind kind;
    uint8_t defaultValue;
    uint8_t minimum = 0;      // the smallest value the operator works with (a count or radius of 0 divides by it)
    bool atMostSize = false;  // at most the texture's size in pixels (pixelate's block counts)
};
struct OpSpec {
    uint8_t opcode;
    const char* name;
    int paramCount;  // parameters, not bytes: a colour is one parameter of four bytes
    OpParam params[6];
};
// By opcode (0 to kTextureOpcodeCountKestrel - 1).
const OpSpec& textureOpSpec(int opcode);
// nullptr if no operator has that name.
const OpSpec* findTextureOp(const std::string& name);

// What breaks the operator's limits in its parameter bytes `params` on a texture of `size`
// pixels, one line a fault ("glow: radius must be at least 1"); empty when nothing does.
std::vector<std::string> textureParamFaults(int opcode, const uint8_t* params, int32_t size);
