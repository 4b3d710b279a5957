/*
 * Supplies menu and window texts through small getters that hold no state. Each passes
 * LookupLocalizedText a key that spells the getter's own qualified name, the English text and the
 * caller's language, and returns the resulting string by value. The key is a plain literal, so the
 * compiler does not notice when a getter is renamed and its key is not. The functions are inline
 * so that several source files can include the header without clashing definitions.
 */
#pragma once

// Stand-in for the localised text getters until they land.
#include "texts/LocalizedText.h"

#include <string>
#include <string_view>

namespace Locales {
// The language defaults to an empty view, which is passed on unchanged; what it selects is left to
// LookupLocalizedText.
inline std::string kMENUFile(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUFile", "File", language);
}
// The English text is an about entry, not a menu title. It contains the application's name, as do
// those of kMENUFileQuit, kMainWDTITLE, kMENUHelpOnlineManual and kMENUHelpOnlineSupport, so a
// change of name touches all five.
inline std::string kMENUApple(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUApple", "About Sivlo", language);
}
inline std::string kMENUFileCheckForUpdates(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUFileCheckForUpdates", "Check for Updates", language);
}
inline std::string kMENUPreferences(std::string_view language = {})
{
    // The ellipsis is one character, U+2026, not three full stops. In UTF-8 it takes three bytes,
    // so this text has 12 characters but 14 bytes, and cutting it by byte count can split the last
    // one.
    return LookupLocalizedText("Locales.kMENUPreferences", "Preferences…", language);
}
// The English text speaks of a window where the name says text. kMainWDNewWindowTBBTN has the same
// wording under its own key, so an edit here does not reach it.
inline std::string kMENUFileNewText(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUFileNewText", "New Window", language);
}
inline std::string kMENUFileOpen(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUFileOpen", "Open…", language);
}
inline std::string kMENUFileClose(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUFileClose", "Close Window", language);
}
inline std::string kMENUFileSaveAs(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUFileSaveAs", "Save As…", language);
}
inline std::string kMENUFilePageSetup(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUFilePageSetup", "Page Setup…", language);
}
inline std::string kMENUFilePrint(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUFilePrint", "Print…", language);
}
inline std::string kMENUFileQuit(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUFileQuit", "Quit Sivlo", language);
}
inline std::string kMENUEdit(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUEdit", "Edit", language);
}
inline std::string kMENUEditUndo(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUEditUndo", "Undo", language);
}
inline std::string kMENUEditRedo(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUEditRedo", "Redo", language);
}
inline std::string kMENUEditCut(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUEditCut", "Cut", language);
}
inline std::string kMENUEditCopy(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUEditCopy", "Copy", language);
}
// Stands among the Edit getters although its key has the kMainWD prefix; the order of the getters
// has no effect on the look-up.
inline std::string kMainWDCopyAllTBBTN(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMainWDCopyAllTBBTN", "Copy All", language);
}
inline std::string kMENUEditPaste(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUEditPaste", "Paste", language);
}
inline std::string kMainWDPasteOverTBBTN(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMainWDPasteOverTBBTN", "Paste Over", language);
}
inline std::string kMENUEditClear(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUEditClear", "Clear", language);
}
inline std::string kMENUEditSelectAll(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUEditSelectAll", "Select All", language);
}
inline std::string kMENUEditFind(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUEditFind", "Find", language);
}
// Same English word as kMENUEditFind but a second key, so the two can be worded differently in a
// translation.
inline std::string kMENUEditFindQuick(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUEditFindQuick", "Find", language);
}
inline std::string kMENUEditFindPanel(std::string_view language = {})
{
    // Qt reads a single & in a menu text as the mark of a keyboard mnemonic and draws && as one
    // ampersand, so a menu shows "Find & Replace…". A place that draws the string as it stands
    // would show both signs.
    return LookupLocalizedText("Locales.kMENUEditFindPanel", "Find && Replace…", language);
}
inline std::string kMENUEditFindNext(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUEditFindNext", "Find Next", language);
}
inline std::string kMENUEditFindPrevious(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUEditFindPrevious", "Find Previous", language);
}
inline std::string kMENUEditFindUseSelection(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUEditFindUseSelection", "Use Selection for Find", language);
}
inline std::string kMENUEditFindScrollToSelection(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUEditFindScrollToSelection", "Scroll to Selection", language);
}
inline std::string kMENUView(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUView", "View", language);
}
inline std::string kMENUViewBigger(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUViewBigger", "Bigger Text", language);
}
inline std::string kMENUViewSmaller(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUViewSmaller", "Smaller Text", language);
}
inline std::string kMENUViewDefault(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUViewDefault", "Default Text Size", language);
}
inline std::string kMENUHistory(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUHistory", "History", language);
}
// kMainWDBackTBBTN and kMainWDForwardTBBTN repeat the English of this getter and the next under
// separate keys, so a new wording has to be made in both places.
inline std::string kMENUHistoryBack(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUHistoryBack", "Back", language);
}
inline std::string kMENUHistoryForward(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUHistoryForward", "Forward", language);
}
inline std::string kMENUWindow(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUWindow", "Window", language);
}
inline std::string kMENUWindowMinimize(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUWindowMinimize", "Minimize", language);
}
// Not interchangeable with kMENUWindowMinimize, which has its own key and text;
// kMainWDIconizeTBBTN shares the word used here.
inline std::string kMENUWindowIconize(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUWindowIconize", "Iconize", language);
}
inline std::string kMENUWindowZoom(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUWindowZoom", "Zoom", language);
}
inline std::string kMainWDTITLE(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMainWDTITLE", "Sivlo", language);
}
// Shares its English with kMainWDStatTBBTN; change both to keep them in step.
inline std::string kStatWDTITLE(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kStatWDTITLE", "Statistics", language);
}
// Unlike kMENUEditFindPanel this has no ellipsis, but it keeps the doubled ampersand for Qt's
// mnemonic handling.
inline std::string kMenuWindowFind(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMenuWindowFind", "Find && Replace", language);
}
inline std::string kMENUWindowBringAllToFront(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUWindowBringAllToFront", "Bring All to Front", language);
}
inline std::string kMENUHelp(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUHelp", "Help", language);
}
inline std::string kMENUHelpOnlineManual(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUHelpOnlineManual", "Sivlo Help", language);
}
inline std::string kMENUHelpOnlineSupport(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUHelpOnlineSupport", "Sivlo Support", language);
}
// The mixed-case kMenu is part of the key as well, here and in kMenuWindowFind and
// kMenuHelpAcknowledgements, so respelling the name to match the kMENU getters means changing the
// key too.
inline std::string kMenuLicense(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMenuLicense", "License Agreement", language);
}
inline std::string kMenuHelpAcknowledgements(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMenuHelpAcknowledgements", "Acknowledgements", language);
}
// The name in this text is not the application's, so renaming the application leaves it alone.
inline std::string kMENUHelpVisitKorvia(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMENUHelpVisitKorvia", "Korvia Site", language);
}
inline std::string kMainWDBackTBBTN(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMainWDBackTBBTN", "Back", language);
}
inline std::string kMainWDForwardTBBTN(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMainWDForwardTBBTN", "Forward", language);
}
inline std::string kMainWDPasteTBBTN(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMainWDPasteTBBTN", "Paste", language);
}
// Same English as kMenuWindowFind, doubled ampersand included; code that needs the plain wording
// has to turn && into & first.
inline std::string kMainWDFindTBBTN(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMainWDFindTBBTN", "Find && Replace", language);
}
inline std::string kMainWDStatTBBTN(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMainWDStatTBBTN", "Statistics", language);
}
// The English says fix where the name says clean, so search for the key rather than the wording to
// find its uses.
inline std::string kMainWDCleanClipboardTBBTN(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMainWDCleanClipboardTBBTN", "Fix clipboard", language);
}
inline std::string kMainWDIconizeTBBTN(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMainWDIconizeTBBTN", "Iconize", language);
}
inline std::string kMainWDNewWindowTBBTN(std::string_view language = {})
{
    return LookupLocalizedText("Locales.kMainWDNewWindowTBBTN", "New Window", language);
}
} // namespace Locales
