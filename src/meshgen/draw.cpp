/*
 * Draws a model's meshes with fixed-function OpenGL. drawModel saves all attributes, sets shared
 * state and passes the meshes of the requested pass, plus every group, to drawMesh. drawMesh
 * recurses through groups, applies each mesh's row-major transform and calls its compiled display
 * lists.
 */
#include "meshgen/draw.h"

#include <GL/gl.h>

#include "format/model_format.h"
#include "meshgen/mesh.h"
#include "texgen/texture.h"

void multMatrixRowMajor(const Mat4& m) {
    float t[16];
    // Transposes: row r, column k goes to t[4k + r], the column-major order glMultMatrixf expects;
    // e.g. the row-major translation x at m[3] lands in t[12].
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) t[4 * k + r] = m.m[4 * r + k];
    glMultMatrixf(t);
}

void drawModel(const Model& model, int pass, const uint8_t colour[4]) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glDepthMask(GL_TRUE);
    // Groups pass in both passes because drawMesh filters their members by depthPass itself.
    if (pass == 1)
        for (int32_t j = 0; j < model.meshCount; ++j)
            if (model.meshes[j].depthPass || model.meshes[j].kind == MESH_GROUP) drawMesh(model.meshes[j], 1, colour);
    glDepthMask(GL_FALSE);
    if (pass == 0)
        for (int32_t j = 0; j < model.meshCount; ++j)
            if (!model.meshes[j].depthPass || model.meshes[j].kind == MESH_GROUP) drawMesh(model.meshes[j], 0, colour);
    glPopAttrib();
}

void drawMesh(const Mesh& m, int pass, const uint8_t colour[4]) {
    if (m.kind == MESH_GROUP) {
        glPushMatrix();
        multMatrixRowMajor(m.transform);
        for (int32_t k = 0; k < m.param1; ++k)
            if (m.members && m.members[k]) drawMesh(*m.members[k], pass, colour);
        glPopMatrix();
        return;
    }
    if (m.kind >= kFirstModifierKind || m.depthPass != (pass == 1)) return;
    if (m.cullEnabled)
        glEnable(GL_CULL_FACE);
    else
        glDisable(GL_CULL_FACE);
    glCullFace(m.cullFront ? GL_FRONT : GL_BACK);
    glBlendFunc(m.blendSrc, m.blendDst);
    if (m.textureOn && m.texture) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, m.texture->glName);
    } else {
        glDisable(GL_TEXTURE_2D);
    }
    glPushMatrix();
    multMatrixRowMajor(m.transform);
    float c[4];
    // Both colours are bytes, so the product is scaled by 255²: 255 × 255 gives 1.0, 128 × 255
    // about 0.502.
    for (int k = 0; k < 4; ++k) c[k] = static_cast<float>(m.colour[k] * colour[k]) / (255.0f * 255.0f);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, c);
    glColor4fv(c);
    glCallList(m.wireframe ? m.edgeLineList : m.triangleList);
    // A second, additive pass over the shaded triangles: GL_LEQUAL lets the equal depths of the
    // first pass through, and sphere-map coordinates replace the mesh's own.
    if (m.envMapOn && m.envMap) {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, m.envMap->glName);
        glDepthFunc(GL_LEQUAL);
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
        glCallList(m.triangleList);
        glPopAttrib();
    }
    glPopMatrix();
}
