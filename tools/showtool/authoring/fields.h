// Field tables: one row per field of a record says its key, its kind, its range, its default, how
// it packs into the stream, which records carry it and where its value lives. Generic loops read a
// YAML mapping's fields, write them, list the keys for "unknown field" messages, check ranges, and
// read and write the fields that the stream holds in table order.
//
// A section declares its table once, in its own file:
//
//     const Field<LightRecord> kLightFields[] = {
//         integer<&LightRecord::slot>("slot", 0, 255).as("light slot").inStream(1).checked("light slot", 0, 7),
//         integer<&LightRecord::reserved>("reserved", 0, 255).as("reserved byte").inStream(1).omitAt(0),
//         colour<&LightRecord::ambient>("ambient", 3),
//         ...
//     };
//
// and runs the loops over it. Fields the table cannot describe (references, nested lists) are rows
// of kind Custom: their key is listed like any other, and the section reads and writes them with
// the functions the row names, or by hand where the row names none.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "project_sections.h"

namespace authoring {

enum class FieldKind : uint8_t {
    Integer,       // a whole number in [min, max]
    Real,          // a decimal packed to `bytes` bytes
    Reals,         // `count` decimals written [a, b, c], each packed to `bytes` bytes
    FlaggedReals,  // like Reals, each value stored only with its flag bit (`bit` << index; `whole`:
                   // one bit for all); ~ leaves a value out
    Colour,        // "#rrggbbaa" (`bytes` 4) or "#rrggbb" (`bytes` 3)
    Flag,          // true or false: `bit` of the flags word
    Bits,          // a whole number in [min, max], stored minus `offset` in `width` bits at `shift`
                   // of the flags word
    Enum,          // a word of `names`, or a number in [0, max]
    Blend,         // [source, destination]: indices into the blend factor tables (kBlendSourceNames,
                   // kBlendDestNames), 4 bits at `shift` and 3 bits at `destShift` of the flags word
    Curve,         // a curve of keys (`step`: values are bytes)
    Custom,        // the section's own functions read and write it
};

// When the text writer writes a field the record carries.
enum class Omit : uint8_t {
    Never,      // always
    AtDefault,  // only when it differs from the default
};

// Which records carry a field, and what an author who writes it on another record is told.
template <typename R>
struct Carrier {
    bool (*carries)(const R&, Variant);
    const char* refusal;    // "{}" stands for the key
    bool atRecord = false;  // the refusal names the record's line, not the field's
};

// The lines of one list item the writer is writing: its first line starts with "- ".
struct ItemLines {
    ProjectWriter& w;
    std::string dash, indent;
    bool first = true;
    void operator()(const std::string& text) {
        w.line(first ? dash : indent, text);
        first = false;
    }
};

template <typename R>
struct Field {
    const char* key = "";
    FieldKind kind = FieldKind::Custom;
    const char* label = nullptr;          // its name in messages (the key when null)
    const Carrier<R>* carrier = nullptr;  // null: every record carries it
    int64_t min = 0, max = 0;             // Integer, Bits; Enum: the largest number without a name
    bool hasDefault = false;              // an absent field is set to dflt (Reals: dfltReals)
    double dflt = 0;                      // Omit::AtDefault compares with it
    const float* dfltReals = nullptr;
    Omit omit = Omit::Never;
    const char* required = nullptr;       // absent: "<record> needs its <required>"
    int bytes = 0;   // Integer: stream bytes (0: the section streams it); Real(s): packed width; Colour: 3 or 4
    int count = 1;   // Reals, FlaggedReals
    uint32_t bit = 0;  // Flag; FlaggedReals: the first value's bit
    bool whole = false;
    int shift = 0, width = 0, offset = 0;  // Bits
    const NameTable* names = nullptr;      // Enum
    int destShift = 0;                     // Blend
    bool (*opaque)(const R&) = nullptr;    // Blend: records whose default is [one, zero] (null: all)
    bool step = false;                     // Curve
    // The checker's range when the engine accepts less than the stream holds (checkName empty: none).
    const char* checkName = nullptr;
    int64_t checkMin = 0, checkMax = 0;

    // Where the value lives. Integer, Enum: the value; Flag, Bits: the flags word.
    int64_t (*get)(const R&) = nullptr;
    void (*set)(R&, int64_t) = nullptr;
    const float* (*realsIn)(const R&) = nullptr;  // Real(s), FlaggedReals: the first of `count`
    float* (*realsOut)(R&) = nullptr;
    const uint8_t* (*bytesIn)(const R&) = nullptr;  // Colour
    uint8_t* (*bytesOut)(R&) = nullptr;
    const CurveRecord* (*curveIn)(const R&) = nullptr;
    CurveRecord* (*curveOut)(R&) = nullptr;

