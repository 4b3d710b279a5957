/*
 * Builds, edits, copies and shows pop-up menus through light handles that share a NativeMenu. A
 * handle starts empty; the Constructor overloads lead to the one taking a NativeMenuRef, which
 * sets ref_ once and raises Open. An item's raw text, style bits, indent level and icon code live
 * as dynamic properties on its QAction, and the text and font shown are worked out from them again
 * after a change. Show runs the menu, searches the submenu tree for the menu that owns the choice
 * and raises Action with a handle on it.
 */
#include "menus/MacMenu.h"

#include "errors/GuardedHandler.h"
#include "menus/PopupRunner.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStyle>

#include <set>

namespace {

// What the handle keeps on each item beside the action's own state.
const char* const kTextProperty = "macMenuText";
const char* const kStyleProperty = "macMenuStyle";
const char* const kIndentProperty = "macMenuIndent";
const char* const kIconProperty = "macMenuIcon";

// Separate bits, so that one number holds any mix of styles: bold with underline is 1 + 4 = 5.
constexpr quint8 kBold = 1;
constexpr quint8 kItalic = 2;
constexpr quint8 kUnderline = 4;

// Shows an item's text as written (no "&" shortcut marks), indented by its
// level.
void ShowItemText(QAction* action)
{
    const int level = action->property(kIndentProperty).toInt();
    QString shown = action->property(kTextProperty).toString();
    // Qt takes a single "&" as a shortcut mark and shows "&&" as one "&", so "R&D" is handed over
    // as "R&&D". The property keeps the single one.
    shown.replace(QStringLiteral("&"), QStringLiteral("&&"));
    // Three en spaces for each level: level 2 puts six in front of the text.
    action->setText(QString(level * 3, QChar(0x2002)) + shown);
}

// Sets all three font flags from the stored bits, so a cleared bit also takes its style off again.
// Family and size stay as the action's font has them.
void ShowItemStyle(QAction* action)
{
    const auto style = static_cast<quint8>(action->property(kStyleProperty).toUInt());
    QFont font = action->font();
    font.setBold(style & kBold);
    font.setItalic(style & kItalic);
    font.setUnderline(style & kUnderline);
    action->setFont(font);
}

// Answers an empty icon for an unknown code, which makes SetIcon clear whatever icon the item had.
QIcon SystemIcon(const QString& code)
{
    static const std::map<QString, QStyle::StandardPixmap> icons = {
        {QStringLiteral("fold"), QStyle::SP_DirIcon},
        {QStringLiteral("docu"), QStyle::SP_FileIcon},
        {QStringLiteral("trsh"), QStyle::SP_TrashIcon},
        {QStringLiteral("caut"), QStyle::SP_MessageBoxWarning},
        {QStringLiteral("note"), QStyle::SP_MessageBoxInformation},
        {QStringLiteral("stop"), QStyle::SP_MessageBoxCritical},
        {QStringLiteral("help"), QStyle::SP_MessageBoxQuestion},
        {QStringLiteral("comp"), QStyle::SP_ComputerIcon},
    };
    const auto it = icons.find(code);
    if (it == icons.end() || !QApplication::style())
        return {};
    return QApplication::style()->standardIcon(it->second);
}

// Makes an item with plain style and no indent. The menu is its parent and so deletes it, but the
// item is not shown until the caller adds it to the menu's actions.
QAction* NewItem(QMenu& menu, const QString& text)
{
    auto* action = new QAction(&menu);
    action->setProperty(kTextProperty, text);
    action->setProperty(kStyleProperty, 0);
    action->setProperty(kIndentProperty, 0);
    ShowItemText(action);
    return action;
}

// Searches depth first, counting the tree's own top menu as part of it. Several items may share a
// submenu, so `seen` keeps each menu from being walked twice; callers pass it in empty.
bool TreeHolds(const NativeMenuRef& tree, const NativeMenu* wanted, std::set<const NativeMenu*>& seen)
{
    if (!tree || !seen.insert(tree.get()).second)
        return false;
    if (tree.get() == wanted)
        return true;
    for (const auto& [action, submenu] : tree->submenus) {
        if (TreeHolds(submenu, wanted, seen))
            return true;
    }
    return false;
}

// The menu of the tree whose items include `chosen`, menus before their
// submenus.
NativeMenuRef HolderOf(const NativeMenuRef& tree, const QAction* chosen, std::set<const NativeMenu*>& seen)
{
    if (!tree || !seen.insert(tree.get()).second)
        return nullptr;
    if (tree->menu->actions().contains(const_cast<QAction*>(chosen)))
        return tree;
    // Goes through the actions rather than the submenus map, because the map is ordered by pointer
    // and not by the items' places in the menu.
    for (QAction* action : tree->menu->actions()) {
        const auto it = tree->submenus.find(action);
        if (it == tree->submenus.end())
            continue;
        if (NativeMenuRef found = HolderOf(it->second, chosen, seen))
            return found;
    }
    return nullptr;
}

} // namespace

