/*
 * Watches a show's sources with inotify and recompiles them on a worker thread whenever a watched
 * file is written, created or moved into place. openShowReload or openSourceReload picks the
 * target, watches the files it reads and starts the first compile. pollShowReload, called
 * repeatedly by the owner, drains the watch and starts or queues a compile. When the worker has
 * finished, it joins the worker, classifies the change against the last good result and rewatches
 * the files now read. The worker and the poller share only `finished` and the `compileDone` flag,
 * whose release/acquire pair publishes the result; closeShowReload, also run by the destructor,
 * joins any worker before closing the watch.
 */
#include "reload.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// A directory's one name, so that "show/scenes/.." and "show" share one watch (inotify hands out
// one descriptor per inode and would otherwise leave the second name unmatched).
std::string directoryKey(const fs::path& dir) {
    // An empty parent, as for a bare file name, means the working directory; if canonicalising
    // fails, the path is used as given.
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(dir.empty() ? fs::path(".") : dir, ec);
    return (ec ? dir : canonical).string();
}

// Written and closed, created, or renamed into place; a deletion alone is not a new version (an
// editor that saves by renaming deletes the old name and moves the new file onto it).
constexpr uint32_t kWatchedEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE;

// Reads the little-endian 32-bit word in the four bytes just before `end`, so bytes 0D 00 00 00
// give 13; `end` must be at least 4.
uint32_t readLength(const std::vector<uint8_t>& image, size_t end) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(image[end - 4 + static_cast<size_t>(i)]) << (8 * i);
    return v;
}

// A project source's compile, as the input stage compiles a source FILE; the files it reads
// (the source and its includes) as far as they can be found.
void compileSourceFile(const std::string& path, ReloadResult& result) {
    // The source is read here only for its file list and variant; its own diagnostics are dropped,
    // and the errors reported are those of compileSource.
    authoring::Source source;
    authoring::Diagnostics ignored;
    authoring::readSourceFile(path, source, ignored, &result.files);
    auto stream = std::make_shared<std::vector<uint8_t>>();
    // `kind` is an out-parameter; a file that now compiles as a song is refused, and `stream` is
    // published only when the compile succeeds.
    authoring::SourceKind kind = authoring::SourceKind::Project;
    result.ok = authoring::compileSource(path, *stream, kind, result.errors);
    if (result.ok && kind != authoring::SourceKind::Project) {
        result.ok = false;
        result.errors.error(path, "is a song source now, not a project");
    }
    if (!result.ok) return;
    result.stream = stream;
    result.variant = source.variant;
}

// Only called when no worker is joinable (after open's close or after the join in pollShowReload),
// since assigning to a joinable std::thread terminates.
void startCompile(ShowReload& reload) {
    reload.compiling = true;
    reload.pending = false;
    reload.compileDone = false;
    // Copied so the worker never reads fields the owner may change; through the reference it
    // writes only `finished` and `compileDone`, and the destructor's join keeps `reload` alive
    // until then.
    const std::string dir = reload.dir;
    const bool sourceFile = reload.sourceFile;
    reload.compile = std::thread([&reload, dir, sourceFile] {
        ReloadResult result;
        if (sourceFile) {
            compileSourceFile(dir, result);
        } else {
            auto show = std::make_shared<CompiledShowDirectory>();
            result.ok = compileShowDirectory(dir, *show, result.errors);
            result.files = show->description.files;
            if (result.ok) result.show = show;
        }
        // `finished` is written before the release store; the poller reads it only after its
        // acquire load sees true.
        reload.finished = std::move(result);
        reload.compileDone.store(true, std::memory_order_release);
    });
}

}  // namespace

// Compiles once just to learn which files the show reads, discarding image and diagnostics, so a
// broken show still yields whatever files it recorded; duplicates are dropped in first-seen order.
std::vector<std::string> showSourceFiles(const std::string& dir) {
    std::vector<uint8_t> image;
    uint32_t mainOffset = 0, loadingOffset = 0;
    authoring::Diagnostics d;
    authoring::ShowDescription show;
    authoring::compileShow(dir, image, mainOffset, loadingOffset, d, &show);
    std::vector<std::string> files;
    for (const std::string& f : show.files)
        if (std::find(files.begin(), files.end(), f) == files.end()) files.push_back(f);
    return files;
}

