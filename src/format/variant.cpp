/*
 * Holds the process-wide variant that the header's accessors read and write, and maps variants to
 * and from their names.
 */
#include "format/variant.h"

#include <cstring>

VariantState variantState;

const char* variantName(Variant v) { return v == Variant::Marlin ? "marlin" : "kestrel"; }

bool parseVariant(const char* text, Variant& out) {
    if (std::strcmp(text, "kestrel") == 0) {
        out = Variant::Kestrel;
        return true;
    }
    if (std::strcmp(text, "marlin") == 0) {
        out = Variant::Marlin;
        return true;
    }
    return false;
}
