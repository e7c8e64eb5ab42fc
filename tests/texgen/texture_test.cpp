// The texture section loader and the pixel functions every operator shares.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "format/texture_ops.h"
#include "format/variant.h"
#include "shows.h"
#include "project/progress.h"
#include "texgen/texture.h"
#include "texgen_fixture.h"

TEST(PixelFunctions, LerpPixelFloorsEachByte) {
    struct Case {
        uint32_t a, b;
        int t;
        uint32_t expected;
    } cases[] = {
        {0x00000000, 0xFFFFFFFF, 255, 0xFEFEFEFE},  // one step short of b
        {0xFFFFFFFF, 0x00000000, 1, 0xFEFEFEFE},    // floor of -255/256 is -1
        {0x12345678, 0x9ABCDEF0, 0, 0x12345678},
        // Bytes R 40->20, G 80->40, B FF->00, A 00->80 at t = 128: 48, 96, 255 - 128, 64.
        {0x00FF8040, 0x80004020, 128, 0x407F6030},
    };
    for (const Case& c : cases) EXPECT_EQ(lerpPixel(c.a, c.b, c.t), c.expected) << std::hex << c.a << " " << c.b;
}

TEST(PixelFunctions, SampleBilinearWrapsBelowZero) {
    OperatorBench b(256);
    b.fill(0, 0);
    b.layer(0)[255] = 0xC8C8C8C8;  // column 255 of row 0: 200
    b.layer(0)[0] = 0x64646464;    // column 0: 100
    // u = -0.5 pixel: columns 255 and 0, half and half; v = 0 takes row 0 only.
    EXPECT_EQ(sampleBilinear(b.ws, b.layer(0), -128, 0), 0x96969696u);
    // v = -0.5 pixel blends row 255 (0) and row 0 of column 0: 100 + floor(-100 / 2).
    EXPECT_EQ(sampleBilinear(b.ws, b.layer(0), 0, -128), 0x32323232u);
    EXPECT_EQ(sampleBilinear(b.ws, b.layer(0), 255 * 256, 0), 0xC8C8C8C8u);
}

// sampleBilinear blends on packed lanes: over thirteen thousand samples of scattered pixels, with
// weights from 0 to 255, it must give what the three lerpPixel calls it stands for give (columns by
// v, then by u).
TEST(PixelFunctions, SampleBilinearIsThreeLerps) {
    OperatorBench b(32);
    uint32_t* pixels = b.layer(0);
    for (int a = 0; a < 256; ++a) {
        const uint32_t low = 0x01010101u * static_cast<uint32_t>(a);
        for (int k = 0; k < 1024; ++k) pixels[k] = low ^ (static_cast<uint32_t>(k) * 0x9E3779B9u);
        for (int t = 0; t < 256; t += 5) {
            const int32_t u = (a % 32) * 256 + t, v = ((a * 7) % 32) * 256 + (255 - t);
            const int x0 = a % 32, x1 = (x0 + 1) % 32, y0 = (a * 7) % 32, y1 = (y0 + 1) % 32;
            const uint32_t left = lerpPixel(pixels[y0 * 32 + x0], pixels[y1 * 32 + x0], 255 - t);
            const uint32_t right = lerpPixel(pixels[y0 * 32 + x1], pixels[y1 * 32 + x1], 255 - t);
            ASSERT_EQ(sampleBilinear(b.ws, pixels, u, v), lerpPixel(left, right, t)) << a << " " << t;
        }
    }
}

