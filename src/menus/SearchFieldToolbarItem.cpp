#include "menus/SearchFieldToolbarItem.h"

#include "platform/Resources.h"
#include "errors/GuardedHandler.h"
#include "menus/PopupRunner.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPixmap>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <limits>
#include <set>

namespace {

// Characters (code points) in a piece of UTF-16 text.
qint64 CodePoints(QStringView text)
{
    qint64 count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

// The UTF-16 offset of the character at `codePoint` (which is in range).
qsizetype UnitOffset(QStringView text, qint64 codePoint)
{
    qsizetype i = 0;
    for (qint64 seen = 0; seen < codePoint && i < text.size(); ++seen) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++i;
    }
    return i;
}

// Whether the user put the focus in the field: a click, a command (Find >
// Quick Search) or Tab from a control that still takes keys. The focus that
// lands in the field because the focused control went away (hidden or
// disabled; Qt then passes the focus on to the next control) only passes
// through: the user is on the way elsewhere.
bool ByTheUser(const QFocusEvent* event, const QWidget* before)
{
    switch (event->reason()) {
    case Qt::MouseFocusReason:
    case Qt::ShortcutFocusReason:
        return true;
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
        return before && before->isVisible() && before->isEnabled();
    default:
        return false;
    }
}

QIcon SearchGlass()
{
    if (const QPixmap* find = Resources::ToolBarFindIcon())
        return QIcon(*find);
    return QIcon::fromTheme(QStringLiteral("edit-find"));
}

NativeMenuRef HolderOf(const NativeMenuRef& tree, const QAction* chosen, std::set<const NativeMenu*>& seen)
{
    if (!tree || !seen.insert(tree.get()).second)
        return nullptr;
    if (tree->menu->actions().contains(const_cast<QAction*>(chosen)))
        return tree;
    for (const auto& [action, submenu] : tree->submenus) {
        if (NativeMenuRef found = HolderOf(submenu, chosen, seen))
            return found;
    }
    return nullptr;
}

} // namespace

SearchFieldToolbarItem::SearchFieldToolbarItem(QObject* parent)
    : QObject(parent)
{
    Constructor();
}

SearchFieldToolbarItem::~SearchFieldToolbarItem()
{
    // The field's filter is this object: stop it before this object goes.
    if (field_)
        field_->removeEventFilter(this);
}

void SearchFieldToolbarItem::Constructor()
{
    Guarded("SearchFieldToolbarItem.Constructor", [this] {
        if (constructed_)
            return;
        maxWidth_ = 100;
        minWidth_ = 100;

        // The item's view: the field with the item's caption under it, as the
        // toolbar's buttons carry theirs.
        auto* view = new QWidget;
        auto* layout = new QVBoxLayout(view);
        layout->setContentsMargins(4, 2, 4, 2);
        layout->setSpacing(2);
        auto* field = new QLineEdit(view);
        field->setPlaceholderText(QStringLiteral("Descriptive Text"));
        // A pasted long text stays whole.
        field->setMaxLength(std::numeric_limits<int>::max());
        field->setFocusPolicy(Qt::StrongFocus);
        auto* label = new QLabel(QStringLiteral(" "), view);
        label->setAlignment(Qt::AlignHCenter);
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(field);
        layout->addWidget(label);

        searchAction_ = field->addAction(SearchGlass(), QLineEdit::LeadingPosition);
        searchAction_->setVisible(false);
        cancelAction_ = field->addAction(QApplication::style()->standardIcon(QStyle::SP_LineEditClearButton),
                                          QLineEdit::TrailingPosition);
        cancelAction_->setVisible(false);

        view_ = view;
        field_ = field;
        label_ = label;
        ApplyWidths();

        connect(field, &QLineEdit::returnPressed, this, [this] {
            GuardedHandler("SearchFieldToolbarItem.HandleCarbonEvent", [this] { emit TextAccepted(); });
        });
        connect(field, &QLineEdit::textEdited, this, [this] {
            GuardedHandler("SearchFieldToolbarItem.HandleCarbonEvent", [this] { emit TextChanged(); });
        });
        connect(cancelAction_, &QAction::triggered, this, [this] {
            GuardedHandler("SearchFieldToolbarItem.HandleCarbonEvent", [this] { emit Cancel(); });
        });
        connect(searchAction_, &QAction::triggered, this, [this] {
            GuardedHandler("SearchFieldToolbarItem.HandleCarbonEvent", [this] { ShowSearchMenu(); });
        });
        field->installEventFilter(this);
        lastFocus_ = QApplication::focusWidget();
        if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
            connect(app, &QApplication::focusChanged, this, &SearchFieldToolbarItem::FocusChanged);

        auto* item = new QWidgetAction(this);
        item->setDefaultWidget(view);
        connect(item, &QAction::triggered, this, [this] {
            GuardedHandler("SearchFieldToolbarItem.HandleCarbonEvent", [this] {
                if (overflowEnabled_)
                    emit OverflowMenuItemSelected();
            });
        });
        item_ = item;
        constructed_ = true;
    });
}

