// The engine variant of the running show. `kestrel` runs the full engine; `marlin` a smaller one
// that lacks some operators, shapes, curve modes, unit classes and event types and lays out a few
// records differently. The variant is chosen once at start-up by the show program (or per command
// by showtool) and read where behaviour differs. Tests switch it with ScopedVariant.
#pragma once

#include <cstdint>

enum class Variant : uint8_t {
    Kestrel,
    Marlin,
};

struct VariantState {
    Variant variant = Variant::Kestrel;
};

extern VariantState variantState;

inline Variant currentVariant() { return variantState.variant; }
inline bool isMarlin() { return variantState.variant == Variant::Marlin; }
inline void selectVariant(Variant v) { variantState.variant = v; }

const char* variantName(Variant v);
// Parses "kestrel" or "marlin"; returns false for anything else.
bool parseVariant(const char* text, Variant& out);

// Selects a variant for the lifetime of the guard and restores the previous one afterwards.
class ScopedVariant {
public:
    explicit ScopedVariant(Variant v) : saved_(variantState.variant) { variantState.variant = v; }
    ~ScopedVariant() { variantState.variant = saved_; }
    ScopedVariant(const ScopedVariant&) = delete;
    ScopedVariant& operator=(const ScopedVariant&) = delete;

private:
    Variant saved_;
};
