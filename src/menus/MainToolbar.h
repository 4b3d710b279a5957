#pragma once

#include "menus/MenuItem.h"
#include "menus/ToolItem.h"

#include <QToolBar>

#include <vector>

// The document window's toolbar: Back, Forward, Paste, Paste Over, Copy All,
// Find, Statistics, Fix clipboard, Iconize and New Window, with separators
// and a flexible space that pushes what the window appends after it (the
// search field) to the right end. The window answers the clicks by the
// clicked item's name.
class MainToolbar : public QToolBar
{
    Q_OBJECT

public:
    explicit MainToolbar(QWidget* parent = nullptr);
    ~MainToolbar() override;

    // The items in order, counted from 0. Item answers null for an index out
    // of range; Insert puts an item at 0..Count() and changes nothing for any
    // other index; Remove of an index out of range changes nothing. Items
    // added by the window that are not ToolItems (the search field) stay
    // after every ToolItem.
    int Count() const { return static_cast<int>(items_.size()); }
    ToolItem* Item(int index) const;
    bool Insert(int index, ToolItem* item);
    void Append(ToolItem* item);
    void Remove(int index);

    ToolButton* Back = nullptr;
    ToolButton* Forward = nullptr;
    ToolButton* Sep1 = nullptr;
    ToolButton* Paste = nullptr;
    ToolButton* PasteOver = nullptr;
    ToolButton* CopyAll = nullptr;
    ToolButton* Sep2 = nullptr;
    ToolButton* Find = nullptr;
    ToolButton* Stats = nullptr;
    ToolButton* CleanClipboard = nullptr;
    ToolButton* Iconize = nullptr;
    ToolButton* NewWindow = nullptr;
    ToolButton* Sep4 = nullptr;
    ToolButton* ToolItem1 = nullptr;

signals:
    // The toolbar is about to be shown for the first time.
    void Open(MainToolbar* toolbar);
    // A button was clicked.
    void Action(MainToolbar* toolbar, ToolItem* item);
    // An item of a button's drop-down menu was chosen.
    void DropDownMenuAction(MainToolbar* toolbar, ToolItem* item, MenuItem* chosen);

protected:
    bool event(QEvent* event) override;

private:
    ToolButton* MakeButton(const char* name, ToolItem::Style style, const QString& caption, const QPixmap* icon);
    void Adopt(ToolItem* item);

    std::vector<ToolItem*> items_;
    bool opened_ = false;
};
