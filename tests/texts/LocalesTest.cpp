/*
 * Checks the program's texts for their wording, their exact bytes and the keys they are looked up
 * by. Several tests loop over the rows of Locales::AllTexts(), each a name and a getter, so a new
 * row is covered without a change here; texts with awkward bytes are also spelled out one by one.
 * The fixture sets LC_ALL to C before each test. The tests of translation then write a catalogue
 * for the language "zz" into a temporary folder and name both through SIVLO_LOCALE_DIR and
 * LANGUAGE before they call a getter.
 */
#include "texts/Locales.h"

#include "TextsTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Getter = Locales::Getter;

const std::vector<Locales::Text>& AllRows() { return Locales::AllTexts(); }

// Where two texts first differ, so that a failure names the byte.
std::string FirstDifference(const std::string& actual, const std::string& expected)
{
    // If one text is the beginning of the other, the result is the shorter one's length: "Edit"
    // against "Edit" with an ellipsis gives 4.
    std::size_t i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i])
        ++i;
    std::ostringstream out;
    out << "first difference at byte " << i << " (actual size " << actual.size() << ", expected "
        << expected.size() << ")";
    return out.str();
}

// Every test here runs in English with no catalogue in reach.
class LocalesTest : public ::testing::Test {
protected:
    void SetUp() override { environment_.Set("LC_ALL", "C"); }
    texts_test::ScopedLocaleEnvironment environment_;
};

TEST_F(LocalesTest, NamesAreUnique)
{
    // The insertion reports false for a name already in the set, so the failure message names the
    // duplicate itself.
    std::set<std::string> names;
    for (const auto& row : AllRows())
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
}

// The list of all texts and the header name the same getters: a getter
// declared without a definition in the list, or the other way round, fails.
TEST_F(LocalesTest, HeaderDeclaresExactlyTheListedGetters)
{
    // Reads the header as text while the test runs, so the source tree must be there at that time.
    std::ifstream header(SIVLO_TEST_DATA_DIR "/../../src/texts/Locales.h");
    ASSERT_TRUE(header) << "cannot read Locales.h";
    const std::string prefix = "std::string ";
    const std::string suffix = "(std::string_view language = {});";
    std::set<std::string> declared;
    for (std::string line; std::getline(header, line);) {
        // A declaration counts only if it stands on one line, starts in the first column and ends
        // exactly like the suffix; what is left between the two is the name. Changing the layout
        // or the parameter's name in the header makes getters look undeclared.
        if (line.starts_with(prefix) && line.ends_with(suffix))
            declared.insert(line.substr(prefix.size(), line.size() - prefix.size() - suffix.size()));
    }
    std::set<std::string> listed;
    for (const auto& row : AllRows())
        listed.insert(row.name);
    EXPECT_EQ(declared, listed);
    // Two empty sets would compare equal, so a lower bound shows that there really was something
    // to compare.
    EXPECT_GT(listed.size(), 200u);
}

TEST_F(LocalesTest, EveryTextIsThereInEnglish)
{
    for (const auto& row : AllRows()) {
        // The empty argument is the same as the getter's default language, so the environment
        // decides.
        const std::string text = row.getter({});
        EXPECT_FALSE(text.empty()) << row.name;
        // A zero byte inside the text would end it early wherever it is read as a C string.
        EXPECT_EQ(text.find('\0'), std::string::npos) << row.name;
    }
}

// A translation that maps every "Locales.<name>" key to a marker proves which
// key each getter asks for: the getter's own name, case kept.
TEST_F(LocalesTest, EveryKeyIsTheModuleNameAPointAndTheGetterName)
{
    // In a gettext catalogue the entry with the empty key is the header, so it is put in beside
    // the real texts.
    std::map<std::string, std::string> entries{{"", texts_test::kUtf8Header}};
    // Each marker holds its own row's name, so a getter that asks for another getter's key fails
    // with that other name in the message.
    for (const auto& row : AllRows())
        entries[std::string("Locales.") + row.name] = std::string("<") + row.name + ">";
    texts_test::TemporaryFolder folder;
    folder.WriteCatalogue("zz", texts_test::BuildMo(entries));
    environment_.Set("SIVLO_LOCALE_DIR", folder.path().string());
    environment_.Set("LANGUAGE", "zz");
    for (const auto& row : AllRows())
        EXPECT_EQ(row.getter({}), std::string("<") + row.name + ">") << row.name;
}

