#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "format/world_format.h"
#include "load/project.h"
#include "math/crt_random.h"
#include "platform/screen.h"
#include "meshgen/mesh.h"
#include "scene/particles.h"
#include "scene/world.h"
#include "synth/song.h"
#include "synth/song_render.h"
#include "synth/tables.h"
#include "texgen/texture.h"
#include "timeline/render_state.h"
#include "timeline/timeline.h"

namespace fuzz {

namespace {

// The screen size the timeline plays at, written into the global screen before the first frame.
constexpr int32_t kFrameWidth = 800, kFrameHeight = 600;

// A frame of the draw-free walk a seek takes (every handler's update half, no GL), then what the
// particle renderer reads of each live particle of the worlds drawn.
void playWithoutGl(int32_t t, ShowProject& project, ShowRenderState& render) {
    dispatchTimeline(t, project, render.context(), FramePass::UpdateOnly);
    for (int32_t i = 0; i < project.eventCount; ++i) {
        const TimelineEvent& e = project.events[i];
        if (!e.active || static_cast<EventType>(e.type) != EventType::RenderWorld) continue;
        // A RenderWorld event's parameters are a WorldEventParams whose world was resolved by id
        // at load, so the pointer is null when no world has that id.
        const WorldEventParams& r = *static_cast<const WorldEventParams*>(e.params);
        if (!r.world) continue;
        World& w = *r.world;
        for (int32_t j = 0; j < w.objectCount; ++j) {
            WorldObject& o = w.objects[j];
            if (!objectIsEmitter(o.kind) || !o.particleSystem) continue;
            for (int32_t k = 0; k < o.particleSystem->particleCount; ++k) {
                if (!o.particleSystem->particles[k].alive) continue;
                float colour[4];
                // The colour is scratch and is thrown away; the call is made only for the particle
                // data it reads.
                particleLook(o, k, r.clipIndex, colour, Vec3{0.0f, 0.0f, 0.0f});
            }
        }
    }
}

}  // namespace

void disagreement(const std::string& what) {
    std::fprintf(stderr, "fuzz: %s\n", what.c_str());
    // Aborting makes libFuzzer keep the input as a crash.
    std::abort();
}

bool gateAccepts(const std::vector<uint8_t>& bytes, authoring::SourceKind kind, Variant v) {
    authoring::Diagnostics d;
    // Both must pass: a check that returns true but records a failure still counts as refused.
    return authoring::checkBinary(bytes, kind, v, d) && !d.failed();
}

bool compileText(const std::string& text, std::vector<uint8_t>& bytes, authoring::SourceKind& kind, Variant& v) {
    // Cleared first so that a refused source leaves `bytes` empty.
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
        // compileText keeps its diagnostics to itself, so the text is read again only to say why
        // it was refused.
        authoring::readSourceText(text, "decompiled.yaml", source, why);
        disagreement("a decompiled binary does not compile:\n" + why.text() + "\n--- text:\n" + text);
    }
    if (kindAgain != kind || variantAgain != v) disagreement("a decompiled binary compiles as another kind or variant");
    if (again != bytes) {
        // Finds the first differing byte; when one is a prefix of the other, `at` stops at the
        // shorter length (10 and 12 bytes with equal prefixes give 10).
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
    // A fixed seed, so that the same input loads the same way on every run.
    crtSrand(1);
    loadProject(c, settings, project);
    if (c.failed()) {
        releaseProject(project);
        disagreement("the gate accepted a stream the engine refuses at byte " + std::to_string(c.errorOffset) + ": " + c.error);
    }
    // Bytes left over mean the gate and the engine disagree on where the stream ends.
    if (c.remaining() != 0) {
        releaseProject(project);
        disagreement("the gate accepted a stream the engine leaves " + std::to_string(c.remaining()) + " bytes of");
    }
    ShowRenderState render;  // no GL: no render targets, font or quads
    screen.screenWidth = kFrameWidth;
    screen.screenHeight = kFrameHeight;
    // t counts hundredths of a second and steps by 4, which gives 25 frames per second: 5 seconds
    // plays t = 0 to 500, 126 frames, and 0 seconds plays the single frame at t = 0.
    for (int32_t t = 0; t <= seconds * 100; t += 4) playWithoutGl(t, project, render);
    releaseProject(project);
}

void loadAndRenderSong(const std::vector<uint8_t>& bytes, Variant v, double seconds) {
    std::string error;
    // Validated first, so that prepareSongData only gets a module that the engine itself accepts.
    if (!validateSong(bytes.data(), bytes.size(), v, error)) disagreement("the gate accepted a song the engine refuses: " + error);
    ScopedVariant scoped(v);
    Song song;
    prepareSongData(song, bytes.data());
    {
        // Flush-to-zero stays on only for the render.
        ScopedFlushToZero flushToZero;
        // The sample count is seconds times SAMPLE_RATE, and the callback drops every chunk.
        renderSongChunks(song, static_cast<int64_t>(seconds * SAMPLE_RATE),
                         [](const float*, int32_t, void*) {}, nullptr);
    }
}

}  // namespace fuzz
