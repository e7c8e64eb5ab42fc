// A check hook of the players: with SHOW_CAPTURE_TIME set to a show time in centiseconds and
// SHOW_CAPTURE_FILE to a path, the first frame of the main loop whose clock reads that time or
// later is drawn at exactly that time, read back from GL and written to the file as a 24-bit BMP
// before it is shown; the show then goes on. Scripts compare it with an offscreen render of the
// same time (scripts/test-windows.sh). Without both variables nothing happens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads the two variables once, at the start of the show loop.
void armFrameCapture();

// The time to draw the frame whose clock reads `t` at: `t` itself, or the capture time for the
// frame to be captured.
int32_t frameCaptureTime(int32_t t);

// After the frame that frameCaptureTime chose is drawn, and before the swap: reads it back (the
// whole surface) and writes the file; a failure is a warning. Does nothing after any other frame.
void writeFrameCapture();

// A bottom-up 24-bit BMP of `width` x `height` RGB pixels given bottom row first, as glReadPixels
// returns them.
std::vector<uint8_t> encodeBmp(const uint8_t* rgb, int width, int height);
