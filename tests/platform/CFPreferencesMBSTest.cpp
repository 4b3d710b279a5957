/*
 * Checks that the tests' configuration folder, taken from XDG_CONFIG_HOME, is a temporary one.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

TEST(TestIsolation, HomeIsTemporary)
{
    const char* home = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_NE(std::string(home).find("sivlo-test."), std::string::npos);
}
