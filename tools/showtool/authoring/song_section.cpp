// The song module: units and their columns by name, routes by unit name, tracker patterns in an
// order list and column specs (lists, ramps, repeats) for full-length tracks as text; the module as
// bytes; and its checks.
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <set>

#include "byte_io.h"
#include "resource_limits.h"
#include "format/song_format.h"
#include "text_common.h"
#include "text_internal.h"

namespace authoring {

namespace {

// ---- names ----

const NamedValue kUnitTypeNamesEntries[] = {{"SongTrack", UNIT_SONG_TRACK}, {"DrumSynth", UNIT_DRUM_SYNTH},
    {"Distortion", UNIT_DISTORTION}, {"ToneSynth", UNIT_TONE_SYNTH}, {"Filter", UNIT_FILTER},
    {"Echo", UNIT_ECHO}, {"ModDelay", UNIT_MOD_DELAY}, {"Equalizer", UNIT_EQUALIZER}};
// The values are the type bytes stored in a module's type list; the names are what the text form
// writes and reads.
const NameTable kUnitTypeNames = {kUnitTypeNamesEntries, static_cast<int>(std::size(kUnitTypeNamesEntries))};
// Maps each name to the byte a column of that kind holds; parseCell and cellText use these tables
// in both directions, and a byte with no name is written as its number.
const NamedValue kWaveformNamesEntries[] = {{"sine", 0}, {"square", 1}, {"saw", 2}, {"noise", 3}, {"triangle", 4}, {"constant", 5}};
const NameTable kWaveformNames = {kWaveformNamesEntries, static_cast<int>(std::size(kWaveformNamesEntries))};
const NamedValue kFilterModeNamesEntries[] = {{"none", 0}, {"lowpass", 1}, {"highpass", 2}, {"bandpass", 3}, {"notch", 4}};
const NameTable kFilterModeNames = {kFilterModeNamesEntries, static_cast<int>(std::size(kFilterModeNamesEntries))};
const NamedValue kModDelayModeNamesEntries[] = {{"delayed", 0}, {"add", 1}, {"subtract", 2}, {"invert", 3}, {"ring", 4}};
const NameTable kModDelayModeNames = {kModDelayModeNamesEntries, static_cast<int>(std::size(kModDelayModeNamesEntries))};

// Unit columns by name, per unit type with a class.
enum class ColumnKind : uint8_t { Byte, Waveform, FilterMode, ModDelayMode, Note, Trigger };
// A column's name and how its cells read and print; its position in a spec list is its column
// index in the unit's column-major data.
struct ColumnSpec {
    const char* name;
    ColumnKind kind;
};
// Empty for types without a class; the SongTrack's columns are volume and speed.
std::vector<ColumnSpec> unitColumnSpecs(Variant v, int type) {
    using CK = ColumnKind;
    // The SongTrack has a speed column only outside marlin; that second column is what songClock
    // reads as row speeds and what checkSong requires to be nonzero.
    if (type == UNIT_SONG_TRACK) {
        if (v == Variant::Marlin) return {{"volume", CK::Byte}};
        return {{"volume", CK::Byte}, {"speed", CK::Byte}};
    }
    // Types with no unit class in this variant get no columns, so readTrack stores neither rows
    // nor data for them.
    if (!unitTypeHasClass(v, type)) return {};
    switch (type) {
    case UNIT_DRUM_SYNTH:
        // kick, snare and hat are the only Trigger columns, so each DrumSynth pattern row holds
        // those three cells in that order.
        return {{"kick_start", CK::Byte},      {"kick_end", CK::Byte},      {"kick_pitch_time", CK::Byte},
                {"kick_pitch_shape", CK::Byte}, {"kick_time", CK::Byte},     {"kick_shape", CK::Byte},
                {"snare_pitch", CK::Byte},      {"snare_mix", CK::Byte},     {"snare_pitch_time", CK::Byte},
                {"snare_pitch_shape", CK::Byte}, {"snare_time", CK::Byte},   {"snare_shape", CK::Byte},
                {"hat_time", CK::Byte},         {"hat_shape", CK::Byte},     {"kick", CK::Trigger},
                {"snare", CK::Trigger},         {"hat", CK::Trigger}};
    case UNIT_DISTORTION: return {{"drive", CK::Byte}, {"ceiling", CK::Byte}};
    case UNIT_TONE_SYNTH:
        // note is the only event column, so each ToneSynth pattern row holds exactly one cell.
        return {{"wave1", CK::Waveform}, {"wave2", CK::Waveform}, {"level1", CK::Byte},
                {"level2", CK::Byte},    {"detune", CK::Byte},    {"filter", CK::FilterMode},
                {"cutoff", CK::Byte},    {"resonance", CK::Byte}, {"env_time", CK::Byte},
                {"env_depth", CK::Byte}, {"note", CK::Note}};
    case UNIT_FILTER: return {{"mode", CK::FilterMode}, {"cutoff", CK::Byte}, {"resonance", CK::Byte}};
    case UNIT_ECHO:
        return {{"dry_left", CK::Byte},   {"dry_right", CK::Byte},      {"echo_left", CK::Byte},
                {"echo_right", CK::Byte}, {"delay_left", CK::Byte},     {"delay_right", CK::Byte},
                {"unused6", CK::Byte},    {"unused7", CK::Byte},        {"feedback_left", CK::Byte},
                {"feedback_right", CK::Byte}};
    case UNIT_MOD_DELAY: return {{"rate", CK::Byte}, {"depth", CK::Byte}, {"mode", CK::ModDelayMode}};
    case UNIT_EQUALIZER:
        return {{"low_gain", CK::Byte},   {"mid_gain", CK::Byte},      {"high_gain", CK::Byte},
                {"low_cutoff", CK::Byte}, {"low_resonance", CK::Byte}, {"mid_cutoff", CK::Byte},
                {"mid_resonance", CK::Byte}, {"high_cutoff", CK::Byte}, {"high_resonance", CK::Byte}};
    default: return {};
    }
}

// ---- cells ----

std::string num(int64_t v) { return std::to_string(v); }

// Lies outside 0-255, so it can never be confused with a written byte.
constexpr int kEmpty = -1;  // a cell nobody wrote: the column's empty byte

const char* const kNoteNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};

// The byte an unwritten cell holds: 0xFF ("keep") for parameter columns, 0 ("nothing") for note and
// trigger columns.
uint8_t emptyByte(ColumnKind k) { return k == ColumnKind::Note || k == ColumnKind::Trigger ? 0 : 0xFF; }

// Tries, in order, an empty mark, the note forms (Note columns only), the column's name table,
// then a plain byte 0-255. C-4 gives 4·16 + 0 + 1 = 65 and D#5 gives 5·16 + 3 + 1 = 84: the high
// nibble is the octave, the low nibble 1-12 the semitone; off and === give 255.
bool parseCell(const std::string& word, ColumnKind kind, int& out) {
    if (word == "." || word == "..." || word == "---") {
        out = kEmpty;
        return true;
    }
    if (kind == ColumnKind::Note) {
        if (word == "===" || word == "off") {
            out = 255;
            return true;
        }
        // The octave is one digit and the first two characters must match a kNoteNames entry, so
        // 'C4' without the dash is not a note and fails the byte parse as well.
        if (word.size() == 3 && std::isdigit(static_cast<unsigned char>(word[2]))) {
            for (int s = 0; s < 12; ++s)
                if (word.compare(0, 2, kNoteNames[s]) == 0) {
                    out = (word[2] - '0') * 16 + s + 1;
                    return true;
                }
        }
    }
    // Only waveform, filter mode and mod-delay columns have names; other kinds go straight to the
    // number parse.
    const NameTable* table = kind == ColumnKind::Waveform       ? &kWaveformNames
                             : kind == ColumnKind::FilterMode   ? &kFilterModeNames
                             : kind == ColumnKind::ModDelayMode ? &kModDelayModeNames
                                                                : nullptr;
    if (table && table->valueOf(word, out)) return true;
    int64_t n;
    if (parseIntText(word, n) && n >= 0 && n <= 255) {
        out = static_cast<int>(n);
        return true;
    }
    return false;
}

// Prints a stored byte in a form parseCell reads back to the same byte. The column's empty byte
// prints as '.', so 0xFF in a parameter column and 0 in a note or trigger column. A note byte with
// low nibble 0 or 13-15, or an octave above 9, prints as its number.
std::string cellText(int value, ColumnKind kind) {
    if (value == emptyByte(kind)) return ".";
    if (kind == ColumnKind::Note) {
        if (value == 255) return "off";
        int octave = value >> 4, semitone = value & 15;
        if (semitone >= 1 && semitone <= 12 && octave <= 9) return kNoteNames[semitone - 1] + std::to_string(octave);
    }
    const NameTable* table = kind == ColumnKind::Waveform       ? &kWaveformNames
                             : kind == ColumnKind::FilterMode   ? &kFilterModeNames
                             : kind == ColumnKind::ModDelayMode ? &kModDelayModeNames
                                                                : nullptr;
    if (table && table->nameOf(value)) return table->nameOf(value);
    return std::to_string(value);
}

// The wording error messages use for what a cell of this kind may be.
std::string cellExpectation(ColumnKind kind) {
    switch (kind) {
    case ColumnKind::Note: return "a note like C-4 or D#5, off, . or a byte";
    case ColumnKind::Waveform: return "a waveform (" + kWaveformNames.list() + "), . or a byte";
    case ColumnKind::FilterMode: return "a filter mode (" + kFilterModeNames.list() + "), . or a byte";
    case ColumnKind::ModDelayMode: return "a mode (" + kModDelayModeNames.list() + "), . or a byte";
    default: return "a byte 0-255 or .";
    }
}

// Reads the song mapping into s, driven by read. ok records that this reader reported an error;
// readSongSource needs ok true and ctx.d not failed.
struct SongReader {
    TextContext& ctx;
    Song& s;
    Variant v;
    bool ok = true;
    // Unit name to unit index, filled by readUnits with master at 0; unitRef resolves sequence,
    // route and render names through it, so it must be filled before readSequence runs.
    std::map<std::string, int> unitIndex{};

