#include "TemporaryHome.h"

#include <gtest/gtest.h>

// The main of the Qt-free tests.
int main(int argc, char** argv)
{
    TemporaryHome::Install();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
