/*
 * Builds editable triangle meshes in calloc-grown arrays and derives drawing data from them.
 * addVertex and the addFace family append records, and each new face registers its three sides
 * through findOrAddEdge. That call reuses the edge of an existing vertex pair, found through the
 * vertex edge lists or on marlin the edge array, or else appends one. applyTextureMapping,
 * computeNormals and buildDisplayLists then rewrite uv, normals and the GL lists from those
 * arrays, so they belong after the last geometry change. releaseMeshArrays and releaseModels free
 * it all.
 */
#include "meshgen/mesh.h"

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>

#include "format/variant.h"

namespace {

// Grows a zero-filled array to 2 x capacity + 20 records when it is full.
template <typename T>
void reserveOneMore(T*& items, int32_t count, int32_t& capacity) {
    // Grows only when full, so the copy of capacity records moves exactly the used ones; any
    // pointer or reference into the old array dangles afterwards.
    if (count < capacity) return;
    int32_t grown = 2 * capacity + 20;
    T* fresh = static_cast<T*>(std::calloc(static_cast<size_t>(grown), sizeof(T)));
    if (items) std::memcpy(static_cast<void*>(fresh), items, sizeof(T) * static_cast<size_t>(capacity));
    std::free(items);
    items = fresh;
    capacity = grown;
}

Vec3 rawNormal(const Mesh& mesh, int32_t a, int32_t b, int32_t c) {
    Vec3 pa = mesh.vertices[a].position;
    // Unnormalized (c − a) × (b − a), the negation of (b − a) × (c − a); its length is twice the
    // triangle's area and zero for a degenerate face.
    return vec3Cross(vec3Sub(mesh.vertices[c].position, pa), vec3Sub(mesh.vertices[b].position, pa));
}

}  // namespace

Mesh* findMesh(Model& model, int32_t id) {
    for (int32_t i = 0; i < model.meshCount; ++i)
        if (model.meshes[i].id == id) return &model.meshes[i];
    return nullptr;
}

int32_t addVertex(Mesh& mesh, float x, float y, float z, float u, float v) {
    reserveOneMore(mesh.vertices, mesh.vertexCount, mesh.vertexCapacity);
    int32_t index = mesh.vertexCount++;
    MeshVertex& vertex = mesh.vertices[index];
    vertex = MeshVertex{};
    vertex.position = vertex.deformPosition = Vec3{x, y, z};
    vertex.texU = u;
    vertex.texV = v;
    if (!isMarlin()) {
        // On marlin edgeIds stays null with capacity 0, and no edge list is kept.
        vertex.edgeIds = static_cast<int32_t*>(std::calloc(6, sizeof(int32_t)));
        vertex.edgeListCapacity = 6;
    }
    return index;
}

int32_t addFace(Mesh& mesh, int32_t a, int32_t b, int32_t c) {
    reserveOneMore(mesh.faces, mesh.faceCount, mesh.faceCapacity);
    // The index is taken before faceCount grows because findOrAddEdge stores it as face0 or face1;
    // the count rises only once the three edges exist.
    int32_t f = mesh.faceCount;
    MeshFace& face = mesh.faces[f];
    const int32_t corners[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        face.vertexIds[k] = corners[k];
        face.baseUV[k][0] = face.uv[k][0] = mesh.vertices[corners[k]].texU;
        face.baseUV[k][1] = face.uv[k][1] = mesh.vertices[corners[k]].texV;
    }
    face.normal = face.renderNormal = rawNormal(mesh, a, b, c);
    // findOrAddEdge may grow the edge array but never the face array, so `face` stays valid.
    face.sideEdges[0] = findOrAddEdge(mesh, a, b, f);
    face.sideEdges[1] = findOrAddEdge(mesh, a, c, f);
    face.sideEdges[2] = findOrAddEdge(mesh, b, c, f);
    mesh.faceCount += 1;
    return f;
}

int32_t addFaceShaded(Mesh& mesh, int32_t a, int32_t b, int32_t c, uint8_t shading) {
    int32_t f = addFace(mesh, a, b, c);
    mesh.faces[f].shading = shading;
    return f;
}

int32_t addFaceShadedUV(Mesh& mesh, int32_t a, int32_t b, int32_t c, uint8_t shading, float ua, float va, float ub,
                        float vb, float uc, float vc) {
    int32_t f = addFaceShaded(mesh, a, b, c, shading);
    MeshFace& face = mesh.faces[f];
    const float uv[3][2] = {{ua, va}, {ub, vb}, {uc, vc}};
    // Overwrites the coordinates addFace copied from the vertices; baseUV keeps them for
    // applyTextureMapping to remap later.
    std::memcpy(face.baseUV, uv, sizeof uv);
    std::memcpy(face.uv, uv, sizeof uv);
    return f;
}

