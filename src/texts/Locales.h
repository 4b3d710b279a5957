#pragma once

#include <string>
#include <string_view>
#include <vector>

// Every user-visible text of the program's windows, menus, toolbar, filter list
// and alerts, one getter per text. A getter returns the text stored under
// "Locales." and its own name (case kept) for `language`, or for the user's
// language when `language` is empty, else its English default exactly as
// written below in Locales.cpp. Callable from any thread.
//
// Inside the texts: "&&" in a button, menu or toolbar caption stands for one
// "&"; "%1" is a placeholder the caller fills; a caption that opens a window or
// dialog ends with the single character "…"; blanks at either end belong to the
// text (" Copy", "Status: "); line breaks are carriage returns.
namespace Locales {

// The filter list: section headings, top to bottom.
std::string kMainWDQuickCleanSECTION(std::string_view language = {});
std::string kMainWDFixSECTION(std::string_view language = {});
std::string kMainWDTransformSECTION(std::string_view language = {});
std::string kMainWDTextCaseSECTION(std::string_view language = {});
std::string kMainWDConvertSECTION(std::string_view language = {});
std::string kMainWDReverseSECTION(std::string_view language = {});
std::string kMainWDFunSECTION(std::string_view language = {});

// The filter list: each filter's name (TEXT) and help text (EXPLANATION), in
// list order. The upside-down and mirror names are written in Unicode letters.
std::string kMainWDFixAllTEXT(std::string_view language = {});
std::string kMainWDFixParagraphsTEXT(std::string_view language = {});
std::string kMainWDFixParagraphsEXPLANATION(std::string_view language = {});
std::string kMainWDFixSpacesTEXT(std::string_view language = {});
std::string kMainWDFixSpacesEXPLANATION(std::string_view language = {});
std::string kMainWDReplaceTabsWithSpacesTEXT(std::string_view language = {});
std::string kMainWDReplaceTabsWithSpacesEXPLANATION(std::string_view language = {});
std::string kMainWDReplaceSpacesWithTabsTEXT(std::string_view language = {});
std::string kMainWDReplaceSpacesWithTabsEXPLANATION(std::string_view language = {});
std::string kMainWDRemoveQuotingCharactersTEXT(std::string_view language = {});
std::string kMainWDRemoveQuotingCharactersEXPLANATION(std::string_view language = {});
std::string kMainWDAddQuotingCharactersTEXT(std::string_view language = {});
std::string kMainWDAddQuotingCharactersEXPLANATION(std::string_view language = {});
std::string kMainWDRemoveReturnsTEXT(std::string_view language = {});
std::string kMainWDRemoveReturnsEXPLANATION(std::string_view language = {});
std::string kMainWDRemoveMultiReturnsTEXT(std::string_view language = {});
std::string kMainWDRemoveMultiReturnsEXPLANATION(std::string_view language = {});
std::string kMainWDConvertSmartQuotesTEXT(std::string_view language = {});
std::string kMainWDConvertSmartQuotesEXPLANATION(std::string_view language = {});
std::string kMainWDConvertStraightQuotesTEXT(std::string_view language = {});
std::string kMainWDConvertStraightQuotesEXPLANATION(std::string_view language = {});
std::string kMainWDShiftTextRightTEXT(std::string_view language = {});
std::string kMainWDShiftTextRightEXPLANATION(std::string_view language = {});
std::string kMainWDShiftTextLeftTEXT(std::string_view language = {});
std::string kMainWDShiftTextLeftEXPLANATION(std::string_view language = {});
std::string kMainWDSortLinesAscendingTEXT(std::string_view language = {});
std::string kMainWDSortLinesAscendingEXPLANATION(std::string_view language = {});
std::string kMainWDSortLinesDescendingTEXT(std::string_view language = {});
std::string kMainWDSortLinesDescendingEXPLANATION(std::string_view language = {});
std::string kMainWDRemoveDuplicateLinesTEXT(std::string_view language = {});
std::string kMainWDRemoveDuplicateLinesEXPLANATION(std::string_view language = {});
std::string kMainWDCapitalizeSentencesTEXT(std::string_view language = {});
std::string kMainWDCapitalizeSentencesEXPLANATION(std::string_view language = {});
std::string kMainWDCapitalizeWordsTEXT(std::string_view language = {});
std::string kMainWDCapitalizeWordsEXPLANATION(std::string_view language = {});
std::string kMainWDUppercaseTEXT(std::string_view language = {});
std::string kMainWDLowercaseTEXT(std::string_view language = {});
std::string kMainWDRandomcaseTEXT(std::string_view language = {});
std::string kMainWDRandomCaseEXPLANATION(std::string_view language = {});
std::string kMainWDLineBreaksMacTEXT(std::string_view language = {});
std::string kMainWDLineBreaksMacEXPLANATION(std::string_view language = {});
std::string kMainWDLineBreaksUnixTEXT(std::string_view language = {});
std::string kMainWDLineBreaksUnixEXPLANATION(std::string_view language = {});
std::string kMainWDLineBreaksWinTEXT(std::string_view language = {});
std::string kMainWDLineBreaksWinEXPLANATION(std::string_view language = {});
std::string kMainWDRot13TEXT(std::string_view language = {});
std::string kMainWDRot13EXPLANATION(std::string_view language = {});
std::string kMainWDToEllipsisTEXT(std::string_view language = {});
std::string kMainWDToEllipsisEXPLANATION(std::string_view language = {});
std::string kMainWDFromEllipsisTEXT(std::string_view language = {});
std::string kMainWDFromEllipsisEXPLANATION(std::string_view language = {});
std::string kMainWDEncodingMac2WinTEXT(std::string_view language = {});
std::string kMainWDEncodingMac2WinEXPLANATION(std::string_view language = {});
std::string kMainWDEncodingWin2MacTEXT(std::string_view language = {});
std::string kMainWDEncodingWin2MacEXPLANATION(std::string_view language = {});
std::string kMainWDStripNonAsciiTEXT(std::string_view language = {});
std::string kMainWDStripNonAsciiEXPLANATION(std::string_view language = {});
std::string kMainWDReverseCharactersTEXT(std::string_view language = {});
std::string kMainWDReverseCharactersEXPLANATION(std::string_view language = {});
std::string kMainWDReverseEachWordTEXT(std::string_view language = {});
std::string kMainWDReverseEachWordEXPLANATION(std::string_view language = {});
std::string kMainWDReverseWordsTEXT(std::string_view language = {});
std::string kMainWDReverseWordsEXPLANATION(std::string_view language = {});
std::string kMainWDupsideDownTEXT(std::string_view language = {});
std::string kMainWDUpsideDownEXPLANATION(std::string_view language = {});
std::string kMainWDMirrorTEXT(std::string_view language = {});
std::string kMainWDMirrorEXPLANATION(std::string_view language = {});

// The document window: title, option tabs, toolbar, quick replace panel,
// preset list, the hint over an empty text and the window's alerts.
std::string kMainWDTITLE(std::string_view language = {});
std::string kMainWDActionsTAB(std::string_view language = {});
std::string kMainWDReplaceTAB(std::string_view language = {});
std::string kMainWDPresetsTAB(std::string_view language = {});
std::string kMainWDBackTBBTN(std::string_view language = {});
std::string kMainWDForwardTBBTN(std::string_view language = {});
std::string kMainWDPasteTBBTN(std::string_view language = {});
std::string kMainWDPasteOverTBBTN(std::string_view language = {});
std::string kMainWDCopyAllTBBTN(std::string_view language = {});
std::string kMainWDFindTBBTN(std::string_view language = {});
std::string kMainWDStatTBBTN(std::string_view language = {});
std::string kMainWDCleanClipboardTBBTN(std::string_view language = {});
std::string kMainWDIconizeTBBTN(std::string_view language = {});
std::string kMainWDNewWindowTBBTN(std::string_view language = {});
std::string kMainWDQuickSearchTBBTN(std::string_view language = {});
std::string kMainWDReplaceTEXT(std::string_view language = {});
std::string kMainWDWithTEXT(std::string_view language = {});
std::string kMainWDWholeWordsOnlyCHECK(std::string_view language = {});
std::string kMainWDRegExpCHECK(std::string_view language = {});
std::string kMainWDMatchCaseCHECK(std::string_view language = {});
std::string kMainWDReplaceApplyBTN(std::string_view language = {});
std::string kMainWDActionPresetsTXT(std::string_view language = {});
std::string kMainWDReplacePresetsTXT(std::string_view language = {});
std::string kMainWDPresetsEditPresetsTEXT(std::string_view language = {});
std::string kMainWDDragPasteTextModifyTEXT(std::string_view language = {});
std::string kMainWDCantOpenTextFileMESSAGE(std::string_view language = {});
std::string kMainWDCantOpenTextFileEXPLANATION(std::string_view language = {});
std::string kMainWDCantCreateTextFileMESSAGE(std::string_view language = {});
std::string kMainWDCantCreateTextFileEXPLANATION(std::string_view language = {});
std::string kMainWDInvalidRegExPatternMESSAGE(std::string_view language = {});
std::string kMainWDInvalidRegExPatternEXPLANATION(std::string_view language = {});
std::string kMainWDRegExByteEscapeEXPLANATION(std::string_view language = {});
std::string kMainWDRegExTooComplexMESSAGE(std::string_view language = {});
std::string kMainWDRegExTooComplexEXPLANATION(std::string_view language = {});
std::string kMainWDReplaceProgressTITLE(std::string_view language = {});
std::string kMainWDReplaceProgressTEXT(std::string_view language = {});
std::string kMainWDReplaceProgressCancelBTN(std::string_view language = {});
std::string kMainWDReplaceTextChangedMESSAGE(std::string_view language = {});
std::string kMainWDReplaceTextChangedEXPLANATION(std::string_view language = {});
std::string kMainWDTooManyWindowsMESSAGE(std::string_view language = {});
std::string kMainWDTooManyWindowsEXPLANATION(std::string_view language = {});
std::string kMainWDNoMoreWindowsEXPLANATION(std::string_view language = {});

// The menu bar, menu by menu, and the toolbar's Action drop-down (the last
// four). A single "&" in a menu bar caption marks its keyboard letter.
std::string kMENUFile(std::string_view language = {});
std::string kMENUApple(std::string_view language = {});
std::string kMENUFileCheckForUpdates(std::string_view language = {});
std::string kMENUPreferences(std::string_view language = {});
std::string kMENUFileNewText(std::string_view language = {});
std::string kMENUFileOpen(std::string_view language = {});
std::string kMENUFileClose(std::string_view language = {});
std::string kMENUFileSaveAs(std::string_view language = {});
std::string kMENUFilePageSetup(std::string_view language = {});
std::string kMENUFilePrint(std::string_view language = {});
std::string kMENUFileQuit(std::string_view language = {});
std::string kMENUEdit(std::string_view language = {});
std::string kMENUEditUndo(std::string_view language = {});
std::string kMENUEditRedo(std::string_view language = {});
std::string kMENUEditCut(std::string_view language = {});
std::string kMENUEditCopy(std::string_view language = {});
std::string kMENUEditCopyAll(std::string_view language = {});
std::string kMENUEditPaste(std::string_view language = {});
std::string kMENUEditPasteOver(std::string_view language = {});
std::string kMENUEditClear(std::string_view language = {});
std::string kMENUEditSelectAll(std::string_view language = {});
std::string kMENUEditFind(std::string_view language = {});
std::string kMENUEditFindQuick(std::string_view language = {});
std::string kMENUEditFindPanel(std::string_view language = {});
std::string kMENUEditFindNext(std::string_view language = {});
std::string kMENUEditFindPrevious(std::string_view language = {});
std::string kMENUEditFindUseSelection(std::string_view language = {});
std::string kMENUEditFindScrollToSelection(std::string_view language = {});
std::string kMENUView(std::string_view language = {});
std::string kMENUViewBigger(std::string_view language = {});
std::string kMENUViewSmaller(std::string_view language = {});
std::string kMENUViewDefault(std::string_view language = {});
std::string kMENUHistory(std::string_view language = {});
std::string kMENUHistoryBack(std::string_view language = {});
std::string kMENUHistoryForward(std::string_view language = {});
std::string kMENUWindow(std::string_view language = {});
std::string kMENUWindowMinimize(std::string_view language = {});
std::string kMENUWindowIconize(std::string_view language = {});
std::string kMENUWindowZoom(std::string_view language = {});
std::string kMENUWindowStat(std::string_view language = {});
std::string kMenuWindowFind(std::string_view language = {});
std::string kMENUWindowBringAllToFront(std::string_view language = {});
std::string kMENUHelp(std::string_view language = {});
std::string kMENUHelpOnlineManual(std::string_view language = {});
std::string kMENUHelpOnlineSupport(std::string_view language = {});
std::string kMenuLicense(std::string_view language = {});
std::string kMenuHelpAcknowledgements(std::string_view language = {});
std::string kMENUHelpVisitKorvia(std::string_view language = {});
std::string kMENUEditFixAll(std::string_view language = {});
std::string kMENUSpecialInsertDate(std::string_view language = {});
std::string kMENUSpecialInsertTime(std::string_view language = {});
std::string kMENUSpecialInsertDateAndTime(std::string_view language = {});

// The Preferences window: toolbar pages, their controls and the pieces of the
// update status line; kPrefWDActionGRP captions the document toolbar's Action.
std::string kPrefWDGeneralGRP(std::string_view language = {});
std::string kPrefWDTextOptionsGRP(std::string_view language = {});
std::string kPrefWDTimeDateGRP(std::string_view language = {});
std::string kPrefWDVersionCheckGRP(std::string_view language = {});
std::string kPrefWDAllowCHK(std::string_view language = {});
std::string kPrefWDDescriptTEXT(std::string_view language = {});
std::string kPrefWDCheckBTN(std::string_view language = {});
std::string kPrefWDStatusTEXT(std::string_view language = {});
std::string kPrefWDLastCheckTEXT(std::string_view language = {});
std::string kPrefWDLastCheckPrefixTEXT(std::string_view language = {});
std::string kPrefWDNeverUpdatedTEXT(std::string_view language = {});
// The status line's end when Check Now finds no update service to run.
std::string kPrefWDNoUpdateServiceTEXT(std::string_view language = {});
std::string kPrefWDShowTextAsTEXT(std::string_view language = {});
std::string kPrefWDShowTextSizeTEXT(std::string_view language = {});
std::string kPrefWDDateFormat(std::string_view language = {});
std::string kPrefWDDateFormatRADIO_0(std::string_view language = {});
std::string kPrefWDDateFormatRADIO_1(std::string_view language = {});
std::string kPrefWDDateFormatRADIO_2(std::string_view language = {});
std::string kPrefWDTimeFormat(std::string_view language = {});
std::string kPrefWDTimeFormatRADIO_0(std::string_view language = {});
std::string kPrefWDTimeFormatRADIO_1(std::string_view language = {});
std::string kPrefWDNewSessionsOpenWindowWithTEXT(std::string_view language = {});
std::string kPrefWDNewSessionRADIO_0(std::string_view language = {});
std::string kPrefWDNewSessionRADIO_1(std::string_view language = {});
std::string kPrefWDNewSessionRADIO_2(std::string_view language = {});
std::string kPrefWDUndoLevelsTEXT(std::string_view language = {});
std::string kPrefWDSpacesShiftActionTEXT(std::string_view language = {});
std::string kPrefWDSpacesReplaceTabActionTEXT(std::string_view language = {});
std::string kPrefWDIconizeAtStartupCHK(std::string_view language = {});
std::string kPrefWDSoundEffectsCHK(std::string_view language = {});
std::string kPrefWDActionGRP(std::string_view language = {});

// The find-and-replace window (its title holds a single "&").
std::string kFindWDTITLE(std::string_view language = {});
std::string kFindWDFindTEXT(std::string_view language = {});
std::string kFindWDReplaceWithTEXT(std::string_view language = {});
std::string kFindWDWholeWordsOnlyCHECK(std::string_view language = {});
std::string kFindWDIgnoreCaseCHK(std::string_view language = {});
std::string kFindWDRegularExpressionsCHK(std::string_view language = {});
std::string kFindWDEntireTextRADIO(std::string_view language = {});
std::string kFindWDSelectionRADIO(std::string_view language = {});
std::string kFindWDReplaceAllBUTTON(std::string_view language = {});
std::string kFindWDReplaceBUTTON(std::string_view language = {});
std::string kFindWDReplaceFindBUTTON(std::string_view language = {});
std::string kFindWDPreviousBUTTON(std::string_view language = {});
std::string kFindWDNextBUTTON(std::string_view language = {});

// The statistics window (its title also names the Window menu item).
std::string kStatWDTITLE(std::string_view language = {});
std::string kStatWDCharactersTEXT(std::string_view language = {});
std::string kStatWDSpacesTEXT(std::string_view language = {});
std::string kStatWDWordsTEXT(std::string_view language = {});
std::string kStatWDLinesTEXT(std::string_view language = {});
std::string kStatWDCharactersTEXTRiga(std::string_view language = {});
std::string kStatWDSpacesTEXTRiga(std::string_view language = {});
std::string kStatWDWordsTEXTRiga(std::string_view language = {});
std::string kStatWDReadingTimeTotalTEXT(std::string_view language = {});
std::string kStatWDReadingTimeCursorTEXT(std::string_view language = {});
std::string kStatWDReadingTimeSelectionTEXT(std::string_view language = {});
std::string kStatWDReadingSpeedTEXT(std::string_view language = {});
std::string kStatWDWordCountLABEL(std::string_view language = {});
std::string kStatWDSingleInstancesLABEL(std::string_view language = {});
std::string kStatWDUpdatingLABEL(std::string_view language = {});

// The drop window of the iconized mode.
std::string kIconizeWDFixClipTEXT(std::string_view language = {});
std::string kIconizeWDStripStyleTEXT(std::string_view language = {});

// The preset list window and the preset editors.
std::string kEditPresetsWDAddBTN(std::string_view language = {});
std::string kEditPresetsWDEditBTN(std::string_view language = {});
std::string kEditPresetsWDDuplicateBTN(std::string_view language = {});
std::string kEditPresetsWDRemoveBTN(std::string_view language = {});
std::string kEditPresetsWDDoneBTN(std::string_view language = {});
std::string kEditPresetWindowPresetName(std::string_view language = {});
std::string kEditPresetWindowOK(std::string_view language = {});
std::string kEditPresetWindowCancel(std::string_view language = {});
std::string kEditPresetWDAlreadyUsedMESSAGE(std::string_view language = {});
std::string kEditPresetWDAlreadyUsedEXPLANATION(std::string_view language = {});
std::string kEditReplacePresetWDReplaceTEXT(std::string_view language = {});
std::string kEditReplacePresetWDWithTEXT(std::string_view language = {});
std::string kEditReplacePresetWDRegularExpressionCHK(std::string_view language = {});
std::string kEditReplacePresetWDMatchCaseCHK(std::string_view language = {});
std::string kEditReplacePresetWDNewReplaceBTN(std::string_view language = {});

// Preset files and replace entries: the duplicate's name suffix (with its
// leading blank), the damaged-file message and the messages that stop a
// replace preset with an invalid pattern or one too complex for the text.
std::string kPresetsFileCopySuffix(std::string_view language = {});
std::string kCommandActionStoragePresetCorruptedMESSAGE(std::string_view language = {});
std::string kCommandActionStoragePresetCorruptedEXPLANATION(std::string_view language = {});
std::string kReplaceTextActionRegExError(std::string_view language = {});
std::string kReplaceTextActionRegExExplanation(std::string_view language = {});
std::string kReplaceTextActionRegExTooComplex(std::string_view language = {});
std::string kReplaceTextActionRegExByteEscape(std::string_view language = {});

// The About box, the two document viewers, the dock menu, the file name Save As
// proposes and the maker's addresses.
std::string kAboutBoxWDTITLE(std::string_view language = {});
std::string kAboutBoxWDcreditsTEXT(std::string_view language = {});
std::string kLicenseWindowTitle(std::string_view language = {});
std::string kLicenseWindowCloseBTN(std::string_view language = {});
std::string kAcknowledgementsWindowTitle(std::string_view language = {});
std::string kAcknowledgementsWindowCloseBTN(std::string_view language = {});
std::string kAppEventsDockCollectSelectedText(std::string_view language = {});
std::string kUntitledTextFileName(std::string_view language = {});
std::string kKorviaSiteURL(std::string_view language = {});
std::string kKorviaStoreURL(std::string_view language = {});
// The maker's site address, the same in every language: the English text of
// kKorviaSiteURL, and the start of the online manual's and support's
// addresses, which no language changes.
inline constexpr std::string_view kMakerSiteAddress = "https://www.korvia.com/";
// A Help menu address that no web browser could be started for: the address
// follows the message, where it can be selected and copied.
std::string kNoWebBrowserMESSAGE(std::string_view language = {});
std::string kNoWebBrowserEXPLANATION(std::string_view language = {});
// Check for Updates: updates come from the system's package manager.
std::string kUpdatesFromPackageManagerMESSAGE(std::string_view language = {});
std::string kUpdatesFromPackageManagerEXPLANATION(std::string_view language = {});

// Every getter above with its name, in the order they are defined: for the
// rules that hold for all texts (and for tools that list them).
using Getter = std::string (*)(std::string_view language);
struct Text {
    const char* name;
    Getter getter;
};
const std::vector<Text>& AllTexts();

} // namespace Locales
