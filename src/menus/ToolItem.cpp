/*
 * Builds the widget that stands for an action in a toolbar: a line, an expanding blank or a tool
 * button, chosen by the item's style when Qt calls createWidget. A button takes the item as its
 * default action, so the text, icon, tooltip and menu set here reach it through Qt's own action
 * updates. The style is read only while a widget is being made, so a change of style takes the
 * item out of its toolbars and puts it back.
 */
#include "menus/ToolItem.h"

#include "menus/MenuItem.h"

#include <QEvent>
#include <QFrame>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

ToolItem::ToolItem(QObject* parent)
    : QWidgetAction(parent)
{
}

ToolItem::~ToolItem() = default;

void ToolItem::SetStyle(Style style)
{
    if (style == style_)
        return;
    style_ = style;
    setCheckable(style == ToggleButton);
    ShowAgain();
}

void ToolItem::SetCaption(const QString& caption)
{
    caption_ = caption;
    setText(caption);
}

void ToolItem::SetHelpTag(const QString& helpTag)
{
    helpTag_ = helpTag;
    setToolTip(helpTag);
}

void ToolItem::SetIcon(const QPixmap& icon)
{
    icon_ = icon;
    setIcon(icon.isNull() ? QIcon() : QIcon(icon));
}

void ToolItem::SetDropDownMenu(MenuItem* menu)
{
    // The earlier menu's connection goes first. Otherwise its choices would still be reported as
    // this item's, and setting the same menu twice would emit DropDownMenuChosen twice for one
    // choice.
    if (dropDownConnection_)
        disconnect(dropDownConnection_);
    dropDownMenu_ = menu;
    if (menu)
        menu->ShowInSubmenu(menu->ChildActions());
    setMenu(menu ? menu->Submenu() : nullptr);
    if (menu) {
        dropDownConnection_ = connect(menu, &MenuItem::Chosen, this,
                                       [this](MenuItem* chosen) { emit DropDownMenuChosen(this, chosen); });
    }
}

QWidget* ToolItem::createWidget(QWidget* parent)
{
    auto* toolbar = qobject_cast<QToolBar*>(parent);
    switch (style_) {
    case Separator: {
        auto* line = new QFrame(parent);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setContentsMargins(4, 4, 4, 4);
        return line;
    }
    case FlexibleSpace: {
        // Takes up the free width, so that what follows sits at the right end.
        auto* space = new QWidget(parent);
        space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        return space;
    }
    case PushButton:
    case ToggleButton:
    case MenuButton:
        break;
    }
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setDefaultAction(this);
    if (style_ == MenuButton)
        button->setPopupMode(QToolButton::InstantPopup);
    if (toolbar) {
        button->setIconSize(toolbar->iconSize());
        button->setToolButtonStyle(toolbar->toolButtonStyle());
        connect(toolbar, &QToolBar::iconSizeChanged, button, &QToolButton::setIconSize);
        connect(toolbar, &QToolBar::toolButtonStyleChanged, button, &QToolButton::setToolButtonStyle);
    }
    button->installEventFilter(this);
    return button;
}

bool ToolItem::eventFilter(QObject* watched, QEvent* event)
{
    // Qt would show the caption when there is no help text; an empty help
    // tag shows nothing.
    if (event->type() == QEvent::ToolTip && helpTag_.isEmpty())
        return true;
    return QWidgetAction::eventFilter(watched, event);
}

void ToolItem::ShowAgain()
{
    for (QObject* object : associatedObjects()) {
        auto* toolbar = qobject_cast<QToolBar*>(object);
        if (!toolbar)
            continue;
        const QList<QAction*> actions = toolbar->actions();
        const qsizetype at = actions.indexOf(this);
        // The action that follows marks the place, and has to be found before the removal. In a
        // toolbar holding A, this item and B, at is 1 and before is B; when this item is last,
        // before is null and insertAction appends it.
        QAction* before = at + 1 < actions.size() ? actions.at(at + 1) : nullptr;
        toolbar->removeAction(this);
        toolbar->insertAction(before, this);
    }
}
