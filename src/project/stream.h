// StreamCursor: the byte cursor that every section reader of a ProjectStream advances.
//
// A ProjectStream has no headers, lengths or checksums: a section begins where the previous one
// ended, so every reader must consume its section exactly. The embedded streams are trusted, but
// the same readers also load files given to showtool, so the cursor knows where its data ends.
// Reading past the end yields zeros and records an error; the first error sticks, with the byte
// offset where it happened. Readers check `failed()` at the top of their loops so that a bad
// stream ends the load quickly instead of running through garbage counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "math/math.h"

struct StreamCursor {
    const uint8_t* begin = nullptr;
    const uint8_t* pos = nullptr;
    const uint8_t* end = nullptr;
    std::string error;  // empty while the stream reads well
    size_t errorOffset = 0;

    StreamCursor() = default;
    StreamCursor(const uint8_t* data, size_t size) : begin(data), pos(data), end(data + size) {}

    bool failed() const { return !error.empty(); }
    size_t offset() const { return static_cast<size_t>(pos - begin); }
    size_t remaining() const { return static_cast<size_t>(end - pos); }
};

// Records an error at the cursor's offset unless one is recorded already; returns false so that
// readers can write `return streamFail(c, "...")`.
bool streamFail(StreamCursor& c, const std::string& what);

uint8_t readU8(StreamCursor& c);
int8_t readS8(StreamCursor& c);
uint16_t readU16(StreamCursor& c);  // little-endian
int16_t readS16(StreamCursor& c);
uint32_t readU32(StreamCursor& c);
int32_t readS32(StreamCursor& c);
// Copies n bytes; past the end the missing bytes are zero.
void readBytes(StreamCursor& c, void* out, size_t n);

// PackedReal(n): a float stored as its n most significant bytes, little-endian; n from 0 to 4.
// n = 0 reads nothing and gives 0.0; n = 4 is a plain little-endian float.
float readPackedReal(StreamCursor& c, int n);
float decodePackedReal(const uint8_t* bytes, int n);
// The other way: the n most significant bytes of `value`, little-endian, into out[0..n-1]; the
// dropped bytes are cut off, not rounded.
void encodePackedReal(float value, int n, uint8_t* out);

// Twelve PackedReal(n) values into elements 0 to 11 of a row-major matrix (three rows of x, y, z,
// translation); the last row is set to (0, 0, 0, 1).
void readMatrix3x4(StreamCursor& c, int n, Mat4& out);
