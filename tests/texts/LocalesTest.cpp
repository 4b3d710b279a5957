#include "texts/Locales.h"

#include "TextsTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Getter = std::string (*)(std::string_view);

struct TextRow {
    const char* name;
    Getter getter;
    const char* english; // null: checked by a test of its own
};

#define ROW(name, english) {#name, &Locales::name, english}

const TextRow kFilterTexts[] = {
    ROW(kMainWDQuickCleanSECTION, "Quick clean:"),
    ROW(kMainWDFixSECTION, "Fix:"),
    ROW(kMainWDTransformSECTION, "Transform:"),
    ROW(kMainWDTextCaseSECTION, "Change case:"),
    ROW(kMainWDConvertSECTION, "Convert:"),
    ROW(kMainWDReverseSECTION, "Reverse:"),
    ROW(kMainWDFunSECTION, "Fun:"),
    ROW(kMainWDFixAllTEXT, "Fix all"),
    ROW(kMainWDFixParagraphsTEXT, "Fix paragraphs"),
    ROW(kMainWDFixParagraphsEXPLANATION,
        "Removes returns within a paragraph and removes multiple empty lines between paragraphs."),
    ROW(kMainWDFixSpacesTEXT, "Fix spaces"),
    ROW(kMainWDFixSpacesEXPLANATION,
        "Replaces multiple spaces with a single space and removes spaces at the beginning and at the end of a line."),
    ROW(kMainWDReplaceTabsWithSpacesTEXT, "Replace tabs with spaces"),
    ROW(kMainWDReplaceTabsWithSpacesEXPLANATION, "Replaces each tab with the specified number of spaces."),
    ROW(kMainWDReplaceSpacesWithTabsTEXT, "Replace spaces with tabs"),
    ROW(kMainWDReplaceSpacesWithTabsEXPLANATION,
        "Replaces the specified number of spaces with a single tab."),
    ROW(kMainWDRemoveQuotingCharactersTEXT, "Remove quoting characters"),
    ROW(kMainWDRemoveQuotingCharactersEXPLANATION,
        "Removes the quoting characters \">\" at the beginning of a line."),
    ROW(kMainWDAddQuotingCharactersTEXT, "Add quoting characters"),
    ROW(kMainWDAddQuotingCharactersEXPLANATION,
        "Adds the quoting characters \">\" at the beginning of a line."),
    ROW(kMainWDRemoveReturnsTEXT, "Remove returns"),
    ROW(kMainWDRemoveReturnsEXPLANATION, "Replaces each return with a single space."),
    ROW(kMainWDRemoveMultiReturnsTEXT, "Remove double returns"),
    ROW(kMainWDRemoveMultiReturnsEXPLANATION, "Replaces double returns with a single return."),
    ROW(kMainWDConvertSmartQuotesTEXT, "Convert to smart quotes"),
    ROW(kMainWDConvertSmartQuotesEXPLANATION, "Replaces straight quotes with curly quotes."),
    ROW(kMainWDConvertStraightQuotesTEXT, "Convert to straight quotes"),
    ROW(kMainWDConvertStraightQuotesEXPLANATION, "Replaces curly quotes with straight quotes."),
    ROW(kMainWDShiftTextRightTEXT, "Increase Indent"),
    ROW(kMainWDShiftTextRightEXPLANATION,
        "Adds the specified number of spaces before each line (delimited by line ending)."),
    ROW(kMainWDShiftTextLeftTEXT, "Decrease Indent"),
    ROW(kMainWDShiftTextLeftEXPLANATION,
        "Removes the specified number of spaces before each line (delimited by line ending)."),
    ROW(kMainWDSortLinesAscendingTEXT, "Sort lines ascending"),
    ROW(kMainWDSortLinesAscendingEXPLANATION,
        "Sort all the lines of the text (delimited by a line ending) using ascending order."),
    ROW(kMainWDSortLinesDescendingTEXT, "Sort lines descending"),
    ROW(kMainWDSortLinesDescendingEXPLANATION,
        "Sort all the lines of the text (delimited by a line ending) using descending order."),
    ROW(kMainWDRemoveDuplicateLinesTEXT, "Remove duplicate lines"),
    ROW(kMainWDRemoveDuplicateLinesEXPLANATION, "Keep only the first line between a group of equal lines."),
    ROW(kMainWDCapitalizeSentencesTEXT, "Sentence case"),
    ROW(kMainWDCapitalizeSentencesEXPLANATION,
        "Capitalize the first word of each sentence (delimited by \".\" and ellipsis \"\u2026\")."),
    ROW(kMainWDCapitalizeWordsTEXT, "Title Case"),
    ROW(kMainWDCapitalizeWordsEXPLANATION, "Capitalize each word."),
    ROW(kMainWDUppercaseTEXT, "UPPERCASE"),
    ROW(kMainWDLowercaseTEXT, "lowercase"),
    ROW(kMainWDRandomcaseTEXT, "RaNDom cASE"),
    ROW(kMainWDRandomCaseEXPLANATION, "Make letters randomly upper or lower case."),
    ROW(kMainWDLineBreaksMacTEXT, "Encode to Macintosh Line Endings"),
    ROW(kMainWDLineBreaksMacEXPLANATION, "Convert all line breaks to 'Carriage Return'."),
    ROW(kMainWDLineBreaksUnixTEXT, "Encode to Unix Line Endings"),
    ROW(kMainWDLineBreaksUnixEXPLANATION, "Convert all line breaks to 'Line Feed'."),
    ROW(kMainWDLineBreaksWinTEXT, "Encode to Windows Line Endings"),
    ROW(kMainWDLineBreaksWinEXPLANATION, "Convert all line breaks to 'Carriage Return'+'Line Feed'."),
    ROW(kMainWDRot13TEXT, "ROT-13"),
    ROW(kMainWDRot13EXPLANATION, "Rotates characters 13 positions in the alphabet."),
    ROW(kMainWDToEllipsisTEXT, "Three periods to ellipsis"),
    ROW(kMainWDToEllipsisEXPLANATION, "Replaces each chunk of three periods with one single ellipsis."),
    ROW(kMainWDFromEllipsisTEXT, "Ellipsis to three periods"),
    ROW(kMainWDFromEllipsisEXPLANATION, "Replaces each single ellipsis with three periods."),
    ROW(kMainWDEncodingMac2WinTEXT, "Mac to Windows Encoding"),
    ROW(kMainWDEncodingMac2WinEXPLANATION, "Converts MacOSRoman encoding to Windows Latin 1."),
    ROW(kMainWDEncodingWin2MacTEXT, "Windows to Mac Encoding"),
    ROW(kMainWDEncodingWin2MacEXPLANATION, "Converts Windows Latin 1 to MacOSRoman encoding."),
    ROW(kMainWDStripNonAsciiTEXT, "Strip non ASCII characters"),
    ROW(kMainWDStripNonAsciiEXPLANATION, "Removes all non ASCII characters from the text."),
    ROW(kMainWDReverseCharactersTEXT, "Reverse all text"),
    ROW(kMainWDReverseCharactersEXPLANATION, "Tavel Morun -> nuroM levaT"),
    ROW(kMainWDReverseEachWordTEXT, "Reverse each word"),
    ROW(kMainWDReverseEachWordEXPLANATION, "Tavel Morun -> levaT nuroM"),
    ROW(kMainWDReverseWordsTEXT, "Reverse words"),
    ROW(kMainWDReverseWordsEXPLANATION, "Tavel Morun -> Morun Tavel"),
    ROW(kMainWDupsideDownTEXT, "u\u028Dop \u01DDp\u0131sdn"),
    ROW(kMainWDUpsideDownEXPLANATION, "Make letters upside down."),
    ROW(kMainWDMirrorTEXT, "b\u0258\u027Fo\u027F\u027FiM"),
    ROW(kMainWDMirrorEXPLANATION, "Make letters mirrored."),
};

