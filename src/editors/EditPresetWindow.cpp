#include "editors/EditPresetWindow.h"

#include "controls/PlainMessage.h"
#include "editors/PresetActionsList.h"
#include "editors/PresetTextField.h"
#include "errors/core/Guarded.h"
#include "errors/QtTextConversion.h"
#include "presets/PresetsFile.h"
#include "presets/PresetsText.h"

#include <QPointer>
#include <QPushButton>

namespace {

EditPresetWindow::MessageBox& CurrentMessageBox()
{
    static EditPresetWindow::MessageBox box = ShowPlainMessage;
    return box;
}

} // namespace

EditPresetWindow::MessageBox EditPresetWindow::SetMessageBox(MessageBox box)
{
    MessageBox previous = std::move(CurrentMessageBox());
    CurrentMessageBox() = box ? std::move(box) : MessageBox(ShowPlainMessage);
    return previous;
}

void EditPresetWindow::ShowAlert(QWidget* parent, const PresetsAlert& alert)
{
    CurrentMessageBox()(parent, TableText(alert.text()));
}

EditPresetWindow::EditPresetWindow(PresetsFile* file, std::string name, std::int32_t idx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      file(file),
      idx(idx),
      name(name),
      oldName(std::move(name))
{
    Guarded("EditPresetWindow.Constructor", [&] {
        QPointer<QWidget> self(this);
        previousAlerts = PresetsAlerts::SetHandler([self](const PresetsAlert& alert) {
            QWidget* over = self ? (self->isVisible() ? self.data() : self->parentWidget()) : nullptr;
            ShowAlert(over, alert);
        });
        setModal(true);
        setWindowTitle(QString());
    });
}

EditPresetWindow::~EditPresetWindow()
{
    PresetsAlerts::SetHandler(std::move(previousAlerts));
}

void EditPresetWindow::Event_Open()
{
    ShowTitle();
    Guarded("EditPresetWindow.Open", [&] {
        if (idx != -1 && file) {
            // An action the file could not read comes back missing, after the
            // file's one message for the preset: it is left out.
            for (auto& action : file->getActionsForPreset(idx))
                if (action)
                    ActionList.push_back(std::move(action));
        }
    });
    Open();
}

void EditPresetWindow::addAction(TextActionRef action)
{
    Guarded(Where("addAction").c_str(), [&] {
        if (!action)
            return;
        const QString row = Utf8ToQString(action->getDescriptiveText());
        ActionList.push_back(std::move(action));
        ActionsLST->addItem(row);
        CheckOkEnable();
    });
}

void EditPresetWindow::updateList()
{
    Guarded(Where("updateList").c_str(), [&] {
        for (const auto& action : ActionList)
            ActionsLST->addItem(Utf8ToQString(action->getDescriptiveText()));
    });
}

void EditPresetWindow::CheckOkEnable()
{
    Guarded(Where("CheckOkEnable").c_str(),
            [&] { OkBTN->setEnabled(PresetNameEDIT->TextLength() > 0 && !ActionList.empty()); });
}

void EditPresetWindow::PresetNameEDIT_TextChange()
{
    CheckOkEnable();
    ShowTitle();
}

void EditPresetWindow::ShowTitle()
{
    // The preset's name; until it has one, its kind, so that the window
    // manager never shows the editor as one more "Sivlo" window.
    const QString typed = PresetNameEDIT ? Utf8ToQString(PresetNameEDIT->Text()) : QString();
    setWindowTitle(typed.isEmpty() ? untitled : typed);
}

void EditPresetWindow::CancelBTN_Action()
{
    reject();
}

void EditPresetWindow::OkBTN_Action()
{
    name = PresetNameEDIT->Text();
    if (commit())
        accept();
}

void EditPresetWindow::ActionsLST_DragReorderRows(int newPosition)
{
    for (const auto& [a, b] : PresetActionsList::ReorderSwaps(ActionsLST->ListIndex(), newPosition))
        SwapActions(a, b);
}

std::string EditPresetWindow::Where(const char* routine) const
{
    // Failures name the editor they happened in.
    return std::string(metaObject()->className()) + '.' + routine;
}

void EditPresetWindow::removeAction(int index)
{
    Guarded("EditPresetWindow.removeAction", [&] {
        if (index >= 0 && static_cast<std::size_t>(index) < ActionList.size())
            ActionList.erase(ActionList.begin() + index);
    });
}

void EditPresetWindow::SwapActions(int a, int b)
{
    Guarded("EditPresetWindow.SwapActions", [&] {
        const auto n = static_cast<int>(ActionList.size());
        if (a < 0 || b < 0 || a >= n || b >= n)
            return;
        std::swap(ActionList[static_cast<std::size_t>(a)], ActionList[static_cast<std::size_t>(b)]);
    });
}

bool EditPresetWindow::commit()
{
    return Guarded("EditPresetWindow.commit", [&]() -> bool {
        if (!file)
            return false;
        // Everything that can refuse the preset is asked before anything is
        // written, so that a refused commit leaves the file as it was.
        if (const auto problem = PresetsAlerts::NameProblem(name)) {
            PresetsAlerts::Show(*problem);
            return false;
        }
        if (const auto problem = file->storeProblem(ActionList)) {
            PresetsAlerts::Show(*problem);
            return false;
        }
        const bool isNew = idx == -1;
        // An existing preset may change the letter case of its own name.
        if ((isNew || !PresetsText::SameName(name, oldName)) && file->alreadyUsed(name)) {
            PresetsAlerts::Show(PresetsAlerts::NameAlreadyUsed());
            return false;
        }

        // The writes. One that fails has told the user; what was already
        // written is taken back, so the preset stays as it was in the file.
        if (isNew) {
            const std::int32_t created = file->createNewPreset(name);
            if (created < 0)
                return false;
            if (!file->setActionsForPreset(created, ActionList)) {
                file->deletePreset(created);
                return false;
            }
            idx = created;
            return true;
        }
        if (name != oldName) {
            const std::string before = file->getList().at(static_cast<std::size_t>(idx));
            if (!file->renamePreset(idx, name))
                return false;
            if (!file->setActionsForPreset(idx, ActionList)) {
                file->renamePreset(idx, before);
                return false;
            }
            return true;
        }
        return file->setActionsForPreset(idx, ActionList);
    }, false);
}
