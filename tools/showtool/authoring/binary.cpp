// Reading and writing the binary formats. The reader refuses only what the bytes make impossible
// to read (a stream that ends inside a record, trailing bytes); the checker judges the values.
#include <cstring>

#include "authoring.h"
#include "format/events.h"
#include "format/model_format.h"
#include "format/song_format.h"
#include "format/texture_ops.h"
#include "format/world_format.h"

namespace authoring {

namespace {

// A bounded cursor that names its section in every error and stops at the first one.
struct Reader {
    // The stream being read. The Reader holds only a reference to it, so it must outlive the
    // Reader. pos is the offset of the next unread byte and never passes bytes.size().
    const std::vector<uint8_t>& bytes;
    size_t pos = 0;
    // This prefix goes into every Where the cursor produces. readProjectBinary and readSongBinary
    // reassign it as they move from one section to the next, so each error names the section the
    // byte lies in.
    const char* section = "";
    Diagnostics& d;
    // Set by the first failure and never cleared. After that, need refuses every read, each
    // accessor returns 0 or an empty vector, and loops that test bad stop, so only the first error
    // is reported.
    bool bad = false;

    // A place is the section name plus an absolute offset counted from the start of the whole
    // stream, not the start of the section, e.g. "models section, byte 57".
    Where here(size_t at) const { return std::string(section) + " section, byte " + std::to_string(at); }
    Where here() const { return here(pos); }

