// The authoring fixtures (tests/fixtures/authoring/*.yaml) as they compile, in name order.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "authoring/authoring.h"
#include "format/variant.h"

// One fixture's result: its path, the compiled bytes, its kind and the variant of its parsed
// source.
struct CompiledFixture {
    std::string path;
    authoring::SourceKind kind = authoring::SourceKind::Project;
    Variant variant = Variant::Kestrel;
    std::vector<uint8_t> bytes;
};

// Every fixture compiled; a fixture that does not compile fails the calling test.
inline std::vector<CompiledFixture> compiledFixtures() {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(FIXTURE_DIR) + "/authoring"))
        if (entry.path().extension() == ".yaml") paths.push_back(entry.path().string());
    // Directory iteration order is unspecified, so sorting the paths gives the same name order on
    // every filesystem.
    std::sort(paths.begin(), paths.end());
    std::vector<CompiledFixture> fixtures;
    for (const std::string& path : paths) {
        authoring::Diagnostics d;
        authoring::Source source;
        CompiledFixture f;
        f.path = path;
        // The `||` means the compile runs only if the read succeeded. Either failure records a
        // non-fatal test failure and skips that fixture, so the list returned can be shorter than
        // the directory.
        if (!readSourceFile(path, source, d) || !compileSource(path, f.bytes, f.kind, d)) {
            ADD_FAILURE() << path << " does not compile";
            continue;
        }
        // The variant is taken from the parsed source only once both steps have succeeded.
        f.variant = source.variant;
        fixtures.push_back(std::move(f));
    }
    return fixtures;
}
