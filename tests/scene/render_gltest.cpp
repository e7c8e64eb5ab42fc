// RenderWorld on a real Mesa context, pixels read back: where a lit face lands, the viewport, the
// two passes, colours, the camera kept between events and the roll; the clip and camera times,
// animated colours, world instances playing their own clips, and children shared by parents (by
// id; in marlin by index).
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "format/model_format.h"
#include "format/variant.h"
#include "meshgen/mesh.h"
#include "meshgen/model.h"
#include "platform/gl_context.h"
#include "platform/screen.h"
#include "scene/particles.h"
#include "scene/render.h"
#include "scene/world.h"
#include "scene/world_builder.h"
#include "timeline/timeline.h"

namespace {

constexpr int kSize = 200;

struct Rgb {
    int r, g, b;
};

// A mesh whose triangle list is a square of side `size` at depth z, facing +z, centred on (x, y).
Mesh squareMesh(float x, float y, float z, float size, uint8_t r, uint8_t g, uint8_t b, bool depthPass) {
    Mesh m{};
    m.kind = 0;
    mat4Identity(m.transform);
    m.colour[0] = r;
    m.colour[1] = g;
    m.colour[2] = b;
    m.colour[3] = 255;
    m.blendSrc = GL_ONE;
    m.blendDst = GL_ZERO;
    m.depthPass = depthPass;
    m.triangleList = glGenLists(1);
    glNewList(m.triangleList, GL_COMPILE);
    const float h = size * 0.5f;
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glVertex3f(x - h, y - h, z);
    glVertex3f(x + h, y - h, z);
    glVertex3f(x + h, y + h, z);
    glVertex3f(x - h, y + h, z);
    glEnd();
    glEndList();
    return m;
}

class SceneRender : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(createOffscreenContext(kSize, kSize, error)) << error;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override {
        releaseWorlds(worlds, worldCount);
        for (Mesh& m : meshes) glDeleteLists(m.triangleList, 1);
        destroyOffscreenContext();
    }

    // A directional light in `slot` shining along -z with diffuse colour (r, g, b), no ambient.
    static void light(WorldBuilder& b, int slot, int r, int g, int bl) {
        b.u8(slot).u8(0).raw({0, 0, 0}).raw({r, g, bl}).pr2(0).pr2(0).pr2(1).pr2(0).pr2(180);
    }

    // A camera at (0, 0, 10) looking at the origin with field of view `fov` and `roll`; without
    // `eyeXKeys` its eyeX curve has no keys.
    static void camera(WorldBuilder& b, float fov = 90, float roll = 0, bool eyeXKeys = true) {
        b.u8(0);
        if (eyeXKeys)
            b.curve(CURVE_STEP, {{0, 0}});
        else
            b.curve(CURVE_STEP, {});
        b.curve(CURVE_STEP, {{0, 0}}).curve(CURVE_STEP, {{0, 10}}).emptyCurves(3);
        b.curve(CURVE_STEP, {{0, roll}}).curve(CURVE_STEP, {{0, fov}});
    }

    // One world: a white directional light from +z, the camera above, and one model object per
    // model (ids 1, 2, ...).
    void loadWorld(int modelObjects, float fov = 90, float roll = 0, bool cameraKeys = true) {
        WorldBuilder b;
        b.u8(1).u16(1).u8(1);
        light(b, 0, 255, 255, 255);
        b.u8(1);
        camera(b, fov, roll, cameraKeys);
        b.u8(0).u16(modelObjects);
        for (int k = 0; k < modelObjects; ++k) b.object(k + 1, -1, OBJ_MODEL, k + 1, 0);
        load(b);
    }

    void load(const WorldBuilder& b) {
        StreamCursor c(b.bytes.data(), b.bytes.size());
        int32_t largestEmitter = 0;
        worldCount = loadWorlds(c, worlds, models.data(), nullptr, static_cast<int32_t>(models.size()), largestEmitter);
        ASSERT_FALSE(c.failed()) << c.error;
        ASSERT_EQ(c.remaining(), 0u);
    }

    void addModel(std::vector<Mesh> modelMeshes) {
        // Meshes stay in `meshes`; each model points at its own slice.
        modelStore.push_back(std::move(modelMeshes));
        Model m{};
        m.id = static_cast<int32_t>(modelStore.size());
        m.meshes = modelStore.back().data();
        m.meshCount = static_cast<int32_t>(modelStore.back().size());
        for (const Mesh& mesh : modelStore.back()) meshes.push_back(mesh);
        models.push_back(m);
    }

