// The program's five phases, never back: setup dialog, display, preparation with the loading
// screen, the show, shutdown.
#include "shell/program.h"

#include <GL/gl.h>

#include <cstdlib>
#include <string>

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/signals.h"
#include "platform/window.h"
#include "project/embedded.h"
#include "project/progress.h"
#include "shell/frame_capture.h"
#include "shell/settings.h"
#include "shell/setup_dialog.h"
#include "shell/shell.h"
#include "shell/show_load.h"
#include "synth/audio_output.h"
#include "texgen/texture.h"
#include "timeline/timeline.h"

namespace {

void restoreDisplay() { restoreDisplayMode(); }

// A fatal error while the music plays: the audio thread is stopped before the process exits, as
// it must not run on while the song is torn down.
void stopMusicAndRestoreDisplay() {
    stopMusic();
    restoreDisplayMode();
}

// The show this program loads and plays; the hooks below take no context.
LoadedShow* playing = nullptr;

void drawLoadingFrame(int32_t t) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    dispatchTimeline(t, playing->loading, playing->render.context());
    swapShowWindow();
}

void exitProcess(int status) { std::exit(status); }

// Escape during loading ends the program at once. A display mode change would outlive the process
// there, so the adapter still puts the desktop's mode back.
constexpr LoadingScreenHooks kLoadingScreen = {peekWindowMessage, drawLoadingFrame, restoreDisplayMode, exitProcess};

// The loading-progress hook: one loading-screen frame per report once the main project loads, or
// one window message if any is waiting.
void drawLoadingProgress(float progress) { loadingProgressPass(progress, kLoadingScreen); }

void setUpDisplay() {
    int32_t index = showSettings.resolutionIndex;
    if (index < 0 || index >= kResolutionCount) index = 0;
    const Resolution size = kResolutions[index];

    ShowWindowDesc desc;
    desc.title = shell.show->title;
    desc.width = size.width;
    desc.height = size.height;
    desc.colourBits = 32;
    desc.fullScreen = showSettings.fullScreen == 1;
    desc.centreOnTop = showSettings.centreOnTop != 0;
    std::string error;
    if (!openShowWindow(desc, error))
        fatalError("cannot open the show window: %s; without a display, render frames with "
                   "`showtool render --show %s --time 1000 -o frame.png`",
                   error.c_str(), shell.show->name);
    setFatalCleanup(restoreDisplayMode);
    initialiseSurfaceState();

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    swapShowWindow();
}

struct Preparation {
    Song* song;
    const EmbeddedData* data;
};

// Once the loading screen is loaded: the song is prepared, then the loading screen starts drawing.
void afterLoadingScreen(LoadedShow&, void* context) {
    const Preparation& p = *static_cast<const Preparation*>(context);
    if (showSettings.musicOn) {
        std::string error;
        if (!prepareSong(*p.song, p.data->song, p.data->songLength, error))
            fatalError("cannot play the music: %s; turn music off in the setup dialog%s", error.c_str(),
                       noAudioDeviceAdvice());
    }
    shell.loadProgressEnabled = 1;
}

// `song` and `show` belong to runShowProgram; the audio output plays the song until releaseMusic.
void prepareShow(Song& song, LoadedShow& show) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    swapShowWindow();

    const EmbeddedData data = locateEmbeddedData(*shell.show->embedded);
    Preparation preparation{&song, &data};
    // marlin sizes its main project's textures by the quality setting, from its own table. The
    // progress hook draws nothing until loadProgressEnabled is set, after the loading screen's load.
    ShowLoadDesc desc = showLoadDesc(*shell.show, showSettings.quality);
    desc.loadingSettings.progress = drawLoadingProgress;
    desc.mainSettings.progress = drawLoadingProgress;
    desc.afterLoadingScreen = afterLoadingScreen;
    desc.context = &preparation;
    ShowLoadFailure failure;
    if (!loadShow(show, desc, failure))
        fatalError("the embedded %s stream is %s; rebuild the program", failure.stream, failure.text().c_str());
}

// Where the main loop's show time comes from: the music, or the millisecond timer since the loop
// began.
struct ShowClock {
    bool music = false;
    bool saidMusicStopped = false;
    uint32_t t0 = 0;
};

int32_t readShowTime(void* context) {
    ShowClock& clock = *static_cast<ShowClock*>(context);
    if (!clock.music) return systemShowTime(clock.t0, millisecondTimer());
    // A sound device that goes away (headphones unplugged, the sound server restarted) stops the
    // music; the MusicClock then runs on its own and the show goes on in time.
    if (!clock.saidMusicStopped && musicDeviceLost()) {
        clock.saidMusicStopped = true;
        logWarning("the sound device went away and the music stopped; the show goes on without it");
    }
    // With music the picture follows what is heard: the MusicClock's milliseconds times the
    // single-precision 0.1, truncated.
    return static_cast<int32_t>(static_cast<float>(musicTimeMs()) * 0.1f);
}

void drawAndSwap(int32_t t, void*) {
    t = frameCaptureTime(t);
    playFrameAt(playing->session, t);
    writeFrameCapture();
    swapShowWindow();
}

void runShowLoop() {
    ShowClock clock;
    clock.music = showSettings.musicOn != 0;
    if (clock.music) {
        startMusic();
        setFatalCleanup(stopMusicAndRestoreDisplay);
        // A lost display cannot have its mode restored; the audio thread still ends first.
        setDisplayLostCleanup(stopMusic);
    }
    armFrameCapture();
    clock.t0 = millisecondTimer();
    const ShowLoopHooks hooks = {peekWindowMessage, readShowTime, drawAndSwap, &clock};
    runShowPasses(hooks, shell.show->showEndTime);
}

}  // namespace

int runShowProgram(const ShowProfile& show) {
    setProgramName(show.name);
    catchStopSignals();
    selectVariant(show.variant);
    shell.show = &show;

    // A dialog that cannot be created (-1) goes on with every setting zero; the window then tells
    // what is missing.
    // A stop signal while the dialog is up cancels it.
    if (runSetupDialog() == 0) return exitStatusForSignal(stopSignal());
    setUpDisplay();
    Song song;
    LoadedShow loaded;
    playing = &loaded;
    prepareShow(song, loaded);
    runShowLoop();
    if (showSettings.musicOn) {
        stopMusic();
        releaseMusic();
    }
    restoreDisplay();
    // What the load made goes back before the process ends, the desktop's mode first.
    unloadShow(loaded);
    playing = nullptr;
    return showExitStatus();
}
