#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "project/stream.h"

namespace {

struct PackedCase {
    std::vector<uint8_t> bytes;
    int n;
    float expected;
    bool negative;
};

TEST(PackedReal, DecodesTopBytes) {
    const PackedCase cases[] = {
        {{0x80, 0x3F}, 2, 1.0f, false},
        {{0x3F}, 1, 0.5f, false},
        {{0x00, 0x00}, 2, 0.0f, false},
        {{0x00, 0x80}, 2, 0.0f, true},  // -0.0
        {{0x80, 0xBF}, 2, -1.0f, true},
        {{}, 0, 0.0f, false},
        {{0x00, 0x00, 0x20, 0x41}, 4, 10.0f, false},
        {{0x49, 0x40}, 2, 3.140625f, false},  // 0x40490000: pi with its low mantissa bytes dropped
    };
    for (const PackedCase& pc : cases) {
        StreamCursor c(pc.bytes.data(), pc.bytes.size());
        float v = readPackedReal(c, pc.n);
        EXPECT_EQ(v, pc.expected) << "n=" << pc.n;
        EXPECT_EQ(std::signbit(v), pc.negative) << "n=" << pc.n;
        EXPECT_EQ(c.offset(), static_cast<size_t>(pc.n));
        EXPECT_FALSE(c.failed());
    }
}

TEST(PackedReal, EncodesTheTopBytesCuttingTheRest) {
    // 3.14159274f is 0x40490FDB: two bytes keep 0x4049 (3.140625), three keep 0x40490F.
    const struct {
        float value;
        int n;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {1.0f, 2, {0x80, 0x3F}},
        {3.14159274f, 2, {0x49, 0x40}},
        {3.14159274f, 3, {0x0F, 0x49, 0x40}},
        {3.14159274f, 4, {0xDB, 0x0F, 0x49, 0x40}},
        {-1.0f, 1, {0xBF}},
        {5.0f, 0, {}},
    };
    for (const auto& c : cases) {
        uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        encodePackedReal(c.value, c.n, out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + c.n), c.bytes) << c.value << " in " << c.n;
        EXPECT_EQ(out[c.n == 4 ? 3 : c.n], c.n == 4 ? 0x40 : 0xEE) << "wrote past its n bytes";
    }
}

TEST(PackedReal, Matrix3x4FillsRowsInOrderAndKeepsLastRow) {
    // A rotation by 90 degrees about z followed by a move to (5, 6, 7), as it is stored: three rows
    // of (x, y, z, translation). Every element differs, so a transposed or shifted read shows.
    // Two-byte packed reals are the top halves of the IEEE singles: 1.0 = 0x3F80, -1.0 = 0xBF80,
    // 5 = 0x40A0, 6 = 0x40C0, 7 = 0x40E0, 0.5 = 0x3F00, 2 = 0x4000, 3 = 0x4040.
    const uint16_t stored[12] = {
        0x0000, 0xBF80, 0x3F00, 0x40A0,  // row 0:  0, -1, 0.5, 5
        0x3F80, 0x0000, 0x4000, 0x40C0,  // row 1:  1,  0,   2, 6
        0x4040, 0xC000, 0x3F80, 0x40E0,  // row 2:  3, -2,   1, 7
    };
    const float expected[16] = {0.0f, -1.0f, 0.5f, 5.0f, 1.0f, 0.0f, 2.0f, 6.0f,
                                3.0f, -2.0f, 1.0f, 7.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    std::vector<uint8_t> bytes;
    for (uint16_t v : stored) {
        bytes.push_back(static_cast<uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    bytes.push_back(0xAA);  // the next section's first byte
    StreamCursor c(bytes.data(), bytes.size());
    Mat4 m;
    for (float& e : m.m) e = 7.0f;
    readMatrix3x4(c, 2, m);
    EXPECT_EQ(c.offset(), 24u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], expected[i]) << "element " << i;
    // The translation sits at the end of each row: a point at the origin lands on (5, 6, 7).
    EXPECT_EQ(m[3], 5.0f);
    EXPECT_EQ(m[7], 6.0f);
    EXPECT_EQ(m[11], 7.0f);
    EXPECT_EQ(readU8(c), 0xAA);
}

TEST(StreamCursor, ReadsLittleEndianIntegers) {
    const uint8_t bytes[] = {0x34, 0x12, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12};
    StreamCursor c(bytes, sizeof bytes);
    EXPECT_EQ(readU16(c), 0x1234);
    EXPECT_EQ(readS16(c), -2);
    EXPECT_EQ(readU32(c), 0x12345678u);
    EXPECT_FALSE(c.failed());
}

TEST(StreamCursor, ReadingPastTheEndGivesZerosAndRecordsTheOffset) {
    const uint8_t bytes[] = {0x01, 0x02, 0x03};
    StreamCursor c(bytes, sizeof bytes);
    EXPECT_EQ(readU16(c), 0x0201);
    EXPECT_EQ(readU32(c), 0x03u);  // one byte left, three missing
    EXPECT_TRUE(c.failed());
    EXPECT_EQ(c.errorOffset, 2u);
    EXPECT_EQ(c.remaining(), 0u);
    EXPECT_EQ(readU8(c), 0);
    EXPECT_EQ(c.errorOffset, 2u);  // the first error sticks
}

}  // namespace
