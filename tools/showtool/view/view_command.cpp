// showtool view: a window that plays a show with its song, with a transport drawn over the picture.
//
//   showtool view (--show NAME | SHOW_DIR | FILE) [--variant V] [--quality Q] [--size WxH] [--at T]
//                 [--screenshot-at T -o FILE.png]
//
// The window is the show's size; the controls (Dear ImGui) lie over the bottom of the picture and
// Tab or H hides them. The show draws into the window's back buffer as into the player's window.
// A frame drawn while paused (a seek, a reload) is also copied into a framebuffer object of the
// window's size, the kept picture, which the passes that draw no frame show and screenshots read;
// a frame drawn while playing is shown as it is, with no copy (the pass that pauses draws its
// picture again, through a seek), and a pass while playing whose frame is not yet due presents
// nothing and waits for it.
//
// A show directory, or a project source given alone, is watched (view/reload.h): a good compile
// is swapped in at the same show time (a song change rebuilds the song alone, and it plays on from
// the same time once its snapshots are made); a failed one leaves the last good show playing and
// its errors over the picture, and on stderr, until the next good compile. T, M, W and S open the
// inspectors (view/inspectors.h).
//
// Playing follows a 60 fps viewer's frames (session/session.h): frame k at trunc(k x 100 / 60) cs,
// the last frame at or before the clock's time on screen, every frame in between updated, so what
// plays is what `render` renders. A seek to T draws T itself, after the session's seek, as
// `render --time T` does: a paused picture at T is render's frame at T. The clock is the music's
// at 1x (the song restarts at the time of every seek, heard at once: resumeMusic), and the
// performance counter at the other speeds and without a song (a stream file).
//
// `--screenshot-at T -o FILE.png` opens the window, seeks to T, shows and writes that picture and
// ends with status 0. On exit the viewer prints its seeks' worst and median times, its reloads', and
// its own cost per frame played (events, controls, copies of the picture, the reload watch; not
// seeks, reloads, the show's frame or the swap, whose time it prints apart).
#include "view/view.h"

#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "authoring/song_clock.h"
#include "format/events.h"
#include "imgui.h"
#include "load/project.h"
#include "math/crt_random.h"
#include "platform/clock.h"
#include "platform/framebuffer.h"
#include "platform/gl_context.h"
#include "platform/log.h"
#include "platform/png_writer.h"
#include "platform/screen.h"
#include "platform/signals.h"
#include "platform/window.h"
#include "project/embedded.h"
#include "session/session.h"
#include "shell/shell.h"
#include "synth/audio_output.h"
#include "tool.h"
#include "view/checkpoint_feed.h"
#include "view/inspectors.h"
#include "view/reload.h"
#include "view/transport.h"
#include "view/viewer_window.h"

namespace {

constexpr const char* kCommand = "view";
// The frame step of playing and seeking: the rate the player aims for, and render --time's.
constexpr int32_t kViewerFps = 60;
// A checkpoint is kept while playing before the first frame at or after every 3 s of show time.
constexpr int32_t kCheckpointEveryCs = 300;
constexpr float kStripHeight = 172.0f;  // the controls' strip, at the bottom of the window
constexpr float kTimelineHeight = 46.0f;
constexpr int kIdleWaitMs = 20;  // paused, the loop waits this long for an event between redraws

struct ViewOptions {
    int32_t width = 800, height = 600;
    int32_t at = 0;
    int32_t screenshotAt = -1;
    std::string output;
};

bool parseSize(const char* text, int32_t& width, int32_t& height) {
    const char* x = std::strchr(text, 'x');
    if (!x) return false;
    const std::string w(text, x);
    return parseInt(w.c_str(), 16, 4096, width) && parseInt(x + 1, 16, 4096, height);
}

double secondsSince(uint64_t start) {
    return static_cast<double>(performanceCounter() - start) / static_cast<double>(performanceFrequency());
}

// The median and the worst of a list of milliseconds, for the exit report.
void reportTimes(const char* what, std::vector<double> ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    std::fprintf(stderr, "showtool view: %s: %zu, median %.2f ms, worst %.2f ms\n", what, ms.size(), ms[ms.size() / 2],
                 ms.back());
}

struct Layer {
    int32_t id = 0;
    bool muted = false;
    bool solo = false;
};

struct Viewer {
    // What is loaded: the source it came from (a show directory's compile is kept alive by it:
    // the projects' credits text and the song point into it), its projects, and the session.
    ShowSource source;
    std::unique_ptr<ToolProjects> projects;
    ShowProject* show = nullptr;
    ShowSession session;
    std::string name;  // for screenshots
    int32_t end = 0;
    viewer::SongGrid grid;
    bool music = false;
    // The song played and the compile its module lies in (null for a show program's own).
    std::unique_ptr<Song> song;
    std::shared_ptr<CompiledShowDirectory> songData;
    // Made on a second thread while the show loads and plays (a whole song's rendering: about a
    // second); the music plays once they are there, the show silent on the counter until then.
    std::vector<SongSnapshot> snapshots;
    std::atomic<bool> snapshotsReady{false};
    std::atomic<bool> stopSnapshots{false};
    std::thread snapshotMaker;

    // The background walk that makes checkpoints for the session, while not a screenshot's run.
    bool feedWanted = false;
    CheckpointFeed feed;