    // The subtraction cannot wrap because pos only advances after need has granted the bytes.
    // Example: with 10 bytes, pos 8 and n 4, the error reads "needs 4 more bytes, has 2".
    bool need(size_t n) {
        if (bad) return false;
        if (bytes.size() - pos < n) {
            d.error(here(), "the stream ends early (needs " + std::to_string(n) + " more byte" + (n == 1 ? "" : "s") +
                                ", has " + std::to_string(bytes.size() - pos) + ")");
            bad = true;
            return false;
        }
        return true;
    }
    uint8_t u8() {
        if (!need(1)) return 0;
        return bytes[pos++];
    }
    uint16_t u16() {
        if (!need(2)) return 0;
        // Little-endian: bytes 0x34 0x12 give 0x1234.
        uint16_t v = static_cast<uint16_t>(bytes[pos] | (bytes[pos + 1] << 8));
        pos += 2;
        return v;
    }
    uint32_t u32() {
        if (!need(4)) return 0;
        uint32_t v = 0;
        // The value is built from the highest byte down, so the stream is little-endian: bytes 01
        // 02 03 04 give 0x04030201.
        for (int i = 3; i >= 0; --i) v = (v << 8) | bytes[pos + i];
        pos += 4;
        return v;
    }
    // A stored real is the top n bytes of an IEEE float in little-endian order, and the missing
    // low bytes come back as zero. Example with n = 2: bytes 0x80 0x3F give bits 0x3F80, shifted
    // up 16 to 0x3F800000, which is 1.0f. With n = 3 only the lowest eight mantissa bits are lost.
    float real(int n) {
        if (!need(static_cast<size_t>(n))) return 0;
        uint32_t bits = 0;
        for (int i = 0; i < n; ++i) bits |= static_cast<uint32_t>(bytes[pos + i]) << (8 * i);
        pos += static_cast<size_t>(n);
        bits <<= 32 - 8 * n;
        if (n == 0) bits = 0;
        float f;
        // memcpy reinterprets the assembled bit pattern as a float without breaking aliasing
        // rules.
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // Copies the next n bytes out. On a short stream it reports the error and returns an empty
    // vector, so a caller that later indexes the result must first check bad.
    std::vector<uint8_t> take(size_t n) {
        if (!need(n)) return {};
        std::vector<uint8_t> out(bytes.begin() + static_cast<long>(pos), bytes.begin() + static_cast<long>(pos + n));
        pos += n;
        return out;
    }
};

// The append-only counterpart of Reader. Each method emits the bytes the same-named Reader method
// consumes, in the same order and width.
struct Writer {
    std::vector<uint8_t> out;
    // Only the low byte is kept, so a count of 300 passed here is written as 44.
    void u8(uint32_t v) { out.push_back(static_cast<uint8_t>(v)); }
    void u16(uint32_t v) {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) u8((v >> (8 * i)) & 0xFF);
    }
    // The top n bytes of the float, little-endian.
    void real(float f, int n) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        // Emits bytes 4-n through 3 of the bit pattern, lowest first, which is the order
        // Reader::real reassembles. Example: 1.0f (0x3F800000) with n = 2 gives 0x80 0x3F. The
        // dropped low bytes are truncated, not rounded.
        for (int i = 4 - n; i < 4; ++i) u8((bits >> (8 * i)) & 0xFF);
    }
    void bytes(const std::vector<uint8_t>& b) { out.insert(out.end(), b.begin(), b.end()); }
};

// Gives the number of parameter bytes after an operator's three header bytes; a finish operator
// carries one byte more than its listed parameter count. The table is indexed directly, so the
// opcode must already be known to be in range.
int textureParamBytes(int opcode) { return kTextureParamCount[opcode] + (opcode == OP_FINISH ? 1 : 0); }

bool isEmitter(int kind) { return objectIsEmitter(kind); }

// Layout: a key-count byte, a mode byte, then for each key a two-byte time and either a one-byte
// value (step curves) or a two-byte real. Step values are widened to float in memory. The loop
// stops once the cursor goes bad, so a truncated curve keeps the keys read so far.
void readCurve(Reader& r, Curve& c, bool step) {
    c.where = r.here();
    uint8_t keys = r.u8();
    c.mode = r.u8();
    for (int k = 0; k < keys && !r.bad; ++k) {
        c.times.push_back(r.real(2));
        c.values.push_back(step ? static_cast<float>(r.u8()) : r.real(2));
    }
}

// Must match readCurve field for field. values needs at least as many entries as times, and the
// key count is stored in one byte.
void writeCurve(Writer& w, const Curve& c, bool step) {
    w.u8(static_cast<uint32_t>(c.times.size()));
    w.u8(c.mode);
    for (size_t k = 0; k < c.times.size(); ++k) {
        w.real(c.times[k], 2);
        if (step)
            w.u8(static_cast<uint32_t>(c.values[k]));
        else
            w.real(c.values[k], 2);
    }
}

void readShapeTail(Reader& r, MeshRecord& m, Variant v) {
    m.id = r.u16();
    for (float& e : m.matrix) e = r.real(2);
    m.flags = r.u32();
    m.renderByte = r.u8();
    // Optional byte b is present only when flag bit kFirstOptionalBit + b is set, and the bytes
    // appear in bit order. Absent slots keep their default.
    for (int b = 0; b < kOptionalBitCount; ++b)
        if (m.flags & (1u << (kFirstOptionalBit + b))) m.optional[static_cast<size_t>(b)] = r.u8();
    if (m.flags & SHAPE_TEXTURE) m.textureId = r.u8();
    if (m.flags & SHAPE_ENV_MAP) m.envMapId = r.u8();
    m.shapeParams = r.take(static_cast<size_t>(shapeParamBytes(m.kind, v)));
}

// Writes exactly what readShapeTail reads, in the same order. The stored flags again decide which
// optional bytes go out, so they also decide the record's length.
void writeShapeTail(Writer& w, const MeshRecord& m) {
    w.u16(m.id);
    for (float e : m.matrix) w.real(e, 2);
    w.u32(m.flags);
    w.u8(m.renderByte);
    for (int b = 0; b < kOptionalBitCount; ++b)
        if (m.flags & (1u << (kFirstOptionalBit + b))) w.u8(m.optional[static_cast<size_t>(b)]);
    if (m.flags & SHAPE_TEXTURE) w.u8(m.textureId);
    if (m.flags & SHAPE_ENV_MAP) w.u8(m.envMapId);
    w.bytes(m.shapeParams);
}

// The first byte is the kind, and recordLayout(kind, v) picks the layout that governs every
// following byte. The same bytes can therefore only be read with the variant they were written
// for.
void readMeshRecord(Reader& r, MeshRecord& m, Variant v) {
    m.where = r.here();
    m.kind = r.u8();
    switch (recordLayout(m.kind, v)) {
    case RecordLayout::ExplicitShape: {
        // Counts are stored in 16 bits but read as signed, so 0x8000 and above become negative.
        // Such a count is refused as unreadable instead of being taken as 32768 or more vertices.
        int16_t vc = static_cast<int16_t>(r.u16());
        if (vc < 0) {
            r.d.error(m.where, "negative vertex count " + std::to_string(vc));
            r.bad = true;
            return;
        }
        // Each vertex takes 11 bytes: three two-byte reals for the position, then signed bytes for
        // normal x, y, z and texture u, v.
        for (int i = 0; i < vc && !r.bad; ++i) {
            Vertex x;
            x.x = r.real(2);
            x.y = r.real(2);
            x.z = r.real(2);
            x.nx = static_cast<int8_t>(r.u8());
            x.ny = static_cast<int8_t>(r.u8());
            x.nz = static_cast<int8_t>(r.u8());
            x.u = static_cast<int8_t>(r.u8());
            x.v = static_cast<int8_t>(r.u8());
            m.vertices.push_back(x);
        }
        int16_t fc = static_cast<int16_t>(r.u16());
        if (fc < 0) {
            r.d.error(m.where, "negative face count " + std::to_string(fc));
            r.bad = true;
            return;
        }
        for (int i = 0; i < fc && !r.bad; ++i) {
            std::array<int16_t, 3> f;
            // Each face is three signed 16-bit vertex indices. Whether they are in range is judged
            // later by checkRecord, not here.
            for (int16_t& k : f) k = static_cast<int16_t>(r.u16());
            m.faces.push_back(f);
        }
        readShapeTail(r, m, v);
        break;
    }
    case RecordLayout::Shape: readShapeTail(r, m, v); break;
    case RecordLayout::Group: {
        // A group has the id and matrix of a shape, then a one-byte member count and that many
        // 16-bit member ids.
        m.id = r.u16();
        for (float& e : m.matrix) e = r.real(2);
        uint8_t count = r.u8();
        for (int i = 0; i < count && !r.bad; ++i) m.members.push_back(r.u16());
        break;
    }
    case RecordLayout::TextureDeform: {
        // Texture deforms have their own flags and optional bytes, with kDeformOptionalBitCount
        // slots. These are read before the fixed fields.
        m.flags = r.u32();
        for (int b = 0; b < kDeformOptionalBitCount; ++b)
            if (m.flags & (1u << (kFirstOptionalBit + b))) m.optional[static_cast<size_t>(b)] = r.u8();
        m.targetId = r.u16();
        m.deformType = r.u8();
        m.deformChannel = r.u8();
        m.textureId = r.u8();
        m.selectMode = r.u8();
        m.selectionIndex = r.u8();
        m.lastRule = r.u8();
        // The number of trailing reals depends on deformType, which is why the type is read first.
        // This loop does not test bad, but every read after a failure returns 0.
        for (int i = 0; i < deformValueCount(m.deformType); ++i) m.deformValues.push_back(r.real(2));
        break;
    }
    case RecordLayout::Repeat:
        m.targetId = r.u16();
        m.repeat = r.u8();
        break;
    }
}

// Writes the same layout readMeshRecord reads, as recordLayout gives it for this kind under v. v
// must be the variant the record will be read back with.
void writeMeshRecord(Writer& w, const MeshRecord& m, Variant v) {
    w.u8(m.kind);
    switch (recordLayout(m.kind, v)) {
    case RecordLayout::ExplicitShape:
        // Vertex and face counts go out as 16 bits, and the reader takes them back as signed. A
        // record with more than 32767 vertices or faces therefore cannot be read again.
        w.u16(static_cast<uint32_t>(m.vertices.size()));
        for (const Vertex& x : m.vertices) {
            w.real(x.x, 2);
            w.real(x.y, 2);
            w.real(x.z, 2);
            for (int8_t b : {x.nx, x.ny, x.nz, x.u, x.v}) w.u8(static_cast<uint8_t>(b));
        }
        w.u16(static_cast<uint32_t>(m.faces.size()));
        for (const auto& f : m.faces)
            for (int16_t k : f) w.u16(static_cast<uint16_t>(k));
        writeShapeTail(w, m);
        break;
    case RecordLayout::Shape: writeShapeTail(w, m); break;
    case RecordLayout::Group:
        w.u16(m.id);
        for (float e : m.matrix) w.real(e, 2);
        // The member count is stored in one byte.
        w.u8(static_cast<uint32_t>(m.members.size()));
        for (uint16_t id : m.members) w.u16(id);
        break;
    case RecordLayout::TextureDeform:
        w.u32(m.flags);
        for (int b = 0; b < kDeformOptionalBitCount; ++b)
            if (m.flags & (1u << (kFirstOptionalBit + b))) w.u8(m.optional[static_cast<size_t>(b)]);
        w.u16(m.targetId);
        w.u8(m.deformType);
        w.u8(m.deformChannel);
        w.u8(m.textureId);
        w.u8(m.selectMode);
        w.u8(m.selectionIndex);
        w.u8(m.lastRule);
        // Writes every stored value, while the reader takes back deformValueCount(deformType)
        // values. The vector must hold exactly that many, or the rest of the stream will be
        // misread.
        for (float f : m.deformValues) w.real(f, 2);
        break;
    case RecordLayout::Repeat:
        w.u16(m.targetId);
        w.u8(m.repeat);
        break;
    }
}

// Reads one world object. The flag bits decide whether the texture id, each position and scale
// axis, and the rotation are present. Emitters and effectors add payloads of their own. clipCount
// comes from the enclosing world, not from the object, so every object of a world carries the same
// number of clips.
void readObject(Reader& r, WorldObject& o, int clipCount, Variant v) {
    o.where = r.here();
    o.id = r.u16();
    // parent and targetId are stored unsigned and reinterpreted as signed, so 0xFFFF reads as
    // parent -1.
    o.parent = static_cast<int16_t>(r.u16());
    o.kind = r.u8();
    o.targetId = static_cast<int8_t>(r.u8());
    o.flags = r.u32();
    if (o.flags & OBJ_FLAG_TEXTURE) o.textureId = r.u8();
    for (int i = 0; i < 3; ++i)
        if (o.flags & (OBJ_FLAG_POSITION_X << i)) o.position[static_cast<size_t>(i)] = r.real(3);
    for (int i = 0; i < 3; ++i)
        if (o.flags & (OBJ_FLAG_SCALE_X << i)) o.scale[static_cast<size_t>(i)] = r.real(3);
    if (o.flags & OBJ_FLAG_ROTATION)
        for (float& q : o.rotation) q = r.real(3);
    if (isEmitter(o.kind)) {
        o.life = r.u16();
        o.lifeSpread = r.u16();
        o.emitRate = r.real(2);
        o.particleCount = r.u16();
        for (uint8_t& b : o.startColour) b = r.u8();
        for (uint8_t& b : o.endColour) b = r.u8();
        for (float& f : o.reals) f = r.real(2);
    } else if (objectIsEffector(o.kind)) {
        o.reals[0] = r.real(2);
        o.reals[1] = r.real(2);
    }
    uint8_t order[kClipCurveCount];
    // clipCurveOrder fills order with the curve slots present for this kind and variant and
    // returns how many there are. Only those slots are read, in that order, and the others stay
    // empty. Each slot's step flag chooses byte values or real values.
    int n = clipCurveOrder(v, o.kind, order);
    for (int c = 0; c < clipCount && !r.bad; ++c) {
        Clip clip;
        for (int i = 0; i < n; ++i) readCurve(r, clip.curves[order[i]], clipCurveIsStep(order[i]));
        o.clips.push_back(std::move(clip));
    }
}

// No clip count is written, because the reader supplies the world's clipCount. o.clips must
// therefore hold exactly that many clips, and checkObject reports a mismatch.
void writeObject(Writer& w, const WorldObject& o, Variant v) {
    w.u16(o.id);
    w.u16(static_cast<uint16_t>(o.parent));
    w.u8(o.kind);
    w.u8(static_cast<uint8_t>(o.targetId));
    w.u32(o.flags);
    if (o.flags & OBJ_FLAG_TEXTURE) w.u8(o.textureId);
    for (int i = 0; i < 3; ++i)
        if (o.flags & (OBJ_FLAG_POSITION_X << i)) w.real(o.position[static_cast<size_t>(i)], 3);
    for (int i = 0; i < 3; ++i)
        if (o.flags & (OBJ_FLAG_SCALE_X << i)) w.real(o.scale[static_cast<size_t>(i)], 3);
    if (o.flags & OBJ_FLAG_ROTATION)
        for (float q : o.rotation) w.real(q, 3);
    if (isEmitter(o.kind)) {
        w.u16(o.life);
        w.u16(o.lifeSpread);
        w.real(o.emitRate, 2);
        w.u16(o.particleCount);
        for (uint8_t b : o.startColour) w.u8(b);
        for (uint8_t b : o.endColour) w.u8(b);
        for (float f : o.reals) w.real(f, 2);
    } else if (objectIsEffector(o.kind)) {
        w.real(o.reals[0], 2);
        w.real(o.reals[1], 2);
    }
    uint8_t order[kClipCurveCount];
    int n = clipCurveOrder(v, o.kind, order);
    for (const Clip& clip : o.clips)
        for (int i = 0; i < n; ++i) writeCurve(w, clip.curves[order[i]], clipCurveIsStep(order[i]));
}

// Attenuation is present only when the fourth position component is non-zero. Direction and
// exponent are present only when the cutoff differs from kSpotCutoffNone. Both tests use values
// just decoded, so position and cutoff must be read before the parts they gate.
void readLight(Reader& r, Light& l) {
    l.where = r.here();
    l.slot = r.u8();
    l.reserved = r.u8();
    for (uint8_t& b : l.ambient) b = r.u8();
    for (uint8_t& b : l.diffuse) b = r.u8();
    for (float& f : l.position) f = r.real(2);
    if (l.position[3] != 0)
        for (float& f : l.attenuation) f = r.real(2);
    l.cutoff = r.real(2);
    if (l.cutoff != kSpotCutoffNone) {
        for (float& f : l.direction) f = r.real(2);
        l.exponent = r.real(2);
    }
}

// Uses the same two gates as readLight, applied to the in-memory values.
void writeLight(Writer& w, const Light& l) {
    w.u8(l.slot);
    w.u8(l.reserved);
    for (uint8_t b : l.ambient) w.u8(b);
    for (uint8_t b : l.diffuse) w.u8(b);
    for (float f : l.position) w.real(f, 2);
    if (l.position[3] != 0)
        for (float f : l.attenuation) w.real(f, 2);
    w.real(l.cutoff, 2);
    if (l.cutoff != kSpotCutoffNone) {
        for (float f : l.direction) w.real(f, 2);
        w.real(l.exponent, 2);
    }
}

}  // namespace