// The texts whose bytes are easiest to get wrong, spelled out byte by byte.
TEST_F(LocalesTest, TrapTexts)
{
    struct Trap {
        const char* name;
        Getter getter;
        std::string expected;
    };
    // Characters outside ASCII are written as UTF-8 bytes, E2 80 A6 being the ellipsis U+2026. A
    // hex escape runs on over any hex digits behind it, so a literal must be split if a digit or a
    // letter from a to f follows one. The comparison is exact, misspellings included: a corrected
    // wording in the program needs the same change here.
    const Trap traps[] = {
        {"doubled_ampersand_tool_button", &Locales::kMainWDFindTBBTN, "Find && Replace"},
        {"doubled_ampersand_window_menu", &Locales::kMenuWindowFind, "&Find && Replace"},
        {"doubled_ampersand_find_button", &Locales::kFindWDReplaceFindBUTTON, "Replace && Find"},
        {"single_ampersand_window_title", &Locales::kFindWDTITLE, "Find & Replace"},
        {"ellipsis_find_panel", &Locales::kMENUEditFindPanel, "Find && &Replace\xE2\x80\xA6"},
        {"ellipsis_open", &Locales::kMENUFileOpen, "&Open\xE2\x80\xA6"},
        {"ellipsis_page_setup", &Locales::kMENUFilePageSetup, "Page Set&up\xE2\x80\xA6"},
        {"ellipsis_print", &Locales::kMENUFilePrint, "&Print\xE2\x80\xA6"},
        {"ellipsis_save_as", &Locales::kMENUFileSaveAs, "Save &As\xE2\x80\xA6"},
        {"ellipsis_preferences", &Locales::kMENUPreferences, "Prefere&nces\xE2\x80\xA6"},
        {"ellipsis_edit_presets", &Locales::kMainWDPresetsEditPresetsTEXT, "Edit\xE2\x80\xA6"},
        {"ellipsis_between_quotes", &Locales::kMainWDCapitalizeSentencesEXPLANATION,
         "Capitalize the first word of each sentence (delimited by \".\" and ellipsis \"\xE2\x80\xA6\")."},
        {"leading_blank_copy_suffix", &Locales::kPresetsFileCopySuffix, " Copy"},
        {"trailing_blank_status", &Locales::kPrefWDStatusTEXT, "Status: "},
        {"typo_an_try_again", &Locales::kEditPresetWDAlreadyUsedEXPLANATION,
         "Please choose one that's not already used an try again."},
        {"typo_checking_require", &Locales::kPrefWDDescriptTEXT,
         "This application can check for updates at startup to let you take advantage of new and "
         "updated features. Checking require a network connection. No personal information about you "
         "is sent."},
        {"ignore_case_caption_of_match_case_box", &Locales::kMainWDMatchCaseCHECK, "Ignore case"},
        {"upside_down_name", &Locales::kMainWDupsideDownTEXT,
         "u\xCA\x8Dop \xC7\x9Dp\xC4\xB1sdn"},
        {"mirror_name", &Locales::kMainWDMirrorTEXT, "b\xC9\x98\xC9\xBFo\xC9\xBF\xC9\xBFiM"},
        {"placeholder_open", &Locales::kMainWDCantOpenTextFileEXPLANATION, "Check the read permissions on \"%1\"."},
        {"placeholder_preset_file", &Locales::kCommandActionStoragePresetCorruptedEXPLANATION,
         "Remove the \"%1\" file and restart Sivlo. You will lose this presets set."},
        {"upper_case_a_of_fix_all_menu", &Locales::kMENUEditFixAll, "Fix All"},
        {"lower_case_a_of_fix_all_filter", &Locales::kMainWDFixAllTEXT, "Fix all"},
    };
    for (const Trap& trap : traps) {
        const std::string actual = trap.getter({});
        EXPECT_EQ(actual, trap.expected) << trap.name << ": " << FirstDifference(actual, trap.expected);
    }
    // Sizes count bytes. The upside-down name has 11 characters, three of them two bytes long,
    // which makes 14; the mirrored one has 8, four of them two bytes long, which makes 12.
    EXPECT_EQ(Locales::kMainWDupsideDownTEXT({}).size(), 14u);
    EXPECT_EQ(Locales::kMainWDMirrorTEXT({}).size(), 12u);
}

// The texts that a caller joins with others keep their blanks; the captions
// are never trimmed, and only the credits hold line breaks.
TEST_F(LocalesTest, OnlyTheCreditsHoldLineBreaksOrTabs)
{
    for (const auto& row : AllRows()) {
        if (std::string_view(row.name) == "kAboutBoxWDcreditsTEXT")
            continue;
        const std::string text = row.getter({});
        EXPECT_EQ(text.find_first_of("\r\n\t"), std::string::npos) << row.name;
        EXPECT_EQ(text.find("..."), std::string::npos) << row.name << " uses three periods for an ellipsis";
    }
}