// Replaces any earlier watch with one inotify watch per directory key, plus a per-directory set of
// the names that matter; on any failure the watcher is closed and `error` set.
bool openWatcher(SourceWatcher& watcher, const std::vector<std::string>& files, std::string& error) {
    closeWatcher(watcher);
    watcher.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watcher.fd < 0) {
        error = std::string("cannot watch the sources: ") + std::strerror(errno);
        return false;
    }
    for (const std::string& file : files) {
        const fs::path path(file);
        const std::string dir = directoryKey(path.parent_path());
        // A second file in an already watched directory only adds its name.
        if (!watcher.names.count(dir)) {
            const int wd = inotify_add_watch(watcher.fd, dir.c_str(), kWatchedEvents);
            if (wd < 0) {
                error = "cannot watch " + dir + ": " + std::strerror(errno);
                closeWatcher(watcher);
                return false;
            }
            watcher.directories[wd] = dir;
        }
        watcher.names[dir].insert(path.filename().string());
    }
    return true;
}

// Drains every queued event without blocking and returns true if any named a watched file; with
// `changed`, each such path (directory key joined with name) is added once.
bool pollWatcher(SourceWatcher& watcher, std::vector<std::string>* changed) {
    if (watcher.fd < 0) return false;
    bool any = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = read(watcher.fd, buffer, sizeof buffer);
        // The non-blocking descriptor returns -1 with EAGAIN once the queue is empty.
        if (n <= 0) break;  // EAGAIN: nothing more queued
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Each record is the fixed header plus `len` bytes of padded name; the offset advances
            // before any skip so ignored events are still stepped over.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            const auto dir = watcher.directories.find(event->wd);
            // A zero `len` is an event on the watched directory itself, not on a file in it.
            if (event->len == 0 || dir == watcher.directories.end()) continue;
            const std::string name = event->name;
            if (!watcher.names[dir->second].count(name)) continue;
            any = true;
            if (!changed) continue;
            const std::string path = (fs::path(dir->second) / name).string();
            if (std::find(changed->begin(), changed->end(), path) == changed->end()) changed->push_back(path);
        }
    }
    return any;
}

void closeWatcher(SourceWatcher& watcher) {
    if (watcher.fd >= 0) close(watcher.fd);
    watcher.fd = -1;
    watcher.directories.clear();
    watcher.names.clear();
}

// The regions are [0, mainOffset), [mainOffset, loadingOffset) and [loadingOffset, size); each
// blob keeps only the bytes its length word counts, so a 13-byte main blob is image[0..13) and the
// padding and word are left out.
ShowBlobs splitShowImage(const CompiledShowDirectory& show) {
    const std::vector<uint8_t>& image = show.image;
    const size_t mainAt = show.layout.mainOffset, loadingAt = show.layout.loadingOffset;
    // Each blob is followed, at the next multiple of 4, by its length word (authoring::compileShow).
    const auto blob = [&image](size_t start, size_t end) {
        return std::vector<uint8_t>(image.begin() + static_cast<ptrdiff_t>(start),
                                    image.begin() + static_cast<ptrdiff_t>(start + readLength(image, end)));
    };
    return {blob(0, mainAt), blob(mainAt, loadingAt), blob(loadingAt, image.size())};
}

// With no earlier good show, the change counts as a full project change with the song changed.
// Otherwise the song blob alone sets `songChanged`, even when Project is returned, and only a song
// difference gives SongOnly.
ShowChange compareShows(const CompiledShowDirectory* before, const CompiledShowDirectory& after, bool& songChanged) {
    if (!before) {
        songChanged = true;
        return ShowChange::Project;
    }
    const ShowBlobs a = splitShowImage(*before), b = splitShowImage(after);
    const authoring::ShowDescription &x = before->description, &y = after.description;
    songChanged = a.song != b.song;
    const bool project = a.main != b.main || a.loading != b.loading || x.variant != y.variant ||
                         x.textureSizes != y.textureSizes || x.endTime != y.endTime || x.credits != y.credits;
    if (project) return ShowChange::Project;
    return songChanged ? ShowChange::SongOnly : ShowChange::Nothing;
}

