/*
 * Advances particle emitters and effectors in fixed 25 ms ticks and handles the WorldUpdate and
 * ResetParticles events. handleWorldUpdate poses the animated objects from the event's clip.
 * simulateParticles then caches each deflector's inverse matrices and runs each emitter's due
 * ticks. A tick spawns from the emit accumulator, then moves each live particle through every
 * force, then every deflector, then its own velocity. Particles live in fixed slots of each
 * emitter's ParticleSystem, and spawning reuses dead or most aged slots. Random values come from
 * crtRand in a set call order, so moving any draw changes every later particle.
 */
#include "scene/simulation.h"

#include <algorithm>
#include <cmath>

#include "format/world_format.h"
#include "math/crt_random.h"
#include "math/math.h"
#include "scene/curve.h"
#include "scene/world.h"
#include "format/event_contract.h"

namespace {

constexpr float kRandUnit = 0.000030518509f;   // 1 / 32767
constexpr float kRandDegrees = 0.010986663f;   // 360 / 32767
constexpr float kSphereRadiusSquared = 0.25f;  // deflector sphere of radius 0.5 in object space
constexpr float kMaxSpawnsPerTick = 65536.0f;

float randUnit() { return static_cast<float>(crtRand()) * kRandUnit; }
float randCentred() { return randUnit() - 0.5f; }

// Writes the transpose of a into t; a and t must be different matrices, since t is written while a
// is still being read.
void transpose(const Mat4& a, Mat4& t) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) t[4 * c + r] = a[4 * r + c];
}

// Caches, for a sphere or plane effector, the inverse of its current transform and that inverse's
// transpose, which the deflection tests read on every tick, so it must run after the frame's
// transform update. A plane also gets a world normal, from object-space +Y mapped through
// inverseTransposed, and its distance along that normal, measured at the object's translation.
void prepareDeflector(WorldObject& o) {
    o.inverseTransform = o.transform;
    mat4Invert(o.inverseTransform);
    transpose(o.inverseTransform, o.inverseTransposed);
    if (o.kind != OBJ_EFFECTOR_PLANE) return;
    ParticleSystem& ps = *o.particleSystem;
    ps.planeNormal = vec3Normalize(mat4TransformPoint(o.inverseTransposed, Vec3{0.0f, 1.0f, 0.0f}));
    ps.planeDistance = vec3Dot(ps.planeNormal, mat4GetTranslation(o.transform));
}

// Adds one tick's push or pull from a force effector to p's velocity; positions are not touched
// here.
void applyForce(const WorldObject& force, Particle& p) {
    const ParticleSystem& fs = *force.particleSystem;
    const Vec3 at = mat4GetTranslation(force.transform);
    if (forceIsUniform(fs)) {
        // A uniform push along the direction of the object from the origin.
        const Vec3 d = vec3Length(at) == 0.0f ? Vec3{0.0f, 0.0f, 0.0f} : vec3Normalize(at);
        p.velocity = vec3Add(p.velocity, vec3Scale(d, forceStrength(fs) * 0.01f));
        return;
    }
    // Inverse-square pull towards the object (a push for a negative strength). A particle exactly
    // on the object has no direction to go: it is left alone.
    const Vec3 d = vec3Sub(at, p.pos);
    const float length = vec3Length(d);
    if (length == 0.0f) return;
    // The step is d scaled by strength / length³ × 0.01, so its size is strength / length² × 0.01:
    // strength 4 at distance 2 adds 0.01 per tick towards the object.
    const float k = forceStrength(fs) / (length * length * length) * 0.01f;
    p.velocity = vec3Add(p.velocity, vec3Scale(d, k));
}

// Mirrors v about the plane with normal n, then scales it by the deflector's bounce; n must be
// unit length for the mirror to keep v's size.
Vec3 reflect(Vec3 v, Vec3 n, float bounce) {
    return vec3Scale(vec3Sub(v, vec3Scale(n, 2.0f * vec3Dot(v, n))), bounce);
}

// Moves the trail ring's head one slot and writes at there. The ring holds trailLength × trailStep
// points, so length 4 and step 2 wrap the head from 7 back to 0.
void advanceTrail(Particle& p, const ParticleSystem& emitter, Vec3 at) {
    p.trailHead = (p.trailHead + 1) % (emitter.trailLength * emitter.trailStep);
    p.trail[p.trailHead] = at;
}

