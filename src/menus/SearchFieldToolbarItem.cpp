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

bool IsRealMove(const QFocusEvent* event)
{
    // A pop-up over the field, or its window losing or regaining the active
    // state, leaves the field the focus of its window.
    return event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason;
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
    if (m_field)
        m_field->removeEventFilter(this);
}

void SearchFieldToolbarItem::Constructor()
{
    Guarded("SearchFieldToolbarItem.Constructor", [this] {
        if (m_constructed)
            return;
        m_maxWidth = 100;
        m_minWidth = 100;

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

        m_searchAction = field->addAction(SearchGlass(), QLineEdit::LeadingPosition);
        m_searchAction->setVisible(false);
        m_cancelAction = field->addAction(QApplication::style()->standardIcon(QStyle::SP_LineEditClearButton),
                                          QLineEdit::TrailingPosition);
        m_cancelAction->setVisible(false);

        m_view = view;
        m_field = field;
        m_label = label;
        ApplyWidths();

        connect(field, &QLineEdit::returnPressed, this, [this] {
            GuardedHandler("SearchFieldToolbarItem.HandleCarbonEvent", [this] { emit TextAccepted(); });
        });
        connect(field, &QLineEdit::textEdited, this, [this] {
            GuardedHandler("SearchFieldToolbarItem.HandleCarbonEvent", [this] { emit TextChanged(); });
        });
        connect(m_cancelAction, &QAction::triggered, this, [this] {
            GuardedHandler("SearchFieldToolbarItem.HandleCarbonEvent", [this] { emit Cancel(); });
        });
        connect(m_searchAction, &QAction::triggered, this, [this] {
            GuardedHandler("SearchFieldToolbarItem.HandleCarbonEvent", [this] { ShowSearchMenu(); });
        });
        field->installEventFilter(this);

        auto* item = new QWidgetAction(this);
        item->setDefaultWidget(view);
        connect(item, &QAction::triggered, this, [this] {
            GuardedHandler("SearchFieldToolbarItem.HandleCarbonEvent", [this] {
                if (m_overflowEnabled)
                    emit OverflowMenuItemSelected();
            });
        });
        m_item = item;
        m_constructed = true;
    });
}

void SearchFieldToolbarItem::Place(QWidget* window, int index, const char* location)
{
    Guarded(location, [&] {
        if (!window || !m_item || m_placed)
            return;
        auto* toolbar = qobject_cast<QToolBar*>(window);
        if (!toolbar)
            toolbar = window->findChild<QToolBar*>();
        if (!toolbar)
            return;
        const QList<QAction*> actions = toolbar->actions();
        if (index < 0) {
            toolbar->addAction(m_item);
        } else {
            if (index > actions.size())
                return;
            toolbar->insertAction(index < actions.size() ? actions.at(index) : nullptr, m_item);
        }
        m_placed = true;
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
        if (!m_field)
            return;
        m_menu = menu ? menu->Operator_Convert() : nullptr;
        ShowSearchAction();
    });
}

std::shared_ptr<MacMenu> SearchFieldToolbarItem::Menu() const
{
    return Guarded("SearchFieldToolbarItem.Menu() as MacMenu", [&]() -> std::shared_ptr<MacMenu> {
        if (!m_field)
            return nullptr;
        return MacMenu::Wrap(m_menu);
    });
}

void SearchFieldToolbarItem::ShowSearchMenu()
{
    if (!m_menu || !m_field)
        return;
    emit EnableMenuItems();
    const NativeMenuRef menu = m_menu;
    QAction* chosen = PopupRunner::Run(*menu->menu, m_field->mapToGlobal(QPoint(0, m_field->height())));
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
        if (!m_field || !m_view || !m_view->parentWidget())
            return;
        m_field->setFocus(Qt::ShortcutFocusReason);
    });
}

