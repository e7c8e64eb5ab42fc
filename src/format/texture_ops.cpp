/*
 * Holds the table of every texture operator's parameters and checks parameter bytes against it.
 * kOps lists one OpSpec per opcode in opcode order, so textureOpSpec indexes it directly by
 * opcode. findTextureOp looks an operator up by its authoring name. textureParamFaults walks an
 * operator's parameter bytes with its spec and reports each broken limit as a line of text.
 */
#include "format/texture_ops.h"

namespace {

// One-letter aliases keep each row of the table short.
constexpr ParamKind B = ParamKind::Byte;
constexpr ParamKind L = ParamKind::Layer;
constexpr ParamKind C = ParamKind::Channel;
constexpr ParamKind K = ParamKind::Colour;

// Each parameter gives its name, kind and default value, then optionally a minimum and the
// atMostSize flag. Glow's radius defaults to 128 and must be at least 1. Pixelate's columns and
// rows must also not exceed the texture size. Colour_ramp's two colours and one byte take the 9
// bytes kTextureParamCount gives it. Rows must stay in opcode order, because lookup is by
// position.
const OpSpec kOps[kTextureOpcodeCountKestrel] = {
    {OP_GLOW, "glow", 1, {{"radius", B, 128, 1}}},
    {OP_SINE_PLASMA, "sine_plasma", 2, {{"x", B, 1}, {"y", B, 1}}},
    {OP_DISPLACE, "displace", 6, {{"map", L, 0}, {"byte", C, 0}, {"x", B, 0}, {"unused3", B, 0}, {"unused4", B, 0}, {"y", B, 0}}},
    {OP_CROSS_BLUR, "cross_blur", 2, {{"passes", B, 1}, {"distance", B, 1}}},
    {OP_DIRECTIONAL_BLUR, "directional_blur", 3, {{"map", L, 0}, {"byte", C, 0}, {"samples", B, 1, 1}}},
    {OP_TEXT, "text", 6, {{"height", B, 32}, {"x", B, 0}, {"y", B, 0}, {"bold", B, 0}, {"italic", B, 0}, {"font", ParamKind::Font, 0}}},
    {OP_NOISE, "noise", 2, {{"lattice", B, 2}, {"seed", B, 0}}},
    {OP_FRACTAL_NOISE, "fractal_noise", 1, {{"seed", B, 0}}},
    {OP_COLOUR_RAMP, "colour_ramp", 3, {{"from", K, 0}, {"to", K, 0}, {"byte", C, 0}}},
    {OP_LIGHT_BY_LAYER, "light_by_layer", 2, {{"layer", L, 0}, {"byte", C, 0}}},
    {OP_LIGHT, "light", 1, {{"value", B, 128}}},
    {OP_COPY_LAYER, "copy_layer", 1, {{"layer", L, 0}}},
    {OP_CELLS, "cells", 3, {{"points", B, 16}, {"scale", B, 32}, {"seed", B, 0}}},
    {OP_TWIRL, "twirl", 1, {{"strength", B, 127}}},
    {OP_SINE_WARP, "sine_warp", 4, {{"waves_x", B, 1}, {"waves_y", B, 1}, {"amount_x", B, 0}, {"amount_y", B, 0}}},
    {OP_BLEND, "blend", 2, {{"layer", L, 0}, {"weight", B, 128}}},
    {OP_BLEND_MASK, "blend_mask", 3, {{"layer", L, 0}, {"mask", L, 0}, {"byte", C, 0}}},
    {OP_CLAMP_CHANNEL, "clamp_channel", 3, {{"byte", C, 0}, {"low", B, 0}, {"high", B, 255}}},
    {OP_SINE_CHANNEL, "sine_channel", 2, {{"byte", C, 0}, {"frequency", B, 1}}},
    {OP_LIGHTEN, "lighten", 1, {{"layer", L, 0}}},
    {OP_HUE_SATURATION, "hue_saturation", 2, {{"hue", B, 0}, {"desaturate", B, 0}}},
    {OP_EMBOSS, "emboss", 0, {}},
    {OP_INVERT, "invert", 0, {}},
    {OP_REFRACT, "refract", 3, {{"map", L, 0}, {"byte", C, 0}, {"strength", B, 127}}},
    {OP_PIXELATE, "pixelate", 2, {{"columns", B, 1, 1, true}, {"rows", B, 1, 1, true}}},
    {OP_SHIFT, "shift", 2, {{"x", B, 0}, {"y", B, 0}}},
    {OP_CRYSTALLIZE, "crystallize", 2, {{"points", B, 1, 1}, {"seed", B, 0}}},
    {OP_RECTANGLE, "rectangle", 4, {{"left", B, 0}, {"top", B, 0}, {"width", B, 128}, {"height", B, 128}}},
    {OP_RING, "ring", 4, {{"radius", B, 64}, {"thickness", B, 16}, {"x", B, 128}, {"y", B, 128}}},
    {OP_CONTRAST, "contrast", 1, {{"value", B, 128}}},
    {OP_FINISH, "finish", 2, {{"sub", B, 0}, {"keep", B, 0}}},
    {OP_CORNER_GRADIENT, "corner_gradient", 4, {{"top_left", K, 0}, {"top_right", K, 0}, {"bottom_left", K, 0}, {"bottom_right", K, 0}}},
};

}  // namespace

// The opcode must lie in 0 to kTextureOpcodeCountKestrel - 1; it is used as an index as given.
const OpSpec& textureOpSpec(int opcode) { return kOps[opcode]; }

// A linear search comparing the name with each spec's name. The pointer returned points into the
// static table, so it stays valid.
const OpSpec* findTextureOp(const std::string& name) {
    for (const OpSpec& s : kOps)
        if (name == s.name) return &s;
    return nullptr;
}

std::vector<std::string> textureParamFaults(int opcode, const uint8_t* params, int32_t size) {
    std::vector<std::string> faults;
    const OpSpec& spec = textureOpSpec(opcode);
    const std::string op = spec.name;
    const uint8_t* p = params;
    // params must hold one byte per parameter and four per colour, and p advances by exactly that
    // much.
    for (int k = 0; k < spec.paramCount; ++k) {
        const OpParam& param = spec.params[k];
        if (param.kind == ParamKind::Colour) {
            // Colours are four bytes with no limits, so they are only skipped.
            p += 4;
            continue;
        }
        const int value = *p++;
        const std::string is = op + ": " + param.name + " " + std::to_string(value);
        if (param.kind == ParamKind::Layer && value >= kTextureLayerCount)
            faults.push_back(is + " is not a layer (0-" + std::to_string(kTextureLayerCount - 1) + ")");
        if (param.kind == ParamKind::Channel && value > 3)
            faults.push_back(is + " is not a pixel byte (r, g, b, a or 0-3)");
        if (param.kind == ParamKind::Font && value >= kTextFontCount)
            faults.push_back(is + " is not a font (0-" + std::to_string(kTextFontCount - 1) + ")");
        // The checks are independent, so one byte can give several faults. Pixelate's columns of 0
        // give "pixelate: columns must be at least 1". A value of 40 on a 32-pixel texture gives
        // "pixelate: columns 40 is more than the texture size (32)".
        if (value < param.minimum)
            faults.push_back(op + ": " + param.name + " must be at least " + std::to_string(param.minimum));
        if (param.atMostSize && value > size)
            faults.push_back(is + " is more than the texture size (" + std::to_string(size) + ")");
    }
    // Empty when every byte passes, as it always is for emboss and invert, which have no
    // parameters.
    return faults;
}