int32_t addFaceUV(Mesh& mesh, int32_t a, int32_t b, int32_t c, float ua, float va, float ub, float vb, float uc,
                  float vc) {
    return addFaceShadedUV(mesh, a, b, c, 0, ua, va, ub, vb, uc, vc);
}

int32_t findOrAddEdge(Mesh& mesh, int32_t a, int32_t b, int32_t face) {
    // Ordering the pair makes (3, 1) and (1, 3) the same edge.
    int32_t lo = a < b ? a : b;
    int32_t hi = a < b ? b : a;
    // A pair is only ever added after a search failed, so it occurs at most once in the edge
    // array and the newest match is the only one. Where vertices keep edge lists (kestrel) the
    // search runs over the shorter of the two ends' lists, which finds that same edge without
    // scanning a subdivided mesh's whole edge array; marlin scans the edges newest first (the
    // primitives add faces so that a shared edge is usually recent).
    if (!isMarlin()) {
        const MeshVertex& va = mesh.vertices[a];
        const MeshVertex& vb = mesh.vertices[b];
        const MeshVertex& shorter = va.edgeListCount <= vb.edgeListCount ? va : vb;
        for (int32_t i = 0; i < shorter.edgeListCount; ++i) {
            MeshEdge& edge = mesh.edges[shorter.edgeIds[i]];
            if (edge.lo == lo && edge.hi == hi) {
                // A match takes this face as face1; a third face on the pair replaces the second,
                // so face1 is always the latest.
                edge.face1 = face;
                return shorter.edgeIds[i];
            }
        }
    } else {
        for (int32_t e = mesh.edgeCount - 1; e >= 0; --e) {
            MeshEdge& edge = mesh.edges[e];
            if (edge.lo == lo && edge.hi == hi) {
                edge.face1 = face;
                return e;
            }
        }
    }
    reserveOneMore(mesh.edges, mesh.edgeCount, mesh.edgeCapacity);
    int32_t e = mesh.edgeCount++;
    mesh.edges[e] = MeshEdge{lo, hi, face, -1};
    if (!isMarlin()) {
        appendVertexEdge(mesh, a, e);
        appendVertexEdge(mesh, b, e);
    }
    return e;
}

void appendVertexEdge(Mesh& mesh, int32_t vertex, int32_t edge) {
    MeshVertex& v = mesh.vertices[vertex];
    if (v.edgeListCount == v.edgeListCapacity) {
        // A null list gets 6 slots; the copy moves only the edgeListCount used entries.
        int32_t grown = v.edgeListCapacity ? 2 * v.edgeListCapacity : 6;
        auto* fresh = static_cast<int32_t*>(std::calloc(static_cast<size_t>(grown), sizeof(int32_t)));
        if (v.edgeIds) std::memcpy(fresh, v.edgeIds, sizeof(int32_t) * static_cast<size_t>(v.edgeListCount));
        std::free(v.edgeIds);
        v.edgeIds = fresh;
        v.edgeListCapacity = grown;
    }
    v.edgeIds[v.edgeListCount++] = edge;
}

int32_t edgeOtherEnd(const Mesh& mesh, int32_t vertex, int32_t edge) {
    const MeshEdge& e = mesh.edges[edge];
    // Assumes vertex is one end of the edge; for any other vertex the lo end is returned.
    return e.lo == vertex ? e.hi : e.lo;
}

int32_t vertexEdgeSlot(const Mesh& mesh, int32_t vertex, int32_t edge) {
    const MeshVertex& v = mesh.vertices[vertex];
    for (int32_t i = 0; i < v.edgeListCount; ++i)
        if (v.edgeIds[i] == edge) return i;
    return -1;
}

void applyTextureMapping(Mesh& mesh) {
    float su = mesh.repeatU, sv = mesh.repeatV;
    float signU = mesh.flipU ? -1.0f : 1.0f;
    float signV = mesh.flipV ? -1.0f : 1.0f;
    for (int32_t f = 0; f < mesh.faceCount; ++f) {
        MeshFace& face = mesh.faces[f];
        for (int k = 0; k < 3; ++k) {
            // Always computed from baseUV, so calling it again gives the same result. Example:
            // repeatU 2, offsetU 0.25, baseU 0.5 gives 1.25, and flipU makes it −1.25.
            float u = (su * face.baseUV[k][0] + mesh.offsetU) * signU;
            float v = (sv * face.baseUV[k][1] + mesh.offsetV) * signV;
            face.uv[k][0] = mesh.swapUV ? v : u;
            face.uv[k][1] = mesh.swapUV ? u : v;
        }
    }
}

Vec3 normalizeOrZero(Vec3 v) {
    float length = vec3Length(v);
    // Only an exactly zero length is caught; a tiny nonzero one still divides.
    if (length == 0.0f) return Vec3{0.0f, 0.0f, 0.0f};
    return vec3Scale(v, 1.0f / length);
}

