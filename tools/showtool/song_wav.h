// Writing a song, rendered offline exactly as the audio thread renders it, into a WAV file: shared
// by showtool audio and showtool video.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/variant.h"

// Renders `frames` frames of the (validated) song `module` of `variant` after skipping its first
// `skipFrames`, into a 44100 Hz stereo WAV at `path`: 16-bit samples converted with the song's
// master volume, or with `asFloat` the 32-bit float mix itself. The song is prepared as the
// player prepares it (`prepareSongData`), so the same input always gives the same file, and the
// frames after a skip are those of the file rendered from the start. False with a reason if the
// file cannot be written.
bool writeSongWav(const std::vector<uint8_t>& module, Variant variant, int64_t skipFrames, uint32_t frames,
                  bool asFloat, const std::string& path, std::string& error);
