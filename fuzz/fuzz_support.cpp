#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "format/world_format.h"
#include "load/project.h"
#include "math/crt_random.h"
#include "meshgen/mesh.h"
#include "scene/curve.h"
#include "scene/particles.h"
#include "scene/render.h"
#include "scene/world.h"
#include "synth/song.h"
#include "synth/song_render.h"
#include "synth/tables.h"
#include "texgen/texture.h"
#include "timeline/timeline.h"

namespace fuzz {

namespace {

constexpr int32_t kFrameWidth = 800, kFrameHeight = 600;

// The camera a RenderWorld event looks through: its curves at time t (the renderer's reading).
void evaluateCameraCurves(const WorldCamera& camera, float t) {
    float values[kCameraCurveCount];
    for (int i = 0; i < kCameraCurveCount; ++i) values[i] = evaluateCurve(camera.curves[i], t);
    // The sum keeps the evaluations from being dropped as unused.
    volatile float sink = 0;
    for (float v : values) sink = sink + v;
}

// What RenderWorld computes before it draws: the camera, the pose of the world at the clip's
// time, and every live particle's colour and size as the particle renderer reads them.
void renderWorldCpu(const EventFrame& frame, const WorldEventParams& r) {
    if (!r.world) return;
    World& w = *r.world;
    const float p = frame.progress;
    if (r.cameraIndex >= 0 && r.cameraIndex < w.cameraCount && w.cameras[r.cameraIndex].curves[CAM_EYE_X].keyCount)
        evaluateCameraCurves(w.cameras[r.cameraIndex], lerp(r.cameraTimeFrom, r.cameraTimeTo, p));
    if (w.clipCount != 0) poseWorld(w, r.clipIndex, lerp(r.clipTimeFrom, r.clipTimeTo, p));
    for (int32_t i = 0; i < w.objectCount; ++i) {
        WorldObject& o = w.objects[i];
        if (o.kind == OBJ_WORLD && o.instance) playNestedClip(*o.instance, o.subClip, o.subTime);
        if (!objectIsEmitter(o.kind) || !o.particleSystem) continue;
        for (int32_t k = 0; k < o.particleSystem->particleCount; ++k) {
            if (!o.particleSystem->particles[k].alive) continue;
            float colour[4];
            particleLook(o, k, r.clipIndex, colour, Vec3{0.0f, 0.0f, 0.0f});
        }
    }
}

// dispatchTimeline's walk without GL: the handlers that only compute run as they are.
void dispatchCpu(int32_t t, EventTimeline& timeline) {
    for (int32_t i = 0; i < timeline.eventCount; ++i) {
        TimelineEvent& e = timeline.events[i];
        if (t < e.start || t > e.end) {
            e.active = 0;
            continue;
        }
        const EventFrame frame = computeEventFrame(e, t, kFrameWidth, kFrameHeight);
        switch (static_cast<EventType>(e.type)) {
        case EventType::WorldUpdate:
        case EventType::ResetParticles: e.update(&frame, e.params); break;
        case EventType::RenderWorld: renderWorldCpu(frame, *static_cast<const WorldEventParams*>(e.params)); break;
        default: break;
        }
        e.active = 1;
    }
}

}  // namespace

void disagreement(const std::string& what) {
    std::fprintf(stderr, "fuzz: %s\n", what.c_str());
    std::abort();
}

bool gateAccepts(const std::vector<uint8_t>& bytes, authoring::SourceKind kind, Variant v) {
    authoring::Diagnostics d;
    return authoring::checkBinary(bytes, kind, v, d) && !d.failed();
}

bool compileText(const std::string& text, std::vector<uint8_t>& bytes, authoring::SourceKind& kind, Variant& v) {
    bytes.clear();
    authoring::Diagnostics d;
    authoring::Source source;
    if (!authoring::readSourceText(text, "fuzz.yaml", source, d) || d.failed()) return false;
    kind = source.kind;
    v = source.variant;
    if (kind == authoring::SourceKind::Song) {
        authoring::checkSong(source.song, d);
        if (!d.failed()) bytes = authoring::writeSongBinary(source.song);
    } else {
        authoring::checkProject(source.project, d);
        if (!d.failed()) bytes = authoring::writeProjectBinary(source.project);
    }
    return !d.failed();
}

void roundTrip(const std::vector<uint8_t>& bytes, authoring::SourceKind kind, Variant v) {
    std::string text;
    authoring::Diagnostics d;
    if (!authoring::decompileBinary(bytes, kind, v, text, d)) disagreement("the gate accepted a binary that does not decompile:\n" + d.text());
    std::vector<uint8_t> again;
    authoring::SourceKind kindAgain;
    Variant variantAgain;
    if (!compileText(text, again, kindAgain, variantAgain)) {
        authoring::Source source;
        authoring::Diagnostics why;
        authoring::readSourceText(text, "decompiled.yaml", source, why);
        disagreement("a decompiled binary does not compile:\n" + why.text() + "\n--- text:\n" + text);
    }
    if (kindAgain != kind || variantAgain != v) disagreement("a decompiled binary compiles as another kind or variant");
    if (again != bytes) {
        size_t at = 0;
        while (at < again.size() && at < bytes.size() && again[at] == bytes[at]) ++at;
        disagreement("a decompiled binary of " + std::to_string(bytes.size()) + " bytes compiles back to " +
                     std::to_string(again.size()) + " bytes, first different at byte " + std::to_string(at) + "\n--- text:\n" + text);
    }
}

void loadAndPlayProject(const std::vector<uint8_t>& bytes, Variant v, int seconds) {
    ScopedVariant scoped(v);
    ProjectLoadSettings settings;
    settings.variant = v;
    settings.createGlObjects = false;
    ShowProject project;
    StreamCursor c(bytes.data(), bytes.size());
    crtSrand(1);
    loadProject(c, settings, project);
    if (c.failed()) {
        releaseProject(project);
        disagreement("the gate accepted a stream the engine refuses at byte " + std::to_string(c.errorOffset) + ": " + c.error);
    }
    if (c.remaining() != 0) {
        releaseProject(project);
        disagreement("the gate accepted a stream the engine leaves " + std::to_string(c.remaining()) + " bytes of");
    }
    resetSceneState();
    for (int32_t t = 0; t <= seconds * 100; t += 4) dispatchCpu(t, project);
    releaseProject(project);
    particleQuads = ParticleQuads{};
}

void loadAndRenderSong(const std::vector<uint8_t>& bytes, Variant v, double seconds) {
    std::string error;
    if (!validateSong(bytes.data(), bytes.size(), v, error)) disagreement("the gate accepted a song the engine refuses: " + error);
    ScopedVariant scoped(v);
    Song song;
    prepareSongData(song, bytes.data());
    {
        ScopedFlushToZero flushToZero;
        renderSongChunks(song, static_cast<int64_t>(seconds * SAMPLE_RATE),
                         [](const float*, int32_t, void*) {}, nullptr);
    }
}

}  // namespace fuzz