void computeNormals(Mesh& mesh) {
    for (int32_t i = 0; i < mesh.vertexCount; ++i) mesh.vertices[i].normalSum = Vec3{0.0f, 0.0f, 0.0f};
    for (int32_t f = 0; f < mesh.faceCount; ++f) {
        MeshFace& face = mesh.faces[f];
        const int32_t* v = face.vertexIds;
        // Each face normal is normalized before summing, so every face counts equally at its
        // vertices regardless of area.
        Vec3 n = normalizeOrZero(rawNormal(mesh, v[0], v[1], v[2]));
        face.normal = n;
        face.renderNormal = mesh.flipNormals ? vec3Scale(n, -1.0f) : n;
        for (int k = 0; k < 3; ++k) {
            Vec3& sum = mesh.vertices[v[k]].normalSum;
            // Vertices sum render normals, so flipNormals reverses smooth shading too. Faces with
            // (0, 1, 0) and (1, 0, 0) sum to (1, 1, 0), a vertex normal of about (0.707, 0.707,
            // 0).
            sum = vec3Add(sum, face.renderNormal);
        }
    }
    for (int32_t i = 0; i < mesh.vertexCount; ++i)
        mesh.vertices[i].normal = normalizeOrZero(mesh.vertices[i].normalSum);
}

void buildDisplayLists(Mesh& mesh) {
    // A zero name means no list was generated for this mesh, so nothing is compiled.
    if (mesh.edgeLineList) {
        // Any earlier contents are deleted before the same name is compiled again.
        if (glIsList(mesh.edgeLineList)) glDeleteLists(mesh.edgeLineList, 1);
        glNewList(mesh.edgeLineList, GL_COMPILE);
        glBegin(GL_LINES);
        for (int32_t e = 0; e < mesh.edgeCount; ++e) {
            const Vec3& lo = mesh.vertices[mesh.edges[e].lo].position;
            const Vec3& hi = mesh.vertices[mesh.edges[e].hi].position;
            glVertex3f(lo.x, lo.y, lo.z);
            glVertex3f(hi.x, hi.y, hi.z);
        }
        glEnd();
        glEndList();
    }
    if (mesh.triangleList) {
        if (glIsList(mesh.triangleList)) glDeleteLists(mesh.triangleList, 1);
        glNewList(mesh.triangleList, GL_COMPILE);
        glBegin(GL_TRIANGLES);
        for (int32_t f = 0; f < mesh.faceCount; ++f) {
            const MeshFace& face = mesh.faces[f];
            // The face normal is set once per triangle; a smooth face (shading 2) replaces it at
            // each corner with the vertex normal.
            glNormal3f(face.renderNormal.x, face.renderNormal.y, face.renderNormal.z);
            for (int k = 0; k < 3; ++k) {
                const MeshVertex& v = mesh.vertices[face.vertexIds[k]];
                if (face.shading == 2) glNormal3f(v.normal.x, v.normal.y, v.normal.z);
                glTexCoord2f(face.uv[k][0], face.uv[k][1]);
                glVertex3f(v.position.x, v.position.y, v.position.z);
            }
        }
        glEnd();
        glEndList();
    }
}

void releaseMeshArrays(Mesh& mesh) {
    // Each vertex's edge list is freed before the vertex array holding its pointer; freeing a null
    // list (marlin) does nothing.
    for (int32_t i = 0; i < mesh.vertexCount; ++i) std::free(mesh.vertices[i].edgeIds);
    std::free(mesh.vertices);
    std::free(mesh.faces);
    std::free(mesh.edges);
    mesh.vertices = nullptr;
    mesh.faces = nullptr;
    mesh.edges = nullptr;
    mesh.vertexCount = mesh.vertexCapacity = 0;
    mesh.faceCount = mesh.faceCapacity = 0;
    mesh.edgeCount = mesh.edgeCapacity = 0;
}

void releaseModels(Model*& models, int32_t count) {
    if (!models) return;
    for (int32_t i = 0; i < count; ++i) {
        Model& model = models[i];
        for (int32_t j = 0; j < model.meshCount; ++j) {
            Mesh& mesh = model.meshes[j];
            releaseMeshArrays(mesh);
            delete[] mesh.memberIds;
            delete[] mesh.members;
            if (mesh.triangleList) glDeleteLists(mesh.triangleList, 1);
            if (mesh.edgeLineList) glDeleteLists(mesh.edgeLineList, 1);
        }
        // The two pass lists were generated as one consecutive pair, so deleting 2 from the first
        // frees both.
        if (model.passLists[0]) glDeleteLists(model.passLists[0], 2);
        delete[] model.meshes;
    }
    delete[] models;
    models = nullptr;
}
