// kestrel's embedded data against the figures its program is built around: the end time, the
// loading screen's one event, the main timeline's size and layers, the credits scroller's spans
// and rectangles, the credits text, and the song's modulated delays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "authoring/authoring.h"
#include "format/song_format.h"
#include "project/embedded.h"
#include "shows.h"
#include "shows/embedded_project.h"

namespace {

constexpr uint8_t kRenderWorld = 7;
constexpr uint8_t kCreditsScroller = 10;

authoring::Project readEmbedded(const uint8_t* bytes, uint32_t length) {
    return readEmbeddedProject(bytes, length, Variant::Kestrel);
}

TEST(KestrelShow, EndTimeAndLoadingScreen) {
    EXPECT_EQ(kestrelShow.showEndTime, 22397);
    const EmbeddedData data = locateEmbeddedData(*kestrelShow.embedded);
    const authoring::Project loading = readEmbedded(data.loadingStream, data.loadingLength);
    ASSERT_EQ(loading.events.size(), 1u);
    EXPECT_EQ(loading.events[0].type, kRenderWorld);
    EXPECT_EQ(loading.events[0].start, 0);
    EXPECT_EQ(loading.events[0].end, 1000);
}

TEST(KestrelShow, MainTimelineHas180EventsOnAscendingLayersWithinTheShow) {
    const EmbeddedData data = locateEmbeddedData(*kestrelShow.embedded);
    const authoring::Project main = readEmbedded(data.mainStream, data.mainLength);
    ASSERT_EQ(main.events.size(), 180u);
    // The player draws in stored order and never sorts, so the layers are stored ascending.
    for (size_t i = 1; i < main.events.size(); ++i)
        EXPECT_LE(main.events[i - 1].layer, main.events[i].layer) << "event " << i;
    EXPECT_EQ(main.events.front().layer, 0);
    EXPECT_EQ(main.events.back().layer, 14);
    for (size_t i = 0; i < main.events.size(); ++i) EXPECT_LE(main.events[i].end, 22397) << "event " << i;
}

TEST(KestrelShow, EveryFeedbackReadsATargetWhoseRectangleWasSetFirst) {
    // A ScaleFeedback never sets its target's rectangle: it draws the region that the last GrabFrame,
    // Blur or SelfModulate on that target left (an unset target samples one texel). The show grabs
    // once where a trail starts and lets the feedback's own copies carry it, so the setter must
    // start before the feedback, or at the same time and earlier in the stored order.
    constexpr uint8_t kGrabFrame = 4, kScaleFeedback = 5, kBlur = 6, kSelfModulate = 9;
    const EmbeddedData data = locateEmbeddedData(*kestrelShow.embedded);
    const authoring::Project main = readEmbedded(data.mainStream, data.mainLength);
    auto target = [](const authoring::EventRecord& e) -> int {
        if (e.type == kGrabFrame) return e.params.at(0);
        if (e.type == kScaleFeedback || e.type == kBlur || e.type == kSelfModulate) return e.params.at(16);
        return -1;
    };
    int feedbacks = 0;
    for (size_t i = 0; i < main.events.size(); ++i) {
        const authoring::EventRecord& feedback = main.events[i];
        if (feedback.type != kScaleFeedback) continue;
        ++feedbacks;
        bool set = false;
        for (size_t j = 0; j < main.events.size() && !set; ++j) {
            const authoring::EventRecord& e = main.events[j];
            set = e.type != kScaleFeedback && target(e) == target(feedback) &&
                  (e.start < feedback.start || (e.start == feedback.start && j < i));
        }
        EXPECT_TRUE(set) << "ScaleFeedback " << i << " at " << feedback.start << " on target " << target(feedback);
    }
    EXPECT_GT(feedbacks, 0);
}

TEST(KestrelShow, CreditsScrollUpThenHoldCentred) {
    const EmbeddedData data = locateEmbeddedData(*kestrelShow.embedded);
    const authoring::Project main = readEmbedded(data.mainStream, data.mainLength);
    std::vector<const authoring::EventRecord*> scrollers;
    for (const authoring::EventRecord& e : main.events)
        if (e.type == kCreditsScroller) scrollers.push_back(&e);
    ASSERT_EQ(scrollers.size(), 2u);
    struct Expected {
        uint16_t start, end;
        int16_t fromTop, toTop;
    } expected[] = {{17378, 22020, 564, -1902}, {22021, 22269, -1905, -1905}};
    for (int k = 0; k < 2; ++k) {
        const authoring::EventRecord& e = *scrollers[static_cast<size_t>(k)];
        EXPECT_EQ(e.start, expected[k].start) << k;
        EXPECT_EQ(e.end, expected[k].end) << k;
        EXPECT_EQ(e.fromRect[1], expected[k].fromTop) << k;
        EXPECT_EQ(e.toRect[1], expected[k].toTop) << k;
        // The text is centred on half the rectangle's width: 799 units put it on 399.5.
        EXPECT_EQ(e.fromRect[2] - e.fromRect[0], 799) << k;
        EXPECT_EQ(e.toRect[2] - e.toRect[0], 799) << k;
    }
}

TEST(KestrelShow, CreditsTextIs124DrawableLines) {
    const std::string text = kestrelShow.creditsText;
    EXPECT_EQ(text.size(), 2337u);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    size_t lines = 0, longest = 0, length = 0;
    for (char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (c == '\n') {
            ++lines;
            longest = std::max(longest, length);
            length = 0;
            continue;
        }
        EXPECT_TRUE(code >= 32 && code <= 122) << "character " << int(code) << " on line " << lines + 1;
        ++length;
    }
    EXPECT_EQ(lines, 124u);
    EXPECT_EQ(longest, 63u);
}

// Every ModDelay adds its delayed copy to the input (mode 1) and keeps its rate (column 0) within
// 5-102 and its depth (column 1) within 10-245 wherever a row sets them.
TEST(KestrelShow, ModDelaysAddTheirCopyWithinTheirRateAndDepth) {
    const EmbeddedData data = locateEmbeddedData(*kestrelShow.embedded);
    authoring::Song song;
    authoring::Diagnostics d;
    ASSERT_TRUE(authoring::readSongBinary({data.song, data.song + data.songLength}, Variant::Kestrel, song, d))
        << d.text();
    int modDelays = 0;
    for (const authoring::SongUnit& u : song.units) {
        if (u.type != UNIT_MOD_DELAY) continue;
        ++modDelays;
        ASSERT_GT(u.rows, 0) << u.name;
        auto column = [&](int c) { return u.data.data() + static_cast<size_t>(c) * u.rows; };
        EXPECT_EQ(column(2)[0], 1) << u.name << ": the first row sets mode 1";
        const struct {
            int column, low, high;
        } ranges[] = {{0, 5, 102}, {1, 10, 245}, {2, 1, 1}};
        for (const auto& range : ranges)
            for (int r = 0; r < u.rows; ++r) {
                const int b = column(range.column)[r];
                if (b == 0xFF) continue;
                EXPECT_GE(b, range.low) << u.name << " column " << range.column << " row " << r;
                EXPECT_LE(b, range.high) << u.name << " column " << range.column << " row " << r;
            }
    }
    EXPECT_GE(modDelays, 1);
}

}  // namespace
