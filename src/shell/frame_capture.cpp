/*
 * Captures one frame of the show: it reads the frame back from GL and saves it as an uncompressed
 * 24-bit BMP. armFrameCapture must run first. It clears the shared capture state and arms it only
 * when both environment variables are non-empty. frameCaptureTime hands the target time to the
 * first frame whose time reaches it and marks that frame due. writeFrameCapture, called after that
 * frame is drawn, reads the surface back, encodes it with encodeBmp and writes the file through a
 * temporary name. Each arming yields at most one capture.
 */
#include "shell/frame_capture.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>

#include "platform/log.h"
#include "platform/screen.h"

namespace {

// State shared by the three calls; frameCaptureTime moves it from armed to due, and
// writeFrameCapture clears due.
struct FrameCapture {
    bool armed = false;   // a capture is asked for and not yet done
    bool due = false;     // the frame being drawn is the one
    // Target show time in centiseconds; strtol gives 0 for text without digits, so such a value
    // captures the first frame.
    int32_t time = 0;
    std::string file;
};

FrameCapture capture;

// Appends the low `bytes` bytes of value, least significant first: 54 with 4 bytes appends 54, 0,
// 0, 0.
void putLittleEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

void armFrameCapture() {
    // Resetting first means an arming without the variables leaves nothing pending from an earlier
    // one.
    capture = FrameCapture{};
    const char* time = std::getenv("SHOW_CAPTURE_TIME");
    const char* file = std::getenv("SHOW_CAPTURE_FILE");
    if (!time || !*time || !file || !*file) return;
    capture.time = static_cast<int32_t>(std::strtol(time, nullptr, 10));
    capture.file = file;
    capture.armed = true;
}

int32_t frameCaptureTime(int32_t t) {
    // With a target of 1000, a frame at 980 passes unchanged; a first frame at 1003 is drawn at
    // 1000; later frames keep their own times because armed is now clear.
    if (!capture.armed || t < capture.time) return t;
    capture.armed = false;
    capture.due = true;
    return capture.time;
}

std::vector<uint8_t> encodeBmp(const uint8_t* rgb, int width, int height) {
    // For a width of 5, 15 bytes round up to 16, so each row gets one padding byte.
    const uint32_t rowBytes = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;  // rows padded to 4 bytes
    const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(height);
    std::vector<uint8_t> out;
    // 54 is the 14-byte file header plus the 40-byte info header.
    out.reserve(54 + imageBytes);
    out.push_back('B');
    out.push_back('M');
    putLittleEndian(out, 54 + imageBytes, 4);
    putLittleEndian(out, 0, 4);
    putLittleEndian(out, 54, 4);   // offset of the pixels
    putLittleEndian(out, 40, 4);   // BITMAPINFOHEADER
    putLittleEndian(out, static_cast<uint32_t>(width), 4);
    putLittleEndian(out, static_cast<uint32_t>(height), 4);  // positive: bottom row first
    // One colour plane, 24 bits per pixel.
    putLittleEndian(out, 1, 2);
    putLittleEndian(out, 24, 2);
    putLittleEndian(out, 0, 4);    // uncompressed
    putLittleEndian(out, imageBytes, 4);
    putLittleEndian(out, 2835, 4);  // 72 dots per inch
    putLittleEndian(out, 2835, 4);
    // No palette entries, and all colours count as important.
    putLittleEndian(out, 0, 4);
    putLittleEndian(out, 0, 4);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = rgb + static_cast<size_t>(y) * static_cast<size_t>(width) * 3;
        for (int x = 0; x < width; ++x) {
            out.push_back(row[x * 3 + 2]);  // BMP stores blue, green, red
            out.push_back(row[x * 3 + 1]);
            out.push_back(row[x * 3 + 0]);
        }
        for (uint32_t pad = static_cast<uint32_t>(width) * 3; pad < rowBytes; ++pad) out.push_back(0);
    }
    return out;
}

void writeFrameCapture() {
    // due is cleared before the write, so a failed write is not retried on later frames.
    if (!capture.due) return;
    capture.due = false;
    const int width = screen.screenWidth;
    const int height = screen.screenHeight;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    // Alignment 1 packs rows tightly at width * 3 bytes, which is the layout encodeBmp indexes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    const std::vector<uint8_t> bmp = encodeBmp(rgb.data(), width, height);
    // Written aside and renamed, so that a script waiting for the file never reads half of it.
    const std::string part = capture.file + ".part";
    std::FILE* f = std::fopen(part.c_str(), "wb");
    // False if the file could not be opened or fewer bytes than the whole image were written.
    bool written = f && std::fwrite(bmp.data(), 1, bmp.size(), f) == bmp.size();
    if (f && std::fclose(f) != 0) written = false;
    // The rename happens only after a complete write; any failure gives one warning and the show
    // goes on.
    if (!written || std::rename(part.c_str(), capture.file.c_str()) != 0)
        logWarning("cannot write the captured frame to %s", capture.file.c_str());
}
