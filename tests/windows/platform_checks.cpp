// Checks of the Win32 backend's font rasteriser, clocks and streaming buffer that need Windows
// (or Wine) to run: scripts/test-windows.sh runs this under Wine. A console program without a
// test framework (the Linux tests' GoogleTest is not built for Windows); each failed check prints
// one line, and the exit status is the number of failures.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/font.h"

namespace {

int failures = 0;

void check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (!ok) ++failures;
}

struct Canvas {
    std::vector<uint8_t> pixels;
    CoverageBitmap bitmap;
    Canvas(int w, int h, uint8_t fill = 0)
        : pixels(static_cast<size_t>(w) * static_cast<size_t>(h), fill), bitmap{pixels.data(), w, h} {}
    int at(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(bitmap.width) + x]; }
    // Columns [left, right] and rows [top, bottom] of the inked pixels (those above `background`).
    bool ink(int& left, int& top, int& right, int& bottom, int background = 0) const {
        left = top = 1 << 30;
        right = bottom = -1;
        for (int y = 0; y < bitmap.height; ++y)
            for (int x = 0; x < bitmap.width; ++x)
                if (at(x, y) > background) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return right >= 0;
    }
};

void fonts() {
    // Wine and Windows both resolve Arial (Wine to Liberation Sans).
    Font* font = openFont("Arial", 20, 400, false);
    check(font != nullptr, "Arial opens");
    if (!font) return;
    const int ascent = fontAscent(font);
    // The height is the cell, ascent plus descent: Arial's (and its metric twin's) are 1854 and 434
    // of 2048 units, so a 20-pixel cell has 20 x 1854 / 2288 = 16.2 pixels above the baseline.
    check(ascent == 16, "a 20-pixel cell of Arial has an ascent of 16");

    // The cell's top-left goes to the reference point: ink of "H" starts below row 0 and ends on
    // the baseline (row ascent - 1); nothing falls outside the cell.
    Canvas h(40, 30);
    drawFontText(font, "H", 1, 5, 0, h.bitmap);
    int left, top, right, bottom;
    check(h.ink(left, top, right, bottom), "H draws");
    check(left >= 5 && top >= 0 && bottom <= ascent && bottom >= ascent - 2, "H sits in its cell on the baseline");

    // Moved 7 pixels down, the same ink moves 7 rows.
    Canvas moved(40, 30);
    drawFontText(font, "H", 1, 5, 7, moved.bitmap);
    int l2, t2, r2, b2;
    moved.ink(l2, t2, r2, b2);
    check(l2 == left && r2 == right && t2 == top + 7 && b2 == bottom + 7, "a lower reference point moves the ink down");

    // Nothing wraps: text starting past the right edge or above the top draws nothing at all.
    Canvas outside(40, 30);
    drawFontText(font, "WWW", 3, 40, 0, outside.bitmap);
    drawFontText(font, "WWW", 3, 0, -30, outside.bitmap);
    check(!outside.ink(left, top, right, bottom), "text outside the bitmap is cut off, not wrapped");

    // Coverage a is laid over what the pixel held: d + (255 - d) * a / 255, from d = 100.
    Canvas grey(40, 30, 100);
    drawFontText(font, "H", 1, 5, 0, grey.bitmap);
    bool laid = true;
    for (size_t i = 0; i < grey.pixels.size(); ++i) laid &= grey.pixels[i] == 100 + (155 * h.pixels[i]) / 255;
    check(laid, "coverage is laid over the bitmap as d + (255 - d) * a / 255");

    // Advances in whole pixels, summed without kerning: "AV" is as wide as "A" and "V" apart.
    check(fontTextWidth(font, "AV", 2) == fontTextWidth(font, "A", 1) + fontTextWidth(font, "V", 1),
          "widths are sums of advances, without kerning");
    check(fontTextWidth(font, "", 0) == 0, "an empty text has no width");

    check(fontByteCharacter(font, 0x80) == 0x20AC && fontByteCharacter(font, 'A') == 'A',
          "bytes read as code page 1252 (0x80 is the euro sign)");
    check(fontHasGlyph(font, 'A'), "Arial has a glyph for A");
    closeFont(font);

    Font* standard = openFont("Arial", 0, 400, false);
    Font* sixteen = openFont("Arial", kFontDefaultCellHeight, 400, false);
    check(standard && sixteen && fontAscent(standard) == fontAscent(sixteen) &&
              fontTextWidth(standard, "Show", 4) == fontTextWidth(sixteen, "Show", 4),
          "height 0 is the default cell height");
    closeFont(standard);
    closeFont(sixteen);
    releaseFontRasteriser();
}

void clocks() {
    const uint32_t ms0 = millisecondTimer();
    const uint64_t count0 = performanceCounter();
    Sleep(200);
    const uint32_t ms = elapsedMilliseconds(ms0, millisecondTimer());
    const double counted = static_cast<double>(performanceCounter() - count0) * 1000.0 / performanceFrequency();
    check(ms >= 190 && ms < 1000, "the millisecond timer measures a 200 ms sleep");
    check(counted >= 190 && counted < 1000 && counted - ms < 20 && ms - counted < 20,
          "the performance counter agrees with the millisecond timer");
}

// The simulated ring the audio thread's tests use: the same lock regions as DirectSound's.
void simulatedRing() {
    StreamBuffer buffer;
    createSimulatedStreamBuffer(buffer);
    StreamRegions regions;
    check(lockStreamBuffer(buffer, STREAM_BUFFER_BYTES - 400, 1000, regions) && regions.firstBytes == 400 &&
              regions.secondBytes == 600 && reinterpret_cast<uint8_t*>(regions.second) == buffer.samples,
          "a lock past the ring's end wraps into a second region");
    unlockStreamBuffer(buffer, regions);
    check(!lockStreamBuffer(buffer, STREAM_BUFFER_BYTES, 4, regions) && regions.first == nullptr,
          "a lock outside the ring fails");
    releaseStreamBuffer(buffer);
}

}  // namespace

int main() {
    fonts();
    clocks();
    simulatedRing();
    std::printf("%d failed\n", failures);
    return failures;
}
