// What the fuzz targets share: the gate as showtool runs it, the engine's loads without GL, and
// the CPU side of a show's timeline and of its song.
//
// Every target goes through the gate first (authoring::checkBinary), exactly as a file given to
// showtool does; only what passes is handed to the engine's readers, which trust it. A crash, a
// hang or a sanitizer report past the gate means the gate let through something the engine cannot
// take, or the engine mishandles data the gate rightly accepts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "authoring/authoring.h"
#include "format/variant.h"

namespace fuzz {

// The variant an input's first byte picks (its lowest bit: 0 kestrel, 1 marlin), so that one
// target covers both and a seed carries its variant with it.
inline Variant variantOfByte(uint8_t b) { return (b & 1) ? Variant::Marlin : Variant::Kestrel; }
inline uint8_t byteOfVariant(Variant v) { return v == Variant::Marlin ? 1 : 0; }

// The gate's verdict on a binary from outside.
bool gateAccepts(const std::vector<uint8_t>& bytes, authoring::SourceKind kind, Variant v);

// Loads a ProjectStream the gate accepted, without GL objects (textures, selections, models,
// worlds and events), then plays the CPU side of its timeline from show time 0 for `seconds` at
// 25 frames per second: each event in its span gets its frame; WorldUpdate and ResetParticles run
// their handlers, RenderWorld evaluates its camera, poses its world and looks at every live
// particle as the renderer would. Aborts when the engine refuses or leaves bytes over: the gate
// accepted the stream, so the engine must load it to its last byte.
void loadAndPlayProject(const std::vector<uint8_t>& bytes, Variant v, int seconds);

// Loads a SongModule the gate accepted and renders `seconds` of it as the audio thread would.
// Aborts when validateSong refuses what the gate accepted.
void loadAndRenderSong(const std::vector<uint8_t>& bytes, Variant v, double seconds);

// A binary the gate accepted decompiles, and its text reads and compiles back to the same bytes.
void roundTrip(const std::vector<uint8_t>& bytes, authoring::SourceKind kind, Variant v);

// Compiles a source held in memory as showtool's compile does: read, check, write. False (and
// `bytes` empty) when the source is refused.
bool compileText(const std::string& text, std::vector<uint8_t>& bytes, authoring::SourceKind& kind, Variant& v);

// Stops the fuzzer with a message: a disagreement between the gate and the engine.
[[noreturn]] void disagreement(const std::string& what);

}  // namespace fuzz
