// How a model's meshes reach GL on a real Mesa context, pixels read back: the sphere-mapped
// environment pass (its texture coordinates shown by a texture that encodes them, its additive
// blend at the depth of its own mesh) and marlin's two compiled pass lists drawn by RenderWorld in
// their order with each mesh's blend.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "format/model_format.h"
#include "format/variant.h"
#include "format/world_format.h"
#include "meshgen/draw.h"
#include "meshgen/mesh.h"
#include "meshgen/model.h"
#include "platform/gl_context.h"
#include "scene/particles.h"
#include "scene/render.h"
#include "scene/world.h"
#include "scene/world_builder.h"
#include "texgen/texture.h"
#include "timeline/timeline.h"

namespace {

struct Rgb {
    int r, g, b;
};

// Pixel with origin top-left, y down, in a window `size` pixels high.
Rgb pixel(int x, int y, int size) {
    uint8_t p[4];
    glReadPixels(x, size - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return Rgb{p[0], p[1], p[2]};
}

void expectRgb(Rgb got, Rgb want, const char* what) {
    EXPECT_NEAR(got.r, want.r, 2) << what;
    EXPECT_NEAR(got.g, want.g, 2) << what;
    EXPECT_NEAR(got.b, want.b, 2) << what;
}

// A 1 x 1 texture of one colour, complete without mipmaps.
uint32_t solidTexture(uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t texel[4] = {r, g, b, 255};
    uint32_t name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    return name;
}

// A 256 x 256 texture whose texel (i, j) is (i, j, 0): a pixel drawn with it shows the texture
// coordinates it was drawn at, in 256ths.
uint32_t coordinateTexture() {
    std::vector<uint8_t> texels(256 * 256 * 4);
    for (int j = 0; j < 256; ++j)
        for (int i = 0; i < 256; ++i) {
            uint8_t* t = &texels[static_cast<size_t>(4 * (256 * j + i))];
            t[0] = static_cast<uint8_t>(i);
            t[1] = static_cast<uint8_t>(j);
            t[2] = 0;
            t[3] = 255;
        }
    uint32_t name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    return name;
}

struct Vertex {
    double p[3], n[3];
};

// Two triangles apart from each other, whose normals differ per corner (unit length).
const Vertex kTriangles[6] = {
    {{-2, -1, 0}, {0, 0, 1}},          {{-0.5, -1, 0.3}, {0.6, 0, 0.8}}, {{-1.2, 1, -0.2}, {0, 0.8, 0.6}},
    {{0.5, -1, 0}, {-0.6, 0, 0.8}},    {{2, -0.8, 0.4}, {0, -0.6, 0.8}}, {{1.2, 1.2, 0}, {0.48, 0.6, 0.64}},
};

class ModelPasses : public ::testing::Test {
protected:
    void TearDown() override { destroyOffscreenContext(); }
    void open(int size) {
        std::string error;
        ASSERT_TRUE(createOffscreenContext(size, size, error)) << error;
    }
};

TEST_F(ModelPasses, EnvironmentPassSphereMapsTheTriangleListInTheMeshsFrame) {
    constexpr int kSize = 128;  // 16 pixels a unit over -4 .. 4
    open(kSize);
    const uint32_t envTexture = coordinateTexture();
    TextureHandle env;
    env.glName = envTexture;

    // A wireframe mesh whose own pass adds nothing (blend zero, one): its edge lines leave no
    // trace, and what lands in the triangles is the environment pass alone.
    Mesh m{};
    m.kind = MESH_CUBE;
    for (int k = 0; k < 4; ++k) m.colour[k] = 255;
    m.blendSrc = GL_ZERO;
    m.blendDst = GL_ONE;
    m.wireframe = true;
    m.envMapOn = true;
    m.envMap = &env;
    // Turned 40 degrees about x, then moved by (0.3, 0.2, 0.5).
    const double a = 40.0 * M_PI / 180.0;
    const double meshRows[3][4] = {{1, 0, 0, 0.3}, {0, std::cos(a), -std::sin(a), 0.2}, {0, std::sin(a), std::cos(a), 0.5}};
    mat4Identity(m.transform);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) m.transform[4 * r + c] = static_cast<float>(meshRows[r][c]);
    m.triangleList = glGenLists(2);
    m.edgeLineList = m.triangleList + 1;
    glNewList(m.triangleList, GL_COMPILE);
    glBegin(GL_TRIANGLES);
    for (const Vertex& v : kTriangles) {
        glNormal3d(v.n[0], v.n[1], v.n[2]);
        glVertex3d(v.p[0], v.p[1], v.p[2]);
    }
    glEnd();
    glEndList();
    glNewList(m.edgeLineList, GL_COMPILE);
    glBegin(GL_LINES);
    glVertex3d(-2, -1, 0);
    glVertex3d(2, -0.8, 0.4);
    glEnd();
    glEndList();

    // The view: 30 degrees about y, then 5 back; orthographic over -4 .. 4.
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-4, 4, -4, 4, -20, 20);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(0, 0, -5);
    glRotated(30, 0, 1, 0);
    const double b = 30.0 * M_PI / 180.0;
    const double viewRows[3][4] = {{std::cos(b), 0, std::sin(b), 0}, {0, 1, 0, 0}, {-std::sin(b), 0, std::cos(b), -5}};
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glEnable(GL_NORMALIZE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const uint8_t white[4] = {255, 255, 255, 255};
    drawMesh(m, 0, white);
    glFinish();

    // Per corner: the eye-space position e and normal n through the mesh's matrix, then the view;
    // u = e / |e|, r = u - 2 n (n . u), m = 2 sqrt(rx^2 + ry^2 + (rz + 1)^2), s = rx / m + 0.5,
    // t = ry / m + 0.5. Window x, y = (eye x, y + 4) x 16.
    struct Corner {
        double x, y, s, t;
    };
    std::vector<Corner> corners;
    for (const Vertex& v : kTriangles) {
        double inMesh[3], meshNormal[3], e[3], n[3];
        for (int r = 0; r < 3; ++r) {
            inMesh[r] = meshRows[r][3];
            meshNormal[r] = 0;
            for (int c = 0; c < 3; ++c) {
                inMesh[r] += meshRows[r][c] * v.p[c];
                meshNormal[r] += meshRows[r][c] * v.n[c];
            }
        }
        for (int r = 0; r < 3; ++r) {
            e[r] = viewRows[r][3];
            n[r] = 0;
            for (int c = 0; c < 3; ++c) {
                e[r] += viewRows[r][c] * inMesh[c];
                n[r] += viewRows[r][c] * meshNormal[c];
            }
        }
        const double len = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
        const double u[3] = {e[0] / len, e[1] / len, e[2] / len};
        const double nu = n[0] * u[0] + n[1] * u[1] + n[2] * u[2];
        const double r[3] = {u[0] - 2 * n[0] * nu, u[1] - 2 * n[1] * nu, u[2] - 2 * n[2] * nu};
        const double mm = 2 * std::sqrt(r[0] * r[0] + r[1] * r[1] + (r[2] + 1) * (r[2] + 1));
        corners.push_back(Corner{(e[0] + 4) * 16, (e[1] + 4) * 16, r[0] / mm + 0.5, r[1] / mm + 0.5});
    }

    // Inside each triangle (orthographic: the coordinates interpolate linearly on screen), at its
    // centre and towards each corner: the texel of the interpolated (s, t).
    const double weights[4][3] = {{1 / 3.0, 1 / 3.0, 1 / 3.0}, {0.6, 0.2, 0.2}, {0.2, 0.6, 0.2}, {0.2, 0.2, 0.6}};
    for (int tri = 0; tri < 2; ++tri) {
        const Corner* c = &corners[static_cast<size_t>(3 * tri)];
        for (const auto& w : weights) {
            const int px = static_cast<int>(w[0] * c[0].x + w[1] * c[1].x + w[2] * c[2].x);
            const int py = static_cast<int>(w[0] * c[0].y + w[1] * c[1].y + w[2] * c[2].y);
            // Barycentric weights of the pixel's centre.
            const double x = px + 0.5, y = py + 0.5;
            const double area = (c[1].x - c[0].x) * (c[2].y - c[0].y) - (c[2].x - c[0].x) * (c[1].y - c[0].y);
            const double b1 = ((x - c[0].x) * (c[2].y - c[0].y) - (c[2].x - c[0].x) * (y - c[0].y)) / area;
            const double b2 = ((c[1].x - c[0].x) * (y - c[0].y) - (x - c[0].x) * (c[1].y - c[0].y)) / area;
            const double b0 = 1 - b1 - b2;
            const double s = b0 * c[0].s + b1 * c[1].s + b2 * c[2].s;
            const double t = b0 * c[0].t + b1 * c[1].t + b2 * c[2].t;
            uint8_t got[4];
            glReadPixels(px, py, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, got);
            EXPECT_NEAR(got[0], std::floor(s * 256), 2) << "s of triangle " << tri << " at pixel " << px << ", " << py;
            EXPECT_NEAR(got[1], std::floor(t * 256), 2) << "t of triangle " << tri << " at pixel " << px << ", " << py;
        }
    }

    glDeleteLists(m.triangleList, 2);
    glDeleteTextures(1, &envTexture);
}

TEST_F(ModelPasses, EnvironmentPassAddsItsTextureOverTheMeshAtEqualDepth) {
    open(64);
    const uint32_t envTexture = solidTexture(60, 120, 0);
    TextureHandle env;
    env.glName = envTexture;

    // A depth-pass square over the middle half that writes depth but no colour (blend zero, one),
    // so what lands on it is the environment pass alone.
    Mesh m{};
    m.kind = MESH_CUBE;
    for (int k = 0; k < 4; ++k) m.colour[k] = 255;
    m.blendSrc = GL_ZERO;
    m.blendDst = GL_ONE;
    m.depthPass = true;
    m.envMapOn = true;
    m.envMap = &env;
    mat4Identity(m.transform);
    m.triangleList = glGenLists(1);
    glNewList(m.triangleList, GL_COMPILE);
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glVertex3f(-0.5f, -0.5f, 0.25f);
    glVertex3f(0.5f, -0.5f, 0.25f);
    glVertex3f(0.5f, 0.5f, 0.25f);
    glVertex3f(-0.5f, 0.5f, 0.25f);
    glEnd();
    glEndList();
    Model model{};
    model.meshes = &m;
    model.meshCount = 1;

    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glClearColor(0, 0, 0.4f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const uint8_t white[4] = {255, 255, 255, 255};
    drawModel(model, 1, white);  // depth test on with the default GL_LESS, depth written
    glFinish();

    // (0, 0, 102) + (60, 120, 0) x white; the pass passes the depth test at the depth its own
    // mesh just wrote.
    expectRgb(pixel(32, 32, 64), Rgb{60, 120, 102}, "on the mesh");
    expectRgb(pixel(4, 4, 64), Rgb{0, 0, 102}, "beside it");
    GLint func = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    EXPECT_EQ(func, GL_LESS);  // restored after the pass
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));

