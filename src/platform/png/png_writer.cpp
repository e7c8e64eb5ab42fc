/*
 * Writes RGBA pixels to PNG files through libpng, either in one call or through
 * PngSequenceWriter's worker thread. submit puts jobs in a mutex-guarded queue. run takes them one
 * at a time and encodes each with writePngRgba outside the lock. It then returns the pixel vector
 * to a free pool that takeBuffer hands out. One condition variable signals every change to the
 * queue, the in-flight count and the stop and failure flags.
 */
#include "platform/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstddef>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <utility>

bool writePngRgba(const std::string& path, const uint8_t* pixels, int width, int height, int stride,
                  std::string& error, PngCompression compression) {
    // Zero selects tightly packed rows: width 640 gives 2560 bytes. A negative stride means each
    // next row lies earlier in memory.
    const ptrdiff_t rowStride = stride != 0 ? stride : width * 4;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng longjmps back to this setjmp on any later encoding error, so this one branch frees
    // the structs and closes the file for both setup and write failures.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        error = "cannot encode " + path + " as PNG";
        return false;
    }
    png_init_io(png, file);
    if (compression == PngCompression::Fast) {
        // Sub predicts each byte from the pixel to its left: cheap, and it suits rendered frames'
        // smooth gradients and flat bars about as well as trying every filter per row.
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_set_compression_level(png, 1);  // zlib's fastest
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels + static_cast<ptrdiff_t>(y) * rowStride));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes are flushed on close, so a full disk can first show up here.
    if (std::fclose(file) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// thread_ is declared after every other member, so all state run reads is initialised before the
// thread starts.
PngSequenceWriter::PngSequenceWriter(PngCompression compression, int buffers)
    : compression_(compression), bufferLimit_(buffers > 0 ? buffers : 1), thread_([this] { run(); }) {}

PngSequenceWriter::~PngSequenceWriter() {
    std::string ignored;
    finish(ignored);
}

std::vector<uint8_t> PngSequenceWriter::takeBuffer() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (freeBuffers_.empty()) return {};
    std::vector<uint8_t> buffer = std::move(freeBuffers_.back());
    freeBuffers_.pop_back();
    return buffer;
}

bool PngSequenceWriter::submit(std::string path, std::vector<uint8_t> pixels, int width, int height,
                               bool bottomUp) {
    std::unique_lock<std::mutex> lock(mutex_);
    // failed_ also ends the wait, so a caller is not held up once nothing more will be written.
    changed_.wait(lock, [this] { return inFlight_ < bufferLimit_ || failed_; });
    if (failed_ || stopping_) return false;
    queue_.push_back(Job{std::move(path), std::move(pixels), width, height, bottomUp});
    ++inFlight_;
    changed_.notify_all();
    return true;
}

bool PngSequenceWriter::finish(std::string& error) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    // The join check means a second call, such as the destructor's after an explicit finish, only
    // reports the stored result again.
    if (thread_.joinable()) thread_.join();
    error = error_;
    return !failed_;
}

void PngSequenceWriter::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !queue_.empty() || stopping_; });
        // The queue is drained before stopping_ ends the loop, so every submitted job is handled.
        if (queue_.empty()) return;  // stopping, and everything is written
        Job job = std::move(queue_.front());
        queue_.pop_front();
        // After a failure, later jobs are still dequeued and counted down, only not encoded, so
        // blocked submits wake up.
        const bool skip = failed_;
        lock.unlock();
        std::string error;
        bool written = true;
        if (!skip) {
            const int rowBytes = job.width * 4;
            // Bottom-up data starts at the last stored row and steps backwards. Width 640 and
            // height 480 give rowBytes 2560, top at offset 479 * 2560 and stride -2560.
            const uint8_t* top =
                job.bottomUp ? job.pixels.data() + static_cast<size_t>(job.height - 1) * rowBytes : job.pixels.data();
            written = writePngRgba(job.path, top, job.width, job.height, job.bottomUp ? -rowBytes : rowBytes, error,
                                   compression_);
        }
        lock.lock();
        if (!written && !failed_) {
            failed_ = true;
            error_ = error;
        }
        // The pool keeps at most bufferLimit_ vectors, and any extra is freed.
        if (static_cast<int>(freeBuffers_.size()) < bufferLimit_) freeBuffers_.push_back(std::move(job.pixels));
        --inFlight_;
        changed_.notify_all();
    }
}