const TextRow kDocumentWindowTexts[] = {
    ROW(kMainWDTITLE, "Sivlo"),
    ROW(kMainWDActionsTAB, "Modify"),
    ROW(kMainWDReplaceTAB, "Replace"),
    ROW(kMainWDPresetsTAB, "Macros"),
    ROW(kMainWDBackTBBTN, "Back"),
    ROW(kMainWDForwardTBBTN, "Forward"),
    ROW(kMainWDPasteTBBTN, "Paste"),
    ROW(kMainWDPasteOverTBBTN, "Paste Over"),
    ROW(kMainWDCopyAllTBBTN, "Copy All"),
    ROW(kMainWDFindTBBTN, "Find && Replace"),
    ROW(kMainWDStatTBBTN, "Statistics"),
    ROW(kMainWDCleanClipboardTBBTN, "Fix clipboard"),
    ROW(kMainWDIconizeTBBTN, "Iconize"),
    ROW(kMainWDNewWindowTBBTN, "New Window"),
    ROW(kMainWDQuickSearchTBBTN, "Quick Search"),
    ROW(kMainWDReplaceTEXT, "Replace:"),
    ROW(kMainWDWithTEXT, "With:"),
    ROW(kMainWDWholeWordsOnlyCHECK, "Full word"),
    ROW(kMainWDRegExpCHECK, "Regular expression"),
    ROW(kMainWDMatchCaseCHECK, "Ignore case"),
    ROW(kMainWDReplaceApplyBTN, "Apply"),
    ROW(kMainWDActionPresetsTXT, "Macros for text modifying:"),
    ROW(kMainWDReplacePresetsTXT, "Macros for text replacing:"),
    ROW(kMainWDPresetsEditPresetsTEXT, "Edit\u2026"),
    ROW(kMainWDDragPasteTextModifyTEXT, "Paste or drag text here to modify."),
    ROW(kMainWDCantOpenTextFileMESSAGE, "Can't open text file."),
    ROW(kMainWDCantOpenTextFileEXPLANATION, "Check the read permissions on \"%1\"."),
    ROW(kMainWDCantCreateTextFileMESSAGE, "Can't create text file."),
    ROW(kMainWDCantCreateTextFileEXPLANATION,
        "Check that the file \"%1\" has write permissions and isn't locked."),
    ROW(kMainWDInvalidRegExPatternMESSAGE, "Invalid syntax on regular expression"),
    ROW(kMainWDInvalidRegExPatternEXPLANATION, "Please verify the search pattern syntax"),
};

