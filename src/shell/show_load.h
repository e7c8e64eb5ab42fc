// Loading a show to play it, and unloading it: the one way the player, showtool, the benchmarks and
// the tests bring a show up and take it down again. One process may load, play, unload, and load the
// same show or another as often as it likes; each load plays as in a new process.
//
// Usage, with a GL context of the screen's size current (initialiseSurfaceState done):
//
//   LoadedShow show;
//   ShowLoadFailure failure;
//   if (!loadShow(show, showLoadDesc(kestrelShow, 2), failure)) report failure.text();
//   playFrame(show.session, 60, k);  ...                    // or playFrameAt(show.session, t)
//   unloadShow(show);                                       // before the context goes
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "load/project.h"
#include "session/session.h"
#include "timeline/render_state.h"

struct ShowProfile;

// A loaded show: its loading-screen project (empty for a lone stream file), its main project, the
// render state both are drawn with (render targets, last camera, particle quads, default font and
// credits), and the session that plays the main project. Nothing of a show lives outside it, so
// two loaded shows, in one GL context or in two, do not meet (apart from the variant, which is the
// process's: both are then of one variant).
struct LoadedShow {
    ShowProject loading;
    ShowProject main;
    ShowRenderState render;
    ShowSession session;
    bool loaded = false;  // between a successful loadShow and unloadShow

    LoadedShow() = default;
    LoadedShow(const LoadedShow&) = delete;
    LoadedShow& operator=(const LoadedShow&) = delete;
};

// What to load. Streams are read in place and may be released once the load returns.
struct ShowLoadDesc {
    Variant variant = Variant::Kestrel;
    const uint8_t* loadingStream = nullptr;  // null: no loading-screen project
    size_t loadingLength = 0;
    const uint8_t* mainStream = nullptr;
    size_t mainLength = 0;
    ProjectLoadSettings loadingSettings;  // their variant is taken from `variant`
    ProjectLoadSettings mainSettings;
    const char* creditsText = nullptr;  // the show's credits lines, or null (shell/show_profile.h)
    // Called once the loading-screen project is loaded, before the main project: the player starts
    // drawing its loading screen there and prepares the song.
    void (*afterLoadingScreen)(LoadedShow& show, void* context) = nullptr;
    void* context = nullptr;
    // Plays the warm-up (shell/warm_up.h) before the session opens, as the player does; frames and
    // timings then never pay for a driver's first use of a path.
    bool warmUp = true;
};

// A show's own desc: its embedded streams, its variant and credits, the main project's texture
// sizes for `quality` (shell.h mainProjectSettings).
ShowLoadDesc showLoadDesc(const ShowProfile& show, int32_t quality);

// Why a load failed.
struct ShowLoadFailure {
    const char* stream = "";  // "loading-screen" or "main"
    bool trailing = false;    // the stream read whole, with bytes left after its end
    size_t offset = 0;        // where it failed, or where the trailing bytes start
    size_t trailingBytes = 0;
    std::string error;        // the reader's reason (not for trailing bytes)
    // "malformed at byte N: reason", or "... N trailing byte(s) after the end of the stream".
    std::string text() const;
};

// Selects the variant, prepares graphics and buffers (the show's render targets and default font,
// the constant tables), loads the loading-screen project and then the main one, sets the scissor
// band, plays the warm-up and opens the session before the first frame. A stream that cannot be read
// whole, or that has bytes after its end, fails the load: `failure` says which and where, and
// everything the load made is released again. Needs the GL context the show is drawn with.
bool loadShow(LoadedShow& show, const ShowLoadDesc& desc, ShowLoadFailure& failure);

// Releases everything loadShow made (GL textures, display lists, render targets, the font's
// texture, the particle quads, the last camera) with the same context current, and leaves the
// show's render state empty. Harmless on a show not loaded.
void unloadShow(LoadedShow& show);
