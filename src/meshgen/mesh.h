// Mesh records and the operations every mesh builder shares.
//
// A Model is a numbered list of Mesh slots, one per record of its model program. A Mesh is an
// editable triangle mesh: vertices, faces and an explicit edge list in which every unordered vertex
// pair used by a face occurs once, with the (up to) two faces that share it; every vertex keeps the
// list of its edges (kestrel only: marlin walks nothing around a vertex). Faces reach their
// neighbours through the edges (selections), vertices their rings through the edge lists
// (subdivision, relaxing).
//
// Coordinates: shapes are built in a unit box (-0.5 … 0.5), y up; the mesh's row-major
// `transform` places them later. Indices are 32-bit signed; -1 means none.
//
// Arrays grow to 2 x capacity + 20 records, zero-filled (capacities 0, 20, 60, 140, …); a vertex's
// edge list starts with room for 6 and doubles. Everything stays until releaseModels (the player
// never releases; tests and showtool do).
#pragma once

#include <cstdint>

#include "math/math.h"

struct TextureHandle;

struct MeshVertex {
    Vec3 position;
    Vec3 deformPosition;  // scratch of the texture deform; addVertex sets it to the position
    Vec3 normalSum;       // sum of the render normals of the faces at this vertex
    Vec3 normal;          // normalSum normalized; drawn for smooth faces
    float texU, texV;     // copied by faces created without their own coordinates
    int32_t* edgeIds;     // edges ending here, in creation order (re-sorted by subdivision)
    int32_t edgeListCount;
    int32_t edgeListCapacity;
    float sampledColour[4];  // texture colour under the vertex, 0-1 (texture deform)
    uint8_t selected;
    int32_t selectedFaceCount;
    int32_t incidentFaceCount;
};

struct MeshFace {
    int32_t vertexIds[3];  // a, b, c
    int32_t sideEdges[3];  // edges (a, b), (a, c), (b, c)
    float baseUV[3][2];    // corner coordinates before mapping
    float uv[3][2];        // mapped coordinates that are drawn
    Vec3 normal;           // unit after computeNormals; raw cross product right after addFace
    Vec3 renderNormal;     // normal, negated when the mesh flips normals
    uint8_t shading;       // 2 smooth, anything else flat
    uint8_t selected;
};

struct MeshEdge {
    int32_t lo, hi;  // lo <= hi
    int32_t face0;   // the face that created the edge
    int32_t face1;   // the last other face on the pair, or -1
};

struct Mesh {
    int32_t id;
    uint8_t kind;  // MeshKind (format/model_format.h)
    // Per-kind parameters. Shapes: their numbers. Group: param1 = member count. Modifiers: param1
    // selection mode, param2 selection index (or repeat count), param3 last rule.
    int32_t param1, param2, param3;
    Mesh* loftPath;       // MESH_LOFT: path mesh, or null
    Mesh* loftSection;    // MESH_LOFT: cross-section mesh, or null
    int32_t* memberIds;   // MESH_GROUP: param1 member ids
    Mesh** members;       // MESH_GROUP: param1 member references (null where not found)

    MeshVertex* vertices;
    int32_t vertexCount, vertexCapacity;
    MeshFace* faces;
    int32_t faceCount, faceCapacity;
    MeshEdge* edges;
    int32_t edgeCount, edgeCapacity;

    uint32_t triangleList;  // GL display list of the shaded triangles
    uint32_t edgeLineList;  // GL display list of every edge as a line
    uint32_t blendDst, blendSrc;
    bool wireframe;
    int32_t shadingOverride;  // 0 none, else every face's shading after generation
    Mat4 transform;           // placement in the model; the deform matrix for modifier records
    bool textureOn;
    TextureHandle* texture;
    bool envMapOn;
    TextureHandle* envMap;
    bool flipNormals;
    uint8_t repeatU, repeatV;
    bool flipU, flipV, swapUV;
    float offsetU, offsetV;
    uint8_t colour[4];  // R, G, B, A
    bool depthPass;
    bool cullEnabled, cullFront;
    int8_t deformType, deformChannel;
    int32_t targetId;
};

struct Model {
    int32_t id;
    Mesh* meshes;
    int32_t meshCount;
    uint32_t passLists[2];  // marlin: depth-writing pass, then the other pass
};


// The first mesh in array order whose id equals `id` (an unloaded slot has id 0), or null.
Mesh* findMesh(Model& model, int32_t id);

// Appends a vertex at (x, y, z) with texture coordinate (u, v); returns its index.
int32_t addVertex(Mesh& mesh, float x, float y, float z, float u, float v);
// Appends the triangle (a, b, c) with the vertices' own texture coordinates, its raw normal and
// its three edges; returns its index.
int32_t addFace(Mesh& mesh, int32_t a, int32_t b, int32_t c);
int32_t addFaceShaded(Mesh& mesh, int32_t a, int32_t b, int32_t c, uint8_t shading);
int32_t addFaceShadedUV(Mesh& mesh, int32_t a, int32_t b, int32_t c, uint8_t shading, float ua, float va, float ub,
                        float vb, float uc, float vc);
int32_t addFaceUV(Mesh& mesh, int32_t a, int32_t b, int32_t c, float ua, float va, float ub, float vb, float uc,
                  float vc);

// Registers `face` on the unordered pair (a, b): the newest edge on the pair gets face1 = face,
// or a new edge {lo, hi, face, -1} is appended and added to the edge lists of a, then b.
int32_t findOrAddEdge(Mesh& mesh, int32_t a, int32_t b, int32_t face);
void appendVertexEdge(Mesh& mesh, int32_t vertex, int32_t edge);
int32_t edgeOtherEnd(const Mesh& mesh, int32_t vertex, int32_t edge);
// Position of `edge` in the vertex's edge list, or -1.
int32_t vertexEdgeSlot(const Mesh& mesh, int32_t vertex, int32_t edge);

// uv = mapping of baseUV: U = (repeatU baseU + offsetU) x (-1 if flipU), likewise V; swapped when
// swapUV.
void applyTextureMapping(Mesh& mesh);
// Unit face normals, render normals (negated when flipNormals) and the vertices' normalized sums.
// A degenerate face or an isolated vertex gets a zero normal.
void computeNormals(Mesh& mesh);
// Recompiles edgeLineList and triangleList (when display lists are made and the names exist).
void buildDisplayLists(Mesh& mesh);

// Normalizes like vec3Normalize, but a zero vector stays zero instead of becoming non-finite.
Vec3 normalizeOrZero(Vec3 v);

// Frees a model array with every mesh, its arrays and its GL lists (those need the context that
// made them to be current).
void releaseModels(Model*& models, int32_t count);
// Frees one mesh's arrays (not its GL lists) and zeroes its counts.
void releaseMeshArrays(Mesh& mesh);
