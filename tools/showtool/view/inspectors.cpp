/*
 * Draws ImGui inspector windows for a show's textures, models, worlds and song; each is drawn when
 * its flag in Inspectors is set, with show time t. The texture window re-runs the texture build
 * through an observer that uploads each step's layer as a GL texture. The model window renders a
 * turning preview into an offscreen framebuffer on every draw. The world and song windows only
 * read project and scene state. All GL calls need a current context, and the GL objects kept in
 * Inspectors are freed by releaseInspectorImages.
 */
#include "view/inspectors.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "format/event_contract.h"
#include "format/events.h"
#include "format/model_format.h"
#include "format/world_format.h"
#include "format/texture_ops.h"
#include "imgui.h"
#include "load/project.h"
#include "math/crt_random.h"
#include "meshgen/draw.h"
#include "meshgen/mesh.h"
#include "project/stream.h"
#include "scene/curve.h"
#include "scene/render.h"
#include "scene/world.h"

namespace viewer {

namespace {

// Edge in pixels of the square preview framebuffer and texture, and also the size at which the
// preview is shown.
constexpr int32_t kPreviewSize = 256;
// Thumbnail edge in pixels; the final layers are shown at half this.
constexpr float kThumb = 96.0f;
// A full turn takes 360 / 0.8 = 450 preview passes.
constexpr float kTurnPerPass = 0.8f;  // degrees a drawn pass

// ImGui takes an opaque texture id, so the GL name is widened through intptr_t.
ImTextureID imguiTexture(uint32_t name) { return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(name)); }

// Uploads a size x size image and returns a new texture name that the caller owns. Texture and
// pixel-store state are pushed, so the caller's binding and unpack settings come back unchanged.
uint32_t uploadImage(const uint32_t* pixels, int32_t size) {
    glPushAttrib(GL_TEXTURE_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Tight packing with no row-length override lets the pixels be read as one contiguous block,
    // whatever the caller had set.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // The workspace's pixels are RGBA bytes in memory order, as the PNG writer takes them.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glPopClientAttrib();
    glPopAttrib();
    return name;
}

// Zero names are skipped; the vector is emptied so the same names are never deleted twice.
void releaseImages(std::vector<InspectorImage>& images) {
    for (InspectorImage& image : images)
        if (image.texture) glDeleteTextures(1, &image.texture);
    images.clear();
}

// --- Textures ----------------------------------------------------------------------------------

struct StepCapture {
    // Index of the program whose steps are kept; every other program's callbacks are ignored.
    int32_t program = 0;
    // Points into the Inspectors so the callbacks can append to its step images.
    std::vector<InspectorImage>* steps = nullptr;
    // Points into the Inspectors so the callbacks can append to its end-of-program layer images.
    std::vector<InspectorImage>* layers = nullptr;
};

// Each operator step of the chosen program becomes one image, made from the layer the step wrote
// (`target`).
void onStep(void* user, int index, int, int32_t opcode, int32_t target, int32_t size, uint32_t* const* layers) {
    auto& capture = *static_cast<StepCapture*>(user);
    if (index != capture.program) return;
    InspectorImage image{uploadImage(layers[target], size), size, opcode, target};
    capture.steps->push_back(image);
}

// At the end of the chosen program every layer is uploaded; opcode -1 marks these images as layers
// rather than steps.
void onProgram(void* user, int index, int32_t, int32_t size, uint32_t* const* layers) {
    auto& capture = *static_cast<StepCapture*>(user);
    if (index != capture.program) return;
    for (int n = 0; n < kTextureLayerCount; ++n) capture.layers->push_back({uploadImage(layers[n], size), size, -1, n});
}

// Runs the texture section again with nothing made for GL, keeping program `program`'s steps. The
// generator's state is the show's (particles draw from it), so it is put back afterwards.
void runProgramSteps(Inspectors& in, const InspectedShow& show) {
    // Old images are freed first so repeated runs do not pile up textures.
    releaseImages(in.steps);
    releaseImages(in.layers);
    // The program that was run is recorded so the label stays right if the input field changes
    // later.
    in.shownProgram = in.program;
    const uint32_t randomState = crtRandState();
    StepCapture capture{in.program, &in.steps, &in.layers};
    TextureObserver observer;
    observer.stepDone = onStep;
    observer.programDone = onProgram;
    observer.user = &capture;
    TextureBuildSettings settings = show.textureSettings;
    // No GL textures are made and no progress is reported; the built textures are released right
    // after, and only the observer's images remain.
    settings.createGlTextures = false;
    settings.progress = nullptr;
    // The cursor starts at the beginning of the main stream, so the whole texture section runs
    // again, not just the chosen program.
    StreamCursor cursor(show.mainStream.data(), show.mainStream.size());
    TextureHandle* head = nullptr;
    buildTexturesObserved(cursor, settings, head, observer);
    releaseTextures(head);
    crtSrand(randomState);
}

void drawTextureInspector(Inspectors& in, const InspectedShow& show) {
    ImGui::SetNextWindowSize(ImVec2(460.0f, 420.0f), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowPos(ImVec2(10.0f, 10.0f), ImGuiCond_FirstUseEver);
    if (!ImGui::Begin("Textures (T)", &in.textures)) {
        ImGui::End();
        return;
    }
    // The stream's first byte is read as the program count; an empty stream gives 0, and then the
    // run button does nothing.
    const int32_t programs = show.mainStream.empty() ? 0 : show.mainStream[0];
    ImGui::SetNextItemWidth(110.0f);
    ImGui::InputInt("program", &in.program);
    // With 0 programs the range is [0, max(-1, 0)] = [0, 0].
    in.program = std::clamp(in.program, 0, std::max(programs - 1, 0));
    ImGui::SameLine();
    if (ImGui::Button("Run its steps") && programs > 0) runProgramSteps(in, show);
    ImGui::SameLine();
    ImGui::Text("of %d", programs);
    // Steps appear only after a run has produced some.
    if (in.shownProgram >= 0 && !in.steps.empty()) {
        ImGui::Text("program %d, step by step (the layer each operator wrote):", in.shownProgram);
        for (size_t i = 0; i < in.steps.size(); ++i) {
            const InspectorImage& s = in.steps[i];
            ImGui::BeginGroup();
            ImGui::Image(imguiTexture(s.texture), ImVec2(kThumb, kThumb));
            ImGui::Text("%zu: op %d > L%d", i, s.opcode, s.target);
            ImGui::EndGroup();
            // Four to a row: for example, after image i = 3, (3 + 1) % 4 == 0 starts a new row,
            // and no SameLine follows the last image.
            if ((i + 1) % 4 != 0 && i + 1 < in.steps.size()) ImGui::SameLine();
        }
        ImGui::TextUnformatted("its eight layers at the end:");
        for (size_t i = 0; i < in.layers.size(); ++i) {
            ImGui::Image(imguiTexture(in.layers[i].texture), ImVec2(kThumb * 0.5f, kThumb * 0.5f));
            if (i + 1 < in.layers.size()) ImGui::SameLine();
        }
    }
    ImGui::Separator();
    int shown = 0;
    // Walks the project's linked list of built textures and shows each by its GL name.
    for (const TextureHandle* t = show.project->textures; t; t = t->next) {
        ImGui::BeginGroup();
        ImGui::Image(imguiTexture(t->glName), ImVec2(kThumb, kThumb));
        ImGui::Text("%d.%d %d", t->id, t->subId, t->size);
        ImGui::EndGroup();
        if (++shown % 4 != 0 && t->next) ImGui::SameLine();
    }
    ImGui::End();
}

// --- Models ------------------------------------------------------------------------------------

void meshCounts(const Model& model, int64_t& vertices, int64_t& faces) {
    // Counts every mesh slot, modifier kinds included, unlike modelBounds.
    vertices = faces = 0;
    for (int32_t j = 0; j < model.meshCount; ++j) {
        vertices += model.meshes[j].vertexCount;
        faces += model.meshes[j].faceCount;
    }
}

// The centre and radius of the model's vertices placed by their meshes' transforms.
void modelBounds(const Model& model, Vec3& centre, float& radius) {
    // The sentinels give way to the first vertex seen; `any` tells whether there was one.
    Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    bool any = false;
    for (int32_t j = 0; j < model.meshCount; ++j) {
        const Mesh& m = model.meshes[j];
        // Meshes of modifier kinds contribute no vertices to the bounds.
        if (m.kind >= kFirstModifierKind) continue;
        const float* t = m.transform.m;
        for (int32_t i = 0; i < m.vertexCount; ++i) {
            const Vec3& p = m.vertices[i].position;
            // The transform is read as a row-major 3x4 matrix: the rotation comes from elements
            // 0-2, 4-6 and 8-10, and the translation from elements 3, 7 and 11.
            const Vec3 q{t[0] * p.x + t[1] * p.y + t[2] * p.z + t[3], t[4] * p.x + t[5] * p.y + t[6] * p.z + t[7],
                         t[8] * p.x + t[9] * p.y + t[10] * p.z + t[11]};
            lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
            hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
            any = true;
        }
    }
    // Without vertices a unit sphere at the origin still gives the camera a usable distance.
    if (!any) {
        centre = {0, 0, 0};
        radius = 1.0f;
        return;
    }
    centre = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    const Vec3 d{hi.x - centre.x, hi.y - centre.y, hi.z - centre.z};
    // The radius is half the box diagonal, for example sqrt(3) ≈ 1.73 for a box from -1 to 1 on
    // every axis. The floor keeps the near plane above zero.
    radius = std::max(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 1e-3f);
}

// Renders the model turning into the preview's framebuffer and copies it into the preview texture.
void renderPreview(Inspectors& in, const Model& model, const FramebufferFunctions& fb) {
    // The framebuffer and texture are made on first use; on failure the partial frame is deleted
    // and the default framebuffer rebound.
    if (!in.previewFrame.framebuffer) {
        if (!createRenderbufferFrame(fb, kPreviewSize, kPreviewSize, in.previewFrame)) {
            deleteRenderbufferFrame(fb, in.previewFrame);
            fb.bindFramebuffer(GL_FRAMEBUFFER, 0);
            return;
        }
        glPushAttrib(GL_TEXTURE_BIT);
        glGenTextures(1, &in.previewTexture);
        glBindTexture(GL_TEXTURE_2D, in.previewTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // The texture is allocated without data; every pass fills it by copying from the
        // framebuffer.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kPreviewSize, kPreviewSize, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        glPopAttrib();
    }
    Vec3 centre;
    float radius = 1.0f;
    modelBounds(model, centre, radius);
    fb.bindFramebuffer(GL_FRAMEBUFFER, in.previewFrame.framebuffer);
    // Pushing all attribute state and saving the matrix mode lets the caller's GL state come back
    // after drawing.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glViewport(0, 0, kPreviewSize, kPreviewSize);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.12f, 0.12f, 0.15f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // The near and far planes scale with the radius. For radius 2 they are 0.1 and 20, while the
    // eye sits 6 from the centre.
    gluPerspective(40.0, 1.0, radius * 0.05, radius * 10.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Read in reverse, the matrices move the model's centre to the origin, turn it about y by
    // `turn`, tilt it 20 degrees, then push it 3 radii away.
    glTranslatef(0.0f, 0.0f, -radius * 3.0f);
    glRotatef(20.0f, 1.0f, 0.0f, 0.0f);
    glRotatef(in.turn, 0.0f, 1.0f, 0.0f);
    glTranslatef(-centre.x, -centre.y, -centre.z);
    const float lightPosition[4] = {0.3f, 0.6f, 1.0f, 0.0f};  // from over the viewer's shoulder
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
    if (in.wireframe) glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    const uint8_t white[4] = {255, 255, 255, 255};
    drawModel(model, 1, white);
    drawModel(model, 0, white);
    glBindTexture(GL_TEXTURE_2D, in.previewTexture);
    // This copies from the preview framebuffer, which is still bound, so it must come before the
    // framebuffer is unbound.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, kPreviewSize, kPreviewSize);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(static_cast<GLenum>(mode));
    glPopClientAttrib();
    glPopAttrib();
    fb.bindFramebuffer(GL_FRAMEBUFFER, 0);
    // fmod keeps the angle in [0, 360).
    in.turn = std::fmod(in.turn + kTurnPerPass, 360.0f);
}

void drawModelInspector(Inspectors& in, const InspectedShow& show, const FramebufferFunctions& fb) {
    ImGui::SetNextWindowSize(ImVec2(520.0f, 330.0f), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowPos(ImVec2(250.0f, 20.0f), ImGuiCond_FirstUseEver);
    if (!ImGui::Begin("Models (M)", &in.models)) {
        ImGui::End();
        return;
    }
    const ShowProject& project = *show.project;
    // Fixed-width scrolling list of models, each labelled with its face and vertex totals.
    ImGui::BeginChild("##modellist", ImVec2(220.0f, 0.0f), true);
    for (int32_t i = 0; i < project.modelCount; ++i) {
        int64_t vertices = 0, faces = 0;
        meshCounts(project.models[i], vertices, faces);
        char label[96];
        std::snprintf(label, sizeof label, "model %d: %lld f, %lld v", project.models[i].id,
                      static_cast<long long>(faces), static_cast<long long>(vertices));
        if (ImGui::Selectable(label, in.model == i)) in.model = i;
    }
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginGroup();
    // Guards against a selection beyond this project's model count.
    if (in.model < project.modelCount) {
        const Model& model = project.models[in.model];
        int64_t vertices = 0, faces = 0;
        meshCounts(model, vertices, faces);
        ImGui::Text("model %d: %d mesh slots, %lld faces, %lld vertices", model.id, model.meshCount,
                    static_cast<long long>(faces), static_cast<long long>(vertices));
        ImGui::Checkbox("wireframe", &in.wireframe);
        // The preview is rendered on every draw of the window, so it advances one turn step each
        // time.
        renderPreview(in, model, fb);
        if (in.previewTexture)
            // The texture holds GL's rows bottom first: drawn with v from 1 to 0.
            ImGui::Image(imguiTexture(in.previewTexture), ImVec2(kPreviewSize, kPreviewSize), ImVec2(0, 1), ImVec2(1, 0));
    }
    ImGui::EndGroup();
    ImGui::End();
}

// --- Worlds ------------------------------------------------------------------------------------

const char* objectKindName(int32_t kind) {
    // Indexed by object kind; kinds outside the table show "?".
    static constexpr const char* kNames[] = {"node",         "model",           "world",           "ball emitter", "box emitter",
                                             "ring emitter", "plane effector", "sphere effector", "force effector"};
    return kind >= 0 && kind < static_cast<int32_t>(std::size(kNames)) ? kNames[kind] : "?";
}

// The eye of camera `index` of `world` at show time t, when a RenderWorld event looks through it
// then: its curves at the event's camera time, as the event evaluates them.
bool cameraEyeNow(const ShowProject& project, const World& world, int32_t index, int32_t t, Vec3& eye) {
    // Uses the first RenderWorld event that covers t and looks through this camera. Progress is
    // linear from the event's start to its end: start 1000, end 3000 and t 1500 give 0.25, so
    // camera times 0 to 8 give time 2.
    for (int32_t i = 0; i < project.eventCount; ++i) {
        const TimelineEvent& e = project.events[i];
        if (e.type != static_cast<int32_t>(EventType::RenderWorld) || t < e.start || t > e.end || !e.params) continue;
        const auto& p = *static_cast<const WorldEventParams*>(e.params);
        if (p.world != &world || p.cameraIndex != index) continue;
        const float progress = static_cast<float>(static_cast<double>(t - e.start) / static_cast<double>(e.end - e.start));
        const float time = p.cameraTimeFrom + (p.cameraTimeTo - p.cameraTimeFrom) * progress;
        const Curve* c = world.cameras[index].curves;
        eye = Vec3{evaluateCurve(c[CAM_EYE_X], time), evaluateCurve(c[CAM_EYE_Y], time), evaluateCurve(c[CAM_EYE_Z], time)};
        return true;
    }
    return false;
}

void drawWorldInspector(Inspectors& in, const InspectedShow& show, int32_t t) {
    ImGui::SetNextWindowSize(ImVec2(460.0f, 380.0f), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowPos(ImVec2(30.0f, 60.0f), ImGuiCond_FirstUseEver);
    if (!ImGui::Begin("Worlds (W)", &in.worlds)) {
        ImGui::End();
        return;
    }
    // The camera last used by the scene, that is, what was drawn most recently.
    const CameraState& c = show.scene->lastCamera;
    ImGui::Text("camera now: eye %.2f %.2f %.2f  target %.2f %.2f %.2f  fov %.1f", c.eye.x, c.eye.y, c.eye.z,
                c.target.x, c.target.y, c.target.z, c.fov);
    const ShowProject& project = *show.project;
    for (int32_t w = 0; w < project.worldCount; ++w) {
        const World& world = project.worlds[w];
        // Pushing an ID keeps identical labels in different worlds from clashing in ImGui.
        ImGui::PushID(w);
        if (ImGui::TreeNode("##world", "world %d: %d objects, %d cameras", world.id, world.objectCount,
                            world.cameraCount)) {
            for (int32_t k = 0; k < world.cameraCount; ++k) {
                Vec3 eye;
                if (cameraEyeNow(project, world, k, t, eye))
                    ImGui::Text("camera %d: eye %.2f %.2f %.2f", world.cameras[k].id, eye.x, eye.y, eye.z);
                else
                    ImGui::Text("camera %d: not looked through now", world.cameras[k].id);
            }
            if (ImGui::BeginTable("##objects", 4, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
                ImGui::TableSetupColumn("object");
                ImGui::TableSetupColumn("kind");
                ImGui::TableSetupColumn("parent");
                ImGui::TableSetupColumn("position (as last drawn)");
                ImGui::TableHeadersRow();
                for (int32_t i = 0; i < world.objectCount; ++i) {
                    const WorldObject& o = world.objects[i];
                    ImGui::TableNextRow();
                    ImGui::TableNextColumn();
                    ImGui::Text("%d", o.id);
                    ImGui::TableNextColumn();
                    ImGui::TextUnformatted(objectKindName(o.kind));
                    ImGui::TableNextColumn();
                    ImGui::Text("%d", o.parent);
                    ImGui::TableNextColumn();
                    ImGui::Text("%8.2f %8.2f %8.2f", o.position.x, o.position.y, o.position.z);
                }
                ImGui::EndTable();
            }
            ImGui::TreePop();
        }
        ImGui::PopID();
    }
    ImGui::End();
}

// --- The song ----------------------------------------------------------------------------------

void drawSongInspector(Inspectors& in, const InspectedShow& show, int32_t t) {
    ImGui::SetNextWindowSize(ImVec2(620.0f, 420.0f), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowPos(ImVec2(150.0f, 40.0f), ImGuiCond_FirstUseEver);
    if (!ImGui::Begin("Song (S)", &in.song)) {
        ImGui::End();
        return;
    }
    if (!show.hasSong || show.song.units.empty() || !show.grid) {
        ImGui::TextUnformatted("no song");
        ImGui::End();
        return;
    }
    const authoring::Song& song = show.song;
    const int32_t current = songRowAt(*show.grid, t);
    // The tracks that play: the master track and every unit with more than one row.
    std::vector<int32_t> units;
    // Starting at 1 skips unit 0, which is the master track and has columns of its own.
    for (int32_t i = 1; i < static_cast<int32_t>(song.units.size()); ++i)
        if (song.units[i].rows > 1) units.push_back(i);
    const authoring::SongUnit& master = song.units[0];
    // The speed column is shown only for the kestrel variant.
    const bool hasSpeed = show.variant == Variant::Kestrel;
    int32_t rows = master.rows;
    // The table spans the longest track, master included.
    for (int32_t i : units) rows = std::max<int32_t>(rows, song.units[i].rows);
    // Beat within the bar is taken modulo 4.
    ImGui::Text("row %d (bar %d beat %d), %d units with tracks", current, current / kRowsPerBar,
                current / kRowsPerBeat % 4, static_cast<int>(units.size()));
    // trackerSpan picks the window of rows shown around the current row.
    const TrackerSpan span = trackerSpan(current, rows, in.trackerRowsShown);
    // The columns are row, vol, spd when present, and one per unit; the table is capped at 64. For
    // example, 70 units with speed give 73 columns, capped to 64, so only the first 61 units get a
    // column.
    const int columns = 2 + (hasSpeed ? 1 : 0) + static_cast<int>(units.size());
    if (ImGui::BeginTable("##tracker", std::min(columns, 64),
                          ImGuiTableFlags_ScrollX | ImGuiTableFlags_ScrollY | ImGuiTableFlags_SizingFixedFit |
                              ImGuiTableFlags_BordersInnerV)) {
        // Freezing keeps the row column and the header row in view while scrolling.
        ImGui::TableSetupScrollFreeze(1, 1);
        ImGui::TableSetupColumn("row");
        ImGui::TableSetupColumn("vol");
        if (hasSpeed) ImGui::TableSetupColumn("spd");
        for (size_t k = 0; k + 2 + (hasSpeed ? 1 : 0) < static_cast<size_t>(std::min(columns, 64)); ++k) {
            const authoring::SongUnit& u = song.units[units[k]];
            const std::string name = u.name.empty() ? "unit " + std::to_string(units[k]) : u.name;
            ImGui::TableSetupColumn(name.c_str());
        }
        ImGui::TableHeadersRow();
        for (int32_t r = span.first; r <= span.last; ++r) {
            ImGui::TableNextRow();
            if (r == current)
                ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, IM_COL32(150, 60, 60, 200));
            ImGui::TableNextColumn();
            ImGui::Text("%s%4d", r == current ? ">" : " ", r);
            ImGui::TableNextColumn();
            // The master track's first column holds volume; speed is read from its second column,
            // only when the data holds two columns of rows.
            if (r < master.rows) ImGui::TextUnformatted(trackerCells(master.data.data(), master.rows, 1, r).c_str());
            if (hasSpeed) {
                ImGui::TableNextColumn();
                if (r < master.rows && master.data.size() >= 2u * master.rows)
                    ImGui::TextUnformatted(trackerCells(master.data.data() + master.rows, master.rows, 1, r).c_str());
            }
            for (size_t k = 0; k + 2 + (hasSpeed ? 1 : 0) < static_cast<size_t>(std::min(columns, 64)); ++k) {
                ImGui::TableNextColumn();
                const authoring::SongUnit& u = song.units[units[k]];
                // A unit's column count comes from its data size; 256 bytes over 64 rows, for
                // example, gives 4 columns.
                const int32_t unitColumns = u.rows ? static_cast<int32_t>(u.data.size() / u.rows) : 0;
                if (r < u.rows) ImGui::TextUnformatted(trackerCells(u.data.data(), u.rows, unitColumns, r).c_str());
            }
        }
        ImGui::EndTable();
    }
    ImGui::End();
}

}  // namespace

// True when at least one inspector window is switched on.
bool anyInspectorOpen(const Inspectors& in) { return in.textures || in.models || in.worlds || in.song; }

void drawInspectors(Inspectors& in, const InspectedShow& show, const FramebufferFunctions& fb, int32_t t) {
    // Nothing is drawn until a project is loaded.
    if (!show.project) return;
    if (in.textures) drawTextureInspector(in, show);
    if (in.models) drawModelInspector(in, show, fb);
    if (in.worlds) drawWorldInspector(in, show, t);
    if (in.song) drawSongInspector(in, show, t);
}

// Frees every GL object the inspectors hold, which needs a current context; shownProgram -1 hides
// the step display until the next run.
void releaseInspectorImages(Inspectors& in, const FramebufferFunctions& fb) {
    releaseImages(in.steps);
    releaseImages(in.layers);
    in.shownProgram = -1;
    if (in.previewTexture) glDeleteTextures(1, &in.previewTexture);
    in.previewTexture = 0;
    if (in.previewFrame.framebuffer || in.previewFrame.colourBuffer) deleteRenderbufferFrame(fb, in.previewFrame);
}

}  // namespace viewer
