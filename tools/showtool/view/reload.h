// Live reload for the viewer: which files a show directory reads, a watcher over them, and a
// compile of the show in the background. Nothing here touches GL or the audio device; the viewer
// swaps in what a compile gives, on its own thread.
//
// Usage, from the viewer's frame loop:
//
//   ShowReload reload;
//   openShowReload(reload, dir, error);          // compiles once in the background and watches
//   each frame:
//     ReloadResult result;
//     if (pollShowReload(reload, result)) {       // never blocks
//         if (!result.ok) show result.errors (one "file:line[:column]: message" each) over the
//                         last good show, which keeps playing;
//         else if (result.change == ShowChange::SongOnly) rebuild the song from result.show;
//         else if (result.change == ShowChange::Project) reload the projects (and the song when
//                         result.songChanged) from result.show, at the same show time.
//     }
//   closeShowReload(reload);                      // joins the compile thread
//
// A result's `show` is a CompiledShowDirectory (show_directory.h): hand it to the input stage's
// ShowSource (`source.directory = result.show; source.show = &result.show->profile;`) and load it
// as any show.
//
// One project source (a .yaml file given alone) is watched the same way with openSourceReload: the
// source and the files it includes; a good compile's result holds the stream in `stream` (and its
// variant), and any change of its bytes is a Project change.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "authoring/authoring.h"
#include "show_directory.h"

// --- The files a show reads ---------------------------------------------------------------------

// Every source file the show directory `dir` reads: its show.yaml, the song, main and loading
// sources and every file they include, the credits text. As far as they can be found when a file
// is broken (a watcher then still sees the fix). Paths as compileShow builds them, from `dir`.
std::vector<std::string> showSourceFiles(const std::string& dir);

// --- Watching them ----------------------------------------------------------------------------

// An inotify watcher over a set of files. It watches their directories, not the files, and
// matches names: an editor that saves by writing a new file and renaming it over the old one
// replaces the inode a file watch would hold.
struct SourceWatcher {
    int fd = -1;
    std::map<int, std::string> directories;           // watch descriptor -> directory
    std::map<std::string, std::set<std::string>> names;  // directory -> watched file names in it
};

// Starts watching `files` (closing any earlier watch). False with a reason when inotify cannot
// start or a directory cannot be watched.
bool openWatcher(SourceWatcher& watcher, const std::vector<std::string>& files, std::string& error);

// Reads what the kernel has queued, without blocking. True when a watched file was written and
// closed, created, or renamed into place since the last poll; its path goes to `changed` when
// given (once each).
bool pollWatcher(SourceWatcher& watcher, std::vector<std::string>* changed = nullptr);

void closeWatcher(SourceWatcher& watcher);

// --- Compiling in the background --------------------------------------------------------------

// What changed between two good compiles. A song change moves the bars that events may be written
// in, so a song edit can change the main project too: the verdict compares the compiled bytes,
// not the file names.
enum class ShowChange {
    Nothing,   // the same bytes (a file saved without a change)
    SongOnly,  // the song module alone: rebuild the song, keep the projects
    Project,   // a project stream or show.yaml's end, texture sizes or credits (maybe the song too)
};

struct ReloadResult {
    bool ok = false;
    // On success: the compiled show. On failure: null (the viewer keeps its last good one).
    std::shared_ptr<CompiledShowDirectory> show;
    // On failure: the located errors (file:line, and :column for a syntax error); warnings too.
    authoring::Diagnostics errors;
    // Against the last good compile (the first compile counts as a change of everything).
    ShowChange change = ShowChange::Nothing;
    bool songChanged = false;
    // The files this compile read (as far as it got, when it failed).
    std::vector<std::string> files;
    // A source file's compile (openSourceReload): the stream and the source's variant.
    std::shared_ptr<std::vector<uint8_t>> stream;
    Variant variant = Variant::Kestrel;
};

// The blobs of a compiled show's image: song module, main stream, loading-screen stream.
struct ShowBlobs {
    std::vector<uint8_t> song, main, loading;
};
ShowBlobs splitShowImage(const CompiledShowDirectory& show);

// The verdict between a last good compile (null: none yet) and a new one.
ShowChange compareShows(const CompiledShowDirectory* before, const CompiledShowDirectory& after, bool& songChanged);

// Watcher plus background compile for one show directory. Not copyable; lives while the viewer
// shows the directory.
struct ShowReload {
    std::string dir;  // the show directory, or the source file (`sourceFile`)
    bool sourceFile = false;
    SourceWatcher watcher;
    std::thread compile;
    std::atomic<bool> compileDone{false};
    bool compiling = false;
    bool pending = false;  // a change came in while compiling: compile again when it ends
    ReloadResult finished;  // written by the compile thread before compileDone
    std::shared_ptr<CompiledShowDirectory> lastGood;
    std::shared_ptr<std::vector<uint8_t>> lastGoodStream;  // a source file's
    std::vector<std::string> lastGoodFiles;                // the files its last good compile read

    ShowReload() = default;
    ShowReload(const ShowReload&) = delete;
    ShowReload& operator=(const ShowReload&) = delete;
    ~ShowReload();
};

// Starts watching `dir`'s sources (read once here, on the caller's thread) and its first compile.
// False with a reason when the directory has no show.yaml or cannot be watched.
bool openShowReload(ShowReload& reload, const std::string& dir, std::string& error);

// Starts watching the project source `path` and the files it includes, and its first compile.
// False with a reason when it cannot be read or watched.
bool openSourceReload(ShowReload& reload, const std::string& path, std::string& error);

// Never blocks. Starts a compile when a source changed (one more after a running compile when
// another change came in meanwhile); true when a compile has ended, its result in `result`. After
// a compile the watch follows the files the show now reads (an include added or removed).
bool pollShowReload(ShowReload& reload, ReloadResult& result);

// Waits for a running compile and stops watching.
void closeShowReload(ShowReload& reload);