NativeMenu::NativeMenu()
    : menu(std::make_unique<QMenu>())
{
}

// Left to themselves, members go in reverse order of declaration: the submenus would be let go
// first, while items of this menu still point at their QMenus.
NativeMenu::~NativeMenu()
{
    // The items go with the menu; the submenus they held are let go after.
    menu.reset();
    submenus.clear();
}

MacMenu::MacMenu() = default;

MacMenu::~MacMenu() = default;

std::shared_ptr<MacMenu> MacMenu::Create()
{
    auto handle = std::make_shared<MacMenu>();
    handle->Constructor();
    return handle;
}

std::shared_ptr<MacMenu> MacMenu::Wrap(const NativeMenuRef& ref)
{
    auto handle = std::make_shared<MacMenu>();
    handle->Constructor(ref);
    return handle;
}

std::shared_ptr<MacMenu> MacMenu::Copy(const std::shared_ptr<MacMenu>& other)
{
    auto handle = std::make_shared<MacMenu>();
    handle->Constructor(other.get());
    return handle;
}

void MacMenu::Constructor()
{
    Guarded("MacMenu.Constructor", [this] {
        // The new menu's own reference goes when this call ends: the handle's
        // is then the only one.
        Constructor(std::make_shared<NativeMenu>());
    });
}

void MacMenu::Constructor(const NativeMenuRef& ref)
{
    Guarded("MacMenu.Constructor(Integer)", [this, &ref] {
        // A null reference leaves the handle empty and raises no Open. A handle that already holds
        // a menu keeps it, so ref_ never changes once set.
        if (!ref || ref_)
            return;
        ref_ = ref;
        emit Open();
    });
}

// Duplicates the items but shares their submenus: an item added to a submenu through the copy also
// appears under the original. The new menu is filled before the handle takes it, so a listener to
// Open finds it complete.
void MacMenu::Constructor(const MacMenu* other)
{
    Guarded("MacMenu.Constructor(MacMenu)", [this, other] {
        if (!other || !other->ref_ || ref_)
            return;
        const NativeMenu& source = *other->ref_;
        auto copy = std::make_shared<NativeMenu>();
        // The ID is taken over with the font, but the counter behind LastMenuIDAssigned belongs to
        // the handle and starts at 0 in the new one.
        copy->id = source.id;
        copy->fontFamily = source.fontFamily;
        copy->fontSize = source.fontSize;
        copy->menu->setFont(source.menu->font());
        for (QAction* item : source.menu->actions()) {
            QAction* duplicate = NewItem(*copy->menu, item->property(kTextProperty).toString());
            duplicate->setProperty(kStyleProperty, item->property(kStyleProperty));
            duplicate->setProperty(kIndentProperty, item->property(kIndentProperty));
            duplicate->setProperty(kIconProperty, item->property(kIconProperty));
            duplicate->setEnabled(item->isEnabled());
            // Only a checkable action can be checked, so this has to come before the check mark.
            duplicate->setCheckable(item->isCheckable());
            duplicate->setChecked(item->isChecked());
            duplicate->setIcon(item->icon());
            // NewItem worked out the text for indent 0 and set no style, so both are shown again
            // now that the properties are copied.
            ShowItemText(duplicate);
            ShowItemStyle(duplicate);
            // The copy's items lead to the same submenus.
            const auto sub = source.submenus.find(item);
            if (sub != source.submenus.end()) {
                // The map entry is what keeps the submenu alive for the copy; the action itself
                // merely points at the QMenu. The key is the duplicate, since lookups go by this
                // menu's own actions.
                copy->submenus[duplicate] = sub->second;
                duplicate->setMenu(sub->second->menu.get());
            }
            copy->menu->addAction(duplicate);
        }
        Constructor(copy);
    });
}

NativeMenuRef MacMenu::Operator_Convert() const
{
    return ref_;
}

QMenu* MacMenu::NativeMenuWidget() const
{
    return ref_ ? ref_->menu.get() : nullptr;
}

int MacMenu::MenuID() const
{
    return ref_ ? ref_->id : 0;
}

