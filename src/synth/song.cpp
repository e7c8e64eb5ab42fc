/*
 * Loads a song module and renders it. validateSong checks the module layout byte by byte, and
 * loadSong builds the units and points the Song at the module's tables. From there, takeSongFrames
 * hands out the mix chunk by chunk, calling stepRow at each row boundary and renderMix to run the
 * units in render order along their routes. The calling thread's C runtime generator is swapped
 * for the song's state during each mix. Snapshots taken at row starts let seekSong jump close to a
 * frame and render only the remaining distance.
 */
#include "synth/song.h"

#include <algorithm>
#include <cassert>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "format/song_format.h"
#include "math/crt_random.h"
#include "synth/drum_synth.h"
#include "synth/effects.h"
#include "synth/tables.h"
#include "synth/tone_synth.h"

namespace {

// Both readers are little-endian. The 32-bit one assembles the value in unsigned arithmetic before
// converting it to signed.
uint16_t readU16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

int32_t readS32At(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// Returns null for any type without a class, the song track included.
std::unique_ptr<SynthUnit> createUnit(int type, int32_t rows, const uint8_t* data) {
    switch (type) {
    case UNIT_DRUM_SYNTH: return std::make_unique<DrumSynth>(rows, data);
    case UNIT_DISTORTION: return std::make_unique<Distortion>(rows, data);
    case UNIT_TONE_SYNTH: return std::make_unique<ToneSynth>(rows, data);
    case UNIT_FILTER: return std::make_unique<FilterUnit>(rows, data);
    case UNIT_ECHO: return std::make_unique<EchoUnit>(rows, data);
    case UNIT_MOD_DELAY: return std::make_unique<ModDelay>(rows, data);
    case UNIT_EQUALIZER: return std::make_unique<Equalizer>(rows, data);
    default: return nullptr;
    }
}

// dst[k] = src[k] * g + dst[k], a product and a sum each rounded to float (never fused).
void addScaled(float* dst, const float* src, float g, size_t n) {
    size_t k = 0;
#if defined(__SSE__)
    const __m128 g4 = _mm_set1_ps(g);
    for (; k + 4 <= n; k += 4)
        _mm_storeu_ps(dst + k, _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(src + k), g4), _mm_loadu_ps(dst + k)));
#endif
    for (; k < n; ++k) dst[k] = src[k] * g + dst[k];
}

// Always returns false, so a check can end with return fail(...).
bool fail(std::string& error, size_t offset, const std::string& what) {
    error = "byte " + std::to_string(offset) + ": " + what;
    return false;
}

}  // namespace