void SearchFieldToolbarItem::Place(QWidget* window, int index, const char* location)
{
    Guarded(location, [&] {
        if (!window || !item_ || placed_)
            return;
        auto* toolbar = qobject_cast<QToolBar*>(window);
        if (!toolbar)
            toolbar = window->findChild<QToolBar*>();
        if (!toolbar)
            return;
        const QList<QAction*> actions = toolbar->actions();
        if (index < 0) {
            toolbar->addAction(item_);
        } else {
            if (index > actions.size())
                return;
            toolbar->insertAction(index < actions.size() ? actions.at(index) : nullptr, item_);
        }
        placed_ = true;
    });
}

void SearchFieldToolbarItem::Insert(QWidget* window, int index)
{
    if (index < 0)
        return;
    Place(window, index, "SearchFieldToolbarItem.Insert");
}

void SearchFieldToolbarItem::Append(QWidget* window)
{
    Place(window, -1, "SearchFieldToolbarItem.Append");
}

void SearchFieldToolbarItem::SetMenu(const std::shared_ptr<MacMenu>& menu)
{
    Guarded("SearchFieldToolbarItem.Menu(MacMenu)", [&] {
        if (!field_)
            return;
        menu_ = menu ? menu->Operator_Convert() : nullptr;
        ShowSearchAction();
    });
}

std::shared_ptr<MacMenu> SearchFieldToolbarItem::Menu() const
{
    return Guarded("SearchFieldToolbarItem.Menu() as MacMenu", [&]() -> std::shared_ptr<MacMenu> {
        if (!field_)
            return nullptr;
        return MacMenu::Wrap(menu_);
    });
}

void SearchFieldToolbarItem::ShowSearchMenu()
{
    if (!menu_ || !field_)
        return;
    emit EnableMenuItems();
    const NativeMenuRef menu = menu_;
    QAction* chosen = PopupRunner::Run(*menu->menu, field_->mapToGlobal(QPoint(0, field_->height())));
    if (!chosen || !isSignalConnected(QMetaMethod::fromSignal(&SearchFieldToolbarItem::MenuItemSelected)))
        return;
    std::set<const NativeMenu*> seen;
    const NativeMenuRef holder = HolderOf(menu, chosen, seen);
    if (!holder)
        return;
    const int index = static_cast<int>(holder->menu->actions().indexOf(chosen)) + 1;
    emit MenuItemSelected(MacMenu::Wrap(holder), index);
}

void SearchFieldToolbarItem::SetFocus()
{
    Guarded("SearchFieldToolbarItem.SetFocus", [this] {
        if (!field_ || !view_ || !view_->parentWidget())
            return;
        // A field that has the focus already gets no focus event.
        if (field_->hasFocus())
            TakeFocus();
        else
            field_->setFocus(Qt::ShortcutFocusReason);
    });
}

bool SearchFieldToolbarItem::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != field_ || held_)
        return QObject::eventFilter(watched, event);
    // The user puts the focus in the field, or clicks into the field that
    // has it already because the focus passed through it.
    const bool taken = (event->type() == QEvent::FocusIn && ByTheUser(static_cast<QFocusEvent*>(event), lastFocus_)) ||
                       (event->type() == QEvent::MouseButtonPress && field_->hasFocus());
    if (taken)
        TakeFocus();
    return QObject::eventFilter(watched, event);
}