// Bounces p when this tick's step crosses the sphere's surface, working in object space, where the
// deflector is a sphere of radius 0.5 at the origin.
void deflectBySphere(const WorldObject& sphere, const ParticleSystem& emitter, Particle& p) {
    const Vec3 o = mat4TransformPoint(sphere.inverseTransform, p.pos);
    const Vec3 v = mat4TransformDirection(sphere.inverseTransform, p.velocity);
    const float a = vec3Dot(o, o);
    const Vec3 next = vec3Add(o, v);
    const float b = vec3Dot(next, next);
    // A crossing in either direction counts, so particles bounce off the inside as well as the
    // outside.
    if ((a <= kSphereRadiusSquared) == (b <= kSphereRadiusSquared)) return;  // no crossing
    // Solves |o + v·t|² = 0.25, that is a2·t² + bq·t + (a − 0.25) = 0. A sign change between the
    // two ends of the step puts a real root in 0..1, and it also means v is not zero, so a2 is not
    // zero.
    const float a2 = vec3Dot(v, v);
    const float bq = 2.0f * vec3Dot(v, o);
    const float s = static_cast<float>(std::sqrt(static_cast<double>(bq * bq - 4.0f * a2 * (a - kSphereRadiusSquared))));
    float t = (s - bq) / (2.0f * a2);
    // The larger root is tried first; when it lies at or past the end of the step, the smaller
    // root is the one inside it.
    if (t >= 1.0f) t = (-bq - s) / (2.0f * a2);
    const Vec3 hit = vec3Add(o, vec3Scale(v, t));
    const Vec3 n = vec3Normalize(mat4TransformPoint(sphere.inverseTransposed, hit));
    const Vec3 worldHit = mat4TransformPoint(sphere.transform, hit);
    p.velocity = reflect(p.velocity, n, deflectorBounce(*sphere.particleSystem));
    // The particle goes to the hit point plus the new velocity scaled by t − 1, and the hit point
    // joins the trail when the particle has one.
    p.pos = vec3Add(worldHit, vec3Scale(p.velocity, t - 1.0f));
    if (p.trail) advanceTrail(p, emitter, worldHit);
}

// Bounces p off a plane effector, using the normal and distance that prepareDeflector cached this
// frame.
void deflectByPlane(const WorldObject& plane, Particle& p) {
    const ParticleSystem& ps = *plane.particleSystem;
    const Vec3 n = ps.planeNormal;
    const float a = vec3Dot(p.pos, n) - ps.planeDistance;
    const float b = vec3Dot(vec3Add(p.pos, p.velocity), n) - ps.planeDistance;
    if ((a < 0.0f) == (b < 0.0f)) return;  // stays on one side
    // b − a equals v·n, so a crossing means the denominator is not zero; t is the fraction of the
    // step taken before reaching the plane.
    const float t = -a / vec3Dot(p.velocity, n);
    const Vec3 hit = vec3Add(p.pos, vec3Scale(p.velocity, t));
    p.velocity = reflect(p.velocity, n, deflectorBounce(ps));
    p.pos = vec3Add(hit, vec3Scale(p.velocity, t - 1.0f));
}

