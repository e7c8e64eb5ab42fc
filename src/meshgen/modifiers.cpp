/*
 * Implements the mesh modifiers and the butterfly weight table they read. A texture deform samples
 * its texture at every face corner into per-vertex colours, picks vertices through a polygon
 * selection, moves them by a colour-weighted fraction of a scale, rotation or translation, and
 * then commits the new positions. Subdivision sorts each vertex's edge ring by angle, adds one
 * vertex per edge and splits every face into four. Relax averages each vertex with its neighbours.
 * Every modifier ends by recomputing normals and rebuilding display lists.
 */
#include "meshgen/modifiers.h"

#include <cmath>
#include <vector>

#include "format/model_format.h"
#include "format/variant.h"
#include "meshgen/mesh.h"
#include "meshgen/selection.h"
#include "texgen/texture.h"

ButterflyWeights butterflyWeights;

void buildButterflyWeights() {
    // The table is cleared first, so rows 0 to 2 and every entry past a row's valence read 0. A
    // vertex of valence 2 or less therefore adds only its centre term.
    auto& w = butterflyWeights.weights;
    for (auto& row : w)
        for (float& x : row) x = 0.0f;
    // The ring weights of rows 3 and 4 each sum to 0.25, and the 0.75 centre term in
    // butterflyStencil brings the total to 1: 5/12 - 1/12 - 1/12 = 3/12.
    w[3][0] = 5.0f / 12.0f;
    w[3][1] = w[3][2] = -1.0f / 12.0f;
    w[4][0] = 0.375f;
    w[4][2] = -0.125f;
    for (int K = 5; K < kButterflyRows; ++K)
        for (int j = 0; j < K; ++j) {
            // 6.283 and 12.566 are the deliberate single-precision turns, not 2 pi and 4 pi: their
            // float values, widened, and the rest of the weight in double.
            w[K][j] = static_cast<float>((0.25 + std::cos(static_cast<double>(6.283f) * j / K) +
                                          0.5 * std::cos(static_cast<double>(12.566f) * j / K)) /
                                         K);
        }
    // Row 6, computed in the loop above, is replaced by the regular stencil. Its ring weights sum
    // to 0.5 and it gets no centre term, so with two regular ends each end receives 0.5 through
    // the other end's slot 0.
    const float regular[6] = {0.5f, 0.0625f, -0.0625f, 0.0f, -0.0625f, 0.0625f};
    for (int j = 0; j < 6; ++j) w[6][j] = regular[j];
    butterflyWeights.built = true;
}

// Each coordinate is scaled by the side length, truncated toward zero and wrapped into 0 … n-1, so
// coordinates repeat. With n = 256, u = -0.1 gives -25.6, truncated to -25 and wrapped to 231. The
// two results index a row-major n by n square with v as the row. Needs a size above 0, which
// applyTextureDeform checks.
uint32_t sampleTexel(const TextureHandle& texture, float u, float v) {
    const int32_t n = texture.size;
    auto wrap = [n](float t) {
        float scaled = static_cast<float>(n) * t;
        // Beyond the int range (or NaN) the truncation is undefined; such a coordinate reads 0.
        if (!(std::fabs(scaled) < 2147483520.0f)) return 0;
        int32_t x = static_cast<int32_t>(scaled) % n;
        while (x < 0) x += n;
        return static_cast<int>(x);
    };
    return texture.pixels[wrap(u) + n * wrap(v)];
}