    // Camera 0 and clip 0 of the first world; times: camera at progress 0 and 1, clip likewise.
    void render(EventFrame frame, std::array<float, 4> times = {0, 1, 0, 1}) {
        WorldEventParams params{worlds, 0, 0, times[0], times[1], times[2], times[3]};
        setPixelProjection();
        handleRenderWorld(&frame, &params, RenderContext{nullptr, &scene, &quads, nullptr});
    }

    // The renderer's records of a show's render state, fresh for each test.
    SceneState scene;
    ParticleQuads quads;

    static EventFrame wholeWindow() { return EventFrame{0.0f, 0, 0, kSize - 1, kSize, 1, 0}; }

    // Pixel with origin top-left, y down.
    static Rgb pixel(int x, int y) {
        uint8_t p[4];
        glReadPixels(x, kSize - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return Rgb{p[0], p[1], p[2]};
    }

    World* worlds = nullptr;
    int32_t worldCount = 0;
    std::vector<std::vector<Mesh>> modelStore;
    std::vector<Mesh> meshes;
    std::vector<Model> models;
};

void expectRgb(Rgb got, Rgb want, const char* what) {
    EXPECT_NEAR(got.r, want.r, 2) << what;
    EXPECT_NEAR(got.g, want.g, 2) << what;
    EXPECT_NEAR(got.b, want.b, 2) << what;
}

TEST_F(SceneRender, LitFaceLandsWhereTheProjectionSaysInObjectTimesMeshColour) {
    modelStore.reserve(4);
    // A 2 x 2 square centred on x = 5 at depth 0, seen from 10 away with a 90-degree field of
    // view: the view spans -10..10, so the square covers x 4..6 -> pixels 140..160 of 200 (the
    // aspect ratio 199 / 200 widens that by half a pixel), y -1..1 -> rows 90..110.
    addModel({squareMesh(5, 0, 0, 2, 255, 128, 0, true)});
    loadWorld(1);
    render(wholeWindow());
    // Diffuse (1, 0.50196, 0) lit head-on, plus the default global ambient 0.2 x material 0.2.
    expectRgb(pixel(150, 100), Rgb{255, 138, 10}, "inside the square");
    expectRgb(pixel(142, 92), Rgb{255, 138, 10}, "near its top-left corner");
    expectRgb(pixel(137, 100), Rgb{0, 0, 0}, "left of it");
    expectRgb(pixel(150, 87), Rgb{0, 0, 0}, "above it");
    expectRgb(pixel(100, 100), Rgb{0, 0, 0}, "the centre");
}

TEST_F(SceneRender, ViewportFollowsTheFrameRectangle) {
    std::string error;
    destroyOffscreenContext();
    ASSERT_TRUE(createOffscreenContext(800, 600, error)) << error;
    loadWorld(0);
    render(EventFrame{0.5f, 0, 75, 801, 525, 1, 0});
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 75);
    EXPECT_EQ(viewport[2], 802);
    EXPECT_EQ(viewport[3], 450);
}

TEST_F(SceneRender, DepthPassMeshesOfEveryObjectDrawFirst) {
    modelStore.reserve(4);
    // Object 1: a red square near the camera that writes no depth; object 2: a green square
    // behind it that does. Drawn in object order the green one would cover the red one; drawn
    // depth pass first, the red one (depth test on, nearer) lands on top.
    addModel({squareMesh(0, 0, 2, 4, 255, 0, 0, false)});
    addModel({squareMesh(0, 0, 0, 4, 0, 255, 0, true)});
    loadWorld(2);
    render(wholeWindow());
    expectRgb(pixel(100, 100), Rgb{255, 10, 10}, "the nearer square that writes no depth");
}

TEST_F(SceneRender, CameraWithoutEyeKeysReusesTheLastCamera) {
    loadWorld(0, 30, 64);
    render(wholeWindow());
    const CameraState first = scene.lastCamera;
    EXPECT_EQ(first.eye.z, 10.0f);
    EXPECT_EQ(first.fov, 30.0f);
    releaseWorlds(worlds, worldCount);
    loadWorld(0, 60, 0, false);
    render(wholeWindow());
    EXPECT_EQ(scene.lastCamera.fov, 30.0f);
    EXPECT_EQ(scene.lastCamera.roll, 64.0f);
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    EXPECT_NEAR(projection[5], 1.0 / std::tan(15.0 * 3.14159265 / 180.0), 1e-4);  // fov 30 kept
}