ShowReload::~ShowReload() { closeShowReload(*this); }

// Clearing `lastGood` makes the first successful compile report Project; if the watch cannot open,
// no compile starts.
bool openShowReload(ShowReload& reload, const std::string& dir, std::string& error) {
    closeShowReload(reload);
    std::error_code ec;
    if (!fs::is_regular_file(fs::path(dir) / "show.yaml", ec)) {
        error = dir + " has no show.yaml";
        return false;
    }
    reload.dir = dir;
    reload.sourceFile = false;
    reload.lastGood.reset();
    reload.lastGoodFiles.clear();
    if (!openWatcher(reload.watcher, showSourceFiles(dir), error)) return false;
    startCompile(reload);
    return true;
}

bool openSourceReload(ShowReload& reload, const std::string& path, std::string& error) {
    closeShowReload(reload);
    authoring::Source source;
    authoring::Diagnostics d;
    std::vector<std::string> files;
    authoring::readSourceFile(path, source, d, &files);
    // An unreadable source still gets its own path watched, and `lastGoodFiles` keeps these names
    // watched even if the first compile fails.
    if (files.empty()) files.push_back(path);
    reload.dir = path;
    reload.sourceFile = true;
    reload.lastGood.reset();
    reload.lastGoodStream.reset();
    reload.lastGoodFiles = files;
    if (!openWatcher(reload.watcher, files, error)) return false;
    startCompile(reload);
    return true;
}

// Returns true only on the call that collects a finished compile into `result`; a change seen
// mid-compile sets `pending`, so exactly one more compile follows.
bool pollShowReload(ShowReload& reload, ReloadResult& result) {
    if (pollWatcher(reload.watcher)) {
        if (reload.compiling) reload.pending = true;
        else startCompile(reload);
    }
    if (!reload.compiling || !reload.compileDone.load(std::memory_order_acquire)) return false;
    reload.compile.join();
    reload.compiling = false;
    result = std::move(reload.finished);
    reload.finished = ReloadResult{};
    if (result.ok && reload.sourceFile) {
        // In source mode the whole stream decides: identical bytes give Nothing, and the first
        // stream after open is always Project because `lastGoodStream` was reset.
        const bool same = reload.lastGoodStream && *reload.lastGoodStream == *result.stream;
        result.change = same ? ShowChange::Nothing : ShowChange::Project;
        reload.lastGoodStream = result.stream;
        reload.lastGoodFiles = result.files;
    } else if (result.ok) {
        result.change = compareShows(reload.lastGood.get(), *result.show, result.songChanged);
        reload.lastGood = result.show;
    }
    // Follow what the show reads now, keeping the files of the last good show while a broken one
    // names fewer (a broken include line must not stop the watch on the file it named).
    std::vector<std::string> files = result.files;
    if (reload.lastGood)
        for (const std::string& f : reload.lastGood->description.files)
            if (std::find(files.begin(), files.end(), f) == files.end()) files.push_back(f);
    for (const std::string& f : reload.lastGoodFiles)
        if (std::find(files.begin(), files.end(), f) == files.end()) files.push_back(f);
    if (files.empty()) files.push_back(reload.dir);  // a source that cannot be read at all
    std::string error;
    // The new watch is built before the old one closes, so if it fails the old watch stays in use.
    SourceWatcher fresh;
    if (openWatcher(fresh, files, error)) {
        // A change that arrived between the compile's start and now is on the old descriptor.
        if (pollWatcher(reload.watcher)) reload.pending = true;
        closeWatcher(reload.watcher);
        reload.watcher = std::move(fresh);
        // Moving an int leaves its value behind, so `fresh` is marked as holding no descriptor.
        fresh.fd = -1;
    }
    // `pending` may come from the poll above or from the old descriptor's late events;
    // startCompile clears it.
    if (reload.pending) startCompile(reload);
    return true;
}

void closeShowReload(ShowReload& reload) {
    // Blocks until an in-flight compile ends; its result stays in `finished` and is not reported.
    if (reload.compile.joinable()) reload.compile.join();
    reload.compiling = false;
    closeWatcher(reload.watcher);
}
