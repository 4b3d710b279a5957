/*
 * Runs the preset list window from the moment a document window asks for it until it closes.
 * Install registers the function that builds the window with the opener of the right kind, shows
 * it modally and reports whether presets changed. The constructor makes the controls and fills the
 * list in the file's order, so a row number is also the preset's index in the file; the button
 * handlers rely on that when they pass rows to the file or to an editor.
 */
#include "editors/EditPresetsWD.h"

#include "controls/EditPresetsListener.h"
#include "controls/WindowTitles.h"
#include "editors/EditCommandPresetWD.h"
#include "editors/EditPresetWindow.h"
#include "editors/EditReplacePresetWD.h"
#include "editors/PresetActionsList.h"
#include "errors/core/Guarded.h"
#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"
#include "platform/WindowShowing.h"
#include "prefs/core/GlobalsSettings.h"
#include "presets/PresetsFile.h"
#include "texts/Locales.h"

#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

namespace {

// Holds the one function that shows both this window and the editors opened from it. It is built
// on the first call, whenever that comes.
EditPresetsWD::ShowModal& CurrentShowModal()
{
    static EditPresetsWD::ShowModal show = [](QDialog& window) { window.exec(); };
    return show;
}

// Several rows can be selected, and at least one always is.
class PresetNamesList : public QListWidget
{
public:
    using QListWidget::QListWidget;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override
    {
        return PresetActionsList::RequiredSelection(QListWidget::selectionCommand(index, event), index,
                                                    *selectionModel());
    }
};

// The statistics window, when one is open.
QWidget* StatisticsWindow()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->inherits("StatWD") || window->objectName() == QLatin1String("StatWD"))
            return window;
    return nullptr;
}

} // namespace

// Hands back the function it replaces, so that a caller can restore it afterwards. An empty
// function brings back the plain modal exec, which keeps CurrentShowModal callable.
EditPresetsWD::ShowModal EditPresetsWD::SetShowModal(ShowModal show)
{
    ShowModal previous = std::move(CurrentShowModal());
    CurrentShowModal() = show ? std::move(show) : ShowModal([](QDialog& window) { window.exec(); });
    return previous;
}

void EditPresetsWD::Install()
{
    EditPresetsListener::SetWindow([](PresetsFile& file, PresetsFile::Kind kind, QWidget* parent) {
        std::shared_ptr<EditPresetOpener> opener;
        if (kind == PresetsFile::Kind::Commands)
            opener = std::make_shared<EditCommandPresetOpener>();
        else
            opener = std::make_shared<EditReplacePresetOpener>();
        EditPresetsWD window(&file, opener, parent);
        // Named after its kind, as the document window's preset list titles it.
        window.setWindowTitle(WindowTitles::FromCaption(kind == PresetsFile::Kind::Commands
                                                            ? Locales::kMainWDActionPresetsTXT()
                                                            : Locales::kMainWDReplacePresetsTXT()));
        // A sheet on its document window: it blocks that window only.
        window.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
        CurrentShowModal()(window);
        return window.changed;
    });
}

EditPresetsWD::EditPresetsWD(PresetsFile* file, std::shared_ptr<EditPresetOpener> opener, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), file(file), opener(std::move(opener))
{
    Guarded("EditPresetsWD.Constructor", [&] {
        QPointer<QWidget> self(this);
        // The handler holds a weak pointer, so it can tell when the window is gone. Until the
        // window is visible an alert goes over its parent, as the damage alert raised by
        // Event_Open inside this constructor does.
        previousAlerts = PresetsAlerts::SetHandler([self](const PresetsAlert& alert) {
            QWidget* over = self ? (self->isVisible() ? self.data() : self->parentWidget()) : nullptr;
            EditPresetWindow::ShowAlert(over, alert);
        });
        CreateControls();
    });
    GuardedHandler("EditPresetsWD.Open", [this] { Event_Open(); });
}

EditPresetsWD::~EditPresetsWD()
{
    // Handlers are nested: an editor opened from here puts its own over this one and gives it back
    // when destroyed. Windows must therefore be destroyed in the reverse order of their making.
    PresetsAlerts::SetHandler(std::move(previousAlerts));
}

