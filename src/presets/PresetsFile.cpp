/*
 * Keeps the ordered list of presets of one file and stores the actions of each preset in a section
 * named after it. The list lives twice: in the general section as a count plus numbered names, and
 * in memory as presets. Methods that change the list check their arguments, call prepareChange,
 * write the file, and only then update presets and call the listeners. Actions are written under a
 * new name before the list mentions it, and a section is removed after the list has dropped it, so
 * a failure in between leaves an unlisted section rather than a listed name without its actions.
 */
#include "presets/PresetsFile.h"

#include "errors/core/Guarded.h"
#include "errors/core/RuntimeException.h"
#include "platform/core/SetAside.h"
#include "presets/PresetsAlerts.h"
#include "presets/PresetsText.h"
#include "texts/Locales.h"

#include <algorithm>
#include <stdexcept>

namespace
{
// These names are stored in the files, so changing one would leave the lists and counts of
// existing files unfound. The two section names are also refused as preset names.
const char* const kGeneral = "#general#";
const char* const kProtected = "#protected#";
const char* const kPresetsNumber = "PresetsNumber";
const char* const kUboundActions = "UboundActions";

std::string PresetKey(std::size_t index)
{
    return "Preset" + std::to_string(index);
}
} // namespace

PresetsFile::PresetsFile(std::filesystem::path file, std::unique_ptr<PresetActionStorage> actionStorage)
    : presetFile(std::move(file)), storage(std::move(actionStorage))
{
    Guarded("PresetsFile.Constructor", [&] { load(); });
}

PresetsFile::~PresetsFile()
{
    // Every change was written when it was made, or undone when it could not be.
    if (general)
        general->forgetChanges();
}

// Reads the list afresh and sets state_. The list is emptied before the status is looked at, so a
// file that cannot be used leaves no presets, and checkIndex then refuses every index. A missing
// file gets no message of its own.
void PresetsFile::load()
{
    general = std::make_unique<KorviaPrefs>(presetFile, kGeneral);
    presets.clear();
    switch (general->readStatus()) {
    case KorviaReadStatus::Damaged:
        state_ = State::Damaged;
        PresetsAlerts::Show(PresetsAlerts::DamagedFile(presetFile));
        return;
    case KorviaReadStatus::Unreadable:
        state_ = State::Unreadable;
        PresetsAlerts::Show(PresetsAlerts::FileNotRead(presetFile, general->readProblem()));
        return;
    case KorviaReadStatus::Ok:
    case KorviaReadStatus::Missing:
        break;
    }
    // A count that the section's own records cannot back is damage, not a
    // number of presets to make room for.
    const std::int32_t count = general->getIntValue(kPresetsNumber);
    if (count < 0 || static_cast<std::size_t>(count) > general->values().size()) {
        state_ = State::Damaged;
        PresetsAlerts::Show(PresetsAlerts::DamagedFile(presetFile));
        return;
    }
    presets.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i)
        presets.emplace_back(general->getStrValue(PresetKey(static_cast<std::size_t>(i))));
    state_ = State::Ok;
}

// Must run before the first write of a change. True means that state_ is Ok and general can be
// edited; the list may differ from before the call, since a damaged file is replaced and an
// unreadable one is read again.
bool PresetsFile::prepareChange()
{
    switch (state_) {
    case State::Ok:
        return true;
    case State::Damaged: {
        // The user changes presets: the damaged file goes aside for them to look
        // at, never over one kept earlier, and a new file starts from the
        // (empty) list they see. They are told where it went.
        std::error_code ec;
        // symlink_status does not follow links, so a link whose target is gone also counts as
        // present and is moved aside.
        if (std::filesystem::exists(std::filesystem::symlink_status(presetFile, ec))) {
            const SetAside::Result aside = SetAside::Move(presetFile);
            if (!aside) {
                PresetsAlerts::Show(PresetsAlerts::FileNotSaved(presetFile, aside.error));
                return false;
            }
            PresetsAlerts::Show(PresetsAlerts::FileSetAside(presetFile, aside.aside));
        }
        // Opened again after the move, because the old object was made from the damaged file.
        general = std::make_unique<KorviaPrefs>(presetFile, kGeneral);
        presets.clear();
        state_ = State::Ok;
        return true;
    }
    case State::Unreadable:
        // The file may have become readable since the last try. If it now turns out damaged, this
        // change still fails, but state_ is Damaged and the next change takes the branch above.
        load();
        if (state_ != State::Ok)
            return false;
        notify();
        return true;
    }
    return false;
}