// Gives the bytes per row of a unit's pattern data: the song track's width from songTrackColumns,
// any other type's from unitRowSize. A result of 0 means the unit stores neither rows nor a row
// count.
int unitColumns(Variant v, int type) {
    if (type == UNIT_SONG_TRACK) return songTrackColumns(v);
    return unitRowSize(v, type);
}

// Drops a diagnostic identical in severity, place and message to one already held, so reaching the
// same place twice reports it once. The scan is linear in the list length.
void Diagnostics::add(const Diagnostic& x) {
    for (const Diagnostic& y : list)
        if (y.warning == x.warning && y.where == x.where && y.message == x.message) return;
    list.push_back(x);
}

// Only errors fail; warnings alone leave the result false.
bool Diagnostics::failed() const {
    for (const Diagnostic& x : list)
        if (!x.warning) return true;
    return false;
}

// Produces one line per diagnostic in insertion order: the place, a colon, an optional warning
// marker, then the message.
std::string Diagnostics::text() const {
    std::string out;
    for (const Diagnostic& x : list) out += x.where + ": " + (x.warning ? "warning: " : "") + x.message + "\n";
    return out;
}

// Looks only at the first four bytes; input shorter than four bytes never matches.
bool looksLikeSong(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 4 && bytes[0] == 'T' && bytes[1] == 'Q' && bytes[2] == 'X' && bytes[3] == 0;
}

