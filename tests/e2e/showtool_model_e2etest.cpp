// showtool model, run as an author would: a stream with a cube and a grid, read back from the OBJ
// file and compared with hand-worked geometry; the authoring fixtures of every record kind; a
// damaged stream.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "format/model_format.h"
#include "support/run_command.h"
#include "support/showtool_run.h"

namespace {

namespace fs = std::filesystem;

// The OBJ file as read back. Each group keeps its own comment lines, vertices and faces, while
// texture coordinates and normals are collected for the whole file. Face indices count across the
// whole file from 1, so the grid's first vertex is 15 because the cube's 14 come before it.
struct Obj {
    struct Group {
        std::string name;
        std::vector<std::string> comments;
        std::vector<std::array<float, 3>> vertices;
        std::vector<std::array<int, 9>> faces;  // v/vt/vn for a, b, c (1-based, file-wide)
    };
    std::vector<Group> groups;
    std::vector<std::array<float, 2>> texCoords;
    std::vector<std::array<float, 3>> normals;
};

// Reads line by line and branches on the first token. Vertex and face lines go to the last group,
// so the file must open a group with "g" before any of them. Comment lines seen before the first
// group are dropped.
Obj readObj(const fs::path& path) {
    Obj obj;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string tag;
        s >> tag;
        if (tag == "g") {
            obj.groups.push_back({});
            s >> obj.groups.back().name;
        } else if (tag == "#" && !obj.groups.empty()) {
            obj.groups.back().comments.push_back(line);
        } else if (tag == "v") {
            std::array<float, 3> v{};
            s >> v[0] >> v[1] >> v[2];
            obj.groups.back().vertices.push_back(v);
        } else if (tag == "vt") {
            std::array<float, 2> t{};
            s >> t[0] >> t[1];
            obj.texCoords.push_back(t);
        } else if (tag == "vn") {
            std::array<float, 3> n{};
            s >> n[0] >> n[1] >> n[2];
            obj.normals.push_back(n);
        } else if (tag == "f") {
            std::array<int, 9> f{};
            // Each corner is written "v/vt/vn". The slash is read into a char and thrown away, so
            // corner k fills f[3k] to f[3k+2]. For example, the second corner goes to f[3], f[4]
            // and f[5].
            for (int k = 0; k < 3; ++k) {
                char slash;
                s >> f[3 * k] >> slash >> f[3 * k + 1] >> slash >> f[3 * k + 2];
            }
            obj.groups.back().faces.push_back(f);
        }
    }
    return obj;
}

// Writes the low byte first, so 3 becomes 03 00. Only the low 16 bits of v are kept.
void put16(std::vector<uint8_t>& b, int v) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// A 2-byte packed real: the top half of the float's bits.
void putReal(std::vector<uint8_t>& b, float v) {
    // Keeps only the upper 16 bits and drops the rest of the mantissa. For example, 1.0f has bits
    // 0x3F800000, so the bytes written are 80 3F. The values used here (0, 1, 2) fit in the upper
    // half, so they come back exactly.
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    put16(b, static_cast<int>(bits >> 16));
}

// Identity rotation with translation (tx, 0, 0).
void putMatrix(std::vector<uint8_t>& b, float tx) {
    // Written in row order, each row holding three rotation entries and then the translation. This
    // is the same order the OBJ comment " 1 0 0 2 0 1 0 0" is checked against. Twelve reals take
    // 24 bytes.
    const float m[12] = {1, 0, 0, tx, 0, 1, 0, 0, 0, 0, 1, 0};
    for (float x : m) putReal(b, x);
}

// Each record written here is 32 bytes: a kind byte, a 16-bit id, a 24-byte matrix, 4 flag bytes
// and a render byte.
void putShape(std::vector<uint8_t>& b, int kind, int id, float tx) {
    b.push_back(static_cast<uint8_t>(kind));
    put16(b, id);
    putMatrix(b, tx);
    for (int i = 0; i < 4; ++i) b.push_back(0);  // ShapeFlags
    b.push_back(0);                              // render byte
}

}  // namespace

