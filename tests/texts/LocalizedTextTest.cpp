/*
 * Checks that a text key becomes the right translation, from environment variables through
 * catalogue files on disk to the returned string, with English as the answer when no candidate has
 * a text. The fixture owns the environment: tests set the catalogue folder and the language
 * through it, and each such call makes the lookup forget what it had read. One test calls the
 * lookup directly with a table of settings; the others go through the getters in Locales, with the
 * compiled catalogues or with files they build. The last runs eight threads against a lookup that
 * has loaded nothing.
 */
#include "texts/Locales.h"
#include "texts/LocalizedText.h"

#include "TextsTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

// The catalogues compiled at build time from translations/*.po: German,
// Portuguese and Brazilian Portuguese, each with a few texts.
const std::string kCompiledCatalogues = SIVLO_TEST_LOCALE_DIR;

// GoogleTest builds a new fixture for each test, so the variables are cleared before a body runs
// and put back after it, even when an assertion fails.
class LookupTest : public ::testing::Test {
protected:
    texts_test::ScopedLocaleEnvironment environment_;
};

TEST_F(LookupTest, CompiledTranslations)
{
    struct Case {
        const char* name;
        const char* language; // LANGUAGE
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* key;
        const char* english;
        const char* expected;
    };
    // The rows fix the order of precedence. In lc_all_before_lang, LC_ALL gives fr_FR and hides
    // LANG's de_DE; there is no French catalogue, so the answer is English, not German. In
    // pt_BR_falls_back_to_pt the regional catalogue lacks the key, and the search moves on for
    // that key alone to pt, which has "Sair do Sivlo".
    const Case cases[] = {
        {"translated_through_language_list", "de", "", "", "", "Locales.kMainWDTITLE", "Sivlo", "Sivlo (Deutsch)"},
        {"key_missing_from_catalogue", "de", "", "", "", "Locales.kMENUFileQuit", "Quit Sivlo", "Quit Sivlo"},
        {"untranslated_entry_keeps_english", "de", "", "", "", "Locales.kMainWDFixAllTEXT", "Fix all", "Fix all"},
        {"fuzzy_entry_keeps_english", "de", "", "", "", "Locales.kMainWDMirrorTEXT", "bɘɿoɿɿiM", "bɘɿoɿɿiM"},
        {"doubled_ampersand_kept", "de", "", "", "", "Locales.kMainWDFindTBBTN", "Find && Replace",
         "Suchen && Ersetzen"},
        {"ellipsis_kept", "de", "", "", "", "Locales.kMENUPreferences", "Preferences…", "Einstellungen…"},
        {"trailing_blank_kept", "de", "", "", "", "Locales.kPrefWDStatusTEXT", "Status: ", "Status: "},
        {"error_window_module", "de", "", "", "", "KorviaDebugLocalizable.kErrorWD_closeBTN", "Close", "Schließen"},
        {"no_catalogue_for_language", "fr", "", "", "", "Locales.kMainWDTITLE", "Sivlo", "Sivlo"},
        {"next_language_of_list", "fr:de", "", "", "", "Locales.kMainWDTITLE", "Sivlo", "Sivlo (Deutsch)"},
        {"english_first_in_list", "en_GB:de", "", "", "", "Locales.kMainWDTITLE", "Sivlo", "Sivlo"},
        {"lc_all", "", "de_DE.UTF-8", "", "", "Locales.kMainWDTITLE", "Sivlo", "Sivlo (Deutsch)"},
        {"lc_messages", "", "", "de_CH.UTF-8", "", "Locales.kMainWDTITLE", "Sivlo", "Sivlo (Deutsch)"},
        {"lang", "", "", "", "de_AT.UTF-8", "Locales.kMainWDTITLE", "Sivlo", "Sivlo (Deutsch)"},
        {"lc_all_before_lang", "", "fr_FR.UTF-8", "", "de_DE.UTF-8", "Locales.kMainWDTITLE", "Sivlo", "Sivlo"},
        {"c_locale_is_english", "", "C.UTF-8", "", "de_DE.UTF-8", "Locales.kMainWDTITLE", "Sivlo", "Sivlo"},
        {"posix_locale_is_english", "", "", "", "POSIX", "Locales.kMainWDTITLE", "Sivlo", "Sivlo"},
        {"language_list_before_c_locale", "de", "C.UTF-8", "", "", "Locales.kMainWDTITLE", "Sivlo", "Sivlo (Deutsch)"},
        {"nothing_set", "", "", "", "", "Locales.kMainWDTITLE", "Sivlo", "Sivlo"},
        {"pt_BR_own_text", "pt_BR", "", "", "", "Locales.kMainWDTITLE", "Sivlo", "Sivlo (Brasil)"},
        {"pt_BR_falls_back_to_pt", "pt_BR", "", "", "", "Locales.kMENUFileQuit", "Quit Sivlo", "Sair do Sivlo"},
        {"pt_BR_and_pt_lack_key", "pt_BR", "", "", "", "Locales.kMENUFileOpen", "Open…", "Open…"},
        {"pt_PT_uses_pt", "", "", "", "pt_PT.UTF-8", "Locales.kMainWDTITLE", "Sivlo", "Sivlo (português)"},
        {"codeset_and_modifier_dropped", "", "", "", "pt_BR.UTF-8@nova", "Locales.kMainWDTITLE", "Sivlo",
         "Sivlo (Brasil)"},
        {"folder_names_are_not_paths", "../de", "", "", "", "Locales.kMainWDTITLE", "Sivlo", "Sivlo"},
    };
    for (const Case& c : cases) {
        // All five variables are set in each row, and an empty value unsets one; otherwise a row
        // would inherit the language of the row before it.
        environment_.Set("SIVLO_LOCALE_DIR", kCompiledCatalogues);
        environment_.Set("LANGUAGE", c.language);
        environment_.Set("LC_ALL", c.lcAll);
        environment_.Set("LC_MESSAGES", c.lcMessages);
        environment_.Set("LANG", c.lang);
        EXPECT_EQ(LookupLocalizedText(c.key, c.english, {}), c.expected) << c.name;
    }
}