TEST(PixelFunctions, CombineModesAndChannelMask) {
    struct Case {
        int mode;
        uint8_t target, scratch, expected;
    } cases[] = {
        {COMBINE_COPY, 7, 9, 9},       {COMBINE_ADD, 200, 100, 255},      {COMBINE_ADD, 10, 20, 30},
        {COMBINE_SUBTRACT, 100, 200, 0}, {COMBINE_SUBTRACT, 200, 50, 150}, {COMBINE_MULTIPLY, 255, 255, 254},
        {COMBINE_MULTIPLY, 128, 128, 64},
    };
    for (const Case& c : cases) {
        for (int channel = 0; channel < 4; ++channel) {
            // Only byte `channel` is enabled; the other bytes keep the target's value.
            std::vector<uint32_t> target(16, 0x01010101u * c.target), scratch(16, 0x01010101u * c.scratch);
            bool mask[4] = {};
            mask[channel] = true;
            mergeScratch(target.data(), scratch.data(), 16, mask, c.mode);
            uint32_t expected = 0x01010101u * c.target;
            expected = (expected & ~(0xFFu << (8 * channel))) | (static_cast<uint32_t>(c.expected) << (8 * channel));
            for (uint32_t p : target) ASSERT_EQ(p, expected) << "mode " << c.mode << " channel " << channel;
        }
        std::vector<uint32_t> target(16, 0x01010101u * c.target), scratch(16, 0x01010101u * c.scratch);
        bool none[4] = {};
        mergeScratch(target.data(), scratch.data(), 16, none, c.mode);
        EXPECT_EQ(target[5], 0x01010101u * c.target);
        bool all[4] = {true, true, true, true};
        mergeScratch(target.data(), scratch.data(), 16, all, c.mode);
        EXPECT_EQ(target[9], 0x01010101u * c.expected);
    }
}

// The merge works on 16 bytes at a time: every pair of a target byte and a scratch byte must come
// out as the mode's rule says.
TEST(PixelFunctions, CombineModesFollowTheirRuleForEveryPairOfBytes) {
    std::vector<uint32_t> scratch(65536 / 4);
    std::vector<uint8_t> a(65536), b(65536);
    for (int i = 0; i < 65536; ++i) {
        a[i] = static_cast<uint8_t>(i >> 8);
        b[i] = static_cast<uint8_t>(i);
    }
    std::memcpy(scratch.data(), b.data(), b.size());
    const bool all[4] = {true, true, true, true};
    for (int mode : {COMBINE_COPY, COMBINE_ADD, COMBINE_SUBTRACT, COMBINE_MULTIPLY}) {
        std::vector<uint32_t> target(65536 / 4);
        std::memcpy(target.data(), a.data(), a.size());
        mergeScratch(target.data(), scratch.data(), 65536 / 4, all, mode);
        const auto* out = reinterpret_cast<const uint8_t*>(target.data());
        for (int i = 0; i < 65536; ++i) {
            const int x = a[i], y = b[i];
            const int expected = mode == COMBINE_COPY       ? y
                                 : mode == COMBINE_ADD      ? std::min(x + y, 255)
                                 : mode == COMBINE_SUBTRACT ? std::max(x - y, 0)
                                                            : x * y / 256;
            ASSERT_EQ(out[i], expected) << "mode " << mode << ": " << x << " and " << y;
        }
    }
}

TEST(PixelFunctions, OperatorTableFollowsTheVariant) {
    EXPECT_NE(textureOperator(OP_CORNER_GRADIENT), nullptr);
    EXPECT_EQ(textureOperator(OP_FINISH), nullptr);
    ScopedVariant marlin(Variant::Marlin);
    EXPECT_EQ(textureOperator(OP_CORNER_GRADIENT), nullptr);
    EXPECT_NE(textureOperator(OP_CONTRAST), nullptr);
}

namespace {

struct ProgressLog {
    std::vector<float> values;
};
ProgressLog progressLog;
void recordProgress(float p) { progressLog.values.push_back(p); }

// Runs texture sections on the shared buffers without GL.
class TextureSection : public ::testing::Test {
protected:
    void SetUp() override {
        prepareTextureWorkspace();
        progressLog.values.clear();
        settings.progress = recordProgress;
    }
    void TearDown() override {
        releaseTextures(head);
        releaseTextureWorkspace();
    }

    bool build(const std::vector<uint8_t>& bytes, int32_t quality = -1) {
        data = bytes;
        cursor = StreamCursor(data.data(), data.size());
        settings.quality = quality;
        return buildTextures(cursor, settings, head);
    }

    TextureBuildSettings settings;
    std::vector<uint8_t> data;
    StreamCursor cursor;
    TextureHandle* head = nullptr;
};

constexpr uint8_t kRgba = CHANNEL_RGBA;

}  // namespace