const TextRow kMenuTexts[] = {
    ROW(kMENUFile, "File"),
    ROW(kMENUApple, "About Sivlo"),
    ROW(kMENUFileCheckForUpdates, "Check for Updates"),
    ROW(kMENUPreferences, "Preferences\u2026"),
    ROW(kMENUFileNewText, "New Window"),
    ROW(kMENUFileOpen, "Open\u2026"),
    ROW(kMENUFileClose, "Close Window"),
    ROW(kMENUFileSaveAs, "Save As\u2026"),
    ROW(kMENUFilePageSetup, "Page Setup\u2026"),
    ROW(kMENUFilePrint, "Print\u2026"),
    ROW(kMENUFileQuit, "Quit Sivlo"),
    ROW(kMENUEdit, "Edit"),
    ROW(kMENUEditUndo, "Undo"),
    ROW(kMENUEditRedo, "Redo"),
    ROW(kMENUEditCut, "Cut"),
    ROW(kMENUEditCopy, "Copy"),
    ROW(kMENUEditPaste, "Paste"),
    ROW(kMENUEditClear, "Clear"),
    ROW(kMENUEditSelectAll, "Select All"),
    ROW(kMENUEditFind, "Find"),
    ROW(kMENUEditFindQuick, "Find"),
    ROW(kMENUEditFindPanel, "Find && Replace\u2026"),
    ROW(kMENUEditFindNext, "Find Next"),
    ROW(kMENUEditFindPrevious, "Find Previous"),
    ROW(kMENUEditFindUseSelection, "Use Selection for Find"),
    ROW(kMENUEditFindScrollToSelection, "Scroll to Selection"),
    ROW(kMENUView, "View"),
    ROW(kMENUViewBigger, "Bigger Text"),
    ROW(kMENUViewSmaller, "Smaller Text"),
    ROW(kMENUViewDefault, "Default Text Size"),
    ROW(kMENUHistory, "History"),
    ROW(kMENUHistoryBack, "Back"),
    ROW(kMENUHistoryForward, "Forward"),
    ROW(kMENUWindow, "Window"),
    ROW(kMENUWindowMinimize, "Minimize"),
    ROW(kMENUWindowIconize, "Iconize"),
    ROW(kMENUWindowZoom, "Zoom"),
    ROW(kMenuWindowFind, "Find && Replace"),
    ROW(kMENUWindowBringAllToFront, "Bring All to Front"),
    ROW(kMENUHelp, "Help"),
    ROW(kMENUHelpOnlineManual, "Sivlo Help"),
    ROW(kMENUHelpOnlineSupport, "Sivlo Support"),
    ROW(kMenuLicense, "License Agreement"),
    ROW(kMenuHelpAcknowledgements, "Acknowledgements"),
    ROW(kMENUHelpVisitKorvia, "Korvia Site"),
    ROW(kMENUEditFixAll, "Fix All"),
    ROW(kMENUSpecialInsertDate, "Insert Date"),
    ROW(kMENUSpecialInsertTime, "Insert Time"),
    ROW(kMENUSpecialInsertDateAndTime, "Insert Date and Time"),
};