TEST_F(LookupTest, GettersAnswerInTheUserLanguage)
{
    environment_.Set("SIVLO_LOCALE_DIR", kCompiledCatalogues);
    environment_.Set("LANGUAGE", "de");
    EXPECT_EQ(Locales::kMainWDTITLE(), "Sivlo (Deutsch)");
    EXPECT_EQ(Locales::kMainWDFixSpacesTEXT(), "Leerzeichen korrigieren");
    EXPECT_EQ(Locales::kMainWDupsideDownTEXT(), "uǝʇıǝʞ ɟnɐ ʞdoʞ");
    // Same filter, other key: its help text has an upper-case "U" and no translation.
    EXPECT_EQ(Locales::kMainWDUpsideDownEXPLANATION(), "Make letters upside down.");
    // The German catalogue has no entry for this key, so the getter's own English comes back, with
    // an ampersand that the direct lookup above did not pass.
    EXPECT_EQ(Locales::kMENUFileQuit(), "&Quit Sivlo");
}

TEST_F(LookupTest, LanguageArgumentOverridesTheUser)
{
    environment_.Set("SIVLO_LOCALE_DIR", kCompiledCatalogues);
    environment_.Set("LANGUAGE", "de");
    EXPECT_EQ(Locales::kMainWDTITLE("pt_BR"), "Sivlo (Brasil)");
    EXPECT_EQ(Locales::kMENUFileQuit("pt_BR"), "Sair do Sivlo");
    // "C" asks for the untranslated text and does not fall through to LANGUAGE, which still says
    // de.
    EXPECT_EQ(Locales::kMainWDTITLE("C"), "Sivlo");
    EXPECT_EQ(Locales::kMainWDTITLE("fr:pt"), "Sivlo (português)");
    // The user's own language is untouched by a request for another.
    EXPECT_EQ(Locales::kMainWDTITLE(), "Sivlo (Deutsch)");
}