    void error(const Item& it, const std::string& m) {
        ctx.error(it, m);
        ok = false;
    }

    // Fills cells[row] from a column spec: pieces separated by ';'. False after reporting.
    bool columnSpec(const Item& it, ColumnKind kind, std::vector<int>& cells, const char* column) {
        // A spec must be one scalar string; a YAML list or mapping is rejected.
        if (!it.node || !it.node.IsScalar()) {
            error(it, std::string("column '") + column + "' must be a spec: a list of cells, ramp A B, or repeat ...");
            return false;
        }
        std::string text = it.node.Scalar();
        size_t start = 0;
        // Pieces run in order and later ones overwrite earlier ones, so 'repeat 0; @4 100' fills
        // the column with 0 and then sets row 4 to 100. Using <= also visits the piece after the
        // last ';'; an empty piece does nothing.
        while (start <= text.size()) {
            size_t end = text.find(';', start);
            if (end == std::string::npos) end = text.size();
            std::string piece = text.substr(start, end - start);
            start = end + 1;
            // The first failing piece stops the spec; pieces before it have already written their
            // cells.
            if (!columnPiece(it, piece, kind, cells, column)) return false;
        }
        return true;
    }

    // One piece of a column spec: cells from row 0 (or from "@ROW"), "ramp A B" or "repeat CELLS",
    // the last two over every row or over a trailing "rows S-E".
    bool columnPiece(const Item& it, const std::string& piece, ColumnKind kind, std::vector<int>& cells, const char* column) {
        std::vector<LineWord> words;
        std::string err;
        if (!splitLine(piece, words, err)) {
            error(it, err);
            return false;
        }
        if (words.empty()) return true;
        // first and last start as the whole track; rowLimit narrows them and removes the 'rows
        // S-E' words before the head word is examined.
        int rows = static_cast<int>(cells.size());
        int first = 0, last = rows - 1;
        if (!rowLimit(it, words, rows, first, last, column)) return false;
        std::string head = words[0].value;
        if (head == "ramp") return ramp(it, words, first, last, cells, column);
        bool repeat = head == "repeat";
        int at = 0;
        size_t k = repeat ? 1 : 0;
        // @ROW moves where a plain list starts writing and is recognised only as the first word.
        if (!repeat && head.size() > 1 && head[0] == '@') {
            int64_t r;
            if (!parseIntText(head.substr(1), r) || r < 0 || r >= rows) {
                error(it, std::string("column '") + column + "': '" + head + "' is not a row of this track (0-" + std::to_string(rows - 1) + ")");
                return false;
            }
            at = static_cast<int>(r);
            k = 1;
        }
        std::vector<int> list;
        if (!cellList(it, words, k, kind, list, column)) return false;
        // Repeat cycles the list over first..last: 'repeat 1 2 rows 4-8' gives rows 4 to 8 the
        // values 1 2 1 2 1. Here '.' cells overwrite earlier values with kEmpty, unlike a plain
        // list.
        if (repeat) {
            if (list.empty()) {
                error(it, std::string("column '") + column + "': repeat needs at least one cell");
                return false;
            }
            for (int r = first; r <= last; ++r) cells[static_cast<size_t>(r)] = list[static_cast<size_t>(r - first) % list.size()];
            return true;
        }
        // A plain list must fit: five cells from @30 on a 32-row track would need rows 30-34, so
        // they are refused.
        if (at + static_cast<int>(list.size()) > rows) {
            error(it, std::string("column '") + column + "' writes " + std::to_string(at + list.size()) + " rows but the track has " +
                          std::to_string(rows));
            return false;
        }
        // A '.' in a plain list skips its row and keeps whatever earlier pieces wrote there.
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] != kEmpty) cells[static_cast<size_t>(at) + i] = list[i];
        return true;
    }

    // A trailing "rows S-E" limits ramps and repeats; it is taken off the words.
    bool rowLimit(const Item& it, std::vector<LineWord>& words, int rows, int& first, int& last, const char* column) {
        // Only the last two words are examined, so 'rows' anywhere else is an ordinary word; S may
        // equal E for a single row, and E must be below the track's row count.
        if (words.size() < 2 || words[words.size() - 2].value != "rows") return true;
        std::string range = words.back().value;
        size_t dash = range.find('-');
        int64_t a, b;
        if (dash == std::string::npos || !parseIntText(range.substr(0, dash), a) || !parseIntText(range.substr(dash + 1), b) || a < 0 ||
            b < a || b >= rows) {
            error(it, std::string("column '") + column + "': 'rows " + range + "' must be a range S-E within rows 0-" + std::to_string(rows - 1));
            return false;
        }
        first = static_cast<int>(a);
        last = static_cast<int>(b);
        words.resize(words.size() - 2);
        return true;
    }

    // Writes every row of first..last with plain byte values, names not accepted. Example 'ramp 10
    // 0 rows 0-3' gives 10, 7, 4, 0, since −10/3 truncates to −3 and −20/3 to −6; a one-row range
    // takes FROM.
    bool ramp(const Item& it, const std::vector<LineWord>& words, int first, int last, std::vector<int>& cells, const char* column) {
        int64_t a, b;
        if (words.size() != 3 || !parseIntText(words[1].value, a) || !parseIntText(words[2].value, b) || a < 0 || a > 255 || b < 0 ||
            b > 255) {
            error(it, std::string("column '") + column + "': a ramp is 'ramp FROM TO [rows S-E]' with bytes");
            return false;
        }
        // Integer steps truncated toward zero, so a ramp ends exactly on TO.
        for (int r = first; r <= last; ++r)
            cells[static_cast<size_t>(r)] = static_cast<int>(a + (last == first ? 0 : (b - a) * (r - first) / (last - first)));
        return true;
    }

    // The cells of words[k...], each written once or CELL*N times.
    bool cellList(const Item& it, const std::vector<LineWord>& words, size_t k, ColumnKind kind, std::vector<int>& list, const char* column) {
        for (; k < words.size(); ++k) {
            // A key=value word is joined back together before parsing, so it reaches parseCell
            // whole and fails there with the column's usual message.
            std::string w = words[k].key.empty() ? words[k].value : words[k].key + "=" + words[k].value;
            int times = 1;
            // The last '*' splits off a count: 'C-4*3' adds 65 three times and '.*8' adds eight
            // empty cells; a word starting with '*' is parsed as a cell unchanged.
            size_t star = w.rfind('*');
            if (star != std::string::npos && star > 0) {
                int64_t n;
                if (!parseIntText(w.substr(star + 1), n) || n < 1 || n > 65535) {
                    error(it, std::string("column '") + column + "': '" + w + "' repeats a cell a bad number of times");
                    return false;
                }
                times = static_cast<int>(n);
                w.resize(star);
            }
            int cell;
            if (!parseCell(w, kind, cell)) {
                error(it, std::string("column '") + column + "': '" + w + "' is not " + cellExpectation(kind));
                return false;
            }
            list.insert(list.end(), static_cast<size_t>(times), cell);
        }
        return true;
    }

    // '#N' with N in 0-255 is taken as a raw unit index without checking that such a unit exists;
    // checkSong reports routes that name missing units. Any other text, including a '#' word that
    // is no such number, must be a known name; -1 follows a reported error.
    int unitRef(const Item& it, const std::string& text) {
        if (text.size() > 1 && text[0] == '#') {
            int64_t n;
            if (parseIntText(text.substr(1), n) && n >= 0 && n <= 255) return static_cast<int>(n);
        }
        auto f = unitIndex.find(text);
        if (f == unitIndex.end()) {
            error(it, "unknown unit '" + text + "'");
            return -1;
        }
        return f->second;
    }

    // A pattern placed in the sequence: the unit that plays it from the song row.
    struct Placement {
        int unit;
        Item pattern;
        int row;
    };
    std::vector<Item> unitItems{};        // the listed units' items, in order
    std::vector<Placement> placements{};  // every pattern the sequence places
    // Running total of sequence entry lengths; once readSequence is done it is the row where the
    // last entry ends.
    int sequenceRows = 0;

    // Order matters: units come before the sequence so unitRef can resolve names, the sequence
    // before tracks because it fixes the row count and the placements readTrack applies, and
    // tracks before routes and render.
    void read(const Item& song) {
        ctx.expectKeys(song, {"tempo", "speed", "length", "rows", "magic", "master", "units", "routes", "render", "patterns", "sequence"},
                       "a song");
        s.where = ctx.at(song);
        readHeader(song);
        readUnits(song);
        // Patterns and the order list decide the song's row count.
        readSequence(song);
        // An empty sequence still gives one row. An explicit rows replaces the count but may not
        // be shorter: a 64-row sequence with rows: 48 is an error, while rows: 96 lengthens the
        // full tracks.
        int songRows = sequenceRows > 0 ? sequenceRows : 1;
        Item rowsItem = ctx.child(song, "rows");
        if (rowsItem.node) {
            int64_t n;
            if (readInt(ctx, rowsItem, 1, 65535, n, "rows")) songRows = static_cast<int>(n);
            if (sequenceRows > songRows) error(rowsItem, "the sequence has " + std::to_string(sequenceRows) + " rows, more than the song's " + std::to_string(songRows));
        }
        // length defaults to the row count; an explicit length may be any 32-bit value and is not
        // compared with the rows here.
        s.length = songRows;
        Item length = ctx.child(song, "length");
        if (length.node && !readIntAs(ctx, length, INT32_MIN, INT32_MAX, s.length, "length")) ok = false;

        Item master = ctx.child(song, "master");
        if (master.node) ctx.expectKeys(master, {"rows", "volume", "speed"}, "the master");
        // Unit 0 reads its columns from the master item and unit i from entry i−1 of the units
        // list.
        for (size_t i = 0; i < s.units.size(); ++i) readTrack(i, i == 0 ? master : unitItems[i - 1], songRows);

        for (const Item& r : ctx.elements(ctx.child(song, "routes"), "routes")) readRoute(r);
        // The route count is stored as one byte in the binary form.
        if (s.routes.size() > 255) error(ctx.child(song, "routes"), "a song has at most 255 routes");
        readRender(song);
    }

    void readHeader(const Item& song) {
        // A missing required key is an error; a value must be 0-255, and 0 passes here, leaving
        // checkSong to report it.
        auto header = [&](const char* key, uint8_t& out, bool required) {
            Item x = ctx.child(song, key);
            if (!x.node) {
                if (required) error(song, std::string("a song needs its ") + key);
                return;
            }
            if (!readIntAs(ctx, x, 0, 255, out, key)) ok = false;
        };
        header("tempo", s.tempo, true);
        header("speed", s.rowSpeed, true);
        Item magic = ctx.child(song, "magic");
        if (magic.node) {
            std::vector<Item> m = ctx.elements(magic, "magic");
            // Anything but four entries is an error; only the first four are read, and bytes past
            // a shorter list keep their previous values.
            if (m.size() != 4) error(magic, "magic is four bytes");
            for (size_t k = 0; k < m.size() && k < 4; ++k) readIntAs(ctx, m[k], 0, 255, s.magic[k], "magic byte");
        }
    }

    // Units: the master SongTrack is unit 0, then the listed units in order.
    void readUnits(const Item& song) {
        unitItems = ctx.elements(ctx.child(song, "units"), "units");
        SongUnit master;
        master.name = "master";
        // The master is added at index 0 with type SongTrack whether or not the source has a
        // master key.
        master.type = UNIT_SONG_TRACK;
        master.where = ctx.at(song);
        s.units.push_back(master);
        unitIndex["master"] = 0;
        for (const Item& u : unitItems) {
            SongUnit unit;
            unit.where = ctx.at(u);
            ctx.expectKeys(u, {"name", "type", "rows", "set", "columns"}, "a unit");
            Item name = ctx.child(u, "name");
            if (!name.node || !scalarText(ctx, name, unit.name, "unit name")) {
                error(u, "a unit needs its name");
                // A unit without a readable name is not added, so later units take lower indices.
                continue;
            }
            // A duplicate is reported but still added, and the name then maps to the later unit.
            if (unitIndex.count(unit.name)) error(name, "duplicate unit name '" + unit.name + "'");
            // type stays 0 when the key is missing or its value cannot be read; that error is
            // already reported.
            int type = 0;
            Item typeItem = ctx.child(u, "type");
            if (!typeItem.node) error(u, "a unit needs its type (" + kUnitTypeNames.list() + ")");
            else if (readEnum(ctx, typeItem, kUnitTypeNames, 255, type, "unit type")) {
                // Only the master may be a SongTrack; ModDelay and Equalizer are refused in
                // marlin.
                if (type == UNIT_SONG_TRACK) error(typeItem, "the SongTrack is the song's master; write its columns under master");
                else if ((type == UNIT_MOD_DELAY || type == UNIT_EQUALIZER) && v == Variant::Marlin)
                    error(typeItem, std::string("unit type ") + kUnitTypeNames.nameOf(type) + " does not exist in marlin");
            }
            unit.type = static_cast<uint8_t>(type);
            unitIndex[unit.name] = static_cast<int>(s.units.size());
            s.units.push_back(std::move(unit));
        }
        // The unit count is stored as one byte in the binary form.
        if (s.units.size() > 255) error(song, "a song has at most 255 units");
    }

    // The order list: each entry places patterns on units from the row the entries before it end
    // on; an entry lasts as long as its longest pattern, or its rows.
    void readSequence(const Item& song) {
        std::map<std::string, Item> patterns;
        Item pats = ctx.child(song, "patterns");
        if (pats.node) {
            if (!pats.node.IsMap()) error(pats, "patterns must be a mapping of names to blocks of rows");
            else
                for (auto kv : pats.node) patterns[kv.first.Scalar()] = {kv.second, pats.file};
        }
        for (const Item& pos : ctx.elements(ctx.child(song, "sequence"), "sequence")) {
            if (!pos.node.IsMap()) {
                error(pos, "a sequence entry maps units to patterns (and may give its rows)");
                continue;
            }
            int length = 0;
            // Every unit-pattern pair in one entry starts at sequenceRows, and the entry lasts as
            // long as its longest pattern or its rows value, whichever is larger: {bass: A, rows:
            // 32} with a 16-line A starts the next entry 32 rows later.
            for (auto kv : pos.node) {
                std::string unitName = kv.first.Scalar();
                Item value{kv.second, pos.file};
                if (unitName == "rows") {
                    int64_t n;
                    if (readInt(ctx, value, 1, 65535, n, "rows")) length = std::max(length, static_cast<int>(n));
                    continue;
                }
                int u = unitRef({kv.first, pos.file}, unitName);
                std::string patternName;
                // An unknown unit or a non-text pattern name skips only this pair; the error is
                // already reported.
                if (u < 0 || !scalarText(ctx, value, patternName, "pattern")) continue;
                auto f = patterns.find(patternName);
                if (f == patterns.end()) {
                    error(value, "unknown pattern '" + patternName + "'");
                    continue;
                }
                length = std::max(length, patternRows(f->second));
                placements.push_back({u, f->second, sequenceRows});
            }
            // An entry whose pairs all failed adds 0 rows, so the next entry starts on the same
            // row.
            sequenceRows += length;
        }
    }

    // Rows a pattern plays: its lines that hold words.
    int patternRows(const Item& pattern) {
        // Counts the same lines place writes, those that split into at least one word, so an
        // entry's length matches the rows its pattern fills; a line that fails to split is not
        // counted here and place reports it.
        int lines = 0;
        for (const SourceLine& l : blockLines(ctx, pattern)) {
            std::vector<LineWord> w;
            std::string err;
            if (splitLine(l.text, w, err) && !w.empty()) ++lines;
        }
        return lines;
    }

    // Unit i's track from `src` (the master's item, or the unit's): its rows, its first-row set,
    // its column specs and its placed patterns, stored column by column.
    void readTrack(size_t i, const Item& src, int songRows) {
        SongUnit& unit = s.units[i];
        std::vector<ColumnSpec> specs = unitColumnSpecs(v, unit.type);
        // A unit without columns keeps rows 0 and no data, matching the binary form, which stores
        // nothing for it.
        if (specs.empty()) return;
        Item none{YAML::Node(YAML::NodeType::Undefined), 0};
        Item setItem = i == 0 ? none : ctx.child(src, "set");
        Item columns = i == 0 ? src : ctx.child(src, "columns");
        bool placed = false;
        for (const Placement& p : placements) placed = placed || p.unit == static_cast<int>(i);
        // A unit gets songRows rows when the sequence places a pattern on it or its columns
        // mapping has any entry (for the master a lone rows key does not count); otherwise it gets
        // one row, enough for set. The master always gets songRows unless it gives rows.
        bool full = placed || (columns.node && columns.node.IsMap() && columns.node.size() > (i == 0 ? (columns.node["rows"] ? 1u : 0u) : 0u));
        int rows = full || i == 0 ? songRows : 1;
        // An explicit rows, 0 included, overrides the size; with 0 the unit has no cells and any
        // set value is reported.
        Item rowsOf = src.node ? ctx.child(src, "rows") : none;
        if (rowsOf.node) {
            int64_t n;
            if (readInt(ctx, rowsOf, 0, 65535, n, "rows")) rows = static_cast<int>(n);
        }
        unit.rows = static_cast<uint16_t>(rows);
        std::vector<std::vector<int>> cells(specs.size(), std::vector<int>(static_cast<size_t>(rows), kEmpty));
        // Layers apply in order set, column specs, patterns, each overwriting the cells it writes,
        // so a pattern note wins over a column spec on the same row.
        if (setItem.node) readSet(setItem, specs, cells, unit);
        if (columns.node && columns.node.IsMap()) {
            for (auto kv : columns.node) {
                std::string col = kv.first.Scalar();
                // The master's rows key shares its mapping with its columns and is skipped here.
                if (i == 0 && col == "rows") continue;
                int c = columnIndex(specs, col, {kv.first, columns.file}, unit);
                if (c >= 0) columnSpec({kv.second, columns.file}, specs[static_cast<size_t>(c)].kind, cells[static_cast<size_t>(c)], col.c_str());
            }
        } else if (columns.node && i != 0) {
            error(columns, "columns maps column names to specs");
        }
        // Placements apply in sequence order; a later overlapping pattern overwrites only the
        // cells where it is not '.'.
        for (const Placement& p : placements)
            if (p.unit == static_cast<int>(i)) place(p.pattern, p.row, specs, cells, unit);
        // Flattens column by column: column c's row r is data[c·rows + r], so with two columns and
        // 4 rows data[4] is column 1's row 0. Unwritten cells become the column's empty byte.
        unit.data.assign(static_cast<size_t>(rows) * specs.size(), 0);
        for (size_t c = 0; c < specs.size(); ++c)
            for (int r = 0; r < rows; ++r) {
                int x = cells[c][static_cast<size_t>(r)];
                unit.data[c * static_cast<size_t>(rows) + static_cast<size_t>(r)] = static_cast<uint8_t>(x == kEmpty ? emptyByte(specs[c].kind) : x);
            }
    }

    // `set`: first-row values by column name.
    void readSet(const Item& setItem, const std::vector<ColumnSpec>& specs, std::vector<std::vector<int>>& cells, const SongUnit& unit) {
        if (!setItem.node.IsMap()) return error(setItem, "set maps column names to their first-row values");
        for (auto kv : setItem.node) {
            std::string col = kv.first.Scalar();
            int c = columnIndex(specs, col, {kv.first, setItem.file}, unit);
            if (c < 0) continue;
            int value;
            // A non-scalar value becomes empty text, which parseCell refuses, so it is reported
            // with the column's expectation.
            std::string text = kv.second.IsScalar() ? kv.second.Scalar() : "";
            if (!parseCell(text, specs[static_cast<size_t>(c)].kind, value)) {
                error({kv.second, setItem.file}, "'" + col + "' must be " + cellExpectation(specs[static_cast<size_t>(c)].kind));
                continue;
            }
            if (unit.rows == 0) error(setItem, "the unit has no rows to set");
            else cells[static_cast<size_t>(c)][0] = value;
        }
    }

    // The render order by unit name (default: the units in order); the master comes last.
    void readRender(const Item& song) {
        Item render = ctx.child(song, "render");
        // Errors about the render order point at the render key, or at the song when that key is
        // missing.
        s.renderOrderWhere = render.node ? ctx.at(render) : s.where;
        if (render.node) {
            for (const Item& x : ctx.elements(render, "render")) {
                std::string name;
                if (!scalarText(ctx, x, name, "render entry")) continue;
                int u = unitRef(x, name);
                if (u >= 0) s.renderOrder.push_back(static_cast<uint8_t>(u));
            }
            // Each listed unit needs one entry; only the count is checked here, while range,
            // duplicates and the master's place are checked by checkSong.
            if (s.renderOrder.size() != s.units.size() - 1)
                error(render, "the render order lists " + std::to_string(s.renderOrder.size()) + " units; it needs one entry for each of the " +
                                  std::to_string(s.units.size() - 1) + " units (the master comes last by itself)");
        } else {
            // Without a render key the units render in list order.
            for (size_t i = 1; i < s.units.size(); ++i) s.renderOrder.push_back(static_cast<uint8_t>(i));
        }
        // Padding with 0 or cutting to units−1 entries and appending the master makes renderOrder
        // hold one entry per unit, as the binary layout needs; a 0 used as padding is reported by
        // checkSong as the master not coming last.
        s.renderOrder.resize(s.units.size() - 1, 0);
        s.renderOrder.push_back(0);
    }

    int columnIndex(const std::vector<ColumnSpec>& specs, const std::string& name, const Item& at, const SongUnit& unit) {
        for (size_t c = 0; c < specs.size(); ++c)
            if (name == specs[c].name) return static_cast<int>(c);
        std::string list;
        for (const ColumnSpec& c : specs) list += std::string(list.empty() ? "" : ", ") + c.name;
        // The message lists every column of the unit so a misspelt name can be corrected.
        error(at, "unit '" + unit.name + "' has no column '" + name + "' (columns: " + list + ")");
        return -1;
    }

    // Each pattern line with words is one row starting at row; its words fill the unit's Note and
    // Trigger columns in spec order. A line that fails to split, holds the wrong number of cells
    // or runs past unit.rows stops the pattern; a bad cell is reported and the rest of its line is
    // still written.
    void place(const Item& pattern, int row, const std::vector<ColumnSpec>& specs, std::vector<std::vector<int>>& cells, const SongUnit& unit) {
        std::vector<size_t> eventColumns;
        for (size_t c = 0; c < specs.size(); ++c)
            if (specs[c].kind == ColumnKind::Note || specs[c].kind == ColumnKind::Trigger) eventColumns.push_back(c);
        // Units with only parameter columns, such as a Filter, cannot play patterns.
        if (eventColumns.empty()) return error(pattern, "unit '" + unit.name + "' plays no notes or triggers; give it columns instead");
        int r = row;
        for (const SourceLine& l : blockLines(ctx, pattern)) {
            std::vector<LineWord> words;
            std::string err;
            Where where = ctx.atLine(pattern.file, l.line);
            if (!splitLine(l.text, words, err)) {
                ctx.d.error(where, err);
                ok = false;
                return;
            }
            if (words.empty()) continue;
            if (words.size() != eventColumns.size()) {
                std::string list;
                for (size_t c : eventColumns) list += std::string(list.empty() ? "" : " ") + specs[c].name;
                ctx.d.error(where, "a row of unit '" + unit.name + "' has " + std::to_string(eventColumns.size()) + " cell" +
                                       (eventColumns.size() == 1 ? "" : "s") + " (" + list + "), not " + std::to_string(words.size()));
                ok = false;
                return;
            }
            // unit.rows can be smaller than the sequence when the unit gives its own rows, so a
            // pattern placed near the end can overrun it.
            if (r >= static_cast<int>(unit.rows)) {
                ctx.d.error(where, "the pattern runs past the unit's " + std::to_string(unit.rows) + " rows");
                ok = false;
                return;
            }
            for (size_t k = 0; k < words.size(); ++k) {
                int cell;
                if (!words[k].key.empty() || !parseCell(words[k].value, specs[eventColumns[k]].kind, cell)) {
                    ctx.d.error(where, "'" + words[k].value + "' is not " + cellExpectation(specs[eventColumns[k]].kind));
                    ok = false;
                    continue;
                }
                // A '.' leaves the cell as set, column specs or earlier patterns left it.
                if (cell != kEmpty) cells[eventColumns[k]][static_cast<size_t>(r)] = cell;
            }
            ++r;
        }
    }

    void readRoute(const Item& it) {
        std::string text;
        if (!scalarText(ctx, it, text, "a route")) return;
        std::vector<LineWord> words;
        std::string err;
        splitLine(text, words, err);
        Route r;
        r.where = ctx.at(it);
        // GAIN is optional; the arrow must be the second word.
        if (words.size() < 3 || words.size() > 4 || words[1].value != "->") return error(it, "a route is 'SOURCE -> DESTINATION [GAIN]'");
        int src = unitRef(it, words[0].value), dst = unitRef(it, words[2].value);
        if (src < 0 || dst < 0) return;
        r.source = static_cast<uint8_t>(src);
        r.destination = static_cast<uint8_t>(dst);
        if (words.size() == 4) {
            int64_t g;
            // Without a fourth word the gain stays as the Route was constructed.
            if (!parseIntText(words[3].value, g) || g < 0 || g > 255) return error(it, "a route's gain is a byte 0-255 (255 = full), not '" + words[3].value + "'");
            r.gain = static_cast<uint8_t>(g);
        }
        s.routes.push_back(r);
    }
};

