// Builds small SongModules for the synth tests. Rows are written row by row here and laid out
// column by column as the module stores them.
#pragma once

#include <cassert>
#include <cstdint>
#include <vector>

using Rows = std::vector<std::vector<uint8_t>>;

// The column-major block of `rows` (every row the same size), without the row count.
inline std::vector<uint8_t> columnMajor(const Rows& rows) {
    std::vector<uint8_t> out;
    if (rows.empty()) return out;
    for (size_t c = 0; c < rows[0].size(); ++c)
        for (const auto& row : rows) out.push_back(row[c]);
    return out;
}

struct TestUnit {
    uint8_t type;
    Rows rows;  // ignored for types without a block
    bool hasBlock = true;
};

struct TestModule {
    uint8_t tempo = 130;
    uint8_t rowSpeed = 5;
    std::vector<uint8_t> trackVolume;
    std::vector<uint8_t> trackSpeed;  // left out entirely when `marlin`
    bool marlin = false;
    std::vector<TestUnit> units;  // unit 0 (the song track) is added in front
    std::vector<uint8_t> order;   // render order without the final 0: one entry per unit above
    std::vector<uint8_t> routes;  // triples

    std::vector<uint8_t> bytes() const {
        assert(order.size() == units.size() && "the render order lists every unit but the master");
        std::vector<uint8_t> m = {'T', 'Q', 'X', 0, tempo, rowSpeed, 0, 0, 0, 0};
        m.push_back(static_cast<uint8_t>(units.size() + 1));
        m.push_back(0);
        for (const TestUnit& u : units) m.push_back(u.type);
        m.insert(m.end(), order.begin(), order.end());
        m.push_back(0);
        m.push_back(static_cast<uint8_t>(routes.size() / 3));
        m.insert(m.end(), routes.begin(), routes.end());
        auto u16 = [&](size_t v) {
            m.push_back(static_cast<uint8_t>(v));
            m.push_back(static_cast<uint8_t>(v >> 8));
        };
        u16(trackVolume.size());
        m.insert(m.end(), trackVolume.begin(), trackVolume.end());
        if (!marlin) m.insert(m.end(), trackSpeed.begin(), trackSpeed.end());
        for (const TestUnit& u : units) {
            if (!u.hasBlock) continue;
            u16(u.rows.size());
            std::vector<uint8_t> block = columnMajor(u.rows);
            m.insert(m.end(), block.begin(), block.end());
        }
        return m;
    }
};
