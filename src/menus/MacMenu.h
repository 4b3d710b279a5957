#pragma once

#include <QObject>
#include <QString>

#include <map>
#include <memory>

class QAction;
class QMenu;

// What a menu wrapper holds: one pop-up menu with the menu ID its wrappers
// gave it, its font, and the submenus its items hold. Wrappers and parent
// menus share it; it goes when the last of them lets go.
struct NativeMenu
{
    NativeMenu();
    ~NativeMenu();

    std::unique_ptr<QMenu> menu;
    qint16 id = 37;
    QString fontFamily; // empty: the platform's menu font
    int fontSize = 0;   // 0: the platform's menu size
    std::map<const QAction*, std::shared_ptr<NativeMenu>> submenus;
};

using NativeMenuRef = std::shared_ptr<NativeMenu>;

// A thin shared handle on one pop-up menu: items numbered from 1 with their
// texts, check marks, enabled state, styles, indent levels and icons; the
// menu's font and size; submenus numbered with menu IDs of the handle's own;
// and showing the menu at a point, reporting the choice through Action.
//
// Item indexes are full integers and are checked: an index outside 1..Count
// changes nothing (and a getter answers its empty value). Operations on a
// handle that holds no menu, or on an item that does not exist, raise
// MacOSError with the operation's tag, the function name and one of the
// status codes below.
//
// Create a handle with a factory, or make one, connect to its signals and
// then call one of the Constructor overloads, so that Open can be heard.
class MacMenu : public QObject, public std::enable_shared_from_this<MacMenu>
{
    Q_OBJECT

public:
    static constexpr int kInvalidMenuStatus = -5623;
    static constexpr int kItemNotFoundStatus = -5620;
    static constexpr int kParameterStatus = -50;

    MacMenu();
    ~MacMenu() override;

    static std::shared_ptr<MacMenu> Create();                                    // a new menu
    static std::shared_ptr<MacMenu> Wrap(const NativeMenuRef& ref);              // an existing one
    static std::shared_ptr<MacMenu> Copy(const std::shared_ptr<MacMenu>& other); // a duplicate

    void Constructor();
    void Constructor(const NativeMenuRef& ref);
    void Constructor(const MacMenu* other);

    // The menu held (null for an empty handle).
    NativeMenuRef Operator_Convert() const;
    QMenu* NativeMenuWidget() const;

    QString Text(int index) const;
    void SetText(int index, const QString& text);
    int Count() const;
    void Append(const QString& text);
    void Insert(int index, const QString& text);
    void Remove(int index);

    QString TextFont() const;
    void SetTextFont(const QString& name);
    int TextSize() const;
    // Sizes 0 (the platform's) and 9 to 24; any other is ignored.
    void SetTextSize(int size);

    std::shared_ptr<MacMenu> Submenu(int index) const;
    void SetSubmenu(int index, const std::shared_ptr<MacMenu>& menu);

    bool Checked(int index) const;
    void SetChecked(int index, bool value);
    bool Enabled(int index) const;
    void SetEnabled(int index, bool value);
    bool Bold(int index) const;
    void SetBold(int index, bool value);
    bool Italic(int index) const;
    void SetItalic(int index, bool value);
    bool Underline(int index) const;
    void SetUnderline(int index, bool value);
    int Indent(int index) const;
    void SetIndent(int index, int level);
    // A four-character code naming a system icon ("fold", "docu", "trsh",
    // "caut", "note", "stop", "help", "comp"); another code shows none.
    void SetIcon(int index, const QString& code);
    QString IconCode(int index) const;

    // Shows the menu at (x, y) of the active window (of the screen when no
    // window is active). A choice raises Action with a handle on the menu
    // that holds the chosen item (this one, or a new handle on a submenu)
    // and the item's number there; a dismissed menu raises nothing.
    void Show(int x, int y);

    int LastMenuIDAssigned() const { return lastMenuIDAssigned_; }
    // The menu ID of the held menu (0 for an empty handle).
    int MenuID() const;

signals:
    void Action(std::shared_ptr<MacMenu> menu, int item);
    void Open();
    void MacOSError(const QString& tag, const QString& function, int status) const;

private:
    QAction* ItemAction(int index) const;
    bool CheckItem(int index, const char* tag, const char* function) const;
    quint8 TextStyle(int index) const;
    void SetTextStyle(int index, quint8 bit, bool on);
    void ApplyFont();
    std::shared_ptr<MacMenu> Self();

    NativeMenuRef ref_;
    int lastMenuIDAssigned_ = 0;
};
