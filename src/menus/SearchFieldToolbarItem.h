#pragma once

#include "menus/MacMenu.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidgetAction>

#include <memory>

// A search field that lives in a window's toolbar, with its caption under
// it, an optional search icon, a cancel button and a search menu. The owner
// keeps the object, connects to its events, sets its properties and places
// it once, at an index of the window's toolbar or at its end.
//
// Events: TextAccepted for every Return (a focus loss never raises it and
// never swallows a later one), Cancel when the cancel button is clicked (the
// text stays), GotFocus when the user puts the keyboard focus in the field
// (a click, SetFocus, Tab) and LostFocus when another control has it after
// that (a pop-up, a menu bar's keyboard navigation or a window change in
// between is no move, and a focus that only passes through the field, on
// its way from a control that went away, raises neither),
// TextChanged for each change the user makes, EnableMenuItems before the
// search menu opens, MenuItemSelected for a choice in it, and
// OverflowMenuItemSelected when the item's action is performed while
// OverflowMenuItemEnabled is set.
//
// SelStart and SelLength count characters (code points). A value that would
// put the selection outside the text changes nothing.
class SearchFieldToolbarItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int MaxWidth READ MaxWidth WRITE SetMaxWidth)
    Q_PROPERTY(int MinWidth READ MinWidth WRITE SetMinWidth)
    Q_PROPERTY(int SelStart READ SelStart WRITE SetSelStart)
    Q_PROPERTY(int SelLength READ SelLength WRITE SetSelLength)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(bool CancelButton READ CancelButton WRITE SetCancelButton)
    Q_PROPERTY(QString DescriptiveText READ DescriptiveText WRITE SetDescriptiveText)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(int Left READ Left)
    Q_PROPERTY(int Width READ Width)
    Q_PROPERTY(bool OverflowMenuItemEnabled READ OverflowMenuItemEnabled WRITE SetOverflowMenuItemEnabled)
    Q_PROPERTY(QString HelpTag READ HelpTag WRITE SetHelpTag)
    Q_PROPERTY(bool SearchIcon READ SearchIcon WRITE SetSearchIcon)

public:
    explicit SearchFieldToolbarItem(QObject* parent = nullptr);
    ~SearchFieldToolbarItem() override;

    // Makes the field and its toolbar item; a second call changes nothing.
    void Constructor();

    // Places the item in the window's toolbar (the window itself when it is a
    // toolbar) at a position from 0 to the toolbar's count, or at the end.
    // Nothing happens without a window, a toolbar or an index in range, or
    // once the item is placed.
    void Insert(QWidget* window, int index);
    void Append(QWidget* window);

    // The search menu, shown from the search icon. Setting null takes it
    // away. Each read is a new handle; one on no menu when there is none.
    void SetMenu(const std::shared_ptr<MacMenu>& menu);
    std::shared_ptr<MacMenu> Menu() const;

    // Puts the keyboard focus in the field when it is in a window.
    void SetFocus();

    int MaxWidth() const { return maxWidth_; }
    void SetMaxWidth(int width);
    int MinWidth() const { return minWidth_; }
    void SetMinWidth(int width);
    int SelStart() const;
    void SetSelStart(int start);
    int SelLength() const;
    void SetSelLength(int length);
    QString Caption() const;
    void SetCaption(const QString& caption);
    QString Text() const;
    void SetText(const QString& text);
    bool CancelButton() const;
    void SetCancelButton(bool shown);
    QString DescriptiveText() const;
    void SetDescriptiveText(const QString& text);
    bool Enabled() const;
    void SetEnabled(bool enabled);
    int Left() const;
    int Width() const;
    bool OverflowMenuItemEnabled() const;
    void SetOverflowMenuItemEnabled(bool enabled);
    QString HelpTag() const;
    void SetHelpTag(const QString& helpTag);
    bool SearchIcon() const;
    void SetSearchIcon(bool shown);

    // The parts, for the owner's layout and for tests.
    QLineEdit* SearchField() const { return field_; }
    QWidgetAction* ToolbarItem() const { return item_; }
    QAction* CancelAction() const { return cancelAction_; }
    QAction* SearchAction() const { return searchAction_; }

signals:
    void TextAccepted();
    void Cancel();
    void LostFocus();
    void GotFocus();
    void EnableMenuItems();
    void MenuItemSelected(std::shared_ptr<MacMenu> menu, int index);
    void OverflowMenuItemSelected();
    void TextChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The user put the focus in the field: GotFocus, once until it leaves.
    void TakeFocus();
    void FocusChanged(QWidget* old, QWidget* now);
    void ApplyWidths();
    void ShowSearchAction();
    void ShowSearchMenu();
    void Place(QWidget* window, int index, const char* location);

    QPointer<QWidgetAction> item_;
    QPointer<QWidget> view_;
    QPointer<QLineEdit> field_;
    QPointer<QLabel> label_;
    QPointer<QAction> cancelAction_;
    QPointer<QAction> searchAction_;
    NativeMenuRef menu_;
    bool searchIcon_ = false;
    bool overflowEnabled_ = false;
    bool constructed_ = false;
    bool placed_ = false;
    // The user put the focus in the field, and no other control has had it
    // since.
    bool held_ = false;
    QPointer<QWidget> lastFocus_;
    int maxWidth_ = 0;
    int minWidth_ = 0;
};
