// The song: a SongModule turned into live units (`loadSong`), the sequencer that applies one row
// of every track at a time (`stepRow`), the mixer that renders a block of the whole song
// (`renderMix`), and the one pacing rule both the audio thread and offline rendering follow
// (`takeSongFrames`). A `Song` is a value its caller owns and hands to whoever renders it: the
// audio thread (src/synth/audio_output.h), offline rendering (src/synth/song_render.h), a test.
//
// Audio is 44100 frames per second, stereo, interleaved left/right floats; a frame is one pair.
// The song is rendered in chunks it chooses itself: a whole row, cut only at one second
// (MAX_BLOCK_FRAMES) into it, with `stepRow` before the first frame and whenever a row is over.
// Whoever plays it takes frames out of the current chunk, as many at a time as it likes. The cut
// of a block does change samples: every DrumSynth draws its noise from the one generator, two
// values per frame, unit after unit, block by block, so a shorter block gives the next drum other
// numbers (and a drum refreshes its pitch every 8 frames from the start of its block). With the
// chunks fixed by the song, the audio thread, which takes what the device freed, and offline
// rendering give the same samples.
//
// What rendering changes (the units' running state, the sequencer's position, the drum noise's
// generator) can be saved at a row boundary and put back (`SongSnapshot`), so that playing or
// rendering from any time starts at the nearest snapshot and renders forward to it: the samples
// are those of the song rendered from its start.
//
// The player trusts its embedded module; a module read from a file goes through `validateSong`
// first, which refuses anything that would make the loader or the units misbehave.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "format/variant.h"
#include "synth/synth_unit.h"

inline constexpr int32_t SAMPLE_RATE = 44100;
inline constexpr int32_t MAX_BLOCK_FRAMES = 44100;
inline constexpr int32_t UNIT_BUFFER_FLOATS = 176400;  // 88200 frames, twice the largest block

// The seed of the song's generator, the drum noise's: a fresh audio thread's.
inline constexpr uint32_t SONG_RANDOM_SEED = 1;

// One song, as loaded, and where its rendering stands. Only the audio thread touches it once
// playback has begun.
struct Song {
    int32_t unitCount = 0;
    std::vector<std::unique_ptr<SynthUnit>> units;  // empty for unit 0 and types without a class
    // Pointers into the module, which stays in memory while the song plays.
    const uint8_t* unitTypes = nullptr;
    const uint8_t* renderOrder = nullptr;  // unitCount entries, the master unit 0 last
    const uint8_t* routes = nullptr;       // routeCount x (source, destination, gain)
    int32_t routeCount = 0;
    const uint8_t* trackVolume = nullptr;  // SongTrack columns, trackRows bytes each
    const uint8_t* trackSpeed = nullptr;   // kestrel only
    int32_t trackRows = 0;
    int32_t trackRow = 0;  // next SongTrack row

    int32_t tempo = 0;
    int32_t rowSpeed = 0;
    int32_t rowLength = 0;   // frames per row: 2646000 / (tempo * rowSpeed)
    int32_t songLength = 0;  // from the header; not used for playing
    int32_t framesToRow = 0;  // frames of the current row not yet rendered; stepRow sets it to rowLength
    uint8_t masterVolume = 254;  // applied by the conversion to 16-bit output
    // The drum noise's C-runtime generator: the mixer renders with it as the calling thread's
    // state and puts the thread's own back, so the song sounds the same on any thread, and a
    // snapshot carries it.
    uint32_t randomState = SONG_RANDOM_SEED;

    // The chunk being taken: 2 x MAX_BLOCK_FRAMES floats, allocated by the load; chunkFrames of
    // them rendered, chunkTaken handed out.
    std::vector<float> chunk;
    int32_t chunkFrames = 0;
    int32_t chunkTaken = 0;
    int64_t framePosition = 0;  // song frames handed out since the load

    std::vector<float> unitBuffers;  // unitCount x UNIT_BUFFER_FLOATS; unit 0's is the master bus

    float* unitBuffer(int32_t unit) { return unitBuffers.data() + static_cast<size_t>(unit) * UNIT_BUFFER_FLOATS; }
};

