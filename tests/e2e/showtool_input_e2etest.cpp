// showtool's input stage, shared by every command that reads a show: the same mistake gets the same
// line and the same status from each of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_command.h"
#include "support/showtool_run.h"

namespace {

namespace fs = std::filesystem;

TEST(ShowtoolInput, EveryCommandReportsTheSameMistakeTheSameWay) {
    const fs::path dir = freshDir("showtool_input");
    const std::string out = dir.string();
    const std::string song = (dir / "song.tqx").string();
    writeBytes(song, {'T', 'Q', 'X', 0, 130, 5, 0, 0, 0, 0, 1, 0});
    const std::string projectSource = std::string(FIXTURE_DIR) + "/authoring/every_record_kestrel.yaml";
    // Binaries that read but that the checker refuses: a texture program of size exponent 7 (the
    // largest is 4, 512 pixels), which texture and model read too; a song at tempo 0.
    const std::string badStream = (dir / "bad.stream").string();
    writeBytes(badStream, {1, 7, 0, 0, 0, 0, 0, 0, 0});
    const std::string badSong = (dir / "bad.tqx").string();
    writeBytes(badSong, {'T', 'Q', 'X', 0, 0, 5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0});

    // Each command with the options that make its command line otherwise complete.
    const struct {
        std::string command, rest;
        bool readsSong, takesShow;
    } commands[] = {
        {"render", "--time 0 -o " + out + "/r.png", false, true},
        {"video", "--to 10 -o " + out + "/v.mp4", false, true},
        {"storyboard", "--to 10 -o " + out + "/s.png", false, true},
        {"frametimes", "--to 10", false, true},
        {"info", "", false, true},
        {"texture", "-o " + out + "/tex", false, true},
        {"model", "--model 0 -o " + out + "/m.obj", false, false},
        {"audio", "-o " + out + "/a.wav", true, true},
        {"songview", "-o " + out + "/sv", true, true},
    };
    for (const auto& c : commands) {
        // A project where a song is wanted, or a song where a project is wanted.
        const std::string wrongKind = c.readsSong ? projectSource : song;
        const std::string wrongKindSays =
            c.readsSong ? projectSource + " is a project source, not a song"
                        : song + " is a song module or a show's blob, not a project stream (showtool audio renders songs)";
        const struct {
            std::string args;
            int status;
            std::string says;
        } mistakes[] = {
            {"--bogus " + c.rest, 2, "unknown option --bogus"},
            {c.rest + " --variant", 2, "--variant needs kestrel or marlin"},
            {c.rest + " --variant purple", 2, "bad value for --variant 'purple' (wants kestrel or marlin)"},
            {c.rest + " a.stream b.stream", 2, "more than one input file given"},
            {c.rest, 2, c.takesShow ? "give either --show kestrel|marlin or a FILE" : "give a FILE"},
            {c.rest + " " + wrongKind, 1, wrongKindSays},
            {c.rest + " " + (c.readsSong ? badSong : badStream), 1,
             c.readsSong ? badSong + ": song header section, byte 0: tempo and speed must both be at least 1 (a row lasts 60 / (tempo x speed) seconds)"
                         : badStream + ": textures section, byte 1: size exponent 7 is above 4 (512)"},
            {c.rest + (c.takesShow ? " --show kestrel --variant marlin" : " --show kestrel"), 2,
             c.takesShow ? "kestrel runs the kestrel variant" : "unknown option --show"},
        };
        for (const auto& m : mistakes) {
            const std::string args = c.command + " " + m.args;
            const CommandResult r = runCommand(showtool(args));
            EXPECT_EQ(r.status, m.status) << args << "\n" << r.output;
            const std::string line = "showtool " + c.command + ": " + m.says + "\n";
            if (m.status == 1) {
                EXPECT_EQ(r.output, line) << args;
            } else {
                // The line, then the command's usage.
                EXPECT_EQ(r.output.rfind(line + "usage: showtool " + c.command + " ", 0), 0u) << args << "\n" << r.output;
            }
        }
    }
}

}  // namespace