    // Live reload of a show directory; null for a show program or a file.
    std::unique_ptr<ShowReload> reload;
    std::vector<std::string> reloadErrors;  // the last compile's, while it failed
    std::vector<double> reloadMs;
    uint64_t songReloadStart = 0;  // a reloaded song whose snapshots are being made: since when

    viewer::Inspectors inspectors;
    viewer::InspectedShow inspected;

    bool playing = true;
    int32_t speedIndex = viewer::kNormalSpeed;
    viewer::LoopRange loop;
    bool controlsShown = true;
    bool quit = false;

    // The clock: `clockFrom` at `clockStart` (performance counter), or the music's while it plays.
    int32_t clockFrom = 0;
    uint64_t clockStart = 0;
    bool musicRunning = false;

    // The picture in the frame: its show time, and its frame at kViewerFps (-1: drawn at a time of
    // its own, after a seek).
    int32_t pictureTime = -1;
    int64_t pictureFrame = -1;

    std::vector<Layer> layers;  // ascending ids
    bool layersChanged = false;

    // The timeline bar's place on screen in the last pass, for I and O under the mouse.
    float barLeft = 0, barRight = 0, barTop = 0, barBottom = 0;
    int32_t lastDragTarget = -1;

    std::vector<double> seekMs;
    std::vector<double> musicMs;  // starting the song again (seek, play, speed 1x)
    std::vector<double> ownMs;    // per frame played, with the passes before it that showed nothing
    std::vector<double> swapMs;
    double passSeekSeconds = 0;  // seeks, music starts and reloads made in this pass
    double ownPending = 0;       // the viewer's own time in passes since the last frame played

