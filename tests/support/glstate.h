// A fixture for tests that change the shared GL context.
#pragma once

#include <gtest/gtest.h>

// Each test leaves the shared context as it found it: every attribute, client
// attribute and both matrices are saved before it and brought back after. The
// modelview matrix is current when the test starts.
class GLStateTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};