// Checks the layout in file order: header, unit types, render order, routes, then each unit's row
// block. Every error names the byte offset where the problem lies.
bool validateSong(const uint8_t* module, size_t length, Variant variant, std::string& error) {
    const char* variantText = variantName(variant);
    if (length < SONG_HEADER_SIZE) return fail(error, length, "the module ends inside its 11-byte header");
    // Zero tempo or row speed is refused because loadSong divides by their product.
    if (module[SONG_HEADER_TEMPO] == 0) return fail(error, SONG_HEADER_TEMPO, "tempo is 0");
    if (module[SONG_HEADER_ROW_SPEED] == 0) return fail(error, SONG_HEADER_ROW_SPEED, "row speed is 0");
    const int n = module[SONG_HEADER_UNIT_COUNT];
    if (n == 0) return fail(error, SONG_HEADER_UNIT_COUNT, "the module has no units (unit 0 must be the song track)");

    size_t pos = SONG_HEADER_SIZE;
    // The n type bytes, the n render-order bytes and the one route-count byte must all be present.
    if (length < pos + 2 * static_cast<size_t>(n) + 1)
        return fail(error, length, "the module ends inside its unit types and render order");
    const uint8_t* types = module + pos;
    if (types[0] != UNIT_SONG_TRACK)
        return fail(error, pos, "unit 0 has type " + std::to_string(types[0]) + "; it must be the song track (type 0)");
    for (int i = 1; i < n; ++i)
        if (!unitTypeHasClass(variant, types[i]))
            return fail(error, pos + i,
                        "unit " + std::to_string(i) + " has type " + std::to_string(types[i]) +
                            ", which is not an instrument or effect in " + variantText);
    pos += n;

    const uint8_t* order = module + pos;
    // All n entries are below n and none repeats, so the order lists each unit exactly once, with
    // unit 0 last.
    std::vector<bool> listed(n, false);
    for (int i = 0; i < n; ++i) {
        int u = order[i];
        if (u >= n) return fail(error, pos + i, "render order names unit " + std::to_string(u) + " of " + std::to_string(n));
        if (u == 0 && i != n - 1) return fail(error, pos + i, "render order lists the master unit 0 before its end");
        if (listed[u]) return fail(error, pos + i, "render order lists unit " + std::to_string(u) + " twice");
        listed[u] = true;
    }
    if (order[n - 1] != 0) return fail(error, pos + n - 1, "render order must end with the master unit 0");
    pos += n;

    const int m = module[pos];
    ++pos;
    if (length < pos + SONG_ROUTE_SIZE * static_cast<size_t>(m)) return fail(error, length, "the module ends inside its routes");
    for (int r = 0; r < m; ++r) {
        const uint8_t* route = module + pos + SONG_ROUTE_SIZE * r;
        // Only the first two route bytes name units; renderMix reads the third byte as the gain.
        for (int k = 0; k < 2; ++k)
            if (route[k] >= n)
                return fail(error, pos + SONG_ROUTE_SIZE * r + k,
                            "route " + std::to_string(r) + " names unit " + std::to_string(route[k]) + " of " +
                                std::to_string(n));
    }
    pos += SONG_ROUTE_SIZE * static_cast<size_t>(m);

    for (int i = 0; i < n; ++i) {
        if (length < pos + 2) return fail(error, length, "the module ends before the row count of unit " + std::to_string(i));
        const size_t rows = readU16At(module + pos);
        const size_t blockStart = pos + 2;
        const size_t columns = i == 0 ? songTrackColumns(variant) : unitRowSize(variant, types[i]);
        // Blocks are column-major: with rows = 4, column 1 occupies block bytes 4 to 7.
        if (length < blockStart + rows * columns)
            return fail(error, pos,
                        "unit " + std::to_string(i) + " has " + std::to_string(rows) + " rows of " + std::to_string(columns) +
                            " bytes, past the end of the module (" + std::to_string(length) + " bytes)");
        const uint8_t* block = module + blockStart;
        // With two columns, the second is the row speed. A 0 there would make stepRow divide by
        // zero.
        if (i == 0 && columns == 2) {
            for (size_t r = 0; r < rows; ++r)
                if (block[rows + r] == 0) return fail(error, blockStart + rows + r, "song track row " + std::to_string(r) + " has row speed 0");
        }
        for (const SongColumnRange& range : kSongColumnRanges) {
            if (i == 0 || range.type != types[i]) continue;
            // 0xFF means "no change" in a row, so it cannot be the first value of a column that
            // must start set.
            if (range.setInFirstRow && (rows == 0 || block[range.column * rows] == 0xFF))
                return fail(error, rows == 0 ? pos : blockStart + range.column * rows,
                            "unit " + std::to_string(i) + ": " + range.name + " must be set in the first row (" +
                                range.kind + ", " + std::to_string(range.low) + "-" + std::to_string(range.high) + ")");
            for (size_t r = 0; r < rows; ++r) {
                size_t at = range.column * rows + r;
                int v = block[at];
                if (v != 0xFF && (v < range.low || v > range.high))
                    return fail(error, blockStart + at,
                                "unit " + std::to_string(i) + " row " + std::to_string(r) + ": " + range.name + " " +
                                    std::to_string(v) + " is outside " + std::to_string(range.low) + ".." +
                                    std::to_string(range.high));
            }
        }
        pos = blockStart + rows * columns;
    }
    // The module must end exactly at the last unit's data.
    if (pos != length)
        return fail(error, pos, std::to_string(length - pos) + " bytes follow the last unit's data");
    return true;
}

// The module must have passed validateSong. The Song keeps pointers into it for types, order,
// routes and the track, so the module has to stay alive and unchanged while the song is in use.
void loadSong(Song& s, const uint8_t* module) {
    releaseSong(s);
    const Variant variant = currentVariant();
    s.tempo = module[SONG_HEADER_TEMPO];
    s.rowSpeed = module[SONG_HEADER_ROW_SPEED];
    // Integer division: tempo 120 and row speed 4 give 2646000 / 480 = 5512 frames, with the half
    // frame dropped.
    s.rowLength = 2646000 / (s.tempo * s.rowSpeed);  // 60 s x 44100 frames / rows per minute
    s.songLength = readS32At(module + SONG_HEADER_LENGTH);

    const uint8_t* p = module + SONG_HEADER_UNIT_COUNT;
    s.unitCount = *p++;
    s.units.resize(s.unitCount);
    s.unitTypes = p;
    p += s.unitCount;
    s.renderOrder = p;
    p += s.unitCount;
    s.routeCount = *p++;
    s.routes = p;
    p += SONG_ROUTE_SIZE * s.routeCount;

    for (int32_t i = 0; i < s.unitCount; ++i) {
        const int type = s.unitTypes[i];
        if (type == UNIT_SONG_TRACK) {
            s.trackRows = readU16At(p);
            p += 2;
            s.trackVolume = p;
            p += s.trackRows;
            // Marlin songs have no speed column, so trackSpeed keeps the value releaseSong gave
            // it, and stepRow then keeps the header's row speed.
            if (variant != Variant::Marlin) {
                s.trackSpeed = p;
                p += s.trackRows;
            }
        } else if (unitTypeHasClass(variant, type)) {
            const int32_t rows = readU16At(p);
            p += 2;
            s.units[i] = createUnit(type, rows, p);
            p += static_cast<size_t>(rows) * unitRowSize(variant, type);
        }
    }
    // Each unit gets one buffer of UNIT_BUFFER_FLOATS, and the chunk holds MAX_BLOCK_FRAMES stereo
    // frames.
    s.unitBuffers.assign(static_cast<size_t>(s.unitCount) * UNIT_BUFFER_FLOATS, 0.0f);
    s.chunk.assign(2 * static_cast<size_t>(MAX_BLOCK_FRAMES), 0.0f);
}