// Re-reads the bytes as the other of the two variants, with a private Diagnostics so those errors
// never reach the caller. It only reads; the checker does not run. It returns an empty string
// unless that read succeeds without an error, and otherwise a sentence naming the --variant to
// pass.
std::string otherVariantHint(const std::vector<uint8_t>& bytes, SourceKind kind, Variant tried) {
    const Variant other = tried == Variant::Marlin ? Variant::Kestrel : Variant::Marlin;
    Diagnostics d;
    bool reads;
    if (kind == SourceKind::Song) {
        Song s;
        reads = readSongBinary(bytes, other, s, d);
    } else {
        Project p;
        reads = readProjectBinary(bytes, other, p, d);
    }
    if (!reads || d.failed()) return "";
    const std::string name = variantName(other);
    return "it reads as a " + name + (kind == SourceKind::Song ? " song module" : " stream") + ": give --variant " + name;
}

// The sections come in a fixed order (textures, selections, models, worlds, events), each starting
// with its count. p is reset first, so a failed read leaves nothing from an earlier project. Names
// are made from positions, since the binary stores none. Returns false at the first unreadable
// spot or on trailing bytes; the values themselves are not judged here.
bool readProjectBinary(const std::vector<uint8_t>& bytes, Variant v, Project& p, Diagnostics& d) {
    p = Project{};
    p.variant = v;
    Reader r{bytes, 0, "textures", d};
    p.texturesWhere = r.here();
    uint8_t textureCount = r.u8();
    for (int i = 0; i < textureCount && !r.bad; ++i) {
        TextureProgram t;
        t.where = r.here();
        t.name = "texture" + std::to_string(i);
        // The texture header holds the size exponent, then the operator count, then the id.
        t.sizeExponent = r.u8();
        uint8_t opCount = r.u8();
        t.id = r.u8();
        for (int j = 0; j < opCount && !r.bad; ++j) {
            TextureOp op;
            op.where = r.here();
            op.opcode = r.u8();
            op.target = r.u8();
            op.flags = r.u8();
            // Stopping here when the header itself was cut short means a truncated stream is
            // reported once, as ending early, and not also as an unknown operator.
            if (r.bad) break;
            // An unknown opcode has no known parameter length, so nothing after it can be located.
            // The read ends here instead of guessing.
            if (op.opcode >= textureOpcodeCount(v)) {
                d.error(op.where, "texture operator " + std::to_string(op.opcode) + " does not exist in " +
                                      variantName(v) + " (operators 0-" + std::to_string(textureOpcodeCount(v) - 1) +
                                      "); the rest of the stream cannot be read");
                r.bad = true;
                break;
            }
            op.params = r.take(static_cast<size_t>(textureParamBytes(op.opcode)));
            // A text operator is followed by a zero-terminated string after its parameter bytes.
            // The scan walks the buffer directly rather than through need, so a missing terminator
            // is handled here and reported at the string's start. The terminator is consumed but
            // not stored.
            if (op.opcode == OP_TEXT) {
                size_t start = r.pos;
                while (r.pos < bytes.size() && bytes[r.pos] != 0) ++r.pos;
                if (r.pos >= bytes.size()) {
                    d.error(r.here(start), "the text of a text operator has no terminating zero");
                    r.bad = true;
                    break;
                }
                op.text.assign(bytes.begin() + static_cast<long>(start), bytes.begin() + static_cast<long>(r.pos));
                ++r.pos;
            }
            t.ops.push_back(std::move(op));
        }
        p.textures.push_back(std::move(t));
    }

    r.section = "selections";
    p.selectionsWhere = r.here();
    uint8_t selectionCount = r.u8();
    for (int i = 0; i < selectionCount && !r.bad; ++i) {
        Selection s;
        s.where = r.here();
        s.name = "selection" + std::to_string(i);
        // Each rule takes eight bytes: kind, combine, and three 16-bit values.
        uint8_t rules = r.u8();
        for (int j = 0; j < rules && !r.bad; ++j) {
            SelectionRule rule;
            rule.where = r.here();
            rule.kind = r.u8();
            rule.combine = r.u8();
            rule.a = r.u16();
            rule.b = r.u16();
            rule.c = r.u16();
            s.rules.push_back(rule);
        }
        p.selections.push_back(std::move(s));
    }

    r.section = "models";
    p.modelsWhere = r.here();
    uint8_t modelCount = r.u8();
    for (int i = 0; i < modelCount && !r.bad; ++i) {
        ModelProgram m;
        m.where = r.here();
        m.name = "model" + std::to_string(i);
        m.id = r.u8();
        // Mesh record counts are 16 bits, unlike the one-byte counts of textures, selections and
        // models.
        uint16_t records = r.u16();
        for (int j = 0; j < records && !r.bad; ++j) {
            MeshRecord rec;
            readMeshRecord(r, rec, v);
            rec.name = "mesh" + std::to_string(j);
            m.records.push_back(std::move(rec));
        }
        p.models.push_back(std::move(m));
    }

    r.section = "worlds";
    p.worldsWhere = r.here();
    uint8_t worldCount = r.u8();
    for (int i = 0; i < worldCount && !r.bad; ++i) {
        World w;
        w.where = r.here();
        w.name = "world" + std::to_string(i);
        w.id = r.u16();
        uint8_t lights = r.u8();
        for (int k = 0; k < lights && !r.bad; ++k) {
            Light l;
            readLight(r, l);
            w.lights.push_back(l);
        }
        uint8_t cameras = r.u8();
        for (int k = 0; k < cameras && !r.bad; ++k) {
            Camera cam;
            cam.where = r.here();
            cam.name = "camera" + std::to_string(k);
            cam.id = r.u8();
            // Camera curves are always read with real values, never as step curves.
            for (Curve& c : cam.curves) readCurve(r, c, false);
            w.cameras.push_back(std::move(cam));
        }
        // The clip count must come before the objects, because readObject needs it to know how
        // many clips each object carries.
        w.clipCount = r.u8();
        uint16_t objects = r.u16();
        for (int k = 0; k < objects && !r.bad; ++k) {
            WorldObject o;
            readObject(r, o, w.clipCount, v);
            o.name = "object" + std::to_string(k);
            w.objects.push_back(std::move(o));
        }
        p.worlds.push_back(std::move(w));
    }

    r.section = "events";
    p.eventsWhere = r.here();
    uint16_t eventCount = r.u16();
    for (int i = 0; i < eventCount && !r.bad; ++i) {
        Event e;
        e.where = r.here();
        e.start = r.u16();
        e.end = r.u16();
        e.layer = r.u8();
        e.type = r.u8();
        // Each rectangle is stored left, right, top, bottom, but the array holds [left, top,
        // right, bottom]. The index order here and in writeProjectBinary must stay paired.
        for (std::array<int16_t, 4>* rect : {&e.toRect, &e.fromRect}) {
            (*rect)[0] = static_cast<int16_t>(r.u16());  // left
            (*rect)[2] = static_cast<int16_t>(r.u16());  // right
            (*rect)[1] = static_cast<int16_t>(r.u16());  // top
            (*rect)[3] = static_cast<int16_t>(r.u16());  // bottom
        }
        // A type read from a truncated stream is never used to index the tables below.
        if (r.bad) break;
        if (e.type >= eventTypeCount(v)) {
            d.error(e.where, "event type " + std::to_string(e.type) + " does not exist in " + variantName(v) +
                                 " (types 0-" + std::to_string(eventTypeCount(v) - 1) +
                                 "); the rest of the stream cannot be read");
            r.bad = true;
            break;
        }
        // The parameter length is looked up by type, which is why the type had to pass the
        // eventTypeCount test first.
        e.params = r.take(static_cast<size_t>(eventStreamBytes[e.type]));
        p.events.push_back(std::move(e));
    }
    // The stream must end exactly where the last event ends; any leftover byte is an error.
    if (!r.bad && r.pos != bytes.size()) {
        d.error(r.here(), std::to_string(bytes.size() - r.pos) + " trailing byte" +
                              (bytes.size() - r.pos == 1 ? "" : "s") + " after the end of the stream");
        r.bad = true;
    }
    return !r.bad;
}

