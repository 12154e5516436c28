// Tests that read the shared real-world files skip on a checkout without them, with a marker
// that CTest counts as a skip and a word on where the files go.
#pragma once

#include <gtest/gtest.h>

#include "support/image_files.h"

#define KX_NEEDS_TESTDATA()                                                                    \
    if (!::kx::test::HaveTestData())                                                           \
    GTEST_SKIP() << "kx-testdata-missing: no test data in " << ::kx::test::TestDataDir()       \
                 << " (put it in ../shared/testdata beside the checkout, or set KX_TESTDATA_DIR)"