// A column as a spec: run-length cells from row 0, trailing empties dropped.
std::string columnText(const uint8_t* column, int rows, ColumnKind kind) {
    // Trailing empty bytes are dropped, so an all-empty column gives '' and writeSongText omits
    // it; readTrack refills unwritten cells with the empty byte, so they read back unchanged. Runs
    // become CELL*N: a volume column 100 100 100 255 255 gives '100*3'.
    int last = rows - 1;
    while (last >= 0 && column[last] == emptyByte(kind)) --last;
    std::string out;
    for (int r = 0; r <= last;) {
        int run = 1;
        while (r + run <= last && column[r + run] == column[r]) ++run;
        if (!out.empty()) out += ' ';
        out += cellText(column[r], kind);
        if (run > 1) out += "*" + std::to_string(run);
        r += run;
    }
    return out;
}

// An index with no unit prints as '#N', which unitRef reads back as the same index.
std::string unitName(const Song& s, int index) {
    if (index >= 0 && index < static_cast<int>(s.units.size())) return s.units[static_cast<size_t>(index)].name;
    return "#" + std::to_string(index);
}

}  // namespace

bool readSongSource(TextContext& ctx, Song& s) {
    for (const Item& root : ctx.roots) ctx.expectKeys(root, {"variant", "include", "song"}, "a song source");
    Item song = ctx.single("song");
    if (!song.node || !song.node.IsMap()) {
        ctx.d.error(ctx.files.empty() ? "" : ctx.files[0], "a song source needs a 'song' mapping");
        return false;
    }
    // The reader takes its variant from s.variant as it stands when the call is made.
    SongReader r{ctx, s, s.variant};
    r.read(song);
    // Success needs this reader's ok flag and no failure recorded in the diagnostics.
    return r.ok && !ctx.d.failed();
}

