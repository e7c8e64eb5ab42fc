/*
 * Checks how the timeline loads events and works out their per-frame geometry, with no GL context.
 * loadEventSection reads a counted list of events from a StreamCursor into a ShowProject, keeps
 * each event's parameter bytes by type, and returns how many it read. On a bad record it returns
 * 0, marks the cursor failed at an offset and keeps no events. computeEventFrame turns an event
 * and a show time into progress, milliseconds and a window rectangle. Every type but the credits
 * scroller gets a fixed band; the scroller's rectangle is lerped and scaled to the window. The
 * variant set by ScopedVariant decides which types exist.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "load/project.h"
#include "support/stream_builder.h"
#include "timeline/timeline.h"

namespace {

TEST(EventSection, ReadsEntriesWithTheProgressOneRectangleFirst) {
    StreamBuilder s;
    s.u16(3);
    // ClearBuffers takes six raw parameter bytes: a colour and two flag bytes, as the
    // screen-effect tests write them. The first rectangle given lands in toRect, the second in
    // fromRect.
    s.event(100, 200, 4, 3, {10, 20, 30, 40}, {50, 60, 70, 80}).raw({1, 2, 3, 4, 5, 6});  // ClearBuffers
    s.event(0, 1000, 5, 7, {0, 74, 799, 524}, {0, 74, 799, 524})
        .raw({9, 2, 3})                                           // world 9 (none), a, b
        .raw({0x80, 0x3F, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x80});  // 1, -2, 0, -0
    s.event(5, 14, 6, 8, {0, 0, 0, 0}, {0, 0, 0, 0}).u8(1);       // ResetParticles
    s.u8(0xEE);                                                   // past the section
    StreamCursor c(s.bytes.data(), s.bytes.size());
    ShowProject project;
    ASSERT_EQ(loadEventSection(c, nullptr, 0, project), 3);
    ASSERT_FALSE(c.failed()) << c.error;
    // One byte left over means the loader used exactly the counted records and their parameters
    // and read nothing past them.
    EXPECT_EQ(c.remaining(), 1u);

    const TimelineEvent& clear = project.events[0];
    EXPECT_EQ(clear.start, 100);
    EXPECT_EQ(clear.end, 200);
    EXPECT_EQ(clear.layer, 4);
    EXPECT_EQ(clear.type, 3);
    EXPECT_EQ(clear.toRect.left, 10);
    EXPECT_EQ(clear.toRect.top, 20);
    EXPECT_EQ(clear.toRect.right, 30);
    EXPECT_EQ(clear.toRect.bottom, 40);
    EXPECT_EQ(clear.fromRect.left, 50);
    EXPECT_EQ(clear.fromRect.bottom, 80);
    EXPECT_EQ(clear.active, 0);
    // Drawing comes from eventDrawTable indexed by type. ClearBuffers has no update hook and
    // starts inactive.
    EXPECT_EQ(clear.draw, eventDrawTable[3]);
    EXPECT_EQ(clear.update, nullptr);
    const uint8_t* bytes = static_cast<const uint8_t*>(clear.params);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(bytes[i], i + 1);

    // The four times fill eight bytes, two per value, and come back as floats; the last one keeps
    // the sign of -0.
    const WorldEventParams* render = static_cast<const WorldEventParams*>(project.events[1].params);
    // No worlds are passed to the loader, so world index 9 here and index 1 in the third event
    // both come back null.
    EXPECT_EQ(render->world, nullptr);
    EXPECT_EQ(render->cameraIndex, 2);
    EXPECT_EQ(render->clipIndex, 3);
    EXPECT_EQ(render->cameraTimeFrom, 1.0f);
    EXPECT_EQ(render->cameraTimeTo, -2.0f);
    EXPECT_EQ(render->clipTimeFrom, 0.0f);
    EXPECT_TRUE(std::signbit(render->clipTimeTo));

    EXPECT_EQ(static_cast<const WorldRefParams*>(project.events[2].params)->world, nullptr);
}

TEST(EventSection, RejectsWhatWouldMisreadOrCrash) {
    struct Case {
        const char* name;
        Variant variant;
        StreamBuilder stream;
        size_t offset;
    };
    // Offset 2 is the first record, just after the u16 count, so header faults point at the
    // record's start. The truncated case points 22 bytes further, where reading the six
    // ClearBuffers bytes began with only three there.
    Case cases[] = {
        {"type beyond kestrel's table", Variant::Kestrel, StreamBuilder{}, 2},
        {"SelfModulate in marlin", Variant::Marlin, StreamBuilder{}, 2},
        {"end not after start", Variant::Kestrel, StreamBuilder{}, 2},
        {"truncated parameters", Variant::Kestrel, StreamBuilder{}, 2 + 22},  // where the short read began
    };
    cases[0].stream.u16(1).event(0, 10, 0, 11, {0, 0, 0, 0}, {0, 0, 0, 0});
    cases[1].stream.u16(1).event(0, 10, 0, 9, {0, 0, 0, 0}, {0, 0, 0, 0});
    cases[2].stream.u16(1).event(10, 10, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0});
    cases[3].stream.u16(1).event(0, 10, 0, 3, {0, 0, 0, 0}, {0, 0, 0, 0}).raw({1, 2, 3});
    for (Case& k : cases) {
        ScopedVariant v(k.variant);
        StreamCursor c(k.stream.bytes.data(), k.stream.bytes.size());
        ShowProject project;
        // A fault anywhere discards the whole section: the loader returns zero and the project
        // keeps no events.
        EXPECT_EQ(loadEventSection(c, nullptr, 0, project), 0) << k.name;
        EXPECT_TRUE(c.failed()) << k.name;
        EXPECT_EQ(c.errorOffset, k.offset) << k.name << ": " << c.error;
        EXPECT_EQ(project.eventCount, 0) << k.name;
    }
}

TEST(EventFrame, ProgressAndTime) {
    TimelineEvent e{};
    e.start = 100;
    e.end = 103;
    e.type = 0;
    struct Case {
        int32_t t;
        float progress;
    } cases[] = {{100, 0.0f}, {101, 1.0f / 3.0f}, {103, 1.0f}};
    for (const Case& k : cases) {
        EventFrame f = computeEventFrame(e, k.t, 800, 600);
        EXPECT_EQ(f.progress, k.progress) << k.t;
        EXPECT_EQ(f.timeMs, k.t * 10);
    }
}

TEST(EventFrame, EveryTypeButTheScrollerGetsTheFixedBand) {
    struct Case {
        int32_t width, height;
        EventRect band;
    } cases[] = {
        {800, 600, {0, 75, 801, 525}},
        {640, 480, {0, 60, 640, 420}},
        {320, 240, {0, 30, 320, 210}},
        {1024, 768, {0, 96, 1025, 672}},
    };
    // Types 0 to 9 all ignore both rectangles.
    for (int type = 0; type < 10; ++type) {
        TimelineEvent e{};
        e.start = 0;
        e.end = 10;
        e.type = type;
        e.fromRect = {100, 100, 200, 200};  // ignored
        e.toRect = {300, 300, 400, 400};
        for (const Case& k : cases) {
            EventFrame f = computeEventFrame(e, 5, k.width, k.height);
            EXPECT_EQ(f.left, k.band.left);
            EXPECT_EQ(f.top, k.band.top) << k.width;
            EXPECT_EQ(f.right, k.band.right) << k.width;
            EXPECT_EQ(f.bottom, k.band.bottom) << k.width;
        }
    }
}

TEST(EventFrame, ScrollerRectangleMovesInWindowPixels) {
    TimelineEvent e{};
    e.start = 0;
    e.end = 2;
    e.type = static_cast<int32_t>(EventType::CreditsScroller);
    // Rectangles are in 800 x 600 units, scaled to the window, lerped from fromRect to toRect by
    // progress, then truncated.
    e.fromRect = {0, 600, 400, 1200};
    e.toRect = {799, 0, 800, 600};
    struct Case {
        int32_t width, height, t;
        EventRect expected;
    } cases[] = {
        // left: 0 -> 799 x 0.8 = 639.2; right 400 x 0.8 = 320 -> 640; top 480 -> 0; bottom 960 -> 480
        {640, 480, 0, {0, 480, 320, 960}},
        {640, 480, 1, {319, 240, 480, 720}},  // half of 639.2 is 319.6, truncated
        {640, 480, 2, {639, 0, 640, 480}},
        {800, 600, 1, {399, 300, 600, 900}},  // 799 / 2 = 399.5, truncated
    };
    for (const Case& k : cases) {
        EventFrame f = computeEventFrame(e, k.t, k.width, k.height);
        EXPECT_EQ(f.left, k.expected.left) << k.width << " t=" << k.t;
        EXPECT_EQ(f.top, k.expected.top) << k.width << " t=" << k.t;
        EXPECT_EQ(f.right, k.expected.right) << k.width << " t=" << k.t;
        EXPECT_EQ(f.bottom, k.expected.bottom) << k.width << " t=" << k.t;
    }
    // marlin has no scroller: a type 10 there would get the band like everything else.
    ScopedVariant marlin(Variant::Marlin);
    EventFrame f = computeEventFrame(e, 1, 640, 480);
    EXPECT_EQ(f.top, 60);
    EXPECT_EQ(f.right, 640);
}

}  // namespace