void sampleVertexColours(Mesh& mesh, const TextureHandle& texture, uint8_t repeatU, uint8_t repeatV, bool flipU,
                         bool flipV, bool swapUV, float offsetU, float offsetV) {
    const uint8_t savedRepeatU = mesh.repeatU, savedRepeatV = mesh.repeatV;
    const bool savedFlipU = mesh.flipU, savedFlipV = mesh.flipV, savedSwap = mesh.swapUV;
    const float savedOffsetU = mesh.offsetU, savedOffsetV = mesh.offsetV;
    mesh.repeatU = repeatU;
    mesh.repeatV = repeatV;
    mesh.flipU = flipU;
    mesh.flipV = flipV;
    mesh.swapUV = swapUV;
    mesh.offsetU = offsetU;
    mesh.offsetV = offsetV;
    applyTextureMapping(mesh);

    // Face corners are counted per vertex, so a vertex shared by three faces ends with the mean of
    // three texels.
    std::vector<int32_t> corners(static_cast<size_t>(mesh.vertexCount), 0);
    for (int32_t i = 0; i < mesh.vertexCount; ++i)
        for (float& c : mesh.vertices[i].sampledColour) c = 0.0f;
    for (int32_t f = 0; f < mesh.faceCount; ++f) {
        const MeshFace& face = mesh.faces[f];
        for (int k = 0; k < 3; ++k) {
            uint32_t p = sampleTexel(texture, face.uv[k][0], face.uv[k][1]);
            MeshVertex& v = mesh.vertices[face.vertexIds[k]];
            // The texel is split into its four bytes, lowest first; each is scaled by the constant
            // and added to the matching channel.
            for (int b = 0; b < 4; ++b) v.sampledColour[b] += static_cast<float>((p >> (8 * b)) & 0xFF) * 0.003921569f;
            corners[static_cast<size_t>(face.vertexIds[k])] += 1;
        }
    }
    for (int32_t i = 0; i < mesh.vertexCount; ++i) {
        int32_t count = corners[static_cast<size_t>(i)];
        if (count == 0) continue;  // used by no face: colour 0, so the deform leaves it in place
        for (float& c : mesh.vertices[i].sampledColour) c /= static_cast<float>(count);
    }

    mesh.repeatU = savedRepeatU;
    mesh.repeatV = savedRepeatV;
    mesh.flipU = savedFlipU;
    mesh.flipV = savedFlipV;
    mesh.swapUV = savedSwap;
    mesh.offsetU = savedOffsetU;
    mesh.offsetV = savedOffsetV;
    applyTextureMapping(mesh);
}

// One full-strength transform is derived from M, and each vertex gets a fraction w of it. Scale
// uses the diagonal minus 1, so a diagonal of 2 with w = 0.5 multiplies a coordinate by 1.5.
// Rotation scales the angle about an axis through the origin, and translation adds w times the
// offset. w = 0 leaves a vertex in place.
void deformVertices(int32_t type, int32_t channel, const Mat4& M, Mesh& mesh, bool everyVertex) {
    Vec3 s{}, axis{}, d{};
    float angle = 0.0f;
    if (type == DEFORM_SCALE) {
        s = vec3Sub(mat4GetDiagonal(M), Vec3{1.0f, 1.0f, 1.0f});
    } else if (type == DEFORM_ROTATE) {
        mat4ToAxisAngle(M, axis, angle);
    } else if (type == DEFORM_TRANSLATE) {
        d = mat4GetTranslation(M);
    }
    for (int32_t i = 0; i < mesh.vertexCount; ++i) {
        MeshVertex& v = mesh.vertices[i];
        if (!v.selected && !everyVertex) {
            v.deformPosition = v.position;
            continue;
        }
        const float* c = v.sampledColour;
        // Channels 0 to 3 pick one sampled channel; any other value uses the mean of the first
        // three.
        float w = channel >= 0 && channel < 4 ? c[channel] : (c[0] + c[1] + c[2]) * 0.33333334f;
        const Vec3 p = v.position;
        if (type == DEFORM_SCALE) {
            v.deformPosition = Vec3{(s.x * w + 1.0f) * p.x, (s.y * w + 1.0f) * p.y, (s.z * w + 1.0f) * p.z};
        } else if (type == DEFORM_ROTATE) {
            Mat4 R;
            mat4AxisAngle(axis, angle * w, R);
            v.deformPosition = mat4TransformDirection(R, p);
        } else if (type == DEFORM_TRANSLATE) {
            v.deformPosition = vec3Add(p, vec3Scale(d, w));
        }
    }
}

