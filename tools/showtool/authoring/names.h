// The words authors write for the formats' numbers: operators, kinds, modes, factors, unit
// columns. The numbers themselves come from the engine's tables in src/format/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/variant.h"

namespace authoring {

struct NamedValue {
    const char* name;
    int value;
};

struct NameTable {
    const NamedValue* entries;
    int count;
    // nullptr when the value has no name.
    const char* nameOf(int value) const;
    bool valueOf(const std::string& name, int& value) const;
    std::string list() const;  // "a, b, c" for messages
};

extern const NameTable kCombineModeNames;
extern const NameTable kChannelNames;        // r g b a (byte numbers 0-3)
extern const NameTable kFontNames;
extern const NameTable kMeshKindNames;
extern const NameTable kUnitTypeNames;
extern const NameTable kBlendSourceNames;    // index into kBlendSourceFactors
extern const NameTable kBlendDestNames;      // index into kBlendDestFactors
// The blend of a mesh or emitter whose source writes none: source index 1 (one), destination 0
// (zero), so it is drawn opaque. The writer leaves this pair out.
inline constexpr uint32_t kDefaultBlend = 1;
extern const NameTable kDeformTypeNames;
extern const NameTable kDeformChannelNames;
extern const NameTable kDeformSelectNames;
extern const NameTable kRuleKindNames;
extern const NameTable kRuleCombineNames;
extern const NameTable kCullNames;           // render byte bits 0-1
extern const NameTable kWaveformNames;
extern const NameTable kFilterModeNames;
extern const NameTable kModDelayModeNames;

// Texture operators and their parameter bytes by name.
enum class ParamKind : uint8_t { Byte, Layer, Channel, Colour, Font };
struct OpParam {
    const char* name;
    ParamKind kind;
    uint8_t defaultValue;
};
struct OpSpec {
    uint8_t opcode;
    const char* name;
    int paramCount;
    OpParam params[6];
};
// By opcode (0-31).
const OpSpec& textureOpSpec(int opcode);
// nullptr if no operator has that name.
const OpSpec* findTextureOp(const std::string& name);

// Unit columns by name, per unit type with a class.
enum class ColumnKind : uint8_t { Byte, Waveform, FilterMode, ModDelayMode, Note, Trigger };
struct ColumnSpec {
    const char* name;
    ColumnKind kind;
};
// Empty for types without a class; the SongTrack's columns are volume and speed.
std::vector<ColumnSpec> unitColumnSpecs(Variant v, int type);

}  // namespace authoring
