// showtool video, run as an author would, headless: the frames and the song of a stretch of a show
// in an H.264/AAC file (read back with ffprobe and ffmpeg), a stream file as a silent video, a
// name that looks like an option, and the errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_command.h"
#include "support/showtool_run.h"

namespace {

namespace fs = std::filesystem;

// The entries of the first stream of `kind` ("v" or "a"), in ffprobe's order, joined by '|'; empty
// when there is no such stream.
std::string probe(const fs::path& file, const char* kind, const char* entries) {
    std::string out = runCommand(std::string("ffprobe -v error -select_streams ") + kind + ":0 -show_entries stream=" +
                                 entries + " -of compact=nokey=1:print_section=0 " + file.string())
                          .output;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// The mean grey level (0-255) of the middle row of frame n.
int middleRowGrey(const fs::path& file, int n, int width, int height) {
    const std::string pixels = runCommand("ffmpeg -v error -i " + file.string() + " -vf \"select=eq(n\\," +
                                          std::to_string(n) + ")\" -frames:v 1 -f rawvideo -pix_fmt gray -")
                                   .output;
    if (pixels.size() != static_cast<size_t>(width * height)) return -1;
    long sum = 0;
    for (int x = 0; x < width; ++x) sum += static_cast<unsigned char>(pixels[static_cast<size_t>(height / 2 * width + x)]);
    return static_cast<int>(sum / width);
}

TEST(ShowtoolVideo, EncodesAStretchOfAShowWithItsSong) {
    fs::path dir = freshDir("showtool_video");
    const fs::path out = dir / "flash.mp4";
    // 29.98 s to 31.98 s at 25 frames per second, a frame every 4 cs from 0: the frames at 29.96
    // s (on screen at 29.98 s) to 31.96 s, 51 of them, and 2.04 s of song; marlin's second scene
    // begins with a white flash at its brightest on bar 16, 30.48 s, frame 13.
    CommandResult r = runCommand(
        showtool("video --show marlin --size 160x120 --fps 25 --from 2998 --to 3198 -o " + out.string()));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(probe(out, "v", "codec_name,width,height,nb_frames"), "h264|160|120|51");
    EXPECT_EQ(probe(out, "a", "codec_name,sample_rate,channels,duration"), "aac|44100|2|2.040000");
    EXPECT_GT(middleRowGrey(out, 13, 160, 120), 245);  // 30.48 s: white
    EXPECT_LT(middleRowGrey(out, 0, 160, 120), 200);   // 29.96 s: the opening scene
}

// The frames and samples ffmpeg decodes from a file, one MD5 a packet (ffmpeg's framemd5).
std::string decodedDigests(const fs::path& file) {
    return runCommand("ffmpeg -v error -i " + file.string() + " -f framemd5 -").output;
}

TEST(ShowtoolVideo, JobsGiveTheSameFramesAndSamples) {
    fs::path dir = freshDir("showtool_video_jobs");
    // Inside lattice's trail: the second job starts with a seek that draws the trail's frames.
    const std::string args = "video --show marlin --size 160x120 --fps 20 --from 5330 --to 5400 -o ";
    CommandResult r = runCommand(showtool(args + (dir / "one.mp4").string()));
    ASSERT_EQ(r.status, 0) << r.output;
    r = runCommand(showtool(args + (dir / "two.mp4").string() + " --jobs 2"));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string one = decodedDigests(dir / "one.mp4");
    EXPECT_NE(one.find("#media_type 0: video"), std::string::npos) << one;
    EXPECT_NE(one.find("#media_type 1: audio"), std::string::npos) << one;
    EXPECT_EQ(decodedDigests(dir / "two.mp4"), one);
}

TEST(ShowtoolVideo, AStreamFileGivesASilentVideoAndOddNamesStayFileNames) {
    fs::path dir = freshDir("showtool_video_file");
    // Empty sections, then one NoOp event from 0 to 10.
    writeBytes(dir / "tiny.stream",
               {0, 0, 0, 0, 1, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // A name that would be an ffmpeg option if it were passed as it is.
    CommandResult r = runCommand("cd " + dir.string() + " && " +
                                 showtool("video tiny.stream --size 64x48 --fps 20 --to 50 -o -y.mkv"));
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(fs::exists(dir / "-y.mkv"));
    EXPECT_EQ(probe(dir / "-y.mkv", "v", "codec_name,width,height"), "h264|64|48");
    EXPECT_EQ(probe(dir / "-y.mkv", "a", "codec_name"), "");

    // The frames are those of render's sequence: at 30 per second, 0 to 3 centiseconds holds the
    // frames at 0 and 3.
    r = runCommand(showtool("video " + (dir / "tiny.stream").string() + " --size 64x48 --fps 30 --to 3 -o " +
                            (dir / "two.mp4").string()));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(probe(dir / "two.mp4", "v", "nb_frames"), "2");
}

TEST(ShowtoolVideo, BadRequestsGetOneClearLineAndAStatus) {
    fs::path dir = freshDir("showtool_video_bad");
    writeBytes(dir / "tiny.stream", {0, 0, 0, 0, 0, 0});
    const std::string out = (dir / "x.mp4").string();
    struct Case {
        std::string command;
        int status;
        std::string message;
    } cases[] = {
        {showtool("video --show kestrel"), 2, "give -o"},
        {showtool("video --show kestrel --size 161x120 -o " + out), 2, "even width and height"},
        {showtool("video " + (dir / "tiny.stream").string() + " -o " + out), 2, "give --to T1"},
        {showtool("video --show kestrel --from 500 --to 400 -o " + out), 2, "must not be after"},
        // Without ffmpeg on the PATH.
        {std::string("/usr/bin/env -u DISPLAY PATH=/nonexistent ") + SHOWTOOL_PATH +
             " video --show kestrel --size 64x48 --to 10 -o " + out,
         1, "ffmpeg is needed"},
    };
    for (const Case& c : cases) {
        CommandResult r = runCommand(c.command);
        EXPECT_EQ(r.status, c.status) << c.command << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.command << "\n" << r.output;
    }
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
