/*
 * Copies a unit's column-major rows once into a shared row-major vector, hands them out in order,
 * and merges one row into parameter bytes.
 */
#include "synth/synth_unit.h"

SynthUnit::SynthUnit(int32_t rows_, const uint8_t* columnMajor, int32_t rowSize_)
    : rowCount(rows_), rowSize(rowSize_) {
    auto rowMajor = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(rows_) * static_cast<size_t>(rowSize_));
    for (int32_t r = 0; r < rowCount; ++r)
        for (int32_t c = 0; c < rowSize; ++c)
            (*rowMajor)[static_cast<size_t>(r) * rowSize + c] = columnMajor[r + static_cast<size_t>(c) * rowCount];
    rows = std::move(rowMajor);
}

const uint8_t* SynthUnit::takeRow() {
    if (rowIndex >= rowCount) return nullptr;
    // rowIndex moves past the returned row, so from rowCount on every call gives nullptr.
    return rows->data() + static_cast<size_t>(rowIndex++) * rowSize;
}

uint32_t applyRowBytes(const uint8_t* row, uint8_t* params, int32_t count) {
    uint32_t set = 0;
    for (int32_t c = 0; c < count; ++c) {
        if (row[c] == 0xFF) continue;
        params[c] = row[c];
        set |= 1u << c;
    }
    return set;
}
