// The words authors write for the formats' numbers: a table of names and values, and the blend
// factor names that meshes and emitters share. Each section keeps its own names (operators, kinds,
// modes, unit columns) in its file; the numbers themselves come from the engine's tables in
// src/format/.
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

extern const NameTable kBlendSourceNames;    // index into kBlendSourceFactors
extern const NameTable kBlendDestNames;      // index into kBlendDestFactors
// The blend of a mesh or emitter whose source writes none: source index 1 (one), destination 0
// (zero), so it is drawn opaque. The writer leaves this pair out.
inline constexpr uint32_t kDefaultBlend = 1;

}  // namespace authoring
