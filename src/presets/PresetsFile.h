#pragma once

#include "presets/KorviaPrefs.h"
#include "presets/Preset.h"
#include "presets/PresetActionStorage.h"
#include "presets/TextAction.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One list of presets of one kind and the file that keeps it: the preset names
// in order in the section "#general#" ("PresetsNumber", "Preset0", "Preset1",
// ...), and each preset's actions in a section named like the preset
// ("UboundActions" and the keys of its storage).
//
// The list is read once and kept in memory; every change writes the file before
// it returns, and the memory changes only when the write succeeded, so the list
// shown is always the list on disk. A file that is damaged or cannot be read is
// reported once, reads as an empty list and is never written over: the first
// change the user makes keeps a damaged file aside (".bad", or ".bad.1" ...
// when an earlier one is kept), tells the user so and starts a new one, and an
// unreadable file is read again before any change. Each action that cannot be
// read is reported as it is met and left out.
//
// The program keeps one list per kind (Shared), so that two windows never write
// over each other's changes; each window listens for changes and rebuilds its
// own preset list.
class PresetsFile
{
public:
    enum class Kind
    {
        Commands, // "Commands Presets": one filter per action
        Replace,  // "Replace Presets": one find and replace entry per action
    };

    PresetsFile(std::filesystem::path file, std::unique_ptr<PresetActionStorage> storage);
    ~PresetsFile();
    PresetsFile(const PresetsFile&) = delete;
    PresetsFile& operator=(const PresetsFile&) = delete;

    // The program's one list of each kind, on its file in the program's data
    // folder (made when missing), read at first use.
    static PresetsFile& Shared(Kind kind);
    // Forgets both lists so that the next use reads the files anew (for tests).
    static void ResetShared();
    static const char* FileName(Kind kind);

    // True for the reserved names "#general#" and "#protected#" and for the name
    // of a preset of the list, compared without regard to case.
    bool alreadyUsed(std::string_view name) const;

    // Appends a preset without actions; its index, or -1 when the name cannot be
    // stored or the file could not be written (the user has been told).
    std::int32_t createNewPreset(const std::string& name);
    // Removes the preset and its section; the presets behind it move up one place.
    bool deletePreset(std::int32_t index);
    // Appends a copy named after the preset with " Copy" (then " Copy 1", ...);
    // the copy's index, or -1.
    std::int32_t duplicatePreset(std::int32_t index);
    // The preset's actions in stored order, read from the file now. An action
    // that cannot be read is left out; one message tells of the damage.
    std::vector<TextActionRef> getActionsForPreset(std::int32_t index);
    std::vector<std::string> getList() const;
    // Gives the preset a new name and moves its actions to it. Refused, with a
    // message, when another preset has that name or the name cannot be stored.
    bool renamePreset(std::int32_t index, const std::string& name);
    // Stores the preset's actions. Refused, with nothing written, when one of
    // them cannot be stored.
    bool setActionsForPreset(std::int32_t index, const std::vector<TextActionRef>& actions);
    // Why setActionsForPreset would refuse these actions (one of them is
    // missing, of another kind, or holds a text the file cannot hold), for
    // the user; nothing when they can be stored. Lets an editor refuse before
    // it writes anything.
    std::optional<PresetsAlert> storeProblem(const std::vector<TextActionRef>& actions) const;
    // Runs the preset's actions in order over the text. An action that stops the
    // run (an invalid pattern) throws, and the caller keeps its text.
    std::string runPreset(std::int32_t index, std::string text);

    std::size_t size() const { return presets.size(); }
    // Why the list shows no presets of the file: the file is damaged, or
    // could not be read (as told when it was read); nothing when it was read.
    std::optional<PresetsAlert> damage() const;
    const std::filesystem::path& getFile() const { return presetFile; }

    // Called after the list changed (a preset created, duplicated, renamed or
    // deleted, or the list read again).
    using ListenerId = std::uint64_t;
    ListenerId addListener(std::function<void()> listener);
    void removeListener(ListenerId id);

protected:
    // The preset's section, read from the file now.
    std::unique_ptr<KorviaPrefs> openPreset(std::int32_t index);

private:
    enum class State
    {
        Ok,
        Damaged,    // the file is kept as it is until the user changes presets
        Unreadable, // read again before any change
    };

    std::unique_ptr<KorviaPrefs> openSection(std::int32_t index) const;
    void load();
    bool prepareChange();
    bool writeGeneral(KorviaPrefsDictionary before);
    void reportWriteFailure(const KorviaWriteResult& result) const;
    // Writes the changes of `section` to the file and forgets them either
    // way; a failure is reported. True when they were written.
    bool writeSection(KorviaPrefs& section) const;
    bool reportReadFailure(const KorviaPrefs& section) const;
    void checkIndex(std::int32_t index, const char* operation) const;
    bool sharedByAnother(std::int32_t index, std::string_view name) const;
    void notify();

    std::unique_ptr<KorviaPrefs> general;
    std::filesystem::path presetFile;
    std::vector<Preset> presets;
    std::unique_ptr<PresetActionStorage> storage;
    State state_ = State::Ok;
    std::map<ListenerId, std::function<void()>> listeners_;
    ListenerId nextListener_ = 1;
};
