/*
 * Flattens a loaded project's playback state into vectors and writes it back. Both functions walk
 * events, then worlds, objects and their particle systems in the same stored order, so restore
 * finds each record by position alone. The project's counts must match those at the take. Both
 * also touch the global scene camera, the render targets and the calling thread's random state.
 */
#include "load/playback_snapshot.h"

#include <algorithm>
#include <cstddef>

#include "load/project.h"
#include "math/crt_random.h"

namespace {

// Zero when the system has no trail storage; otherwise kTrailCapacity slots per particle, so 40
// particles hold 40 × kTrailCapacity points.
size_t trailCount(const ParticleSystem& s) {
    return s.trailStorage ? static_cast<size_t>(s.particleCount) * kTrailCapacity : 0;
}

}  // namespace

void takePlaybackSnapshot(const ShowProject& project, PlaybackSnapshot& out) {
    out.eventActive.clear();
    for (int32_t i = 0; i < project.eventCount; ++i) out.eventActive.push_back(project.events[i].active);

    out.objects.clear();
    out.particleSystems.clear();
    out.particles.clear();
    out.trails.clear();
    for (int32_t w = 0; w < project.worldCount; ++w) {
        const World& world = project.worlds[w];
        out.objects.insert(out.objects.end(), world.objects, world.objects + world.objectCount);
        for (int32_t k = 0; k < world.objectCount; ++k) {
            const ParticleSystem* s = world.objects[k].particleSystem;
            if (!s) continue;
            out.particleSystems.push_back(*s);
            if (s->particles) out.particles.insert(out.particles.end(), s->particles, s->particles + s->particleCount);
            out.trails.insert(out.trails.end(), s->trailStorage, s->trailStorage + trailCount(*s));
        }
    }

    out.lastCamera = scene.lastCamera;
    std::copy(std::begin(graphics.renderTargets), std::end(graphics.renderTargets), out.renderTargets);
    out.randomState = crtRandState();
}

void restorePlaybackSnapshot(const PlaybackSnapshot& snapshot, ShowProject& project) {
    // Indexes the stored flags by the current event count, which must equal the count at the take.
    for (int32_t i = 0; i < project.eventCount; ++i) project.events[i].active = snapshot.eventActive[static_cast<size_t>(i)];

    const WorldObject* object = snapshot.objects.data();
    const ParticleSystem* system = snapshot.particleSystems.data();
    const Particle* particle = snapshot.particles.data();
    const Vec3* trail = snapshot.trails.data();
    for (int32_t w = 0; w < project.worldCount; ++w) {
        World& world = project.worlds[w];
        std::copy(object, object + world.objectCount, world.objects);
        object += world.objectCount;
        for (int32_t k = 0; k < world.objectCount; ++k) {
            ParticleSystem* s = world.objects[k].particleSystem;
            if (!s) continue;
            // The record's own pointers (particles, trail storage) are those it had when copied.
            *s = *system++;
            // The restored record's particleCount, the one present at the take, sizes this copy,
            // so the cursors advance exactly as far as the take appended.
            if (s->particles) {
                std::copy(particle, particle + s->particleCount, s->particles);
                particle += s->particleCount;
            }
            std::copy(trail, trail + trailCount(*s), s->trailStorage);
            trail += trailCount(*s);
        }
    }

    scene.lastCamera = snapshot.lastCamera;
    std::copy(std::begin(snapshot.renderTargets), std::end(snapshot.renderTargets), graphics.renderTargets);
    // Reseeding with the saved state resumes the random sequence where it stood at the take.
    crtSrand(snapshot.randomState);
}