// Writes the sections in the order readProjectBinary reads them, taking record layouts from
// p.variant. Counts use the reader's widths: one byte for textures, operators, selections, rules,
// models, worlds, lights, cameras and clips, and sixteen bits for mesh records, objects and
// events. No values are judged here.
std::vector<uint8_t> writeProjectBinary(const Project& p) {
    Writer w;
    w.u8(static_cast<uint32_t>(p.textures.size()));
    for (const TextureProgram& t : p.textures) {
        w.u8(t.sizeExponent);
        w.u8(static_cast<uint32_t>(t.ops.size()));
        w.u8(t.id);
        for (const TextureOp& op : t.ops) {
            w.u8(op.opcode);
            w.u8(op.target);
            w.u8(op.flags);
            w.bytes(op.params);
            // The text goes out raw, followed by a zero byte. The text must not contain a zero
            // itself, or the reader will end the string there.
            if (op.opcode == OP_TEXT) {
                w.out.insert(w.out.end(), op.text.begin(), op.text.end());
                w.u8(0);
            }
        }
    }
    w.u8(static_cast<uint32_t>(p.selections.size()));
    for (const Selection& s : p.selections) {
        w.u8(static_cast<uint32_t>(s.rules.size()));
        for (const SelectionRule& rule : s.rules) {
            w.u8(rule.kind);
            w.u8(rule.combine);
            w.u16(rule.a);
            w.u16(rule.b);
            w.u16(rule.c);
        }
    }
    w.u8(static_cast<uint32_t>(p.models.size()));
    for (const ModelProgram& m : p.models) {
        w.u8(m.id);
        w.u16(static_cast<uint32_t>(m.records.size()));
        for (const MeshRecord& rec : m.records) writeMeshRecord(w, rec, p.variant);
    }
    w.u8(static_cast<uint32_t>(p.worlds.size()));
    for (const World& wd : p.worlds) {
        w.u16(wd.id);
        w.u8(static_cast<uint32_t>(wd.lights.size()));
        for (const Light& l : wd.lights) writeLight(w, l);
        w.u8(static_cast<uint32_t>(wd.cameras.size()));
        for (const Camera& cam : wd.cameras) {
            w.u8(cam.id);
            for (const Curve& c : cam.curves) writeCurve(w, c, false);
        }
        w.u8(wd.clipCount);
        w.u16(static_cast<uint32_t>(wd.objects.size()));
        for (const WorldObject& o : wd.objects) writeObject(w, o, p.variant);
    }
    w.u16(static_cast<uint32_t>(p.events.size()));
    for (const Event& e : p.events) {
        w.u16(e.start);
        w.u16(e.end);
        w.u8(e.layer);
        w.u8(e.type);
        // Same left, right, top, bottom order as the reader.
        for (const auto* rect : {&e.toRect, &e.fromRect}) {
            w.u16(static_cast<uint16_t>((*rect)[0]));
            w.u16(static_cast<uint16_t>((*rect)[2]));
            w.u16(static_cast<uint16_t>((*rect)[1]));
            w.u16(static_cast<uint16_t>((*rect)[3]));
        }
        w.bytes(e.params);
    }
    return w.out;
}

