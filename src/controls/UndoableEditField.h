#pragma once

#include "controls/SelectAllEditField.h"
#include "controls/core/UndoChange.h"
#include "controls/core/UndoHistory.h"

// The single-line twin of UndoableTextArea, on SelectAllEditField: the same
// records, rules, events and Edit-menu answers for a one-line field.
class UndoableEditField : public SelectAllEditField, private UndoHistoryEvents, private UndoRecorder
{
    Q_OBJECT
public:
    explicit UndoableEditField(QWidget* parent = nullptr);

    void TextAdded(std::int64_t start, std::int64_t length, UndoAttachmentRef attachment) override;
    void TextChanged(std::int64_t oldStart, std::int64_t start, std::int64_t oldLength, std::int64_t newLength,
                     UndoAttachmentRef attachment) override;
    void TextDeleted(std::int64_t start, const std::string& text, bool forward, UndoAttachmentRef attachment) override;
    void checkUndoLimits();
    void resetUndoActions();
    void setFinalize() override;
    void doPaste();
    void doAddRecents();
    std::string TextMid(std::int64_t start, std::int64_t length) const override
    {
        return SelectAllEditField::TextMid(start, length);
    }

    bool MenuHandler(const QString& itemName) override;
    const UndoHistory& History() const { return history_; }

    bool workingUnderTheHood = false;

signals:
    void AddToRecents();
    void Redone(const UndoAttachmentRef& attachment);
    void ResetFilters();
    void Undone(const UndoAttachmentRef& attachment);

protected:
    bool MenuEditClear() override;
    bool MenuEditCopy() override;
    bool MenuEditCut() override;
    bool MenuEditPaste() override;
    virtual bool MenuEditRedo();
    virtual bool MenuEditUndo();
    void doEnableMenuItems(MenuEnabling& menu) override;

    bool KeyDown(const QKeyEvent& key, const UserEdit* edit) override;
    void PerformUserEdit(const UserEdit& edit) override;
    void SelChangeHandler() override;
    void TextChangeHandler() override;
    void GotFocus() override;
    void LostFocus() override;
    void MouseDownHandler() override;

    bool changedByKeys = false;
    bool changedByMouse = false;
    std::int64_t oldSelStart = 0;

private:
    void RaiseAddToRecents() override { emit AddToRecents(); }
    void RaiseRedone(const UndoAttachmentRef& a) override { emit Redone(a); }
    void RaiseResetFilters() override { emit ResetFilters(); }
    void RaiseSelChange() override { emit SelChange(); }
    void RaiseUndone(const UndoAttachmentRef& a) override { emit Undone(a); }

    // Sets workingUnderTheHood for its lifetime.
    struct UnderTheHood
    {
        explicit UnderTheHood(UndoableEditField& f) : field(f), previous(f.workingUnderTheHood)
        {
            field.workingUnderTheHood = true;
        }
        ~UnderTheHood() { field.workingUnderTheHood = previous; }
        UndoableEditField& field;
        bool previous;
    };

    UndoHistory history_;
};