const TextRow kPreferencesWindowTexts[] = {
    ROW(kPrefWDGeneralGRP, "General"),
    ROW(kPrefWDTextOptionsGRP, "Text"),
    ROW(kPrefWDTimeDateGRP, "Time and Date"),
    ROW(kPrefWDVersionCheckGRP, "Updates"),
    ROW(kPrefWDAllowCHK, "Check for updates at startup"),
    ROW(kPrefWDDescriptTEXT,
        "This application can check for updates at startup to let you take advantage of new and updated features. Checking require a network connection. No personal information about you is sent."),
    ROW(kPrefWDCheckBTN, "Check Now"),
    ROW(kPrefWDStatusTEXT, "Status: "),
    ROW(kPrefWDLastCheckTEXT, "version checking was last run at"),
    ROW(kPrefWDLastCheckPrefixTEXT, "on"),
    ROW(kPrefWDNeverUpdatedTEXT, "never run."),
    ROW(kPrefWDNoUpdateServiceTEXT, "no update service is installed, so no check ran."),
    ROW(kPrefWDShowTextAsTEXT, "Show text as:"),
    ROW(kPrefWDShowTextSizeTEXT, "Size:"),
    ROW(kPrefWDDateFormat, "Current date format:"),
    ROW(kPrefWDDateFormatRADIO_0, "Short"),
    ROW(kPrefWDDateFormatRADIO_1, "Abbreviated"),
    ROW(kPrefWDDateFormatRADIO_2, "Long"),
    ROW(kPrefWDTimeFormat, "Current time format:"),
    ROW(kPrefWDTimeFormatRADIO_0, "Short"),
    ROW(kPrefWDTimeFormatRADIO_1, "Long"),
    ROW(kPrefWDNewSessionsOpenWindowWithTEXT, "New sessions open:"),
    ROW(kPrefWDNewSessionRADIO_0, "Previous windows"),
    ROW(kPrefWDNewSessionRADIO_1, "Empty window"),
    ROW(kPrefWDNewSessionRADIO_2, "Window with Clipboard content"),
    ROW(kPrefWDUndoLevelsTEXT, "Undo levels:"),
    ROW(kPrefWDSpacesShiftActionTEXT, "Spaces for Indent action:"),
    ROW(kPrefWDSpacesReplaceTabActionTEXT, "Spaces for Replace Tabs action:"),
    ROW(kPrefWDIconizeAtStartupCHK, "Iconize at startup"),
    ROW(kPrefWDSoundEffectsCHK, "Enable sound effects on the Iconized Window"),
    ROW(kPrefWDActionGRP, "Action"),
};