TEST_F(LookupTest, NoCatalogueFolderGivesEnglish)
{
    texts_test::TemporaryFolder empty;
    environment_.Set("SIVLO_LOCALE_DIR", empty.path().string());
    environment_.Set("LANGUAGE", "de");
    EXPECT_EQ(Locales::kMainWDTITLE(), "Sivlo");
    environment_.Set("SIVLO_LOCALE_DIR", (empty.path() / "missing").string());
    EXPECT_EQ(Locales::kMainWDTITLE(), "Sivlo");
}

// A damaged catalogue is passed over as if absent: the next candidate answers.
TEST_F(LookupTest, DamagedCatalogueIsIgnored)
{
    // The translations end the file in key order, so the cut takes "Kaputt" with its NUL (7 bytes)
    // and the last 3 bytes of the header entry, while the tables keep the old lengths.
    std::string damaged = texts_test::BuildMo({{"", texts_test::kUtf8Header}, {"Locales.kMainWDTITLE", "Kaputt"}});
    damaged.resize(damaged.size() - 10); // the last translation now runs past the end
    texts_test::TemporaryFolder folder;
    folder.WriteCatalogue("pt_BR", damaged);
    folder.WriteCatalogue("pt", texts_test::BuildMo({{"", texts_test::kUtf8Header}, {"Locales.kMainWDTITLE", "Inteiro"}}));
    // These 22 bytes are fewer than the 28 of a header, and de has no further candidate, so
    // English is left.
    folder.WriteCatalogue("de", "not a catalogue at all");
    environment_.Set("SIVLO_LOCALE_DIR", folder.path().string());

    environment_.Set("LANGUAGE", "pt_BR");
    EXPECT_EQ(Locales::kMainWDTITLE(), "Inteiro");
    environment_.Set("LANGUAGE", "de");
    EXPECT_EQ(Locales::kMainWDTITLE(), "Sivlo");
}

// A translation may hold any bytes of UTF-8 text, carriage returns and a
// trailing blank included; it is handed out unchanged.
TEST_F(LookupTest, TranslationIsReturnedByteForByte)
{
    const std::string text = " Zeile eins\rZeile zwei\t„😀“ ";
    texts_test::TemporaryFolder folder;
    folder.WriteCatalogue("de", texts_test::BuildMo({{"", texts_test::kUtf8Header}, {"Locales.kAboutBoxWDcreditsTEXT", text}}));
    environment_.Set("SIVLO_LOCALE_DIR", folder.path().string());
    environment_.Set("LANGUAGE", "de");
    EXPECT_EQ(Locales::kAboutBoxWDcreditsTEXT(), text);
}

// The statistics threads fetch texts while the window does: many threads at
// once, starting together so that the first loading of the catalogues races.
TEST_F(LookupTest, CallsFromManyThreadsAtOnce)
{
    // Set before any thread starts: changing the environment while others read it is a data race,
    // and Set also empties the lookup, so the threads find nothing loaded.
    environment_.Set("SIVLO_LOCALE_DIR", kCompiledCatalogues);
    environment_.Set("LANGUAGE", "pt_BR");
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&start, &wrong, t] {
            start.arrive_and_wait();
            for (int i = 0; i < 300; ++i) {
                if (Locales::kMainWDTITLE() != "Sivlo (Brasil)")
                    ++wrong;
                if (Locales::kMENUFileQuit() != "Sair do Sivlo")
                    ++wrong;
                if (Locales::kStatWDUpdatingLABEL() != "updating")
                    ++wrong;
                // Threads 0, 2, 4 and 6 also ask for German, so that explicit requests and the
                // user's language are served side by side.
                if (t % 2 == 0 && Locales::kMainWDTITLE("de") != "Sivlo (Deutsch)")
                    ++wrong;
            }
        });
    }
    // The threads hold references to `start` and `wrong`, so they must end before these go out of
    // scope and before the count is read.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
