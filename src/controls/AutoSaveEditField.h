#pragma once

#include "controls/AutoSaveCloser.h"
#include "controls/SelectAllTextArea.h"

#include <cstdint>
#include <string>
#include <vector>

// A text area that remembers its text between runs under the key made of
// its name, "_" and its index: it reads the text when it is made, and stores
// it, line ends and all, when its window closes. What the user changes in
// it can be undone and redone (Edit > Undo and Redo, and their shortcuts,
// while it has the keys), a run of typing as one step.
class AutoSaveEditField : public SelectAllTextArea, public AutoSaveControl
{
    Q_OBJECT
public:
    AutoSaveEditField(const QString& name, int index, QWidget* parent = nullptr);
    ~AutoSaveEditField() override;

    int Index() const { return index_; }

    // Reads the stored text; a missing key or a value that is not a text
    // leaves the text as it is.
    void Open();
    void Close() override;

    bool MenuHandler(const QString& itemName) override;

protected:
    bool event(QEvent* e) override;
    void TextChangeHandler() override;
    void doEnableMenuItems(MenuEnabling& menu) override;

private:
    struct Snapshot
    {
        std::string text;
        std::int64_t selStart = 0;
        std::int64_t selLength = 0;
    };
    Snapshot Capture() const;
    void Restore(std::vector<Snapshot>& from, std::vector<Snapshot>& to);

    // The steps a short field keeps.
    static constexpr std::size_t kMostSteps = 100;
    int index_;
    Snapshot current_;
    std::vector<Snapshot> undo_;
    std::vector<Snapshot> redo_;
    // The last change typed one character at the caret: the next one like
    // it joins its step.
    bool typing_ = false;
    bool restoring_ = false;
};