    glDeleteLists(m.triangleList, 1);
    glDeleteTextures(1, &envTexture);
}

// A shape record of kind MESH_GRID (1 x 1 steps) standing in the z = depth plane facing +z, side
// `side`, with the given flags and colour bytes R, G, B.
void gridFacingCamera(WorldBuilder& b, int id, float side, float depth, uint32_t flags, int r, int g, int bl) {
    b.u8(MESH_GRID).u16(id);
    // The grid lies in y = 0 with its normal +y: (x, 0, z) -> (side x, -side z, depth).
    const float rows[3][4] = {{side, 0, 0, 0}, {0, 0, -side, 0}, {0, side, 0, depth}};
    for (const auto& row : rows)
        for (float v : row) b.pr2(v);
    b.u32(flags | SHAPE_COLOUR_R | SHAPE_COLOUR_G | SHAPE_COLOUR_B).u8(0);  // render byte: no culling
    b.u8(r).u8(g).u8(bl);
    b.u8(1).u8(1);  // grid steps
}

uint32_t blend(int sourceIndex, int destIndex) {
    return (static_cast<uint32_t>(sourceIndex) << kBlendSourceShift) | (static_cast<uint32_t>(destIndex) << kBlendDestShift);
}

TEST_F(ModelPasses, MarlinDrawsTheDepthPassListThenTheOtherWithEachMeshsBlend) {
    constexpr int kSize = 200;
    open(kSize);
    ScopedVariant variant(Variant::Marlin);
    glEnable(GL_NORMALIZE);  // as the program sets it at start-up

    // Model 9, in record order: a green 2 x 2 square in front (z = 1) added (one, one) without
    // depth; a red 4 x 4 depth-pass square at z = 0 drawn (one, zero); a blue 6 x 6 square behind
    // (z = -1) added without depth.
    WorldBuilder mb;
    mb.u8(1).u8(9).u16(3);
    gridFacingCamera(mb, 1, 2, 1, blend(1, 1), 0, 100, 0);
    gridFacingCamera(mb, 2, 4, 0, blend(1, 0) | SHAPE_DEPTH_PASS, 200, 0, 0);
    gridFacingCamera(mb, 3, 6, -1, blend(1, 1), 0, 0, 200);
    StreamCursor mc(mb.bytes.data(), mb.bytes.size());
    Model* models = nullptr;
    const int32_t modelCount = loadModels(mc, models, nullptr, nullptr, 0, MeshBuildSettings{true});
    ASSERT_FALSE(mc.failed()) << mc.error;

    // A white light from +z, a camera 10 away with a 90-degree field of view (10 pixels a unit),
    // one object drawing model 9.
    WorldBuilder wb;
    wb.u8(1).u16(1).u8(1);
    wb.u8(0).u8(0).raw({0, 0, 0}).raw({255, 255, 255}).pr2(0).pr2(0).pr2(1).pr2(0).pr2(180);
    wb.u8(1).u8(0);
    wb.curve(CURVE_STEP, {{0, 0}}).curve(CURVE_STEP, {{0, 0}}).curve(CURVE_STEP, {{0, 10}}).emptyCurves(3);
    wb.emptyCurves(1).curve(CURVE_STEP, {{0, 90}});
    wb.u8(0).u16(1);
    wb.object(1, -1, OBJ_MODEL, 9, 0);
    StreamCursor wc(wb.bytes.data(), wb.bytes.size());
    World* worlds = nullptr;
    int32_t largestEmitter = 0;
    const int32_t worldCount = loadWorlds(wc, worlds, models, nullptr, modelCount, largestEmitter);
    ASSERT_FALSE(wc.failed()) << wc.error;

    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    WorldEventParams params{worlds, 0, 0, 0, 1, 0, 1};
    EventFrame frame{0.0f, 0, 0, kSize - 1, kSize, 1, 0};
    setPixelProjection();
    SceneState scene;
    ParticleQuads quads;
    handleRenderWorld(&frame, &params, RenderContext{nullptr, &scene, &quads, nullptr});
    glFinish();

    // Lit head-on: each mesh's colour plus 0.2 x 0.2 of global ambient (10 of 255) per channel.
    // Red first with depth, then green added over it; blue fails the depth test behind red.
    expectRgb(pixel(100, 100, kSize), Rgb{220, 120, 20}, "red, then green added");
    expectRgb(pixel(115, 100, kSize), Rgb{210, 10, 10}, "red alone, blue hidden behind it");
    expectRgb(pixel(125, 100, kSize), Rgb{10, 10, 210}, "blue where nothing is in front");
    expectRgb(pixel(140, 100, kSize), Rgb{0, 0, 0}, "outside every square");

    releaseWorlds(worlds, worldCount);
    releaseModels(models, modelCount);
}

}  // namespace
