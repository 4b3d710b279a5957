/*
 * Declares a line edit whose public calls take UTF-8 text and code point positions, with Qt's
 * unit-based calls kept underneath. The overrides give the shared SelectAllEditing base this
 * control's text, selection and key descriptions, so the base can work without knowing the
 * widget's units. The private counters decide which of Qt's signals are passed on as the control's
 * own.
 */
#pragma once

#include "controls/EditKeys.h"
#include "controls/SelectAllEditing.h"
#include "controls/UserEdit.h"

#include <QLineEdit>

#include <optional>
#include <string>
#include <string_view>

// Keeps each file that includes this header from instantiating the template again; one explicit
// instantiation elsewhere must supply it.
extern template class SelectAllEditing<QLineEdit, "SelectAllEditField">;

// The single-line twin of SelectAllTextArea: a text field that enables and
// answers the Edit menu for its own text (see SelectAllEditing). Positions and
// lengths count code points; its text is exactly what was put in.
class SelectAllEditField : public SelectAllEditing<QLineEdit, "SelectAllEditField">
{
    Q_OBJECT
public:
    explicit SelectAllEditField(QWidget* parent = nullptr);

    std::string Text() const;
    virtual void SetText(std::string_view text);

    std::int64_t TextLength() const override;
    std::string TextMid(std::int64_t start, std::int64_t length) const override;
    std::int64_t SelStart() const override;
    std::int64_t SelLength() const override;
    void SetSelStart(std::int64_t start) override;
    void SetSelLength(std::int64_t length) override;
    std::string SelText() const override;
    void SetSelText(std::string_view text) override;

signals:
    void SelChange();
    void TextChange();

protected:
    void replaceText(qint64 start, qint64 length, const QString& text, qint64 selectionStart,
                     qint64 selectionLength) override;
    void selectRange(qint64 start, qint64 length) override { setSelectionPoints(start, length); }
    QString midText(qint64 start, qint64 length) const override;
    qint64 toCodePoints(qint64 units) const override;
    // In UTF-16 units, unlike SelStart, which counts code points.
    int caretUnits() const override { return cursorPosition(); }
    void emitSelChange() override { emit SelChange(); }
    void emitTextChange() override { emit TextChange(); }
    void setSelectionPoints(qint64 start, qint64 length);
    qint64 toUnits(qint64 codePoints) const;

    std::optional<UserEdit> describeKey(const EditKey& key) const override;
    void passOnKey(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    // Qt's own setters and edit slots would bypass the control's records.
    using QLineEdit::backspace;
    using QLineEdit::clear;
    using QLineEdit::cut;
    using QLineEdit::del;
    using QLineEdit::insert;
    using QLineEdit::paste;
    using QLineEdit::redo;
    using QLineEdit::setText;
    using QLineEdit::text;
    using QLineEdit::undo;

    void platformSelectionChanged();

    // Above zero while replaceText is changing the field; text and selection signals are then held
    // back.
    int editDepth_ = 0;
    // The selection and cursor last reported, in UTF-16 units. No real position is -1, so the
    // first notice gets through.
    int lastStart_ = -1;
    int lastLength_ = -1;
    int lastCursor_ = -1;
};