const TextRow kSmallWindowTexts[] = {
    ROW(kStatWDTITLE, "Statistics"),
    ROW(kFindWDTITLE, "Find & Replace"),
    ROW(kFindWDFindTEXT, "Find:"),
    ROW(kFindWDReplaceWithTEXT, "Replace with:"),
    ROW(kFindWDWholeWordsOnlyCHECK, "Find whole words only"),
    ROW(kFindWDIgnoreCaseCHK, "Ignore case"),
    ROW(kFindWDRegularExpressionsCHK, "Regular expressions"),
    ROW(kFindWDEntireTextRADIO, "Entire Text"),
    ROW(kFindWDSelectionRADIO, "Selection"),
    ROW(kFindWDReplaceAllBUTTON, "Replace All"),
    ROW(kFindWDReplaceBUTTON, "Replace"),
    ROW(kFindWDReplaceFindBUTTON, "Replace && Find"),
    ROW(kFindWDPreviousBUTTON, "Previous"),
    ROW(kFindWDNextBUTTON, "Next"),
    ROW(kStatWDCharactersTEXT, "Characters:"),
    ROW(kStatWDSpacesTEXT, "Spaces:"),
    ROW(kStatWDWordsTEXT, "Words:"),
    ROW(kStatWDLinesTEXT, "Lines:"),
    ROW(kStatWDCharactersTEXTRiga, "Avg. characters per line:"),
    ROW(kStatWDSpacesTEXTRiga, "Avg. spaces per line:"),
    ROW(kStatWDWordsTEXTRiga, "Avg. words per line:"),
    ROW(kStatWDReadingTimeTotalTEXT, "Total reading time:"),
    ROW(kStatWDReadingTimeCursorTEXT, "Cursor reading time:"),
    ROW(kStatWDReadingTimeSelectionTEXT, "Selection reading time:"),
    ROW(kStatWDReadingSpeedTEXT, "Reading speed (wpm):"),
    ROW(kStatWDWordCountLABEL, "Words frequency"),
    ROW(kStatWDSingleInstancesLABEL, "single instances are not listed"),
    ROW(kStatWDUpdatingLABEL, "updating"),
    ROW(kIconizeWDFixClipTEXT, "Fix Clipboard Text"),
    ROW(kIconizeWDStripStyleTEXT, "Strip Clipboard Style"),
};

const TextRow kPresetTexts[] = {
    ROW(kEditPresetsWDAddBTN, "Add"),
    ROW(kEditPresetsWDEditBTN, "Edit"),
    ROW(kEditPresetsWDDuplicateBTN, "Duplicate"),
    ROW(kEditPresetsWDRemoveBTN, "Remove"),
    ROW(kEditPresetsWDDoneBTN, "Done"),
    ROW(kEditPresetWindowPresetName, "Macro name:"),
    ROW(kEditPresetWindowOK, "OK"),
    ROW(kEditPresetWindowCancel, "Cancel"),
    ROW(kEditPresetWDAlreadyUsedMESSAGE, "There is another preset with that name."),
    ROW(kEditPresetWDAlreadyUsedEXPLANATION, "Please choose one that's not already used an try again."),
    ROW(kEditReplacePresetWDReplaceTEXT, "Replace:"),
    ROW(kEditReplacePresetWDWithTEXT, "with:"),
    ROW(kEditReplacePresetWDRegularExpressionCHK, "Regular Expression"),
    ROW(kEditReplacePresetWDMatchCaseCHK, "Match case"),
    ROW(kEditReplacePresetWDNewReplaceBTN, "Add New"),
    ROW(kPresetsFileCopySuffix, " Copy"),
    ROW(kCommandActionStoragePresetCorruptedMESSAGE, "Your Command Presets file seems to be corrupted."),
    ROW(kCommandActionStoragePresetCorruptedEXPLANATION,
        "Remove the \"%1\" file and restart Sivlo. You will lose this presets set."),
    ROW(kReplaceTextActionRegExError, "Modify aborted."),
    ROW(kReplaceTextActionRegExExplanation,
        "There is a syntax error in the search pattern \"%1\" of the preset. Please correct it and try again."),
    ROW(kReplaceTextActionRegExTooComplex,
        "The search pattern \"%1\" of the preset is too complex for this text. Please simplify it and try again."),
};

