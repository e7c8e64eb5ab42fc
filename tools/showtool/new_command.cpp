// showtool new DIR: writes a small show that works, to start one's own from: every part of a show
// once, each file saying what it is for. Edited and compiled like shows/kestrel/.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "authoring/authoring.h"
#include "tool.h"

namespace {

// The name toolError is given with each of this command's error messages.
constexpr const char* kCommand = "new";
// Printed by runNewCommand itself after an argument mistake: this command reads its arguments by
// hand rather than through a CommandLine as the other commands do, so this line is its only usage
// text.
constexpr const char* kUsage = "usage: showtool new DIR   (writes a small show to start from into DIR, new or empty)";

// One file of the template show, written to DIR / name with text as its exact contents.
struct TemplateFile {
    // A path relative to DIR that may name a subdirectory, as scenes/orbit.yaml does;
    // runNewCommand makes the directories before writing the file.
    const char* name;
    // A raw string, so the YAML's quotes, colons and indentation stand as typed; each text begins
    // right after R"( so the file has no leading blank line.
    const char* text;
};

// The song is 4 bars at 120 beats a minute, speed 4: a row is 2646000 / 480 = 5512.5 frames
// (12.5 cs), a beat 4 rows (50 cs), a bar 16 rows (200 cs); the show is 8 seconds.
const TemplateFile kFiles[] = {
    {"show.yaml", R"(# A show directory: the three sources a show program carries, compiled together by
#   showtool compile --show DIR -o show.bin
# and read by every showtool command that reads a show (render, video, view, ...).
# The format is described in docs/authoring.md.
variant: kestrel       # the engine variant every source here is written for
song: song.yaml        # the music (paths are relative to this directory)
main: main.yaml        # the show itself: textures, models, worlds and the timeline
loading: loading.yaml  # what plays while the main project is generated
endTime: 800           # centiseconds (4 bars): the first frame after it is the show's last
credits: credits.txt   # the text a CreditsScroller event scrolls
)"},
    {"loading.yaml", R"(# The loading screen: its timeline plays show time trunc(progress x 1000) while the main
# project is generated, so an event from 0 to 999 spans the whole load. Here a dark screen whose
# colour fades in. (docs/authoring.md, "Events")
variant: kestrel
events:
  - {type: ClearBuffers, start: 0, end: 999, colour: "#101828ff", clear_colour: true}
  - {type: FadeQuad, start: 0, end: 999, layer: 1, from: "#000000ff", to: "#00000000",
     blend: [src_alpha, one_minus_src_alpha]}
)"},
    {"main.yaml", R"(# The main project: its scene lives in scenes/, the timeline is here. Event times are written
# in the song's bars (music: names the song; a bar is 2 seconds at this tempo), so cuts land on
# the beat. (docs/authoring.md, "Times in the song's bars")
variant: kestrel
music: song.yaml
include: [scenes/orbit.yaml]

events:
  # Every frame starts from a cleared screen and depth buffer.
  - {type: ClearBuffers, start: 0, end: bar 4, colour: "#000000ff", clear_colour: true, clear_depth: true}
  # Advances the world's particles (in 25 ms ticks) before it is drawn.
  - {type: WorldUpdate, start: 0, end: bar 4, world: orbit, clip: 0}
  # Draws the world through its camera: camera_time and clip_time run from 0 to 1 over the event,
  # the unit the camera's and the clip's curve keys are written in.
  - {type: RenderWorld, start: 0, end: bar 4, layer: 1, world: orbit, camera: circling, clip: 0,
     camera_time: [0, 1], clip_time: [0, 1]}
  # A white flash on the first beat of bars 1, 2 and 3, fading out over one beat.
  - {type: FadeQuad, start: bar 1, end: bar 1 beat 1, layer: 2, from: "#ffffffa0", to: "#ffffff00", blend: [src_alpha, one]}
  - {type: FadeQuad, start: bar 2, end: bar 2 beat 1, layer: 2, from: "#ffffffa0", to: "#ffffff00", blend: [src_alpha, one]}
  - {type: FadeQuad, start: bar 3, end: bar 3 beat 1, layer: 2, from: "#ffffffa0", to: "#ffffff00", blend: [src_alpha, one]}
  # The credits scroll up through the last bar.
  - {type: CreditsScroller, start: bar 3, end: bar 4, layer: 3, from_rect: [100, 600, 700, 1200],
     to_rect: [100, 0, 700, 600]}
  # Fades in from black over the first beat.
  - {type: FadeQuad, start: 0, end: bar 0 beat 1, layer: 4, from: "#000000ff", to: "#00000000",
     blend: [src_alpha, one_minus_src_alpha]}
)"},
    {"scenes/orbit.yaml", R"(# The scene: a texture, a model wearing it, a world with a light, a camera and particles.
# (docs/authoring.md: "Textures", "Models", "Worlds")
textures:
  # A texture program: operators on layers 0-7, `finish` turns a layer into a texture.
  - name: stone
    size: 128
    program: |
      fractal_noise 0 seed=3
      colour_ramp 0 from=#203050ff to=#60c0ffff byte=r   # edit these colours and render again
      finish 0
  # A soft round spot for the particles.
  - name: spark
    size: 32
    program: |
      glow 0 radius=255
      finish 0

models:
  # A model program: meshes from primitives (and modifiers, not used here).
  - name: gem
    meshes:
      - {name: body, kind: sphere, rings: 8, segments: 12, texture: stone, cull: front, depth_pass: true}
      - {name: band, kind: ring, segments: 32, inner: 200, scale: [1.8, 1, 1.8], colour: "#ffd080c0",
         blend: [src_alpha, one]}

worlds:
  - name: orbit
    clips: 1
    lights:
      - {ambient: "#202020", diffuse: "#fff0e0", position: [1, 2, -2, 0]}
    cameras:
      # Curves are "time:value" keys; the RenderWorld event reads them at times 0 to 1.
      - {name: circling, eye_x: "hermite 0:-2 0.5:0 1:2", eye_y: "0:1", eye_z: "hermite 0:-2 0.5:-3 1:-2", fov: "0:50"}
    objects:
      - name: gem
        kind: model
        model: gem
        # One turn about y over the clip: a quaternion's curves.
        clips: [{rotation_w: "linear 0:1 0.5:0 1:-1", rotation_x: "0:0 0.5:0 1:0",
                 rotation_y: "linear 0:0 0.5:1 1:0", rotation_z: "0:0 0.5:0 1:0"}]
      # Sparks thrown out of a ball round the gem: life in 25 ms ticks, rate per tick.
      - {name: sparks, kind: emitter_ball, texture: spark, blend: [src_alpha, one], sprites: true,
         life: 60, life_spread: 20, rate: 4, count: 300, start_colour: "#a0d0ffff", end_colour: "#2040ff00",
         param_a: 0.5, size: 0.3}
)"},
    {"song.yaml", R"(# The song: a drum kit and a bass through a filter, 4 bars of 16 rows. Rows last
# 2646000 / (tempo x speed) frames at 44100 Hz: 12.5 cs here, a beat of 4 rows is 50 cs.
# (docs/authoring.md, "Songs")
variant: kestrel
song:
  tempo: 120
  speed: 4
  master:
    volume: 220
  units:
    - name: kit
      type: DrumSynth
      set: {kick_start: 40, kick_end: 5, kick_pitch_time: 20, kick_pitch_shape: 200, kick_time: 50, kick_shape: 100,
            snare_pitch: 25, snare_mix: 70, snare_pitch_time: 30, snare_pitch_shape: 120, snare_time: 40,
            snare_shape: 150, hat_time: 10, hat_shape: 220}
    - name: bass
      type: ToneSynth
      set: {wave1: saw, wave2: square, level1: 200, level2: 90, detune: 132, filter: lowpass, cutoff: 60,
            resonance: 120, env_time: 30, env_depth: 15}
    - {name: drive, type: Distortion, set: {drive: 30, ceiling: 220}}
  routes:
    - kit -> master 200
    - bass -> drive
    - drive -> master 170
  patterns:
    # One cell per row and column: kick snare hat (a level 1-254, or . for nothing).
    beat: |
      220  .    .
      .    .    60
      .    .    90
      .    .    60
      .    200  .
      .    .    60
      .    .    90
      .    .    60
      220  .    .
      .    .    60
      200  .    90
      .    .    60
      .    200  .
      .    .    60
      .    .    90
      .    .    80
    # Notes (octave 2), --- to hold, off to stop.
    walk: |
      E-2
      ---
      E-3
      off
      E-2
      ---
      G-2
      off
      A-2
      ---
      A-3
      off
      G-2
      ---
      D-3
      off
  sequence:
    - {kit: beat, bass: walk}
    - {kit: beat, bass: walk}
    - {kit: beat, bass: walk}
    - {kit: beat, bass: walk}
)"},
    {"credits.txt", R"(MY FIRST SHOW

made with showtool new


)"},
};

}  // namespace