// Writes the text readSongSource reads: header, master columns directly under master, units with
// type, rows and non-empty columns, routes and render order. Columns are written as run-length
// specs from row 0, never as patterns or a sequence, and rows are written explicitly so the sizes
// read back.
std::string writeSongText(const Song& s) {
    std::string out = "# Song module (decompiled).\nvariant: " + std::string(variantName(s.variant)) + "\nsong:\n";
    out += "  tempo: " + std::to_string(s.tempo) + "\n";
    out += "  speed: " + std::to_string(s.rowSpeed) + "\n";
    out += "  length: " + std::to_string(s.length) + "\n";
    // Left out when it equals T, Q, X, 0, so the reader then leaves the Song's magic as
    // constructed.
    if (s.magic != std::array<uint8_t, 4>{'T', 'Q', 'X', 0})
        out += "  magic: [" + std::to_string(s.magic[0]) + ", " + std::to_string(s.magic[1]) + ", " + std::to_string(s.magic[2]) + ", " +
               std::to_string(s.magic[3]) + "]\n";
    auto columns = [&](const SongUnit& u, const std::string& indent) {
        std::vector<ColumnSpec> specs = unitColumnSpecs(s.variant, u.type);
        std::string text;
        for (size_t c = 0; c < specs.size(); ++c) {
            std::string spec = columnText(u.data.data() + c * u.rows, u.rows, specs[c].kind);
            if (!spec.empty()) text += indent + specs[c].name + ": " + yamlString(spec) + "\n";
        }
        return text;
    };
    if (!s.units.empty()) {
        // The master's columns sit directly beside its rows, matching readTrack's use of the
        // master item itself as the columns mapping.
        out += "  master:\n    rows: " + std::to_string(s.units[0].rows) + "\n" + columns(s.units[0], "    ");
    }
    if (s.units.size() > 1) {
        out += "  units:\n";
        for (size_t i = 1; i < s.units.size(); ++i) {
            const SongUnit& u = s.units[i];
            const char* type = kUnitTypeNames.nameOf(u.type);
            // A listed SongTrack or an unnamed type byte is written as its number.
            out += "    - name: " + u.name + "\n      type: " + (type && u.type != UNIT_SONG_TRACK ? std::string(type) : std::to_string(u.type)) + "\n";
            // A unit without columns gets no rows line, as readTrack stores none for it.
            if (unitColumns(s.variant, u.type) == 0) continue;
            out += "      rows: " + std::to_string(u.rows) + "\n";
            std::string cols = columns(u, "        ");
            if (!cols.empty()) out += "      columns:\n" + cols;
        }
    }
    if (!s.routes.empty()) {
        out += "  routes:\n";
        for (const Route& r : s.routes)
            out += "    - " + yamlString(unitName(s, r.source) + " -> " + unitName(s, r.destination) + " " + std::to_string(r.gain)) + "\n";
    }
    // The trailing master entry is left out because readRender appends it; a render order holding
    // only the master is not written at all.
    if (s.renderOrder.size() > 1) {
        out += "  render: [";
        for (size_t i = 0; i + 1 < s.renderOrder.size(); ++i) out += (i ? ", " : "") + yamlString(unitName(s, s.renderOrder[i]));
        out += "]\n";
    }
    return out;
}

