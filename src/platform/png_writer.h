// Writes 8-bit RGBA images as PNG files (libpng), one at a time or as a sequence encoded on a
// thread of its own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// How hard the encoder works. Both give the same pixels and, for the same image, the same bytes
// every time.
enum class PngCompression {
    Small,  // libpng's defaults: adaptive filter choice per row, zlib level 6
    Fast,   // the Sub filter on every row and zlib level 1: about 3 times faster, files a third larger
};

// `pixels` points at the top row of height rows of width RGBA pixels, each row `stride` bytes after
// the one above it (0 means width * 4; negative for images stored bottom row first, as GL reads
// them). Returns false and explains why in `error`.
bool writePngRgba(const std::string& path, const uint8_t* pixels, int width, int height, int stride,
                  std::string& error, PngCompression compression = PngCompression::Small);

// Encodes image sequences on a second thread while the caller makes the next image. The caller
// takes a buffer with `takeBuffer` (one the thread is done with, so a sequence allocates only its
// first few), fills it with height rows of width RGBA pixels and hands it over with `submit`; the
// thread writes the files in the order submitted, with writePngRgba. At most `buffers` images wait
// or are being encoded; `submit` waits for a place.
//
//   PngSequenceWriter writer(PngCompression::Fast);
//   for (each frame) { std::vector<uint8_t> b = writer.takeBuffer(); fill(b); writer.submit(path, std::move(b), w, h, true); }
//   if (!writer.finish(error)) ...
class PngSequenceWriter {
public:
    explicit PngSequenceWriter(PngCompression compression, int buffers = 3);
    ~PngSequenceWriter();  // finishes, dropping any error
    PngSequenceWriter(const PngSequenceWriter&) = delete;
    PngSequenceWriter& operator=(const PngSequenceWriter&) = delete;

    // A buffer whose contents are unspecified: a written image's, or an empty one.
    std::vector<uint8_t> takeBuffer();
    // Queues one image, waiting while `buffers` are queued; `bottomUp` for rows stored bottom row
    // first (glReadPixels). Returns false once a file has failed: nothing more is written, and
    // finish says why.
    bool submit(std::string path, std::vector<uint8_t> pixels, int width, int height, bool bottomUp);
    // Writes everything queued and ends the thread. False with the first failure's reason.
    bool finish(std::string& error);

private:
    struct Job {
        std::string path;
        std::vector<uint8_t> pixels;
        int width = 0, height = 0;
        bool bottomUp = false;
    };
    void run();

    PngCompression compression_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> queue_;
    std::vector<std::vector<uint8_t>> freeBuffers_;
    int inFlight_ = 0;  // queued or being encoded
    int bufferLimit_;
    bool stopping_ = false;
    bool failed_ = false;
    std::string error_;
    std::thread thread_;
};
