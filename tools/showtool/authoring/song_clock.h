// The song's clock: where each row of a song begins, in frames and in show time, so that event
// times can be written in the song's own units ("bar 12 beat 3", "row 200") and shown in them.
//
// A row lasts 2646000 / (tempo × speed) frames (44100 frames a second), the speed being the one in
// force after that row's SongTrack byte is applied (kestrel's SongTrack has a speed column; marlin
// keeps the header's speed). Four rows make a beat and sixteen a bar; bars, beats and rows count
// from 0, so "bar 0" is the first row of the song. Show time is music time: a row that begins at
// frame F is heard at F / 441 centiseconds, rounded to the nearest.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "authoring.h"

namespace authoring {

struct SongClock {
    int32_t tempo = 0;
    int32_t rowSpeed = 0;             // the header's
    std::vector<uint8_t> rowSpeeds;   // the SongTrack's speed column (kestrel), 0xFF keeps
};

// Reads a song source (.yaml) or a SongModule file; a module reads in variant `v`.
bool readSongFile(const std::string& path, Variant v, Song& out, Diagnostics& d);

// The clock of a song; false with a reason when its tempo or a speed is 0.
bool songClock(const Song& s, SongClock& out, std::string& error);

// Frames from the song's start to the first frame of `row` (row >= 0).
int64_t rowStartFrame(const SongClock& c, int64_t row);
// The show time (centiseconds) at which `row` begins, rounded to the nearest.
int64_t rowStartCentiseconds(const SongClock& c, int64_t row);

// Reads a time written in song units: "bar B", "bar B beat K", "bar B beat K row R" (beats and
// rows within 0..3) or "row N", each optionally followed by "+ N" or "- N" centiseconds. False
// with a reason when the text is none of these.
bool parseSongTime(const SongClock& c, const std::string& text, int64_t& centiseconds, std::string& error);

// The song position at a show time: the last row whose start (rounded as above) has come, as
// "bar B beat K", with ".R" for a beat's later rows. For labels.
std::string songPositionText(const SongClock& c, int64_t centiseconds);

}  // namespace authoring
