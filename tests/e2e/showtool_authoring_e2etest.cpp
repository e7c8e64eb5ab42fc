// showtool compile, decompile and check, run as an author would.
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

std::vector<char> bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string fixture(const std::string& name) { return std::string(FIXTURE_DIR) + "/authoring/" + name; }

TEST(ShowtoolAuthoring, CompileDecompileCompileGivesTheSameBytes) {
    fs::path dir = freshDir("authoring_roundtrip");
    for (const char* name : {"every_record_kestrel.yaml", "every_record_marlin.yaml", "song_kestrel.yaml", "song_marlin.yaml"}) {
        std::string variant = std::string(name).find("marlin") != std::string::npos ? "marlin" : "kestrel";
        fs::path bin = dir / (std::string(name) + ".bin"), text = dir / (std::string(name) + ".yaml"), again = dir / (std::string(name) + ".again");
        CommandResult r = runCommand(showtool("compile " + fixture(name) + " -o " + bin.string()));
        ASSERT_EQ(r.status, 0) << r.output;
        r = runCommand(showtool("decompile " + bin.string() + " --variant " + variant + " -o " + text.string()));
        ASSERT_EQ(r.status, 0) << r.output;
        r = runCommand(showtool("compile " + text.string() + " -o " + again.string()));
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(bytesOf(bin), bytesOf(again)) << name;
        r = runCommand(showtool("check " + bin.string() + " --variant " + variant));
        EXPECT_EQ(r.status, 0) << r.output;
    }
}

TEST(ShowtoolAuthoring, CompilesAShowIntoItsEmbeddedImage) {
    fs::path dir = freshDir("authoring_show");
    fs::path blob = dir / "kestrel.bin";
    // The show's directory is found by going two levels up from FIXTURE_DIR to shows/kestrel.
    CommandResult r = runCommand(showtool("compile --show " + std::string(FIXTURE_DIR) + "/../../shows/kestrel -o " + blob.string()));
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<char> image = bytesOf(blob);
    // Requiring 12 bytes keeps the three-byte read below inside the image.
    ASSERT_GE(image.size(), 12u);
    // The song module starts the image, and its length word follows it at the next multiple of 4.
    EXPECT_EQ(std::string(image.data(), 3), "TQX");
}

TEST(ShowtoolAuthoring, FailuresAreLocatedAndLeaveNoOutput) {
    fs::path dir = freshDir("authoring_failures");
    fs::path source = dir / "bad.yaml", out = dir / "bad.bin";
    std::ofstream(source) << "events:\n  - {type: RenderWorld, start: 0, end: 5, world: nowhere}\n";
    CommandResult r = runCommand(showtool("compile " + source.string() + " -o " + out.string()));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, source.string() + ":2: unknown world 'nowhere'\n");
    EXPECT_FALSE(fs::exists(out));

    fs::path trailing = dir / "trailing.stream";
    // These are the six zero bytes that showtool info loads as an empty project, plus one extra
    // byte. check reports it as trailing at byte 6, the zero-based offset of the seventh byte.
    std::ofstream(trailing, std::ios::binary) << std::string("\0\0\0\0\0\0\7", 7);
    r = runCommand(showtool("check " + trailing.string()));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, trailing.string() + ": events section, byte 6: 1 trailing byte after the end of the stream\n" +
                            trailing.string() + ": 1 problem\n");
    r = runCommand(showtool("decompile " + trailing.string() + " -o " + (dir / "t.yaml").string()));
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(dir / "t.yaml"));

    // These are usage errors, compile with no -o and check with no file, and they exit with 2; a
    // bad input exits with 1.
    r = runCommand(showtool("compile " + source.string()));
    EXPECT_EQ(r.status, 2) << r.output;
    r = runCommand(showtool("check"));
    EXPECT_EQ(r.status, 2) << r.output;
}

// marlin binaries read without --variant: a command that fails on one says which variant it reads in.
TEST(ShowtoolAuthoring, AMarlinBinaryReadAsKestrelNamesItsVariant) {
    fs::path dir = freshDir("authoring_variant");
    const fs::path stream = dir / "marlin.stream", song = dir / "marlin.song";
    // Both marlin fixtures compile without --variant, so only the commands below that read the
    // binaries can fail.
    ASSERT_EQ(runCommand(showtool("compile " + fixture("every_record_marlin.yaml") + " -o " + stream.string())).status, 0);
    ASSERT_EQ(runCommand(showtool("compile " + fixture("song_marlin.yaml") + " -o " + song.string())).status, 0);
    const std::string streamHint = "it reads as a marlin stream: give --variant marlin";
    const std::string songHint = "it reads as a marlin song module: give --variant marlin";
    const struct {
        std::string args, hint;
    } cases[] = {
        {"check " + stream.string(), streamHint},
        {"decompile " + stream.string() + " -o " + (dir / "s.yaml").string(), streamHint},
        {"info " + stream.string(), streamHint},
        {"check " + song.string(), songHint},
        {"audio " + song.string() + " -o " + (dir / "s.wav").string(), songHint},
    };
    // Each command reads a marlin binary as kestrel. It must fail with status 1 and its hint must
    // name the marlin variant.
    for (const auto& c : cases) {
        CommandResult r = runCommand(showtool(c.args));
        EXPECT_EQ(r.status, 1) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.hint), std::string::npos) << c.args << "\n" << r.output;
        // Told the variant, the command has nothing to hint at.
        r = runCommand(showtool(c.args + " --variant kestrel"));
        EXPECT_EQ(r.output.find("give --variant"), std::string::npos) << c.args << "\n" << r.output;
    }
}

}  // namespace
