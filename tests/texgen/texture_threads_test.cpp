// The operators that split a large image into two row bands, one on a worker thread (512 x 512
// splits at row 256). An input whose lower half repeats its upper half must give an output that
// does the same for every operator whose result depends only on a pixel's wrapped neighbourhood:
// a band that reads or writes the wrong rows breaks the repeat. The ThreadSanitizer build runs
// these (scripts/tsan.sh) to hold the bands free of data races.
#include <gtest/gtest.h>

#include <cstring>

#include "format/texture_ops.h"
#include "texgen_fixture.h"

namespace {

struct Case {
    const char* name;
    uint8_t opcode;
    std::initializer_list<int> params;
};

TEST(TextureThreads, BandedOperatorsKeepARepeatAcrossTheBandSplit) {
    const Case cases[] = {
        {"cross_blur", OP_CROSS_BLUR, {2, 6}},
        {"directional_blur", OP_DIRECTIONAL_BLUR, {1, 0, 8}},
        {"emboss", OP_EMBOSS, {}},
        {"displace", OP_DISPLACE, {1, 1, 40, 0, 0, 40}},
        {"refract", OP_REFRACT, {1, 2, 200}},
    };
    OperatorBench bench(512);
    const size_t half = 512 * 256;
    for (int layer = 0; layer < 2; ++layer) {
        bench.fillRandom(layer, 7 + static_cast<uint32_t>(layer));
        std::memcpy(bench.layer(layer) + half, bench.layer(layer), half * 4);
    }
    for (const Case& c : cases) {
        const std::vector<uint32_t>& out = bench.run(c.opcode, c.params);
        EXPECT_EQ(std::memcmp(out.data(), out.data() + half, half * 4), 0) << c.name;
        EXPECT_NE(std::memcmp(out.data(), bench.layer(0), half * 4), 0) << c.name << " changed nothing";
    }
}

}  // namespace