    // Custom fields: any may be null where the section does that part by hand. readText gets the
    // record's item (the field may be absent); writeText writes its own lines.
    void (*readText)(ProjectReader&, const Item& record, R&) = nullptr;
    void (*writeText)(ItemLines&, const R&) = nullptr;
    // After a present field is read: refusals that depend on the value.
    void (*validate)(ProjectReader&, const Item& field, const R&) = nullptr;

    const char* what() const { return label ? label : key; }
    bool carriedBy(const R& r, Variant v) const { return !carrier || carrier->carries(r, v); }

    // Row settings, chained after a maker below.
    Field as(const char* l) const { Field f = *this; f.label = l; return f; }
    Field on(const Carrier<R>& c) const { Field f = *this; f.carrier = &c; return f; }
    Field orDefault(double d) const { Field f = *this; f.hasDefault = true; f.dflt = d; return f; }
    Field orDefaults(const float* d) const { Field f = *this; f.hasDefault = true; f.dfltReals = d; return f; }
    Field omitAt(double d) const { Field f = orDefault(d); f.omit = Omit::AtDefault; return f; }
    Field needs(const char* what) const { Field f = *this; f.required = what; return f; }
    Field inStream(int b) const { Field f = *this; f.bytes = b; return f; }
    Field checked(const char* name, int64_t lo, int64_t hi) const {
        Field f = *this;
        f.checkName = name;
        f.checkMin = lo;
        f.checkMax = hi;
        return f;
    }
    Field validatedBy(void (*v)(ProjectReader&, const Item&, const R&)) const { Field f = *this; f.validate = v; return f; }
};

// ---- makers: a field from the member that holds it (element I of an array member when I >= 0) ----

namespace field_access {
template <typename P>
struct Member;
template <typename R, typename T>
struct Member<T R::*> {
    using Record = R;
};
template <auto M>
using RecordOf = typename Member<decltype(M)>::Record;

template <auto M, int I, typename R>
auto& at(R& r) {
    if constexpr (I < 0) return r.*M;
    else return (r.*M)[static_cast<size_t>(I)];
}
template <auto M, int I>
int64_t get(const RecordOf<M>& r) { return static_cast<int64_t>(at<M, I>(r)); }
template <auto M, int I>
void set(RecordOf<M>& r, int64_t v) {
    auto& x = at<M, I>(r);
    x = static_cast<std::remove_reference_t<decltype(x)>>(v);
}
// The element type named outright: clang takes no address of a function whose return type is
// still to be deduced from a std::vector member.
template <auto M, int I>
using ElementOf = std::remove_reference_t<decltype(at<M, I>(std::declval<RecordOf<M>&>()))>;
template <auto M, int I>
const ElementOf<M, I>* in(const RecordOf<M>& r) { return &at<M, I>(r); }
template <auto M, int I>
ElementOf<M, I>* out(RecordOf<M>& r) { return &at<M, I>(r); }
}  // namespace field_access

template <auto M, int I = -1>
Field<field_access::RecordOf<M>> integer(const char* key, int64_t min, int64_t max) {
    Field<field_access::RecordOf<M>> f;
    f.key = key;
    f.kind = FieldKind::Integer;
    f.min = min;
    f.max = max;
    f.get = &field_access::get<M, I>;
    f.set = &field_access::set<M, I>;
    return f;
}

template <auto M, int I = -1>
Field<field_access::RecordOf<M>> enumerated(const char* key, const NameTable& names, int max) {
    Field<field_access::RecordOf<M>> f = integer<M, I>(key, 0, max);
    f.kind = FieldKind::Enum;
    f.names = &names;
    return f;
}

// A single real (I >= 0: element I of an array member), or `count` of them from element I.
template <auto M, int I = -1>
Field<field_access::RecordOf<M>> real(const char* key, int bytes) {
    Field<field_access::RecordOf<M>> f;
    f.key = key;
    f.kind = FieldKind::Real;
    f.bytes = bytes;
    f.realsIn = &field_access::in<M, I>;
    f.realsOut = &field_access::out<M, I>;
    return f;
}

template <auto M>
Field<field_access::RecordOf<M>> reals(const char* key, int count, int bytes) {
    Field<field_access::RecordOf<M>> f = real<M, 0>(key, bytes);
    f.kind = FieldKind::Reals;
    f.count = count;
    return f;
}

// Reals in the array member M whose presence bits sit in the flags word `Flags`.
template <auto M, auto Flags>
Field<field_access::RecordOf<M>> flaggedReals(const char* key, int count, int bytes, uint32_t firstBit, bool whole) {
    Field<field_access::RecordOf<M>> f = reals<M>(key, count, bytes);
    f.kind = FieldKind::FlaggedReals;
    f.bit = firstBit;
    f.whole = whole;
    f.get = &field_access::get<Flags, -1>;
    f.set = &field_access::set<Flags, -1>;
    return f;
}

// bytes: 4 for "#rrggbbaa", 3 for "#rrggbb"; from element I of the member.
template <auto M, int I = 0>
Field<field_access::RecordOf<M>> colour(const char* key, int bytes) {
    Field<field_access::RecordOf<M>> f;
    f.key = key;
    f.kind = FieldKind::Colour;
    f.bytes = bytes;
    f.bytesIn = &field_access::in<M, I>;
    f.bytesOut = &field_access::out<M, I>;
    return f;
}

// A bit of the flags word `Flags`.
template <auto Flags>
Field<field_access::RecordOf<Flags>> flag(const char* key, uint32_t bit) {
    Field<field_access::RecordOf<Flags>> f = integer<Flags>(key, 0, 1);
    f.kind = FieldKind::Flag;
    f.bit = bit;
    return f;
}

// A number in [min, max] stored minus `offset` in `width` bits at `shift` of the flags word.
template <auto Flags>
Field<field_access::RecordOf<Flags>> bits(const char* key, int shift, int width, int offset, int64_t min, int64_t max) {
    Field<field_access::RecordOf<Flags>> f = integer<Flags>(key, min, max);
    f.kind = FieldKind::Bits;
    f.shift = shift;
    f.width = width;
    f.offset = offset;
    f.dflt = offset;
    f.omit = Omit::AtDefault;
    return f;
}

// A blend pair in the flags word `Flags`. Absent, it is [one, zero] (drawn opaque) for the records
// `opaque` picks (every record when null) and [zero, zero] for the others; the writer leaves that
// default out.
template <auto Flags>
Field<field_access::RecordOf<Flags>> blend(const char* key, int sourceShift, int destShift,
                                           bool (*opaque)(const field_access::RecordOf<Flags>&) = nullptr) {
    Field<field_access::RecordOf<Flags>> f = integer<Flags>(key, 0, 0);
    f.kind = FieldKind::Blend;
    f.shift = sourceShift;
    f.destShift = destShift;
    f.opaque = opaque;
    return f;
}

template <auto M, int I = -1>
Field<field_access::RecordOf<M>> curve(const char* key, bool step) {
    Field<field_access::RecordOf<M>> f;
    f.key = key;
    f.kind = FieldKind::Curve;
    f.step = step;
    f.curveIn = &field_access::in<M, I>;
    f.curveOut = &field_access::out<M, I>;
    return f;
}

template <typename R>
Field<R> custom(const char* key, void (*read)(ProjectReader&, const Item&, R&) = nullptr,
                void (*write)(ItemLines&, const R&) = nullptr) {
    Field<R> f;
    f.key = key;
    f.readText = read;
    f.writeText = write;
    return f;
}

// ---- the loops ----

// "a, b, c": the keys of a table, for messages.
template <typename Table>
std::string fieldKeys(const Table& table) {
    std::string list;
    for (const auto& f : table) list += std::string(list.empty() ? "" : ", ") + f.key;
    return list;
}

// Reports every key of the mapping that is no field of the table; false if the item is no mapping.
template <typename Table>
bool expectFields(TextContext& ctx, const Item& it, const Table& table, const std::string& what) {
    if (!it.node.IsMap()) {
        ctx.error(it, what + " must be a mapping of fields");
        return false;
    }
    for (auto kv : it.node) {
        std::string key = kv.first.Scalar();
        bool known = false;
        for (const auto& f : table) known = known || key == f.key;
        if (!known) ctx.error({kv.first, it.file}, "unknown field '" + key + "' in " + what + " (fields: " + fieldKeys(table) + ")");
    }
    return true;
}

namespace field_text {

template <typename R>
void readReals(ProjectReader& r, const Item& x, const Field<R>& f, R& rec) {
    std::vector<Item> e = r.ctx.elements(x, f.key);
    float* out = f.realsOut(rec);
    if (f.kind == FieldKind::Reals) {
        if (e.size() != static_cast<size_t>(f.count))
            return r.error(x, std::string(f.key) + " needs " + std::to_string(f.count) + " values");
        for (size_t k = 0; k < e.size(); ++k)
            if (!readReal(r.ctx, e[k], f.bytes, false, out[k], f.what())) r.ok = false;
        return;
    }
    if (e.size() != static_cast<size_t>(f.count))
        return r.error(x, std::string(f.key) + " needs " + std::to_string(f.count) + " values (~ for one left at its default)");
    uint32_t flags = static_cast<uint32_t>(f.get(rec));
    for (size_t k = 0; k < e.size(); ++k) {
        if (e[k].node.IsNull()) {
            if (f.whole) r.error(e[k], std::string(f.key) + " is stored whole: write all its values");
            continue;
        }
        if (readReal(r.ctx, e[k], f.bytes, false, out[k], f.what())) flags |= f.whole ? f.bit : f.bit << k;
        else r.ok = false;
    }
    f.set(rec, flags);
}

template <typename R>
uint32_t blendSource(const Field<R>& f, const R& rec) { return (static_cast<uint32_t>(f.get(rec)) >> f.shift) & 15; }
template <typename R>
uint32_t blendDest(const Field<R>& f, const R& rec) { return (static_cast<uint32_t>(f.get(rec)) >> f.destShift) & 7; }
template <typename R>
uint32_t defaultBlendSource(const Field<R>& f, const R& rec) { return !f.opaque || f.opaque(rec) ? kDefaultBlend : 0; }

template <typename R>
bool readBlend(ProjectReader& r, const Item& x, const Field<R>& f, R& rec) {
    std::vector<Item> e = r.ctx.elements(x, f.key);
    int src = 0, dst = 0;
    if (e.size() != 2) {
        r.error(x, std::string(f.key) + " is [source, destination]");
        return true;
    }
    if (!readEnum(r.ctx, e[0], kBlendSourceNames, 15, src, "blend source") ||
        !readEnum(r.ctx, e[1], kBlendDestNames, 7, dst, "blend destination"))
        return false;
    f.set(rec, f.get(rec) | (static_cast<int64_t>(src) << f.shift) | (static_cast<int64_t>(dst) << f.destShift));
    return true;
}

// Reads one present field's value into the record; false when the text was refused.
template <typename R>
bool readValue(ProjectReader& r, const Item& x, const Field<R>& f, R& rec) {
    int64_t n = 0;
    int e = 0;
    bool b = false;
    switch (f.kind) {
    case FieldKind::Integer:
        if (!readInt(r.ctx, x, f.min, f.max, n, f.what())) return false;
        f.set(rec, n);
        return true;
    case FieldKind::Enum:
        if (!readEnum(r.ctx, x, *f.names, static_cast<int>(f.max), e, f.what())) return false;
        f.set(rec, e);
        return true;
    case FieldKind::Real: return readReal(r.ctx, x, f.bytes, false, *f.realsOut(rec), f.what());
    case FieldKind::Reals:
    case FieldKind::FlaggedReals: readReals(r, x, f, rec); return true;
    case FieldKind::Colour: return readColour(r.ctx, x, f.bytesOut(rec), f.bytes == 3, f.what());
    case FieldKind::Flag:
        if (!readBool(r.ctx, x, b, f.what())) return false;
        if (b) f.set(rec, f.get(rec) | f.bit);
        return true;
    case FieldKind::Bits:
        if (!readInt(r.ctx, x, f.min, f.max, n, f.what())) return false;
        f.set(rec, f.get(rec) | static_cast<int64_t>(static_cast<uint32_t>(n - f.offset) << f.shift));
        return true;
    case FieldKind::Blend: return readBlend(r, x, f, rec);
    case FieldKind::Curve: return r.readCurve(x, *f.curveOut(rec), f.step);
    case FieldKind::Custom: return true;
    }
    return true;
}

// An absent field takes its declared default (fields without one keep the record's value).
template <typename R>
void setDefault(const Field<R>& f, R& rec) {
    if (f.kind == FieldKind::Blend) f.set(rec, f.get(rec) | static_cast<int64_t>(defaultBlendSource(f, rec)) << f.shift);
    if (!f.hasDefault) return;
    if (f.kind == FieldKind::Reals)
        for (int k = 0; k < f.count; ++k) f.realsOut(rec)[k] = f.dfltReals[k];
    if (f.kind == FieldKind::Integer || f.kind == FieldKind::Enum) f.set(rec, static_cast<int64_t>(f.dflt));
    if (f.kind == FieldKind::Real) *f.realsOut(rec) = static_cast<float>(f.dflt);
}

}  // namespace field_text

// Reads one field of a record's item: a refusal when the record does not carry it, "needs its"
// when it is required and absent, else its value (Custom: the row's function).
template <typename R>
void readField(ProjectReader& r, const Item& it, const Field<R>& f, R& rec, const char* record) {
    if (f.kind == FieldKind::Custom) {
        if (f.readText) f.readText(r, it, rec);
        return;
    }
    Item x = r.ctx.child(it, f.key);
    if (!f.carriedBy(rec, r.v)) {
        if (!x.node) return;
        std::string m = f.carrier->refusal;
        size_t at = m.find("{}");
        if (at != std::string::npos) m.replace(at, 2, f.key);
        r.error(f.carrier->atRecord ? it : x, m);
        return;
    }
    if (!x.node) {
        if (f.required) r.error(it, std::string(record) + " needs its " + f.required);
        else field_text::setDefault(f, rec);
        return;
    }
    if (!field_text::readValue(r, x, f, rec)) r.ok = false;
    else if (f.validate) f.validate(r, x, rec);
}

// Reads every field of the table in table order.
template <typename R, typename Table>
void readFields(ProjectReader& r, const Item& it, const Table& table, R& rec, const char* record) {
    for (const Field<R>& f : table) readField(r, it, f, rec, record);
}

namespace field_text {

// "[a, b, c]"; flagged: "~" for a value whose bit is clear, and "" when every bit is.
template <typename R>
std::string realList(const Field<R>& f, const R& rec, bool flagged) {
    uint32_t flags = flagged ? static_cast<uint32_t>(f.get(rec)) : 0;
    bool any = !flagged;
    std::string s = "[";
    for (int k = 0; k < f.count; ++k) {
        bool present = !flagged || (flags & (f.whole ? f.bit : f.bit << k));
        any = any || present;
        s += (k ? ", " : "") + (present ? formatReal(f.realsIn(rec)[k], f.bytes) : std::string("~"));
    }
    return any ? s + "]" : std::string();
}

// The text of a field's value, or "" when the writer leaves it out.
template <typename R>
std::string valueText(ProjectWriter& w, const Field<R>& f, const R& rec) {
    const bool omitDefault = f.omit == Omit::AtDefault;
    switch (f.kind) {
    case FieldKind::Integer:
    case FieldKind::Enum: {
        int64_t n = f.get(rec);
        if (omitDefault && n == static_cast<int64_t>(f.dflt)) return "";
        const char* name = f.names ? f.names->nameOf(static_cast<int>(n)) : nullptr;
        return name ? std::string(name) : std::to_string(n);
    }
    case FieldKind::Real: {
        float x = *f.realsIn(rec);
        return omitDefault && x == static_cast<float>(f.dflt) ? "" : formatReal(x, f.bytes);
    }
    case FieldKind::Reals: return realList(f, rec, false);
    case FieldKind::FlaggedReals: return realList(f, rec, true);
    case FieldKind::Colour: return ProjectWriter::q(formatColour(f.bytesIn(rec), f.bytes));
    case FieldKind::Flag: return (static_cast<uint32_t>(f.get(rec)) & f.bit) ? "true" : "";
    case FieldKind::Bits: {
        int64_t n = ((static_cast<uint32_t>(f.get(rec)) >> f.shift) & ((1u << f.width) - 1)) + f.offset;
        return omitDefault && n == static_cast<int64_t>(f.dflt) ? "" : std::to_string(n);
    }
    case FieldKind::Blend: {
        uint32_t src = blendSource(f, rec), dst = blendDest(f, rec);
        if (src == defaultBlendSource(f, rec) && dst == 0) return "";
        const char* sn = kBlendSourceNames.nameOf(static_cast<int>(src));
        return "[" + (sn ? std::string(sn) : std::to_string(src)) + ", " + kBlendDestNames.nameOf(static_cast<int>(dst)) + "]";
    }
    case FieldKind::Curve: {
        const CurveRecord& c = *f.curveIn(rec);
        return ProjectWriter::emptyCurve(c) ? "" : w.curve(c, f.step);
    }
    case FieldKind::Custom: return "";
    }
    return "";
}

}  // namespace field_text

// Writes one field as "key: value" when the record carries it and the omit rule lets it (Custom:
// the row's function).
template <typename R>
void writeField(ItemLines& lines, const Field<R>& f, const R& rec) {
    if (f.kind == FieldKind::Custom) {
        if (f.writeText) f.writeText(lines, rec);
        return;
    }
    if (!f.carriedBy(rec, lines.w.v)) return;
    std::string value = field_text::valueText(lines.w, f, rec);
    if (!value.empty()) lines(std::string(f.key) + ": " + value);
}

template <typename R, typename Table>
void writeFields(ItemLines& lines, const Table& table, const R& rec) {
    for (const Field<R>& f : table) writeField(lines, f, rec);
}

// ---- binary: the fields the stream holds, in table order, where the record carries them ----
//
// Integer and Enum rows are in the stream when they have a width (inStream); Real, Reals,
// FlaggedReals (the values whose bits are set), Colour and Curve rows always are; Flag, Bits and
// Custom rows never are (the section writes the flags word and its own fields).

template <typename R, typename Table>
void readStreamFields(ByteReader& in, const Table& table, R& rec, Variant v) {
    for (const Field<R>& f : table) {
        if (!f.carriedBy(rec, v)) continue;
        switch (f.kind) {
        case FieldKind::Integer:
        case FieldKind::Enum:
            if (f.bytes == 1) f.set(rec, in.u8());
            else if (f.bytes == 2) f.set(rec, in.u16());
            else if (f.bytes == 4) f.set(rec, in.u32());
            break;
        case FieldKind::Real:
        case FieldKind::Reals:
            for (int k = 0; k < f.count; ++k) f.realsOut(rec)[k] = in.real(f.bytes);
            break;
        case FieldKind::FlaggedReals: {
            uint32_t flags = static_cast<uint32_t>(f.get(rec));
            for (int k = 0; k < f.count; ++k)
                if (flags & (f.whole ? f.bit : f.bit << k)) f.realsOut(rec)[k] = in.real(f.bytes);
            break;
        }
        case FieldKind::Colour:
            for (int k = 0; k < f.bytes; ++k) f.bytesOut(rec)[k] = in.u8();
            break;
        case FieldKind::Curve: readCurveBytes(in, *f.curveOut(rec), f.step); break;
        default: break;
        }
    }
}

template <typename R, typename Table>
void writeStreamFields(ByteWriter& out, const Table& table, const R& rec, Variant v) {
    for (const Field<R>& f : table) {
        if (!f.carriedBy(rec, v)) continue;
        switch (f.kind) {
        case FieldKind::Integer:
        case FieldKind::Enum:
            if (f.bytes == 1) out.u8(static_cast<uint32_t>(f.get(rec)));
            else if (f.bytes == 2) out.u16(static_cast<uint32_t>(f.get(rec)));
            else if (f.bytes == 4) out.u32(static_cast<uint32_t>(f.get(rec)));
            break;
        case FieldKind::Real:
        case FieldKind::Reals:
            for (int k = 0; k < f.count; ++k) out.real(f.realsIn(rec)[k], f.bytes);
            break;
        case FieldKind::FlaggedReals: {
            uint32_t flags = static_cast<uint32_t>(f.get(rec));
            for (int k = 0; k < f.count; ++k)
                if (flags & (f.whole ? f.bit : f.bit << k)) out.real(f.realsIn(rec)[k], f.bytes);
            break;
        }
        case FieldKind::Colour:
            for (int k = 0; k < f.bytes; ++k) out.u8(f.bytesIn(rec)[k]);
            break;
        case FieldKind::Curve: writeCurveBytes(out, *f.curveIn(rec), f.step); break;
        default: break;
        }
    }
}

// ---- checks: the fields with a checker's range ----

// Reports "<prefix><name> N is not MIN-MAX" for each value outside its range; false if any is.
template <typename R, typename Table>
bool checkFields(ProjectChecker& c, const Table& table, const R& rec, const Where& where, const std::string& prefix) {
    bool inRange = true;
    for (const Field<R>& f : table) {
        if (!f.checkName || !f.carriedBy(rec, c.v)) continue;
        int64_t n = f.get(rec);
        if (f.kind == FieldKind::Bits) n = ((n >> f.shift) & ((1 << f.width) - 1)) + f.offset;
        if (f.kind == FieldKind::Blend) n = field_text::blendSource(f, rec);
        if (n >= f.checkMin && n <= f.checkMax) continue;
        c.d.error(where, prefix + f.checkName + " " + num(n) + " is not " + num(f.checkMin) + "-" + num(f.checkMax));
        inRange = false;
    }
    return inRange;
}

}  // namespace authoring