Vec3 lerpVec3(Vec3 a, Vec3 b, float f) {
    return Vec3{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
}

// Runs one tick of a live particle: every force effector in object order, then every deflector in
// object order, then the move. prevPos and pos keep the last two ticks so that drawPos can be
// placed between them, now at f and later by simulateParticles.
void updateParticle(const World& world, const ParticleSystem& s, Particle& p, float f) {
    for (int32_t i = 0; i < world.objectCount; ++i)
        if (world.objects[i].kind == OBJ_EFFECTOR_FORCE) applyForce(world.objects[i], p);
    for (int32_t i = 0; i < world.objectCount; ++i) {
        const WorldObject& o = world.objects[i];
        if (o.kind == OBJ_EFFECTOR_SPHERE)
            deflectBySphere(o, s, p);
        else if (o.kind == OBJ_EFFECTOR_PLANE)
            deflectByPlane(o, p);
    }
    p.prevPos = p.pos;
    p.pos = vec3Add(p.pos, p.velocity);
    p.drawPos = lerpVec3(p.prevPos, p.pos, f);
    p.angle += p.spin + emitterTurnPerTick(s);
    if (s.drawTrails) advanceTrail(p, s, p.pos);
    // Only mortal particles count down; an immortal one stays alive until its slot is taken for a
    // spawn or the particles are reset.
    if (p.mortal && --p.life <= 0) p.alive = 0;
}

void tick(const World& world, WorldObject& emitter, float f) {
    ParticleSystem& s = *emitter.particleSystem;
    // An emitter with lifeBase 0 never adds its rate, so it spawns only what readParticleData left
    // in the accumulator. Fractions carry over: a rate of 0.4 that starts at 0.4 spawns on ticks
    // 2, 4 and 7.
    if (s.lifeBase != 0) s.emitAccumulator += s.emitRate;
    // A file can hold any rate; past this many spawns in one tick every slot has long been replaced,
    // and an endless loop must not follow from a number.
    if (s.emitAccumulator > kMaxSpawnsPerTick) s.emitAccumulator = kMaxSpawnsPerTick;
    while (s.emitAccumulator >= 1.0f) {
        spawnParticle(emitter);
        s.emitAccumulator -= 1.0f;
    }
    // Particles spawned in this tick are updated in it too.
    for (int32_t k = 0; k < s.particleCount; ++k)
        if (s.particles[k].alive) updateParticle(world, s, s.particles[k], f);
}

int32_t pickSlot(const ParticleSystem& s) {
    for (int32_t k = 0; k < s.particleCount; ++k)
        if (!s.particles[k].alive) return k;
    // Every slot is alive: the one with the least life left, if any has aged at all.
    int32_t best = 0;
    // Starting at 1 means only a slot whose life/lifeMax is below 1 can win; when no live particle
    // has aged, slot 0 is replaced.
    float leastLeft = 1.0f;
    for (int32_t k = 0; k < s.particleCount; ++k) {
        const Particle& p = s.particles[k];
        const float left = static_cast<float>(p.life) / static_cast<float>(p.lifeMax);
        if (left < leastLeft) {
            leastLeft = left;
            best = k;
        }
    }
    return best;
}

// The red, green and blue of a spawned colour, each drawn around `base`; then its alpha, drawn only
// when the base alpha is not 0.
void spawnColour(const float base[4], float spread, float out[4]) {
    for (int c = 0; c < 3; ++c) out[c] = base[c] + randCentred() * spread * 2.0f;
}
void spawnAlpha(const float base[4], float spread, float out[4]) {
    out[3] = base[3] != 0.0f ? base[3] + randCentred() * spread * 2.0f : 0.0f;
}

float radial(float inner) { return inner + (1.0f - inner) * randUnit(); }

}  // namespace

void spawnParticle(WorldObject& emitter) {
    ParticleSystem& s = *emitter.particleSystem;
    if (s.particleCount <= 0) return;
    Particle& p = s.particles[pickSlot(s)];
    p.alive = 1;
    p.mortal = s.lifeBase != 0 ? 1 : 0;
    // The spread is truncated toward zero: lifeBase 100, lifeSpread 40 and a draw of −0.3 give
    // life 88. With lifeSpread 0, an immortal particle gets life and lifeMax 1, so pickSlot's
    // ratio is 1 rather than 0/0.
    p.life = s.lifeBase + static_cast<int32_t>(randCentred() * static_cast<float>(s.lifeSpread)) + (p.mortal ? 0 : 1);
    p.lifeMax = p.life;
    // Draws are taken in a fixed order: start RGB, angle, spin, start alpha, end RGB, end alpha,
    // then the offset. Reordering them changes every later random value.
    spawnColour(s.startColour, s.startColourSpread, p.colourAtBirth);
    p.angle = static_cast<float>(crtRand()) * kRandDegrees;
    p.spin = static_cast<float>(crtRand()) * s.spinRange * kRandUnit;
    spawnAlpha(s.startColour, s.startColourSpread, p.colourAtBirth);
    spawnColour(s.endColour, s.endColourSpread, p.colourAtDeath);
    spawnAlpha(s.endColour, s.endColourSpread, p.colourAtDeath);

    const float r1 = randCentred();
    const float r2 = randCentred();
    const float r3 = randCentred();
    // The three draws fill z, y and x, in that order.
    Vec3 o{r3, r2, r1};
    p.velocity = Vec3{0.0f, 0.0f, 0.0f};
    p.trailHead = 0;
    // Ball and ring emitters turn the offset into a direction of length 0.5 and scale each axis by
    // its own draw between the inner radius fraction and 1. Other emitters keep a cube offset of
    // −0.5 to 0.5 on each axis. A ring flattens the direction onto XZ and then takes a fresh
    // height draw.
    if (emitter.kind == OBJ_EMITTER_BALL || emitter.kind == OBJ_EMITTER_RING) {
        if (emitter.kind == OBJ_EMITTER_RING) o.y = 0.0f;
        // A zero offset has no direction; it spawns at the centre.
        const Vec3 u = vec3Length(o) == 0.0f ? o : vec3Scale(vec3Normalize(o), 0.5f);
        const float inner = emitterInnerRadius(s);
        o.x = radial(inner) * u.x;
        o.z = radial(inner) * u.z;
        o.y = emitter.kind == OBJ_EMITTER_RING ? randCentred() : radial(inner) * u.y;
    }
    p.pos = mat4TransformPoint(emitter.transform, o);
    // Filling the whole trail with the spawn point stops the new particle's trail from reaching
    // back to the slot's previous owner.
    if (s.drawTrails && p.trail) std::fill(p.trail, p.trail + kTrailCapacity, p.pos);
}

