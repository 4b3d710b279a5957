/*
 * Builds the toolbar's fixed row of buttons and keeps its ToolItems in items_, in step with the
 * actions Qt shows. Items enter through Insert, which finds the place among Qt's actions, has
 * Adopt connect the item's signals, and then records and shows it. Clicks and drop-down choices
 * are passed on as the toolbar's own signals, with the item they came from. The first show event
 * raises Open once.
 */
#include "menus/MainToolbar.h"

#include "errors/QtTextConversion.h"
#include "platform/Resources.h"
#include "texts/Locales.h"

#include <QEvent>

#include <algorithm>

namespace {

QString Caption(std::string (*getter)(std::string_view))
{
    return Utf8ToQString(getter({}));
}

const QString kUntitled = QStringLiteral("Untitled");

} // namespace

MainToolbar::MainToolbar(QWidget* parent)
    : QToolBar(parent)
{
    setObjectName(QStringLiteral("Toolbar"));
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(32, 32));
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);

    using S = ToolItem::Style;
    // MakeButton appends, so the order of these calls is the order on the toolbar.
    Back = MakeButton("Back", S::PushButton, Caption(&Locales::kMainWDBackTBBTN), Resources::back_available());
    Forward = MakeButton("Forward", S::PushButton, Caption(&Locales::kMainWDForwardTBBTN),
                         Resources::forward_available());
    Sep1 = MakeButton("Sep1", S::Separator, kUntitled, nullptr);
    Paste = MakeButton("Paste", S::PushButton, Caption(&Locales::kMainWDPasteTBBTN), Resources::ToolbarPasteIcon());
    PasteOver = MakeButton("PasteOver", S::PushButton, Caption(&Locales::kMainWDPasteOverTBBTN),
                           Resources::ToolbarPasteOverIcon());
    CopyAll = MakeButton("CopyAll", S::PushButton, Caption(&Locales::kMainWDCopyAllTBBTN),
                         Resources::ToolbarCopyAllIcon());
    Sep2 = MakeButton("Sep2", S::Separator, kUntitled, nullptr);
    Find = MakeButton("Find", S::PushButton, Caption(&Locales::kMainWDFindTBBTN), Resources::ToolBarFindIcon());
    Stats = MakeButton("Stats", S::PushButton, Caption(&Locales::kMainWDStatTBBTN),
                       Resources::ToolbarStatisticsIcon());
    CleanClipboard = MakeButton("CleanClipboard", S::PushButton, Caption(&Locales::kMainWDCleanClipboardTBBTN),
                                Resources::ToolbarFixClipboard());
    Iconize = MakeButton("Iconize", S::PushButton, Caption(&Locales::kMainWDIconizeTBBTN), Resources::icon_iconize());
    NewWindow = MakeButton("NewWindow", S::PushButton, Caption(&Locales::kMainWDNewWindowTBBTN),
                           Resources::ToolbarNewWindow());
    Sep4 = MakeButton("Sep4", S::Separator, kUntitled, nullptr);
    ToolItem1 = MakeButton("ToolItem1", S::FlexibleSpace, kUntitled, nullptr);
}

MainToolbar::~MainToolbar() = default;

// The toolbar is the button's parent and deletes it. Append comes last, so the button is fully set
// up before it is shown.
ToolButton* MainToolbar::MakeButton(const char* name, ToolItem::Style style, const QString& caption,
                                    const QPixmap* icon)
{
    auto* button = new ToolButton(this);
    button->SetName(QString::fromLatin1(name));
    button->SetStyle(style);
    button->SetEnabled(true);
    button->SetCaption(caption);
    button->SetHelpTag(QString());
    // Separators and the flexible space get no icon; a push button without a picture gets an empty
    // one.
    if (style == ToolItem::PushButton)
        button->SetIcon(icon ? *icon : QPixmap());
    Append(button);
    return button;
}

ToolItem* MainToolbar::Item(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return items_[static_cast<size_t>(index)];
}

// An item that already has a parent keeps it, so the toolbar takes ownership of parentless items
// alone.
void MainToolbar::Adopt(ToolItem* item)
{
    if (!item->parent())
        item->setParent(this);
    // An item put back after a removal is connected once again, not twice.
    disconnect(item, nullptr, this, nullptr);
    connect(item, &QAction::triggered, this, [this, item] { emit Action(this, item); });
    connect(item, &ToolItem::DropDownMenuChosen, this,
            [this](ToolItem* from, MenuItem* chosen) { emit DropDownMenuAction(this, from, chosen); });
}

bool MainToolbar::Insert(int index, ToolItem* item)
{
    // An item already in items_ is refused, so moving one means removing it first.
    if (!item || index < 0 || index > Count() || std::find(items_.begin(), items_.end(), item) != items_.end())
        return false;
    QAction* before = nullptr;
    if (index < Count()) {
        before = items_[static_cast<size_t>(index)];
    } else if (!items_.empty()) {
        // After the last item, before anything the window appended.
        const QList<QAction*> shown = actions();
        const qsizetype last = shown.indexOf(items_.back());
        // With A, B and a search field shown and C inserted at 2, B stands at position 1, so C
        // goes before the search field at position 2. Null means the end.
        before = last + 1 < shown.size() ? shown.at(last + 1) : nullptr;
    }
    Adopt(item);
    items_.insert(items_.begin() + index, item);
    insertAction(before, item);
    return true;
}

void MainToolbar::Append(ToolItem* item)
{
    Insert(Count(), item);
}

// The item is not deleted: it keeps its parent, so pointers such as Find still hold, and Insert
// can put it back.
void MainToolbar::Remove(int index)
{
    ToolItem* item = Item(index);
    if (!item)
        return;
    items_.erase(items_.begin() + index);
    removeAction(item);
}

bool MainToolbar::event(QEvent* event)
{
    if (event->type() == QEvent::Show && !opened_) {
        // Set before the signal, so that a slot causing another show event does not raise Open
        // again.
        opened_ = true;
        emit Open(this);
    }
    return QToolBar::event(event);
}