// ---- binary ----

int unitColumns(Variant v, int type) {
    // Bytes per row of a unit's data; 0 means the unit stores no rows or data.
    if (type == UNIT_SONG_TRACK) return songTrackColumns(v);
    return unitRowSize(v, type);
}

// Layout: 4 magic bytes, tempo, speed, length as u32, unit count n, n type bytes, n render order
// bytes, a route count with three bytes per route, then for each unit that has columns a u16 row
// count and rows·columns data bytes. Names are not stored, so units are named master and unitN.
bool readSongBinary(const std::vector<uint8_t>& bytes, Variant v, Song& s, Diagnostics& d) {
    // Starts from a default Song so nothing from an earlier read remains.
    s = Song{};
    s.variant = v;
    ByteReader r{bytes, 0, "song header", d};
    s.where = r.here();
    for (uint8_t& b : s.magic) b = r.u8();
    s.tempo = r.u8();
    s.rowSpeed = r.u8();
    s.length = static_cast<int32_t>(r.u32());
    uint8_t n = r.u8();
    std::vector<uint8_t> types = r.take(n);
    s.renderOrderWhere = r.here();
    s.renderOrder = r.take(n);
    r.section = "song routes";
    uint8_t m = r.u8();
    for (int i = 0; i < m && !r.bad; ++i) {
        Route route;
        route.where = r.here();
        route.source = r.u8();
        route.destination = r.u8();
        route.gain = r.u8();
        s.routes.push_back(route);
    }
    r.section = "song units";
    for (int i = 0; i < n && !r.bad; ++i) {
        SongUnit u;
        u.where = r.here();
        u.type = types[static_cast<size_t>(i)];
        u.name = i == 0 ? "master" : "unit" + std::to_string(i);
        // Units whose type has no columns have no row count or data in the bytes.
        int columns = unitColumns(v, u.type);
        if (columns > 0) {
            u.rows = r.u16();
            u.data = r.take(static_cast<size_t>(u.rows) * static_cast<size_t>(columns));
        }
        s.units.push_back(std::move(u));
    }
    // Bytes left after the last unit are an error, so a file that reads cleanly is exactly one
    // module.
    if (!r.bad && r.pos != bytes.size()) {
        d.error(r.here(), std::to_string(bytes.size() - r.pos) + " trailing byte" +
                              (bytes.size() - r.pos == 1 ? "" : "s") + " after the end of the module");
        r.bad = true;
    }
    return !r.bad;
}