TEST_F(SceneRender, RollOf64TurnsTheUpVectorAQuarterTurn) {
    CameraState s{};
    s.eye = Vec3{0, 0, 10};
    s.up = Vec3{0, 1, 0};
    s.fov = 45;
    s.roll = 64;
    setUpCamera(s, 1.0f);
    GLfloat modelview[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    // Row 1 of the view matrix is the screen's up direction in world space: the +y axis turned
    // by 64 x 6.283 / 255 = 1.5769 rad about the viewing direction (0, 0, -1), so nearly +x.
    EXPECT_NEAR(modelview[1], std::sin(1.5769), 1e-3);
    EXPECT_NEAR(modelview[5], std::cos(1.5769), 1e-3);
    EXPECT_NEAR(modelview[9], 0.0, 1e-4);
    EXPECT_NEAR(s.right.y, -1.0, 1e-3);
    EXPECT_NEAR(s.down.x, -1.0, 1e-3);
}

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

TEST_F(SceneRender, CameraAndClipFollowTheirOwnTimeRampsAndColoursKeepTheLowEightBits) {
    WorldBuilder b;
    b.u8(1).u16(1).u8(1);
    light(b, 0, 255, 255, 255);
    // eyeX runs 0 .. 80 over camera times 0 .. 8; the eye stays at y 0, z 10.
    b.u8(1).u8(0);
    b.curve(CURVE_LINEAR, {{0, 0}, {8, 80}}).curve(CURVE_STEP, {{0, 0}}).curve(CURVE_STEP, {{0, 10}});
    b.emptyCurves(3 + 1).curve(CURVE_STEP, {{0, 90}});  // target, roll, fov
    b.u8(1).u16(1);
    b.object(1, -1, OBJ_NODE, -1, 0);
    // Colour: two cubic step curves that leave the byte range between their 2nd and 3rd keys, a
    // linear one, and none for alpha.
    b.stepCurve(CURVE_CUBIC, {{0, 0}, {1, 255}, {2, 255}, {3, 0}});
    b.stepCurve(CURVE_CUBIC, {{0, 255}, {1, 0}, {2, 0}, {3, 255}});
    b.stepCurve(CURVE_LINEAR, {{0, 0}, {3, 255}});
    b.emptyCurves(1);
    b.curve(CURVE_LINEAR, {{0, 0}, {3, 12}}).emptyCurves(2);  // position
    b.emptyCurves(3 + 4 + 2);                                 // scale, rotation, sub-clip and time
    load(b);

    EventFrame frame = wholeWindow();
    frame.progress = 0.25f;
    render(frame, {1, 5, 3, -3});  // camera time lerp(1, 5, 0.25) = 2, clip time lerp(3, -3, 0.25) = 1.5
    EXPECT_EQ(scene.lastCamera.eye.x, 20.0f);
    const WorldObject& o = worlds[0].objects[0];
    EXPECT_EQ(o.position.x, 6.0f);
    EXPECT_EQ(o.transform[3], 6.0f);
    // Middle segment at f = 0.5, p = (0, 255, 255, 0): P = 0, Q = -255, R = 255, so
    // -63.75 + 127.5 + 255 = 318.75 -> 318 -> low byte 62. p = (255, 0, 0, 255): P = 0, Q = 255,
    // R = -255, so -63.75 -> -63 (toward zero) -> 193. Linear 127.5 -> 127.
    EXPECT_EQ(o.colour[0], 62);
    EXPECT_EQ(o.colour[1], 193);
    EXPECT_EQ(o.colour[2], 127);
    EXPECT_EQ(o.colour[3], 255);
}

TEST_F(SceneRender, WorldInstancePlaysItsSubClipAtItsFoldedSubTimeInTheCallersLight) {
    modelStore.reserve(4);
    addModel({squareMesh(0, 0, 0, 2, 255, 255, 255, true)});
    WorldBuilder b;
    b.u8(2);
    // World 1, the one drawn: a white light, the camera, an instance of world 2 raised by 4.
    b.u16(1).u8(1);
    light(b, 0, 255, 255, 255);
    b.u8(1);
    camera(b);
    b.u8(1).u16(1);
    b.object(1, -1, OBJ_WORLD, 2, OBJ_FLAG_POSITION_Y).pr3(4);
    b.emptyCurves(4 + 3 + 3 + 4);                  // colour, position, scale, rotation
    b.stepCurve(CURVE_LINEAR, {{0, 0}, {1, 2}});  // sub-clip
    b.curve(CURVE_LINEAR, {{0, 0}, {1, 3}});      // sub-time
    // World 2: a red light of its own, and the square moved along x by two clips.
    b.u16(2).u8(1);
    light(b, 0, 255, 0, 0);
    b.u8(0).u8(2).u16(1);
    b.object(1, -1, OBJ_MODEL, 1, 0);
    for (float end : {10.0f, -20.0f}) {
        b.emptyCurves(4);
        b.curve(CURVE_LINEAR, {{0, 0}, {1, end}}).emptyCurves(2);
        b.emptyCurves(3 + 4 + 2);
    }
    load(b);

    EventFrame frame = wholeWindow();
    frame.progress = 0.75f;
    render(frame);
    const WorldObject& instance = worlds[0].objects[0];
    EXPECT_EQ(instance.subClip, 1);  // 1.5 truncated
    EXPECT_EQ(instance.subTime, 2.25f);
    // Clip 1 at 2.25 folded to 0.25: x = -20 x 0.25.
    EXPECT_EQ(worlds[1].objects[0].position.x, -5.0f);
    // The square at (-5, 4): lit by world 1's white light (world 2's red one would give
    // (255, 10, 10)).
    expectRgb(pixel(50, 60), kWhite, "the instanced square");
    expectRgb(pixel(125, 60), kBlack, "where clip 0 would put it");
    expectRgb(pixel(50, 100), kBlack, "without the instance object's own offset");
}

TEST_F(SceneRender, ChildOfASharedIdIsDrawnUnderEachParentWithThatParentsMatrix) {
    modelStore.reserve(4);
    addModel({squareMesh(0, 0, 0, 2, 255, 255, 255, true)});
    const float h = std::sqrt(0.5f);
    WorldBuilder b;
    b.u8(1).u16(1).u8(1);
    light(b, 0, 255, 255, 255);
    b.u8(1);
    camera(b);
    b.u8(0).u16(4);
    b.object(5, -1, OBJ_NODE, -1, OBJ_FLAG_POSITION_X).pr3(-5);
    // Also id 5: at x = 5, a quarter turn about z (rotation w, x, y, z). mat4FromQuat sends
    // (0, 1, 0) to (2(xy + zw), 1 - 2x^2 - 2z^2, 2(yz - xw)) = (1, 0, 0).
    b.object(5, -1, OBJ_NODE, -1, OBJ_FLAG_POSITION_X | OBJ_FLAG_ROTATION).pr3(5).pr3(h).pr3(0).pr3(0).pr3(h);
    b.object(9, 5, OBJ_MODEL, 1, OBJ_FLAG_POSITION_Y).pr3(3);
    b.object(10, 7, OBJ_MODEL, 1, 0);  // no object has id 7
    load(b);

    render(wholeWindow());
    expectRgb(pixel(50, 70), kWhite, "under the first parent: (-5, 3)");
    expectRgb(pixel(180, 100), kWhite, "under the second: (5, 0) + (3, 0)");
    expectRgb(pixel(100, 70), kBlack, "at the child's own place (0, 3)");
    expectRgb(pixel(150, 70), kBlack, "at (5, 3), without the second parent's rotation");
    expectRgb(pixel(100, 100), kBlack, "at the orphan's place");
}

TEST_F(SceneRender, MarlinHangsChildrenByTheParentsIndexSoSharedIdsShareNothing) {
    ScopedVariant variant(Variant::Marlin);
    modelStore.reserve(4);
    addModel({squareMesh(0, 0, 0, 2, 255, 255, 255, true)});
    models[0].passLists[0] = glGenLists(2);
    models[0].passLists[1] = models[0].passLists[0] + 1;
    compilePassLists(models[0]);
    WorldBuilder b;
    b.u8(1).u16(1).u8(1);
    light(b, 0, 255, 255, 255);
    b.u8(1);
    camera(b);
    b.u8(0).u16(4);
    b.object(5, -1, OBJ_NODE, -1, OBJ_FLAG_POSITION_X).pr3(-5);
    b.object(5, -1, OBJ_NODE, -1, OBJ_FLAG_POSITION_X).pr3(5);
    b.object(9, 1, OBJ_MODEL, 1, OBJ_FLAG_POSITION_Y).pr3(3);  // under object 1 only
    b.object(10, 5, OBJ_MODEL, 1, 0);                          // index 5: no such object
    load(b);

    render(wholeWindow());
    expectRgb(pixel(150, 70), kWhite, "under object 1: (5, 3)");
    expectRgb(pixel(50, 70), kBlack, "not under object 0, which shares object 1's id");
    expectRgb(pixel(100, 100), kBlack, "at the place of the object whose parent index matches nothing");
    glDeleteLists(models[0].passLists[0], 2);
}

}  // namespace