void SearchFieldToolbarItem::TakeFocus()
{
    if (held_)
        return;
    held_ = true;
    GuardedHandler("SearchFieldToolbarItem.HandleCarbonEvent", [this] { emit GotFocus(); });
}

void SearchFieldToolbarItem::FocusChanged(QWidget*, QWidget* now)
{
    // Qt tells of a move after the new control got the focus, so that until
    // then this is the control the focus comes from.
    lastFocus_ = now;
    // The field keeps the user's focus while a pop-up or a menu bar's
    // keyboard navigation borrows it, and while its window is not active
    // (no control has the focus then); it is lost once another control has
    // it.
    if (!held_ || !now || now == field_ || qobject_cast<QMenuBar*>(now))
        return;
    held_ = false;
    GuardedHandler("SearchFieldToolbarItem.HandleCarbonEvent", [this] { emit LostFocus(); });
}

void SearchFieldToolbarItem::ApplyWidths()
{
    if (!field_)
        return;
    const int minimum = std::max(0, minWidth_);
    const int maximum = std::max(minimum, maxWidth_);
    field_->setMinimumWidth(minimum);
    field_->setMaximumWidth(maximum);
    // The item is no wider than its field, so that the toolbar's flexible
    // space takes the rest of a wide window and the field stays at the right
    // end with its caption centred under it. A caption wider than the field
    // widens the item; the field then stands centred over it.
    if (view_ && view_->layout()) {
        QLayout* layout = view_->layout();
        const QMargins margins = layout->contentsMargins();
        const int caption = label_ ? label_->sizeHint().width() : 0;
        view_->setMaximumWidth(std::max(maximum, caption) + margins.left() + margins.right());
        // An aligned field would keep to its own size; a field as wide as
        // the item fills it.
        layout->setAlignment(field_, caption > maximum ? Qt::AlignHCenter : Qt::Alignment());
    }
}

void SearchFieldToolbarItem::SetMaxWidth(int width)
{
    maxWidth_ = width;
    ApplyWidths();
}

void SearchFieldToolbarItem::SetMinWidth(int width)
{
    minWidth_ = width;
    ApplyWidths();
}

int SearchFieldToolbarItem::SelStart() const
{
    return Guarded("SearchFieldToolbarItem.SelStart.Get", [&] {
        if (!field_)
            return 0;
        const int start = field_->hasSelectedText() ? field_->selectionStart() : field_->cursorPosition();
        return static_cast<int>(CodePoints(QStringView(field_->text()).left(start)));
    });
}

int SearchFieldToolbarItem::SelLength() const
{
    return Guarded("SearchFieldToolbarItem.SelLength.Get", [&] {
        if (!field_ || !field_->hasSelectedText())
            return 0;
        return static_cast<int>(CodePoints(field_->selectedText()));
    });
}

namespace {

void SelectCodePoints(QLineEdit& field, qint64 start, qint64 length)
{
    const QString text = field.text();
    const qsizetype from = UnitOffset(text, start);
    const qsizetype to = UnitOffset(text, start + length);
    if (from == to)
        field.setCursorPosition(static_cast<int>(from));
    else
        field.setSelection(static_cast<int>(from), static_cast<int>(to - from));
}

} // namespace

void SearchFieldToolbarItem::SetSelStart(int start)
{
    Guarded("SearchFieldToolbarItem.SelStart.Set", [&] {
        if (!field_)
            return;
        const qint64 total = CodePoints(field_->text());
        const qint64 length = SelLength();
        if (start < 0 || start + length > total)
            return;
        SelectCodePoints(*field_, start, length);
    });
}

void SearchFieldToolbarItem::SetSelLength(int length)
{
    Guarded("SearchFieldToolbarItem.SelLength.Set", [&] {
        if (!field_)
            return;
        const qint64 total = CodePoints(field_->text());
        const qint64 start = SelStart();
        if (length < 0 || start + length > total)
            return;
        SelectCodePoints(*field_, start, length);
    });
}

QString SearchFieldToolbarItem::Caption() const
{
    return Guarded("SearchFieldToolbarItem.Caption.Get", [&]() -> QString { return label_ ? label_->text() : QString(); });
}