const TextRow kOtherTexts[] = {
    ROW(kAboutBoxWDTITLE, "About Sivlo"),
    ROW(kAboutBoxWDcreditsTEXT, nullptr),
    ROW(kLicenseWindowTitle, "License Agreement"),
    ROW(kLicenseWindowCloseBTN, "Close"),
    ROW(kAcknowledgementsWindowTitle, "Acknowledgements"),
    ROW(kAcknowledgementsWindowCloseBTN, "Close"),
    ROW(kAppEventsDockCollectSelectedText, "Collect Selected Text"),
    ROW(kUntitledTextFileName, "Untitled.txt"),
    ROW(kKorviaSiteURL, nullptr),
    ROW(kKorviaStoreURL, nullptr),
};
#undef ROW

struct Area {
    const char* name;
    const TextRow* begin;
    const TextRow* end;
    std::size_t expectedCount;
};

const Area kAreas[] = {
    {"filters", std::begin(kFilterTexts), std::end(kFilterTexts), 74},
    {"document window", std::begin(kDocumentWindowTexts), std::end(kDocumentWindowTexts), 31},
    {"menus", std::begin(kMenuTexts), std::end(kMenuTexts), 49},
    {"preferences window", std::begin(kPreferencesWindowTexts), std::end(kPreferencesWindowTexts), 31},
    {"find, statistics and drop windows", std::begin(kSmallWindowTexts), std::end(kSmallWindowTexts), 30},
    {"presets", std::begin(kPresetTexts), std::end(kPresetTexts), 21},
    {"about box and others", std::begin(kOtherTexts), std::end(kOtherTexts), 10},
};

std::vector<TextRow> AllRows()
{
    std::vector<TextRow> rows;
    for (const Area& area : kAreas)
        rows.insert(rows.end(), area.begin, area.end);
    return rows;
}

// Where two texts first differ, so that a failure names the byte.
std::string FirstDifference(const std::string& actual, const std::string& expected)
{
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

TEST_F(LocalesTest, EachAreaHasItsCountOfTexts)
{
    std::size_t total = 0;
    for (const Area& area : kAreas) {
        EXPECT_EQ(static_cast<std::size_t>(area.end - area.begin), area.expectedCount) << area.name;
        total += static_cast<std::size_t>(area.end - area.begin);
    }
    EXPECT_EQ(total, 246u);
}

TEST_F(LocalesTest, NamesAreUnique)
{
    std::set<std::string> names;
    for (const TextRow& row : AllRows())
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
}

// The table above and the header must name the same getters: a getter added to
// the header without a row here, or the other way round, fails.
TEST_F(LocalesTest, HeaderDeclaresExactlyTheTableGetters)
{
    std::ifstream header(SIVLO_TEST_DATA_DIR "/../../src/texts/Locales.h");
    ASSERT_TRUE(header) << "cannot read Locales.h";
    std::stringstream content;
    content << header.rdbuf();
    const std::string text = content.str();
    const std::regex declaration(R"(std::string (k\w+)\(std::string_view language = \{\}\);)");
    std::set<std::string> declared;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), declaration); it != std::sregex_iterator(); ++it)
        declared.insert((*it)[1]);
    std::set<std::string> listed;
    for (const TextRow& row : AllRows())
        listed.insert(row.name);
    EXPECT_EQ(declared, listed);
    EXPECT_EQ(declared.size(), 246u);
}

TEST_F(LocalesTest, WithoutTranslationEveryGetterReturnsItsEnglishText)
{
    for (const TextRow& row : AllRows()) {
        if (row.english == nullptr)
            continue;
        const std::string actual = row.getter({});
        EXPECT_EQ(actual, row.english) << row.name << ": " << FirstDifference(actual, row.english);
    }
}

