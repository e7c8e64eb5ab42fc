// The event section: each type's parameter record as text, and the problems of bad events.
#include <gtest/gtest.h>

#include "authoring_test_support.h"

namespace {

using namespace authoring_test;

// Each bad source must give exactly this first error, with file and line but no column. The clip
// case allows only 0 and 1 for two clips. Target 5 is refused as one past 0-4. SelfModulate is
// refused only because the variant is marlin.
TEST(AuthoringEvents, MalformedEventsReportTheirFileAndLine) {
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"worlds:\n  - name: w\n    clips: 2\nevents:\n  - {type: WorldUpdate, start: 0, end: 5, world: w, clip: 2}\n",
         "show.yaml:5: WorldUpdate: clip 2 is not below world 'w''s 2 clips"},
        {"worlds:\n  - name: w\n    cameras: [{name: c}]\nevents:\n  - {type: RenderWorld, start: 0, end: 5, world: w, camera: d}\n",
         "show.yaml:5: unknown camera 'd' in world 'w'"},
        {"events:\n  - {type: RenderWorld, start: 0, end: 5, world: nowhere}\n", "show.yaml:2: unknown world 'nowhere'"},
        {"events:\n  - {type: FadeQuad, start: 5, end: 5, from: '#ffffffff', to: '#00000000'}\n",
         "show.yaml:2: an event's end (5) must be after its start (5)"},
        {"events:\n  - {type: GrabFrame, start: 0, end: 5, target: 7}\n", "show.yaml:2: GrabFrame: target 7 is not 0-4"},
        {"events:\n  - {type: GrabFrame, start: 0, end: 5, target: 5}\n", "show.yaml:2: GrabFrame: target 5 is not 0-4"},  // one past
        {"events:\n  - {type: GrabFrame, start: 0, end: 5, target: -1}\n", "show.yaml:2: GrabFrame: target -1 is not 0-4"},
        {"variant: marlin\nevents:\n  - {type: SelfModulate, start: 0, end: 5}\n",
         "show.yaml:3: event type 'SelfModulate' does not exist in marlin"},
        {"events:\n  - {type: Fade, start: 0, end: 5}\n",
         "show.yaml:2: unknown event type 'Fade' (one of: NoOp, FadeQuad, WorldUpdate, ClearBuffers, GrabFrame, ScaleFeedback, Blur, RenderWorld, ResetParticles, SelfModulate, CreditsScroller)"},
    };
    for (const Case& k : cases) EXPECT_EQ(firstError(k.text), k.error) << k.text;
}

// An event's parameters are read in the order of its keys, each problem reported as its field is
// read.
TEST(AuthoringEvents, AnEventsProblemsComeInTheOrderOfItsKeys) {
    Diagnostics d;
    readText("worlds:\n  - name: w\n    cameras: [{name: c}]\n"
             "events:\n  - {type: WorldUpdate, start: 0, end: 1, world: w, clip: 300, a: 300}\n"
             "  - {type: RenderWorld, start: 0, end: 1, world: w, clip: 300, camera: d}\n",
             d);
    EXPECT_EQ(d.text(),
              "show.yaml:5: a must be a whole number from 0 to 255, not '300'\n"
              "show.yaml:5: clip must be a whole number from 0 to 255, not '300'\n"
              "show.yaml:6: unknown camera 'd' in world 'w'\n"
              "show.yaml:6: clip must be a whole number from 0 to 255, not '300'\n");
}

}  // namespace
