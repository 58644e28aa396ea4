// A fixture for tests that read font or image files through the timed items.
#pragma once

#include <gtest/gtest.h>

#include "movie/timeditems.h"
#include "support/glstate.h"

// Each test reads its files afresh and leaves no record of them: a file it removes
// would otherwise stay known by its identity, which a later test's new file can get.
// The GL context, where the fonts and images go, is left as found too.
class TimedItemFilesTest : public GLStateTest {
protected:
    void SetUp() override
    {
        GLStateTest::SetUp();
        forgetFontAndImageFiles();
    }
    void TearDown() override
    {
        forgetFontAndImageFiles();
        GLStateTest::TearDown();
    }
};
