// What the authoring tests share: fixtures, sources read from text, round trips.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "authoring/authoring.h"

namespace authoring_test {

using namespace authoring;

inline std::string fixture(const std::string& name) { return std::string(FIXTURE_DIR) + "/authoring/" + name; }

// EXPECT rather than ASSERT is used, so the bytes are returned even after a failed compile.
// Callers check for an empty result, and any diagnostic other than a warning fails the test.
inline std::vector<uint8_t> compileOrFail(const std::string& path, SourceKind& kind) {
    std::vector<uint8_t> bytes;
    Diagnostics d;
    EXPECT_TRUE(compileSource(path, bytes, kind, d)) << d.text();
    for (const Diagnostic& x : d.list) EXPECT_TRUE(x.warning) << d.text();
    return bytes;
}

// Any name containing "marlin" is the marlin variant; all others are kestrel.
inline Variant variantOf(const std::string& name) { return name.find("marlin") != std::string::npos ? Variant::Marlin : Variant::Kestrel; }

// Text -> bytes -> text -> bytes: the bytes agree and the second text equals the first.
inline void expectRoundTrip(const std::vector<uint8_t>& bytes, SourceKind kind, Variant v, const std::string& label) {
    Diagnostics d;
    std::string text;
    ASSERT_TRUE(decompileBinary(bytes, kind, v, text, d)) << label << "\n" << d.text();
    Source source;
    ASSERT_TRUE(readSourceText(text, label + ".decompiled", source, d)) << d.text() << text;
    ASSERT_EQ(source.kind, kind);
    ASSERT_EQ(source.variant, v);
    // The parsed text is written back with the writer its kind calls for, song or project.
    std::vector<uint8_t> again = kind == SourceKind::Song ? writeSongBinary(source.song) : writeProjectBinary(source.project);
    EXPECT_EQ(again, bytes) << label;
    std::string text2;
    ASSERT_TRUE(decompileBinary(again, kind, v, text2, d));
    EXPECT_EQ(text2, text) << label;
}

// Checking runs only when parsing succeeded. The source is returned either way, with any problems
// left in d. The fixed name "show.yaml" is what error places begin with.
inline Source readText(const std::string& text, Diagnostics& d) {
    Source s;
    readSourceText(text, "show.yaml", s, d);
    if (!d.failed()) {
        if (s.kind == SourceKind::Song) checkSong(s.song, d);
        else checkProject(s.project, d);
    }
    return s;
}

inline std::vector<uint8_t> compileText(const std::string& text) {
    Diagnostics d;
    Source s = readText(text, d);
    EXPECT_FALSE(d.failed()) << d.text();
    return s.kind == SourceKind::Song ? writeSongBinary(s.song) : writeProjectBinary(s.project);
}

// The first error a bad source gets, exactly.
inline std::string firstError(const std::string& text) {
    Diagnostics d;
    readText(text, d);
    for (const Diagnostic& x : d.list)
        if (!x.warning) return x.where + ": " + x.message;
    return "(no error)";
}

}  // namespace authoring_test