TEST_F(TextureSection, EmptySectionReadsOneByte) {
    ASSERT_TRUE(build({0, 0xAA}));
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(cursor.offset(), 1u);
    EXPECT_TRUE(progressLog.values.empty());
}

TEST_F(TextureSection, TwoFinishesGiveTwoHandlesOfOneId) {
    // 32 x 32, id 9: invert layer 0 (opaque black becomes white with alpha 0), finish it as sub-id 0
    // without a kept copy, then finish the untouched layer 1 as sub-id 1 with a kept copy.
    ASSERT_TRUE(build({1, 0, 3, 9,                                   //
                       OP_INVERT, 0, kRgba,                          //
                       OP_FINISH, 0, 0, 0, 0,                        //
                       OP_FINISH, 1, 0xFF, 1, 1,                     // flags of a finish are ignored
                       0x55}));
    EXPECT_EQ(cursor.offset(), data.size() - 1);
    ASSERT_NE(head, nullptr);
    ASSERT_NE(head->next, nullptr);
    EXPECT_EQ(head->next->next, nullptr);
    TextureHandle* second = findTexture(9, 1, head);
    TextureHandle* first = findTexture(9, 0, head);
    EXPECT_EQ(second, head);
    EXPECT_EQ(first, head->next);
    EXPECT_EQ(findTexture(9, 2, head), nullptr);
    EXPECT_EQ(findTexture(8, 0, head), nullptr);
    EXPECT_EQ(first->pixels, nullptr);
    EXPECT_EQ(first->size, 32);
    ASSERT_NE(second->pixels, nullptr);
    for (int i = 0; i < 32 * 32; ++i) ASSERT_EQ(second->pixels[i], 0xFF000000u);
    EXPECT_EQ(textureWorkspace().layers[0][100], 0x00FFFFFFu);
}

TEST_F(TextureSection, DuplicatePairResolvesToTheLatestAndLayersStartBlack) {
    // Program 0 (64): white rectangle over the whole of layer 2, kept. Program 1 (32): no operator
    // but the finish of layer 2, which must be opaque black again. Both are (4, 0).
    ASSERT_TRUE(build({2,                                              //
                       1, 2, 4, OP_RECTANGLE, 2, kRgba, 0, 0, 255, 255, OP_FINISH, 2, 0, 0, 1,  //
                       0, 1, 4, OP_FINISH, 2, 0, 0, 1}));
    TextureHandle* found = findTexture(4, 0, head);
    ASSERT_EQ(found, head);
    EXPECT_EQ(found->size, 32);
    EXPECT_EQ(found->pixels[0], 0xFF000000u);
    ASSERT_NE(head->next, nullptr);
    EXPECT_EQ(head->next->size, 64);
    // 255 / 256 of 64 is 63 columns and rows: the last column stays black.
    EXPECT_EQ(head->next->pixels[0], 0xFFFFFFFFu);
    EXPECT_EQ(head->next->pixels[63], 0xFF000000u);
}

TEST_F(TextureSection, MergeUsesTheFlagByte) {
    // Glow (white at the centre) added into G and A only of layer 0 (opaque black): the centre becomes
    // (0, 255, 0, 255); then a multiply by the same glow leaves G at (255 * 255) >> 8 = 254.
    ASSERT_TRUE(build({1, 0, 4, 1,                                                 //
                       OP_GLOW, 0, textureFlags(COMBINE_ADD, CHANNEL_G | CHANNEL_A), 255,  //
                       OP_FINISH, 0, 0, 0, 1,                                      //
                       OP_GLOW, 0, textureFlags(COMBINE_MULTIPLY, CHANNEL_G), 255,  //
                       OP_FINISH, 0, 0, 1, 1}));
    EXPECT_EQ(findTexture(1, 0, head)->pixels[16 * 32 + 16], rgba(0, 255, 0, 255));
    EXPECT_EQ(findTexture(1, 1, head)->pixels[16 * 32 + 16], rgba(0, 254, 0, 255));
}

