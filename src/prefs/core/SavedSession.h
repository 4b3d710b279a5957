#pragma once

#include "prefs/core/SettingsTable.h"

#include "platform/core/PrefValue.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class CFPreferencesMBS;
class HeldTextFile;

// A text that stays in its own file beside the settings file, unread: its
// plain name there, and what the settings record of it (its length in bytes
// and MD5 in lower-case hex, when they do). A session read from the
// settings holds the file open (`held`) for as long as anything keeps the
// record: no start of the program sharing the folder removes the file
// meanwhile, and should it go all the same, the next save writes its text
// anew from there.
struct SessionTextFile
{
    std::string name;
    std::optional<std::uint64_t> length;
    std::string digest;
    std::shared_ptr<const HeldTextFile> held = nullptr;

    // The same record, however it is held.
    bool operator==(const SessionTextFile& other) const
    {
        return name == other.name && length == other.length && digest == other.digest;
    }
};

// A window's whole text in the session, shared rather than copied: the text
// read from the settings file is the very string the domain holds, and the
// window shows that string; a large text is never copied on its way between
// the file and the window. A text may also stay in its own file (InFile),
// unread: the session then keeps naming the file, and the window shows no
// text.
class SessionText
{
public:
    SessionText() = default;
    SessionText(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}
    SessionText(const char* text) : SessionText(std::string(text)) {}
    explicit SessionText(std::shared_ptr<const std::string> text) : text_(std::move(text)) {}
    static SessionText InFile(SessionTextFile file);

    // The text in memory; empty for one that stays in its file.
    const std::string& str() const;
    operator std::string_view() const { return str(); }
    // No text at all: none in memory, none in a file.
    bool empty() const { return !file_ && str().empty(); }
    std::size_t size() const { return str().size(); }
    void clear()
    {
        text_.reset();
        file_.reset();
    }
    // The string itself, null for the empty text.
    const std::shared_ptr<const std::string>& Shared() const { return text_; }
    // The file the text stays in, or null.
    const SessionTextFile* File() const { return file_.get(); }

    friend bool operator==(const SessionText& a, std::string_view b) { return !a.file_ && a.str() == b; }
    // Two session texts only: a string compares as the text above.
    template <class Other>
        requires std::same_as<Other, SessionText>
    friend bool operator==(const SessionText& a, const Other& b)
    {
        return (a.file_ ? b.file_ && *a.file_ == *b.file_ : !b.file_) && a.str() == b.str();
    }

private:
    std::shared_ptr<const std::string> text_;
    std::shared_ptr<const SessionTextFile> file_;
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
// holds, the next start finds it, and tells a file cut short or changed from
// the text.
//
// Those files and the settings file are written as one, under the settings
// store's write lock: the store knows which of them the file it writes names
// (NamedTextFiles, given to it by Attach), and removes a text's file once
// the settings file that this process read or wrote named it and the one it
// has just written no longer does; and, at every write that succeeds, every
// text's file that neither the new settings file nor one kept aside (".bad")
// names, such as a save killed or failed for memory left. A settings file
// that could not be read may have named any of them: none is removed after
// it; nor is a file that a start of the program holds (SessionTextFile). A
// save that fails, or runs out of memory, takes back the files it made. All
// of them are the user's alone (0600). A text that has not changed since
// this process read it from its file, or wrote it there, keeps that file as
// it is (its name, its bytes, its time): a session of large texts is not
// written anew at every save.
//
// Another start of the program may share the folder (on another session
// bus): a write that finds the settings file written by it since this
// process read it keeps that start's windows (those with a text this one
// neither had nor writes) after its own, and carries them in every later
// write of this process (the settings store's kept values).
struct SavedSession
{
    // The most document windows the program has open at once, and so the
    // most a session brings back: more than a person works with, few enough
    // that a damaged file naming thousands, or an Open of thousands of
    // files, cannot take the machine's memory (each window takes megabytes).
    // Tests lower `maxWindows`.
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
    // write no window of their own in "OpenDocuments". The windows of another
    // start that this process carries come after its own (before them, once
    // the store keeps a newer file first). "OrderOpenDocuments" is written in
    // every mode. The texts that would make the file larger than
    // prefs.SizeLimit() go to files of their own, the largest first (each in
    // the file that holds it already, when one does, unchanged); writing one
    // can fail. A text that stays in its file (SessionText::InFile) keeps its
    // file and record (its text written anew from the held file when the
    // file has gone). Then `commit` writes the settings file, answering
    // why it could not. When anything fails, the domain holds every text
    // again and the files this write made are removed; when it throws (memory
    // running out), the files are removed and the domain's session keys are
    // put back as they were.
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
    // or is not the text saved (or, past the bound, of another length than
    // saved) leaves its window empty, with a warning that
    // says where the file is kept (aside as ".bad", or where it is when it
    // cannot be moved; never removed by a save). So does a file that is no
    // regular file of the user's (a link put in its place is never followed)
    // and one whose record keeps no length (an older record: a file cut
    // short could not be told from the text). A file named by a second
    // window is damage: that window opens empty. The texts come back
    // together up to prefs.SizeLimit(): those of the settings file first
    // (counted as the file stores them; past the bound, only a text that the
    // file gives to several windows can go, and the windows it would pass
    // open empty), then those in files of their own (counted by their
    // length), in window order; a window whose file would pass the bound
    // opens empty, its text staying in its file (SessionText::InFile, the
    // file held) for the next start. One warning tells of every window left
    // empty so.
    static SavedSession Read(const CFPreferencesMBS& prefs, std::int32_t mode,
                             std::vector<SettingsTable::SettingMend>* mends = nullptr);

    // The windows to show, as indices into `windows`, back to front: every
    // window whose title (ignoring case) is in `order`, each once, the window
    // of the first title last so that it ends in front. A window named by no
    // title stays hidden; when no window would be shown, window 0 is, so that
    // a restore always leaves one window on screen.
    std::vector<std::size_t> ShowOrder() const;
};