void prepareSongData(Song& song, const uint8_t* module) {
    loadSong(song, module);
    song.randomState = SONG_RANDOM_SEED;  // as loadSong leaves it; said here, where the seed is chosen
}

// Resetting to a default Song frees the units and buffers and clears every field.
void releaseSong(Song& song) { song = Song{}; }

// Units advance before the track. After the track's last row, volume and speed keep their last
// values. Either way the next row lasts rowLength frames.
void stepRow(Song& s) {
    for (int32_t i = 1; i < s.unitCount; ++i)
        if (s.units[i]) s.units[i]->nextRow();  // a well-formed song has no empty entry here
    if (s.trackRow < s.trackRows) {
        if (s.trackVolume[s.trackRow] != 0xFF) s.masterVolume = s.trackVolume[s.trackRow];
        if (s.trackSpeed) {
            if (s.trackSpeed[s.trackRow] != 0xFF) s.rowSpeed = s.trackSpeed[s.trackRow];
            s.rowLength = 2646000 / (s.tempo * s.rowSpeed);
        }
        ++s.trackRow;
    }
    s.framesToRow = s.rowLength;
}

// The thread's generator state is saved and the song's installed, then the reverse at the end. The
// song's noise thus continues across calls, and other users of the generator on this thread are
// unaffected.
void renderMix(Song& s, float* out, int32_t frames) {
    const size_t n = 2 * static_cast<size_t>(frames);
    const uint32_t threadState = crtRandState();
    crtSrand(s.randomState);
    // The buffers are cleared because routes add into them.
    for (int32_t i = 0; i < s.unitCount; ++i) std::fill_n(s.unitBuffer(i), n, 0.0f);
    // The loop stops before the last order entry, which is the master unit 0; unit 0's buffer only
    // gathers what routes add into it.
    for (int32_t i = 0; i + 1 < s.unitCount; ++i) {
        const int32_t u = s.renderOrder[i];
        SynthUnit* unit = s.units[u].get();
        if (!unit) continue;
        float* src = s.unitBuffer(u);
        unit->render(src, frames, 1.0f);
        for (int32_t r = 0; r < s.routeCount; ++r) {
            const uint8_t* route = s.routes + SONG_ROUTE_SIZE * r;
            if (route[0] != u) continue;
            // Example: a route (3, 0, 128) adds unit 3's output, times about 0.502, into unit 0's
            // buffer.
            addScaled(s.unitBuffer(route[1]), src, route[2] * 0.0039215688f, n);  // the float nearest 1/255
        }
    }
    std::copy_n(s.unitBuffer(0), n, out);
    s.randomState = crtRandState();
    crtSrand(threadState);
}

// The pointer stays valid only until the next call that renders a new chunk. A call may return
// fewer frames than wanted, so callers loop.
int32_t takeSongFrames(Song& s, int32_t wanted, const float*& frames) {
    if (wanted <= 0) return 0;
    if (s.chunkTaken == s.chunkFrames) {
        if (s.framesToRow == 0) stepRow(s);
        // A chunk never crosses a row boundary. A row longer than MAX_BLOCK_FRAMES is rendered as
        // a full block, and the remainder comes later.
        const int32_t n = std::min(s.framesToRow, MAX_BLOCK_FRAMES);
        renderMix(s, s.chunk.data(), n);
        s.framesToRow -= n;
        s.chunkFrames = n;
        s.chunkTaken = 0;
    }
    const int32_t n = std::min(wanted, s.chunkFrames - s.chunkTaken);
    frames = s.chunk.data() + 2 * static_cast<size_t>(s.chunkTaken);
    s.chunkTaken += n;
    s.framePosition += n;
    return n;
}