bool SearchFieldToolbarItem::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const auto* focus = static_cast<QFocusEvent*>(event);
        if (IsRealMove(focus)) {
            GuardedHandler("SearchFieldToolbarItem.HandleCarbonEvent", [&] {
                if (event->type() == QEvent::FocusIn)
                    emit GotFocus();
                else
                    emit LostFocus();
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

void SearchFieldToolbarItem::ApplyWidths()
{
    if (!m_field)
        return;
    const int minimum = std::max(0, m_minWidth);
    m_field->setMinimumWidth(minimum);
    m_field->setMaximumWidth(std::max(minimum, m_maxWidth));
}

void SearchFieldToolbarItem::SetMaxWidth(int width)
{
    m_maxWidth = width;
    ApplyWidths();
}

void SearchFieldToolbarItem::SetMinWidth(int width)
{
    m_minWidth = width;
    ApplyWidths();
}

int SearchFieldToolbarItem::SelStart() const
{
    return Guarded("SearchFieldToolbarItem.SelStart.Get", [&] {
        if (!m_field)
            return 0;
        const int start = m_field->hasSelectedText() ? m_field->selectionStart() : m_field->cursorPosition();
        return static_cast<int>(CodePoints(QStringView(m_field->text()).left(start)));
    });
}

int SearchFieldToolbarItem::SelLength() const
{
    return Guarded("SearchFieldToolbarItem.SelLength.Get", [&] {
        if (!m_field || !m_field->hasSelectedText())
            return 0;
        return static_cast<int>(CodePoints(m_field->selectedText()));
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
        if (!m_field)
            return;
        const qint64 total = CodePoints(m_field->text());
        const qint64 length = SelLength();
        if (start < 0 || start + length > total)
            return;
        SelectCodePoints(*m_field, start, length);
    });
}

void SearchFieldToolbarItem::SetSelLength(int length)
{
    Guarded("SearchFieldToolbarItem.SelLength.Set", [&] {
        if (!m_field)
            return;
        const qint64 total = CodePoints(m_field->text());
        const qint64 start = SelStart();
        if (length < 0 || start + length > total)
            return;
        SelectCodePoints(*m_field, start, length);
    });
}

QString SearchFieldToolbarItem::Caption() const
{
    return Guarded("SearchFieldToolbarItem.Caption.Get", [&]() -> QString { return m_label ? m_label->text() : QString(); });
}

void SearchFieldToolbarItem::SetCaption(const QString& caption)
{
    Guarded("SearchFieldToolbarItem.Caption.Set", [&] {
        if (m_label)
            m_label->setText(caption);
        if (m_item)
            m_item->setText(caption);
    });
}

QString SearchFieldToolbarItem::Text() const
{
    return Guarded("SearchFieldToolbarItem.Text.Get", [&]() -> QString { return m_field ? m_field->text() : QString(); });
}

void SearchFieldToolbarItem::SetText(const QString& text)
{
    Guarded("SearchFieldToolbarItem.Text.Set", [&] {
        if (m_field)
            m_field->setText(text);
    });
}

bool SearchFieldToolbarItem::CancelButton() const
{
    return Guarded("SearchFieldToolbarItem.CancelButton.Get", [&] { return m_cancelAction && m_cancelAction->isVisible(); });
}

void SearchFieldToolbarItem::SetCancelButton(bool shown)
{
    Guarded("SearchFieldToolbarItem.CancelButton.Set", [&] {
        if (m_cancelAction)
            m_cancelAction->setVisible(shown);
    });
}

QString SearchFieldToolbarItem::DescriptiveText() const
{
    return Guarded("SearchFieldToolbarItem.DescriptiveText.Get",
                   [&]() -> QString { return m_field ? m_field->placeholderText() : QString(); });
}

void SearchFieldToolbarItem::SetDescriptiveText(const QString& text)
{
    Guarded("SearchFieldToolbarItem.DescriptiveText.Set", [&] {
        if (m_field)
            m_field->setPlaceholderText(text);
    });
}

bool SearchFieldToolbarItem::Enabled() const
{
    return Guarded("SearchFieldToolbarItem.Enabled.Get", [&] { return m_item && m_item->isEnabled(); });
}

void SearchFieldToolbarItem::SetEnabled(bool enabled)
{
    Guarded("SearchFieldToolbarItem.Enabled.Set", [&] {
        if (!m_item)
            return;
        m_item->setEnabled(enabled);
        if (m_view)
            m_view->setEnabled(enabled);
    });
}

int SearchFieldToolbarItem::Left() const
{
    return Guarded("SearchFieldToolbarItem.Left.Get", [&] {
        return m_view && qobject_cast<QToolBar*>(m_view->parentWidget()) ? m_view->geometry().x() : 0;
    });
}

int SearchFieldToolbarItem::Width() const
{
    return Guarded("SearchFieldToolbarItem.Width.Get", [&] {
        return m_view && qobject_cast<QToolBar*>(m_view->parentWidget()) ? m_view->geometry().width() : 0;
    });
}

bool SearchFieldToolbarItem::OverflowMenuItemEnabled() const
{
    return Guarded("SearchFieldToolbarItem.OverflowMenuItemEnabled.Get", [&] { return m_item && m_overflowEnabled; });
}

void SearchFieldToolbarItem::SetOverflowMenuItemEnabled(bool enabled)
{
    Guarded("SearchFieldToolbarItem.OverflowMenuItemEnabled.Set", [&] {
        if (m_item)
            m_overflowEnabled = enabled;
    });
}

QString SearchFieldToolbarItem::HelpTag() const
{
    return Guarded("SearchFieldToolbarItem.HelpTag.Get", [&]() -> QString { return m_view ? m_view->toolTip() : QString(); });
}

void SearchFieldToolbarItem::SetHelpTag(const QString& helpTag)
{
    Guarded("SearchFieldToolbarItem.HelpTag.Set", [&] {
        if (m_view)
            m_view->setToolTip(helpTag);
        if (m_field)
            m_field->setToolTip(helpTag);
    });
}

bool SearchFieldToolbarItem::SearchIcon() const
{
    return Guarded("SearchFieldToolbarItem.SearchIcon.Get", [&] { return m_field && m_searchIcon; });
}

void SearchFieldToolbarItem::SetSearchIcon(bool shown)
{
    Guarded("SearchFieldToolbarItem.SearchIcon.Set", [&] {
        if (!m_field)
            return;
        m_searchIcon = shown;
        ShowSearchAction();
    });
}

void SearchFieldToolbarItem::ShowSearchAction()
{
    // The glass shows when asked for, and whenever it is the way to the menu.
    if (m_searchAction)
        m_searchAction->setVisible(m_searchIcon || m_menu);
}
