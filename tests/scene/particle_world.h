// A world of emitters and effectors made in memory for the particle tests; freed with releaseWorlds
// as the loader's worlds are.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "format/world_format.h"
#include "scene/curve.h"
#include "scene/world.h"
#include "world_builder.h"

class ParticleWorld {
public:
    // One object per kind, in order, at the origin with scale 1; kinds 3-8 get a particle system.
    explicit ParticleWorld(std::initializer_list<int> kinds) {
        worlds_ = new World[1]();
        World& w = worlds_[0];
        w.objectCount = static_cast<int32_t>(kinds.size());
        w.objects = new WorldObject[kinds.size()]();
        int32_t i = 0;
        for (int kind : kinds) {
            WorldObject& o = w.objects[i++];
            o.kind = kind;
            o.parent = -1;
            o.scale = Vec3{1, 1, 1};
            o.rotation = Quat{0, 0, 0, 1};
            if (objectIsEmitter(kind) || objectIsEffector(kind)) o.particleSystem = new ParticleSystem{};
            updateObjectTransform(o);
        }
    }
    ~ParticleWorld() { releaseWorlds(worlds_, 1); }
    ParticleWorld(const ParticleWorld&) = delete;
    ParticleWorld& operator=(const ParticleWorld&) = delete;

    World& world() { return worlds_[0]; }
    WorldObject& object(int i) { return worlds_[0].objects[i]; }
    ParticleSystem& system(int i) { return *object(i).particleSystem; }
    Particle& particle(int i, int k) { return system(i).particles[k]; }

    // Gives emitter i `count` dead particles (with trail rings when `trails`).
    void allocateParticles(int i, int32_t count, bool trails = false) {
        ParticleSystem& s = system(i);
        s.particleCount = count;
        s.particles = new Particle[static_cast<size_t>(count)]();
        s.drawTrails = trails ? 1 : 0;
        s.trailLength = 1;
        s.trailStep = 1;
        if (!trails) return;
        s.trailStorage = new Vec3[static_cast<size_t>(count) * kTrailCapacity]();
        for (int32_t k = 0; k < count; ++k) s.particles[k].trail = s.trailStorage + k * kTrailCapacity;
    }

    // Gives the world and every object `count` clips whose curves have no keys.
    void addClips(int32_t count) {
        World& w = world();
        w.clipCount = count;
        for (int32_t i = 0; i < w.objectCount; ++i) {
            w.objects[i].clipCount = count;
            w.objects[i].clips = new ObjectClip[static_cast<size_t>(count)]();
        }
    }

    // Curve `curve` (a ClipCurve) of object i's clip, keys as (time, value), read from its stream
    // bytes as the loader reads it.
    void setCurve(int i, int clip, int curve, int mode, std::initializer_list<std::pair<float, float>> keys) {
        WorldBuilder b;
        b.curve(mode, keys);
        StreamCursor c(b.bytes.data(), b.bytes.size());
        Curve& target = object(i).clips[clip].curves[curve];
        releaseCurve(target);
        readCurve(c, target);
    }

    void place(int i, Vec3 position, Vec3 scale = Vec3{1, 1, 1}) {
        object(i).position = position;
        object(i).scale = scale;
        updateObjectTransform(object(i));
    }

    int32_t alive(int i) {
        int32_t n = 0;
        for (int32_t k = 0; k < system(i).particleCount; ++k) n += system(i).particles[k].alive;
        return n;
    }

private:
    World* worlds_ = nullptr;
};
