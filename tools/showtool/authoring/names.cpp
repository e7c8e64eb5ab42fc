/*
 * Translates between the words authors write and the numbers the format stores by scanning a fixed
 * array of name and value pairs in order. The macro below builds each table together with its
 * count, which gives the two blend factor tables.
 */
#include "names.h"

#include "format/model_format.h"

namespace authoring {

const char* NameTable::nameOf(int value) const {
    // The scan runs in table order, so when two names share a value the earlier name is returned.
    for (int i = 0; i < count; ++i)
        if (entries[i].value == value) return entries[i].name;
    return nullptr;
}

bool NameTable::valueOf(const std::string& name, int& value) const {
    // Names must match exactly. When nothing matches, value is left as it was.
    for (int i = 0; i < count; ++i)
        if (name == entries[i].name) {
            value = entries[i].value;
            return true;
        }
    return false;
}

std::string NameTable::list() const {
    std::string out;
    for (int i = 0; i < count; ++i) {
        // Aliases (a later name for a value already listed) are accepted but not advertised.
        bool alias = false;
        for (int k = 0; k < i; ++k) alias = alias || entries[k].value == entries[i].value;
        if (alias) continue;
        if (!out.empty()) out += ", ";
        out += entries[i].name;
    }
    return out;
}

// The count comes from the array size, so kBlendSourceNames gets 9 and kBlendDestNames gets 8 with
// no hand-kept number.
#define TABLE(name, ...)                                  \
    static const NamedValue name##Entries[] = {__VA_ARGS__}; \
    const NameTable name = {name##Entries, static_cast<int>(sizeof name##Entries / sizeof name##Entries[0])}

TABLE(kBlendSourceNames, {"zero", 0}, {"one", 1}, {"dst_colour", 2}, {"one_minus_dst_colour", 3},
      {"dst_alpha", 4}, {"one_minus_dst_alpha", 5}, {"src_alpha", 6}, {"one_minus_src_alpha", 7},
      {"src_alpha_saturate", 8});
TABLE(kBlendDestNames, {"zero", 0}, {"one", 1}, {"src_colour", 2}, {"one_minus_src_colour", 3},
      {"dst_alpha", 4}, {"one_minus_dst_alpha", 5}, {"src_alpha", 6}, {"one_minus_src_alpha", 7});

#undef TABLE

}  // namespace authoring