// Turns an item number into its action: item 1 is actions().at(0), and with three items 0 and 4
// both answer null. It raises no error, so callers that use it without CheckItem, such as Checked,
// Remove and the style methods, pass over a bad index quietly.
QAction* MacMenu::ItemAction(int index) const
{
    if (!ref_ || index < 1 || index > ref_->menu->actions().size())
        return nullptr;
    return ref_->menu->actions().at(index - 1);
}

// Tests the handle before the index, so an empty handle reports kInvalidMenuStatus whatever the
// index is. After true, ref_ and ItemAction(index) can be used without another test. MacOSError is
// declared const so that getters can raise it from here.
bool MacMenu::CheckItem(int index, const char* tag, const char* function) const
{
    if (!ref_) {
        emit MacOSError(QString::fromLatin1(tag), QString::fromLatin1(function), kInvalidMenuStatus);
        return false;
    }
    if (!ItemAction(index)) {
        emit MacOSError(QString::fromLatin1(tag), QString::fromLatin1(function), kItemNotFoundStatus);
        return false;
    }
    return true;
}

QString MacMenu::Text(int index) const
{
    return Guarded("MacMenu.Text(Integer) as String", [&]() -> QString {
        if (!CheckItem(index, "GetText", "CopyMenuItemTextAsCFString"))
            return {};
        // Read from the property, because the action's own text carries the indent and the doubled
        // "&".
        return ItemAction(index)->property(kTextProperty).toString();
    });
}

void MacMenu::SetText(int index, const QString& text)
{
    Guarded("MacMenu.Text(Integer,String)", [&] {
        if (!CheckItem(index, "SetText", "SetMenuItemTextWithCFString"))
            return;
        QAction* action = ItemAction(index);
        action->setProperty(kTextProperty, text);
        ShowItemText(action);
    });
}

int MacMenu::Count() const
{
    return Guarded("MacMenu.Count", [&] { return ref_ ? static_cast<int>(ref_->menu->actions().size()) : 0; });
}

void MacMenu::Append(const QString& text)
{
    Guarded("MacMenu.Append", [&] {
        if (ref_)
            ref_->menu->addAction(NewItem(*ref_->menu, text));
    });
}

void MacMenu::Insert(int index, const QString& text)
{
    Guarded("MacMenu.Insert", [&] {
        if (!ref_)
            return;
        // One past the end is allowed and means append: with three items, 1 to 4 are accepted.
        if (index < 1 || index > Count() + 1) {
            emit MacOSError(QStringLiteral("Insert"), QStringLiteral("InsertMenuItemTextWithCFString"),
                            kItemNotFoundStatus);
            return;
        }
        // With three items, index 2 goes before the present second item, while index 4 gives null,
        // which insertAction takes as the end of the list.
        QAction* before = index <= Count() ? ItemAction(index) : nullptr;
        ref_->menu->insertAction(before, NewItem(*ref_->menu, text));
    });
}

// The items after the removed one move down a number: with three items, removing 2 turns item 3
// into item 2. Handles that share the menu see this too.
void MacMenu::Remove(int index)
{
    Guarded("MacMenu.Remove", [&] {
        QAction* action = ItemAction(index);
        if (!action)
            return;
        ref_->menu->removeAction(action);
        delete action;
        ref_->submenus.erase(action);
    });
}

QString MacMenu::TextFont() const
{
    return Guarded("MacMenu.TextFont() as String", [&]() -> QString {
        if (!ref_) {
            emit MacOSError(QStringLiteral("GetTextFont"), QStringLiteral("GetMenuFont"), kInvalidMenuStatus);
            return {};
        }
        if (!ref_->fontFamily.isEmpty())
            return ref_->fontFamily;
        // An unset family is answered with the name of the platform's font, unlike TextSize, which
        // answers a plain 0 for the platform's size.
        return QApplication::font("QMenu").family();
    });
}

int MacMenu::TextSize() const
{
    return Guarded("MacMenu.TextSize() as Integer", [&] {
        if (!ref_) {
            emit MacOSError(QStringLiteral("GetTextSize"), QStringLiteral("GetMenuFont"), kInvalidMenuStatus);
            return 0;
        }
        return ref_->fontSize;
    });
}

void MacMenu::SetTextSize(int size)
{
    Guarded("MacMenu.TextSize(Integer)", [&] {
        if (size != 0 && (size < 9 || size > 24))
            return;
        if (!ref_)
            return;
        ref_->fontSize = size;
        ApplyFont();
    });
}