TEST_F(TextureSection, ProgressAfterEveryOperator) {
    // Two programs: three operators, then one. 0.8 * (i + j / operatorCount) / T.
    ASSERT_TRUE(build({2,                                                                       //
                       0, 3, 1, OP_INVERT, 0, kRgba, OP_INVERT, 0, kRgba, OP_FINISH, 0, 0, 0, 0,  //
                       0, 1, 2, OP_FINISH, 0, 0, 0, 0}));
    ASSERT_EQ(progressLog.values.size(), 4u);
    EXPECT_EQ(progressLog.values[0], 0.0f);
    EXPECT_NEAR(progressLog.values[1], 0.8 / 6, 1e-7);
    EXPECT_NEAR(progressLog.values[2], 0.8 / 3, 1e-7);
    EXPECT_EQ(progressLog.values[3], 0.4f);
}

namespace {

struct StepSeen {
    int program, step;
    int32_t opcode, target, size;
    uint32_t firstPixel;  // of the layer the step wrote, as it stood after the step
};

void recordStep(void* user, int index, int step, int32_t opcode, int32_t target, int32_t size, uint32_t* const* layers) {
    static_cast<std::vector<StepSeen>*>(user)->push_back({index, step, opcode, target, size, layers[target][0]});
}

}  // namespace

TEST_F(TextureSection, ObserverSeesEveryStepWithTheLayerItWrote) {
    // Program 0 (32 x 32): layer 3 inverted (opaque black 0xFF000000 becomes 0x00FFFFFF), inverted
    // back, finished. Program 1 (64 x 64): layer 0 finished as it starts, opaque black.
    data = {2,                                                                       //
            0, 3, 5, OP_INVERT, 3, kRgba, OP_INVERT, 3, kRgba, OP_FINISH, 3, 0, 0, 0,  //
            1, 1, 6, OP_FINISH, 0, 0, 0, 0};
    cursor = StreamCursor(data.data(), data.size());
    std::vector<StepSeen> seen;
    TextureObserver observer;
    observer.stepDone = recordStep;
    observer.user = &seen;
    ASSERT_TRUE(buildTexturesObserved(cursor, settings, head, observer));
    const StepSeen expected[] = {
        {0, 0, OP_INVERT, 3, 32, 0x00FFFFFFu},
        {0, 1, OP_INVERT, 3, 32, 0xFF000000u},
        {0, 2, OP_FINISH, 3, 32, 0xFF000000u},
        {1, 0, OP_FINISH, 0, 64, 0xFF000000u},
    };
    ASSERT_EQ(seen.size(), std::size(expected));
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].program, expected[i].program) << i;
        EXPECT_EQ(seen[i].step, expected[i].step) << i;
        EXPECT_EQ(seen[i].opcode, expected[i].opcode) << i;
        EXPECT_EQ(seen[i].target, expected[i].target) << i;
        EXPECT_EQ(seen[i].size, expected[i].size) << i;
        EXPECT_EQ(seen[i].firstPixel, expected[i].firstPixel) << i;
    }
}

TEST_F(TextureSection, TextOperatorConsumesItsZeroTerminatedText) {
    ASSERT_TRUE(build({1, 0, 2, 3,                                             //
                       OP_TEXT, 0, kRgba, 64, 0, 0, 0, 0, 0, 'H', 'i', 0,  //
                       OP_FINISH, 0, 0, 0, 1, 0x77}));
    EXPECT_EQ(cursor.offset(), data.size() - 1);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->pixels[0], 0u);
}

TEST_F(TextureSection, MarlinSizesComeFromTheQualityTable) {
    ScopedVariant marlin(Variant::Marlin);
    settings.sizeTable = marlinShow.textureSizes;
    // Program 4 is 64 at every quality, program 20 is 32 / 32 / 64; exponents are read and ignored.
    std::vector<uint8_t> section = {21};
    for (int i = 0; i < 21; ++i) section.insert(section.end(), {4, 1, static_cast<uint8_t>(i), OP_FINISH, 0, 0, 0, 0});
    ASSERT_TRUE(build(section, 2));
    EXPECT_EQ(findTexture(0, 0, head)->size, 512);
    EXPECT_EQ(findTexture(4, 0, head)->size, 64);
    EXPECT_EQ(findTexture(20, 0, head)->size, 64);
    releaseTextures(head);
    ASSERT_TRUE(build(section, 0));
    EXPECT_EQ(findTexture(0, 0, head)->size, 64);
    EXPECT_EQ(findTexture(2, 0, head)->size, 256);
    EXPECT_EQ(findTexture(20, 0, head)->size, 32);
}

