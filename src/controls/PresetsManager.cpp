/*
 * Fills a window's presets list from two preset files and keeps it current. Open stores both
 * files, registers a listener on each and builds the list; each later notice from a file runs
 * populateSelector, which rebuilds every row. The registrations are kept as pairs of file and id,
 * so that reopening and destruction can withdraw them.
 */
#include "controls/PresetsManager.h"

#include "controls/FilterSelector.h"
#include "controls/FilterSelectorSection.h"
#include "errors/core/Guarded.h"
#include "controls/ApplyPresetFilterSelectorElement.h"
#include "controls/EditPresetsListener.h"
#include "controls/PlaceholderFSE.h"
#include "controls/PresetsAlertsOver.h"
#include "errors/QtTextConversion.h"
#include "texts/Locales.h"

PresetsManager::PresetsManager(QObject* parent) : QObject(parent) {}

PresetsManager::~PresetsManager()
{
    stopListening();
}

void PresetsManager::Open()
{
    Guarded("PresetsManager.Open", [&] {
        // The first window to open reads the files: what is wrong with them
        // is told over it.
        const PresetsAlertsOver alerts(filterSel);
        PresetsFile& replacePresets = PresetsFile::Shared(PresetsFile::Kind::Replace);
        PresetsFile& commandPresets = PresetsFile::Shared(PresetsFile::Kind::Commands);
        Open(replacePresets, commandPresets);
    });
}

void PresetsManager::Open(PresetsFile& replacePresets, PresetsFile& commandPresets)
{
    Guarded("PresetsManager.Open", [&] {
        // Opening again withdraws the earlier registrations first; otherwise one change would
        // rebuild the list once for every Open so far.
        stopListening();
        replaceP = &replacePresets;
        commands = &commandPresets;
        listenTo(replaceP);
        listenTo(commands);
        populateSelector();
    });
}

void PresetsManager::listenTo(PresetsFile* file)
{
    // Another window, or the preset list window, changed the list: show it.
    QPointer<PresetsManager> self(this);
    // The guarded pointer turns null with the manager, so a notice that comes too late does
    // nothing.
    const auto id = file->addListener([self] {
        if (self)
            self->populateSelector();
    });
    listening.emplace_back(file, id);
}

void PresetsManager::stopListening()
{
    for (const auto& [file, id] : listening)
        file->removeListener(id);
    listening.clear();
}

void PresetsManager::populateSelector()
{
    Guarded("PresetsManager.populateSelector", [&] {
        // The selector is held by a guarded pointer and may be gone when a file reports a change;
        // before Open the two files are null. Either way there is nothing to fill.
        if (!filterSel || !commands || !replaceP)
            return;
        filterSel->DeleteAllRows();
        struct Part
        {
            std::string title;
            PresetsFile* file;
            PresetsFile::Kind kind;
            bool isLast;
        };
        const Part parts[] = {
            {Locales::kMainWDActionPresetsTXT(), commands, PresetsFile::Kind::Commands, false},
            {Locales::kMainWDReplacePresetsTXT(), replaceP, PresetsFile::Kind::Replace, true},
        };
        for (const Part& part : parts) {
            auto section = std::make_shared<FilterSelectorSection>(Utf8ToQString(part.title), part.isLast);
            const std::vector<std::string> names = part.file->getList();
            for (std::size_t i = 0; i < names.size(); ++i) {
                // The element carries its preset's position in the file's list. Were the first of
                // three presets removed, the old position 1 would become 0, which is why a change
                // rebuilds all rows.
                auto element = std::make_shared<ApplyPresetFilterSelectorElement>(
                    Utf8ToQString(names[i]), std::int32_t(i), part.file, cleaner);
                element->messageParent = filterSel;
                section->add(element);
            }
            // Added outside the loop, so a file without presets still gets its empty line and its
            // edit row.
            section->add(std::make_shared<PlaceholderFSE>());
            auto edit = std::make_shared<FilterSelectorElement>(
                Utf8ToQString(Locales::kMainWDPresetsEditPresetsTEXT()), QString());
            edit->setActionListener(std::make_shared<EditPresetsListener>(part.file, this, part.kind));
            section->add(edit);
            filterSel->add(section);
        }
        filterSel->updateList();
    });
}
