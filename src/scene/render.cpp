/*
 * Each world event is handled in two steps. updateRenderWorld evaluates the camera into the
 * scene's lastCamera, poses the world at the clip time and then poses nested instances.
 * drawRenderWorld then sets the viewport and projection from that camera, draws the object tree
 * and draws the particles. The tree is walked recursively by parent, each object's transform
 * pushed around its children, at top level with pass 1 and then pass 0, and instances are reposed
 * from their nested clip as they are reached. poseInstances repeats that traversal, so update
 * leaves the instances as drawing will.
 */
#include "scene/render.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "format/event_contract.h"
#include "format/model_format.h"
#include "format/variant.h"
#include "format/world_format.h"
#include "meshgen/draw.h"
#include "meshgen/mesh.h"
#include "platform/screen.h"
#include "scene/particles.h"
#include "scene/world.h"
#include "texgen/texture.h"

namespace {

void evaluateCamera(const WorldCamera& cam, float t, CameraState& s) {
    const Curve* c = cam.curves;
    // Up and fov are reset on every evaluation. fov stays 45 unless its curve has keys, while roll
    // evaluates to 0 when its curve is empty.
    s.up = Vec3{0.0f, 1.0f, 0.0f};
    s.fov = 45.0f;
    s.eye = Vec3{evaluateCurve(c[CAM_EYE_X], t), evaluateCurve(c[CAM_EYE_Y], t), evaluateCurve(c[CAM_EYE_Z], t)};
    s.target = Vec3{evaluateCurve(c[CAM_TARGET_X], t), evaluateCurve(c[CAM_TARGET_Y], t),
                    evaluateCurve(c[CAM_TARGET_Z], t)};
    if (c[CAM_FOV].keyCount) s.fov = evaluateCurve(c[CAM_FOV], t);
    s.roll = evaluateCurve(c[CAM_ROLL], t);
}

}  // namespace


void poseWorld(World& w, int32_t clip, float t) {
    // An out-of-range clip leaves every object where it was.
    if (clip < 0 || clip >= w.clipCount) return;
    const bool full = !isMarlin();  // marlin animates no colour and has no world instances
    for (int32_t k = 0; k < w.objectCount; ++k) {
        WorldObject& o = w.objects[k];
        const Curve* cv = o.clips[clip].curves;
        poseObjectTransform(o, cv, t);
        if (!full) continue;
        // Fields whose curves have no keys keep their current values rather than becoming 0.
        if (cv[CLIP_SUB_CLIP].keyCount) o.subClip = curveValueToInt(evaluateCurve(cv[CLIP_SUB_CLIP], t));
        if (cv[CLIP_SUB_TIME].keyCount) o.subTime = evaluateCurve(cv[CLIP_SUB_TIME], t);
        for (int i = 0; i < 4; ++i)
            if (cv[CLIP_COLOUR_R + i].keyCount)
                o.colour[i] = static_cast<uint8_t>(curveValueToInt(evaluateCurve(cv[CLIP_COLOUR_R + i], t)) & 0xFF);
    }
    // World transforms are updated only after the first loop has posed every object; emitters and
    // effectors are skipped.
    for (int32_t k = 0; k < w.objectCount; ++k)
        if (!objectIsEmitter(w.objects[k].kind) && !objectIsEffector(w.objects[k].kind))
            updateObjectTransform(w.objects[k]);
}

namespace {

// The posing that drawing the object tree does, in the same order, without drawing: each world
// instance is posed from its object's nested clip just before it is drawn, once per pass, so what
// an instance world holds after a frame is its last instance's pose.
void poseInstances(World& w, bool nested, int pass);

void poseInstanceTree(World& w, int32_t parent, int pass) {
    for (int32_t k = 0; k < w.objectCount; ++k) {
        WorldObject& o = w.objects[k];
        if (o.parent != parent) continue;
        if (o.kind == OBJ_WORLD && o.instance) {
            // The instance is posed from this object's subClip and subTime before its own
            // instances, the order drawObjectTree meets them in.
            playNestedClip(*o.instance, o.subClip, o.subTime);
            poseInstances(*o.instance, true, pass);
        }
        poseInstanceTree(w, o.id, pass);
    }
}

void poseInstances(World& w, bool nested, int pass) {
    if (!nested) {
        // At top level the tree is posed twice, pass 1 then pass 0, as renderWorld draws it;
        // nested worlds take the caller's pass once.
        poseInstanceTree(w, -1, 1);
        pass = 0;
    }
    poseInstanceTree(w, -1, pass);
}

}  // namespace

void updateRenderWorld(const EventFrame* frame, void* params, const RenderContext& context) {
    SceneState& scene = *context.scene;
    const WorldEventParams& r = *static_cast<const WorldEventParams*>(params);
    if (!r.world) return;
    World& w = *r.world;
    const float p = frame->progress;
    // Both times move linearly with the frame's progress: camera time 0 to 10 at progress 0.25
    // gives 2.5.
    const float cameraTime = lerp(r.cameraTimeFrom, r.cameraTimeTo, p);
    const float clipTime = lerp(r.clipTimeFrom, r.clipTimeTo, p);

    // A camera index past the world's cameras is outside the data; it keeps the last camera.
    if (r.cameraIndex >= 0 && r.cameraIndex < w.cameraCount && w.cameras[r.cameraIndex].curves[CAM_EYE_X].keyCount)
        evaluateCamera(w.cameras[r.cameraIndex], cameraTime, scene.lastCamera);
    // The screen axes are what particle drawing reads; kept with the camera in the playback state.
    setCameraAxes(scene.lastCamera);
    if (w.clipCount != 0) poseWorld(w, r.clipIndex, clipTime);
    // marlin has no world instances.
    if (!isMarlin()) poseInstances(w, false, 0);
}

