// showtool render and info, run as an author would, without any X server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/run_command.h"
#include "support/showtool_run.h"

namespace {

namespace fs = std::filesystem;

// Every pixel of the frame is opaque black: a project that draws nothing.
void expectBlackFrame(const fs::path& png, int width, int height) {
    const std::vector<uint8_t> pixels = readPngPixels(png, width, height);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(width * height * 4));
    for (size_t i = 0; i < pixels.size(); i += 4) {
        ASSERT_EQ(pixels[i] | pixels[i + 1] | pixels[i + 2], 0) << "pixel " << i / 4;
        ASSERT_EQ(pixels[i + 3], 255) << "pixel " << i / 4;
    }
}

// The placeholder shows draw a scene in the 16:9 band: a good part of the band is lit, and the bars
// above and below it keep the black clear colour.
void expectSceneInBand(const fs::path& png, int width, int height) {
    const std::vector<uint8_t> pixels = readPngPixels(png, width, height);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(width * height * 4));
    const int band = width * 9 / 16;
    const int top = (height - band) / 2;
    int lit = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &pixels[static_cast<size_t>(y * width + x) * 4];
            const bool black = (p[0] | p[1] | p[2]) == 0;
            if (y < top - 1 || y > top + band + 1) {
                ASSERT_TRUE(black) << "bar pixel " << x << ", " << y;
            }
            lit += !black;
        }
    EXPECT_GT(lit, width * band / 10);
}

TEST(ShowtoolRender, WritesOneFrameOfEachShowHeadless) {
    struct Case {
        const char* show;
        int width, height;
    } cases[] = {{"kestrel", 800, 600}, {"marlin", 640, 480}};
    fs::path dir = freshDir("showtool_single");
    for (const Case& k : cases) {
        fs::path png = dir / (std::string(k.show) + ".png");
        CommandResult r = runCommand(showtool(std::string("render --show ") + k.show + " --size " +
                                              std::to_string(k.width) + "x" + std::to_string(k.height) +
                                              " --time 1234 -o " + png.string()));
        ASSERT_EQ(r.status, 0) << r.output;
        expectSceneInBand(png, k.width, k.height);
    }
}

TEST(ShowtoolRender, BothShowsFlashWhiteOverTheBand) {
    // A flash adds white at full strength on its first frame: the whole band is white, the bars
    // stay black. Both flash as their second scene begins on bar 16: kestrel's at 3150 cs, marlin's
    // (a shorter bar) at 3048 cs.
    fs::path dir = freshDir("showtool_flash");
    const struct {
        const char* show;
        int time;
    } flashes[] = {{"kestrel", 3150}, {"marlin", 3048}};
    for (const auto& [show, time] : flashes) {
        fs::path png = dir / (std::string(show) + ".png");
        CommandResult r = runCommand(showtool(std::string("render --show ") + show + " --size 320x240 --time " +
                                              std::to_string(time) + " -o " + png.string()));
        ASSERT_EQ(r.status, 0) << r.output;
        const std::vector<uint8_t> pixels = readPngPixels(png, 320, 240);
        ASSERT_EQ(pixels.size(), 320u * 240 * 4);
        const int top = (240 - 320 * 9 / 16) / 2;
        for (int y : {top + 2, 120, top + 320 * 9 / 16 - 2})
            for (int x : {0, 160, 319}) {
                const uint8_t* p = &pixels[static_cast<size_t>(y * 320 + x) * 4];
                EXPECT_EQ(p[0] & p[1] & p[2], 255) << show << " pixel " << x << ", " << y;
            }
        EXPECT_EQ(pixels[0] | pixels[1] | pixels[2], 0) << show << ": the top bar";
    }
}

TEST(ShowtoolRender, SequenceStepsTheShowTimeAtTheFrameRate) {
    fs::path dir = freshDir("showtool_sequence");
    CommandResult r =
        runCommand(showtool("render --show kestrel --size 320x240 --from 0 --to 100 --fps 25 -o " + dir.string()));
    ASSERT_EQ(r.status, 0) << r.output;
    // Frames at 0, 4, 8, ..., 100 centiseconds.
    int frames = 0;
    for (const auto& entry : fs::directory_iterator(dir)) frames += entry.path().extension() == ".png";
    EXPECT_EQ(frames, 26);
    expectSceneInBand(dir / "frame-00025.png", 320, 240);
    EXPECT_FALSE(fs::exists(dir / "frame-00026.png"));

    // --keep writes only the frames at the times listed, under their names in the whole sequence,
    // with the same bytes: the show still plays through every frame.
    fs::path kept = dir / "kept";
    r = runCommand(showtool("render --show kestrel --size 320x240 --from 0 --to 100 --fps 25 --keep 100,40 -o " +
                            kept.string()));
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kept)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"frame-00010.png", "frame-00025.png"}));
    for (const std::string& name : names) {
        std::ifstream a(dir / name, std::ios::binary), b(kept / name, std::ios::binary);
        EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(a), {}, std::istreambuf_iterator<char>(b), {})) << name;
    }
}

