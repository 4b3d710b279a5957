#pragma once

#include "prefs/core/SettingsTable.h"

#include "platform/core/PrefValue.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class CFPreferencesMBS;

// A window's whole text in the session, shared rather than copied: the text
// read from the settings file is the very string the domain holds, and the
// window shows that string; a large text is never copied on its way between
// the file and the window.
class SessionText
{
public:
    SessionText() = default;
    SessionText(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}
    SessionText(const char* text) : SessionText(std::string(text)) {}
    explicit SessionText(std::shared_ptr<const std::string> text) : text_(std::move(text)) {}

    const std::string& str() const;
    operator std::string_view() const { return str(); }
    bool empty() const { return str().empty(); }
    std::size_t size() const { return str().size(); }
    void clear() { text_.reset(); }
    // The string itself, null for the empty text.
    const std::shared_ptr<const std::string>& Shared() const { return text_; }

    friend bool operator==(const SessionText& a, std::string_view b) { return a.str() == b; }

private:
    std::shared_ptr<const std::string> text_;
};

// One document window as the session keeps it: the twelve window keys, named
// like the keys. The defaults are what is written when no window is open: a
// window at 50, 100 of 960 by 760, splitter at 706, toolbar shown, first tab,
// no selection, empty text, titled "Sivlo".
struct SessionWindow
{
    std::int32_t MainWDLeft = 50;
    std::int32_t MainWDTop = 100;
    std::int32_t MainWDWidth = 960;
    std::int32_t MainWDHeight = 760;
    std::int32_t MainWDSplitter = 706;
    bool ToolbarVisible = true;
    std::int32_t MainWDOptionsTab = 0;
    // In characters (code points) from the start of the text.
    std::int32_t MainWDFieldSelStart = 0;
    std::int32_t MainWDFieldSelLength = 0;
    // The first visible line.
    std::int32_t MainWDFieldScrollPos = 0;
    // The whole text, byte for byte (line ends, NUL and control characters included).
    SessionText MainWDLastTextModified;
    std::string MainWDTitle = "Sivlo";

    bool operator==(const SessionWindow&) const = default;
};

// The document windows of a session, apart from any window: the save takes
// one filled from the open windows, the load gives one to the restore, and
// the window code only copies fields between its windows and these structs.
//
// In the domain, window 0 is stored under the twelve keys at the top level,
// every further window that holds text as one dictionary of the same keys in
// "OpenDocuments", and the titles of all document windows, front-most first,
// in "OrderOpenDocuments". A text that would make the settings file larger
// than its reader takes is kept in a file of its own beside it, named under
// the window's "MainWDLastTextModifiedFile" with its length in bytes and MD5
// ("MainWDLastTextModifiedFileLength", "MainWDLastTextModifiedFileMD5"; its
// "MainWDLastTextModified" is then empty), so that whatever the session
// holds, the next start reads it, and tells a file cut short or changed from
// the text.
//
// Those files and the settings file are written as one: the settings store
// knows which of them the file it writes names (NamedTextFiles, given to it
// by Attach), and removes a text's file only once the settings file that
// this process read or wrote named it and the one it has just written no
// longer does. A settings file that could not be read may have named any of
// them: none is removed after it. A save that fails takes back the files it
// made. All of them are the user's alone (0600).
struct SavedSession
{
    // The most document windows a session brings back: more than a person
    // works with, few enough that a damaged file naming thousands cannot
    // take the machine's memory. Tests lower `maxWindows`.
    static constexpr std::size_t kMaxWindows = 500;
    static inline std::size_t maxWindows = kMaxWindows;

    // The document windows in creation order (MainApp.vettoreFinestre); on
    // load, windows[0] is the first window and is always there.
    std::vector<SessionWindow> windows;
    // The titles of the document windows in stacking order, front-most first.
    std::vector<std::string> order;
    // Loaded in mode 2: the first window takes the clipboard's text.
    bool firstWindowTakesClipboard = false;
    // Loaded: what the user is told about the session once, and why (windows
    // left out past maxWindows, a text whose file could not be read back or
    // is not the text saved, texts left out).
    std::string warning;

    struct WriteResult
    {
        bool ok = true;
        // Why a text's own file, or the settings file, could not be written,
        // for the user.
        std::string error;
    };

    // Writes the session keys for the session mode `mode`
    // ("NewSessionsOpenWindowWith"). Mode 0 writes window 0 at the top level
    // (the default window when none is open) and one dictionary in
    // "OpenDocuments" per further window whose text is not empty; the other
    // modes leave the top-level keys as the last save in mode 0 wrote them and
    // write an empty "OpenDocuments". "OrderOpenDocuments" is written in every
    // mode. The texts that would make the file larger than prefs.SizeLimit()
    // go to files of their own, the largest first; writing one can fail.
    // Then `commit` writes the settings file, answering why it could not.
    // When anything fails, the domain holds every text again and the files
    // this write made are removed.
    WriteResult Write(CFPreferencesMBS& prefs, std::int32_t mode,
                      const std::function<std::string()>& commit = {}) const;

    // The texts' own files that a domain's values name.
    static std::set<std::string> NamedTextFiles(const PrefValue::Dictionary& values);
    // Tells the settings store which files beside the settings file are the
    // session's (NamedTextFiles): done before the session is read or written.
    static void Attach(const CFPreferencesMBS& prefs);
    // Removes what a write of a text's file killed on its way left.
    static void RemoveKilledTextWrites(const CFPreferencesMBS& prefs);

    // Reads the session back for the mode `mode`. Every window key is read by
    // its own rule: absent or of another kind, it takes the default above
    // (recorded in `mends`); a number is held to its range in the settings
    // table (SettingsTable::kWindowNumbers): places to the X server's plane,
    // keeping their sign, sizes to its largest screen, a selection, scroll
    // position, size or splitter position below zero to 0, a tab that is
    // none to the first. A first window saved with "MainWDLeft" 0 or below
    // opens at the default place: its size, toolbar, tab, selection and
    // scroll position are not read. The first window's text is the stored
    // one in mode 0 and empty in the others (mode 2 sets
    // firstWindowTakesClipboard). An element
    // of "OpenDocuments" that is no dictionary, or of "OrderOpenDocuments"
    // that is no text, is left out; so are the windows past maxWindows, with
    // a warning. A text kept in a file of its own is read from it and checked
    // against its length and digest; a file that is missing, cannot be read
    // or is not the text saved leaves its window empty, with a warning that
    // says where the file is kept (aside as ".bad", or where it is when it
    // cannot be moved; never removed by a save). A file named by a second
    // window is damage: that window opens empty. The texts of the settings
    // file itself come back together up to prefs.SizeLimit() (counted as the
    // file stores them): past it, only a text that the file gives to several
    // windows can go, and the windows it would pass open empty. One warning
    // tells of every window left empty so.
    static SavedSession Read(const CFPreferencesMBS& prefs, std::int32_t mode,
                             std::vector<SettingsTable::SettingMend>* mends = nullptr);

    // The windows to show, as indices into `windows`, back to front: every
    // window whose title (ignoring case) is in `order`, each once, the window
    // of the first title last so that it ends in front. A window named by no
    // title stays hidden; when no window would be shown, window 0 is, so that
    // a restore always leaves one window on screen.
    std::vector<std::size_t> ShowOrder() const;
};
