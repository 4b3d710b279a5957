/*
 * Checks how the language variables, or a request that replaces them, become the ordered list of
 * catalogue languages to try, the more specific name before the general one. The process
 * environment is not touched: each row passes its own values, and the order of the result counts
 * as much as its content.
 */
#include "texts/UserLanguages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(UserLanguagesTest, CatalogueLanguages)
{
    struct Case {
        const char* name;
        const char* request;
        // Filled in the order LANGUAGE, LC_ALL, LC_MESSAGES, LANG.
        LocaleEnvironment environment;
        std::vector<std::string> expected;
    };
    // In language_list_first, fr:de_AT leads and de_AT adds de behind itself; then LANG adds it_IT
    // and it. English or C ends the list, so en_GB:de never reaches de.
    const Case cases[] = {
        {"nothing_set", "", {}, {}},
        {"lang_with_codeset", "", {"", "", "", "pt_BR.UTF-8"}, {"pt_BR", "pt"}},
        {"language_only", "", {"", "", "", "de"}, {"de"}},
        {"modifier_before_territory", "", {"", "", "", "sr_RS.UTF-8@latin"}, {"sr_RS@latin", "sr@latin", "sr_RS", "sr"}},
        {"lc_all_wins", "", {"", "fr_FR.UTF-8", "it_IT", "de_DE"}, {"fr_FR", "fr"}},
        {"lc_messages_before_lang", "", {"", "", "it_IT", "de_DE"}, {"it_IT", "it"}},
        {"language_list_first", "", {"fr:de_AT", "", "", "it_IT"}, {"fr", "de_AT", "de", "it_IT", "it"}},
        {"language_list_before_c", "", {"fr", "C.UTF-8", "", ""}, {"fr"}},
        {"c_locale", "", {"", "C.UTF-8", "", "de_DE"}, {}},
        {"posix_locale", "", {"", "", "", "POSIX"}, {}},
        {"english_ends_list", "", {"en_GB:de", "", "", ""}, {"en_GB", "en"}},
        {"c_in_list_ends_it", "", {"fr:C:de", "", "", ""}, {"fr"}},
        {"duplicates_once", "", {"pt_BR:pt", "", "", "pt_PT"}, {"pt_BR", "pt", "pt_PT"}},
        {"empty_entries_skipped", "", {"::de::", "", "", ""}, {"de"}},
        {"path_like_entries_skipped", "", {"../../etc:de/x:de", "", "", ""}, {"de"}},
        {"request_overrides_environment", "pt_BR", {"de", "", "", "fr_FR"}, {"pt_BR", "pt"}},
        {"request_list", "fr:pt", {"de", "", "", ""}, {"fr", "pt"}},
        {"request_c", "C", {"de", "", "", ""}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CatalogueLanguages(c.request, c.environment), c.expected) << c.name;
}

} // namespace
