// A show's embedded stream read back as authoring records, which must read and pass the checker.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "authoring/authoring.h"

inline authoring::Project readEmbeddedProject(const uint8_t* bytes, uint32_t length, Variant variant) {
    authoring::Project project;
    authoring::Diagnostics d;
    EXPECT_TRUE(authoring::readProjectBinary({bytes, bytes + length}, variant, project, d)) << d.text();
    authoring::checkProject(project, d);
    EXPECT_FALSE(d.failed()) << d.text();
    return project;
}