// The header holds the magic bytes, tempo, row speed, a 32-bit length and the unit count n, then n
// type bytes and n render-order bytes. Three-byte routes follow, then each unit's rows. Unit types
// come from the header, so the per-unit part holds only row data.
bool readSongBinary(const std::vector<uint8_t>& bytes, Variant v, Song& s, Diagnostics& d) {
    s = Song{};
    s.variant = v;
    Reader r{bytes, 0, "song header", d};
    s.where = r.here();
    for (uint8_t& b : s.magic) b = r.u8();
    s.tempo = r.u8();
    s.rowSpeed = r.u8();
    s.length = static_cast<int32_t>(r.u32());
    uint8_t n = r.u8();
    // If this take fails, types is empty, but bad is then set and the unit loop below never runs,
    // so types is never indexed past its end.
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
        // Unit 0 is always named master; checkSong requires it to be the song track.
        u.name = i == 0 ? "master" : "unit" + std::to_string(i);
        // A unit whose type has zero columns carries no bytes at all, not even a row count.
        // Otherwise its data is rows times columns bytes: 16 rows of a 4-column unit take 64
        // bytes.
        int columns = unitColumns(v, u.type);
        if (columns > 0) {
            u.rows = r.u16();
            u.data = r.take(static_cast<size_t>(u.rows) * static_cast<size_t>(columns));
        }
        s.units.push_back(std::move(u));
    }
    if (!r.bad && r.pos != bytes.size()) {
        d.error(r.here(), std::to_string(bytes.size() - r.pos) + " trailing byte" +
                              (bytes.size() - r.pos == 1 ? "" : "s") + " after the end of the module");
        r.bad = true;
    }
    return !r.bad;
}

// The unit count and type list come from units, but the render order is written as stored,
// whatever its length. The reader takes back one order byte per unit, so renderOrder must have
// units.size() entries, which checkSong requires. Units with zero columns get no row count,
// matching the reader.
std::vector<uint8_t> writeSongBinary(const Song& s) {
    Writer w;
    for (uint8_t b : s.magic) w.u8(b);
    w.u8(s.tempo);
    w.u8(s.rowSpeed);
    w.u32(static_cast<uint32_t>(s.length));
    w.u8(static_cast<uint32_t>(s.units.size()));
    for (const SongUnit& u : s.units) w.u8(u.type);
    for (uint8_t o : s.renderOrder) w.u8(o);
    w.u8(static_cast<uint32_t>(s.routes.size()));
    for (const Route& r : s.routes) {
        w.u8(r.source);
        w.u8(r.destination);
        w.u8(r.gain);
    }
    for (const SongUnit& u : s.units) {
        if (unitColumns(s.variant, u.type) == 0) continue;
        w.u16(u.rows);
        w.bytes(u.data);
    }
    return w.out;
}

}  // namespace authoring