// Returns without any change when the target, texture, pixels or a positive size is missing, or
// when a selection is needed and its index is out of range. All of these checks come before
// sampling. marlin always uses selection 0, and param3 is the last rule to apply.
void applyTextureDeform(const Mesh& record, Model& model, const PolygonSelection* selections, int32_t selectionCount) {
    Mesh* target = findMesh(model, record.targetId);
    if (!target || !record.texture || !record.texture->pixels || record.texture->size <= 0) return;
    const bool marlin = isMarlin();
    const int32_t selectionIndex = marlin ? 0 : record.param2;
    const bool needsSelection = record.param1 != DEFORM_SELECT_ALL;
    if (needsSelection && (selectionIndex < 0 || selectionIndex >= selectionCount)) return;

    sampleVertexColours(*target, *record.texture, record.repeatU, record.repeatV, record.flipU, record.flipV,
                        record.swapUV, record.offsetU, record.offsetV);
    bool everyVertex = false;
    // Select-all: kestrel sets every vertex's flag, while marlin passes everyVertex and leaves the
    // flags as they were.
    if (!needsSelection) {
        if (marlin)
            everyVertex = true;
        else
            for (int32_t i = 0; i < target->vertexCount; ++i) target->vertices[i].selected = 1;
    } else {
        // marlin reads the mode the other way round: 2 evaluates touching vertices.
        bool touching = marlin ? record.param1 == DEFORM_SELECT_INTERIOR : record.param1 != DEFORM_SELECT_INTERIOR;
        selectVertices(*target, selections[selectionIndex], record.param3, touching);
    }
    deformVertices(record.deformType, record.deformChannel, record.transform, *target, everyVertex);
    for (int32_t i = 0; i < target->vertexCount; ++i) target->vertices[i].position = target->vertices[i].deformPosition;
    computeNormals(*target);
    buildDisplayLists(*target);
}

// Orders each vertex's edge list by angle around its normalSum, starting from its current first
// edge, so butterflyStencil can walk the ring in order. Neighbour directions are first projected
// onto the normal's plane. Angles grow clockwise seen from the normal's side: with normal +z and
// the first neighbour along +x, a neighbour along -y gets 90 and one along +y gets 270. Valence 2
// or less is left unsorted.
void sortVertexRings(Mesh& mesh) {
    std::vector<float> angles;
    std::vector<Vec3> directions;
    for (int32_t vi = 0; vi < mesh.vertexCount; ++vi) {
        MeshVertex& v = mesh.vertices[vi];
        const int32_t K = v.edgeListCount;
        if (K <= 2) continue;
        const Vec3 n = normalizeOrZero(v.normalSum);
        directions.resize(static_cast<size_t>(K));
        angles.resize(static_cast<size_t>(K));
        for (int32_t i = 0; i < K; ++i) {
            int32_t w = edgeOtherEnd(mesh, vi, v.edgeIds[i]);
            Vec3 d = vec3Sub(mesh.vertices[w].position, v.position);
            directions[static_cast<size_t>(i)] = normalizeOrZero(vec3Sub(d, vec3Scale(n, vec3Dot(d, n))));
        }
        const Vec3 d0 = directions[0];
        angles[0] = 0.0f;
        for (int32_t i = 1; i < K; ++i) {
            const Vec3 di = directions[static_cast<size_t>(i)];
            float c = vec3Dot(di, d0);
            if (c < -1.0f) c = -1.0f;
            if (c > 1.0f) c = 1.0f;
            float angle = static_cast<float>(std::acos(static_cast<double>(c)) * 57.29747f);
            if (vec3Dot(vec3Cross(di, d0), n) < 0.0f) angle = 360.0f - angle;
            angles[static_cast<size_t>(i)] = angle;
        }
        // A selection sort that swaps edge ids along with angles; because of <=, the last of
        // several equal angles is placed first.
        for (int32_t i = 0; i < K; ++i) {
            int32_t best = i;
            for (int32_t k = i; k < K; ++k)
                if (angles[static_cast<size_t>(k)] <= angles[static_cast<size_t>(best)]) best = k;
            std::swap(angles[static_cast<size_t>(i)], angles[static_cast<size_t>(best)]);
            std::swap(v.edgeIds[i], v.edgeIds[best]);
        }
    }
}

