#pragma once

#include "controls/EditKeys.h"
#include "controls/core/UndoItem.h"
#include "controls/UserEdit.h"
#include "menus/MenuTarget.h"

#include <QLineEdit>

#include <optional>
#include <string>
#include <string_view>

class QMenu;

// The single-line twin of SelectAllTextArea: a text field that enables and
// answers the Edit menu for its own text. Positions and lengths count code
// points; its text is exactly what was put in.
class SelectAllEditField : public QLineEdit, public MenuTarget, public UndoableTextControl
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

    // Selects the whole text, then raises SelChange.
    virtual void selectAll();

    void EnableMenuItems(MenuEnabling& menu) override;
    bool MenuHandler(const QString& itemName) override;
    QMenu* CreateEditMenu(QWidget* parent);

signals:
    void SelChange();
    void TextChange();

protected:
    virtual bool MenuEditClear();
    virtual bool MenuEditCopy();
    virtual bool MenuEditCut();
    virtual bool MenuEditPaste();
    virtual bool MenuEditSelectAll();
    virtual void doEnableMenuItems(MenuEnabling& menu);

    // Asked about every key before the field sees it; true keeps the key
    // from the field. `edit` is the change the key would make, or null.
    virtual bool KeyDown(const QKeyEvent& key, const UserEdit* edit);
    virtual void PerformUserEdit(const UserEdit& edit);
    virtual void SelChangeHandler();
    virtual void TextChangeHandler();
    virtual void GotFocus() {}
    virtual void LostFocus() {}
    virtual void MouseDownHandler() {}

    void replaceText(qint64 start, qint64 length, const QString& text, qint64 selectionStart, qint64 selectionLength);
    void setSelectionPoints(qint64 start, qint64 length);
    qint64 toUnits(qint64 codePoints) const;
    qint64 toCodePoints(qint64 units) const;

    bool dontPaste = false;

    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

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

    std::optional<UserEdit> describeKey(const EditKey& key) const;
    void runShortcut(const QString& itemName);
    void platformSelectionChanged();

    int editDepth_ = 0;
    int lastStart_ = -1;
    int lastLength_ = -1;
    int lastCursor_ = -1;
};
