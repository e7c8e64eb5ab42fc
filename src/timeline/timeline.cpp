/*
 * Builds a project's timeline from its event section and plays it. loadEventSection reads each
 * entry, checks its type and span, gives it a zeroed parameter record and takes its two halves
 * from the tables indexed by type. Each frame, dispatchTimeline walks the events in stored order
 * and computes each live event's EventFrame. It runs that event's update and, when drawing, its
 * draw in the pixel projection inside an attribute push and pop. The events' active flags carry
 * from one dispatch to the next.
 */
#include "timeline/timeline.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <string>

#include "platform/screen.h"
#include "scene/render.h"
#include "scene/simulation.h"
#include "scene/world.h"
#include "text/credits.h"
#include "timeline/screen_effects.h"

namespace {

// Single-precision factors from 800 x 600 units to pixels, as the scroller's rectangle uses them.
constexpr float kPerUnitX = 0.00125f;
constexpr float kPerUnitY = 0.0016666667f;  // 1/600

// The fixed 16:9 band every other event draws into, in double precision. 0.875 is deliberately the
// double just above 7/8, and 1.00125 is 801/800: truncated, the band's right edge lies one
// 800-unit step past the window's right edge.
constexpr double kBandTop = 0.125;
constexpr double kBandBottom = 0.8750000000000001;
constexpr double kBandRight = 1.00125;

// Both products are formed in double, rounded to float, interpolated in float and truncated.
// Example: from 0 to 800 on a 1280-pixel width at progress 0.5 gives 0 and 1280, so 640.
int32_t scrollerSide(int32_t from, int32_t to, int32_t screenSize, float perUnit, float progress) {
    float a = static_cast<float>(static_cast<double>(from) * screenSize * static_cast<double>(perUnit));
    float b = static_cast<float>(static_cast<double>(to) * screenSize * static_cast<double>(perUnit));
    return static_cast<int32_t>(a + (b - a) * progress);
}

EventRect readRect(StreamCursor& c) {
    // Within a rectangle the stream holds both x values before both y values.
    EventRect r;
    r.left = readS16(c);
    r.right = readS16(c);
    r.top = readS16(c);
    r.bottom = readS16(c);
    return r;
}

// World events store resolved World pointers rather than their stream bytes, so their record size
// is that of the struct; every other type takes its size from the table.
size_t paramRecordSize(EventType type) {
    switch (type) {
    case EventType::WorldUpdate:
    case EventType::RenderWorld: return sizeof(WorldEventParams);
    case EventType::ResetParticles: return sizeof(WorldRefParams);
    default: return static_cast<size_t>(eventParamSize[static_cast<int>(type)]);
    }
}

void readParams(StreamCursor& c, EventType type, uint8_t* record, World* worlds, int32_t worldCount) {
    switch (type) {
    case EventType::WorldUpdate:
    case EventType::RenderWorld: {
        WorldEventParams* p = reinterpret_cast<WorldEventParams*>(record);
        // The stream holds a world index byte; the record keeps the world findWorld returns for
        // it.
        p->world = findWorld(worlds, readU8(c), worldCount);
        p->cameraIndex = readU8(c);
        p->clipIndex = readU8(c);
        if (type == EventType::RenderWorld) {
            p->cameraTimeFrom = readPackedReal(c, 2);
            p->cameraTimeTo = readPackedReal(c, 2);
            p->clipTimeFrom = readPackedReal(c, 2);
            p->clipTimeTo = readPackedReal(c, 2);
        }
        break;
    }
    case EventType::ResetParticles:
        reinterpret_cast<WorldRefParams*>(record)->world = findWorld(worlds, readU8(c), worldCount);
        break;
    default: readBytes(c, record, static_cast<size_t>(eventStreamBytes[static_cast<int>(type)])); break;
    }
}

}  // namespace

const EventHandler eventUpdateTable[kEventTypeCountKestrel] = {
    nullptr,  // NoOp
    nullptr,  // FadeQuad
    handleWorldUpdate,  // WorldUpdate
    nullptr,  // ClearBuffers
    updateGrabFrame,  // GrabFrame: the target's rectangle
    nullptr,  // ScaleFeedback
    updateBlur,  // Blur: the target's rectangle (kestrel)
    updateRenderWorld,  // RenderWorld: the last camera, the world's and its instances' poses
    handleResetParticles,  // ResetParticles
    updateSelfModulate,  // SelfModulate: the target's rectangle
    nullptr,  // CreditsScroller
};

const EventHandler eventDrawTable[kEventTypeCountKestrel] = {
    nullptr,  // NoOp
    handleFadeQuad,  // FadeQuad
    nullptr,  // WorldUpdate
    handleClearBuffers,  // ClearBuffers
    drawGrabFrame,  // GrabFrame
    handleScaleFeedback,  // ScaleFeedback
    drawBlur,  // Blur
    drawRenderWorld,  // RenderWorld
    nullptr,  // ResetParticles
    drawSelfModulate,  // SelfModulate
    handleCreditsScroller,  // CreditsScroller
};

