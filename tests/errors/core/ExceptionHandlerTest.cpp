/*
 * Checks how failures are turned into the program's error, absorbed or ignored, and how guarded
 * routines behave around them. Most tests throw through HandleThrown, which hands the caught
 * exception to ExceptionHandler::HandleException and records whether it returned or raised. Others
 * call nested Guarded routines, where the innermost guard converts the failure and each outer one
 * adds a line to the history. The quit flag is static state shared by all these tests, so the
 * fixture clears it around each one. The last tests cover the quit handler, which acts on that
 * flag, and the message of the abort exception.
 */
#include "errors/core/AbortCleaningException.h"
#include "errors/core/ErrorException.h"
#include "errors/core/ExceptionHandler.h"
#include "errors/core/Guarded.h"
#include "errors/core/RuntimeException.h"

#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

namespace
{
// What HandleException did with one caught exception.
struct Outcome
{
    bool returned = false;                // it returned: ignored or absorbed
    std::optional<ErrorException> raised; // it raised the program's error
    bool raisedOther = false;             // it raised anything else
};

// Throws through raise, then calls the handler from inside the catch block. What the handler
// raises there skips the sibling handlers and lands in the outer try, so the two levels separate
// the original failure from the handler's answer. If raise throws nothing, the test is marked
// failed and the outcome stays empty.
Outcome HandleThrown(const std::function<void()>& raise, bool quit = true, const char* location = "Test.Routine")
{
    Outcome outcome;
    try {
        try {
            raise();
            ADD_FAILURE() << "the row raised nothing";
        } catch (...) {
            // This runs while the exception is still being handled, because std::current_exception
            // gives null outside a handler. The next line is reached only if the handler comes
            // back.
            ExceptionHandler::HandleException(std::current_exception(), quit, location);
            outcome.returned = true;
        }
    } catch (const ErrorException& error) {
        // This copies the error so that it can be inspected after the exception object is gone. A
        // test that cares about object identity therefore cannot go through this helper.
        outcome.raised = error;
    } catch (...) {
        outcome.raisedOther = true;
    }
    return outcome;
}

class ExceptionHandlerTest : public ::testing::Test
{
protected:
    // The flag is static and outlives a test, so it is cleared on both sides: a value left by
    // earlier code cannot satisfy a check here, and a true from here cannot reach later code.
    void SetUp() override { ExceptionHandler::quitRequested = false; }
    void TearDown() override { ExceptionHandler::quitRequested = false; }
};

// One table entry: a label for failure output, a callable that throws, and the expected message.
// Tables for kinds that yield no error leave the message blank and never read it.
struct KindRow
{
    const char* name;
    std::function<void()> raise;
    const char* message;
};

// A kind derived from a row's kind that has no row of its own.
class LateIndexException : public OutOfBoundsException
{
public:
    using OutOfBoundsException::OutOfBoundsException;
};

// The listed kinds are mostly thrown with the text "x", and the expected message never contains
// it, so the table proves that the text comes from the handler's conversion and not from the
// thrown object.
TEST_F(ExceptionHandlerTest, EveryKnownKindBecomesAnErrorWithItsMessage)
{
    // Where a library call can provoke the failure, the row uses it with the smallest input that
    // fails. A vector of size 2 has indexes 0 and 1, so at(2) throws; substr(3) on "ab" throws
    // because 3 exceeds the length 2, while substr(2) would just give an empty string. Several
    // standard types derive from one another, such as bad_any_cast from bad_cast,
    // bad_array_new_length from bad_alloc and regex_error from runtime_error, so a new row must be
    // placed with its bases in mind.
    const std::vector<KindRow> rows = {
        {"invalid_parent", [] { throw InvalidParentException("x"); }, "Invalid parent"},
        {"ole", [] { throw OLEException("x"); }, "OLE Runtime error"},
        {"regex_search_pattern", [] { throw RegExSearchPatternException("x"); },
         "Invalid search pattern in regular expression"},
        {"regex", [] { throw RegExException("x"); }, "Syntax error in regular expression"},
        {"service_not_available", [] { throw ServiceNotAvailableException("x"); }, "Service not available"},
        {"shell_not_running", [] { throw ShellNotRunningException("x"); }, "No running shell found"},
        {"spotlight", [] { throw SpotlightException("x"); }, "Error in Spotlight query"},
        {"thread_already_running", [] { throw ThreadAlreadyRunningException("x"); }, "Thread already running"},
        {"key_not_found", [] { throw KeyNotFoundException("x"); }, "Dictionary key not found"},
        {"nil_object", [] { throw NilObjectException("x"); }, "NIL object assignment"},
        {"out_of_bounds", [] { throw OutOfBoundsException("x"); }, "Out of bounds"},
        {"out_of_memory", [] { throw OutOfMemoryException("x"); }, "Out of memory"},
        {"stack_overflow", [] { throw StackOverflowException("x"); }, "Stack overflow"},
        {"type_mismatch", [] { throw TypeMismatchException("x"); }, "Invalid type assignment"},
        {"illegal_cast", [] { throw IllegalCastException("x"); }, "Illegal cast"},
        {"function_not_found", [] { throw FunctionNotFoundException("x"); }, "Function not found"},
        {"keychain", [] { throw KeyChainException("x"); }, "Error accessing Keychain"},
        {"registry", [] { throw RegistryAccessErrorException("x"); }, "Invalid registry path"},
        {"unsupported_format", [] { throw UnsupportedFormatException("x"); }, "Unsupported format"},
        {"html_viewer", [] { throw HTMLViewerException("x"); }, "HTML viewer error"},
        {"illegal_locking", [] { throw IllegalLockingException("x"); }, "Illegal locking error"},
        {"script_already_running", [] { throw TulmScriptAlreadyRunningException("x"); },
         "TulmScript already running"},
        {"script", [] { throw TulmScriptException("x"); }, "Error in TulmScript"},
        {"soap", [] { throw SOAPException("x"); }, "SOAP error"},
        {"xml", [] { throw XmlException("x"); }, "XML error"},
        {"xml_dom", [] { throw XmlDomException("x"); }, "XML DOM error"},
        {"xml_reader", [] { throw XmlReaderException("x"); }, "XML reader error"},

        // Standard library failures on the row of the same failure.
        {"std_regex_error", [] { throw std::regex_error(std::regex_constants::error_paren); }, "Syntax error in regular expression"},
        {"std_bad_optional_access", [] { (void)std::optional<int>().value(); }, "NIL object assignment"},
        {"std_bad_function_call", [] { std::function<void()>()(); }, "NIL object assignment"},
        {"std_bad_weak_ptr", [] { (void)std::shared_ptr<int>(std::weak_ptr<int>{}); }, "NIL object assignment"},
        {"std_out_of_range_vector_at", [] { (void)std::vector<int>(2).at(2); }, "Out of bounds"},
        {"std_out_of_range_string_substr", [] { (void)std::string("ab").substr(3); }, "Out of bounds"},
        {"std_bad_alloc", [] { throw std::bad_alloc(); }, "Out of memory"},
        {"std_bad_array_new_length", [] { throw std::bad_array_new_length(); }, "Out of memory"},
        {"std_length_error", [] { std::string().reserve(std::string().max_size() + 1); }, "Out of memory"},
        {"std_bad_variant_access", [] { (void)std::get<int>(std::variant<int, double>(1.0)); },
         "Invalid type assignment"},
        {"std_bad_any_cast", [] { (void)std::any_cast<int>(std::any(1.0)); }, "Illegal cast"},
        {"std_bad_cast", [] { throw std::bad_cast(); }, "Illegal cast"},

        // Order traps: a derived kind tested before its base keeps its message;
        // unrelated kinds that look alike keep theirs.
        {"trap_search_pattern_is_also_regex", [] { throw RegExSearchPatternException(); },
         "Invalid search pattern in regular expression"},
        {"trap_script_already_running_is_also_script", [] { throw TulmScriptAlreadyRunningException(); },
         "TulmScript already running"},
        {"trap_xml_dom_is_not_xml", [] { throw XmlDomException(); }, "XML DOM error"},
        {"trap_xml_reader_is_not_xml", [] { throw XmlReaderException(); }, "XML reader error"},
        {"trap_key_not_found_is_not_out_of_bounds", [] { throw KeyNotFoundException(); }, "Dictionary key not found"},
        {"trap_derived_kind_takes_its_base_row", [] { throw LateIndexException(); }, "Out of bounds"},
        {"trap_map_at_is_an_index_failure", [] { (void)std::map<int, int>().at(1); }, "Out of bounds"},
    };
    for (const KindRow& row : rows) {
        // Cleared for each row, since the true left by the row before would otherwise satisfy the
        // last check of this loop.
        ExceptionHandler::quitRequested = false;
        const Outcome outcome = HandleThrown(row.raise);
        // This must be an ASSERT: the next lines dereference the optional. A failure here ends the
        // test, so the rows after it are not tried.
        ASSERT_TRUE(outcome.raised.has_value()) << row.name;
        EXPECT_EQ(outcome.raised->Message(), row.message) << row.name;
        // A first report consists of the fixed prefix, the location and a closing carriage return.
        // The location is the default argument of HandleThrown.
        EXPECT_EQ(outcome.raised->History(), "Error occurred on: Test.Routine\r") << row.name;
        EXPECT_TRUE(ExceptionHandler::quitRequested) << row.name;
    }
}

// Asks the lookup directly, without raising. A null result means no conversion, and
// HandleException treats the two null cases differently: an IOException is absorbed, while an
// ErrorException is raised again with a longer history.
TEST_F(ExceptionHandlerTest, ConversionTableHasNoRowForUnlistedKinds)
{
    EXPECT_EQ(ExceptionHandler::ConversionMessage(std::make_exception_ptr(IOException())), nullptr);
    EXPECT_EQ(ExceptionHandler::ConversionMessage(std::make_exception_ptr(ErrorException("m"))), nullptr);
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two char pointers would compare
    // addresses.
    EXPECT_STREQ(ExceptionHandler::ConversionMessage(std::make_exception_ptr(OutOfBoundsException())),
                 "Out of bounds");
}

TEST_F(ExceptionHandlerTest, MissingExceptionBecomesUnknownException)
{
    // HandleThrown cannot be used here, as it always passes a caught exception and never a null
    // pointer. A null one is not ignored: it still becomes an error with a message, a history and
    // the quit flag set.
    try {
        ExceptionHandler::HandleException(nullptr, true, "Test.Missing");
        FAIL() << "nothing raised";
    } catch (const ErrorException& error) {
        EXPECT_EQ(error.Message(), "Unknown exception");
        EXPECT_EQ(error.History(), "Error occurred on: Test.Missing\r");
    }
    EXPECT_TRUE(ExceptionHandler::quitRequested);
}

// These two kinds produce no error at all, yet the quit argument still reaches the flag.
TEST_F(ExceptionHandlerTest, EndOfApplicationAndThreadAreIgnoredButSetTheQuitFlag)
{
    const std::vector<KindRow> rows = {
        {"end_of_application", [] { throw EndException(); }, ""},
        {"end_of_thread", [] { throw ThreadEndException(); }, ""},
    };
    for (const KindRow& row : rows) {
        for (const bool quit : {true, false}) {
            // Starting from the opposite value proves that the handler assigns the flag in both
            // directions. With quit false the flag starts true and must end false, which a handler
            // that only ever set it would fail.
            ExceptionHandler::quitRequested = !quit;
            const Outcome outcome = HandleThrown(row.raise, quit);
            EXPECT_TRUE(outcome.returned) << row.name;
            EXPECT_FALSE(outcome.raised.has_value()) << row.name;
            EXPECT_EQ(ExceptionHandler::quitRequested, quit) << row.name;
        }
    }
}

// Kinds without a conversion row end in the handler. This includes the base RuntimeException,
// std::runtime_error although regex_error derived from it is converted, and values such as 42 that
// are no exception class.
TEST_F(ExceptionHandlerTest, UnlistedKindsAreAbsorbed)
{
    const std::vector<KindRow> rows = {
        {"io", [] { throw IOException("disk"); }, ""},
        {"unsupported_operation", [] { throw UnsupportedOperationException(); }, ""},
        {"platform_not_supported", [] { throw PlatformNotSupportedException(); }, ""},
        {"abort_cleaning", [] { throw AbortCleaningException("Modify aborted."); }, ""},
        {"runtime_exception_itself", [] { throw RuntimeException("x"); }, ""},
        {"std_runtime_error", [] { throw std::runtime_error("x"); }, ""},
        {"std_invalid_argument", [] { (void)std::stoi("x"); }, ""},
        {"std_system_error", [] { throw std::system_error(std::make_error_code(std::errc::io_error)); }, ""},
        {"not_a_std_exception", [] { throw 42; }, ""},
    };
    for (const KindRow& row : rows) {
        const Outcome outcome = HandleThrown(row.raise);
        // returned is set only after the handler has come back, so a true here also rules out that
        // it raised an error.
        EXPECT_TRUE(outcome.returned) << row.name;
        EXPECT_FALSE(outcome.raisedOther) << row.name;
        EXPECT_TRUE(ExceptionHandler::quitRequested) << row.name;
    }
}

TEST_F(ExceptionHandlerTest, AnErrorExceptionIsRaisedAgainAsTheSameObjectWithTheBareLocation)
{
    // Holding the exception_ptr keeps the error object alive after its catch block ends, which the
    // address comparison below depends on.
    std::exception_ptr original;
    try {
        // The first pass converts the failure, giving an error that already carries one history
        // line. The second pass further down receives that error itself.
        ExceptionHandler::HandleException(std::make_exception_ptr(NilObjectException()), true, "Inner.Routine");
    } catch (...) {
        original = std::current_exception();
    }
    const ErrorException* before = nullptr;
    try {
        std::rethrow_exception(original);
    } catch (const ErrorException& error) {
        // Notes the address of the held object. The comparison presumes that rethrowing an
        // exception_ptr gives the same object and not a copy of it.
        before = &error;
    }
    try {
        ExceptionHandler::HandleException(original, true, "Outer.Routine");
        FAIL() << "nothing raised";
    } catch (const ErrorException& error) {
        EXPECT_EQ(&error, before);
        EXPECT_EQ(error.Message(), "NIL object assignment");
        // Only the first location follows the "Error occurred on: " prefix. Later ones are
        // appended bare, each closed by its own carriage return.
        EXPECT_EQ(error.History(), "Error occurred on: Inner.Routine\rOuter.Routine\r");
    }
}

// Three guarded routines, C calling B calling A.
int RoutineA(const std::function<void()>& failure)
{
    // The failure runs inside the innermost guard, so Test.A is the location that gets the prefix.
    // When nothing fails A gives 1, B gives 2 and C gives 3.
    return Guarded("Test.A", [&] {
        failure();
        return 1;
    });
}
int RoutineB(const std::function<void()>& failure)
{
    return Guarded("Test.B", [&] { return RoutineA(failure) + 1; });
}
int RoutineC(const std::function<void()>& failure)
{
    return Guarded("Test.C", [&] { return RoutineB(failure) + 1; });
}
// An unguarded routine between guarded ones adds nothing.
int Unguarded(const std::function<void()>& failure)
{
    return RoutineA(failure);
}
// Same outer guard as RoutineC, but the middle routine has none, so the expected history goes
// straight from Test.A to Test.C.
int RoutineCOverUnguarded(const std::function<void()>& failure)
{
    return Guarded("Test.C", [&] { return Unguarded(failure) + 1; });
}

// The failure is converted once, in A; B and C then see an error that is already converted and
// only extend its history on the way out.
TEST_F(ExceptionHandlerTest, HistoryGrowsOneLinePerGuardInnermostFirst)
{
    struct Row
    {
        const char* name;
        std::function<int(const std::function<void()>&)> call;
        std::function<void()> failure;
        const char* message;
        const char* history;
    };
    const std::vector<Row> rows = {
        {"three_levels", RoutineC, [] { (void)std::vector<int>().at(0); }, "Out of bounds",
         "Error occurred on: Test.A\rTest.B\rTest.C\r"},
        {"missing_object_three_levels", RoutineC, [] { throw NilObjectException(); }, "NIL object assignment",
         "Error occurred on: Test.A\rTest.B\rTest.C\r"},
        {"unguarded_routine_adds_nothing", RoutineCOverUnguarded, [] { throw KeyNotFoundException(); },
         "Dictionary key not found", "Error occurred on: Test.A\rTest.C\r"},
    };
    for (const Row& row : rows) {
        try {
            row.call(row.failure);
            // ADD_FAILURE lets the loop go on to the next row, where FAIL would leave the test.
            ADD_FAILURE() << row.name << ": nothing raised";
        } catch (const ErrorException& error) {
            EXPECT_EQ(error.Message(), row.message) << row.name;
            EXPECT_EQ(error.History(), row.history) << row.name;
        }
    }
}

// The message is settled at the innermost guard. B and C must neither convert the error again nor
// bring back the original text "deep".
TEST_F(ExceptionHandlerTest, AnErrorKeepsItsFirstMessageThroughEveryGuard)
{
    try {
        RoutineC([] { throw StackOverflowException("deep"); });
        FAIL() << "nothing raised";
    } catch (const ErrorException& error) {
        EXPECT_EQ(error.Message(), "Stack overflow");
    }
}

TEST_F(ExceptionHandlerTest, AbsorbedFailuresMakeGuardedRoutinesReturnTheirDefaults)
{
    // IOException serves here because the handler absorbs it. The return after each fail() call is
    // never reached, but it fixes the lambda's result type and with it the default that Guarded
    // gives back.
    auto fail = [] { throw IOException("disk"); };
    EXPECT_FALSE(Guarded("Test.Bool", [&] { fail(); return true; }));
    EXPECT_EQ(Guarded("Test.Int", [&] { fail(); return 7; }), 0);
    EXPECT_EQ(Guarded("Test.Double", [&] { fail(); return 7.5; }), 0.0);
    EXPECT_EQ(Guarded("Test.String", [&] { fail(); return std::string("text"); }), "");
    EXPECT_EQ(Guarded("Test.Pointer", [&] { fail(); return std::make_shared<int>(1); }), nullptr);
    // A third argument replaces the type's own default, so the result is -1 and not 0.
    EXPECT_EQ(Guarded("Test.Chosen", [&] { fail(); return 7; }, -1), -1);

    // The caller carries on after an absorbed failure in a callee.
    bool carriedOn = false;
    // The inner guard absorbs the failure and returns false, so control comes back to the outer
    // body and carriedOn becomes true. It would stay false if the failure had ended the caller as
    // well.
    Guarded("Test.Caller", [&] {
        const bool ok = Guarded("Test.Callee", [&] { fail(); return true; });
        carriedOn = !ok;
    });
    EXPECT_TRUE(carriedOn);

    // An ignored kind ends a routine just as quietly.
    EXPECT_EQ(Guarded("Test.Ended", [] { throw ThreadEndException(); return 3; }), 0);
}

// The success path: the body's own value wins over a supplied default, so 7 comes back and not -1,
// and a body without a result runs exactly once.
TEST_F(ExceptionHandlerTest, GuardedRoutinesReturnTheirOwnResultWhenNothingFails)
{
    EXPECT_EQ(Guarded("Test.Int", [] { return 7; }, -1), 7);
    EXPECT_EQ(Guarded("Test.String", [] { return std::string("text"); }), "text");
    int calls = 0;
    Guarded("Test.Void", [&] { ++calls; });
    EXPECT_EQ(calls, 1);
}

TEST_F(ExceptionHandlerTest, HandlePostExceptionQuitsWithCodeZeroOnlyWhenAQuitWasRequested)
{
    std::vector<int> exits;
    // The replacement records exit codes instead of ending the process. It captures the local
    // vector by reference, so the previous handler must be put back before this test returns.
    auto previous = ExceptionHandler::SetQuitHandler([&](int code) { exits.push_back(code); });

    ExceptionHandler::quitRequested = false;
    ExceptionHandler::HandlePostException();
    EXPECT_TRUE(exits.empty());

    ExceptionHandler::quitRequested = true;
    ExceptionHandler::HandlePostException();
    // Comparing the whole vector checks both the code and that the handler was called exactly
    // once, the earlier call without a request having added nothing.
    EXPECT_EQ(exits, std::vector<int>{0});

    ExceptionHandler::SetQuitHandler(std::move(previous));
}

TEST_F(ExceptionHandlerTest, DefaultQuitEndsTheProcessWithCodeZero)
{
    // In this style the child process runs the test binary again up to this test instead of
    // continuing from a bare fork, which matters when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process, so neither the exit nor the flag set there touches
    // this one. The exit with 3 is reached only if HandlePostException returns, and then the
    // expected code 0 is not met.
    EXPECT_EXIT(
        {
            ExceptionHandler::quitRequested = true;
            ExceptionHandler::HandlePostException();
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

// The text, with its carriage returns, must come through unchanged. The handler absorbs this kind
// without raising an error, so code that wants to show the text has to read it from the exception
// itself.
TEST_F(ExceptionHandlerTest, AbortCleaningCarriesItsMessageForTheUser)
{
    const AbortCleaningException abort("Modify aborted.\r\rThere is a syntax error.");
    EXPECT_EQ(abort.Message(), "Modify aborted.\r\rThere is a syntax error.");
}
} // namespace
