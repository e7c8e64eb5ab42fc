// Linked into the GL test program: closes the offscreen EGL display after the last test, so the
// driver's worker threads have ended before the process's exit handlers (and the leak checker) run.
#include <gtest/gtest.h>

#include "platform/gl_context.h"

namespace {

class OffscreenDisplayEnvironment : public ::testing::Environment {
public:
    void TearDown() override { closeOffscreenDisplay(); }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new OffscreenDisplayEnvironment);

}  // namespace
