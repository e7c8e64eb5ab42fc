// showtool frametimes: the per-second report an author reads, headless.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/run_command.h"
#include "support/showtool_run.h"

namespace {

struct SecondRow {
    int second = -1, frames = 0, at = -1;
    double medianMs = 0, slowestMs = 0, faultsPerFrame = -1;
    std::string events;
};

// The rows between the two header lines and the summary line.
std::vector<SecondRow> secondRows(const std::string& output) {
    std::vector<SecondRow> rows;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        SecondRow r;
        std::istringstream in(line);
        if (!(in >> r.second >> r.frames >> r.medianMs >> r.slowestMs >> r.at >> r.faultsPerFrame)) continue;
        std::getline(in >> std::ws, r.events);
        rows.push_back(r);
    }
    return rows;
}

TEST(ShowtoolFrametimes, ReportsEverySecondOfTheStretchWithTheSlowestFramesEvents) {
    // marlin opens with a quad that fades from black over its first four bars (layer 1, show times
    // 0-762): every frame of seconds 5 and 6 dispatches it, no frame of second 8 does.
    const CommandResult r =
        runCommand(showtool("frametimes --show marlin --size 160x120 --fps 10 --from 550 --to 820"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("marlin at 160x120, 10 frames per second, show time 550 to 820"), std::string::npos)
        << r.output;
    const std::vector<SecondRow> rows = secondRows(r.output);
    ASSERT_EQ(rows.size(), 4u) << r.output;
    // Frames at 550, 560, ... 820: five in second 5, ten in 6 and 7, three in 8.
    const int expectedFrames[] = {5, 10, 10, 3};
    for (size_t i = 0; i < rows.size(); ++i) {
        const SecondRow& row = rows[i];
        SCOPED_TRACE("second " + std::to_string(row.second));
        EXPECT_EQ(row.second, 5 + static_cast<int>(i));
        EXPECT_EQ(row.frames, expectedFrames[i]);
        EXPECT_GT(row.medianMs, 0.0);
        EXPECT_LE(row.medianMs, row.slowestMs);
        EXPECT_EQ(row.at / 100, row.second) << "the slowest frame's show time lies in its second";
        EXPECT_EQ(row.at % 10, 0) << "a time the 10 fps step reaches";
        EXPECT_GE(row.faultsPerFrame, 0.0);
        EXPECT_EQ(row.events.rfind("NoOp:0 ClearBuffers:0 WorldUpdate:0 RenderWorld:0", 0), 0u) << row.events;
    }
    EXPECT_NE(rows[0].events.find("FadeQuad:1"), std::string::npos) << rows[0].events;
    EXPECT_NE(rows[1].events.find("FadeQuad:1"), std::string::npos) << rows[1].events;
    EXPECT_EQ(rows[3].events.find("FadeQuad"), std::string::npos) << rows[3].events;
    EXPECT_NE(r.output.find("all 28 frames: median "), std::string::npos) << r.output;
}

TEST(ShowtoolFrametimes, RefusesWhatItCannotReport) {
    const std::string source = std::string(FIXTURE_DIR) + "/../../shows/marlin/main.yaml";
    struct Case {
        std::string args;
        const char* says;
    } cases[] = {
        {source, "a stream file has no end time: give --to T1"},
        {"--show kestrel --from 600 --to 500", "--from T0 must not be after --to T1"},
        {"--show kestrel -o report.txt", "unknown option -o"},
        {"--show kestrel --fps 0", "bad value for --fps"},
    };
    for (const Case& c : cases) {
        const CommandResult r = runCommand(showtool("frametimes " + c.args));
        EXPECT_EQ(r.status, 2) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
    }
}

}  // namespace

// Each show plays offscreen from its first frame past its end time without an error: a row for
// every second of the show, each with the frames that fall in it. marlin plays at each texture
// quality of its setup dialog.
TEST(ShowtoolFrametimes, EachShowPlaysFromStartToEnd) {
    struct Case {
        const char* show;
        const char* options;
        int endTime;
    } cases[] = {{"kestrel", "", 22397},
                 {"marlin", "", 23650},
                 {"marlin", " --quality 0", 23650},
                 {"marlin", " --quality 1", 23650}};
    for (const Case& c : cases) {
        const CommandResult r =
            runCommand(showtool(std::string("frametimes --show ") + c.show + c.options + " --size 96x72 --fps 5"));
        ASSERT_EQ(r.status, 0) << c.show << c.options << "\n" << r.output;
        const std::vector<SecondRow> rows = secondRows(r.output);
        ASSERT_EQ(rows.size(), static_cast<size_t>(c.endTime / 100 + 1)) << c.show;
        for (size_t s = 0; s < rows.size(); ++s) {
            EXPECT_EQ(rows[s].second, static_cast<int>(s)) << c.show;
            // 5 frames a second; the last second holds the frames up to the end time.
            if (s + 1 < rows.size()) {
                EXPECT_EQ(rows[s].frames, 5) << c.show << " second " << s;
            }
        }
    }
}
