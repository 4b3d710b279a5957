/*
 * Defines the program's interface texts and a list through which they can be walked. A
 * SIVLO_LOCALE line expands to two things: a getter that calls LookupLocalizedText with its key,
 * English default and language, and a constant object whose constructor enters that getter in the
 * list at start-up. AllTexts hands the same list out read-only, in the order of the lines below,
 * so moving a line also moves its entry. The list is complete only once this file's static objects
 * are built; start-up code in another file may see it empty or partly filled.
 */
#include "texts/Locales.h"

#include "texts/LocalizedText.h"

#include <string_view>
#include <vector>

namespace {

// Gives the Entered constructors and AllTexts the same list. It stays in the unnamed namespace
// because the reference returned here can be written to, while code outside gets the list through
// AllTexts as const.
std::vector<Locales::Text>& AllTextsInOrder()
{
    // Being local to the function, the vector is built on the first call, whoever makes it. The
    // first Entered object therefore finds it ready, and so does a static object of another file
    // that calls AllTexts earlier; at namespace scope, that caller could reach a vector not yet
    // constructed.
    static std::vector<Locales::Text> texts;
    // Returned by reference, since a copy would take the new entry and then be thrown away. Adding
    // an entry may move the vector's storage, so a pointer or reference to an element should not
    // be kept while start-up is still filling the list.
    return texts;
}

// Enters one getter in AllTexts, at start-up, in the order of this file.
struct Entered {
    // The line for kMainWDFixSECTION, for instance, makes an object called
    // kMainWDFixSECTIONEntered, which adds the name "kMainWDFixSECTION" and the getter's address
    // as the second entry, after kMainWDQuickCleanSECTION. The name is entered without the
    // "Locales." prefix that the lookup key carries. It comes from a string literal, which lasts
    // as long as the program does. The getter is only noted here, not called, so no text is looked
    // up and no language chosen at this point. Repeated names need no check: a second getter of
    // the same name would not compile.
    Entered(const char* name, Locales::Getter getter) { AllTextsInOrder().push_back({name, getter}); }
};

} // namespace