TEST(ShowtoolModel, WritesACubeAndAGridAsTheirRecords) {
    fs::path dir = freshDir("showtool_model_cube");
    // The stream holds one model with id 5 and three records. The group record is written by hand,
    // not through putShape: its kind byte, id 3 and a matrix, then a member count of 2 and ids 1
    // and 7. No record has id 7, and the OBJ marks that member missing.
    std::vector<uint8_t> b = {0, 0};  // no textures, no selections
    b.push_back(1);                   // one model
    b.push_back(5);                   // id 5
    put16(b, 3);
    putShape(b, MESH_CUBE, 1, 2.0f);
    putShape(b, MESH_GRID, 2, 0.0f);
    b.push_back(1);  // A
    b.push_back(1);  // B
    b.push_back(MESH_GROUP);
    put16(b, 3);
    putMatrix(b, 0.0f);
    b.push_back(2);
    put16(b, 1);
    put16(b, 7);
    b.push_back(0);  // no worlds
    b.push_back(0);  // no events
    {
        std::ofstream out(dir / "stream.bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    CommandResult r = runCommand(showtool("model " + (dir / "stream.bin").string() + " --model 5 -o " +
                                          (dir / "cube.obj").string()));
    ASSERT_EQ(r.status, 0) << r.output;
    Obj obj = readObj(dir / "cube.obj");
    ASSERT_EQ(obj.groups.size(), 3u);

    // The cube: fourteen vertices in table order, untransformed; the translation only in a comment.
    const Obj::Group& cube = obj.groups[0];
    // The 14 vertices are the 8 corners plus the 6 side centres. There are 24 faces: each side is
    // cut into 4 triangles around its centre.
    const float corners[14][3] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f},
                                  {0, 0, -0.5f},         {0.5f, -0.5f, 0.5f},  {0.5f, 0.5f, 0.5f},  {0.5f, 0, 0},
                                  {-0.5f, 0.5f, 0.5f},   {-0.5f, -0.5f, 0.5f}, {0, 0, 0.5f},        {-0.5f, 0, 0},
                                  {0, -0.5f, 0},         {0, 0.5f, 0}};
    ASSERT_EQ(cube.vertices.size(), 14u);
    for (int i = 0; i < 14; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(cube.vertices[i][k], corners[i][k]) << i;
    bool transformNoted = false;
    for (const std::string& c : cube.comments)
        transformNoted |= c.find("transform") != std::string::npos && c.find(" 1 0 0 2 0 1 0 0") != std::string::npos;
    EXPECT_TRUE(transformNoted);
    ASSERT_EQ(cube.faces.size(), 24u);
    // Side z = -0.5: (p0, p1, C) with coordinates (0, 0), (1, 0), (0.5, 0.5), flat normal (0, 0, -1).
    EXPECT_EQ(cube.faces[0][0], 1);
    EXPECT_EQ(cube.faces[0][3], 2);
    EXPECT_EQ(cube.faces[0][6], 5);
    // faces[0][4] is the texture index of the second corner, p1, which has u = 1. faces[0][7] is
    // that of the centre, which has v = 0.5.
    EXPECT_EQ(obj.texCoords[static_cast<size_t>(cube.faces[0][4] - 1)][0], 1.0f);
    EXPECT_EQ(obj.texCoords[static_cast<size_t>(cube.faces[0][7] - 1)][1], 0.5f);
    const auto& n = obj.normals[static_cast<size_t>(cube.faces[0][2] - 1)];
    EXPECT_EQ(n[0], 0.0f);
    EXPECT_EQ(n[2], -1.0f);
    // Last side y = 0.5: (p3, p0, C) = (8, 3, 13).
    EXPECT_EQ(cube.faces[23][0], 9);
    EXPECT_EQ(cube.faces[23][3], 4);
    EXPECT_EQ(cube.faces[23][6], 14);

    // The grid's vertices follow the cube's: faces (0, 2, 3) and (0, 3, 1) of its own.
    const Obj::Group& grid = obj.groups[1];
    ASSERT_EQ(grid.vertices.size(), 4u);
    EXPECT_EQ(grid.vertices[1][2], 0.5f);
    ASSERT_EQ(grid.faces.size(), 2u);
    // The grid's local indices are shifted by the cube's 14 vertices. So (0, 2, 3) becomes 15, 17,
    // 18, and (0, 3, 1) becomes 15, 18, 16. Its flat normal points along +y.
    EXPECT_EQ(grid.faces[0][0], 15);
    EXPECT_EQ(grid.faces[0][3], 17);
    EXPECT_EQ(grid.faces[0][6], 18);
    EXPECT_EQ(grid.faces[1][3], 18);
    EXPECT_EQ(grid.faces[1][6], 16);
    EXPECT_EQ(obj.normals[static_cast<size_t>(grid.faces[0][2] - 1)][1], 1.0f);

    // The group: empty, members noted, the missing one marked.
    EXPECT_TRUE(obj.groups[2].vertices.empty());
    bool members = false;
    for (const std::string& c : obj.groups[2].comments) members |= c.find("members: 1 7(missing)") != std::string::npos;
    EXPECT_TRUE(members);
}

