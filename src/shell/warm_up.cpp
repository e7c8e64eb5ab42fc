#include "shell/warm_up.h"

#include <GL/gl.h>

#include <algorithm>
#include <map>
#include <string>

#include "format/effect_params.h"
#include "format/event_contract.h"
#include "format/events.h"
#include "format/world_format.h"
#include "load/project.h"
#include "scene/simulation.h"
#include "session/playback_record.h"
#include "scene/world.h"
#include "shell/shell.h"
#include "timeline/graphics_state.h"
#include "timeline/render_state.h"
#include "timeline/timeline.h"

namespace {

bool drawsNothing(EventType type) {
    return type == EventType::NoOp || type == EventType::WorldUpdate || type == EventType::ResetParticles;
}

// Bytes of a parameter record that do not choose how the event draws: its colours, and what the
// handler never reads (format/effect_params.h).
struct ByteRange {
    int first, count;
};
std::vector<ByteRange> valueBytesOf(EventType type) {
    switch (type) {
    case EventType::FadeQuad: return {{FADE_COLOUR_A, 8}, {FADE_UNUSED, FADE_UNUSED_BYTES}};
    case EventType::ClearBuffers: return {{CLEAR_COLOUR, 4}};
    case EventType::ScaleFeedback:
    case EventType::Blur:
    case EventType::SelfModulate: return {{FEEDBACK_COLOUR_A, 8}};
    default: return {};
    }
}

// Events with the same key draw alike: the type, then the world a RenderWorld draws, or the
// parameter record of any other type without its value bytes.
std::string drawingKey(const TimelineEvent& e) {
    const EventType type = static_cast<EventType>(e.type);
    std::string key(1, static_cast<char>(e.type));
    if (type == EventType::RenderWorld) {
        const World* world = static_cast<const WorldEventParams*>(e.params)->world;
        return key.append(reinterpret_cast<const char*>(&world), sizeof world);
    }
    key.append(static_cast<const char*>(e.params), static_cast<size_t>(eventParamSize[e.type]));
    for (const ByteRange& r : valueBytesOf(type)) std::fill_n(key.begin() + 1 + r.first, r.count, '\0');
    return key;
}

bool fallsIn(const std::vector<int32_t>& ascendingTimes, const TimelineEvent& e) {
    const auto at = std::lower_bound(ascendingTimes.begin(), ascendingTimes.end(), e.start);
    return at != ascendingTimes.end() && *at <= e.end;
}

// Gives every emitter of the worlds rendered at t that has no live particle one, so that its
// trails and sprites are drawn: an emitter's own blend and texture are paths of their own, and a
// burst's emitter is empty most of the time.
void populateEmitters(const EventTimeline& timeline, int32_t t) {
    for (int32_t i = 0; i < timeline.eventCount; ++i) {
        const TimelineEvent& e = timeline.events[i];
        if (e.type != static_cast<int32_t>(EventType::RenderWorld) || t < e.start || t > e.end) continue;
        World* world = static_cast<const WorldEventParams*>(e.params)->world;
        if (!world) continue;
        for (int32_t k = 0; k < world->objectCount; ++k) {
            WorldObject& o = world->objects[k];
            const ParticleSystem* s = o.particleSystem;
            if (!objectIsEmitter(o.kind) || !s || !s->particles) continue;
            if (std::none_of(s->particles, s->particles + s->particleCount, [](const Particle& p) { return p.alive; }))
                spawnParticle(o);
        }
    }
}

// The matrices the show's frames change (the attribute stack does not hold them).
struct Matrices {
    GLfloat modelview[16], projection[16];
};

Matrices saveMatrices() {
    Matrices m;
    glGetFloatv(GL_MODELVIEW_MATRIX, m.modelview);
    glGetFloatv(GL_PROJECTION_MATRIX, m.projection);
    return m;
}

void restoreMatrices(const Matrices& m) {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(m.projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(m.modelview);
}

}  // namespace

std::vector<int32_t> stabbingTimes(std::vector<ShowSpan> spans) {
    std::sort(spans.begin(), spans.end(), [](const ShowSpan& a, const ShowSpan& b) { return a.end < b.end; });
    std::vector<int32_t> times;
    for (const ShowSpan& s : spans)
        if (times.empty() || times.back() < s.start) times.push_back(s.end);
    return times;
}

std::vector<int32_t> warmUpTimes(const EventTimeline& timeline) {
    // Events that draw alike, grouped; a time in any one of a group serves the whole group.
    std::map<std::string, std::vector<const TimelineEvent*>> alike;
    for (int32_t i = 0; i < timeline.eventCount; ++i) {
        const TimelineEvent& e = timeline.events[i];
        if (!drawsNothing(static_cast<EventType>(e.type))) alike[drawingKey(e)].push_back(&e);
    }
    // First each world's first render, then the first of each other group that those times miss.
    std::vector<ShowSpan> renders, others;
    for (const auto& [key, group] : alike)
        if (group.front()->type == static_cast<int32_t>(EventType::RenderWorld))
            renders.push_back({group.front()->start, group.front()->end});
    std::vector<int32_t> times = stabbingTimes(renders);
    for (const auto& [key, group] : alike)
        if (std::none_of(group.begin(), group.end(), [&](const TimelineEvent* e) { return fallsIn(times, *e); }))
            others.push_back({group.front()->start, group.front()->end});
    const std::vector<int32_t> more = stabbingTimes(others);
    times.insert(times.end(), more.begin(), more.end());
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

void warmUpShow(ShowProject& project, ShowRenderState& render) {
    PlaybackRecord before;
    takePlaybackRecord(project, render, before);
    const Matrices matrices = saveMatrices();
    // Restores the enables (the scissor test the frames turn on), the clear colour, the matrix
    // mode and the texture bindings, which making the scratch targets changes.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    createRenderTargets(render.graphics);
    GLuint scratch[kRenderTargetCount];
    for (int i = 0; i < kRenderTargetCount; ++i) scratch[i] = render.graphics.renderTargets[i].texture;

    int32_t last = -1;
    for (const int32_t time : warmUpTimes(project)) {
        for (int32_t k = kWarmUpFramesPerTime - 1; k >= 0; --k) {
            const int32_t t = std::max(0, time - k * kWarmUpFrameStep);
            if (t <= last) continue;  // times close together: their frames stay in order
            populateEmitters(project, t);
            drawShowFrame(t, project, render);
            last = t;
        }
        // The driver compiles as it draws; what it queued is done before the show starts.
        glFinish();
    }

    glDisable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    restoreMatrices(matrices);
    glPopAttrib();
    glDeleteTextures(kRenderTargetCount, scratch);
    restorePlaybackRecord(before, project, render);
}