void EditPresetsWD::CreateControls()
{
    setObjectName(QStringLiteral("EditPresetsWD"));
    setWindowTitle(QString());
    setModal(true);
    setFixedSize(436, 360);

    // Auto-default is off so that a focused button does not take Return away from Done. The click
    // runs the given member function under the error guard, with its own location name.
    const auto button = [this](const std::string& caption, const char* name, const QRect& bounds,
                               const char* location, void (EditPresetsWD::*action)()) {
        auto* b = new QPushButton(Utf8ToQString(caption), this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        b->setGeometry(bounds);
        connect(b, &QPushButton::clicked, this, [this, location, action] {
            GuardedHandler(location, [this, action] { (this->*action)(); });
        });
        return b;
    };
    AddBTN = button(Locales::kEditPresetsWDAddBTN(), "AddBTN", {316, 14, 100, 20}, "EditPresetsWD.AddBTN.Action",
                    &EditPresetsWD::AddBTN_Action);
    // Return, Enter and Escape all press Done.
    DoneBTN = button(Locales::kEditPresetsWDDoneBTN(), "DoneBTN", {316, 320, 100, 20}, "EditPresetsWD.DoneBTN.Action",
                     &EditPresetsWD::DoneBTN_Action);
    DoneBTN->setDefault(true);

    PresetsLIST = new PresetNamesList(this);
    PresetsLIST->setObjectName(QStringLiteral("PresetsLIST"));
    PresetsLIST->setGeometry(19, 14, 284, 326);
    PresetsLIST->setSelectionMode(QAbstractItemView::ExtendedSelection);
    PresetsLIST->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    PresetsLIST->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PresetsLIST->setDragDropMode(QAbstractItemView::NoDragDrop);
    PresetsLIST->setAttribute(Qt::WA_MacShowFocusRect, false);
    connect(PresetsLIST, &QListWidget::itemDoubleClicked, this, [this] {
        GuardedHandler("EditPresetsWD.PresetsLIST.DoubleClick", [this] { PresetsLIST_DoubleClick(); });
    });

    EditBTN = button(Locales::kEditPresetsWDEditBTN(), "EditBTN", {316, 46, 100, 20}, "EditPresetsWD.EditBTN.Action",
                     &EditPresetsWD::EditBTN_Action);
    DuplicateBTN = button(Locales::kEditPresetsWDDuplicateBTN(), "DuplicateBTN", {316, 78, 100, 20},
                          "EditPresetsWD.DuplicateBTN.Action", &EditPresetsWD::DuplicateBTN_Action);
    RemoveBTN = button(Locales::kEditPresetsWDRemoveBTN(), "RemoveBTN", {316, 110, 100, 20},
                       "EditPresetsWD.RemoveBTN.Action", &EditPresetsWD::RemoveBTN_Action);

    setTabOrder(AddBTN, DoneBTN);
    setTabOrder(DoneBTN, PresetsLIST);
    setTabOrder(PresetsLIST, EditBTN);
    setTabOrder(EditBTN, DuplicateBTN);
    setTabOrder(DuplicateBTN, RemoveBTN);
    PresetsLIST->setFocus();
}

void EditPresetsWD::enableButtons(bool enabled)
{
    EditBTN->setEnabled(enabled);
    RemoveBTN->setEnabled(enabled);
    DuplicateBTN->setEnabled(enabled);
}

void EditPresetsWD::Event_Open()
{
    if (Globals::isStatVisible)
        if (QWidget* statistics = StatisticsWindow())
            statistics->hide();
    updateList();
    // updateList only switches the buttons on, so the empty list has to be dealt with here.
    enableButtons(PresetsLIST->count() > 0);
    // A file the list could not be read from shows no presets: the user is
    // told why, each time the window opens, until a change starts a new file.
    if (file)
        if (const auto damage = file->damage())
            PresetsAlerts::Show(*damage);
}

void EditPresetsWD::updateList()
{
    Guarded("EditPresetsWD.updateList", [&] {
        PresetsLIST->clear();
        PresetsLIST->setUpdatesEnabled(false);
        if (file)
            for (const std::string& name : file->getList())
                PresetsLIST->addItem(Utf8ToQString(name));
        PresetsLIST->setUpdatesEnabled(true);
        // With four presets, row 3 becomes the current and only selected row. With none, the
        // buttons are left as they are.
        if (PresetsLIST->count() > 0) {
            // The earlier selection went with the old rows.
            PresetsLIST->setCurrentRow(PresetsLIST->count() - 1, QItemSelectionModel::ClearAndSelect);
            enableButtons(true);
        }
    });
}

void EditPresetsWD::showEditor(QDialog& editor)
{
    CurrentShowModal()(editor);
}

void EditPresetsWD::AddBTN_Action()
{
    if (!opener)
        return;
    // An empty name and -1 ask for a new preset. The editor lives only for this statement, so it
    // and its alert handler are gone before the list is filled again.
    if (auto editor = opener->editPreset(file, std::string(), -1, this))
        showEditor(*editor);
    // Set whether the editor stored a preset or was cancelled.
    changed = true;
    updateList();
}

void EditPresetsWD::DoneBTN_Action()
{
    accept();
}

void EditPresetsWD::PresetsLIST_DoubleClick()
{
    if (!PresetsLIST->selectedItems().isEmpty())
        EditBTN->click();
}

void EditPresetsWD::EditBTN_Action()
{
    // With several rows selected the topmost is edited: rows 2 and 4 give 2, which is also the
    // index handed to the editor.
    int first = -1;
    for (int row = 0; row < PresetsLIST->count() && first < 0; ++row)
        if (PresetsLIST->item(row)->isSelected())
            first = row;
    if (first < 0 || !opener)
        return;
    // Only the row being edited stays selected.
    PresetsLIST->setCurrentRow(first, QItemSelectionModel::ClearAndSelect);
    if (auto editor = opener->editPreset(file, QStringToUtf8(PresetsLIST->item(first)->text()), first, this))
        showEditor(*editor);
    // A new name is in the file already, and the document windows' lists
    // followed it.
    updateList();
}

void EditPresetsWD::DuplicateBTN_Action()
{
    if (!file)
        return;
    // The count is taken before the loop so that copies added at the end are not visited in turn.
    // With three rows, of which 0 and 2 are selected, copies that land at the end get indexes 3
    // and 4, each equal to the number of rows at that moment.
    const int n = PresetsLIST->count();
    for (int i = 0; i < n; ++i) {
        if (!PresetsLIST->item(i)->isSelected())
            continue;
        const std::int32_t k = file->duplicatePreset(i);
        // A copy that did not land at the end of the list adds no row.
        if (k >= 0 && k == PresetsLIST->count()) {
            const auto names = file->getList();
            PresetsLIST->addItem(Utf8ToQString(names.at(static_cast<std::size_t>(k))));
            changed = true;
        }
    }
    if (PresetsLIST->count() == 0) {
        enableButtons(false);
        return;
    }
    // Adds the last row to the selection; the rows that were duplicated stay selected.
    PresetsLIST->item(PresetsLIST->count() - 1)->setSelected(true);
}

void EditPresetsWD::RemoveBTN_Action()
{
    if (!file)
        return;
    // The topmost selected row marks where the selection goes afterwards. Of five rows with 1 and
    // 3 selected, 3 goes first, then 1; the old row 2 is now at place 1 and is selected, together
    // with the last row. With 3 and 4 selected, place 3 no longer exists and only the last row is
    // selected.
    int m = -1;
    for (int row = 0; row < PresetsLIST->count() && m < 0; ++row)
        if (PresetsLIST->item(row)->isSelected())
            m = row;
    // From the end, so that the rows still to visit keep their places.
    for (int row = PresetsLIST->count() - 1; row >= 0; --row) {
        if (!PresetsLIST->item(row)->isSelected())
            continue;
        // A preset the file could not delete keeps its row, so that the rows
        // stay the file's list.
        if (file->deletePreset(row))
            delete PresetsLIST->takeItem(row);
    }
    if (m >= 0 && m < PresetsLIST->count())
        PresetsLIST->setCurrentRow(m, QItemSelectionModel::ClearAndSelect);
    changed = true;
    if (PresetsLIST->count() == 0) {
        enableButtons(false);
        return;
    }
    PresetsLIST->item(PresetsLIST->count() - 1)->setSelected(true);
}

// Accepting and rejecting a dialog both end here. The flag makes Event_Close run once even if done
// is called again, and it runs before QDialog::done ends the modal loop.
void EditPresetsWD::done(int result)
{
    if (!closed) {
        closed = true;
        GuardedHandler("EditPresetsWD.Close", [this] { Event_Close(); });
    }
    QDialog::done(result);
}

// The counterpart of Event_Open: under the same flag, the statistics window comes back if it still
// exists.
void EditPresetsWD::Event_Close()
{
    if (Globals::isStatVisible)
        if (QWidget* statistics = StatisticsWindow())
            WindowShowing::ShowRaised(statistics);
}
