// showtool video: plays a show offscreen and encodes its frames, with the song, into a video file.
//
//   showtool video (--show NAME | FILE) [--variant V] [--quality Q] [--size WxH] [--fps N]
//                  [--from T0] [--to T1] [--jobs J] -o OUT.mp4
//
// Frames are made exactly as `showtool render` makes a sequence (the frames of a viewer playing
// from 0 at N fps that are on screen from T0 through T1, seeking to the first) and handed to
// ffmpeg as raw pixels through a pipe. With --jobs J the frames are split into J runs in order:
// this process renders the first straight into ffmpeg while each other run is rendered by a
// process of its own (a seek, then its frames as PNG files in a scratch directory), whose frames
// are then read back and handed on in order: ffmpeg gets the same pixels as with one job, so the
// video decodes to the same frames and samples. A show's song is rendered offline as `showtool
// audio` does, from the music position of the first frame's time (show time is music time), and
// muxed in; a stream FILE has no song and gives a silent video. ffmpeg is started
// directly, without a shell, and the output name is passed as a plain file, never as an option or
// a protocol.
#include <GL/gl.h>
#include <png.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/gl_context.h"
#include "platform/screen.h"
#include "project/embedded.h"
#include "session/session.h"
#include "shell/shell.h"
#include "song_wav.h"
#include "synth/song.h"
#include "tool.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kCommand = "video";
constexpr int32_t kSampleRate = 44100;

// A private scratch directory, removed with everything in it when the command ends.
struct ScratchDir {
    fs::path path;
    ScratchDir() {
        std::error_code ec;
        std::string pattern = (fs::temp_directory_path(ec) / "showtool-video-XXXXXX").string();
        if (ec) pattern = "/tmp/showtool-video-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data())) path = buffer.data();
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
};

// Containers the command encodes as H.264 (and AAC); for any other ffmpeg picks its own codecs.
bool isH264Container(const std::string& output) {
    std::string extension = fs::path(output).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".mp4" || extension == ".m4v" || extension == ".mov" || extension == ".mkv";
}

std::vector<std::string> ffmpegArguments(int32_t width, int32_t height, int32_t fps, const std::string& audio,
                                         const std::string& output) {
    std::vector<std::string> a = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostats", "-y",
                                  "-f", "rawvideo", "-pix_fmt", "rgba",
                                  "-video_size", std::to_string(width) + "x" + std::to_string(height),
                                  "-framerate", std::to_string(fps), "-i", "pipe:0"};
    if (!audio.empty()) a.insert(a.end(), {"-i", "file:" + audio});
    // GL rows come bottom first.
    a.insert(a.end(), {"-vf", "vflip"});
    if (isH264Container(output)) {
        a.insert(a.end(), {"-c:v", "libx264", "-preset", "medium", "-crf", "18", "-pix_fmt", "yuv420p"});
        if (!audio.empty()) a.insert(a.end(), {"-c:a", "aac", "-b:a", "192k"});
        const std::string extension = fs::path(output).extension().string();
        if (extension != ".mkv" && extension != ".MKV") a.insert(a.end(), {"-movflags", "+faststart"});
    }
    // "file:" keeps a name that starts with '-' or holds a ':' a plain file name.
    a.push_back("file:" + output);
    return a;
}

struct Encoder {
    pid_t pid = -1;
    int input = -1;  // the pipe to ffmpeg's standard input
};

bool startEncoder(const std::vector<std::string>& arguments, Encoder& encoder, std::string& error) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&encoder.pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    if (spawned != 0) {
        close(fds[1]);
        error = spawned == ENOENT ? "ffmpeg is needed to encode video and was not found; scripts/setup.sh installs "
                                    "it (Debian package ffmpeg)"
                                  : std::string("cannot start ffmpeg: ") + std::strerror(spawned);
        return false;
    }
    encoder.input = fds[1];
    return true;
}

bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Closes the pipe and waits for ffmpeg; true if it ended with status 0.
bool finishEncoder(Encoder& encoder, std::string& error) {
    if (encoder.input >= 0) close(encoder.input);
    encoder.input = -1;
    int status = 0;
    while (waitpid(encoder.pid, &status, 0) < 0)
        if (errno != EINTR) {
            error = std::string("cannot wait for ffmpeg: ") + std::strerror(errno);
            return false;
        }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    error = WIFEXITED(status) ? "ffmpeg failed with status " + std::to_string(WEXITSTATUS(status))
                              : "ffmpeg was ended by signal " + std::to_string(WTERMSIG(status));
    return false;
}

// While frames are written to ffmpeg a broken pipe is an error to report, not a signal that ends
// the tool.
struct IgnoreBrokenPipe {
    struct sigaction saved {};
    IgnoreBrokenPipe() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &saved);
    }
    ~IgnoreBrokenPipe() { sigaction(SIGPIPE, &saved, nullptr); }
    IgnoreBrokenPipe(const IgnoreBrokenPipe&) = delete;
    IgnoreBrokenPipe& operator=(const IgnoreBrokenPipe&) = delete;
};

// Reads a frame a job wrote into `pixels`, bottom row first as GL gives it.
bool readJobFrame(const std::string& path, int32_t width, int32_t height, std::vector<uint8_t>& pixels,
                  std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) != 0) {
        image.format = PNG_FORMAT_RGBA;
        if (static_cast<int32_t>(image.width) == width && static_cast<int32_t>(image.height) == height &&
            png_image_finish_read(&image, nullptr, pixels.data(), -width * 4, nullptr) != 0)
            return true;
    }
    error = "cannot read back " + path + (image.message[0] ? std::string(": ") + image.message : "");
    png_image_free(&image);
    return false;
}

}  // namespace