// Captions show "&&" as one "&". A lone "&" marks the keyboard letter of a
// menu bar caption, which has exactly one; no other caption holds one but the
// find window's title, which shows it as it stands.
TEST_F(LocalesTest, LoneAmpersandsMarkTheMenuBarLettersOnly)
{
    // These names begin like those of menu bar captions, but their texts carry no keyboard letter,
    // so they are held to zero lone ampersands.
    const std::set<std::string_view> actionMenu = {"kMENUEditFixAll", "kMENUSpecialInsertDate",
                                                   "kMENUSpecialInsertTime", "kMENUSpecialInsertDateAndTime"};
    for (const auto& row : AllRows()) {
        const std::string_view name(row.name);
        if (name == "kFindWDTITLE")
            continue;
        const bool menuBar = (name.starts_with("kMENU") || name.starts_with("kMenu")) && !actionMenu.contains(name);
        const std::string text = row.getter({});
        int lone = 0;
        // Steps by two so that a doubled ampersand is passed over as a unit. In "Find && &Replace"
        // the pair at 5 adds nothing, the search goes on at 7, and the ampersand at 8 is followed
        // by R and counts as one.
        for (std::size_t at = text.find('&'); at != std::string::npos; at = text.find('&', at + 2))
            lone += at + 1 < text.size() && text[at + 1] != '&' ? 1 : 0;
        EXPECT_EQ(lone, menuBar ? 1 : 0) << row.name << ": " << text;
    }
}

TEST_F(LocalesTest, CreditsLayout)
{
    const std::string credits = Locales::kAboutBoxWDcreditsTEXT({});
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        // For the last line the search returns npos, and substr() cuts the oversized length at the
        // end of the text, so the rest is added before the loop stops.
        const std::size_t end = credits.find('\r', start);
        lines.push_back(credits.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    EXPECT_EQ(credits.find('\n'), std::string::npos);
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[0], "-Sivlo %1");
    EXPECT_FALSE(lines[1].empty());
    EXPECT_FALSE(lines[2].empty());
    EXPECT_TRUE(lines[3].empty());
    EXPECT_TRUE(lines[4].empty());
    const char* headings[] = {"-Engineering", "-Human Interface Design", "-Testing", "-Special thanks to"};
    for (std::size_t block = 0; block < 4; ++block) {
        const std::size_t at = 5 + block * 3;
        EXPECT_EQ(lines[at], headings[block]);
        // Must stop the test when the line is empty, since its first character is read next.
        ASSERT_FALSE(lines[at + 1].empty());
        EXPECT_EQ(lines[at + 1][0], '\t') << headings[block];
        EXPECT_NE(lines[at + 1].find(", "), std::string::npos) << headings[block];
        if (block < 3) {
            EXPECT_TRUE(lines[at + 2].empty()) << headings[block];
        }
    }
    EXPECT_NE(credits.back(), '\r');
}

TEST_F(LocalesTest, MakerAddresses)
{
    const std::string site = Locales::kKorviaSiteURL({});
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(site.rfind("https://", 0), 0u) << site;
    EXPECT_EQ(site.back(), '/');
    // The site address ends in a slash, checked above, so the store's path is joined on without
    // one of its own.
    EXPECT_EQ(Locales::kKorviaStoreURL({}), site + "store/");
    // In English the site address is the maker's, which the manual's and
    // support's addresses start with in every language.
    EXPECT_EQ(site, Locales::kMakerSiteAddress);
}

// Equal English texts under different keys stay independent: translating one
// leaves the other in English.
TEST_F(LocalesTest, EqualTextsKeepTheirOwnKeys)
{
    // Only one key of each pair gets a translation. "Ignore case" is the English text of both
    // kMainWDMatchCaseCHECK and kFindWDIgnoreCaseCHK, so a lookup by the English text instead of
    // the key would translate both and fail the check on the second.
    texts_test::TemporaryFolder folder;
    folder.WriteCatalogue("zz", texts_test::BuildMo({{"", texts_test::kUtf8Header},
                                                     {"Locales.kMainWDMatchCaseCHECK", "Groß egal"},
                                                     {"Locales.kMENUEditFind", "&Suchen-Menü"}}));
    environment_.Set("SIVLO_LOCALE_DIR", folder.path().string());
    environment_.Set("LANGUAGE", "zz");
    EXPECT_EQ(Locales::kMainWDMatchCaseCHECK(), "Groß egal");
    EXPECT_EQ(Locales::kFindWDIgnoreCaseCHK(), "Ignore case");
    EXPECT_EQ(Locales::kMENUEditFind(), "&Suchen-Menü");
    EXPECT_EQ(Locales::kMENUEditFindQuick(), "&Find");
}

} // namespace