    // The picture of the last frame drawn while paused, for the passes that draw no frame and for
    // screenshots: the show draws into the window's back buffer as in the player.
    RenderbufferFrame frame;
    FramebufferFunctions fb;
    bool pictureInBackBuffer = false;  // a frame was drawn in this pass
    bool shotPending = false;           // a screenshot asked for while playing: of the next frame
    bool redraw = true;                 // something besides the input changed what the window shows
};

// --- The clock and the music -------------------------------------------------------------------

int32_t clockNow(Viewer& v) {
    if (!v.playing) return v.clockFrom;
    // With the music, the picture follows what is heard, as in the player.
    if (v.musicRunning) return static_cast<int32_t>(static_cast<float>(musicTimeMs()) * 0.1f);
    return viewer::clockTime(v.clockFrom, secondsSince(v.clockStart), viewer::kSpeeds[v.speedIndex]);
}

void stopViewerMusic(Viewer& v) {
    if (!v.musicRunning) return;
    stopMusic();
    v.musicRunning = false;
}

// Starts the clock at t: the music from t when playing at 1x, else the counter.
void startClock(Viewer& v, int32_t t) {
    stopViewerMusic(v);
    v.clockFrom = t;
    if (v.playing && v.music && v.snapshotsReady.load(std::memory_order_acquire) &&
        v.speedIndex == viewer::kNormalSpeed && !musicDeviceLost()) {
        const uint64_t start = performanceCounter();
        resumeMusic(t * 10, &v.snapshots);
        v.musicRunning = true;
        const double seconds = secondsSince(start);
        v.passSeekSeconds += seconds;
        v.musicMs.push_back(seconds * 1000.0);
    }
    v.clockStart = performanceCounter();
}

// --- Frames ------------------------------------------------------------------------------------

void applyLayerMutes(Viewer& v) {
    if (!v.layersChanged) return;
    v.layersChanged = false;
    const bool anySolo = std::any_of(v.layers.begin(), v.layers.end(), [](const Layer& l) { return l.solo; });
    const bool anyHidden = anySolo || std::any_of(v.layers.begin(), v.layers.end(), [](const Layer& l) { return l.muted; });
    ShowProject& show = *v.show;
    show.drawHidden.clear();
    if (!anyHidden) return;
    show.drawHidden.assign(static_cast<size_t>(show.eventCount), 0);
    for (int32_t i = 0; i < show.eventCount; ++i) {
        const auto layer = std::find_if(v.layers.begin(), v.layers.end(),
                                        [&](const Layer& l) { return l.id == show.events[i].layer; });
        const bool hidden = layer->muted || (anySolo && !layer->solo);
        show.drawHidden[static_cast<size_t>(i)] = hidden ? 1 : 0;
    }
}

// Copies the frame just drawn into the window's back buffer to the kept picture.
void keepPicture(Viewer& v) {
    const int w = screen.screenWidth, h = screen.screenHeight;
    v.fb.bindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    v.fb.bindFramebuffer(GL_DRAW_FRAMEBUFFER, v.frame.framebuffer);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_SCISSOR_TEST);
    v.fb.blitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glPopAttrib();
    v.fb.bindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Seeks to t and draws t itself, as render --time does; on a frame of the step the session stays
// in step for playing on.
void seekAndDraw(Viewer& v, int32_t t) {
    t = std::clamp(t, 0, v.end);
    const uint64_t start = performanceCounter();
    const int64_t k = firstFrameAtOrAfter(t, kViewerFps);
    if (frameTime(k, kViewerFps) == t) {
        playFrame(v.session, kViewerFps, k);
        v.pictureFrame = k;
    } else {
        seek(v.session, t, kViewerFps);
        playFrameAt(v.session, t);
        v.pictureFrame = -1;
    }
    v.pictureTime = t;
    v.pictureInBackBuffer = true;
    const double seconds = secondsSince(start);
    v.passSeekSeconds += seconds;
    v.seekMs.push_back(seconds * 1000.0);
}

void seekTo(Viewer& v, int32_t t) {
    seekAndDraw(v, t);
    startClock(v, v.pictureTime);
}

// While playing: the frame on screen at the clock's time, if it is later than the picture.
void playOn(Viewer& v) {
    int32_t t = clockNow(v);
    const int32_t wrapped = viewer::loopWrap(v.loop, t);
    if (wrapped != t) {
        seekTo(v, wrapped);
        return;
    }
    if (t >= v.end) {
        // The show's end: the last picture stays, paused.
        t = v.end;
        v.playing = false;
        stopViewerMusic(v);
        v.clockFrom = t;
    }
    const int64_t k = frameOnScreenAt(t, kViewerFps);
    if (frameTime(k, kViewerFps) <= v.pictureTime) return;
    // A frame after a picture of a time of its own (a seek) starts from a seek of the session's.
    const bool inStep = v.session.fps == kViewerFps && v.session.nextFrame <= k;
    const uint64_t start = performanceCounter();
    playFrame(v.session, kViewerFps, k);
    v.pictureInBackBuffer = true;
    if (!inStep) v.seekMs.push_back(secondsSince(start) * 1000.0);
    v.pictureFrame = k;
    v.pictureTime = frameTime(k, kViewerFps);
}

void togglePlay(Viewer& v) {
    if (v.playing) {
        v.clockFrom = std::max(v.pictureTime, 0);
        v.playing = false;
        stopViewerMusic(v);
        // Frames drawn while playing are not kept: the picture is drawn again to be kept.
        if (!v.pictureInBackBuffer) seekAndDraw(v, v.clockFrom);
        return;
    }
    if (v.pictureTime >= v.end) seekAndDraw(v, 0);
    v.playing = true;
    startClock(v, v.pictureTime);
}

void setSpeed(Viewer& v, int32_t index) {
    if (index == v.speedIndex) return;
    const int32_t t = v.playing ? std::max(clockNow(v), v.pictureTime) : v.clockFrom;
    v.speedIndex = index;
    startClock(v, std::clamp(t, 0, v.end));
}

// --- Screenshots -------------------------------------------------------------------------------

// Writes the show's picture (the frame object, without the controls) to `path`.
bool writePicture(Viewer& v, const std::string& path) {
    v.fb.bindFramebuffer(GL_READ_FRAMEBUFFER, v.frame.framebuffer);
    std::vector<uint8_t> pixels;
    readShowFrame(pixels);
    const int w = screen.screenWidth, h = screen.screenHeight;
    v.fb.bindFramebuffer(GL_FRAMEBUFFER, 0);
    std::string error;
    // A negative stride walks the GL image upwards.
    if (writePngRgba(path, pixels.data() + static_cast<size_t>(h - 1) * w * 4, w, h, -w * 4, error)) return true;
    toolError(kCommand, error);
    return false;
}

// --- The controls ------------------------------------------------------------------------------

ImU32 eventColour(int32_t type) {
    switch (static_cast<EventType>(type)) {
    case EventType::RenderWorld: return IM_COL32(90, 150, 230, 255);
    case EventType::WorldUpdate:
    case EventType::ResetParticles: return IM_COL32(110, 200, 120, 255);
    case EventType::CreditsScroller: return IM_COL32(230, 200, 90, 255);
    case EventType::NoOp: return IM_COL32(110, 110, 110, 255);
    default: return IM_COL32(220, 120, 90, 255);  // screen effects
    }
}

int32_t timeAtX(const Viewer& v, float x) {
    const float width = std::max(v.barRight - v.barLeft, 1.0f);
    const float f = std::clamp((x - v.barLeft) / width, 0.0f, 1.0f);
    return static_cast<int32_t>(f * static_cast<float>(v.end) + 0.5f);
}

bool mouseOverBar(const Viewer& v, int32_t& t) {
    float fx = 0, fy = 0;
    viewer::mousePosition(fx, fy);
    if (!v.controlsShown || fx < v.barLeft || fx > v.barRight || fy < v.barTop || fy > v.barBottom) return false;
    t = timeAtX(v, fx);
    return true;
}

void drawTimelineBar(Viewer& v) {
    const ImVec2 size(ImGui::GetContentRegionAvail().x, kTimelineHeight);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton("##timeline", size);
    v.barLeft = at.x;
    v.barRight = at.x + size.x;
    v.barTop = at.y;
    v.barBottom = at.y + size.y;
    if (ImGui::IsItemActive()) {
        const int32_t t = timeAtX(v, ImGui::GetIO().MousePos.x);
        if (t != v.lastDragTarget) {
            v.lastDragTarget = t;
            seekTo(v, t);
        }
    } else {
        v.lastDragTarget = -1;
    }
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(at, ImVec2(at.x + size.x, at.y + size.y), IM_COL32(25, 25, 30, 230));
    const float scale = size.x / static_cast<float>(std::max(v.end, 1));
    if (viewer::loopPlays(v.loop) || v.loop.in >= 0) {
        const float x0 = at.x + static_cast<float>(std::max(v.loop.in, 0)) * scale;
        const float x1 = at.x + static_cast<float>(v.loop.out >= 0 ? v.loop.out : v.end) * scale;
        draw->AddRectFilled(ImVec2(x0, at.y), ImVec2(x1, at.y + size.y),
                            viewer::loopPlays(v.loop) ? IM_COL32(80, 80, 160, 120) : IM_COL32(80, 80, 80, 90));
    }
    // One lane per layer, the first at the top.
    const float lane = size.y / static_cast<float>(std::max<size_t>(v.layers.size(), 1));
    const ShowProject& show = *v.show;
    for (int32_t i = 0; i < show.eventCount; ++i) {
        const TimelineEvent& e = show.events[i];
        const auto layer = std::lower_bound(v.layers.begin(), v.layers.end(), e.layer,
                                            [](const Layer& l, int32_t id) { return l.id < id; });
        const float y = at.y + lane * static_cast<float>(layer - v.layers.begin());
        const float x0 = at.x + static_cast<float>(e.start) * scale;
        const float x1 = std::max(at.x + static_cast<float>(e.end) * scale, x0 + 1.0f);
        draw->AddRectFilled(ImVec2(x0, y + 0.5f), ImVec2(x1, y + std::max(lane - 0.5f, 1.0f)), eventColour(e.type));
    }
    // Scene cuts: where a RenderWorld starts.
    for (int32_t i = 0; i < show.eventCount; ++i)
        if (show.events[i].type == static_cast<int32_t>(EventType::RenderWorld)) {
            const float x = at.x + static_cast<float>(show.events[i].start) * scale;
            draw->AddLine(ImVec2(x, at.y), ImVec2(x, at.y + size.y), IM_COL32(255, 255, 255, 110));
        }
    const float x = at.x + static_cast<float>(std::max(v.pictureTime, 0)) * scale;
    draw->AddLine(ImVec2(x, at.y - 2.0f), ImVec2(x, at.y + size.y + 2.0f), IM_COL32(255, 60, 60, 255), 2.0f);
}

void drawControls(Viewer& v) {
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(0.0f, io.DisplaySize.y - kStripHeight));
    ImGui::SetNextWindowSize(ImVec2(io.DisplaySize.x, kStripHeight));
    ImGui::SetNextWindowBgAlpha(0.75f);
    ImGui::Begin("##transport", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
    if (ImGui::Button(v.playing ? "Pause" : "Play", ImVec2(56.0f, 0.0f))) togglePlay(v);
    ImGui::SameLine();
    const int32_t t = std::max(v.pictureTime, 0);
    ImGui::Text("%3d.%02d s  %6d cs", t / 100, t % 100, t);
    if (!v.grid.rowStarts.empty()) {
        ImGui::SameLine();
        ImGui::Text("  %s", viewer::songPositionLabel(viewer::songPositionAt(v.grid, t)).c_str());
    }
    ImGui::SameLine();
    ImGui::SetNextItemWidth(110.0f);
    int speed = v.speedIndex;
    char speedText[16];
    std::snprintf(speedText, sizeof speedText, "%.2fx", static_cast<double>(viewer::kSpeeds[v.speedIndex]));
    if (ImGui::SliderInt("##speed", &speed, 0, viewer::kSpeedCount - 1, speedText)) setSpeed(v, speed);
    ImGui::SameLine();
    if (v.loop.in >= 0 || v.loop.out >= 0)
        ImGui::Text("loop %d..%d%s", v.loop.in, v.loop.out, viewer::loopPlays(v.loop) ? "" : " (off)");
    else
        ImGui::TextUnformatted("loop: I, O");
    ImGui::SameLine();
    ImGui::TextDisabled("  inspect: T M W S");

    drawTimelineBar(v);

    // The events active now, by layer, with their progress; the layers' mute and solo.
    const float listWidth = ImGui::GetContentRegionAvail().x * 0.62f;
    ImGui::BeginChild("##active", ImVec2(listWidth, 0.0f));
    const ShowProject& show = *v.show;
    for (int32_t i = 0; i < show.eventCount; ++i) {
        const TimelineEvent& e = show.events[i];
        if (t < e.start || t > e.end) continue;
        const float progress = static_cast<float>(t - e.start) / static_cast<float>(e.end - e.start);
        ImGui::Text("layer %2d  %-15s %5d..%-5d %3d%%", e.layer, eventTypeNames[e.type], e.start, e.end,
                    static_cast<int>(progress * 100.0f));
    }
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("##layers", ImVec2(0.0f, 0.0f));
    for (Layer& layer : v.layers) {
        ImGui::PushID(layer.id);
        ImGui::Text("%2d", layer.id);
        ImGui::SameLine();
        if (ImGui::Checkbox("mute", &layer.muted)) v.layersChanged = true;
        ImGui::SameLine();
        if (ImGui::Checkbox("solo", &layer.solo)) v.layersChanged = true;
        ImGui::PopID();
    }
    ImGui::EndChild();
    ImGui::End();
}

// --- Keys --------------------------------------------------------------------------------------

void handleKey(Viewer& v, const viewer::KeyPress& key) {
    using viewer::Key;
    const viewer::SeekStep step = key.ctrl    ? viewer::SeekStep::Bar
                                  : key.shift ? viewer::SeekStep::Beat
                                              : viewer::SeekStep::Second;
    const int32_t now = std::max(v.pictureTime, 0);
    auto seekKey = [&](viewer::SeekKey k) { seekTo(v, viewer::seekTarget(k, step, now, v.end, v.grid)); };
    int32_t under = 0;
    switch (key.key) {
    case Key::Escape:
    case Key::Q: v.quit = true; break;
    case Key::Space:
        if (!key.repeat) togglePlay(v);
        break;
    case Key::Left: seekKey(viewer::SeekKey::Left); break;
    case Key::Right: seekKey(viewer::SeekKey::Right); break;
    case Key::Home: seekKey(viewer::SeekKey::Home); break;
    case Key::End: seekKey(viewer::SeekKey::End); break;
    case Key::I:
        v.loop.in = mouseOverBar(v, under) ? under : now;
        v.loop.on = true;
        break;
    case Key::O:
        v.loop.out = mouseOverBar(v, under) ? under : now;
        v.loop.on = true;
        break;
    case Key::L: v.loop.on = !v.loop.on; break;
    case Key::LeftBracket: setSpeed(v, viewer::stepSpeed(v.speedIndex, -1)); break;
    case Key::RightBracket: setSpeed(v, viewer::stepSpeed(v.speedIndex, 1)); break;
    case Key::Tab:
    case Key::H: v.controlsShown = !v.controlsShown; break;
    case Key::F12:
    case Key::P:
        if (!key.repeat) v.shotPending = true;  // of the picture this pass shows
        break;
    case Key::T: v.inspectors.textures = !v.inspectors.textures; break;
    case Key::M: v.inspectors.models = !v.inspectors.models; break;
    case Key::W: v.inspectors.worlds = !v.inspectors.worlds; break;
    case Key::S: v.inspectors.song = !v.inspectors.song; break;
    default: break;
    }
}

// --- The window --------------------------------------------------------------------------------

// Puts the show's picture in the back buffer (unless a frame was drawn there in this pass; kept
// when drawn while paused or for a screenshot), writes a screenshot asked for, draws the controls
// over the picture and swaps. The viewer's own time in it, without the swap, goes to `own`.
void present(Viewer& v, bool withControls, double& own) {
    const uint64_t start = performanceCounter();
    if (v.pictureInBackBuffer) {
        if (!v.playing || v.shotPending) keepPicture(v);
    } else {
        const int w = screen.screenWidth, h = screen.screenHeight;
        v.fb.bindFramebuffer(GL_READ_FRAMEBUFFER, v.frame.framebuffer);
        v.fb.bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glDisable(GL_SCISSOR_TEST);
        v.fb.blitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glPopAttrib();
        v.fb.bindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    if (v.shotPending) {
        v.shotPending = false;
        const std::string path = viewer::screenshotName(v.name, std::max(v.pictureTime, 0));
        if (writePicture(v, path)) std::fprintf(stderr, "showtool view: wrote %s\n", path.c_str());
    }
    if (withControls) viewer::drawControlsOverPicture();
    own += secondsSince(start);
    const uint64_t swapStart = performanceCounter();
    viewer::swapViewerWindow();
    v.swapMs.push_back(secondsSince(swapStart) * 1000.0);
    v.pictureInBackBuffer = false;
}

// The errors of a failed compile over the picture, until the next good one.
void drawReloadErrors(const Viewer& v) {
    if (v.reloadErrors.empty()) return;
    ImGui::SetNextWindowPos(ImVec2(8.0f, 8.0f));
    ImGui::SetNextWindowBgAlpha(0.85f);
    ImGui::Begin("##reloaderrors", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove);
    ImGui::TextColored(ImVec4(1.0f, 0.45f, 0.4f, 1.0f), "The sources do not compile; the last good show plays:");
    for (const std::string& line : v.reloadErrors) ImGui::TextUnformatted(line.c_str());
    ImGui::End();
}

// --- Loading, unloading and reloading ----------------------------------------------------------

// The song's clock and tracks, from the song module; an empty grid when there is none or it cannot
// be read.
void readSongTracks(Viewer& v, const uint8_t* module, uint32_t length, Variant variant) {
    v.grid = {};
    v.inspected.hasSong = false;
    authoring::Song song;
    authoring::Diagnostics d;
    authoring::SongClock clock;
    std::string error;
    if (!authoring::readSongBinary(std::vector<uint8_t>(module, module + length), variant, song, d) ||
        !authoring::songClock(song, clock, error))
        return;
    v.grid = viewer::makeSongGrid(clock, v.end);
    v.inspected.song = std::move(song);
    v.inspected.hasSong = true;
    v.inspected.variant = variant;
}

void stopSnapshotMaker(Viewer& v) {
    v.stopSnapshots.store(true, std::memory_order_release);
    if (v.snapshotMaker.joinable()) v.snapshotMaker.join();
}

// Prepares the song of `module` (the first time with the audio output; after that on the open
// output, which the disk driver's file and the device's clock then keep) and makes its snapshots
// on a second thread. The music starts from the clock's time once they are there.
bool startSong(Viewer& v, const uint8_t* module, uint32_t length, std::string& error) {
    stopSnapshotMaker(v);
    stopViewerMusic(v);
    if (!v.song) {
        v.song = std::make_unique<Song>();
        if (!prepareSong(*v.song, module, length, error)) {
            v.song.reset();
            return false;
        }
    } else {
        releaseSong(*v.song);
        prepareSongData(*v.song, module);
        musicOutput.song = v.song.get();
    }
    v.music = true;
    v.snapshots.clear();
    v.snapshotsReady.store(false, std::memory_order_release);
    v.stopSnapshots.store(false, std::memory_order_release);
    const int64_t endFrame = static_cast<int64_t>(std::max(v.end, 1)) * (SAMPLE_RATE / 100);
    Song* song = v.song.get();
    v.snapshotMaker = std::thread([&v, song, endFrame] {
        v.snapshots = makeSongSnapshots(*song, SONG_SNAPSHOT_FRAMES, endFrame, &v.stopSnapshots);
        v.snapshotsReady.store(true, std::memory_order_release);
    });
    return true;
}

// Starts the background walk that makes the session's checkpoints (view/checkpoint_feed.h), of the
// show as it is loaded now: the same source (a reload's files are on disk by then), variant,
// quality, size and step. Without it the viewer still works, keeping checkpoints as it plays.
void startFeed(Viewer& v) {
    const ShowSource& source = v.source;
    std::vector<std::string> args;
    if (source.show && !source.directory) args = {"--show", source.show->name};
    else args = {source.path};
    args.insert(args.end(), {"--variant", variantName(source.variant), "--quality", std::to_string(source.quality),
                             "--size", std::to_string(screen.screenWidth) + "x" + std::to_string(screen.screenHeight),
                             "--fps", std::to_string(kViewerFps), "--every", std::to_string(kCheckpointEveryCs),
                             "--low-priority"});
    std::string error;
    if (!startCheckpointFeed(v.feed, "", args, error)) logWarning("no checkpoints in the background: %s", error.c_str());
}

// The one place the viewer loads a show's projects: as a new process would (the generator as at
// start-up, the graphics prepared, the warm-up played), then a session on them. Layers keep their
// mutes by id. Reports and returns false on a stream that does not load.
bool loadViewedShow(Viewer& v) {
    ShowSource& source = v.source;
    v.projects = std::make_unique<ToolProjects>();
    crtSrand(1);
    if (!loadSource(kCommand, source, *v.projects, true)) return false;
    ShowProject& main = v.projects->main;
    v.show = &main;
    v.end = source.show ? source.show->showEndTime : timelineEnd(main);
    std::vector<Layer> layers;
    for (int32_t i = 0; i < main.eventCount; ++i) {
        const int32_t id = main.events[i].layer;
        const auto at = std::lower_bound(layers.begin(), layers.end(), id, [](const Layer& l, int32_t x) { return l.id < x; });
        if (at != layers.end() && at->id == id) continue;
        const auto old = std::find_if(v.layers.begin(), v.layers.end(), [id](const Layer& l) { return l.id == id; });
        layers.insert(at, old != v.layers.end() ? *old : Layer{id});
    }
    v.layers = std::move(layers);
    v.layersChanged = true;
    openSession(v.session, main, v.projects->render);
    v.session.checkpointEveryCs = kCheckpointEveryCs;
    if (v.feedWanted) startFeed(v);

    viewer::InspectedShow& inspected = v.inspected;
    inspected.project = &main;
    inspected.scene = &v.projects->render.scene;
    inspected.textureSettings = TextureBuildSettings{};
    if (source.show) {
        const EmbeddedData data = locateEmbeddedData(*source.show->embedded);
        inspected.mainStream.assign(data.mainStream, data.mainStream + data.mainLength);
        const ProjectLoadSettings settings = mainProjectSettings(*source.show, source.quality);
        inspected.textureSettings.quality = settings.quality;
        inspected.textureSettings.sizeTable = settings.sizeTable;
    } else {
        inspected.mainStream = source.bytes;
    }
    inspected.grid = &v.grid;
    return true;
}

// Unloads what loadViewedShow loaded, as the load-cycle test does: the inspectors' images, the
// session, both projects, then the graphics and buffers.
void unloadViewedShow(Viewer& v) {
    viewer::releaseInspectorImages(v.inspectors, v.fb);
    v.session = ShowSession{};
    v.show = nullptr;
    v.inspected.project = nullptr;
    v.inspected.scene = nullptr;
    stopCheckpointFeed(v.feed);
    if (v.projects) {
        v.projects->main.drawHidden.clear();
        unloadShow(*v.projects);
        v.projects.reset();
    }
}

int32_t showTimeNow(Viewer& v) { return std::clamp(v.playing ? std::max(clockNow(v), v.pictureTime) : v.clockFrom, 0, v.end); }

// Takes a compile of the watched directory: a failed one is shown and the last good show plays on;
// a good one is swapped in at the same show time, the song alone when nothing else changed.
void takeReload(Viewer& v, ReloadResult& result) {
    v.redraw = true;
    if (!result.ok) {
        v.reloadErrors.clear();
        for (const authoring::Diagnostic& d : result.errors.list) {
            const std::string line = d.where + ": " + (d.warning ? "warning: " : "") + d.message;
            v.reloadErrors.push_back(line);
            std::fprintf(stderr, "showtool view: reload failed: %s\n", line.c_str());
        }
        return;
    }
    v.reloadErrors.clear();
    if (result.change == ShowChange::Nothing) return;
    const uint64_t start = performanceCounter();
    const int32_t t = showTimeNow(v);
    const bool project = result.change == ShowChange::Project;
    if (project) {
        ShowSource fresh = v.source;
        if (result.stream) {
            fresh.bytes = *result.stream;
            fresh.variant = result.variant;
        } else {
            fresh.directory = result.show;
            fresh.show = &result.show->profile;
            fresh.variant = result.show->profile.variant;
        }
        unloadViewedShow(v);
        v.source = fresh;
        if (!loadViewedShow(v)) {
            // Past the gate this is a fault of ours; the window stays, with the message.
            v.reloadErrors.push_back("the compiled show does not load (see stderr)");
            return;
        }
        if (result.show) v.name = result.show->name;
        applyLayerMutes(v);
        seekAndDraw(v, std::min(t, v.end));
        v.clockFrom = v.pictureTime;
        if (!v.musicRunning) v.clockStart = performanceCounter();
    }
    if (result.songChanged && v.music) {
        const EmbeddedData data = locateEmbeddedData(*result.show->profile.embedded);
        std::string error;
        if (startSong(v, data.song, data.songLength, error)) {
            v.songData = result.show;
            v.songReloadStart = start;
            readSongTracks(v, data.song, data.songLength, result.show->profile.variant);
            // Silent on the counter from here until the new song's snapshots are made.
            v.clockFrom = project ? v.pictureTime : t;
            v.clockStart = performanceCounter();
        } else {
            logWarning("the new song does not play: %s", error.c_str());
        }
    } else if (project && v.source.show) {
        const EmbeddedData data = locateEmbeddedData(*v.source.show->embedded);
        readSongTracks(v, data.song, data.songLength, v.source.variant);
    }
    const double seconds = secondsSince(start);
    v.passSeekSeconds += seconds;
    v.reloadMs.push_back(seconds * 1000.0);
    std::fprintf(stderr, "showtool view: reloaded the %s at %d cs in %.0f ms\n", project ? "show" : "song", t,
                 seconds * 1000.0);
}

int runViewer(Viewer& v) {
    if (!viewer::openControls()) {
        viewer::closeControls();
        return toolError(kCommand, "cannot set up the controls' drawing");
    }

    int status = 0;
    std::vector<viewer::KeyPress> keys;
    bool inputBefore = true;
    while (!v.quit) {
        const uint64_t passStart = performanceCounter();
        v.passSeekSeconds = 0;
        keys.clear();
        bool close = false;
        const bool input = viewer::pollWindowInput(keys, close);
        for (const viewer::KeyPress& key : keys) handleKey(v, key);
        if (close) v.quit = true;
        if (const int signal = stopSignal(); signal != 0) {
            status = exitStatusForSignal(signal);
            break;
        }
        if (v.quit) break;
        if (v.reload) {
            ReloadResult result;
            if (pollShowReload(*v.reload, result)) takeReload(v, result);
        }
        if (std::vector<CheckpointPictures> arrived = takeCheckpointPictures(v.feed); !arrived.empty()) {
            // The session's work (an update-only walk to each), not the viewer's own.
            const uint64_t start = performanceCounter();
            addCheckpointPictures(v.session, kViewerFps, arrived);
            v.passSeekSeconds += secondsSince(start);
        }
        viewer::beginControls();
        if (v.controlsShown) drawControls(v);
        drawReloadErrors(v);
        viewer::drawInspectors(v.inspectors, v.inspected, v.fb, std::max(v.pictureTime, 0));
        ImGui::Render();
        // The seeks asked for in this pass are the session's cost, not the viewer's.
        double own = secondsSince(passStart) - v.passSeekSeconds;

        if (v.layersChanged) {
            applyLayerMutes(v);
            seekAndDraw(v, std::max(v.pictureTime, 0));
            if (v.playing) startClock(v, v.pictureTime);
        }
        if (v.songReloadStart && v.snapshotsReady.load(std::memory_order_acquire)) {
            std::fprintf(stderr, "showtool view: the new song plays, %.0f ms after its compile\n",
                         secondsSince(v.songReloadStart) * 1000.0);
            v.songReloadStart = 0;
        }
        if (v.playing && !v.musicRunning && v.music && v.speedIndex == viewer::kNormalSpeed &&
            v.snapshotsReady.load(std::memory_order_acquire) && !musicDeviceLost())
            startClock(v, std::max(clockNow(v), v.pictureTime));  // the song has come: play it from here
        if (v.playing) playOn(v);

        // While playing, a pass whose frame is not yet due shows nothing new (the picture on screen
        // is the latest, and frames played are not kept) and waits for it; paused, the window is
        // drawn again only when something may have changed what it shows.
        const bool played = v.pictureInBackBuffer && v.playing;
        const bool show = v.pictureInBackBuffer || (!v.playing && (v.shotPending || input || inputBefore || v.redraw ||
                                                                   anyInspectorOpen(v.inspectors)));
        inputBefore = input;
        if (show) {
            v.redraw = false;
            present(v, v.controlsShown, own);
            if (played) {
                v.ownMs.push_back((own + v.ownPending) * 1000.0);
                v.ownPending = 0;
            }
        } else {
            v.ownPending += own;
        }
        if (v.playing && !v.pictureInBackBuffer && !show) {
            // Until the next frame's time, at most a 60th of a second.
            const int32_t next = frameTime(frameOnScreenAt(std::max(v.pictureTime, 0), kViewerFps) + 1, kViewerFps);
            const int32_t ms = std::clamp((next - clockNow(v)) * 10, 1, 1000 / kViewerFps);
            viewer::waitForWindowInput(ms);
        } else if (!input && !v.playing) {
            viewer::waitForWindowInput(kIdleWaitMs);
        }
    }
    stopViewerMusic(v);
    viewer::closeControls();
    reportTimes("seeks", v.seekMs);
    reportTimes("music starts", v.musicMs);
    reportTimes("reloads", v.reloadMs);
    reportTimes("the viewer's own cost per frame played", v.ownMs);
    reportTimes("swaps", v.swapMs);
    return status;
}

int view(const ShowSource& given, const ViewOptions& options) {
    const bool screenshot = options.screenshotAt >= 0;
    ShowWindowDesc desc;
    const std::string title = "showtool view - " + (given.show ? std::string(given.show->name) : given.path);
    desc.title = title.c_str();
    desc.width = options.width;
    desc.height = options.height;
    std::string error;
    if (!openShowWindow(desc, error))
        return toolError(kCommand, "cannot open the viewer's window: " + error +
                                       "; without a display, render frames with `showtool render --time T`");
    Viewer v;
    v.source = given;
    v.feedWanted = !screenshot;
    if (!bindFramebufferFunctions(v.fb, glProcAddress, true) ||
        !createRenderbufferFrame(v.fb, options.width, options.height, v.frame)) {
        if (v.fb.deleteFramebuffers) deleteRenderbufferFrame(v.fb, v.frame);
        closeShowWindow();
        return toolError(kCommand, "the OpenGL context has no framebuffer objects of " + std::to_string(options.width) +
                                       " x " + std::to_string(options.height));
    }
    v.fb.bindFramebuffer(GL_FRAMEBUFFER, 0);  // the show draws into the window, as in the player

    // The song is prepared and its snapshots made on a second thread while the show loads; the
    // song's reader and synthesizer play by the variant, so it is selected first (the load selects
    // the same).
    selectVariant(v.source.variant);
    const ShowProfile* show = v.source.show;
    const EmbeddedData data = show ? locateEmbeddedData(*show->embedded) : EmbeddedData{};
    if (show && !screenshot) {
        v.end = show->showEndTime;
        v.songData = v.source.directory;
        if (!startSong(v, data.song, data.songLength, error)) logWarning("no music: %s; the show plays silent", error.c_str());
    }
    // A show directory or a project source is watched from here: an edit made while it loads is
    // not missed. What is about to load is the last good compile: compiled again, it changes nothing.
    if ((v.source.directory || (v.source.compiled && !show)) && !screenshot) {
        v.reload = std::make_unique<ShowReload>();
        if (v.source.directory && openShowReload(*v.reload, v.source.path, error)) {
            v.reload->lastGood = v.source.directory;
        } else if (!v.source.directory && openSourceReload(*v.reload, v.source.path, error)) {
            v.reload->lastGoodStream = std::make_shared<std::vector<uint8_t>>(v.source.bytes);
        } else {
            logWarning("the sources are not watched: %s", error.c_str());
            v.reload.reset();
        }
    }

    int status = 0;
    if (!loadViewedShow(v)) {
        status = 1;
    } else {
        v.name = show ? show->name : std::filesystem::path(v.source.path).stem().string();
        if (show) readSongTracks(v, data.song, data.songLength, v.source.variant);
        applyLayerMutes(v);
        if (screenshot) {
            // As render --time T: a 60 fps viewer's seek, then T itself.
            v.end = std::max(v.end, options.screenshotAt);
            v.playing = false;
            seekAndDraw(v, options.screenshotAt);
            double own = 0;
            present(v, false, own);
            status = writePicture(v, options.output) ? 0 : 1;
        } else {
            seekAndDraw(v, std::min(options.at, v.end));
            v.seekMs.clear();  // the opening seek is not the author's
            startClock(v, v.pictureTime);
            status = runViewer(v);
        }
    }
    if (v.reload) closeShowReload(*v.reload);
    stopSnapshotMaker(v);
    if (v.music) {
        stopMusic();
        releaseMusic();
    }
    unloadViewedShow(v);
    deleteRenderbufferFrame(v.fb, v.frame);
    closeShowWindow();
    return status;
}

}  // namespace

int runViewCommand(int argc, char** argv) {
    ShowSource source;
    ViewOptions options;
    CommandLine line{kCommand,
                     "usage: showtool view (--show kestrel|marlin|SHOW_DIR | SHOW_DIR | FILE) [--variant kestrel|marlin] [--quality 0|1|2]\n"
                     "                     [--size WxH] [--at T] [--screenshot-at T -o FILE.png]"};
    constexpr const char* showTime = "a show time in centiseconds, 0 to 65535";
    line.options.push_back({"--size", "WxH", "WxH, each 16 to 4096",
                            [&options](const char* v) { return parseSize(v, options.width, options.height); }});
    line.options.push_back({"--at", "T", showTime, [&options](const char* v) { return parseInt(v, 0, 65535, options.at); }});
    line.options.push_back({"--screenshot-at", "T", showTime,
                            [&options](const char* v) { return parseInt(v, 0, 65535, options.screenshotAt); }});
    line.options.push_back({"-o", "FILE.png", "an output path", storeText(options.output)});
    if (int status = parseCommandLine(line, argc, argv, source)) return status;
    if ((options.screenshotAt >= 0) != !options.output.empty())
        return usageError(line, "--screenshot-at T and -o FILE.png go together");
    if (int status = readInput(line, source)) return status;
    catchStopSignals();
    return view(source, options);
}