void MacMenu::SetTextFont(const QString& name)
{
    Guarded("MacMenu.TextFont(String)", [&] {
        // The current size is written back below unchanged, so setting a family leaves the size
        // alone.
        const int size = TextSize();
        if (!ref_) {
            emit MacOSError(QStringLiteral("SetTextFont"), QStringLiteral("SetMenuFont"), kInvalidMenuStatus);
            return;
        }
        ref_->fontFamily = name;
        ref_->fontSize = size;
        ApplyFont();
    });
}

// Starts from the application's menu font each time instead of the menu's present one, so an empty
// family or a size of 0 brings the platform's value back. It uses ref_ untested: callers check it
// first.
void MacMenu::ApplyFont()
{
    QFont font = QApplication::font("QMenu");
    if (!ref_->fontFamily.isEmpty())
        font.setFamily(ref_->fontFamily);
    if (ref_->fontSize > 0)
        font.setPointSize(ref_->fontSize);
    ref_->menu->setFont(font);
}

// An item without a submenu answers null and raises no error. Each call makes a new handle, so two
// handles on the same submenu differ as pointers; compare what Operator_Convert gives instead.
std::shared_ptr<MacMenu> MacMenu::Submenu(int index) const
{
    return Guarded("MacMenu.Submenu(Integer) as MacMenu", [&]() -> std::shared_ptr<MacMenu> {
        if (!CheckItem(index, "GetSubmenu", "GetMenuItemHierarchicalMenu"))
            return nullptr;
        const auto it = ref_->submenus.find(ItemAction(index));
        if (it == ref_->submenus.end())
            return nullptr;
        return Wrap(it->second);
    });
}

void MacMenu::SetSubmenu(int index, const std::shared_ptr<MacMenu>& menu)
{
    Guarded("MacMenu.Submenu(Integer,MacMenu)", [&] {
        // Null or an empty handle does not detach anything: a submenu the item already has stays.
        if (!menu || !menu->ref_)
            return;
        if (!CheckItem(index, "SetSubmenu", "SetMenuItemHierarchicalMenu"))
            return;
        // A menu inside its own submenus would make the tree endless.
        std::set<const NativeMenu*> seen;
        // If A already holds B, putting A under an item of B finds B in A's tree and is refused.
        // So is putting a menu into itself.
        if (TreeHolds(menu->ref_, ref_.get(), seen)) {
            emit MacOSError(QStringLiteral("SetSubmenu"), QStringLiteral("SetMenuItemHierarchicalMenu"),
                            kParameterStatus);
            return;
        }
        QAction* action = ItemAction(index);
        ref_->submenus[action] = menu->ref_;
        action->setMenu(menu->ref_->menu.get());
        // The number comes from this handle's counter: the first submenu it sets gets 1, the next
        // 2, even when one replaces another. It is stored in the shared menu, so a submenu set a
        // second time shows its newest ID through every handle.
        ++lastMenuIDAssigned_;
        menu->ref_->id = static_cast<qint16>(lastMenuIDAssigned_);
    });
}

bool MacMenu::Checked(int index) const
{
    return Guarded("MacMenu.Checked(Integer) as Boolean", [&] {
        const QAction* action = ItemAction(index);
        return action && action->isChecked();
    });
}

void MacMenu::SetChecked(int index, bool value)
{
    Guarded("MacMenu.Checked(Integer,Boolean)", [&] {
        if (QAction* action = ItemAction(index)) {
            // Clearing the mark also makes the item uncheckable, so choosing it later does not set
            // a mark by itself.
            action->setCheckable(value);
            action->setChecked(value);
        }
    });
}

bool MacMenu::Enabled(int index) const
{
    return Guarded("MacMenu.Enabled(Integer) as Boolean", [&] {
        if (!CheckItem(index, "GetEnabled", "GetMenuItemAttributes"))
            return false;
        return ItemAction(index)->isEnabled();
    });
}

void MacMenu::SetEnabled(int index, bool value)
{
    Guarded("MacMenu.Enabled(Integer,Boolean)", [&] {
        if (CheckItem(index, "SetEnabled", "ChangeMenuItemAttributes"))
            ItemAction(index)->setEnabled(value);
    });
}

// A missing item answers 0, no bits, so Bold, Italic and Underline come out false for it.
quint8 MacMenu::TextStyle(int index) const
{
    const QAction* action = ItemAction(index);
    return action ? static_cast<quint8>(action->property(kStyleProperty).toUInt()) : 0;
}

void MacMenu::SetTextStyle(int index, quint8 bit, bool on)
{
    QAction* action = ItemAction(index);
    if (!action)
        return;
    const quint8 style = TextStyle(index);
    // Changes the one bit and keeps the others: from 3 (bold and italic), italic off gives 1, and
    // underline on then gives 5.
    action->setProperty(kStyleProperty, static_cast<uint>(on ? (style | bit) : (style & ~bit)));
    ShowItemStyle(action);
}