TEST_F(TextureSection, BadSectionsAreRejectedBeforeAnythingRuns) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        Variant variant;
    } cases[] = {
        {"opcode past the table", {1, 0, 1, 0, 32, 0, kRgba}, Variant::Kestrel},
        {"corner gradient in marlin", {1, 0, 1, 0, OP_CORNER_GRADIENT, 0, kRgba, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Variant::Marlin},
        {"target layer 8", {1, 0, 1, 0, OP_INVERT, 8, kRgba}, Variant::Kestrel},
        {"combine mode 4", {1, 0, 1, 0, OP_INVERT, 0, 0x4F}, Variant::Kestrel},
        {"size exponent 5", {1, 5, 0, 0}, Variant::Kestrel},
        {"glow radius 0", {1, 0, 1, 0, OP_GLOW, 0, kRgba, 0}, Variant::Kestrel},
        {"blend from layer 9", {1, 0, 1, 0, OP_BLEND, 0, kRgba, 9, 128}, Variant::Kestrel},
        {"clamp of byte 4", {1, 0, 1, 0, OP_CLAMP_CHANNEL, 0, kRgba, 4, 0, 9}, Variant::Kestrel},
        {"directional blur without samples", {1, 0, 1, 0, OP_DIRECTIONAL_BLUR, 0, kRgba, 1, 0, 0}, Variant::Kestrel},
        {"pixelate with no columns", {1, 0, 1, 0, OP_PIXELATE, 0, kRgba, 0, 4}, Variant::Kestrel},
        {"pixelate finer than the size", {1, 0, 1, 0, OP_PIXELATE, 0, kRgba, 4, 33}, Variant::Kestrel},
        {"crystallize without points", {1, 0, 1, 0, OP_CRYSTALLIZE, 0, kRgba, 0, 1}, Variant::Kestrel},
        {"text font 12", {1, 0, 1, 0, OP_TEXT, 0, kRgba, 9, 0, 0, 0, 0, 12, 0}, Variant::Kestrel},
        {"text without its zero", {1, 0, 1, 0, OP_TEXT, 0, kRgba, 9, 0, 0, 0, 0, 1, 'a', 'b'}, Variant::Kestrel},
        {"truncated parameters", {1, 0, 1, 0, OP_RING, 0, kRgba, 1, 2}, Variant::Kestrel},
        {"fewer operators than counted", {1, 0, 2, 0, OP_INVERT, 0, kRgba}, Variant::Kestrel},
        {"fewer programs than counted", {2, 0, 0, 0}, Variant::Kestrel},
    };
    for (const Case& c : cases) {
        ScopedVariant variant(c.variant);
        // A finished texture ahead of the fault must not be built either.
        std::vector<uint8_t> bytes = c.bytes;
        bytes[0] = static_cast<uint8_t>(bytes[0] + 1);
        bytes.insert(bytes.begin() + 1, {0, 1, 7, OP_FINISH, 0, 0, 0, 0});
        progressLog.values.clear();
        EXPECT_FALSE(build(bytes)) << c.what;
        EXPECT_TRUE(cursor.failed()) << c.what;
        EXPECT_NE(cursor.error.find("texture program"), std::string::npos) << c.what << ": " << cursor.error;
        EXPECT_EQ(head, nullptr) << c.what;
        EXPECT_TRUE(progressLog.values.empty()) << c.what;
    }
}

TEST_F(TextureSection, QualityNeedsASizeForEveryProgram) {
    EXPECT_FALSE(build({1, 0, 0, 0}, 1));  // no table given
    settings.sizeTable = marlinShow.textureSizes;
    std::vector<uint8_t> section = {26};
    for (int i = 0; i < 26; ++i) section.insert(section.end(), {0, 0, 0});
    EXPECT_FALSE(build(section, 1));
    EXPECT_NE(cursor.error.find("texture program 25"), std::string::npos) << cursor.error;
}