std::optional<PresetsAlert> PresetsFile::damage() const
{
    switch (state_) {
    case State::Ok:
        return std::nullopt;
    case State::Damaged:
        return PresetsAlerts::DamagedFile(presetFile);
    case State::Unreadable:
        return PresetsAlerts::FileNotRead(presetFile, general ? general->readProblem() : std::string());
    }
    return std::nullopt;
}

// The parameter holds the general section as it was ahead of the change. When the write fails it
// goes back in, so the section again matches presets, which callers touch only after this returns
// true.
bool PresetsFile::writeGeneral(KorviaPrefsDictionary before)
{
    const auto result = general->writeToFile();
    if (result)
        return true;
    general->replaceValues(std::move(before));
    general->forgetChanges();
    reportWriteFailure(result);
    return false;
}

// Pending changes are dropped whether or not the write worked, so a caller that wants to try again
// has to set the values anew.
bool PresetsFile::writeSection(KorviaPrefs& section) const
{
    const auto result = section.writeToFile();
    section.forgetChanges();
    reportWriteFailure(result);
    return static_cast<bool>(result);
}

void PresetsFile::reportWriteFailure(const KorviaWriteResult& result) const
{
    using Status = KorviaWriteResult::Status;
    switch (result.status) {
    case Status::Ok:
        return;
    case Status::Damaged:
        PresetsAlerts::Show(PresetsAlerts::DamagedFile(presetFile));
        return;
    case Status::ReadFailed:
        PresetsAlerts::Show(PresetsAlerts::FileNotRead(presetFile, result.detail));
        return;
    case Status::NotStorable:
    case Status::WriteFailed:
        PresetsAlerts::Show(PresetsAlerts::FileNotSaved(presetFile, result.detail));
        return;
    }
}

// True tells the caller to stop, the user having been told already. Missing does not count as a
// failure.
bool PresetsFile::reportReadFailure(const KorviaPrefs& section) const
{
    switch (section.readStatus()) {
    case KorviaReadStatus::Ok:
    case KorviaReadStatus::Missing:
        return false;
    case KorviaReadStatus::Damaged:
        PresetsAlerts::Show(PresetsAlerts::DamagedFile(presetFile));
        return true;
    case KorviaReadStatus::Unreadable:
        PresetsAlerts::Show(PresetsAlerts::FileNotRead(presetFile, section.readProblem()));
        return true;
    }
    return true;
}

void PresetsFile::checkIndex(std::int32_t index, const char* operation) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= presets.size())
        throw OutOfBoundsException(std::string("PresetsFile.") + operation + ": no preset at index "
                                   + std::to_string(index));
}

// Loading does not refuse names that occur twice, so two entries can share one section, which must
// then outlive the removal of either entry. Leaving out the entry at index lets a preset be
// renamed to its own name in other letter case.
bool PresetsFile::sharedByAnother(std::int32_t index, std::string_view name) const
{
    for (std::size_t i = 0; i < presets.size(); ++i)
        if (static_cast<std::int32_t>(i) != index && PresetsText::SameName(presets[i].Name(), name))
            return true;
    return false;
}

void PresetsFile::notify()
{
    // A listener may add or remove listeners while it runs.
    const auto listeners = listeners_;
    // Runs over the copy, so a listener removed during the round may still be called in it, and
    // one added waits for the next.
    for (const auto& [id, listener] : listeners)
        listener();
}