// The spacing of the snapshots a player or a viewer keeps: a seek from one then renders at most
// this and a row, at about 90 times real time on one core, some 60 ms (bench/song_seek_bench.cpp).
inline constexpr int64_t SONG_SNAPSHOT_FRAMES = 5 * SAMPLE_RATE;

// What rendering changes in a song, saved at a row boundary: the units' running state (their
// parameters, voices, filters, delay lines), the sequencer and the generator. The units' rows are
// shared with the song, not copied.
struct SongSnapshot {
    int64_t frame = 0;  // the song frame it was taken at, the start of a row
    int32_t trackRow = 0;
    int32_t rowSpeed = 0;
    int32_t rowLength = 0;
    int32_t framesToRow = 0;
    uint8_t masterVolume = 254;
    uint32_t randomState = SONG_RANDOM_SEED;
    std::vector<std::unique_ptr<SynthUnit>> units;
};

// Checks a module read from a file against the current variant: header, unit types, render order,
// routes, data blocks that fit exactly, and the bytes that would be out of range for a unit
// (waveforms 0..5, filter modes 0..4, echo delays 1..255, row speeds 1..255). On failure returns
// false with `error` naming the byte offset and what is wrong.
bool validateSong(const uint8_t* module, size_t length, Variant variant, std::string& error);

// Parses the module (trusted) into `song`, for the current variant, replacing what it held.
void loadSong(Song& song, const uint8_t* module);

// The one preparation of a song, used by the player and by showtool alike: loads the module into
// `song`, for the current variant, its generator seeded SONG_RANDOM_SEED. Nothing in it depends on
// the calling thread's generator (the wave tables were built before main from NOISE_TABLE_SEED),
// and the thread's generator is left alone.
void prepareSongData(Song& song, const uint8_t* module);

// Frees the song's units and buffers and returns it to its initial values.
void releaseSong(Song& song);

// Applies the next row of every unit and of the SongTrack; sets framesToRow to the row length.
void stepRow(Song& song);

// Renders `frames` (at most MAX_BLOCK_FRAMES) frames of the song into out (2 x frames floats).
void renderMix(Song& song, float* out, int32_t frames);

// The song's pacing, the same for the audio thread and offline rendering: hands out the next
// n = min(`wanted`, what is left of the current chunk) frames, pointing `frames` at them (2 x n
// floats, valid until the next call). When the chunk is used up it first renders the next one:
// the rest of the current row up to MAX_BLOCK_FRAMES, after a `stepRow` if the row is over (so
// row 0 is applied before the first frame). `masterVolume` is then that of the frames handed out.
// Returns n; 0 only when `wanted` is 0.
int32_t takeSongFrames(Song& song, int32_t wanted, const float*& frames);

// Takes and drops `frames` frames.
void skipSongFrames(Song& song, int64_t frames);

// True when the song stands at the start of a row with nothing of its chunk left: where snapshots
// are taken.
inline bool atRowStart(const Song& song) { return song.framesToRow == 0 && song.chunkTaken == song.chunkFrames; }

// Saves what rendering changes in `song`, which must stand at a row start (atRowStart).
// Allocates: not for the audio thread.
SongSnapshot takeSongSnapshot(const Song& song);

// Puts a snapshot of this song back: the song then renders exactly what it rendered after the
// snapshot was taken. Allocates nothing.
void restoreSongSnapshot(Song& song, const SongSnapshot& snapshot);

// Snapshots at the load (frame 0) and then at the first row boundary at or after every
// `everyFrames` frames, up to `untilFrame`. Renders the song to get there and leaves it as loaded
// (at frame 0). When `cancel` is given and becomes true (another thread may set it), it stops
// before the next snapshot and returns those made so far.
std::vector<SongSnapshot> makeSongSnapshots(Song& song, int64_t everyFrames, int64_t untilFrame,
                                            const std::atomic<bool>* cancel = nullptr);

// Brings the song to song frame `frame`: from the latest snapshot at or before it, or from where
// the song stands if that is nearer, rendering forward. With no usable snapshot and the song past
// `frame`, it cannot go back: an assert. The samples that follow are those of the song rendered
// from its start.
void seekSong(Song& song, const std::vector<SongSnapshot>& snapshots, int64_t frame);
