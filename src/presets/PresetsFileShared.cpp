/*
 * Hands out one PresetsFile per kind, built at first use and held in a static slot until
 * ResetShared empties it. Shared tries to make the data folder first, then pairs the kind's file
 * name with the storage class for that kind's actions.
 */
#include "presets/CommandActionStorage.h"
#include "presets/PresetsFile.h"
#include "presets/PresetsFolder.h"
#include "presets/ReplaceActionStorage.h"

namespace
{
bool folderTried = false;

std::unique_ptr<PresetsFile>& SharedSlot(PresetsFile::Kind kind)
{
    static std::unique_ptr<PresetsFile> commands;
    static std::unique_ptr<PresetsFile> replace;
    return kind == PresetsFile::Kind::Commands ? commands : replace;
}
} // namespace

const char* PresetsFile::FileName(Kind kind)
{
    return kind == Kind::Commands ? "Commands Presets" : "Replace Presets";
}

PresetsFile& PresetsFile::Shared(Kind kind)
{
    auto& slot = SharedSlot(kind);
    if (!slot) {
        // The folder is made once for both lists; a failure is told once.
        if (!folderTried) {
            // Set before the attempt, so a failed Ensure counts too; the list is built all the
            // same.
            folderTried = true;
            PresetsFolder::Ensure();
        }
        std::unique_ptr<PresetActionStorage> storage;
        if (kind == Kind::Commands)
            storage = std::make_unique<CommandActionStorage>();
        else
            storage = std::make_unique<ReplaceActionStorage>();
        slot = std::make_unique<PresetsFile>(PresetsFolder::Path() / FileName(kind), std::move(storage));
    }
    return *slot;
}

void PresetsFile::ResetShared()
{
    // Destroys the list, so a reference obtained earlier from Shared dangles after this.
    SharedSlot(Kind::Commands).reset();
    SharedSlot(Kind::Replace).reset();
    folderTried = false;
}
