/*
 * Converts between song rows and show time. songClock takes the tempo, the header speed and, for
 * kestrel songs, the master track's speed column out of a Song; rowStartFrame walks that column
 * row by row to sum frames, and rowStartCentiseconds rounds the sum to centiseconds. parseSongTime
 * turns bar, beat and row text into a row and then into a show time, and songPositionText walks
 * the same row lengths the other way to label a time. Each function taking a SongClock divides by
 * tempo × speed, so it expects a clock songClock accepted.
 */
#include "song_clock.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

namespace authoring {

namespace {

// Frames in one minute at 44100 frames a second; dividing by tempo × speed gives one row's frames.
constexpr int64_t kFramesPerSecondTimesMinute = 2646000;  // 60 × 44100
constexpr int64_t kFramesPerCentisecond = 441;

// Integer division: tempo 125 and speed 6 give 2646000 / 750 = 3528 frames, exactly 8
// centiseconds. With both at most 255 the divisor stays far below 2646000, so a row is never 0
// frames.
int64_t rowLength(const SongClock& c, int32_t speed) {
    return kFramesPerSecondTimesMinute / (static_cast<int64_t>(c.tempo) * speed);
}

}  // namespace

bool readSongFile(const std::string& path, Variant v, Song& out, Diagnostics& d) {
    // Only a path ending in .yaml or .yml is read as text; any other path is read whole as a
    // binary module in variant v.
    const bool source = path.size() > 5 && (path.ends_with(".yaml") || path.ends_with(".yml"));
    if (source) {
        Source src;
        if (!readSourceFile(path, src, d)) return false;
        // A source file that parsed as a project rather than a song is refused here.
        if (src.kind != SourceKind::Song) {
            d.error(path, "it is a project source, not a song");
            return false;
        }
        out = src.song;
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        d.error(path, "cannot read it");
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return readSongBinary(bytes, v, out, d);
}

bool songClock(const Song& s, SongClock& out, std::string& error) {
    // Starts from an empty clock so no row speeds from an earlier song remain.
    out = SongClock{};
    out.tempo = s.tempo;
    out.rowSpeed = s.rowSpeed;
    if (out.tempo == 0 || out.rowSpeed == 0) {
        error = "the song's tempo and speed must not be 0";
        return false;
    }
    // Only kestrel master tracks have a speed column. Track data is stored column by column, so
    // bytes rows to 2·rows−1 are column 1, the speed: with 4 rows they are data[4..7]. Data too
    // short for that leaves rowSpeeds empty and every row uses the header speed.
    if (s.variant == Variant::Kestrel && !s.units.empty()) {
        const SongUnit& track = s.units[0];
        size_t rows = track.rows;
        if (track.data.size() >= 2 * rows) out.rowSpeeds.assign(track.data.begin() + static_cast<long>(rows), track.data.begin() + static_cast<long>(2 * rows));
        // A speed of 0 would make rowLength divide by zero; 0xFF passes because it keeps the speed
        // before it.
        for (uint8_t speed : out.rowSpeeds)
            if (speed == 0) {
                error = "a row speed of 0 in the song's master track";
                return false;
            }
    }
    return true;
}

// A row's own speed byte applies before its length is added. Example with tempo 125, header speed
// 6 and speeds {0xFF, 3}: row 0 lasts 3528 frames, row 1 lasts 2646000 / 375 = 7056, so row 2
// starts at 10584.
int64_t rowStartFrame(const SongClock& c, int64_t row) {
    int32_t speed = c.rowSpeed;
    int64_t frames = 0;
    const int64_t tracked = std::min<int64_t>(row, static_cast<int64_t>(c.rowSpeeds.size()));
    for (int64_t r = 0; r < tracked; ++r) {
        uint8_t b = c.rowSpeeds[static_cast<size_t>(r)];
        if (b != 0xFF) speed = b;
        frames += rowLength(c, speed);
    }
    // After the master track its last speed stays.
    frames += (row - tracked) * rowLength(c, speed);
    return frames;
}

int64_t rowStartCentiseconds(const SongClock& c, int64_t row) {
    // Rounds half up: adding 220 before dividing by 441 turns frame 220 into 0 and frame 221 into
    // 1.
    return (rowStartFrame(c, row) + kFramesPerCentisecond / 2) / kFramesPerCentisecond;
}

bool parseSongTime(const SongClock& c, const std::string& text, int64_t& centiseconds, std::string& error) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    // Accepts only 1 to 9 decimal digits, so stoll cannot overflow and no sign or other character
    // gets through.
    auto number = [](const std::string& w, int64_t& out) {
        if (w.empty() || w.size() > 9) return false;
        for (char ch : w)
            if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
        out = std::stoll(w);
        return true;
    };
    const std::string forms = "a time is centiseconds, 'bar B', 'bar B beat K', 'bar B beat K row R' or 'row N', "
                              "with an optional '+ N' or '- N' centiseconds";
    size_t i = 0;
    int64_t row = 0;
    // 'row N' is an absolute row with no limit beyond the nine digits.
    if (words.size() >= 2 && words[0] == "row") {
        if (!number(words[1], row)) return error = forms, false;
        i = 2;
    } else if (words.size() >= 2 && words[0] == "bar") {
        int64_t bar, beat = 0, sub = 0;
        if (!number(words[1], bar)) return error = forms, false;
        i = 2;
        if (i < words.size() && words[i] == "beat") {
            if (i + 1 >= words.size() || !number(words[i + 1], beat)) return error = forms, false;
            if (beat > 3) return error = "a bar has beats 0 to 3", false;
            i += 2;
            if (i < words.size() && words[i] == "row") {
                if (i + 1 >= words.size() || !number(words[i + 1], sub)) return error = forms, false;
                if (sub > 3) return error = "a beat has rows 0 to 3", false;
                i += 2;
            }
        }
        // Bar 2 beat 3 row 1 is 2·16 + 3·4 + 1 = 45.
        row = bar * 16 + beat * 4 + sub;
    } else {
        return error = forms, false;
    }
    int64_t offset = 0;
    // Anything after the position must be a signed offset, either '+ 5' in two words or '+5' in
    // one.
    if (i < words.size()) {
        std::string sign = words[i], amount;
        // For a longer word the first character is taken as the sign, so '12' splits into sign '1'
        // and fails the sign check.
        if (sign.size() > 1) {  // "+5" written as one word
            amount = sign.substr(1);
            sign = sign.substr(0, 1);
            i += 1;
        } else if (i + 1 < words.size()) {
            amount = words[i + 1];
            i += 2;
        } else {
            return error = forms, false;
        }
        if ((sign != "+" && sign != "-") || !number(amount, offset)) return error = forms, false;
        if (sign == "-") offset = -offset;
    }
    // Every word must be used, so extra text after a complete form is an error rather than
    // ignored.
    if (i != words.size()) return error = forms, false;
    // A negative offset can put the result below 0; no lower bound is applied.
    centiseconds = rowStartCentiseconds(c, row) + offset;
    return true;
}

std::string songPositionText(const SongClock& c, int64_t centiseconds) {
    // The last row whose show time (as rowStartCentiseconds gives it) has come.
    int32_t speed = c.rowSpeed;
    int64_t row = 0, start = 0;
    for (;;) {
        if (row < static_cast<int64_t>(c.rowSpeeds.size()) && c.rowSpeeds[static_cast<size_t>(row)] != 0xFF)
            speed = c.rowSpeeds[static_cast<size_t>(row)];
        const int64_t next = start + rowLength(c, speed);
        // Stops at the first row whose successor would begin, rounded, after the time, matching
        // rowStartCentiseconds: at 3528 frames a row, 8 cs gives row 1 and 7 cs gives row 0. Any
        // time before row 1 starts, negative ones included, gives row 0.
        if ((next + kFramesPerCentisecond / 2) / kFramesPerCentisecond > centiseconds) break;
        start = next;
        ++row;
    }
    // Row 45 gives 'bar 2 beat 3.1'; the .R suffix appears only for a beat's rows 1 to 3.
    std::string text = "bar " + std::to_string(row / 16) + " beat " + std::to_string(row / 4 % 4);
    if (row % 4) text += "." + std::to_string(row % 4);
    return text;
}

}  // namespace authoring