// Skipped frames are fully rendered, because the units' state has to advance. Each request is at
// most MAX_BLOCK_FRAMES, so the narrowing cast cannot overflow.
void skipSongFrames(Song& song, int64_t frames) {
    const float* dropped;
    while (frames > 0) frames -= takeSongFrames(song, static_cast<int32_t>(std::min<int64_t>(frames, MAX_BLOCK_FRAMES)), dropped);
}

// Chunk progress is not saved, so the song must be at a row start. There the chunk is used up and
// the next take renders from the row boundary.
SongSnapshot takeSongSnapshot(const Song& s) {
    assert(atRowStart(s) && "a song is saved at a row start: take its frames up to one");
    SongSnapshot snapshot;
    snapshot.frame = s.framePosition;
    snapshot.trackRow = s.trackRow;
    snapshot.rowSpeed = s.rowSpeed;
    snapshot.rowLength = s.rowLength;
    snapshot.framesToRow = s.framesToRow;
    snapshot.masterVolume = s.masterVolume;
    snapshot.randomState = s.randomState;
    snapshot.units.resize(s.units.size());
    for (size_t i = 0; i < s.units.size(); ++i)
        if (s.units[i]) snapshot.units[i] = s.units[i]->clone();
    return snapshot;
}

// States are copied into the song's existing units, and the chunk is emptied so the next take
// renders afresh. Only entries where the song has a unit are read.
void restoreSongSnapshot(Song& s, const SongSnapshot& snapshot) {
    assert(snapshot.units.size() == s.units.size() && "a snapshot goes back into the song it was taken of");
    s.framePosition = snapshot.frame;
    s.trackRow = snapshot.trackRow;
    s.rowSpeed = snapshot.rowSpeed;
    s.rowLength = snapshot.rowLength;
    s.framesToRow = snapshot.framesToRow;
    s.masterVolume = snapshot.masterVolume;
    s.randomState = snapshot.randomState;
    s.chunkFrames = 0;
    s.chunkTaken = 0;
    for (size_t i = 0; i < s.units.size(); ++i)
        if (s.units[i]) s.units[i]->copyStateFrom(*snapshot.units[i]);
}

// Example: with everyFrames = 44100 and rows of 5512 frames, the first snapshot is at 0 and the
// next at 49608. That is the end of the row the mark at 44100 fell in. The mark at 88200 then
// gives 93704. Cancel is checked between marks. The song is restored to its loaded state before
// returning.
std::vector<SongSnapshot> makeSongSnapshots(Song& song, int64_t everyFrames, int64_t untilFrame,
                                            const std::atomic<bool>* cancel) {
    assert(everyFrames > 0 && "snapshots need a positive spacing");
    assert(song.framePosition == 0 && atRowStart(song) && "snapshots are made of a song as loaded");
    std::vector<SongSnapshot> snapshots;
    snapshots.push_back(takeSongSnapshot(song));
    for (int64_t next = everyFrames; next <= untilFrame; next += everyFrames) {
        if (cancel && cancel->load(std::memory_order_acquire)) break;
        if (song.framePosition < next) skipSongFrames(song, next - song.framePosition);
        // On to the end of the row the mark fell in, unless it fell on a row start.
        const float* dropped;
        while (!atRowStart(song)) takeSongFrames(song, MAX_BLOCK_FRAMES, dropped);
        if (song.framePosition > untilFrame) break;
        // A row spanning several marks would yield the same frame again, so such a duplicate is
        // not stored.
        if (song.framePosition > snapshots.back().frame) snapshots.push_back(takeSongSnapshot(song));
    }
    restoreSongSnapshot(song, snapshots.front());
    return snapshots;
}

// Uses the latest snapshot at or before frame. When the song is already between that snapshot and
// frame, it just renders forward from where it is. Example: snapshots at 0 and 49608, song at
// 60000: seeking 70000 skips 10000 frames, while seeking 40000 restores frame 0 and skips 40000.
void seekSong(Song& song, const std::vector<SongSnapshot>& snapshots, int64_t frame) {
    const SongSnapshot* from = nullptr;
    for (const SongSnapshot& s : snapshots)
        if (s.frame <= frame && (!from || s.frame > from->frame)) from = &s;
    const bool aheadOfSnapshot = song.framePosition <= frame && (!from || song.framePosition >= from->frame);
    if (!aheadOfSnapshot) {
        assert(from && "the song is past the frame sought and no snapshot lies before it");
        restoreSongSnapshot(song, *from);
    }
    skipSongFrames(song, frame - song.framePosition);
}
