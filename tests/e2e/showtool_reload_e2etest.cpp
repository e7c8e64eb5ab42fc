// The viewer's live reload on a show from `showtool new`: the files it reads, the watcher over
// them (a file written in place, and one saved by renaming over it), and the background compile's
// verdict on each edit.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "reload.h"
#include "support/run_command.h"
#include "support/showtool_run.h"

namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeInPlace(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::trunc) << text; }

// As editors that keep a backup do: the new text goes to another file, renamed over the old name.
void writeByRename(const fs::path& path, const std::string& text) {
    const fs::path temp = path.parent_path() / ("." + path.filename().string() + ".swp");
    std::ofstream(temp) << text;
    fs::rename(temp, path);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

fs::path newShow(const std::string& name) {
    const fs::path show = freshDir(name) / "mine";
    EXPECT_EQ(runCommand(showtool("new " + show.string())).status, 0);
    return show;
}

std::set<std::string> canonical(const std::vector<std::string>& files) {
    std::set<std::string> out;
    for (const std::string& f : files) out.insert(fs::weakly_canonical(f).string());
    return out;
}

// Polls as the viewer's frame loop does until a compile has ended (bounded, not timed).
bool waitForResult(ShowReload& reload, ReloadResult& result) {
    for (int i = 0; i < 3000; ++i) {
        if (pollShowReload(reload, result)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(ShowReload, ListsEveryFileTheShowReads) {
    const fs::path show = newShow("reload_files");
    const std::set<std::string> expected = canonical({(show / "show.yaml").string(), (show / "credits.txt").string(),
                                                      (show / "song.yaml").string(), (show / "main.yaml").string(),
                                                      (show / "scenes/orbit.yaml").string(),
                                                      (show / "loading.yaml").string()});
    EXPECT_EQ(canonical(showSourceFiles(show.string())), expected);
    // A broken scene file is still listed: the watcher must see its fix.
    writeInPlace(show / "scenes/orbit.yaml", "textures: [\n");
    EXPECT_EQ(canonical(showSourceFiles(show.string())), expected);
}

TEST(ShowReload, TheWatcherSeesWritesInPlaceAndSavesByRename) {
    const fs::path show = newShow("reload_watch");
    SourceWatcher watcher;
    std::string error;
    ASSERT_TRUE(openWatcher(watcher, showSourceFiles(show.string()), error)) << error;
    std::vector<std::string> changed;
    EXPECT_FALSE(pollWatcher(watcher, &changed));

    const struct {
        const char* file;
        bool byRename;
        bool watched;
    } edits[] = {
        {"scenes/orbit.yaml", false, true},
        {"song.yaml", true, true},
        {"credits.txt", true, true},
        {"notes.txt", false, false},  // a file the show does not read, beside those it does
    };
    for (const auto& e : edits) {
        const fs::path path = show / e.file;
        const std::string text = readText(path) + "\n";
        if (e.byRename) writeByRename(path, text);
        else writeInPlace(path, text);
        changed.clear();
        EXPECT_EQ(pollWatcher(watcher, &changed), e.watched) << e.file;
        if (e.watched) {
            ASSERT_EQ(changed.size(), 1u) << e.file;
            EXPECT_EQ(fs::weakly_canonical(changed[0]), fs::weakly_canonical(path)) << e.file;
        }
        EXPECT_FALSE(pollWatcher(watcher)) << e.file << ": reported once";
    }
    closeWatcher(watcher);
}

TEST(ShowReload, EachEditCompilesInTheBackgroundWithItsVerdict) {
    const fs::path show = newShow("reload_compile");
    ShowReload reload;
    std::string error;
    ASSERT_TRUE(openShowReload(reload, show.string(), error)) << error;
    ReloadResult first;
    ASSERT_TRUE(waitForResult(reload, first));
    ASSERT_TRUE(first.ok) << first.errors.text();
    EXPECT_EQ(first.change, ShowChange::Project);
    const ShowBlobs before = splitShowImage(*first.show);

    const std::string song = readText(show / "song.yaml");
    const std::string scene = readText(show / "scenes/orbit.yaml");
    const std::string badLine = "    size: 128: 3";
    const struct {
        const char* what;
        const char* file;
        std::string text;
        bool byRename;
        bool ok;
        ShowChange change;
        bool songChanged;
        std::string error;  // the located error of a failed compile
    } edits[] = {
        // The master volume: the song's bytes alone (tempo would move the bars the events are in).
        {"song volume", "song.yaml", replaced(song, "volume: 220", "volume: 200"), false, true, ShowChange::SongOnly,
         true, ""},
        {"texture colour", "scenes/orbit.yaml", replaced(scene, "from=#203050ff", "from=#503020ff"), true, true,
         ShowChange::Project, false, ""},
        {"syntax error", "scenes/orbit.yaml", "textures:\n  - name: stone\n" + badLine + "\n", false, false,
         ShowChange::Nothing, false,
         (show / "scenes/orbit.yaml").string() + ":3:" +
             std::to_string(badLine.find(':', badLine.find(':') + 1) + 1) + ": illegal map value"},
        // Fixed back to the last good text: the show needs no reload.
        {"fixed", "scenes/orbit.yaml", replaced(scene, "from=#203050ff", "from=#503020ff"), true, true,
         ShowChange::Nothing, false, ""},
    };
    for (const auto& e : edits) {
        if (e.byRename) writeByRename(show / e.file, e.text);
        else writeInPlace(show / e.file, e.text);
        ReloadResult result;
        ASSERT_TRUE(waitForResult(reload, result)) << e.what;
        EXPECT_EQ(result.ok, e.ok) << e.what << "\n" << result.errors.text();
        if (!e.ok) {
            EXPECT_FALSE(result.show);
            EXPECT_NE(result.errors.text().find(e.error), std::string::npos) << e.what << "\n" << result.errors.text();
            continue;
        }
        EXPECT_EQ(result.change, e.change) << e.what;
        EXPECT_EQ(result.songChanged, e.songChanged) << e.what;
    }
    // The last good show has the new colour and the new volume: other bytes than at the start.
    const ShowBlobs after = splitShowImage(*reload.lastGood);
    EXPECT_NE(after.song, before.song);
    EXPECT_NE(after.main, before.main);
    EXPECT_EQ(after.loading, before.loading);
    closeShowReload(reload);
}

}  // namespace
