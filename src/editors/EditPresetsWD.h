#pragma once

#include "presets/PresetsAlerts.h"

#include <QDialog>

#include <functional>
#include <memory>

class EditPresetOpener;
class PresetsFile;
class QListWidget;
class QPushButton;

// The list of the presets of one kind, by name, where the user adds, edits,
// duplicates and removes them. It does not know which kind it shows: adding
// and editing go through the opener, which makes the editor of its kind, and
// every change goes to the preset file as it is made (Done only closes).
// While it is open the statistics window is out of the way.
class EditPresetsWD : public QDialog
{
    Q_OBJECT

public:
    EditPresetsWD(PresetsFile* file, std::shared_ptr<EditPresetOpener> opener, QWidget* parent = nullptr);
    ~EditPresetsWD() override;

    // True once a preset was added, duplicated or removed; never set back.
    bool changed = false;

    // Fills the list again from the file and selects its last row.
    void updateList();

    // Shows a window modally and returns once it has closed; tests put in
    // their own to drive the editors.
    using ShowModal = std::function<void(QDialog& window)>;
    static ShowModal SetShowModal(ShowModal show);

    // Makes the "Edit…" elements of the document windows' presets lists open
    // this window for their kind. Called once at start-up.
    static void Install();

    QPushButton* AddBTN = nullptr;
    QPushButton* DoneBTN = nullptr;
    QListWidget* PresetsLIST = nullptr;
    QPushButton* EditBTN = nullptr;
    QPushButton* DuplicateBTN = nullptr;
    QPushButton* RemoveBTN = nullptr;

public slots:
    void done(int result) override;

private:
    void AddBTN_Action();
    void DoneBTN_Action();
    void PresetsLIST_DoubleClick();
    void EditBTN_Action();
    void DuplicateBTN_Action();
    void RemoveBTN_Action();
    void Event_Close();
    void Event_Open();
    void CreateControls();
    void enableButtons(bool enabled);
    void showEditor(QDialog& editor);

    PresetsFile* file;
    std::shared_ptr<EditPresetOpener> opener;
    PresetsAlerts::Handler previousAlerts;
    bool closed = false;
};
