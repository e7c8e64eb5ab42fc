// The viewer's inspectors: windows over the picture, closed until their key opens them, that show
// what the loaded show is made of. T the textures (each drawn; a chosen program run again step by
// step, the layer each operator wrote), M the models (one turning, wireframe on request, face and
// vertex counts), W the worlds' objects and cameras with their current positions, S the song as a
// tracker (the rows of each unit with a track, the current row marked, the master track's volume
// and speed).
//
// What they draw is made on the main thread between the controls' beginning and their drawing:
// a model's preview is rendered into a framebuffer object of its own and copied into a texture,
// every GL state put back, so the show's next frame starts from the state it left.
#pragma once

#include <cstdint>
#include <vector>

#include "authoring/authoring.h"
#include "platform/framebuffer.h"
#include "texgen/texture.h"
#include "view/transport.h"

struct SceneState;
struct ShowProject;

namespace viewer {

// What the inspectors read of the loaded show; the viewer fills it after each load.
struct InspectedShow {
    ShowProject* project = nullptr;
    const SceneState* scene = nullptr;  // the loaded show's, for the last camera
    std::vector<uint8_t> mainStream;  // for running a texture program again
    TextureBuildSettings textureSettings;
    bool hasSong = false;
    authoring::Song song;  // the song's tracks, as read from its module
    Variant variant = Variant::Kestrel;
    const SongGrid* grid = nullptr;
};

// One image the inspectors made and drew: a GL texture of `size` x `size`.
struct InspectorImage {
    uint32_t texture = 0;
    int32_t size = 0;
    int32_t opcode = -1, target = -1;  // the step that wrote it (a program's step images)
};

struct Inspectors {
    bool textures = false, models = false, worlds = false, song = false;

    // The texture program run step by step: its index, and an image per step.
    int32_t program = 0;
    int32_t shownProgram = -1;
    std::vector<InspectorImage> steps;
    std::vector<InspectorImage> layers;  // the eight layers after the program
    // The model preview.
    int32_t model = 0;
    bool wireframe = false;
    RenderbufferFrame previewFrame;
    uint32_t previewTexture = 0;
    float turn = 0.0f;  // degrees
    // The tracker lists this many rows around the one playing.
    int32_t trackerRowsShown = 32;
};

bool anyInspectorOpen(const Inspectors& inspectors);

// Builds the open inspectors' windows at show time t (centiseconds). `fb` makes the model preview.
void drawInspectors(Inspectors& inspectors, const InspectedShow& show, const FramebufferFunctions& fb, int32_t t);

// Forgets what was made of the show (the step images, the preview): before the show is unloaded.
void releaseInspectorImages(Inspectors& inspectors, const FramebufferFunctions& fb);

}  // namespace viewer