int32_t loadEventSection(StreamCursor& c, World* worlds, int32_t worldCount, EventTimeline& timeline) {
    // Emptied first, so a failed or empty section leaves no events of a previous load.
    timeline.eventStore.clear();
    timeline.eventParamStore.clear();
    timeline.events = nullptr;
    timeline.eventCount = 0;

    uint16_t count = readU16(c);
    const int typeCount = eventTypeCount(currentVariant());
    timeline.eventStore.resize(count);
    timeline.eventParamStore.reserve(count);
    for (uint16_t i = 0; i < count && !c.failed(); ++i) {
        TimelineEvent& e = timeline.eventStore[i];
        size_t entryOffset = c.offset();
        e.start = readU16(c);
        e.end = readU16(c);
        e.layer = readU8(c);
        e.type = readU8(c);
        e.toRect = readRect(c);
        e.fromRect = readRect(c);
        // A truncated entry stops here with the read error rather than a type or span error.
        if (c.failed()) break;
        if (e.type >= typeCount) {
            // Rewinds to the entry's first byte so the failure is set with the cursor at the
            // entry's start.
            c.pos = c.begin + entryOffset;
            streamFail(c, "event " + std::to_string(i) + " has type " + std::to_string(e.type) + "; " +
                              variantName(currentVariant()) + " knows types 0 to " + std::to_string(typeCount - 1));
            break;
        }
        if (e.end <= e.start) {
            c.pos = c.begin + entryOffset;
            streamFail(c, "event " + std::to_string(i) + " ends at " + std::to_string(e.end) +
                              ", not after its start " + std::to_string(e.start));
            break;
        }
        EventType type = static_cast<EventType>(e.type);
        size_t size = paramRecordSize(type);
        // A size of 0 still gets one byte, so every event has its own non-null record; the ()
        // zeroes it.
        timeline.eventParamStore.emplace_back(new uint8_t[size > 0 ? size : 1]());
        e.params = timeline.eventParamStore.back().get();
        readParams(c, type, static_cast<uint8_t*>(e.params), worlds, worldCount);
        e.active = 0;
        e.update = eventUpdateTable[e.type];
        e.draw = eventDrawTable[e.type];
    }
    if (c.failed()) {
        timeline.eventStore.clear();
        timeline.eventParamStore.clear();
        return 0;
    }
    // events points into eventStore and stays valid while the store is not resized.
    timeline.events = timeline.eventStore.data();
    timeline.eventCount = count;
    return count;
}

EventFrame computeEventFrame(const TimelineEvent& event, int32_t t, int32_t screenWidth, int32_t screenHeight) {
    EventFrame frame{};
    // Example: start 100, end 300 and t 150 give 0.25; t equal to end gives 1. The loader requires
    // end after start, so the span is never 0.
    frame.progress = static_cast<float>(static_cast<double>(t - event.start) / static_cast<double>(event.end - event.start));
    // Only kestrel's scroller moves its rectangle; every other event, and marlin's scroller, fills
    // the band.
    if (event.type == static_cast<int32_t>(EventType::CreditsScroller) && !isMarlin()) {
        frame.left = scrollerSide(event.fromRect.left, event.toRect.left, screenWidth, kPerUnitX, frame.progress);
        frame.right = scrollerSide(event.fromRect.right, event.toRect.right, screenWidth, kPerUnitX, frame.progress);
        frame.top = scrollerSide(event.fromRect.top, event.toRect.top, screenHeight, kPerUnitY, frame.progress);
        frame.bottom = scrollerSide(event.fromRect.bottom, event.toRect.bottom, screenHeight, kPerUnitY, frame.progress);
    } else {
        frame.left = 0;
        // Example for 1280 x 720: top 90, bottom 630, right 1281, left 0.
        frame.top = static_cast<int32_t>(screenHeight * kBandTop);
        frame.right = static_cast<int32_t>(screenWidth * kBandRight);
        frame.bottom = static_cast<int32_t>(screenHeight * kBandBottom);
    }
    frame.wasActive = event.active;
    // Centiseconds to milliseconds.
    frame.timeMs = t * 10;
    return frame;
}

void setPixelProjection() {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glViewport(0, 0, screen.screenWidth, screen.screenHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom h and top 0 put y = 0 at the window's top, matching the event rectangles' y down.
    gluOrtho2D(0.0, screen.screenWidth, screen.screenHeight, 0.0);
}

void dispatchTimeline(int32_t t, EventTimeline& timeline, const RenderContext& context, FramePass pass) {
    const bool drawing = pass == FramePass::UpdateAndDraw;
    for (int32_t i = 0; i < timeline.eventCount; ++i) {
        TimelineEvent& e = timeline.events[i];
        // The span is inclusive at both ends; leaving it clears active, so coming back in starts
        // with wasActive 0.
        if (t < e.start || t > e.end) {
            e.active = 0;
            continue;
        }
        const EventFrame frame = computeEventFrame(e, t, screen.screenWidth, screen.screenHeight);
        if (e.update) e.update(&frame, e.params, context);
        // A non-empty drawHidden is indexed by event position and needs an entry for each event.
        if (drawing && (timeline.drawHidden.empty() || !timeline.drawHidden[static_cast<size_t>(i)])) {
            setPixelProjection();
            // The projection is set before the push because matrices are not attribute state; the
            // pop undoes the enables, blend and colour a draw half leaves.
            glPushAttrib(GL_ALL_ATTRIB_BITS);
            if (e.draw) e.draw(&frame, e.params, context);
            glPopAttrib();
        }
        // Set after both halves, so they saw the previous dispatch's value in wasActive.
        e.active = 1;
    }
}