PresetsFile::ListenerId PresetsFile::addListener(std::function<void()> listener)
{
    const auto id = nextListener_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void PresetsFile::removeListener(ListenerId id)
{
    listeners_.erase(id);
}

// Only the list and the two reserved names are searched, not the file: a section left behind
// without an entry does not block its name.
bool PresetsFile::alreadyUsed(std::string_view name) const
{
    return Guarded("PresetsFile.alreadyUsed", [&] {
        if (PresetsText::SameName(name, kGeneral) || PresetsText::SameName(name, kProtected))
            return true;
        for (const auto& preset : presets)
            if (PresetsText::SameName(preset.Name(), name))
                return true;
        return false;
    });
}

// Returns the new position, or -1 after a message. With three presets k is 3: PresetsNumber
// becomes 4, Preset3 gets the name and 3 is returned. A stray section is emptied before the list
// is written, so its old values cannot show up as actions of the new preset.
std::int32_t PresetsFile::createNewPreset(const std::string& name)
{
    return Guarded("PresetsFile.createNewPreset", [&] {
        if (const auto problem = PresetsAlerts::NameProblem(name)) {
            PresetsAlerts::Show(*problem);
            return -1;
        }
        // Two entries must never share one section.
        if (alreadyUsed(name)) {
            PresetsAlerts::Show(PresetsAlerts::NameAlreadyUsed());
            return -1;
        }
        if (!prepareChange())
            return -1;
        // A new preset has no actions, whatever a stray section of its name (left
        // by an earlier failed write) holds.
        {
            KorviaPrefs stray(presetFile, name);
            if (reportReadFailure(stray))
                return -1;
            if (!stray.isEmpty()) {
                stray.removeAllValues();
                if (!writeSection(stray))
                    return -1;
            }
        }
        const auto k = presets.size();
        // A copy, taken before the first setValue, so that writeGeneral can undo both changes.
        auto before = general->values();
        general->setValue(kPresetsNumber, static_cast<std::int32_t>(k + 1));
        general->setValue(PresetKey(k), name);
        if (!writeGeneral(std::move(before)))
            return -1;
        presets.emplace_back(name);
        notify();
        return static_cast<std::int32_t>(k);
    }, -1);
}

bool PresetsFile::deletePreset(std::int32_t index)
{
    return Guarded("PresetsFile.deletePreset", [&] {
        checkIndex(index, "deletePreset");
        if (!prepareChange())
            return false;
        const std::string name = presets[static_cast<std::size_t>(index)].Name();
        const auto n = presets.size() - 1;

        // The list goes first: should the section stay behind, it is never read.
        auto before = general->values();
        // Closes the gap in the numbered keys. Deleting index 1 of A, B, C, D gives n = 3: Preset3
        // goes, the count becomes 3, and Preset1 and Preset2 become C and D. The loop reads
        // presets, which keeps all four names until the write has worked.
        general->removeValue(PresetKey(n));
        general->setValue(kPresetsNumber, static_cast<std::int32_t>(n));
        for (auto k = static_cast<std::size_t>(index); k < n; ++k)
            general->setValue(PresetKey(k), presets[k + 1].Name());
        if (!writeGeneral(std::move(before)))
            return false;
        // Asked before the erase, while index still refers to the deleted entry.
        const bool keepSection = sharedByAnother(index, name);
        presets.erase(presets.begin() + index);

        if (!keepSection) {
            KorviaPrefs section(presetFile, name);
            section.removeAllValues();
            // The result is not used: the preset is already off the list, so the deletion counts
            // as done even when this write fails and a message is shown.
            writeSection(section);
        }
        notify();
        return true;
    });
}

std::int32_t PresetsFile::duplicatePreset(std::int32_t index)
{
    return Guarded("PresetsFile.duplicatePreset", [&] {
        checkIndex(index, "duplicatePreset");
        const std::string base = presets[static_cast<std::size_t>(index)].Name() + Locales::kPresetsFileCopySuffix();
        std::string candidate = base;
        // Tries base, then base 1, base 2 and so on until a name is free.
        for (std::size_t counter = 1; alreadyUsed(candidate); ++counter)
            candidate = base + " " + std::to_string(counter);
        // Tested on the final candidate, since the suffix and the number can push a name that
        // fitted past its limit.
        if (const auto problem = PresetsAlerts::NameProblem(candidate)) {
            PresetsAlerts::Show(*problem);
            return -1;
        }
        if (!prepareChange())
            return -1;

        auto source = openPreset(index);
        if (reportReadFailure(*source))
            return -1;
        // The copy's section gets the source's values whatever a stray section of
        // that name held before, so a copy never takes over another section.
        {
            KorviaPrefs copy(presetFile, candidate);
            copy.replaceValues(source->values());
            if (!writeSection(copy))
                return -1;
        }

        const auto k = presets.size();
        auto before = general->values();
        general->setValue(kPresetsNumber, static_cast<std::int32_t>(k + 1));
        general->setValue(PresetKey(k), candidate);
        if (!writeGeneral(std::move(before))) {
            KorviaPrefs copy(presetFile, candidate);
            copy.removeAllValues();
            // Takes back the copy just written. The result is ignored, because writeGeneral has
            // already shown a message for the failure.
            copy.writeToFile();
            copy.forgetChanges();
            return -1;
        }
        presets.emplace_back(candidate);
        notify();
        return static_cast<std::int32_t>(k);
    }, -1);
}

// The result can be shorter than the stored count: an action that cannot be read is left out, and
// the rest keep their order.
std::vector<TextActionRef> PresetsFile::getActionsForPreset(std::int32_t index)
{
    return Guarded("PresetsFile.getActionsForPreset", [&] {
        checkIndex(index, "getActionsForPreset");
        std::vector<TextActionRef> actions;
        const auto section = openPreset(index);
        if (reportReadFailure(*section))
            return actions;

        // A count the section's records cannot back is damage: only the actions
        // whose keys are present are read, and nothing is sized by the count.
        const std::int32_t count = section->getIntValue(kUboundActions);
        // The count's own record is not an action. A section with a count of 5 and the keys 0 and
        // 2 has records = 2, so the count is damaged and positions becomes 0 and 2.
        const auto records = section->values().size() - (section->values().contains(kUboundActions) ? 1 : 0);
        const bool countDamaged = count < 0 || static_cast<std::size_t>(count) > records;
        std::vector<std::int32_t> positions;
        if (!countDamaged) {
            for (std::int32_t i = 0; i < count; ++i)
                positions.push_back(i);
        } else {
            for (const auto& [key, value] : section->values().entries())
                if (const auto i = storage->actionIndexOfKey(key); i && *i < count)
                    positions.push_back(*i);
            // Entries come in the order their keys were first stored, not by position, and an
            // action with several keys gives its position more than once. unique drops only
            // neighbouring duplicates, so the sort must come first.
            std::sort(positions.begin(), positions.end());
            positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        }
        // One message for every action that cannot be read, as it is met; a
        // count the records cannot back is told once, unless an action's
        // message told of the damage already.
        bool told = false;
        for (const auto i : positions) {
            if (auto action = storage->retrieve(std::to_string(i), *section)) {
                actions.push_back(std::move(action));
            } else {
                told = true;
                PresetsAlerts::Show(PresetsAlerts::DamagedFile(presetFile));
            }
        }
        if (countDamaged && !told)
            PresetsAlerts::Show(PresetsAlerts::DamagedFile(presetFile));
        return actions;
    });
}

std::vector<std::string> PresetsFile::getList() const
{
    return Guarded("PresetsFile.getList", [&] {
        std::vector<std::string> names;
        names.reserve(presets.size());
        for (const auto& preset : presets)
            names.push_back(preset.Name());
        return names;
    });
}

bool PresetsFile::renamePreset(std::int32_t index, const std::string& name)
{
    return Guarded("PresetsFile.renamePreset", [&] {
        checkIndex(index, "renamePreset");
        const std::string old = presets[static_cast<std::size_t>(index)].Name();
        // Compares the exact spelling, so a change of letter case alone goes on and is written.
        if (name == old)
            return true;
        if (const auto problem = PresetsAlerts::NameProblem(name)) {
            PresetsAlerts::Show(*problem);
            return false;
        }
        // Two entries must never share one section.
        if (sharedByAnother(index, name) || PresetsText::SameName(name, kGeneral)
            || PresetsText::SameName(name, kProtected)) {
            PresetsAlerts::Show(PresetsAlerts::NameAlreadyUsed());
            return false;
        }
        if (!prepareChange())
            return false;

        const auto oldSection = openPreset(index);
        if (reportReadFailure(*oldSection))
            return false;
        // The actions go to the new name first, replacing whatever a stray section
        // of that name held; when only the letter case changes, this rewrites the
        // one section under its new spelling.
        {
            KorviaPrefs moved(presetFile, name);
            moved.replaceValues(oldSection->values());
            if (!writeSection(moved))
                return false;
        }
        const bool sameSection = PresetsText::SameName(name, old);

        auto before = general->values();
        general->setValue(PresetKey(static_cast<std::size_t>(index)), name);
        if (!writeGeneral(std::move(before))) {
            // After a change of letter case alone, both spellings stand for one section, and
            // clearing it would lose the actions.
            if (!sameSection) {
                KorviaPrefs moved(presetFile, name);
                moved.removeAllValues();
                moved.writeToFile();
                moved.forgetChanges();
            }
            return false;
        }
        presets[static_cast<std::size_t>(index)].setName(name);

        // The old section goes only when it is not the one just written and no other entry uses
        // it. A failed write here is shown, but the rename stands.
        if (!sameSection && !sharedByAnother(index, old)) {
            KorviaPrefs left(presetFile, old);
            left.removeAllValues();
            writeSection(left);
        }
        notify();
        return true;
    });
}

// The actions are all checked before the section is opened, so one that cannot be stored leaves
// the file as it was. The list of names stays the same, and listeners are not called.
bool PresetsFile::setActionsForPreset(std::int32_t index, const std::vector<TextActionRef>& actions)
{
    return Guarded("PresetsFile.setActionsForPreset", [&] {
        checkIndex(index, "setActionsForPreset");
        for (const auto& action : actions) {
            if (!action)
                throw NilObjectException("PresetsFile.setActionsForPreset: no action");
            if (const auto problem = storage->storeProblem(*action)) {
                PresetsAlerts::Show(*problem);
                return false;
            }
        }
        if (!prepareChange())
            return false;
        auto section = openPreset(index);
        if (reportReadFailure(*section))
            return false;
        // The value is the number of actions, not the highest position: three actions store 3 and
        // use positions 0 to 2. Reading stops below this number, so keys left at higher positions
        // by a longer earlier list are not read.
        section->setValue(kUboundActions, static_cast<std::int32_t>(actions.size()));
        for (std::size_t i = 0; i < actions.size(); ++i) {
            if (!storage->store(std::to_string(i), *section, *actions[i])) {
                // Earlier actions may already be set in the section object; dropping the changes
                // keeps a half-stored preset out of the file.
                section->forgetChanges();
                if (const auto problem = storage->storeProblem(*actions[i]))
                    PresetsAlerts::Show(*problem);
                return false;
            }
        }
        return writeSection(*section);
    });
}

// Returns the first problem without showing it or changing anything, so a caller can ask ahead of
// setActionsForPreset, which applies the same test.
std::optional<PresetsAlert> PresetsFile::storeProblem(const std::vector<TextActionRef>& actions) const
{
    for (const auto& action : actions) {
        if (!action)
            throw NilObjectException("PresetsFile.storeProblem: no action");
        if (auto problem = storage->storeProblem(*action))
            return problem;
    }
    return std::nullopt;
}

// Feeds the text through the actions in order, each working on the result of the one before.
// Actions that cannot be read are skipped after a message; with no actions the text comes back
// unchanged.
std::string PresetsFile::runPreset(std::int32_t index, std::string text)
{
    for (const auto& action : getActionsForPreset(index))
        text = action->performAction(text);
    return text;
}

std::unique_ptr<KorviaPrefs> PresetsFile::openSection(std::int32_t index) const
{
    checkIndex(index, "openPreset");
    return std::make_unique<KorviaPrefs>(presetFile, presets[static_cast<std::size_t>(index)].Name());
}

std::unique_ptr<KorviaPrefs> PresetsFile::openPreset(std::int32_t index)
{
    return Guarded("PresetsFile.openPreset", [&] {
        checkIndex(index, "openPreset");
        return std::make_unique<KorviaPrefs>(presetFile, presets[static_cast<std::size_t>(index)].Name());
    });
}
