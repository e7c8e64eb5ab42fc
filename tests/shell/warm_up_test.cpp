// The warm-up's choice of show times: the fewest that fall in every span, and which events need a
// time of their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/variant.h"
#include "scene/world.h"
#include "shell/warm_up.h"
#include "support/stream_builder.h"
#include "timeline/timeline.h"

namespace {

bool fallsIn(const std::vector<int32_t>& times, ShowSpan s) {
    for (int32_t t : times)
        if (t >= s.start && t <= s.end) return true;
    return false;
}

TEST(StabbingTimes, FewestTimesThatFallInEverySpan) {
    struct Case {
        const char* name;
        std::vector<ShowSpan> spans;
        std::vector<int32_t> times;
    } cases[] = {
        {"none", {}, {}},
        {"one", {{0, 10}}, {10}},
        {"overlapping", {{0, 10}, {5, 20}}, {10}},
        {"ends touching, both included", {{0, 10}, {10, 20}}, {10}},
        {"one apart", {{0, 10}, {11, 20}}, {10, 20}},
        // By end: [0, 10] takes 10; [12, 15] takes 15, which [5, 20] holds.
        {"unsorted", {{5, 20}, {0, 10}, {12, 15}}, {10, 15}},
        // The short span inside decides: 50 lies in all three.
        {"nested", {{0, 100}, {45, 60}, {40, 50}}, {50}},
        // A long span first would take 100 and leave both short ones to take their own.
        {"long and two short", {{0, 100}, {0, 5}, {95, 100}}, {5, 100}},
        {"equal spans", {{7, 9}, {7, 9}, {7, 9}}, {9}},
        {"a point each", {{3, 3}, {1, 1}, {2, 2}}, {1, 2, 3}},
    };
    for (const Case& k : cases) {
        const std::vector<int32_t> times = stabbingTimes(k.spans);
        EXPECT_EQ(times, k.times) << k.name;
        for (const ShowSpan& s : k.spans) EXPECT_TRUE(fallsIn(times, s)) << k.name << ": " << s.start << "-" << s.end;
    }
}

// A timeline whose events hold the records they would have in a show, of two empty worlds.
struct WarmUpTimes : testing::Test {
    EventTimeline timeline;
    StreamBuilder s;
    World worlds[2] = {};

    WarmUpTimes() { worlds[1].id = 1; }

    void fade(int start, int end, uint32_t from, uint32_t to, uint32_t src, uint32_t dst, int unread = 0) {
        s.event(start, end, 1, 1, {0, 74, 799, 524}, {0, 74, 799, 524}).u32(from).u32(to).u32(src).u32(dst);
        s.raw({unread, unread, unread, unread, unread});
    }
    void render(int start, int end, int world, int camera) {
        s.event(start, end, 0, 7, {0, 74, 799, 524}, {0, 74, 799, 524}).raw({world, camera, 0});
        s.real(0, 2).real(1, 2).real(0, 2).real(1, 2);
    }
    void feedback(int start, int end, int type, uint32_t colour) {  // target 0, counts 2 and 3
        s.event(start, end, 1, type, {0, 74, 799, 524}, {0, 74, 799, 524}).u32(colour).u32(colour).u32(1).u32(1);
        s.raw({0, 2, 3});
    }
    void plain(int start, int end, int type, std::initializer_list<int> record) {
        s.event(start, end, 0, type, {0, 74, 799, 524}, {0, 74, 799, 524}).raw(record);
    }
    std::vector<int32_t> times(int count) {
        StreamBuilder stream;
        stream.u16(count);
        stream.bytes.insert(stream.bytes.end(), s.bytes.begin(), s.bytes.end());
        StreamCursor c(stream.bytes.data(), stream.bytes.size());
        EXPECT_EQ(loadEventSection(c, worlds, 2, timeline), count) << c.error;
        return warmUpTimes(timeline);
    }
};

constexpr uint32_t kOne = 1, kSrcAlpha = 0x302;

TEST_F(WarmUpTimes, EventsThatDrawNothingNeedNoTime) {
    ScopedVariant kestrel(Variant::Kestrel);
    plain(0, 98, 0, {});              // NoOp
    plain(0, 3000, 2, {0, 0, 0});     // WorldUpdate
    plain(100, 110, 8, {0});          // ResetParticles
    EXPECT_EQ(times(3), std::vector<int32_t>{});
}

TEST_F(WarmUpTimes, EachWorldThenEachWayOfDrawingAnEffect) {
    ScopedVariant kestrel(Variant::Kestrel);
    render(0, 1000, 0, 0);
    render(1001, 2000, 0, 1);  // the same world through another camera: 1000 serves it
    render(2500, 3000, 1, 0);  // another world: a time of its own
    plain(0, 3000, 3, {0, 0, 0, 255, 0, 1});  // ClearBuffers: 1000 falls in it
    // Three flashes alike but for their colours (and the bytes a fade never reads): 1000 falls in
    // the second, so none needs a time.
    fade(500, 600, 0xFFFFFFFF, 0, kOne, kOne);
    fade(950, 1050, 0xFF0000FF, 0, kOne, kOne, 7);
    fade(2500, 2600, 0x00FF00FF, 0, kOne, kOne);
    // Two alike with another blend, in neither render's time: the first of them takes 1300.
    fade(1200, 1300, 0xFFFFFFFF, 0, kSrcAlpha, kOne);
    fade(1400, 1500, 0x80808080, 0, kSrcAlpha, kOne);
    // A blur, then a grab whose span holds the blur's end: 2100 serves both.
    feedback(2000, 2100, 6, 0xFFFFFFFF);
    plain(2080, 2200, 4, {0});
    // A feedback like the blur's record but of another type: its own time.
    feedback(2800, 2900, 5, 0xFFFFFFFF);
    EXPECT_EQ(times(12), (std::vector<int32_t>{1000, 1300, 2100, 2900, 3000}));
}

}  // namespace
