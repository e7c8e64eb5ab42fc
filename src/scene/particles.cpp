/*
 * drawParticles walks a world's objects and, per emitter, sets its blend function, draws trails in
 * immediate mode and draws sprites through the shared ParticleQuads buffer. For each live
 * particle, drawSprites calls particleLook to fill the first vertex's colour and get a size,
 * copies that colour to the other three vertices, and writes four corners from two half-diagonals
 * taken from the camera axes. buildParticleQuads must have sized the buffer and set the texture
 * coordinates beforehand, since per-frame code writes only colour and position. particleAge drives
 * both the colour blends and the curve lookups.
 */
#include "scene/particles.h"

#include <GL/gl.h>

#include <cstddef>

#include "format/variant.h"
#include "format/world_format.h"
#include "scene/curve.h"
#include "scene/render.h"
#include "scene/world.h"
#include "texgen/texture.h"

namespace {

constexpr float kDegreesToRadians = 0.017452778f;  // π / 180 in single precision
constexpr float kStepToUnit = 0.00390625f;         // a colour step value of 256 is 1.0

// Vertex layout GL_T2F_C4F_N3F_V3F: texture s, t; colour; normal; position.
constexpr int kColourOffset = 2;
// Position follows s, t (2), the colour (4) and the normal (3): 2 + 4 + 3 = 9. The normal floats
// keep the zeros buildParticleQuads wrote.
constexpr int kPositionOffset = 9;

float particleAge(const Particle& p) {
    // life counts down from lifeMax, so a new particle is 0 and one at life 0 is 1; life 30 of 120
    // gives 0.75.
    return 1.0f - static_cast<float>(p.life) / static_cast<float>(p.lifeMax);
}

void drawTrails(const ParticleSystem& s) {
    glDisable(GL_TEXTURE_2D);
    // The trail is a ring of trailLength × trailStep positions. Every trailStep-th one back from
    // trailHead is drawn, newest first, with the colour weight falling from 1 to 1 / trailLength.
    const int32_t ring = s.trailLength * s.trailStep;
    for (int32_t k = 0; k < s.particleCount; ++k) {
        const Particle& p = s.particles[k];
        if (!p.alive || !p.trail) continue;
        const float a = particleAge(p);
        float c[4];
        for (int i = 0; i < 4; ++i) c[i] = p.colourAtBirth[i] + (p.colourAtDeath[i] - p.colourAtBirth[i]) * a;
        glBegin(GL_LINE_STRIP);
        for (int32_t j = 0; j < s.trailLength; ++j) {
            const float w = 1.0f - static_cast<float>(j) / static_cast<float>(s.trailLength);
            glColor4f(c[0] * w, c[1] * w, c[2] * w, c[3] * w);
            int32_t e = (p.trailHead - j * s.trailStep) % ring;
            // C++ % keeps the dividend's sign, so negatives wrap here. With a ring of 8, head 1
            // and step 2, j = 1 gives -1, which becomes 7.
            if (e < 0) e += ring;
            const Vec3& v = p.trail[e];
            glVertex3f(v.x, v.y, v.z);
        }
        glEnd();
    }
}

void setVertexPosition(float* vertex, Vec3 v) {
    vertex[kPositionOffset + 0] = v.x;
    vertex[kPositionOffset + 1] = v.y;
    vertex[kPositionOffset + 2] = v.z;
}

// The two half-diagonals of a sprite of `size` turned by `angle` degrees about the view direction.
void spriteAxes(const CameraState& camera, Vec3 viewDir, float angle, float size, Vec3& a, Vec3& b) {
    Mat4 r;
    mat4AxisAngle(viewDir, angle * kDegreesToRadians, r);
    a = mat4TransformDirection(r, vec3Scale(camera.right, size));
    b = mat4TransformDirection(r, vec3Scale(camera.down, size));
}

void drawSprites(const WorldObject& emitter, const CameraState& camera, Vec3 viewDir, int32_t clip,
                 ParticleQuads& quads) {
    const ParticleSystem& s = *emitter.particleSystem;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, emitter.texture->glName);
    float* vertices = quads.vertices.data();
    // marlin's sprites all have the emitter's size and do not turn: one pair of axes serves them all.
    const bool fixedAxes = isMarlin();
    Vec3 a{}, b{};
    if (fixedAxes) {
        a = vec3Scale(camera.right, s.particleSize);
        b = vec3Scale(camera.down, s.particleSize);
    }
    // The buffers hold the largest emitter of the last project loaded; a larger one (of a project
    // loaded earlier) draws only what fits.
    const int32_t capacity = static_cast<int32_t>(quads.indices.size() / 4);
    int32_t written = 0;
    for (int32_t k = 0; k < s.particleCount && written < capacity; ++k) {
        const Particle& p = s.particles[k];
        if (!p.alive) continue;
        // Quads are packed by written, not k, so dead particles leave no gaps and indices
        // 0..4·written - 1 cover exactly the filled quads.
        float* quad = vertices + static_cast<std::size_t>(written) * 4 * kParticleVertexFloats;
        // particleLook colours only vertex 0; the loop below copies its four floats to vertices 1
        // to 3.
        const float size = particleLook(emitter, k, clip, quad + kColourOffset, camera.eye);
        for (int v = 1; v < 4; ++v)
            for (int i = 0; i < 4; ++i) quad[v * kParticleVertexFloats + kColourOffset + i] = quad[kColourOffset + i];
        if (!fixedAxes) spriteAxes(camera, viewDir, p.angle, size, a, b);
        const Vec3 at = p.drawPos;
        // The corners at+a+b, at-a+b, at-a-b and at+a-b meet the texture corners (0,0), (1,0),
        // (1,1) and (0,1) set by buildParticleQuads.
        setVertexPosition(quad, vec3Add(vec3Add(at, a), b));
        setVertexPosition(quad + kParticleVertexFloats, vec3Add(vec3Sub(at, a), b));
        setVertexPosition(quad + 2 * kParticleVertexFloats, vec3Sub(vec3Sub(at, a), b));
        setVertexPosition(quad + 3 * kParticleVertexFloats, vec3Sub(vec3Add(at, a), b));
        ++written;
    }
    // The array spans the whole buffer, but only 4 × written indices are drawn, so earlier frames'
    // data beyond them is never read.
    glInterleavedArrays(GL_T2F_C4F_N3F_V3F, 0, vertices);
    glDrawElements(GL_QUADS, 4 * written, GL_UNSIGNED_INT, quads.indices.data());
}

