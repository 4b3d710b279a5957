#pragma once

#include "menus/MenuItem.h"

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidgetAction>

// One item of a window's toolbar: a push button, a separator, a button with
// a drop-down menu or a flexible space, by its style. Its caption, enabled
// state and help tag are the action's; the toolbar shows it through a widget
// the item makes for each toolbar that holds it.
class ToolItem : public QWidgetAction
{
    Q_OBJECT

public:
    enum Style {
        PushButton = 0,
        Separator = 1,
        ToggleButton = 2,
        MenuButton = 4,
        FlexibleSpace = 6,
    };

    explicit ToolItem(QObject* parent = nullptr);
    ~ToolItem() override;

    QString Name() const { return name_; }
    void SetName(const QString& name) { name_ = name; }

    Style ButtonStyle() const { return style_; }
    // Set the style before the item joins a toolbar; a later change is shown
    // by putting the item back in its place.
    void SetStyle(Style style);

    // The caption; "&&" stands for one "&".
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);

    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool enabled) { setEnabled(enabled); }

    // The help text shown when the pointer rests on the item; the empty text
    // shows none.
    QString HelpTag() const { return helpTag_; }
    void SetHelpTag(const QString& helpTag);

    // The picture; a null picture leaves the button without an icon.
    QPixmap Icon() const { return icon_; }
    void SetIcon(const QPixmap& icon);

    // The menu of a MenuButton item, opened by a click; the item does not own
    // it.
    MenuItem* DropDownMenu() const { return dropDownMenu_; }
    void SetDropDownMenu(MenuItem* menu);

signals:
    // An item of the drop-down menu was chosen.
    void DropDownMenuChosen(ToolItem* item, MenuItem* chosen);

protected:
    QWidget* createWidget(QWidget* parent) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowAgain();

    QString name_;
    Style style_ = PushButton;
    QString caption_;
    QString helpTag_;
    QPixmap icon_;
    QPointer<MenuItem> dropDownMenu_;
    QMetaObject::Connection dropDownConnection_;
};

// The framework's name for a toolbar's button.
using ToolButton = ToolItem;
