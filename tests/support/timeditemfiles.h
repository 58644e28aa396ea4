// A fixture for tests that read font or image files through the timed items.
#pragma once

#include <gtest/gtest.h>

#include "movie/timeditems.h"

// Each test reads its files afresh and leaves no record of them: a file it removes
// would otherwise stay known by its identity, which a later test's new file can get.
class TimedItemFilesTest : public testing::Test {
protected:
    void SetUp() override { forgetFontAndImageFiles(); }
    void TearDown() override { forgetFontAndImageFiles(); }
};