// Mirrors readSongBinary; each count is a single byte, which is why the text reader limits units
// and routes to 255.
std::vector<uint8_t> writeSongBinary(const Song& s) {
    ByteWriter w;
    for (uint8_t b : s.magic) w.u8(b);
    w.u8(s.tempo);
    w.u8(s.rowSpeed);
    w.u32(static_cast<uint32_t>(s.length));
    w.u8(static_cast<uint32_t>(s.units.size()));
    for (const SongUnit& u : s.units) w.u8(u.type);
    // The render order has no length of its own; the reader takes n bytes, so it must hold one
    // entry per unit, as readRender arranges and checkSong checks.
    for (uint8_t o : s.renderOrder) w.u8(o);
    w.u8(static_cast<uint32_t>(s.routes.size()));
    for (const Route& r : s.routes) {
        w.u8(r.source);
        w.u8(r.destination);
        w.u8(r.gain);
    }
    for (const SongUnit& u : s.units) {
        // Skips the same units readSongBinary skips, so the two agree on where each unit's data
        // begins.
        if (unitColumns(s.variant, u.type) == 0) continue;
        w.u16(u.rows);
        w.bytes(u.data);
    }
    return w.out;
}

// ---- checks ----

void checkSong(const Song& s, Diagnostics& d) {
    Variant v = s.variant;
    if (s.tempo == 0 || s.rowSpeed == 0) d.error(s.where, "tempo and speed must both be at least 1 (a row lasts 60 / (tempo x speed) seconds)");
    if (s.units.empty() || s.units[0].type != UNIT_SONG_TRACK) d.error(s.where, "unit 0 must be the SongTrack (type 0)");
    size_t n = s.units.size();
    for (size_t i = 1; i < n; ++i)
        if (!unitTypeHasClass(v, s.units[i].type))
            d.error(s.units[i].where, "unit '" + s.units[i].name + "' has type " + num(s.units[i].type) + ", which has no unit class in " + variantName(v));
    // The render order must hold n entries ending with 0; a song with no units passes this test
    // and is caught by the SongTrack check above.
    if (s.renderOrder.size() != n || (n && s.renderOrder.back() != 0))
        d.error(s.renderOrderWhere, "the render order must list the units and end with the master unit 0");
    std::set<int> rendered;
    // Checks every entry but the last: each must name a unit, may not be the master and may appear
    // once.
    for (size_t i = 0; i + 1 < s.renderOrder.size(); ++i) {
        int u = s.renderOrder[i];
        if (static_cast<size_t>(u) >= n) d.error(s.renderOrderWhere, "render order entry " + num(u) + " is not a unit");
        else if (u == 0) d.error(s.renderOrderWhere, "the master unit 0 may only come last in the render order");
        else if (!rendered.insert(u).second) d.error(s.renderOrderWhere, "unit '" + s.units[static_cast<size_t>(u)].name + "' is rendered twice (the render order lists each unit once)");
    }
    for (const Route& r : s.routes)
        if (r.source >= n || r.destination >= n) d.error(r.where, "a route names unit " + num(r.source >= n ? r.source : r.destination) + ", which does not exist");
    for (size_t i = 0; i < n; ++i) {
        const SongUnit& u = s.units[i];
        std::vector<ColumnSpec> specs = unitColumnSpecs(v, u.type);
        auto column = [&](size_t c) { return u.data.data() + c * u.rows; };
        // Mirrors songClock's refusal of a 0 speed, reporting only the first such row.
        if (u.type == UNIT_SONG_TRACK && v != Variant::Marlin && specs.size() == 2) {
            for (int r = 0; r < u.rows; ++r)
                if (column(1)[r] == 0) {
                    d.error(u.where, "master speed is 0 at row " + num(r) + " (a row would never end)");
                    break;
                }
        }
        // Column range checks apply to every unit except the master.
        if (i == 0) continue;
        // Each kSongColumnRanges entry naming this unit's type and an existing column limits its
        // non-0xFF bytes to low..high; only the first bad row of each column is reported.
        for (const SongColumnRange& range : kSongColumnRanges) {
            if (range.type != u.type || range.column >= specs.size()) continue;
            const std::string columnName = "unit '" + u.name + "': " + specs[range.column].name;
            const std::string allowed = std::string(range.kind) + ", " + num(range.low) + "-" + num(range.high);
            const uint8_t* bytes = column(range.column);
            for (int r = 0; r < u.rows; ++r)
                if (bytes[r] != 0xFF && (bytes[r] < range.low || bytes[r] > range.high)) {
                    d.error(u.where, columnName + " " + num(bytes[r]) + " at row " + num(r) + " is not " + range.kind + " (" +
                                         num(range.low) + "-" + num(range.high) + ")");
                    break;
                }
            // Such a column's row 0 must hold a value, not the 0xFF keep byte.
            if (range.setInFirstRow && (u.rows == 0 || bytes[0] == 0xFF))
                d.error(u.where, columnName + " must be set in the first row (" + allowed + ")");
        }
    }
    // Resource limits are checked last, after the structural checks above.
    checkResourceLimits(s, d);
}

}  // namespace authoring
