// Display lists on a real Mesa context: what the loader compiles draws the mesh, empty meshes get
// empty lists, marlin's pass lists exist, and releasing deletes them.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstring>
#include <string>
#include <vector>

#include "format/model_format.h"
#include "format/variant.h"
#include "meshgen/model.h"
#include "meshgen/modifiers.h"
#include "platform/gl_context.h"

namespace {

void put16(std::vector<uint8_t>& b, int v) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// A shape record with a uniform scale (2-byte packed reals) and the given flags.
void putShape(std::vector<uint8_t>& b, int kind, int id, float scale, uint32_t flags) {
    b.push_back(static_cast<uint8_t>(kind));
    put16(b, id);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 4; ++k) {
            float v = r == k ? scale : 0.0f;
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            put16(b, static_cast<int>(bits >> 16));
        }
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(flags >> (8 * i)));
    b.push_back(0);
}

// One model: a 2 x 2 grid, an empty kind-8 record, a wireframe grid.
std::vector<uint8_t> section() {
    std::vector<uint8_t> b = {1, 9};
    put16(b, 3);
    putShape(b, MESH_GRID, 1, 1.0f, (1u << kBlendSourceShift) | SHAPE_DEPTH_PASS);
    b.push_back(2);
    b.push_back(2);
    putShape(b, 8, 2, 1.0f, 0);
    putShape(b, MESH_GRID, 3, 1.0f, SHAPE_WIREFRAME);
    b.push_back(1);
    b.push_back(1);
    return b;
}

// Draws a list looking down on the y = 0 plane (x right, z down the window) in white on black and
// returns the 32 x 32 frame, one byte of red per pixel.
std::vector<uint8_t> draw(uint32_t list) {
    glViewport(0, 0, 32, 32);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(90, 1, 0, 0);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glColor4f(1, 1, 1, 1);
    glCallList(list);
    glFinish();
    std::vector<uint8_t> rgba(32 * 32 * 4);
    glReadPixels(0, 0, 32, 32, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<uint8_t> red(32 * 32);
    for (size_t i = 0; i < red.size(); ++i) red[i] = rgba[4 * i];
    return red;
}

}  // namespace

TEST(MeshGl, LoaderCompilesListsThatDrawTheMesh) {
    std::string error;
    ASSERT_TRUE(createOffscreenContext(32, 32, error)) << error;
    buildButterflyWeights();
    for (Variant v : {Variant::Kestrel, Variant::Marlin}) {
        ScopedVariant variant(v);
        std::vector<uint8_t> bytes = section();
        StreamCursor c(bytes.data(), bytes.size());
        Model* models = nullptr;
        int32_t count = loadModels(c, models, nullptr, nullptr, 0, MeshBuildSettings{true});
        ASSERT_FALSE(c.failed()) << c.error;
        const Model& model = models[0];
        const Mesh& grid = model.meshes[0];
        const Mesh& empty = model.meshes[1];
        ASSERT_TRUE(glIsList(grid.triangleList));
        ASSERT_TRUE(glIsList(grid.edgeLineList));
        EXPECT_NE(grid.triangleList, grid.edgeLineList);
        EXPECT_TRUE(glIsList(empty.triangleList));
        EXPECT_TRUE(glIsList(empty.edgeLineList));
        // Both variants reserve the pass lists; only marlin fills them.
        EXPECT_TRUE(glIsList(model.passLists[0]));
        EXPECT_TRUE(glIsList(model.passLists[1]));

        // The grid fills the middle half of the window (it spans -0.5 … 0.5 of -1 … 1).
        std::vector<uint8_t> frame = draw(grid.triangleList);
        EXPECT_EQ(frame[16 * 32 + 16], 255);
        EXPECT_EQ(frame[10 * 32 + 10], 255);
        EXPECT_EQ(frame[2 * 32 + 2], 0);
        // The edge lines of the 2 x 2 grid: its middle row of edges is lit, the inside of a cell not.
        frame = draw(grid.edgeLineList);
        int lit = 0;
        for (int x = 9; x < 23; ++x) lit += frame[16 * 32 + x] > 0 || frame[15 * 32 + x] > 0;
        EXPECT_GE(lit, 12);
        EXPECT_EQ(frame[19 * 32 + 10], 0);
        EXPECT_EQ(draw(empty.triangleList)[16 * 32 + 16], 0);
        if (v == Variant::Kestrel) {
            EXPECT_EQ(draw(model.passLists[0])[10 * 32 + 10], 0);
        }
        if (v == Variant::Marlin) {
            // The depth pass draws the filled grid with its own (white) colour; the other pass the
            // wireframe grid only.
            EXPECT_EQ(draw(model.passLists[0])[10 * 32 + 10], 255);
            EXPECT_EQ(draw(model.passLists[1])[10 * 32 + 10], 0);
        }
        uint32_t list = grid.triangleList;
        releaseModels(models, count);
        EXPECT_FALSE(glIsList(list));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    destroyOffscreenContext();
}
