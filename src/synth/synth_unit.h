// SynthUnit: the one class hierarchy of the engine. Every instrument and effect of a song is a
// SynthUnit driven by the sequencer (`nextRow`, once per row) and the mixer (`render`, once per
// block of frames). A unit keeps its stored rows apart from its running state; it turns row bytes
// into coefficients in `nextRow` or once per `render` call, and never allocates while rendering.
//
// Rows: the module stores a unit's rows column by column; the constructor copies them row by row
// (row r, column c = block[r + c * R]). Applying a row copies every byte that is not 0xFF into
// the parameter byte of the same column; 0xFF keeps the previous value. After the last row the
// unit keeps its parameters forever.
//
// Snapshots: `clone` copies a unit's running state (and shares its rows, which never change);
// `copyStateFrom` puts such a copy's state back into a unit of the same class without allocating.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class SynthUnit {
public:
    SynthUnit(int32_t rows, const uint8_t* columnMajor, int32_t rowSize);
    virtual ~SynthUnit() = default;
    SynthUnit& operator=(const SynthUnit&) = delete;

    virtual void nextRow() = 0;
    // Renders or transforms `frames` interleaved stereo frames of `buffer`; returns 1.
    virtual int32_t render(float* buffer, int32_t frames, float gain) = 0;
    virtual std::unique_ptr<SynthUnit> clone() const = 0;
    // `other` is a unit of the same class made by `clone` from this one or from its clone.
    virtual void copyStateFrom(const SynthUnit& other) = 0;

    int32_t rowIndex = 0;  // next row to apply
    int32_t rowCount;
    int32_t rowSize;
    std::shared_ptr<const std::vector<uint8_t>> rows;  // rowCount x rowSize, row-major

protected:
    SynthUnit(const SynthUnit&) = default;  // for clone, which keeps the class
    void copyBaseState(const SynthUnit& other) { rowIndex = other.rowIndex; }

    // The row to apply now (advancing rowIndex), or nullptr once every row has been applied.
    const uint8_t* takeRow();
};

// Copies the bytes of row[0..count) that are not 0xFF into params; returns a bit mask of the
// columns that were set.
uint32_t applyRowBytes(const uint8_t* row, uint8_t* params, int32_t count);
