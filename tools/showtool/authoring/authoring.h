// The authoring library: the text format for shows and songs, and its compiler, decompiler and
// checker. showtool's compile, decompile and check commands and the build's show compiler are thin
// shells around these functions; nothing in the engine depends on them.
//
// Every problem is reported as one Diagnostic with its place: "file:line" in a source, "<section>
// section, byte N" in a binary. Warnings (a real whose packing changes it noticeably, a reference
// that matches nothing) never fail a compile.
#pragma once

#include <cstdint>
#include <array>
#include <string>
#include <vector>

#include "format/variant.h"
#include "records.h"

namespace authoring {

struct Diagnostic {
    Where where;
    std::string message;
    bool warning = false;
};

struct Diagnostics {
    std::vector<Diagnostic> list;

    // A problem met again at the same place (a pattern's bad cell, once for every time the order
    // list plays it) is kept once.
    void error(const Where& where, const std::string& message) { add({where, message, false}); }
    void warning(const Where& where, const std::string& message) { add({where, message, true}); }
    void add(const Diagnostic& x);
    bool failed() const;
    // One line per diagnostic: "where: message" (warnings: "where: warning: message").
    std::string text() const;
};

// --- Binary formats -------------------------------------------------------------------------

// Reads a whole ProjectStream or SongModule. Only what the bytes themselves make impossible is an
// error here (a stream that ends early, trailing bytes); ranges are the checker's. Records get
// generated names (texture0, world2, ...).
bool readProjectBinary(const std::vector<uint8_t>& bytes, Variant v, Project& out, Diagnostics& d);
bool readSongBinary(const std::vector<uint8_t>& bytes, Variant v, Song& out, Diagnostics& d);

std::vector<uint8_t> writeProjectBinary(const Project& p);
std::vector<uint8_t> writeSongBinary(const Song& s);

// True when the bytes start with the SongModule's magic.
bool looksLikeSong(const std::vector<uint8_t>& bytes);

// --- Checks ---------------------------------------------------------------------------------

// Every count, id, index and parameter range the engine's data model states. Problems go to `d`
// at the record's place.
void checkProject(const Project& p, Diagnostics& d);
void checkSong(const Song& s, Diagnostics& d);

// --- Text -----------------------------------------------------------------------------------

enum class SourceKind { Project, Song };

// For a binary refused in the variant `tried` (given by no --variant): "it reads as a marlin
// stream: give --variant marlin" when the other variant reads and accepts it, else "".
std::string otherVariantHint(const std::vector<uint8_t>& bytes, SourceKind kind, Variant tried);

// The verdict on a binary from outside: reads it as `kind` and, when it reads, runs the checker on
// it. Every problem goes to `d`; returns whether the bytes read at all (the checker's verdict is
// `!d.failed()`).
bool checkBinary(const std::vector<uint8_t>& bytes, SourceKind kind, Variant v, Diagnostics& d);

// How much of a ProjectStream a reader takes: its texture section, its sections up to and with the
// models, or the whole stream.
enum class StreamPart { Textures, UpToModels, Whole };

// checkBinary for a reader that takes only a stream's leading sections: reads and checks those,
// and ignores whatever follows them.
bool checkStreamPart(const std::vector<uint8_t>& bytes, Variant v, StreamPart part, Diagnostics& d);

struct Source {
    SourceKind kind = SourceKind::Project;
    Variant variant = Variant::Kestrel;
    Project project;
    Song song;
};

// Reads a source file and the files it includes; names are resolved and enum words turned into
// numbers. False (with errors in `d`) when the source cannot be read. `files`, when given, gets
// the path of every file read (the source first, then its includes), even after a failure.
bool readSourceFile(const std::string& path, Source& out, Diagnostics& d, std::vector<std::string>* files = nullptr);
// The same for text held in memory; `name` stands for the file in messages and includes are
// relative to the working directory.
bool readSourceText(const std::string& text, const std::string& name, Source& out, Diagnostics& d);

// Text that reads back into the same records (and so compiles to the same bytes).
std::string writeProjectText(const Project& p);
std::string writeSongText(const Song& s);

// --- The commands' work ---------------------------------------------------------------------

// Source file -> checked binary. False with errors in `d`; `bytes` is then empty.
bool compileSource(const std::string& path, std::vector<uint8_t>& bytes, SourceKind& kind, Diagnostics& d);

// What a show directory's show.yaml tells besides its three sources.
struct ShowDescription {
    Variant variant = Variant::Kestrel;
    // show.yaml's `textureSizes` (marlin only): one row [low, medium, high] per texture program of
    // the main project, in stream order; empty when the main project takes its sizes from the stream.
    std::vector<std::array<int32_t, 3>> textureSizes;
    // show.yaml's `endTime` in centiseconds; without one, the end of the main project's last event.
    int32_t endTime = 0;
    // The text of show.yaml's `credits` file (newline-terminated lines of codes 32 to 122, which
    // the credits scroller draws), or empty for a show without one.
    std::string credits;
    std::string mainSource;  // the main project's source file (for lookups by name)
    // Every file the show reads: show.yaml, each source and the files it includes, the credits
    // text. Filled as far as the read got, also when it failed (a watcher still wants them).
    std::vector<std::string> files;
};

// A show directory (show.yaml naming the song, main and loading sources) -> the embedded image:
// song module, main stream, loading stream, each followed by its length word at the next multiple
// of 4. `mainOffset` and `loadingOffset` are where the two streams begin. The rest of show.yaml
// goes to `description` when it is given.
bool compileShow(const std::string& dir, std::vector<uint8_t>& image, uint32_t& mainOffset,
                 uint32_t& loadingOffset, Diagnostics& d, ShowDescription* description = nullptr);

// Binary -> text. A binary that fails the checks is refused with the checker's errors.
bool decompileBinary(const std::vector<uint8_t>& bytes, SourceKind kind, Variant v, std::string& text,
                     Diagnostics& d);

// Writes `bytes` to `path` through a temporary file in the same directory, so that a failure never
// leaves a partial file. False with a reason.
bool writeFileAtomically(const std::string& path, const std::string& bytes, std::string& error);

// The generated C++ source that lays an embedded image into a show program.
// With texture sizes it also defines `const TextureSizeTable <symbol>TextureSizes`.
std::string embeddedImageSource(const std::string& symbol, const std::vector<uint8_t>& image, uint32_t mainOffset,
                                uint32_t loadingOffset, const std::vector<std::array<int32_t, 3>>& textureSizes = {});

}  // namespace authoring