// Each getter looks itself up under "Locales." and its own name: spelling the
// key from the name leaves no room for the two to drift apart.
#define SIVLO_LOCALE(name, englishDefault)                                                 \
    std::string name(std::string_view language)                                            \
    {                                                                                      \
        return LookupLocalizedText("Locales." #name, englishDefault, language);            \
    }                                                                                      \
    const Entered name##Entered(#name, &name);

namespace {

// The About box credits: lines separated by one carriage return, none after the
// last. A line starting with "-" is a heading, one starting with a tab an
// indented line of names, an empty line a gap; "%1" becomes the version.
constexpr std::string_view kCreditsInEnglish = "-Sivlo %1\r"
                                               "Copyright © Korvia.\r"
                                               "All rights reserved.\r"
                                               "\r"
                                               "\r"
                                               "-Engineering\r"
                                               "\tTavel Morun, Ilse Varga\r"
                                               "\r"
                                               "-Human Interface Design\r"
                                               "\tNadia Okoro, Tavel Morun\r"
                                               "\r"
                                               "-Testing\r"
                                               "\tPiet Lindqvist, Mara Ostheim\r"
                                               "\r"
                                               "-Special thanks to\r"
                                               "\tLena Aubry, Jonas Feld";

} // namespace

namespace Locales {

// The filter list: section headings, top to bottom.
SIVLO_LOCALE(kMainWDQuickCleanSECTION, "Quick clean:")
SIVLO_LOCALE(kMainWDFixSECTION, "Fix:")
SIVLO_LOCALE(kMainWDTransformSECTION, "Transform:")
SIVLO_LOCALE(kMainWDTextCaseSECTION, "Change case:")
SIVLO_LOCALE(kMainWDConvertSECTION, "Convert:")
SIVLO_LOCALE(kMainWDReverseSECTION, "Reverse:")
SIVLO_LOCALE(kMainWDFunSECTION, "Fun:")

// The filter list: each filter's name (TEXT) and help text (EXPLANATION), in
// list order. The upside-down and mirror names are written in Unicode letters.
SIVLO_LOCALE(kMainWDFixAllTEXT, "Fix all")
SIVLO_LOCALE(kMainWDFixParagraphsTEXT, "Fix paragraphs")
SIVLO_LOCALE(kMainWDFixParagraphsEXPLANATION,
             "Removes returns within a paragraph and removes multiple empty lines between "
             "paragraphs.")
SIVLO_LOCALE(kMainWDFixSpacesTEXT, "Fix spaces")
SIVLO_LOCALE(kMainWDFixSpacesEXPLANATION,
             "Replaces multiple spaces with a single space and removes spaces at the "
             "beginning and at the end of a line.")
SIVLO_LOCALE(kMainWDReplaceTabsWithSpacesTEXT, "Replace tabs with spaces")
SIVLO_LOCALE(kMainWDReplaceTabsWithSpacesEXPLANATION,
             "Replaces each tab with the specified number of spaces.")
SIVLO_LOCALE(kMainWDReplaceSpacesWithTabsTEXT, "Replace spaces with tabs")
SIVLO_LOCALE(kMainWDReplaceSpacesWithTabsEXPLANATION,
             "Replaces the specified number of spaces with a single tab.")
SIVLO_LOCALE(kMainWDRemoveQuotingCharactersTEXT, "Remove quoting characters")
SIVLO_LOCALE(kMainWDRemoveQuotingCharactersEXPLANATION,
             "Removes the quoting characters \">\" at the beginning of a line.")
SIVLO_LOCALE(kMainWDAddQuotingCharactersTEXT, "Add quoting characters")
SIVLO_LOCALE(kMainWDAddQuotingCharactersEXPLANATION,
             "Adds the quoting characters \">\" at the beginning of a line.")
SIVLO_LOCALE(kMainWDRemoveReturnsTEXT, "Remove returns")
SIVLO_LOCALE(kMainWDRemoveReturnsEXPLANATION, "Replaces each return with a single space.")
SIVLO_LOCALE(kMainWDRemoveMultiReturnsTEXT, "Remove double returns")
SIVLO_LOCALE(kMainWDRemoveMultiReturnsEXPLANATION, "Replaces double returns with a single return.")
SIVLO_LOCALE(kMainWDConvertSmartQuotesTEXT, "Convert to smart quotes")
SIVLO_LOCALE(kMainWDConvertSmartQuotesEXPLANATION, "Replaces straight quotes with curly quotes.")
SIVLO_LOCALE(kMainWDConvertStraightQuotesTEXT, "Convert to straight quotes")
SIVLO_LOCALE(kMainWDConvertStraightQuotesEXPLANATION, "Replaces curly quotes with straight quotes.")
SIVLO_LOCALE(kMainWDShiftTextRightTEXT, "Increase Indent")
SIVLO_LOCALE(kMainWDShiftTextRightEXPLANATION,
             "Adds the specified number of spaces before each line (delimited by line "
             "ending).")
SIVLO_LOCALE(kMainWDShiftTextLeftTEXT, "Decrease Indent")
SIVLO_LOCALE(kMainWDShiftTextLeftEXPLANATION,
             "Removes the specified number of spaces before each line (delimited by line "
             "ending).")
SIVLO_LOCALE(kMainWDSortLinesAscendingTEXT, "Sort lines ascending")
SIVLO_LOCALE(kMainWDSortLinesAscendingEXPLANATION,
             "Sort all the lines of the text (delimited by a line ending) using ascending "
             "order.")
SIVLO_LOCALE(kMainWDSortLinesDescendingTEXT, "Sort lines descending")
SIVLO_LOCALE(kMainWDSortLinesDescendingEXPLANATION,
             "Sort all the lines of the text (delimited by a line ending) using descending "
             "order.")
SIVLO_LOCALE(kMainWDRemoveDuplicateLinesTEXT, "Remove duplicate lines")
SIVLO_LOCALE(kMainWDRemoveDuplicateLinesEXPLANATION,
             "Keep only the first line between a group of equal lines.")
SIVLO_LOCALE(kMainWDCapitalizeSentencesTEXT, "Sentence case")
SIVLO_LOCALE(kMainWDCapitalizeSentencesEXPLANATION,
             "Capitalize the first word of each sentence (delimited by \".\" and ellipsis "
             "\"…\").")
SIVLO_LOCALE(kMainWDCapitalizeWordsTEXT, "Title Case")
SIVLO_LOCALE(kMainWDCapitalizeWordsEXPLANATION, "Capitalize each word.")
SIVLO_LOCALE(kMainWDUppercaseTEXT, "UPPERCASE")
SIVLO_LOCALE(kMainWDLowercaseTEXT, "lowercase")
SIVLO_LOCALE(kMainWDRandomcaseTEXT, "RaNDom cASE")
SIVLO_LOCALE(kMainWDRandomCaseEXPLANATION, "Make letters randomly upper or lower case.")
SIVLO_LOCALE(kMainWDLineBreaksMacTEXT, "Encode to Macintosh Line Endings")
SIVLO_LOCALE(kMainWDLineBreaksMacEXPLANATION, "Convert all line breaks to 'Carriage Return'.")
SIVLO_LOCALE(kMainWDLineBreaksUnixTEXT, "Encode to Unix Line Endings")
SIVLO_LOCALE(kMainWDLineBreaksUnixEXPLANATION, "Convert all line breaks to 'Line Feed'.")
SIVLO_LOCALE(kMainWDLineBreaksWinTEXT, "Encode to Windows Line Endings")
SIVLO_LOCALE(kMainWDLineBreaksWinEXPLANATION,
             "Convert all line breaks to 'Carriage Return'+'Line Feed'.")
SIVLO_LOCALE(kMainWDRot13TEXT, "ROT-13")
SIVLO_LOCALE(kMainWDRot13EXPLANATION, "Rotates characters 13 positions in the alphabet.")
SIVLO_LOCALE(kMainWDToEllipsisTEXT, "Three periods to ellipsis")
SIVLO_LOCALE(kMainWDToEllipsisEXPLANATION,
             "Replaces each chunk of three periods with one single ellipsis.")
SIVLO_LOCALE(kMainWDFromEllipsisTEXT, "Ellipsis to three periods")
SIVLO_LOCALE(kMainWDFromEllipsisEXPLANATION, "Replaces each single ellipsis with three periods.")
SIVLO_LOCALE(kMainWDEncodingMac2WinTEXT, "Mac to Windows Encoding")
SIVLO_LOCALE(kMainWDEncodingMac2WinEXPLANATION, "Converts MacOSRoman encoding to Windows Latin 1.")
SIVLO_LOCALE(kMainWDEncodingWin2MacTEXT, "Windows to Mac Encoding")
SIVLO_LOCALE(kMainWDEncodingWin2MacEXPLANATION, "Converts Windows Latin 1 to MacOSRoman encoding.")
SIVLO_LOCALE(kMainWDStripNonAsciiTEXT, "Strip non ASCII characters")
SIVLO_LOCALE(kMainWDStripNonAsciiEXPLANATION, "Removes all non ASCII characters from the text.")
SIVLO_LOCALE(kMainWDReverseCharactersTEXT, "Reverse all text")
SIVLO_LOCALE(kMainWDReverseCharactersEXPLANATION, "Tavel Morun -> nuroM levaT")
SIVLO_LOCALE(kMainWDReverseEachWordTEXT, "Reverse each word")
SIVLO_LOCALE(kMainWDReverseEachWordEXPLANATION, "Tavel Morun -> levaT nuroM")
SIVLO_LOCALE(kMainWDReverseWordsTEXT, "Reverse words")
SIVLO_LOCALE(kMainWDReverseWordsEXPLANATION, "Tavel Morun -> Morun Tavel")
SIVLO_LOCALE(kMainWDupsideDownTEXT, "uʍop ǝpısdn")
SIVLO_LOCALE(kMainWDUpsideDownEXPLANATION, "Make letters upside down.")
SIVLO_LOCALE(kMainWDMirrorTEXT, "bɘɿoɿɿiM")
SIVLO_LOCALE(kMainWDMirrorEXPLANATION, "Make letters mirrored.")

// The document window: title, option tabs, toolbar, quick replace panel,
// preset list, the hint over an empty text and the window's alerts.
SIVLO_LOCALE(kMainWDTITLE, "Sivlo")
SIVLO_LOCALE(kMainWDActionsTAB, "Modify")
SIVLO_LOCALE(kMainWDReplaceTAB, "Replace")
SIVLO_LOCALE(kMainWDPresetsTAB, "Macros")
SIVLO_LOCALE(kMainWDBackTBBTN, "Back")
SIVLO_LOCALE(kMainWDForwardTBBTN, "Forward")
SIVLO_LOCALE(kMainWDPasteTBBTN, "Paste")
SIVLO_LOCALE(kMainWDPasteOverTBBTN, "Paste Over")
SIVLO_LOCALE(kMainWDCopyAllTBBTN, "Copy All")
SIVLO_LOCALE(kMainWDFindTBBTN, "Find && Replace")
SIVLO_LOCALE(kMainWDStatTBBTN, "Statistics")
SIVLO_LOCALE(kMainWDCleanClipboardTBBTN, "Fix clipboard")
SIVLO_LOCALE(kMainWDIconizeTBBTN, "Iconize")
SIVLO_LOCALE(kMainWDNewWindowTBBTN, "New Window")
SIVLO_LOCALE(kMainWDQuickSearchTBBTN, "Quick Search")
SIVLO_LOCALE(kMainWDReplaceTEXT, "Replace:")
SIVLO_LOCALE(kMainWDWithTEXT, "With:")
SIVLO_LOCALE(kMainWDWholeWordsOnlyCHECK, "Full word")
SIVLO_LOCALE(kMainWDRegExpCHECK, "Regular expression")
SIVLO_LOCALE(kMainWDMatchCaseCHECK, "Ignore case")
SIVLO_LOCALE(kMainWDReplaceApplyBTN, "Apply")
SIVLO_LOCALE(kMainWDActionPresetsTXT, "Macros for text modifying:")
SIVLO_LOCALE(kMainWDReplacePresetsTXT, "Macros for text replacing:")
SIVLO_LOCALE(kMainWDPresetsEditPresetsTEXT, "Edit…")
SIVLO_LOCALE(kMainWDDragPasteTextModifyTEXT, "Paste or drag text here to modify.")
SIVLO_LOCALE(kMainWDCantOpenTextFileMESSAGE, "Can't open text file.")
SIVLO_LOCALE(kMainWDCantOpenTextFileEXPLANATION, "Check the read permissions on \"%1\".")
SIVLO_LOCALE(kMainWDCantCreateTextFileMESSAGE, "Can't create text file.")
SIVLO_LOCALE(kMainWDCantCreateTextFileEXPLANATION,
             "Check that the file \"%1\" has write permissions and isn't locked.")
SIVLO_LOCALE(kMainWDInvalidRegExPatternMESSAGE, "Invalid syntax on regular expression")
SIVLO_LOCALE(kMainWDInvalidRegExPatternEXPLANATION, "Please verify the search pattern syntax")
SIVLO_LOCALE(kMainWDRegExByteEscapeEXPLANATION,
             "The search pattern uses \\C, which is not allowed: it matches a single byte, which can be "
             "a part of a character.")
SIVLO_LOCALE(kMainWDRegExTooComplexMESSAGE, "Regular expression too complex for this text")
SIVLO_LOCALE(kMainWDRegExTooComplexEXPLANATION,
             "The search pattern is valid, but matching it on this text takes more work than allowed. "
             "Please simplify it and try again.")
// The window that shows while a long Replace All or quick replace runs.
SIVLO_LOCALE(kMainWDReplaceProgressTITLE, "Replacing")
SIVLO_LOCALE(kMainWDReplaceProgressTEXT, "Replacing every match in the text…")
SIVLO_LOCALE(kMainWDReplaceProgressCancelBTN, "Cancel")
// When the text changed while a long replace ran (a text put in from
// outside): its result, made from the text as it was, is left out.
SIVLO_LOCALE(kMainWDReplaceTextChangedMESSAGE, "The text changed during the replacement")
SIVLO_LOCALE(kMainWDReplaceTextChangedEXPLANATION,
             "The text was changed while the replacement ran, so nothing was replaced. Please try again.")
SIVLO_LOCALE(kMainWDTooManyWindowsMESSAGE, "Can't open more windows.")
SIVLO_LOCALE(kMainWDTooManyWindowsEXPLANATION, "At most %1 windows can be open at once. Files not opened: %2.")
SIVLO_LOCALE(kMainWDNoMoreWindowsEXPLANATION, "At most %1 windows can be open at once. Close a window to open another.")

// The menu bar, menu by menu, and the toolbar's Action drop-down (the last
// four). In the menu bar's captions a single "&" marks the letter that
// chooses the item from the keyboard (with Alt for a menu title), one per
// caption and none twice in one menu; "&&" stands for one "&".
SIVLO_LOCALE(kMENUFile, "&File")
SIVLO_LOCALE(kMENUApple, "&About Sivlo")
SIVLO_LOCALE(kMENUFileCheckForUpdates, "Check for &Updates")
SIVLO_LOCALE(kMENUPreferences, "Prefere&nces…")
SIVLO_LOCALE(kMENUFileNewText, "&New Window")
SIVLO_LOCALE(kMENUFileOpen, "&Open…")
SIVLO_LOCALE(kMENUFileClose, "&Close Window")
SIVLO_LOCALE(kMENUFileSaveAs, "Save &As…")
SIVLO_LOCALE(kMENUFilePageSetup, "Page Set&up…")
SIVLO_LOCALE(kMENUFilePrint, "&Print…")
SIVLO_LOCALE(kMENUFileQuit, "&Quit Sivlo")
SIVLO_LOCALE(kMENUEdit, "&Edit")
SIVLO_LOCALE(kMENUEditUndo, "&Undo")
SIVLO_LOCALE(kMENUEditRedo, "&Redo")
SIVLO_LOCALE(kMENUEditCut, "Cu&t")
SIVLO_LOCALE(kMENUEditCopy, "&Copy")
SIVLO_LOCALE(kMENUEditCopyAll, "Cop&y All")
SIVLO_LOCALE(kMENUEditPaste, "&Paste")
SIVLO_LOCALE(kMENUEditPasteOver, "Paste &Over")
SIVLO_LOCALE(kMENUEditClear, "C&lear")
SIVLO_LOCALE(kMENUEditSelectAll, "Select &All")
SIVLO_LOCALE(kMENUEditFind, "&Find")
SIVLO_LOCALE(kMENUEditFindQuick, "&Find")
SIVLO_LOCALE(kMENUEditFindPanel, "Find && &Replace…")
SIVLO_LOCALE(kMENUEditFindNext, "Find &Next")
SIVLO_LOCALE(kMENUEditFindPrevious, "Find Pre&vious")
SIVLO_LOCALE(kMENUEditFindUseSelection, "Use &Selection for Find")
SIVLO_LOCALE(kMENUEditFindScrollToSelection, "Scroll &to Selection")
SIVLO_LOCALE(kMENUView, "&View")
SIVLO_LOCALE(kMENUViewBigger, "&Bigger Text")
SIVLO_LOCALE(kMENUViewSmaller, "&Smaller Text")
SIVLO_LOCALE(kMENUViewDefault, "&Default Text Size")
SIVLO_LOCALE(kMENUHistory, "Hi&story")
SIVLO_LOCALE(kMENUHistoryBack, "&Back")
SIVLO_LOCALE(kMENUHistoryForward, "&Forward")
SIVLO_LOCALE(kMENUWindow, "&Window")
SIVLO_LOCALE(kMENUWindowMinimize, "&Minimize")
SIVLO_LOCALE(kMENUWindowIconize, "&Iconize")
SIVLO_LOCALE(kMENUWindowZoom, "&Zoom")
SIVLO_LOCALE(kMENUWindowStat, "&Statistics")
SIVLO_LOCALE(kMenuWindowFind, "&Find && Replace")
SIVLO_LOCALE(kMENUWindowBringAllToFront, "&Bring All to Front")
SIVLO_LOCALE(kMENUHelp, "&Help")
SIVLO_LOCALE(kMENUHelpOnlineManual, "Sivlo &Help")
SIVLO_LOCALE(kMENUHelpOnlineSupport, "Sivlo Su&pport")
SIVLO_LOCALE(kMenuLicense, "&License Agreement")
SIVLO_LOCALE(kMenuHelpAcknowledgements, "A&cknowledgements")
SIVLO_LOCALE(kMENUHelpVisitKorvia, "Korvia &Site")
SIVLO_LOCALE(kMENUEditFixAll, "Fix All")
SIVLO_LOCALE(kMENUSpecialInsertDate, "Insert Date")
SIVLO_LOCALE(kMENUSpecialInsertTime, "Insert Time")
SIVLO_LOCALE(kMENUSpecialInsertDateAndTime, "Insert Date and Time")

// The Preferences window: toolbar pages, their controls and the pieces of the
// update status line; kPrefWDActionGRP captions the document toolbar's Action.
SIVLO_LOCALE(kPrefWDGeneralGRP, "General")
SIVLO_LOCALE(kPrefWDTextOptionsGRP, "Text")
SIVLO_LOCALE(kPrefWDTimeDateGRP, "Time and Date")
SIVLO_LOCALE(kPrefWDVersionCheckGRP, "Updates")
SIVLO_LOCALE(kPrefWDAllowCHK, "Check for updates at startup")
SIVLO_LOCALE(kPrefWDDescriptTEXT,
             "This application can check for updates at startup to let you take advantage "
             "of new and updated features. Checking require a network connection. No "
             "personal information about you is sent.")
SIVLO_LOCALE(kPrefWDCheckBTN, "Check Now")
SIVLO_LOCALE(kPrefWDStatusTEXT, "Status: ")
SIVLO_LOCALE(kPrefWDLastCheckTEXT, "version checking was last run at")
SIVLO_LOCALE(kPrefWDLastCheckPrefixTEXT, "on")
SIVLO_LOCALE(kPrefWDNeverUpdatedTEXT, "never run.")
SIVLO_LOCALE(kPrefWDNoUpdateServiceTEXT, "no update service is installed, so no check ran.")
SIVLO_LOCALE(kPrefWDShowTextAsTEXT, "Show text as:")
SIVLO_LOCALE(kPrefWDShowTextSizeTEXT, "Size:")
SIVLO_LOCALE(kPrefWDDateFormat, "Current date format:")
SIVLO_LOCALE(kPrefWDDateFormatRADIO_0, "Short")
SIVLO_LOCALE(kPrefWDDateFormatRADIO_1, "Abbreviated")
SIVLO_LOCALE(kPrefWDDateFormatRADIO_2, "Long")
SIVLO_LOCALE(kPrefWDTimeFormat, "Current time format:")
SIVLO_LOCALE(kPrefWDTimeFormatRADIO_0, "Short")
SIVLO_LOCALE(kPrefWDTimeFormatRADIO_1, "Long")
SIVLO_LOCALE(kPrefWDNewSessionsOpenWindowWithTEXT, "New sessions open:")
SIVLO_LOCALE(kPrefWDNewSessionRADIO_0, "Previous windows")
SIVLO_LOCALE(kPrefWDNewSessionRADIO_1, "Empty window")
SIVLO_LOCALE(kPrefWDNewSessionRADIO_2, "Window with Clipboard content")
SIVLO_LOCALE(kPrefWDUndoLevelsTEXT, "Undo levels:")
SIVLO_LOCALE(kPrefWDSpacesShiftActionTEXT, "Spaces for Indent action:")
SIVLO_LOCALE(kPrefWDSpacesReplaceTabActionTEXT, "Spaces for Replace Tabs action:")
SIVLO_LOCALE(kPrefWDIconizeAtStartupCHK, "Iconize at startup")
SIVLO_LOCALE(kPrefWDSoundEffectsCHK, "Enable sound effects on the Iconized Window")
SIVLO_LOCALE(kPrefWDActionGRP, "Action")

// The find-and-replace window (its title holds a single "&").
SIVLO_LOCALE(kFindWDTITLE, "Find & Replace")
SIVLO_LOCALE(kFindWDFindTEXT, "Find:")
SIVLO_LOCALE(kFindWDReplaceWithTEXT, "Replace with:")
SIVLO_LOCALE(kFindWDWholeWordsOnlyCHECK, "Find whole words only")
SIVLO_LOCALE(kFindWDIgnoreCaseCHK, "Ignore case")
SIVLO_LOCALE(kFindWDRegularExpressionsCHK, "Regular expressions")
SIVLO_LOCALE(kFindWDEntireTextRADIO, "Entire Text")
SIVLO_LOCALE(kFindWDSelectionRADIO, "Selection")
SIVLO_LOCALE(kFindWDReplaceAllBUTTON, "Replace All")
SIVLO_LOCALE(kFindWDReplaceBUTTON, "Replace")
SIVLO_LOCALE(kFindWDReplaceFindBUTTON, "Replace && Find")
SIVLO_LOCALE(kFindWDPreviousBUTTON, "Previous")
SIVLO_LOCALE(kFindWDNextBUTTON, "Next")

// The statistics window.
SIVLO_LOCALE(kStatWDTITLE, "Statistics")
SIVLO_LOCALE(kStatWDCharactersTEXT, "Characters:")
SIVLO_LOCALE(kStatWDSpacesTEXT, "Spaces:")
SIVLO_LOCALE(kStatWDWordsTEXT, "Words:")
SIVLO_LOCALE(kStatWDLinesTEXT, "Lines:")
SIVLO_LOCALE(kStatWDCharactersTEXTRiga, "Avg. characters per line:")
SIVLO_LOCALE(kStatWDSpacesTEXTRiga, "Avg. spaces per line:")
SIVLO_LOCALE(kStatWDWordsTEXTRiga, "Avg. words per line:")
SIVLO_LOCALE(kStatWDReadingTimeTotalTEXT, "Total reading time:")
SIVLO_LOCALE(kStatWDReadingTimeCursorTEXT, "Cursor reading time:")
SIVLO_LOCALE(kStatWDReadingTimeSelectionTEXT, "Selection reading time:")
SIVLO_LOCALE(kStatWDReadingSpeedTEXT, "Reading speed (wpm):")
SIVLO_LOCALE(kStatWDWordCountLABEL, "Words frequency")
SIVLO_LOCALE(kStatWDSingleInstancesLABEL, "single instances are not listed")
SIVLO_LOCALE(kStatWDUpdatingLABEL, "updating")

// The drop window of the iconized mode.
SIVLO_LOCALE(kIconizeWDFixClipTEXT, "Fix Clipboard Text")
SIVLO_LOCALE(kIconizeWDStripStyleTEXT, "Strip Clipboard Style")

// The preset list window and the preset editors.
SIVLO_LOCALE(kEditPresetsWDAddBTN, "Add")
SIVLO_LOCALE(kEditPresetsWDEditBTN, "Edit")
SIVLO_LOCALE(kEditPresetsWDDuplicateBTN, "Duplicate")
SIVLO_LOCALE(kEditPresetsWDRemoveBTN, "Remove")
SIVLO_LOCALE(kEditPresetsWDDoneBTN, "Done")
SIVLO_LOCALE(kEditPresetWindowPresetName, "Macro name:")
SIVLO_LOCALE(kEditPresetWindowOK, "OK")
SIVLO_LOCALE(kEditPresetWindowCancel, "Cancel")
SIVLO_LOCALE(kEditPresetWDAlreadyUsedMESSAGE, "There is another preset with that name.")
SIVLO_LOCALE(kEditPresetWDAlreadyUsedEXPLANATION,
             "Please choose one that's not already used an try again.")
SIVLO_LOCALE(kEditReplacePresetWDReplaceTEXT, "Replace:")
SIVLO_LOCALE(kEditReplacePresetWDWithTEXT, "with:")
SIVLO_LOCALE(kEditReplacePresetWDRegularExpressionCHK, "Regular Expression")
SIVLO_LOCALE(kEditReplacePresetWDMatchCaseCHK, "Match case")
SIVLO_LOCALE(kEditReplacePresetWDNewReplaceBTN, "Add New")

// Preset files and replace entries: the duplicate's name suffix (with its
// leading blank), the damaged-file message and the messages that stop a
// replace preset with an invalid pattern or one too complex for the text.
SIVLO_LOCALE(kPresetsFileCopySuffix, " Copy")
SIVLO_LOCALE(kCommandActionStoragePresetCorruptedMESSAGE,
             "Your Command Presets file seems to be corrupted.")
SIVLO_LOCALE(kCommandActionStoragePresetCorruptedEXPLANATION,
             "Remove the \"%1\" file and restart Sivlo. You will lose this presets set.")
SIVLO_LOCALE(kReplaceTextActionRegExError, "Modify aborted.")
SIVLO_LOCALE(kReplaceTextActionRegExExplanation,
             "There is a syntax error in the search pattern \"%1\" of the preset. Please "
             "correct it and try again.")
SIVLO_LOCALE(kReplaceTextActionRegExTooComplex,
             "The search pattern \"%1\" of the preset is too complex for this text. Please "
             "simplify it and try again.")
SIVLO_LOCALE(kReplaceTextActionRegExByteEscape,
             "The search pattern \"%1\" of the preset uses \\C, which is not allowed: it matches a "
             "single byte, which can be a part of a character. Please correct it and try again.")

// The About box, the two document viewers, the dock menu, the file name Save As
// proposes and the maker's addresses.
SIVLO_LOCALE(kAboutBoxWDTITLE, "About Sivlo")
SIVLO_LOCALE(kAboutBoxWDcreditsTEXT, kCreditsInEnglish)
SIVLO_LOCALE(kLicenseWindowTitle, "License Agreement")
SIVLO_LOCALE(kLicenseWindowCloseBTN, "Close")
SIVLO_LOCALE(kAcknowledgementsWindowTitle, "Acknowledgements")
SIVLO_LOCALE(kAcknowledgementsWindowCloseBTN, "Close")
SIVLO_LOCALE(kAppEventsDockCollectSelectedText, "Collect Selected Text")
SIVLO_LOCALE(kUntitledTextFileName, "Untitled.txt")
SIVLO_LOCALE(kKorviaSiteURL, kMakerSiteAddress)
SIVLO_LOCALE(kKorviaStoreURL, "https://www.korvia.com/store/")
SIVLO_LOCALE(kNoWebBrowserMESSAGE, "No web browser could be started to open this address:")
SIVLO_LOCALE(kNoWebBrowserEXPLANATION, "Select the address and copy it into your web browser.")
// Check for Updates on Linux, where the system's package manager updates the program.
SIVLO_LOCALE(kUpdatesFromPackageManagerMESSAGE, "Updates come from your system's package manager.")
SIVLO_LOCALE(kUpdatesFromPackageManagerEXPLANATION,
             "Sivlo does not download updates itself: the software updater of your system keeps it up to date.")

const std::vector<Text>& AllTexts() { return AllTextsInOrder(); }

} // namespace Locales

#undef SIVLO_LOCALE