// Texture coordinates of a particle quad's four corners, in vertex order.
constexpr float kCornerS[4] = {0, 1, 1, 0};
constexpr float kCornerT[4] = {0, 0, 1, 1};

}  // namespace

void buildParticleQuads(ParticleQuads& quads, int32_t capacity) {
    // Each quad owns its four vertices, so the indices are the identity. assign zeroes every
    // float, normals included, before the corner coordinates are set; capacity 2 gives 8 vertices
    // and 96 floats.
    const std::size_t vertexCount = 4 * static_cast<std::size_t>(capacity);
    quads.indices.resize(vertexCount);
    for (std::size_t i = 0; i < vertexCount; ++i) quads.indices[i] = static_cast<uint32_t>(i);
    std::vector<float>& vertices = quads.vertices;
    vertices.assign(vertexCount * kParticleVertexFloats, 0.0f);
    for (std::size_t v = 0; v < vertexCount; ++v) {
        vertices[v * kParticleVertexFloats + 0] = kCornerS[v % 4];
        vertices[v * kParticleVertexFloats + 1] = kCornerT[v % 4];
    }
}

float particleLook(const WorldObject& emitter, int32_t index, int32_t clip, float colour[4], Vec3 eye) {
    const ParticleSystem& s = *emitter.particleSystem;
    const Particle& p = s.particles[index];
    float fade = 1.0f;
    // A fadeDistance of 0 turns fading off. Otherwise q is the distance over fadeDistance and
    // becomes the factor only within that range, so a particle at half the distance has its colour
    // halved; beyond it fade stays 1.
    if (s.fadeDistance != 0.0f) {
        const float q = vec3Length(vec3Sub(p.drawPos, eye)) / s.fadeDistance;
        if (q <= 1.0f) fade = q;
    }
    const float age = particleAge(p);
    // A clip outside the emitter's clips falls back to birth-to-death colours and particleSize.
    const Curve* curves = clip >= 0 && clip < emitter.clipCount ? emitter.clips[clip].curves : nullptr;
    for (int i = 0; i < 4; ++i) {
        // Colour curves hold step values scaled by 1/256, while the size curve below is used
        // unscaled.
        const float value = curves && curves[CLIP_COLOUR_R + i].keyCount
                                ? evaluateCurve(curves[CLIP_COLOUR_R + i], age) * kStepToUnit
                                : p.colourAtBirth[i] + (p.colourAtDeath[i] - p.colourAtBirth[i]) * age;
        colour[i] = value * fade;
    }
    if (!isMarlin() && curves && curves[CLIP_PARTICLE_SIZE].keyCount)
        return evaluateCurve(curves[CLIP_PARTICLE_SIZE], age);
    return s.particleSize;
}

void drawParticles(World& world, const CameraState& camera, int32_t clip, ParticleQuads& quads) {
    const Vec3 viewDir = vec3Sub(camera.target, camera.eye);
    // Everything set below, including the client array pointer that glInterleavedArrays installs,
    // is undone by the two pops at the end.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glPointSize(5.0f);
    glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_BLEND);
    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    // Depth is tested but not written, so particles are hidden behind geometry without hiding one
    // another. The additive blend set above is only the default until each emitter's own factors
    // replace it.
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    for (int32_t i = 0; i < world.objectCount; ++i) {
        const WorldObject& o = world.objects[i];
        if (!objectIsEmitter(o.kind) || !o.particleSystem) continue;
        const ParticleSystem& s = *o.particleSystem;
        // These factors apply to both this emitter's trails and its sprites.
        glBlendFunc(o.blendSrc, o.blendDst);
        if (s.drawTrails) drawTrails(s);
        // A sprite emitter without a texture draws nothing.
        if (s.drawSprites && o.textured && o.texture) drawSprites(o, camera, viewDir, clip, quads);
    }
    glPopClientAttrib();
    glPopAttrib();
}