// Takes exactly one argument, DIR. Returns 2 on a usage mistake, 0 once every template file is
// written, and toolError's status on the first failure, in which case the files written before it
// stay on disk.
int runNewCommand(int argc, char** argv) {
    // argc counts the command word too, so `showtool new demo` gives 2. The argc test runs first,
    // so argv[1] is read only when it exists; a leading '-' refuses --help or a stray option
    // rather than making a directory with that name.
    if (argc != 2 || argv[1][0] == '-') {
        // toolError's status is dropped: a usage mistake exits with 2, after the usage line below,
        // as main does for its own usage mistakes.
        toolError(kCommand, argc < 2 ? "give a DIR" : "give one DIR and nothing else");
        std::fprintf(stderr, "%s\n", kUsage);
        return 2;
    }
    namespace fs = std::filesystem;
    // Kept as a path so dir / f.name joins the parts with the platform's separator.
    const fs::path dir = argv[1];
    // The error_code overloads keep filesystem failures from throwing; the same ec is reused and
    // only read after create_directories, which sets or clears it.
    std::error_code ec;
    // A missing DIR passes and is made by the loop; an existing empty directory passes; an
    // existing file or a non-empty directory is refused, so nothing already there is overwritten.
    if (fs::exists(dir, ec) && (!fs::is_directory(dir, ec) || !fs::is_empty(dir, ec)))
        return toolError(kCommand, dir.string() + " exists and is not an empty directory; give a new one");
    // Runs in array order, so show.yaml is written first; a failure partway returns at once, and
    // running again then meets a non-empty DIR and is refused.
    for (const TemplateFile& f : kFiles) {
        const fs::path path = dir / f.name;
        // For show.yaml the parent is DIR itself, made here on the first pass; for
        // scenes/orbit.yaml it is DIR/scenes. A directory that already exists is not an error, so
        // later passes leave ec clear.
        fs::create_directories(path.parent_path(), ec);
        std::string error;
        // Checked only now because create_directories is the call that set ec on this pass.
        if (ec) return toolError(kCommand, "cannot make " + path.parent_path().string() + ": " + ec.message());
        // Any write failure stops the loop; the writer's error text is reported unchanged.
        if (!authoring::writeFileAtomically(path.string(), f.text, error)) return toolError(kCommand, error);
    }
    // Suggests a first render at 450 cs, 4.5 s into the 8-second template: in its third 2-second
    // bar (400 to 600 cs), before the credits start at bar 3, 600 cs.
    std::printf("wrote a show to %s: next: showtool render %s --time 450 -o frame.png (docs/walkthrough.md)\n", dir.string().c_str(),
                dir.string().c_str());
    return 0;
}