// Each record kind listed for a fixture must appear in the OBJ. The kinds in emptyKinds must also
// produce no vertices for that variant.
TEST(ShowtoolModel, BuildsTheCompiledFixturesOfEveryRecordKind) {
    fs::path dir = freshDir("showtool_model_fixtures");
    struct Case {
        const char* file;
        const char* model;
        std::set<int> kinds;       // record kinds the fixture's model holds
        std::set<int> emptyKinds;  // kinds that build no vertices in this variant
    };
    const Case cases[] = {
        {"every_record_kestrel.yaml", "props", {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 100, 101, 102, 103}, {8, 11}},
        {"every_record_marlin.yaml", "kit", {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 100}, {5, 6, 7, 11}},
    };
    for (const Case& c : cases) {
        fs::path out = dir / (std::string(c.model) + ".obj");
        CommandResult r = runCommand(showtool(std::string("model ") + FIXTURE_DIR + "/authoring/" + c.file +
                                              " --model " + c.model + " -o " + out.string()));
        ASSERT_EQ(r.status, 0) << c.file << ": " << r.output;
        Obj obj = readObj(out);
        std::set<int> kinds;
        for (size_t j = 0; j < obj.groups.size(); ++j) {
            const Obj::Group& g = obj.groups[j];
            // Group j is expected to be named "slot<j>_…", so the groups come out in record order.
            EXPECT_EQ(g.name.rfind("slot" + std::to_string(j) + "_", 0), 0u) << c.file << " " << g.name;
            int kind = -1;
            // The last comment of the form "# kind N," decides the kind. If no comment matches,
            // kind stays -1, which is in none of the expected sets.
            for (const std::string& line : g.comments) std::sscanf(line.c_str(), "# kind %d,", &kind);
            kinds.insert(kind);
            if (c.emptyKinds.count(kind)) {
                EXPECT_TRUE(g.vertices.empty()) << c.file << " " << g.name;
            }
            for (const auto& v : g.vertices)
                for (float x : v) ASSERT_TRUE(std::isfinite(x)) << c.file << " " << g.name;
        }
        for (int kind : c.kinds) EXPECT_TRUE(kinds.count(kind)) << c.file << ": no record of kind " << kind;
    }
}

TEST(ShowtoolModel, RefusesADamagedStreamAndAMissingModel) {
    fs::path dir = freshDir("showtool_model_bad");
    // The header bytes 0, 0, 1, 5 are followed by a record count of 2 and a single 32-byte sphere
    // record. That is 4 + 2 + 32 = 38 bytes in all, which is the byte offset the error is expected
    // to name.
    std::vector<uint8_t> b = {0, 0, 1, 5};
    put16(b, 2);
    putShape(b, MESH_SPHERE, 1, 0.0f);  // ends before its parameters and the second record
    {
        std::ofstream out(dir / "cut.bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    CommandResult r = runCommand(showtool("model " + (dir / "cut.bin").string() + " --model 5 -o " +
                                          (dir / "cut.obj").string()));
    EXPECT_EQ(r.status, 1);
    // The checker judges the sections the command reads before the mesh generator sees them.
    EXPECT_NE(r.output.find("models section, byte 38: the stream ends early"), std::string::npos) << r.output;
    // A stream the checker refuses leaves no output file behind.
    EXPECT_FALSE(fs::exists(dir / "cut.obj"));

    r = runCommand(showtool(std::string("model ") + FIXTURE_DIR + "/authoring/every_record_kestrel.yaml --model 77 -o " +
                            (dir / "none.obj").string()));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("no model 77"), std::string::npos) << r.output;
    // An unknown name lists the names there are.
    r = runCommand(showtool(std::string("model ") + FIXTURE_DIR + "/authoring/every_record_kestrel.yaml --model prop -o " +
                            (dir / "none.obj").string()));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("no model is named prop (models: props"), std::string::npos) << r.output;
    // With no input file the command line itself is incomplete. That is a usage error with status
    // 2, while a bad input gets status 1.
    r = runCommand(showtool("model --model 5"));
    EXPECT_EQ(r.status, 2);
}