int runVideoCommand(int argc, char** argv) {
    ShowSource source;
    FrameOptions frames;
    frames.fps = 30;
    frames.from = 0;
    std::string output;
    CommandLine line{kCommand,
                     "usage: showtool video (--show kestrel|marlin|SHOW_DIR | SHOW_DIR | FILE) [--variant kestrel|marlin] [--quality 0|1|2]\n"
                     "                      [--size WxH] [--fps N] [--from T0] [--to T1] [--jobs J] -o OUT.mp4"};
    int32_t jobs = 1;
    addFrameOptions(line.options, frames, false);
    line.options.push_back({"--jobs", "J", "1 to 64 processes", [&jobs](const char* v) { return parseInt(v, 1, 64, jobs); }});
    line.options.push_back({"-o", "OUT.mp4", "an output path", storeText(output), true});
    if (int status = parseCommandLine(line, argc, argv, source)) return status;
    const int32_t width = frames.width, height = frames.height, fps = frames.fps, from = frames.from;
    int32_t to = frames.to;
    if (int status = readInput(line, source)) return status;
    if (int status = settleShowSpan(line, source, from, to)) return status;
    if (isH264Container(output) && (width % 2 != 0 || height % 2 != 0))
        return usageError(line, "H.264 video needs an even width and height, not " + std::to_string(width) + "x" +
                                    std::to_string(height));

    SequenceFrames sequence;
    sequence.fps = fps;
    sequence.first = firstFrameOfSequence(from, fps);
    sequence.last = frameOnScreenAt(to, fps);
    const int64_t frameCount = sequence.last - sequence.first + 1;
    jobs = static_cast<int32_t>(std::min<int64_t>(jobs, frameCount));

    ScratchDir scratch;
    if (scratch.path.empty())
        return toolError(kCommand, std::string("cannot make a scratch directory: ") + std::strerror(errno));
    std::string audio;
    std::string error;
    if (source.show) {
        const EmbeddedData data = locateEmbeddedData(*source.show->embedded);
        const std::vector<uint8_t> module(data.song, data.song + data.songLength);
        audio = (scratch.path / "song.wav").string();
        const int64_t skip = static_cast<int64_t>(frameTime(sequence.first, fps)) * (kSampleRate / 100);
        const uint32_t audioFrames = static_cast<uint32_t>(frameCount * kSampleRate / fps);
        if (!writeSongWav(module, source.variant, skip, audioFrames, false, audio, error))
            return toolError(kCommand, error);
    }

    // The other jobs start before this process makes its GL context: each makes its own.
    struct Job {
        int64_t from, to;
        fs::path dir;
        int pid;
    };
    std::vector<Job> others;
    const int64_t firstRunEnd = sequence.first + frameCount / jobs - 1;
    for (int32_t j = 1; j < jobs; ++j) {
        Job job{sequence.first + frameCount * j / jobs, sequence.first + frameCount * (j + 1) / jobs - 1,
                scratch.path / ("job" + std::to_string(j)), -1};
        std::error_code ec;
        fs::create_directories(job.dir, ec);
        if (ec) return toolError(kCommand, "cannot make " + job.dir.string() + ": " + ec.message());
        job.pid = startSequenceJob(kCommand, source, width, height, sequence, job.from, job.to, {}, job.dir.string());
        if (job.pid < 0) break;
        others.push_back(job);
    }
    // Every job started is waited for, whatever happens here.
    struct JobsWaiter {
        std::vector<Job>& jobs;
        ~JobsWaiter() {
            for (const Job& job : jobs)
                if (job.pid > 0) finishSequenceJob(job.pid);
        }
    } waiter{others};
    if (static_cast<int32_t>(others.size()) != jobs - 1) return 1;

    OffscreenDisplayCloser displayCloser;
    ToolProjects projects;
    if (!openShowOffscreen(kCommand, source, width, height, projects)) return 1;
    ShowSession& session = projects.session;

    IgnoreBrokenPipe ignoreBrokenPipe;
    Encoder encoder;
    if (!startEncoder(ffmpegArguments(width, height, fps, audio, output), encoder, error))
        return toolError(kCommand, error);
    const bool showProgress = isatty(STDERR_FILENO);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    bool written = true;
    const auto progress = [&](int64_t k) {
        const int64_t n = k - sequence.first;
        if (showProgress && (n % fps == 0 || n + 1 == frameCount))
            std::fprintf(stderr, "\rshowtool video: frame %lld of %lld", static_cast<long long>(n + 1),
                         static_cast<long long>(frameCount));
    };
    for (int64_t k = sequence.first; k <= firstRunEnd && written; ++k) {
        playFrame(session, fps, k);
        swapBuffers();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        written = writeAll(encoder.input, pixels.data(), pixels.size());
        progress(k);
    }
    std::string jobError;
    for (Job& job : others) {
        const bool done = finishSequenceJob(job.pid);
        job.pid = -1;
        if (!done) {
            jobError = "a job failed";
            break;
        }
        for (int64_t k = job.from; k <= job.to && written && jobError.empty(); ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "frame-%05lld.png", static_cast<long long>(k - sequence.first));
            const fs::path path = job.dir / name;
            if (!readJobFrame(path.string(), width, height, pixels, jobError)) break;
            fs::remove(path);
            written = writeAll(encoder.input, pixels.data(), pixels.size());
            progress(k);
        }
        if (!jobError.empty()) break;
    }
    if (showProgress) std::fprintf(stderr, "\n");
    std::string encoderError;
    const bool encoded = finishEncoder(encoder, encoderError);
    if (!jobError.empty()) return toolError(kCommand, "encoding " + output + " failed: " + jobError);
    if (!encoded || !written)
        return toolError(kCommand, "encoding " + output + " failed: " +
                                       (encoded ? std::string("ffmpeg stopped reading frames") : encoderError));
    return 0;
}
