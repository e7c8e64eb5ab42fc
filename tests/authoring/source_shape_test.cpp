// A source whose records are not the shape the reader expects (a bare word where a record's fields
// belong) gets a located problem, never an ended program.
#include <gtest/gtest.h>

#include <string>

#include "authoring/authoring.h"

namespace {

using namespace authoring;

TEST(SourceShape, ABareWordWhereARecordBelongsIsReportedAtItsLine) {
    const struct {
        const char* text;
        const char* says;
    } cases[] = {
        {"textures:\n  - just_a_word\n", "src.yaml:2: a texture must be a mapping of fields"},
        {"selections:\n  - just_a_word\n", "src.yaml:2: a selection must be a mapping of fields"},
        {"models:\n  - just_a_word\n", "src.yaml:2: a model must be a mapping of fields"},
        {"worlds:\n  - just_a_word\n", "src.yaml:2: a world must be a mapping of fields"},
        {"worlds:\n  - name: w\n    objects:\n      - just_a_word\n", "src.yaml:4: "},
        {"models:\n  - name: m\n    meshes:\n      - just_a_word\n", "src.yaml:4: "},
        {"events:\n  - just_a_word\n", "src.yaml:2: "},
        {"song:\n  tempo: 130\n  speed: 5\n  units:\n    - just_a_word\n", "src.yaml:5: "},
    };
    for (const auto& c : cases) {
        Source source;
        Diagnostics d;
        EXPECT_FALSE(readSourceText(c.text, "src.yaml", source, d) && !d.failed()) << c.text;
        EXPECT_NE(d.text().find(c.says), std::string::npos) << c.text << "\n" << d.text();
    }
}

}  // namespace