// Adds this end's share to q: the K ring neighbours weighted by row K, walking the sorted ring
// from the split edge's slot so weight 0 falls on the other end. It also adds 0.75 times the
// vertex itself unless the vertex is regular. Above valence 256 the ring terms are skipped.
void butterflyStencil(const Mesh& mesh, int32_t vertex, int32_t start, Vec3& q) {
    const MeshVertex& v = mesh.vertices[vertex];
    const int32_t K = v.edgeListCount;
    if (start < 0) start = 0;  // the edge is always in both end lists; this only keeps a bad mesh in bounds
    if (K < kButterflyRows) {
        const float* row = butterflyWeights.weights[K];
        for (int32_t i = 0; i < K; ++i) {
            int32_t other = edgeOtherEnd(mesh, vertex, v.edgeIds[(start + i) % K]);
            q = vec3Add(q, vec3Scale(mesh.vertices[other].position, row[i]));
        }
    }
    if (K != 6) q = vec3Add(q, vec3Scale(v.position, 0.75f));
}

// Stencils are chosen by regularity. Two regular ends sum both regular stencils, and an irregular
// end paired with a regular one uses only the irregular end's stencil. Two irregular ends average
// both stencils.
Vec3 butterflyPoint(const Mesh& mesh, int32_t e) {
    const MeshEdge& edge = mesh.edges[e];
    const int32_t sa = vertexEdgeSlot(mesh, edge.lo, e), sb = vertexEdgeSlot(mesh, edge.hi, e);
    const bool loRegular = mesh.vertices[edge.lo].edgeListCount == 6;
    const bool hiRegular = mesh.vertices[edge.hi].edgeListCount == 6;
    Vec3 q{0.0f, 0.0f, 0.0f};
    if (loRegular == hiRegular) {
        butterflyStencil(mesh, edge.lo, sa, q);
        butterflyStencil(mesh, edge.hi, sb, q);
        if (!loRegular) q = vec3Scale(q, 0.5f);
    } else if (loRegular) {
        butterflyStencil(mesh, edge.hi, sb, q);
    } else {
        butterflyStencil(mesh, edge.lo, sa, q);
    }
    return q;
}

// Adds one vertex per edge, with uv 0, and records its index. Positions are read from the original
// vertices' edge rings, which are only cleared later in rebuildFaces. Edges are visited from last
// to first, which fixes the order of the new vertices.
void createEdgeVertices(Mesh& mesh, int32_t* newVertexOfEdge, bool linear) {
    for (int32_t e = mesh.edgeCount - 1; e >= 0; --e) {
        Vec3 p;
        if (linear) {
            const MeshEdge& edge = mesh.edges[e];
            p = vec3Scale(vec3Add(mesh.vertices[edge.lo].position, mesh.vertices[edge.hi].position), 0.5f);
        } else {
            p = butterflyPoint(mesh, e);
        }
        newVertexOfEdge[e] = addVertex(mesh, p.x, p.y, p.z, 0.0f, 0.0f);
    }
}