bool sameBytes(const fs::path& a, const fs::path& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    return x && y && std::equal(std::istreambuf_iterator<char>(x), {}, std::istreambuf_iterator<char>(y), {});
}

// A sequence that starts later seeks first: its first frame is byte for byte the last frame of the
// render from 0, at times where a frame depends on the ones before it.
TEST(ShowtoolRender, ASequenceFromLaterStartsWithTheFrameOfARenderFromZero) {
    struct Case {
        const char* show;
        int32_t time, fps;
        const char* what;
    } cases[] = {
        {"kestrel", 3100, 10, "the ember's blur"},
        // Off the frames' times: a frame every 8.33 cs, on screen at 47.57 s the one at 47.50 s.
        {"kestrel", 4757, 12, "the tunnel's trail and spark burst"},
        {"marlin", 5370, 10, "lattice's trail, motes with trails"},
    };
    const fs::path dir = freshDir("showtool_seek");
    for (const Case& c : cases) {
        // The last frame of the render from 0, worked out by stepping the frame times.
        int32_t k = 0;
        while ((k + 1) * 100 / c.fps <= c.time) ++k;
        const std::string base = std::string("render --show ") + c.show + " --size 160x120 --fps " + std::to_string(c.fps);
        const fs::path whole = dir / (std::string(c.show) + "-whole-" + std::to_string(c.time));
        const fs::path single = dir / (std::string(c.show) + "-seek-" + std::to_string(c.time));
        CommandResult r = runCommand(showtool(base + " --from 0 --to " + std::to_string(c.time) + " --keep " +
                                              std::to_string(k * 100 / c.fps) + " -o " + whole.string()));
        ASSERT_EQ(r.status, 0) << r.output;
        r = runCommand(showtool(base + " --from " + std::to_string(c.time) + " --to " + std::to_string(c.time) + " -o " +
                                single.string()));
        ASSERT_EQ(r.status, 0) << r.output;
        char name[32];
        std::snprintf(name, sizeof name, "frame-%05d.png", k);
        EXPECT_TRUE(sameBytes(whole / name, single / "frame-00000.png")) << c.show << " at " << c.time << ": " << c.what;
        EXPECT_FALSE(fs::exists(single / "frame-00001.png"));
    }
}

TEST(ShowtoolRender, JobsWriteTheSameFiles) {
    const fs::path dir = freshDir("showtool_jobs");
    const std::string args = "render --show kestrel --size 160x120 --from 4700 --to 4790 --fps 30 -o ";
    CommandResult r = runCommand(showtool(args + (dir / "one").string()));
    ASSERT_EQ(r.status, 0) << r.output;
    r = runCommand(showtool(args + (dir / "two").string() + " --jobs 2"));
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir / "one")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 28u);  // 47.00 s to 47.90 s: a frame every 3.33 cs
    for (const std::string& name : names) EXPECT_TRUE(sameBytes(dir / "one" / name, dir / "two" / name)) << name;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "two"), fs::directory_iterator{}), 28);
}

TEST(ShowtoolRender, ReadsAProjectStreamFile) {
    fs::path dir = freshDir("showtool_file");
    // Empty sections, then one NoOp event from 0 to 10.
    writeBytes(dir / "tiny.stream", {0, 0, 0, 0, 1, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     0, 0});
    CommandResult r = runCommand(showtool("render " + (dir / "tiny.stream").string() + " --variant marlin --size 64x48 --time 5 -o " +
                                          (dir / "tiny.png").string()));
    ASSERT_EQ(r.status, 0) << r.output;
    expectBlackFrame(dir / "tiny.png", 64, 48);
}

TEST(ShowtoolRender, CompilesAnAuthoringSourceFirst) {
    fs::path dir = freshDir("showtool_source");
    const std::string source = std::string(FIXTURE_DIR) + "/authoring/every_record_marlin.yaml";
    CommandResult r = runCommand(showtool("render " + source + " --size 64x48 --time 5 -o " + (dir / "s.png").string()));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(fs::exists(dir / "s.png"));
    // The source names its variant; a contradicting --variant is refused.
    r = runCommand(showtool("render " + source + " --variant kestrel --time 5 -o " + (dir / "t.png").string()));
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find("is a marlin source"), std::string::npos) << r.output;
}