void simulateParticles(World& world, int32_t timeMs) {
    for (int32_t i = 0; i < world.objectCount; ++i) {
        WorldObject& o = world.objects[i];
        // Deflectors are prepared before any emitter ticks, so every emitter bounces off the same
        // frame's effector placement.
        if ((o.kind == OBJ_EFFECTOR_SPHERE || o.kind == OBJ_EFFECTOR_PLANE) && o.particleSystem) prepareDeflector(o);
    }
    for (int32_t i = 0; i < world.objectCount; ++i) {
        WorldObject& o = world.objects[i];
        if (!objectIsEmitter(o.kind) || !o.particleSystem) continue;
        ParticleSystem& s = *o.particleSystem;
        // Between ticks, only drawPos moves. With nextTick 100 and timeMs 90, the frame is 15 ms
        // into the current tick, so f is 15 × 0.04 = 0.6.
        if (timeMs < s.nextTick) {
            const float f = std::min(1.0f, static_cast<float>(timeMs - s.nextTick + kTickMs) * 0.04f);
            for (int32_t k = 0; k < s.particleCount; ++k) {
                Particle& p = s.particles[k];
                p.drawPos = lerpVec3(p.prevPos, p.pos, f);
            }
            continue;
        }
        // Every due tick runs now. With d 60, n is 3 and f is 1, 1 and 0.4; only the last tick's f
        // survives in drawPos. nextTick moves 75 ms on, which puts it just past timeMs.
        const int32_t d = timeMs - s.nextTick;
        const int32_t n = (d + kTickMs) / kTickMs;
        for (int32_t k = 0; k < n; ++k)
            tick(world, o, std::min(1.0f, static_cast<float>(d - kTickMs * k) * 0.04f));
        s.nextTick += kTickMs * n;
    }
}

void handleWorldUpdate(const EventFrame* frame, void* params, const RenderContext&) {
    const WorldEventParams& r = *static_cast<const WorldEventParams*>(params);
    if (!r.world) return;
    World& w = *r.world;
    const float t = frame->progress;
    const auto animated = [](const WorldObject& o) { return objectIsEmitter(o.kind) || objectIsEffector(o.kind); };
    // A clip index out of range skips the posing, but the clock and the simulation still run.
    if (r.clipIndex >= 0 && r.clipIndex < w.clipCount) {
        for (int32_t i = 0; i < w.objectCount; ++i) {
            WorldObject& o = w.objects[i];
            if (!animated(o)) continue;
            const Curve* cv = o.clips[r.clipIndex].curves;
            poseObjectTransform(o, cv, t);
            // The emit rate follows the clip only while its curve has keys; otherwise the last
            // value stays.
            if (o.particleSystem && cv[CLIP_EMIT_RATE].keyCount)
                o.particleSystem->emitRate = evaluateCurve(cv[CLIP_EMIT_RATE], t);
        }
    }
    // On the first frame of the event's span, every clock restarts at the frame's time, so time
    // spent before the span does not run as a burst of backlog ticks.
    if (!frame->wasActive)
        for (int32_t i = 0; i < w.objectCount; ++i)
            if (w.objects[i].particleSystem) w.objects[i].particleSystem->nextTick = frame->timeMs;
    // Transforms are rebuilt after posing and before simulating, because prepareDeflector and
    // spawnParticle read them.
    for (int32_t i = 0; i < w.objectCount; ++i)
        if (animated(w.objects[i])) updateObjectTransform(w.objects[i]);
    simulateParticles(w, frame->timeMs);
}

void handleResetParticles(const EventFrame*, void* params, const RenderContext&) {
    World* world = static_cast<const WorldRefParams*>(params)->world;
    if (!world) return;
    for (int32_t i = 0; i < world->objectCount; ++i) {
        const ParticleSystem* ps = world->objects[i].particleSystem;
        // Objects with no particle system, or whose particle array was never allocated, are
        // skipped.
        if (!ps || !ps->particles) continue;
        for (int32_t k = 0; k < ps->particleCount; ++k) ps->particles[k].alive = 0;
    }
}
