/*
 * Snapshots the state that playing a loaded show changes, and puts it back. takePlaybackRecord
 * flattens every world into parallel vectors in world-then-object order: objects, the particle
 * systems they point to, those systems' particles, then their trail slots. restorePlaybackRecord
 * walks the same worlds in the same order with one cursor per vector, so the project must have the
 * same worlds, objects and systems as when the record was taken. keepTargetPictures adds deflated
 * read-backs of chosen render targets. Restoring uploads only the targets whose bit is set in
 * picturesKept.
 */
#include "session/playback_record.h"

#include <GL/gl.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>

#include "load/project.h"
#include "math/crt_random.h"

namespace {

// The Vec3 slots a system owns: particleCount x kTrailCapacity (100 particles give 25600) with
// trail storage, else 0. Take and restore both advance the trail cursor by this, so the two stay
// aligned.
size_t trailCount(const ParticleSystem& s) {
    return s.trailStorage ? static_cast<size_t>(s.particleCount) * kTrailCapacity : 0;
}

}  // namespace

void takePlaybackRecord(const ShowProject& project, const ShowRenderState& render, PlaybackRecord& out) {
    out.eventActive.clear();
    for (int32_t i = 0; i < project.eventCount; ++i) out.eventActive.push_back(project.events[i].active);

    out.objects.clear();
    out.particleSystems.clear();
    out.particles.clear();
    out.trails.clear();
    for (int32_t w = 0; w < project.worldCount; ++w) {
        const World& world = project.worlds[w];
        // Whole objects are copied, pointers included, and restore writes them back into the same
        // arrays, so those pointers still point into this loaded project.
        out.objects.insert(out.objects.end(), world.objects, world.objects + world.objectCount);
        for (int32_t k = 0; k < world.objectCount; ++k) {
            const ParticleSystem* s = world.objects[k].particleSystem;
            if (!s) continue;
            // Copying the system by value keeps only its particles and trailStorage pointers. The
            // records they point to are copied below, so the record holds their values.
            out.particleSystems.push_back(*s);
            if (s->particles) out.particles.insert(out.particles.end(), s->particles, s->particles + s->particleCount);
            out.trails.insert(out.trails.end(), s->trailStorage, s->trailStorage + trailCount(*s));
        }
    }

    out.lastCamera = render.scene.lastCamera;
    std::copy(std::begin(render.graphics.renderTargets), std::end(render.graphics.renderTargets), out.renderTargets);
    out.randomState = crtRandState();
    // A fresh record holds no images until keepTargetPictures adds them; restoring it leaves every
    // target's texture untouched.
    out.picturesKept = 0;
    for (auto& picture : out.pictures) picture.reset();
}

void keepTargetPictures(PlaybackRecord& record, uint8_t targets, std::vector<uint8_t>& scratch) {
    glPushAttrib(GL_TEXTURE_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // Rows tightly packed, so the read-back fills exactly width x height x 4 bytes of scratch. The
    // pushes restore the caller's binding and pack alignment afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int i = 0; i < kRenderTargetCount; ++i) {
        if (!(targets & (1u << i))) continue;
        auto picture = std::make_shared<TargetPicture>();
        glBindTexture(GL_TEXTURE_2D, record.renderTargets[i].texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &picture->width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &picture->height);
        if (boundTargetHasImage()) {
            scratch.resize(static_cast<size_t>(picture->width) * picture->height * 4);
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, scratch.data());
            // compressBound is the worst case; compress2 rewrites size to the real length, which
            // the second resize trims to.
            uLongf size = compressBound(static_cast<uLong>(scratch.size()));
            picture->packed.resize(size);
            // Level 1: a checkpoint is made while a show walks or plays, and restored in a seek.
            compress2(picture->packed.data(), &size, scratch.data(), static_cast<uLong>(scratch.size()), 1);
            picture->packed.resize(size);
            picture->packed.shrink_to_fit();
        } else {
            // Kept as 0 x 0, which restore turns into an incomplete texture.
            picture->width = picture->height = 0;
        }
        // A new picture replaces the slot's shared pointer, so other checkpoints holding the old
        // picture keep it unchanged.
        record.pictures[i] = std::move(picture);
        record.picturesKept |= static_cast<uint8_t>(1u << i);
    }
    glPopClientAttrib();
    glPopAttrib();
}

void takeStartRecord(const ShowProject& project, const ShowRenderState& render, PlaybackRecord& out) {
    takePlaybackRecord(project, render, out);
    // One empty 0 x 0 picture shared by every target, with every bit set, so restoring this record
    // marks all targets as having no image.
    const auto none = std::make_shared<const TargetPicture>();
    for (auto& picture : out.pictures) picture = none;
    out.picturesKept = (1u << kRenderTargetCount) - 1;
}

void restorePlaybackRecord(const PlaybackRecord& record, ShowProject& project, ShowRenderState& render) {
    // Indexed by the project's event count: the record must come from this same project.
    for (int32_t i = 0; i < project.eventCount; ++i) project.events[i].active = record.eventActive[static_cast<size_t>(i)];

    const WorldObject* object = record.objects.data();
    const ParticleSystem* system = record.particleSystems.data();
    const Particle* particle = record.particles.data();
    const Vec3* trail = record.trails.data();
    for (int32_t w = 0; w < project.worldCount; ++w) {
        World& world = project.worlds[w];
        std::copy(object, object + world.objectCount, world.objects);
        object += world.objectCount;
        for (int32_t k = 0; k < world.objectCount; ++k) {
            ParticleSystem* s = world.objects[k].particleSystem;
            if (!s) continue;
            // The record's own pointers (particles, trail storage) are those it had when copied.
            *s = *system++;
            // s->particles is now the pointer stored in the record, the same as the live one while
            // the project has not been reloaded.
            if (s->particles) {
                std::copy(particle, particle + s->particleCount, s->particles);
                particle += s->particleCount;
            }
            std::copy(trail, trail + trailCount(*s), s->trailStorage);
            trail += trailCount(*s);
        }
    }

    render.scene.lastCamera = record.lastCamera;
    std::copy(std::begin(record.renderTargets), std::end(record.renderTargets), render.graphics.renderTargets);
    crtSrand(record.randomState);

    // A record without pictures returns here before any GL call. This lets addCheckpointPictures
    // restore its picture-less records without touching GL.
    if (!record.picturesKept) return;
    glPushAttrib(GL_TEXTURE_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<uint8_t> rgba;
    for (int i = 0; i < kRenderTargetCount; ++i) {
        if (!(record.picturesKept & (1u << i))) continue;
        const TargetPicture& picture = *record.pictures[i];
        rgba.resize(static_cast<size_t>(picture.width) * picture.height * 4);
        uLongf size = static_cast<uLongf>(rgba.size());
        // A 0 x 0 picture leaves rgba empty, skips inflating and takes the no-image branch below.
        if (!rgba.empty())
            uncompress(rgba.data(), &size, picture.packed.data(), static_cast<uLong>(picture.packed.size()));
        glBindTexture(GL_TEXTURE_2D, record.renderTargets[i].texture);
        if (rgba.empty()) {
            // No image: the texture keeps whatever storage it has for the next copy, but is
            // incomplete, as one that was never copied into (texturing with it draws as if it were off).
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, kNoImageBaseLevel);
            continue;
        }
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture.width, picture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     rgba.data());
        // Base level back to 0, so a texture made incomplete by an earlier no-image restore draws
        // again.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    }
    glPopClientAttrib();
    glPopAttrib();
}
