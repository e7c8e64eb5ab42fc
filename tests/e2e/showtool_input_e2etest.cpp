// showtool's input stage, shared by every command that reads a show: the same mistake gets the same
// line and the same status from each of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
            {c.rest, 2, c.takesShow ? "give either --show kestrel|marlin|DIR or a FILE" : "give a FILE"},
            {c.rest + " " + out, 1,
             out + " is a directory without a show.yaml (showtool new DIR writes a show to start from)"},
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

// A show directory of one's own, from `showtool new`, read by every command that reads a show: as
// a positional DIR and as --show DIR.
TEST(ShowtoolInput, EveryCommandReadsAShowDirectory) {
    const fs::path dir = freshDir("showtool_input_dirs");
    const std::string out = dir.string();
    const std::string show = out + "/mine";
    ASSERT_EQ(runCommand(showtool("new " + show)).status, 0);
    // new writes into a new or empty directory only, never over one's work.
    const struct {
        std::string args;
        int status;
        std::string says;
    } news[] = {
        {"new " + show, 1, "showtool new: " + show + " exists and is not an empty directory; give a new one\n"},
        {"new " + show + "/show.yaml", 1,
         "showtool new: " + show + "/show.yaml exists and is not an empty directory; give a new one\n"},
        {"new", 2, "showtool new: give a DIR\n"},
    };
    for (const auto& n : news) {
        const CommandResult r = runCommand(showtool(n.args));
        EXPECT_EQ(r.status, n.status) << n.args;
        EXPECT_EQ(r.output.rfind(n.says, 0), 0u) << n.args << "\n" << r.output;
    }
    fs::create_directories(dir / "empty");
    EXPECT_EQ(runCommand(showtool("new " + out + "/empty")).status, 0);
    EXPECT_TRUE(fs::is_regular_file(dir / "empty/show.yaml"));
    const struct {
        std::string command, rest;
        bool takesShow;
    } commands[] = {
        {"render", "--time 450 --size 320x240 -o " + out + "/r.png", true},
        {"video", "--to 20 --size 64x48 -o " + out + "/v.mp4", true},
        {"storyboard", "--to 20 -o " + out + "/s.png", true},
        {"frametimes", "--to 20", true},
        {"info", "", true},
        {"texture", "-o " + out + "/tex", true},
        {"model", "--model gem -o " + out + "/m.obj", false},
        {"audio", "--seconds 1 -o " + out + "/a.wav", true},
        {"songview", "--seconds 1 -o " + out + "/sv", true},
    };
    for (const auto& c : commands) {
        for (const std::string& input : {show, "--show " + show}) {
            if (!c.takesShow && input != show) continue;
            const std::string args = c.command + " " + c.rest + " " + input;
            const CommandResult r = runCommand(showtool(args));
            EXPECT_EQ(r.status, 0) << args << "\n" << r.output;
            // The template compiles without a warning.
            EXPECT_EQ(r.output.find("warning"), std::string::npos) << args << "\n" << r.output;
        }
    }
    // The end comes from show.yaml (endTime: 800), the name from the directory's.
    EXPECT_NE(runCommand(showtool("info " + show)).output.find("show: mine (\"mine\", variant kestrel, ends at 800)"),
              std::string::npos);
    {
        const std::string yaml = show + "/show.yaml";
        std::ifstream in(yaml);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t at = text.find("endTime: 800");
        ASSERT_NE(at, std::string::npos);
        std::ofstream(yaml) << text.substr(0, at) + "endTime: 612" + text.substr(at + 12);
        EXPECT_NE(runCommand(showtool("info " + show)).output.find("ends at 612)"), std::string::npos);
        std::ofstream(yaml) << text;
    }
    // The picture has something in it: the gem and its sparks light a good part of the band.
    const std::vector<uint8_t> pixels = readPngPixels(dir / "r.png", 320, 240);
    size_t lit = 0;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) lit += pixels[i] + pixels[i + 1] + pixels[i + 2] > 96;
    EXPECT_GT(lit, 320u * 240u / 50u);

    // The credits scrolling in the last bar are the show's own: other text, another picture.
    const std::string creditsAt = "render --time 700 --size 320x240 " + show + " -o ";
    ASSERT_EQ(runCommand(showtool(creditsAt + out + "/c1.png")).status, 0);
    std::ofstream(show + "/credits.txt") << "SOMETHING\nELSE ENTIRELY\n";
    ASSERT_EQ(runCommand(showtool(creditsAt + out + "/c2.png")).status, 0);
    EXPECT_NE(readPngPixels(dir / "c1.png", 320, 240), readPngPixels(dir / "c2.png", 320, 240));

    // A syntax error in a scene file: located by file, line and column, status 1, from each command.
    const std::string badLine = "    size: 128: 3";
    std::ofstream(show + "/scenes/orbit.yaml") << "textures:\n  - name: stone\n" << badLine << "\n";
    const size_t column = badLine.find(':', badLine.find(':') + 1) + 1;  // the second colon
    for (const auto& c : commands) {
        const std::string args = c.command + " " + c.rest + " " + show;
        const CommandResult r = runCommand(showtool(args));
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_EQ(r.output, "showtool " + c.command + ": " + show + "/scenes/orbit.yaml:3:" + std::to_string(column) +
                                ": illegal map value\n")
            << args;
    }
}

// The shows' own directories read as their programs: the end, the credits (kestrel) and the
// per-quality texture sizes (marlin) come from show.yaml, so the frames are the programs' frames.
TEST(ShowtoolInput, AShowsDirectoryRendersAsItsProgram) {
    const fs::path dir = freshDir("showtool_input_show_dirs");
    const struct {
        std::string name, rest;
    } cases[] = {
        {"kestrel", "--time 19000"},             // the credits scrolling
        {"marlin", "--time 3000 --quality 0"},   // quality 0's sizes differ from the stream's
    };
    for (const auto& k : cases) {
        const std::string embedded = (dir / (k.name + "-embedded.png")).string();
        const std::string fromDir = (dir / (k.name + "-dir.png")).string();
        const std::string showDir = std::string(FIXTURE_DIR) + "/../../shows/" + k.name;
        ASSERT_EQ(runCommand(showtool("render --show " + k.name + " --size 160x120 " + k.rest + " -o " + embedded)).status, 0);
        const CommandResult r = runCommand(showtool("render --show " + showDir + " --size 160x120 " + k.rest + " -o " + fromDir));
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(readPngPixels(embedded, 160, 120), readPngPixels(fromDir, 160, 120)) << k.name;
    }
}

}  // namespace
