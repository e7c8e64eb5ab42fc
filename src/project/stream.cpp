/*
 * Every fixed-size reader goes through readBytes, which copies bytes from the cursor and advances
 * it. A short stream therefore leaves zeros in the result and a recorded error, not a read past
 * the data. The integer readers assemble bytes low byte first, and the signed ones reinterpret the
 * unsigned result. Packed reals are widened back to 32 bits by moving the stored bytes to the top
 * of the word, and readMatrix3x4 chains twelve of them in stream order.
 */
#include "project/stream.h"

#include <cstring>

bool streamFail(StreamCursor& c, const std::string& what) {
    // Only the first failure is kept, so errorOffset reports where the stream first went wrong;
    // later failures leave both fields untouched.
    if (c.error.empty()) {
        c.error = what;
        c.errorOffset = c.offset();
    }
    return false;
}

void readBytes(StreamCursor& c, void* out, size_t n) {
    size_t available = c.remaining();
    // On a short read, copy what is left, zero the rest of out, record the shortfall, and park pos
    // at end so every later read also fails and yields zeros. For example, asking 4 bytes with 1
    // left gives b[0] from the stream, b[1..3] zero, and reports 3 bytes.
    if (n > available) {
        if (available > 0) std::memcpy(out, c.pos, available);
        std::memset(static_cast<uint8_t*>(out) + available, 0, n - available);
        streamFail(c, "the stream ends " + std::to_string(n - available) + " byte(s) too early");
        c.pos = c.end;
        return;
    }
    if (n == 0) return;  // an empty cursor may hold no pointer at all
    std::memcpy(out, c.pos, n);
    c.pos += n;
}

uint8_t readU8(StreamCursor& c) {
    uint8_t b[1];
    readBytes(c, b, 1);
    return b[0];
}

int8_t readS8(StreamCursor& c) { return static_cast<int8_t>(readU8(c)); }

uint16_t readU16(StreamCursor& c) {
    uint8_t b[2];
    readBytes(c, b, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

int16_t readS16(StreamCursor& c) { return static_cast<int16_t>(readU16(c)); }

uint32_t readU32(StreamCursor& c) {
    uint8_t b[4];
    readBytes(c, b, 4);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
}

int32_t readS32(StreamCursor& c) { return static_cast<int32_t>(readU32(c)); }

float decodePackedReal(const uint8_t* bytes, int n) {
    uint32_t bits = 0;
    for (int i = 0; i < n; ++i) bits |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    // The bytes sit in the low n bytes of the word, and shifting by 32 - 8n moves them to the top,
    // where the float's sign and exponent live; n = 2 shifts by 16. The n == 0 test avoids a
    // 32-bit shift, which C++ leaves undefined.
    bits = n == 0 ? 0 : bits << (32 - 8 * n);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void encodePackedReal(float value, int n, uint8_t* out) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Byte i takes bits from 8(4 - n + i) upward, so for n = 2 out[0] is bits 16..23 and out[1] is
    // bits 24..31, the inverse of decodePackedReal.
    for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * (4 - n + i)));
}

float readPackedReal(StreamCursor& c, int n) {
    // Zero-initialised so that n = 0, which reads nothing, still decodes defined bytes.
    uint8_t bytes[4] = {};
    readBytes(c, bytes, static_cast<size_t>(n));
    return decodePackedReal(bytes, n);
}

void readMatrix3x4(StreamCursor& c, int n, Mat4& out) {
    for (int i = 0; i < 12; ++i) out[i] = readPackedReal(c, n);
    out[12] = 0.0f;
    out[13] = 0.0f;
    out[14] = 0.0f;
    out[15] = 1.0f;
}