// A translation that maps every "Locales.<name>" key to a marker proves which
// key each getter asks for: the getter's own name, case kept.
TEST_F(LocalesTest, EveryKeyIsTheModuleNameAPointAndTheGetterName)
{
    std::map<std::string, std::string> entries{{"", texts_test::kUtf8Header}};
    for (const TextRow& row : AllRows())
        entries[std::string("Locales.") + row.name] = std::string("<") + row.name + ">";
    texts_test::TemporaryFolder folder;
    folder.WriteCatalogue("zz", texts_test::BuildMo(entries));
    environment_.Set("SIVLO_LOCALE_DIR", folder.path().string());
    environment_.Set("LANGUAGE", "zz");
    for (const TextRow& row : AllRows())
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
    const Trap traps[] = {
        {"doubled_ampersand_tool_button", &Locales::kMainWDFindTBBTN, "Find && Replace"},
        {"doubled_ampersand_window_menu", &Locales::kMenuWindowFind, "Find && Replace"},
        {"doubled_ampersand_find_button", &Locales::kFindWDReplaceFindBUTTON, "Replace && Find"},
        {"single_ampersand_window_title", &Locales::kFindWDTITLE, "Find & Replace"},
        {"ellipsis_find_panel", &Locales::kMENUEditFindPanel, "Find && Replace\xE2\x80\xA6"},
        {"ellipsis_open", &Locales::kMENUFileOpen, "Open\xE2\x80\xA6"},
        {"ellipsis_page_setup", &Locales::kMENUFilePageSetup, "Page Setup\xE2\x80\xA6"},
        {"ellipsis_print", &Locales::kMENUFilePrint, "Print\xE2\x80\xA6"},
        {"ellipsis_save_as", &Locales::kMENUFileSaveAs, "Save As\xE2\x80\xA6"},
        {"ellipsis_preferences", &Locales::kMENUPreferences, "Preferences\xE2\x80\xA6"},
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
    EXPECT_EQ(Locales::kMainWDupsideDownTEXT({}).size(), 14u);
    EXPECT_EQ(Locales::kMainWDMirrorTEXT({}).size(), 12u);
}

// The texts that a caller joins with others keep their blanks; the captions
// are never trimmed, and only the credits hold line breaks.
TEST_F(LocalesTest, OnlyTheCreditsHoldLineBreaksOrTabs)
{
    for (const TextRow& row : AllRows()) {
        if (std::string_view(row.name) == "kAboutBoxWDcreditsTEXT")
            continue;
        const std::string text = row.getter({});
        EXPECT_EQ(text.find_first_of("\r\n\t"), std::string::npos) << row.name;
        EXPECT_EQ(text.find("..."), std::string::npos) << row.name << " uses three periods for an ellipsis";
    }
}

// Captions show "&&" as one "&", so a caption never holds a lone "&"; only the
// find window's title does, and shows it as it stands.
TEST_F(LocalesTest, CaptionsHoldOnlyDoubledAmpersands)
{
    for (const TextRow& row : AllRows()) {
        if (std::string_view(row.name) == "kFindWDTITLE")
            continue;
        const std::string text = row.getter({});
        for (std::size_t at = text.find('&'); at != std::string::npos; at = text.find('&', at + 2))
            EXPECT_TRUE(at + 1 < text.size() && text[at + 1] == '&') << row.name;
    }
}

TEST_F(LocalesTest, CreditsLayout)
{
    const std::string credits = Locales::kAboutBoxWDcreditsTEXT({});
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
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
    EXPECT_EQ(site.rfind("https://", 0), 0u) << site;
    EXPECT_EQ(site.back(), '/');
    EXPECT_EQ(Locales::kKorviaStoreURL({}), site + "store/");
}

// Equal English texts under different keys stay independent: translating one
// leaves the other in English.
TEST_F(LocalesTest, EqualTextsKeepTheirOwnKeys)
{
    texts_test::TemporaryFolder folder;
    folder.WriteCatalogue("zz", texts_test::BuildMo({{"", texts_test::kUtf8Header},
                                                     {"Locales.kMainWDBackTBBTN", "Zurück-Knopf"},
                                                     {"Locales.kMENUEditFind", "Suchen-Menü"}}));
    environment_.Set("SIVLO_LOCALE_DIR", folder.path().string());
    environment_.Set("LANGUAGE", "zz");
    EXPECT_EQ(Locales::kMainWDBackTBBTN(), "Zurück-Knopf");
    EXPECT_EQ(Locales::kMENUHistoryBack(), "Back");
    EXPECT_EQ(Locales::kMENUEditFind(), "Suchen-Menü");
    EXPECT_EQ(Locales::kMENUEditFindQuick(), "Find");
}

} // namespace