void drawRenderWorld(const EventFrame* frame, void* params, const RenderContext& context) {
    const WorldEventParams& r = *static_cast<const WorldEventParams*>(params);
    if (!r.world) return;
    World& w = *r.world;
    CameraState& camera = context.scene->lastCamera;
    glLoadIdentity();
    // The frame's bottom, counted from the top, becomes GL's y from the bottom edge. The width
    // counts right inclusively (+1), and the height is bottom - top.
    glViewport(frame->left, screen.screenHeight - frame->bottom, frame->right - frame->left + 1,
               frame->bottom - frame->top);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // setUpCamera also refreshes right and down, which drawParticles reads right after.
    setUpCamera(camera, static_cast<float>(frame->right - frame->left) / static_cast<float>(frame->bottom - frame->top));
    renderWorld(w, false, 0);
    drawParticles(w, camera, r.clipIndex, *context.particleQuads);
}

namespace {

// The up vector turned by the roll about the viewing direction.
Vec3 rolledUp(const CameraState& s) {
    Mat4 roll;
    // up is rotated about the normalised view direction by roll, scaled by kRollToRadians.
    mat4AxisAngle(vec3Normalize(vec3Sub(s.target, s.eye)), s.roll * kRollToRadians, roll);
    return mat4TransformPoint(roll, s.up);
}

}  // namespace

void setCameraAxes(CameraState& s) {
    const Vec3 view = vec3Sub(s.target, s.eye);
    // right is view × rolled up, and down is view × right, so down is perpendicular to both view
    // and right; both are normalised.
    s.right = vec3Normalize(vec3Cross(view, rolledUp(s)));
    s.down = vec3Normalize(vec3Cross(view, s.right));
}

void setUpCamera(CameraState& s, float aspect) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The near and far planes are fixed at 0.1 and 2000.
    gluPerspective(s.fov, aspect, 0.1, 2000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const Vec3 up = rolledUp(s);
    gluLookAt(s.eye.x, s.eye.y, s.eye.z, s.target.x, s.target.y, s.target.z, up.x, up.y, up.z);
    setCameraAxes(s);
}

void applyLights(const World& w) {
    glEnable(GL_LIGHTING);
    for (const WorldLight& l : w.lights) {
        if (!l.enabled) continue;
        const GLenum light = l.glLight;
        glEnable(light);
        glLightfv(light, GL_AMBIENT, l.ambient);
        glLightfv(light, GL_DIFFUSE, l.diffuse);
        // Specular takes the diffuse colour.
        glLightfv(light, GL_SPECULAR, l.diffuse);
        glLightfv(light, GL_POSITION, l.position);
        glLightfv(light, GL_SPOT_DIRECTION, l.spotDirection);
        glLightf(light, GL_SPOT_EXPONENT, l.spotExponent);
        glLightf(light, GL_SPOT_CUTOFF, l.spotCutoff);
        glLightf(light, GL_CONSTANT_ATTENUATION, l.attenuation[0]);
        glLightf(light, GL_LINEAR_ATTENUATION, l.attenuation[1]);
        glLightf(light, GL_QUADRATIC_ATTENUATION, l.attenuation[2]);
    }
}

void renderWorld(World& w, bool nested, int pass) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    if (!nested) {
        applyLights(w);
        // At top level the lights come first, then every object with pass 1, then pass 0. A nested
        // world draws only the caller's pass, inside its own attribute push.
        drawObjectTree(w, -1, 1);
        pass = 0;
    }
    drawObjectTree(w, -1, pass);
    glPopAttrib();
}

void drawObjectTree(World& w, int32_t parent, int pass) {
    const bool marlin = isMarlin();
    for (int32_t k = 0; k < w.objectCount; ++k) {
        WorldObject& o = w.objects[k];
        if (o.parent != parent) continue;
        glPushMatrix();
        multMatrixRowMajor(o.transform);
        if (o.kind == OBJ_MODEL && o.model) {
            const Model& model = *o.model;
            if (marlin) {
                // Compiled at load: list 0 holds the depth-writing pass, list 1 the other.
                const uint32_t list = model.passLists[pass == 1 ? 0 : 1];
                if (list) glCallList(list);
            } else {
                // The colour that poseWorld animates is passed through to drawModel.
                drawModel(model, pass, o.colour);
            }
        } else if (o.kind == OBJ_WORLD && o.instance && !marlin) {
            World& instance = *o.instance;
            playNestedClip(instance, o.subClip, o.subTime);
            renderWorld(instance, true, pass);
        }
        // When isMarlin() holds, children are matched against the array index k; otherwise against
        // the object's id.
        drawObjectTree(w, marlin ? k : o.id, pass);
        glPopMatrix();
    }
}

