#pragma once

#include <cstdlib>
#include <string>

// The SIVLO_TEST_* variables of the environment, through which the tests make
// the program fail on purpose, lower its limits or slow it down. Only a build
// configured with -DSIVLO_TEST_HOOKS=ON reads them (the tests' build, with the
// test hook of src/app/TestHook.h). In the program users run,
// SIVLO_TEST_VARIABLE gives an empty value and the variable's name is not
// even compiled in, so that nothing in a user's environment can steer the
// program. Every SIVLO_TEST_* read outside the test hook goes through it:
//
//   SIVLO_TEST_VARIABLE("NO_LAYOUT_WIDTH")   the value of
//                                            SIVLO_TEST_NO_LAYOUT_WIDTH,
//                                            empty when unset
namespace TestVariables {

#ifdef SIVLO_TEST_HOOKS
inline constexpr bool built = true;
#else
inline constexpr bool built = false;
#endif

// The value of the variable named, empty when it is unset: a copy, which a
// later change of the environment cannot invalidate.
inline std::string Value(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

} // namespace TestVariables

#ifdef SIVLO_TEST_HOOKS
#define SIVLO_TEST_VARIABLE(NAME) (::TestVariables::Value("SIVLO_TEST_" NAME))
#else
#define SIVLO_TEST_VARIABLE(NAME) (std::string())
#endif