// The edge table and every edge list are cleared so the split faces rebuild connectivity from
// scratch. Each face a, b, c then adds three corner faces and reuses its own slot for the centre
// face mab, mbc, mac. F is taken before the loop, so appended faces are not split again. Side
// edges 0, 1 and 2 are ab, ac and bc, and the centre face's new edges keep that order.
void rebuildFaces(Mesh& mesh, const int32_t* newVertexOfEdge, bool linear) {
    mesh.edgeCount = 0;
    for (int32_t i = 0; i < mesh.vertexCount; ++i) mesh.vertices[i].edgeListCount = 0;
    const int32_t F = mesh.faceCount;
    for (int32_t f = F - 1; f >= 0; --f) {
        const MeshFace old = mesh.faces[f];  // a copy: adding faces may move the array
        const int32_t a = old.vertexIds[0], b = old.vertexIds[1], c = old.vertexIds[2];
        const int32_t mab = newVertexOfEdge[old.sideEdges[0]];
        const int32_t mac = newVertexOfEdge[old.sideEdges[1]];
        const int32_t mbc = newVertexOfEdge[old.sideEdges[2]];
        const float* ta = old.baseUV[0];
        const float* tb = old.baseUV[1];
        const float* tc = old.baseUV[2];
        // Child coordinates are midpoints of the parent's baseUV, so a parent running from u 0 to
        // 1 along ab gives the new ab vertex u 0.5.
        const float tab[2] = {(ta[0] + tb[0]) / 2, (ta[1] + tb[1]) / 2};
        const float tbc[2] = {(tb[0] + tc[0]) / 2, (tb[1] + tc[1]) / 2};
        const float tca[2] = {(tc[0] + ta[0]) / 2, (tc[1] + ta[1]) / 2};
        const uint8_t s = linear ? old.shading : 2;
        addFaceShadedUV(mesh, a, mab, mac, s, ta[0], ta[1], tab[0], tab[1], tca[0], tca[1]);
        addFaceShadedUV(mesh, b, mbc, mab, s, tb[0], tb[1], tbc[0], tbc[1], tab[0], tab[1]);
        addFaceShadedUV(mesh, c, mac, mbc, s, tc[0], tc[1], tca[0], tca[1], tbc[0], tbc[1]);
        MeshFace& centre = mesh.faces[f];
        centre.vertexIds[0] = mab;
        centre.vertexIds[1] = mbc;
        centre.vertexIds[2] = mac;
        const float uv[3][2] = {{tab[0], tab[1]}, {tbc[0], tbc[1]}, {tca[0], tca[1]}};
        for (int k = 0; k < 3; ++k) {
            centre.baseUV[k][0] = uv[k][0];
            centre.baseUV[k][1] = uv[k][1];
        }
        centre.shading = s;
        centre.sideEdges[0] = findOrAddEdge(mesh, mab, mbc, f);
        centre.sideEdges[1] = findOrAddEdge(mesh, mab, mac, f);
        centre.sideEdges[2] = findOrAddEdge(mesh, mbc, mac, f);
    }
}

// The edge-to-vertex map is sized before any vertex is added. Rings are sorted even for a linear
// step, which never reads them. Example: the 14-vertex, 24-face cube has 36 edges, so one step
// gives 50 vertices and 96 faces.
void subdivide(Mesh& mesh, bool linear) {
    if (!linear && !butterflyWeights.built) buildButterflyWeights();
    std::vector<int32_t> newVertexOfEdge(static_cast<size_t>(mesh.edgeCount), -1);
    sortVertexRings(mesh);
    createEdgeVertices(mesh, newVertexOfEdge.data(), linear);
    rebuildFaces(mesh, newVertexOfEdge.data(), linear);
    applyTextureMapping(mesh);
    computeNormals(mesh);
    buildDisplayLists(mesh);
}

// New positions go to a buffer first so every vertex averages its neighbours' old positions.
// Example: a vertex at 0 with four neighbours at 1 moves to (0 + 4) / 6, about 0.667. A vertex
// with no edges stays put.
void relax(Mesh& mesh) {
    std::vector<Vec3> moved(static_cast<size_t>(mesh.vertexCount));
    for (int32_t i = 0; i < mesh.vertexCount; ++i) {
        const MeshVertex& v = mesh.vertices[i];
        Vec3 sum = vec3Scale(v.position, 2.0f);
        for (int32_t k = 0; k < v.edgeListCount; ++k)
            sum = vec3Add(sum, mesh.vertices[edgeOtherEnd(mesh, i, v.edgeIds[k])].position);
        moved[static_cast<size_t>(i)] = vec3Scale(sum, 1.0f / static_cast<float>(v.edgeListCount + 2));
    }
    for (int32_t i = 0; i < mesh.vertexCount; ++i) mesh.vertices[i].position = moved[static_cast<size_t>(i)];
    computeNormals(mesh);
    buildDisplayLists(mesh);
}