bool MacMenu::Bold(int index) const
{
    return Guarded("MacMenu.Bold(Integer) as Boolean", [&] { return (TextStyle(index) & kBold) == kBold; });
}

void MacMenu::SetBold(int index, bool value)
{
    Guarded("MacMenu.Bold(Integer,Boolean)", [&] { SetTextStyle(index, kBold, value); });
}

bool MacMenu::Italic(int index) const
{
    return Guarded("MacMenu.Italic(Integer) as Boolean", [&] { return (TextStyle(index) & kItalic) == kItalic; });
}

void MacMenu::SetItalic(int index, bool value)
{
    Guarded("MacMenu.Italic(Integer,Boolean)", [&] { SetTextStyle(index, kItalic, value); });
}

bool MacMenu::Underline(int index) const
{
    return Guarded("MacMenu.Underline(Integer) as Boolean",
                          [&] { return (TextStyle(index) & kUnderline) == kUnderline; });
}

void MacMenu::SetUnderline(int index, bool value)
{
    Guarded("MacMenu.Underline(Integer,Boolean)", [&] { SetTextStyle(index, kUnderline, value); });
}

int MacMenu::Indent(int index) const
{
    return Guarded("MacMenu.Indent(Integer) as Integer", [&] {
        if (!CheckItem(index, "GetIndent", "GetMenuItemIndent"))
            return 0;
        return ItemAction(index)->property(kIndentProperty).toInt();
    });
}

void MacMenu::SetIndent(int index, int level)
{
    Guarded("MacMenu.Indent(Integer,Integer)", [&] {
        // An empty handle is left quietly here, whereas Indent reports it through CheckItem.
        if (!ref_)
            return;
        if (!CheckItem(index, "SetIndent", "SetMenuItemIndent"))
            return;
        // Tested after the index, so a bad index with a negative level raises kItemNotFoundStatus
        // alone.
        if (level < 0) {
            emit MacOSError(QStringLiteral("SetIndent"), QStringLiteral("SetMenuItemIndent"), kParameterStatus);
            return;
        }
        QAction* action = ItemAction(index);
        action->setProperty(kIndentProperty, level);
        ShowItemText(action);
    });
}

void MacMenu::SetIcon(int index, const QString& code)
{
    Guarded("MacMenu.Icon", [&] {
        if (!CheckItem(index, "SetIcon", "SetMenuItemIconHandle"))
            return;
        QAction* action = ItemAction(index);
        // The code is stored as given even when SystemIcon does not know it, so IconCode can
        // answer a code for an item that shows no icon.
        action->setProperty(kIconProperty, code);
        action->setIcon(SystemIcon(code));
    });
}

QString MacMenu::IconCode(int index) const
{
    const QAction* action = ItemAction(index);
    return action ? action->property(kIconProperty).toString() : QString();
}

// Gives Action a shared pointer to this handle. shared_from_this would throw for a handle that no
// shared pointer owns, so the weak pointer is tried first. The ownerless pointer does not keep the
// handle alive; whoever made the handle must do that while it is in use.
std::shared_ptr<MacMenu> MacMenu::Self()
{
    if (std::shared_ptr<MacMenu> owned = weak_from_this().lock())
        return owned;
    // A handle not held by a shared pointer is handed on without an owner.
    return std::shared_ptr<MacMenu>(std::shared_ptr<MacMenu>(), this);
}

void MacMenu::Show(int x, int y)
{
    Guarded("MacMenu.Show", [&] {
        if (!ref_)
            return;
        const QPoint local(x, y);
        QWidget* window = QApplication::activeWindow();
        QAction* chosen = PopupRunner::Run(*ref_->menu, window ? window->mapToGlobal(local) : local);
        if (!chosen)
            return;
        std::set<const NativeMenu*> seen;
        // The choice may lie in a submenu at any depth, so the tree is searched for the menu whose
        // own items include it.
        const NativeMenuRef holder = HolderOf(ref_, chosen, seen);
        if (!holder)
            return;
        // Back to numbering from 1: the action at position 0 is item 1.
        const int item = static_cast<int>(holder->menu->actions().indexOf(chosen)) + 1;
        // Action comes from the handle Show was called on, even for a submenu's item. The wrapped
        // handle passed then is new, so nothing is connected to its signals yet.
        emit Action(holder == ref_ ? Self() : Wrap(holder), item);
    });
}
