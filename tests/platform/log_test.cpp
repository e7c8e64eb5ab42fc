/*
 * Checks how fatal errors and warnings are reported: setProgramName gives the prefix of each line,
 * and setFatalCleanup registers a function that fatalError runs after printing its line and before
 * exiting with status 1. The death tests run fatalError in a child process and match its whole
 * stderr, with a failing cleanup reporting once and a null cleanup skipped.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/log.h"

namespace {

void announceCleanup() { std::fputs("cleanup ran\n", stderr); }

// A clean-up that fails itself must not run again.
void failingCleanup() {
    std::fputs("cleanup ran\n", stderr);
    fatalError("restoring failed");
}

}  // namespace

TEST(FatalErrorDeathTest, PrintsOneLineRunsTheCleanupAndExitsWithStatusOne) {
    setProgramName("kestrel");
    setFatalCleanup(announceCleanup);
    // A format ending in its own newline still prints a single line.
    EXPECT_EXIT(fatalError("cannot open %s; %s\n", "a display", "set DISPLAY"), testing::ExitedWithCode(1),
                "^kestrel: cannot open a display; set DISPLAY\ncleanup ran\n$");
    setFatalCleanup(failingCleanup);
    EXPECT_EXIT(fatalError("no GL context"), testing::ExitedWithCode(1),
                "^kestrel: no GL context\ncleanup ran\nkestrel: restoring failed\n$");
    setFatalCleanup(nullptr);
    EXPECT_EXIT(fatalError("plain"), testing::ExitedWithCode(1), "^kestrel: plain\n$");
}

TEST(LogWarning, PrintsOneLineAndGoesOn) {
    setProgramName("marlin");
    testing::internal::CaptureStderr();
    logWarning("no %d x %d mode", 320, 240);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "marlin: warning: no 320 x 240 mode\n");
    EXPECT_STREQ(programName(), "marlin");
}
