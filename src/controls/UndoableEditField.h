#pragma once

#include "controls/SelectAllEditField.h"
#include "controls/UndoableEditing.h"

extern template class UndoableEditing<SelectAllEditField, "UndoableEditField">;

// The single-line twin of UndoableTextArea: the same undoable editing on
// SelectAllEditField, with the same records, rules, events and Edit-menu
// answers for a one-line field.
class UndoableEditField : public UndoableEditing<SelectAllEditField, "UndoableEditField">
{
    Q_OBJECT
public:
    explicit UndoableEditField(QWidget* parent = nullptr) : UndoableEditing(parent) {}

signals:
    void AddToRecents();
    void Redone(const UndoAttachmentRef& attachment);
    void ResetFilters();
    void Undone(const UndoAttachmentRef& attachment);

private:
    void RaiseAddToRecents() override { emit AddToRecents(); }
    void RaiseRedone(const UndoAttachmentRef& a) override { emit Redone(a); }
    void RaiseResetFilters() override { emit ResetFilters(); }
    void RaiseUndone(const UndoAttachmentRef& a) override { emit Undone(a); }
};
