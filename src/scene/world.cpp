/*
 * Reads the worlds section of a loaded show and holds the object-posing helpers. loadWorlds reads
 * each world's lights, its cameras with their curves, and its objects with their texture,
 * transform, particle data and per-clip curves. It rejects parent cycles, builds each object's
 * transform and runs the particle simulation once at time 0. Outside marlin data it then resolves
 * world instances and rejects instance cycles. A read failure is recorded on the StreamCursor and
 * stops further reading, leaving allocations that releaseWorlds can still free.
 * poseObjectTransform and playNestedClip write curve values into objects, and
 * updateObjectTransform turns them into the matrix that drawing and simulation read.
 */
#include "scene/world.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "format/links.h"
#include "format/model_format.h"
#include "meshgen/model.h"
#include "project/progress.h"
#include "scene/simulation.h"
#include "texgen/texture.h"

namespace {

// Maps a byte 0-255 onto 0-1: 51 gives 0.2.
float byteUnit(uint8_t b) { return static_cast<float>(b) / 255.0f; }

// Reads one light record into the slot it names. The slot is reset first, so a later record for
// the same slot replaces an earlier one.
void readLight(StreamCursor& c, int32_t worldIndex, World& w) {
    const uint8_t slot = readU8(c);
    if (slot >= kWorldMaxLights) {
        streamFail(c, "world " + std::to_string(worldIndex) + ": light slot " + std::to_string(slot) + " is not 0-7");
        return;
    }
    WorldLight& l = w.lights[slot];
    l = WorldLight{};
    l.glLight = GL_LIGHT0 + slot;
    l.enabled = 1;
    readU8(c);  // reserved
    for (int k = 0; k < 3; ++k) l.ambient[k] = byteUnit(readU8(c));
    for (int k = 0; k < 3; ++k) l.diffuse[k] = byteUnit(readU8(c));
    for (float& p : l.position) p = readPackedReal(c, kWorldRealBytes);
    // The middle attenuation term defaults to 1, and the rest keep WorldLight{}'s values; only a
    // light whose position w is not 0 carries all three terms.
    l.attenuation[1] = 1.0f;
    if (l.position[3] != 0.0f)
        for (float& a : l.attenuation) a = readPackedReal(c, kWorldRealBytes);
    l.spotCutoff = readPackedReal(c, kWorldRealBytes);
    // Spot direction and exponent follow only when the cutoff is not the no-spot value.
    if (l.spotCutoff != kSpotCutoffNone) {
        for (float& d : l.spotDirection) d = readPackedReal(c, kWorldRealBytes);
        l.spotExponent = readPackedReal(c, kWorldRealBytes);
    }
}

// Allocates o's ParticleSystem and fills it from the stream; releaseWorlds frees it along with its
// particle and trail arrays.
void readParticleData(StreamCursor& c, WorldObject& o, uint32_t flags) {
    ParticleSystem* ps = new ParticleSystem{};
    o.particleSystem = ps;
    // Effectors store only two reals.
    if (objectIsEffector(o.kind)) {
        ps->emitterParamA = readPackedReal(c, kWorldRealBytes);
        ps->emitterParamB = readPackedReal(c, kWorldRealBytes);
        return;
    }
    ps->lifeBase = readU16(c);
    ps->lifeSpread = readU16(c);
    ps->emitRate = readPackedReal(c, kWorldRealBytes);
    // The accumulator starts at one tick's rate, so an emitter's first tick spawns that rate on
    // top of what the tick itself adds.
    ps->emitAccumulator = ps->emitRate;
    ps->particleCount = readU16(c);
    for (float& v : ps->startColour) v = byteUnit(readU8(c));
    ps->startColourSpread = byteUnit(readU8(c));
    for (float& v : ps->endColour) v = byteUnit(readU8(c));
    ps->endColourSpread = byteUnit(readU8(c));
    float reals[kEmitterRealCount];
    for (float& v : reals) v = readPackedReal(c, kWorldRealBytes);
    ps->emitterParamA = reals[EMITTER_PARAM_A];
    ps->emitterParamB = reals[EMITTER_PARAM_B];
    ps->particleSize = reals[EMITTER_PARTICLE_SIZE];
    ps->emitterParamC = reals[EMITTER_PARAM_C];
    ps->spinRange = reals[EMITTER_SPIN_RANGE];
    ps->fadeDistance = reals[EMITTER_FADE_DISTANCE];

    ps->drawSprites = (flags & OBJ_FLAG_SPRITES) ? 1 : 0;
    ps->drawTrails = (flags & OBJ_FLAG_TRAILS) ? 1 : 0;
    // Two 4-bit fields give values 1-16: a field of 3 means 4.
    ps->trailLength = static_cast<int32_t>((flags >> OBJ_FLAG_TRAIL_LENGTH_SHIFT) & 15) + 1;
    ps->trailStep = static_cast<int32_t>((flags >> OBJ_FLAG_TRAIL_STEP_SHIFT) & 15) + 1;
    if (c.failed()) return;  // a truncated stream's count is garbage: allocate nothing for it
    // Slots are value-initialised, so every particle starts dead and spawning fills from slot 0.
    ps->particles = new Particle[static_cast<size_t>(ps->particleCount)]();
    if (ps->drawTrails) {
        // Trails share one block, with particle k owning the kTrailCapacity points from k ×
        // kTrailCapacity. Without trails, particles keep a null trail, which deflectBySphere
        // tests.
        ps->trailStorage = new Vec3[static_cast<size_t>(ps->particleCount) * kTrailCapacity]();
        for (int32_t k = 0; k < ps->particleCount; ++k) ps->particles[k].trail = ps->trailStorage + k * kTrailCapacity;
    }
}

// Reads o's curves for each of the world's clips. The data variant and the object kind decide
// which curves a clip stores and in what order; curves not stored stay value-initialised, and the
// keyCount checks in posing skip them.
void readClips(StreamCursor& c, WorldObject& o) {
    o.clips = new ObjectClip[static_cast<size_t>(o.clipCount)]();
    uint8_t order[kClipCurveCount];
    const int n = clipCurveOrder(currentVariant(), o.kind, order);
    for (int32_t k = 0; k < o.clipCount && !c.failed(); ++k) {
        Curve* curves = o.clips[k].curves;
        for (int i = 0; i < n; ++i) {
            if (clipCurveIsStep(order[i]))
                readStepCurve(c, curves[order[i]]);
            else
                readCurve(c, curves[order[i]]);
        }
        // Rotation controls are prepared once per clip, after all four rotation curves are read.
        prepareRotationControls(curves[CLIP_ROTATION_W], curves[CLIP_ROTATION_X], curves[CLIP_ROTATION_Y],
                                curves[CLIP_ROTATION_Z]);
    }
}

// Reads one object record. Flags select optional fields, which follow in a fixed order: texture
// id, position axes, scale axes and rotation, then particle data and clips.
void readObject(StreamCursor& c, World& w, WorldObject& o, Model* models, TextureHandle* textures, int32_t modelCount) {
    // Outside marlin data, objects start at 255 in every colour channel; marlin objects keep the
    // zeroed colour from the array's value-initialisation.
    if (!isMarlin())
        for (uint8_t& b : o.colour) b = 255;
    o.id = readU16(c);
    o.parent = readS16(c);
    o.kind = readU8(c);
    o.targetId = readS8(c);
    const uint32_t flags = readU32(c);
    if (flags & OBJ_FLAG_TEXTURE) {
        const uint8_t textureId = readU8(c);
        o.textured = 1;
        o.texture = findTexture(textureId, static_cast<int32_t>((flags >> OBJ_FLAG_TEXTURE_SUB_SHIFT) & 7), textures);
    }
    float* position[3] = {&o.position.x, &o.position.y, &o.position.z};
    float* scale[3] = {&o.scale.x, &o.scale.y, &o.scale.z};
    o.scale = Vec3{1.0f, 1.0f, 1.0f};
    for (int k = 0; k < 3; ++k)
        if (flags & (OBJ_FLAG_POSITION_X << k)) *position[k] = readPackedReal(c, kObjectRealBytes);
    for (int k = 0; k < 3; ++k)
        if (flags & (OBJ_FLAG_SCALE_X << k)) *scale[k] = readPackedReal(c, kObjectRealBytes);
    o.rotation = Quat{0.0f, 0.0f, 0.0f, 1.0f};
    if (flags & OBJ_FLAG_ROTATION) {
        // Rotation is stored w first.
        o.rotation.w = readPackedReal(c, kObjectRealBytes);
        o.rotation.x = readPackedReal(c, kObjectRealBytes);
        o.rotation.y = readPackedReal(c, kObjectRealBytes);
        o.rotation.z = readPackedReal(c, kObjectRealBytes);
    }
    if (objectIsEmitter(o.kind)) {
        const uint32_t src = (flags >> OBJ_FLAG_BLEND_SRC_SHIFT) & 15;
        // Failing here returns before particle data and clips are read, leaving both pointers
        // null, which releaseWorlds accepts.
        if (src >= static_cast<uint32_t>(kBlendSourceCount)) {
            streamFail(c, "object " + std::to_string(o.id) + ": blend source index " + std::to_string(src) + " is not 0-8");
            return;
        }
        o.blendSrc = kBlendSourceFactors[src];
        o.blendDst = kBlendDestFactors[(flags >> OBJ_FLAG_BLEND_DST_SHIFT) & 7];
    }
    if (objectIsEmitter(o.kind) || objectIsEffector(o.kind)) readParticleData(c, o, flags);
    if (o.kind == OBJ_MODEL) o.model = findModel(models, o.targetId, modelCount);
    // Every object gets one clip slot per world clip, so a clip index valid for the world is valid
    // for each of its objects.
    o.clipCount = w.clipCount;
    readClips(c, o);
}

// Links from every object to its parent object(s): one index in marlin, every object with the
// parent id in kestrel.
bool hierarchyHasCycle(const World& w) {
    std::vector<int32_t> ids, parents;
    for (int32_t i = 0; i < w.objectCount; ++i) {
        ids.push_back(w.objects[i].id);
        parents.push_back(w.objects[i].parent);
    }
    return linksHaveCycle(parentLinks(ids, parents, isMarlin()));
}

// Builds one list per world of the worlds its instance objects point at, found by pointer
// difference from the array start, and tests that graph for a cycle.
bool instancesHaveCycle(World* worlds, int32_t count) {
    LinkLists instanced(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        for (int32_t k = 0; k < worlds[i].objectCount; ++k) {
            const WorldObject& o = worlds[i].objects[k];
            if (o.kind == OBJ_WORLD && o.instance)
                instanced[static_cast<size_t>(i)].push_back(static_cast<int32_t>(o.instance - worlds));
        }
    return linksHaveCycle(instanced);
}

// Reads one world into w. A false result means the cursor failed, with whatever was read so far
// left in w for releaseWorlds.
bool readWorld(StreamCursor& c, int32_t index, World& w, Model* models, TextureHandle* textures, int32_t modelCount) {
    w.id = readU16(c);
    const uint8_t lightCount = readU8(c);
    if (lightCount > kWorldMaxLights)
        return streamFail(c, "world " + std::to_string(index) + " has " + std::to_string(lightCount) +
                                 " lights; a world has at most 8");
    // Slots come from the records, so a world with 2 lights may fill any two of slots 0-7.
    for (int k = 0; k < lightCount && !c.failed(); ++k) readLight(c, index, w);
    const uint8_t cameraCount = readU8(c);
    // Failure is checked before each count is used for an allocation, so a truncated stream
    // allocates nothing from a garbage count.
    if (c.failed()) return false;
    w.cameras = new WorldCamera[cameraCount]();
    w.cameraCount = cameraCount;
    for (int32_t k = 0; k < w.cameraCount && !c.failed(); ++k) {
        w.cameras[k].id = readU8(c);
        for (Curve& curve : w.cameras[k].curves) readCurve(c, curve);
    }
    // The clip count is read before the objects because each object reads that many clips.
    w.clipCount = readU8(c);
    const uint16_t objectCount = readU16(c);
    if (c.failed()) return false;
    w.objects = new WorldObject[objectCount]();
    w.objectCount = objectCount;
    for (int32_t k = 0; k < w.objectCount && !c.failed(); ++k)
        readObject(c, w, w.objects[k], models, textures, modelCount);
    if (c.failed()) return false;
    if (hierarchyHasCycle(w))
        return streamFail(c, "world " + std::to_string(index) + ": an object is its own ancestor");
    return true;
}

}  // namespace

// Rebuilds o.transform, row-major, from position, scale and rotation; call it after any of those
// change.
void updateObjectTransform(WorldObject& o) {
    mat4FromTransform(Transform{o.position, o.scale, o.rotation}, o.transform);
}

// Overwrites only components whose curves have keys; the W curve's keys alone decide whether all
// four rotation curves are evaluated.
void poseObjectTransform(WorldObject& o, const Curve* cv, float t) {
    float* position[3] = {&o.position.x, &o.position.y, &o.position.z};
    float* scale[3] = {&o.scale.x, &o.scale.y, &o.scale.z};
    for (int i = 0; i < 3; ++i) {
        if (cv[CLIP_POSITION_X + i].keyCount) *position[i] = evaluateCurve(cv[CLIP_POSITION_X + i], t);
        if (cv[CLIP_SCALE_X + i].keyCount) *scale[i] = evaluateCurve(cv[CLIP_SCALE_X + i], t);
    }
    if (cv[CLIP_ROTATION_W].keyCount)
        o.rotation = evaluateRotation(cv[CLIP_ROTATION_W], cv[CLIP_ROTATION_X], cv[CLIP_ROTATION_Y],
                                      cv[CLIP_ROTATION_Z], t);
}

// Returns the allocated world count even when reading stops partway. Worlds after a failure stay
// value-initialised with no cameras or objects, so releaseWorlds can take the full count.
int32_t loadWorlds(StreamCursor& c, World*& worlds, Model* models, TextureHandle* textures, int32_t modelCount,
                   int32_t& largestEmitter, LoadProgressHook progress) {
    largestEmitter = 0;
    const int32_t count = readU8(c);
    worlds = new World[static_cast<size_t>(count)]();
    for (int32_t i = 0; i < count; ++i) {
        if (!readWorld(c, i, worlds[i], models, textures, modelCount)) return count;
        World& w = worlds[i];
        for (int32_t k = 0; k < w.objectCount; ++k)
            if (const ParticleSystem* ps = w.objects[k].particleSystem)
                largestEmitter = std::max(largestEmitter, ps->particleCount);
        // Transforms are built before the time-0 simulation, which places spawned particles
        // through them.
        for (int32_t k = 0; k < w.objectCount; ++k) updateObjectTransform(w.objects[k]);
        simulateParticles(w, 0);
        // Progress runs from 0.9 towards 1: with 4 worlds, the third reports 0.95.
        reportLoadProgress(progress, 0.9f + 0.1f * static_cast<float>(i) / static_cast<float>(count));
    }
    // An instance may name a world later in the section, so instances are resolved last.
    if (isMarlin()) return count;
    for (int32_t i = 0; i < count; ++i)
        for (int32_t k = 0; k < worlds[i].objectCount; ++k) {
            WorldObject& o = worlds[i].objects[k];
            // An id with no world leaves a null instance, which instancesHaveCycle skips.
            if (o.kind == OBJ_WORLD) o.instance = findWorld(worlds, o.targetId, count);
        }
    // The failure is recorded on the cursor, and the count is still returned so the caller can
    // release everything.
    if (instancesHaveCycle(worlds, count)) streamFail(c, "a world instances itself, directly or through other worlds");
    return count;
}

// The first world with the id wins, so later duplicates cannot be found by id.
World* findWorld(World* worlds, int32_t id, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (worlds[i].id == id) return &worlds[i];
    return nullptr;
}

// Frees each world's cameras, curves, clips, particle systems and objects, then the array, and
// nulls the caller's pointer so a second call does nothing.
void releaseWorlds(World*& worlds, int32_t count) {
    if (!worlds) return;
    for (int32_t i = 0; i < count; ++i) {
        World& w = worlds[i];
        for (int32_t k = 0; k < w.cameraCount; ++k)
            for (Curve& curve : w.cameras[k].curves) releaseCurve(curve);
        delete[] w.cameras;
        for (int32_t k = 0; k < w.objectCount; ++k) {
            WorldObject& o = w.objects[k];
            // clips is null for an object whose read stopped before its clips.
            for (int32_t j = 0; o.clips && j < o.clipCount; ++j)
                for (Curve& curve : o.clips[j].curves) releaseCurve(curve);
            delete[] o.clips;
            if (o.particleSystem) {
                delete[] o.particleSystem->particles;
                delete[] o.particleSystem->trailStorage;
                delete o.particleSystem;
            }
        }
        delete[] w.objects;
    }
    delete[] worlds;
    worlds = nullptr;
}

// Poses every object of w from clip at time t, including colours and the nested clip index and
// time.
void playNestedClip(World& w, int32_t clip, float t) {
    if (clip < 0 || clip >= w.clipCount) return;
    // Time wraps to its fractional part, so 2.25 plays as 0.25 and −0.25 as 0.75; a whole number
    // such as 2.0 is left unchanged rather than becoming 0.
    const double whole = std::floor(static_cast<double>(t));
    if (static_cast<double>(t) - whole != 0.0) t = static_cast<float>(static_cast<double>(t) - whole);
    for (int32_t k = 0; k < w.objectCount; ++k) {
        WorldObject& o = w.objects[k];
        const Curve* cv = o.clips[clip].curves;
        poseObjectTransform(o, cv, t);
        for (int i = 0; i < 4; ++i)
            if (cv[CLIP_COLOUR_R + i].keyCount) {
                // Colour curves count sixteenths of a channel step: a value of 10.5 gives 168,
                // values from 15.9375 up clamp to 255, and values of 0 or below give 0.
                const float v = evaluateCurve(cv[CLIP_COLOUR_R + i], t) * 16.0f;
                o.colour[i] = v >= 255.0f ? 255 : v > 0.0f ? static_cast<uint8_t>(v) : 0;
            }
        // The nested clip index and time change only when keyed; otherwise the last values stay.
        if (cv[CLIP_SUB_CLIP].keyCount) o.subClip = curveValueToInt(evaluateCurve(cv[CLIP_SUB_CLIP], t));
        if (cv[CLIP_SUB_TIME].keyCount) o.subTime = evaluateCurve(cv[CLIP_SUB_TIME], t);
    }
    // Emitter and effector matrices are left to handleWorldUpdate; every other object's matrix is
    // rebuilt from its new pose.
    for (int32_t k = 0; k < w.objectCount; ++k)
        if (!objectIsEmitter(w.objects[k].kind) && !objectIsEffector(w.objects[k].kind))
            updateObjectTransform(w.objects[k]);
}