void SearchFieldToolbarItem::SetCaption(const QString& caption)
{
    Guarded("SearchFieldToolbarItem.Caption.Set", [&] {
        if (label_)
            label_->setText(caption);
        if (item_)
            item_->setText(caption);
        ApplyWidths();
    });
}

QString SearchFieldToolbarItem::Text() const
{
    return Guarded("SearchFieldToolbarItem.Text.Get", [&]() -> QString { return field_ ? field_->text() : QString(); });
}

void SearchFieldToolbarItem::SetText(const QString& text)
{
    Guarded("SearchFieldToolbarItem.Text.Set", [&] {
        if (field_)
            field_->setText(text);
    });
}

bool SearchFieldToolbarItem::CancelButton() const
{
    return Guarded("SearchFieldToolbarItem.CancelButton.Get", [&] { return cancelAction_ && cancelAction_->isVisible(); });
}

void SearchFieldToolbarItem::SetCancelButton(bool shown)
{
    Guarded("SearchFieldToolbarItem.CancelButton.Set", [&] {
        if (cancelAction_)
            cancelAction_->setVisible(shown);
    });
}

QString SearchFieldToolbarItem::DescriptiveText() const
{
    return Guarded("SearchFieldToolbarItem.DescriptiveText.Get",
                   [&]() -> QString { return field_ ? field_->placeholderText() : QString(); });
}

void SearchFieldToolbarItem::SetDescriptiveText(const QString& text)
{
    Guarded("SearchFieldToolbarItem.DescriptiveText.Set", [&] {
        if (field_)
            field_->setPlaceholderText(text);
    });
}

bool SearchFieldToolbarItem::Enabled() const
{
    return Guarded("SearchFieldToolbarItem.Enabled.Get", [&] { return item_ && item_->isEnabled(); });
}

void SearchFieldToolbarItem::SetEnabled(bool enabled)
{
    Guarded("SearchFieldToolbarItem.Enabled.Set", [&] {
        if (!item_)
            return;
        item_->setEnabled(enabled);
        if (view_)
            view_->setEnabled(enabled);
    });
}

int SearchFieldToolbarItem::Left() const
{
    return Guarded("SearchFieldToolbarItem.Left.Get", [&] {
        return view_ && qobject_cast<QToolBar*>(view_->parentWidget()) ? view_->geometry().x() : 0;
    });
}

int SearchFieldToolbarItem::Width() const
{
    return Guarded("SearchFieldToolbarItem.Width.Get", [&] {
        return view_ && qobject_cast<QToolBar*>(view_->parentWidget()) ? view_->geometry().width() : 0;
    });
}

bool SearchFieldToolbarItem::OverflowMenuItemEnabled() const
{
    return Guarded("SearchFieldToolbarItem.OverflowMenuItemEnabled.Get", [&] { return item_ && overflowEnabled_; });
}

void SearchFieldToolbarItem::SetOverflowMenuItemEnabled(bool enabled)
{
    Guarded("SearchFieldToolbarItem.OverflowMenuItemEnabled.Set", [&] {
        if (item_)
            overflowEnabled_ = enabled;
    });
}

QString SearchFieldToolbarItem::HelpTag() const
{
    return Guarded("SearchFieldToolbarItem.HelpTag.Get", [&]() -> QString { return view_ ? view_->toolTip() : QString(); });
}

void SearchFieldToolbarItem::SetHelpTag(const QString& helpTag)
{
    Guarded("SearchFieldToolbarItem.HelpTag.Set", [&] {
        if (view_)
            view_->setToolTip(helpTag);
        if (field_)
            field_->setToolTip(helpTag);
    });
}

bool SearchFieldToolbarItem::SearchIcon() const
{
    return Guarded("SearchFieldToolbarItem.SearchIcon.Get", [&] { return field_ && searchIcon_; });
}

void SearchFieldToolbarItem::SetSearchIcon(bool shown)
{
    Guarded("SearchFieldToolbarItem.SearchIcon.Set", [&] {
        if (!field_)
            return;
        searchIcon_ = shown;
        ShowSearchAction();
    });
}

void SearchFieldToolbarItem::ShowSearchAction()
{
    // The glass shows when asked for, and whenever it is the way to the menu.
    if (searchAction_)
        searchAction_->setVisible(searchIcon_ || menu_);
}
