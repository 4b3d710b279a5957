/*
 * Checks the English default that each text getter of the error report window returns, using one
 * table row per getter.
 */
#include "texts/KorviaDebugLocalizable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
TEST(KorviaDebugLocalizableTest, EveryReportWindowTextHasItsEnglishDefault)
{
    struct Row
    {
        const char* name;
        // The getters are called without an object, so a plain function pointer can hold each of
        // them.
        std::string (*getter)(std::string_view);
        const char* expected;
    };
    const std::vector<Row> rows = {
        {"kErrorWD_Message", KorviaDebugLocalizable::kErrorWD_Message, "An error occurred."},
        {"kErrorWD_Submessage", KorviaDebugLocalizable::kErrorWD_Submessage, "A detailed error log is available."},
        {"kErrorWD_ShowDetailBTN", KorviaDebugLocalizable::kErrorWD_ShowDetailBTN, "Show details"},
        {"kErrorWD_HideDetailBTN", KorviaDebugLocalizable::kErrorWD_HideDetailBTN, "Hide details"},
        {"kErrorWD_SaveBTN", KorviaDebugLocalizable::kErrorWD_SaveBTN, "Save As\xE2\x80\xA6"},
        {"kErrorWD_closeBTN", KorviaDebugLocalizable::kErrorWD_closeBTN, "Close"},
        {"kErrorWD_quitBTN", KorviaDebugLocalizable::kErrorWD_quitBTN, "Quit"},
    };
    // Each getter is called with an empty argument, and the row name tells which one failed.
    for (const Row& row : rows)
        EXPECT_EQ(row.getter({}), row.expected) << row.name;
}
} // namespace