TEST(ShowtoolRender, BadInputGetsOneClearLineAndAStatus) {
    fs::path dir = freshDir("showtool_bad");
    writeBytes(dir / "truncated.stream", {0, 0, 0, 0, 5, 0});  // five events announced, none there
    writeBytes(dir / "trailing.stream", {0, 0, 0, 0, 0, 0, 7, 7});  // empty sections, then two stray bytes
    // A song module given where a project stream belongs: every command that reads projects names it.
    writeBytes(dir / "song.tqx", {'T', 'Q', 'X', 0, 130, 5, 0, 0, 0, 0, 1, 0});
    writeBytes(dir / "badtype.stream", {0, 0, 0, 0, 1, 0, 0, 0, 10, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        0, 0, 0});
    struct Case {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {"render " + (dir / "truncated.stream").string() + " --time 0 -o x.png", 1, "truncated.stream: events section, byte 6: the stream ends early"},
        {"render " + (dir / "badtype.stream").string() + " --time 0 -o x.png", 1, "event type 12 does not exist in kestrel"},
        {"render " + (dir / "missing.stream").string() + " --time 0 -o x.png", 1, "cannot open"},
        {"info " + (dir / "trailing.stream").string(), 1, "events section, byte 6: 2 trailing bytes after the end of the stream"},
        {"render --show nosuchshow --time 0 -o x.png", 2, "bad value for --show 'nosuchshow' (wants kestrel, marlin or a show directory)"},
        {"render --show kestrel --time 0", 2, "give -o"},
        {"render --show kestrel --size 0x0 --time 0 -o x.png", 2, "bad value for --size"},
        {"render --show kestrel --from 100 --to 50 --fps 10 -o dir", 2, "T0 <= T1"},
        // At 30 frames per second the frames fall on 0, 3, 6, 10, ...: from 5 the sequence starts
        // with the one on screen then, 3, and none falls on 7.
        {"render --show kestrel --from 5 --to 50 --fps 30 --keep 3,7 -o dir", 2,
         "--keep 7 is not the time of a frame of the sequence"},
        {"render --show kestrel --from 0 --to 50 --fps 10 --keep 60 -o dir", 2, "--keep 60 is not the time of a frame"},
        {"render --show kestrel --from 0 --to 50 --fps 10 --keep 10,,20 -o dir", 2, "bad value for --keep '10,,20'"},
        {"render --show kestrel --time 10 --keep 10 -o x.png", 2, "--keep is for a sequence"},
        {"render --show kestrel --time 10 --jobs 2 -o x.png", 2, "--jobs is for a sequence"},
        {"render --show kestrel --from 0 --to 10 --fps 10 --jobs 0 -o dir", 2, "bad value for --jobs"},
        {"frobnicate", 2, "unknown command"},
        {"render " + (dir / "song.tqx").string() + " --time 0 -o x.png", 1, "is a song module or a show's blob, not a project stream"},
        {"info " + (dir / "song.tqx").string(), 1, "is a song module or a show's blob, not a project stream"},
        {"texture " + (dir / "song.tqx").string() + " -o " + (dir / "tex").string(), 1, "is a song module or a show's blob, not a project stream"},
        {"model " + (dir / "song.tqx").string() + " --model 0 -o " + (dir / "m.obj").string(), 1,
         "is a song module or a show's blob, not a project stream"},
    };
    for (const Case& k : cases) {
        CommandResult r = runCommand(showtool(k.args));
        EXPECT_EQ(r.status, k.status) << k.args << "\n" << r.output;
        EXPECT_NE(r.output.find(k.message), std::string::npos) << k.args << "\n" << r.output;
    }
}

TEST(ShowtoolInfo, DescribesTheEmbeddedBlobs) {
    CommandResult r = runCommand(showtool("info --show kestrel"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("VORTANEX - KESTREL"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("song module:"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("RenderWorld"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("CreditsScroller"), std::string::npos) << r.output;
    // The OpenGL the show was loaded on, as the golden frames' test reads it.
    EXPECT_NE(r.output.find("opengl: "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\nrenderer: "), std::string::npos) << r.output;

    r = runCommand(showtool("info --show marlin"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("variant marlin"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("CreditsScroller"), std::string::npos) << r.output;
}

}  // namespace
