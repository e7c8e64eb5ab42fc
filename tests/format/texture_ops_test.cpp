// The texture operators' parameter limits, the one table behind the generator's pre-pass and the
// authoring checker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/texture_ops.h"

namespace {

// Each case is an opcode, its parameter bytes and the texture size; textureParamFaults must return
// exactly the listed messages in that order, an empty list meaning the bytes pass, and one call
// may report several faults, as blend_mask's three show.
TEST(TextureOpLimits, EachFaultIsNamedByItsOperatorAndParameter) {
    const struct {
        int opcode;
        std::vector<uint8_t> params;
        // The size bounds only parameters counted in pixels: pixelate's rows 33 fail at 32, yet
        // columns 33 pass at 64.
        int32_t size;
        std::vector<std::string> faults;
    } cases[] = {
        {OP_GLOW, {1}, 32, {}},
        {OP_GLOW, {0}, 32, {"glow: radius must be at least 1"}},
        {OP_BLEND, {9, 128}, 32, {"blend: layer 9 is not a layer (0-7)"}},
        {OP_BLEND_MASK, {8, 9, 4}, 32,
         {"blend_mask: layer 8 is not a layer (0-7)", "blend_mask: mask 9 is not a layer (0-7)",
          "blend_mask: byte 4 is not a pixel byte (r, g, b, a or 0-3)"}},
        {OP_DIRECTIONAL_BLUR, {7, 3, 0}, 32, {"directional_blur: samples must be at least 1"}},
        {OP_TEXT, {9, 0, 0, 0, 0, 12}, 32, {"text: font 12 is not a font (0-11)"}},
        // The index byte follows two four-byte colours, whose bytes may be anything.
        {OP_COLOUR_RAMP, {255, 255, 255, 255, 9, 9, 9, 9, 3}, 32, {}},
        {OP_COLOUR_RAMP, {0, 0, 0, 0, 0, 0, 0, 0, 4}, 32, {"colour_ramp: byte 4 is not a pixel byte (r, g, b, a or 0-3)"}},
        {OP_PIXELATE, {32, 32}, 32, {}},
        {OP_PIXELATE, {0, 33}, 32,
         {"pixelate: columns must be at least 1", "pixelate: rows 33 is more than the texture size (32)"}},
        {OP_PIXELATE, {33, 1}, 64, {}},
        {OP_CRYSTALLIZE, {0, 5}, 32, {"crystallize: points must be at least 1"}},
        {OP_CORNER_GRADIENT, std::vector<uint8_t>(16, 200), 32, {}},
    };
    // The failure message names the operator through the spec table, so a failing case shows which
    // operator it was.
    for (const auto& c : cases)
        EXPECT_EQ(textureParamFaults(c.opcode, c.params.data(), c.size), c.faults) << textureOpSpec(c.opcode).name;
}

// For every kestrel opcode the spec table must sit at its own index, its parameters must add up to
// the byte count table, and its name must find that same entry again.
TEST(TextureOpLimits, TheTableCoversEveryParameterByteOfEveryOperator) {
    for (int opcode = 0; opcode < kTextureOpcodeCountKestrel; ++opcode) {
        const OpSpec& spec = textureOpSpec(opcode);
        EXPECT_EQ(spec.opcode, opcode);
        int bytes = 0;
        // A Colour parameter takes four bytes and any other kind takes one, so four colour
        // parameters count 16 bytes.
        for (int k = 0; k < spec.paramCount; ++k) bytes += spec.params[k].kind == ParamKind::Colour ? 4 : 1;
        // OP_FINISH's keep flag is a parameter here and one byte beyond the count table.
        EXPECT_EQ(bytes, kTextureParamCount[opcode] + (opcode == OP_FINISH ? 1 : 0)) << spec.name;
        // The lookup must return the address of the table entry itself, since the pointers are
        // compared.
        EXPECT_EQ(findTextureOp(spec.name), &spec);
    }
    // An unknown name finds no entry at all.
    EXPECT_EQ(findTextureOp("no_such_operator"), nullptr);
}

}  // namespace
