#pragma once

#include "document/core/QuickReplace.h"
#include "menus/MenuTarget.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class AccKeyActionStaticText;
class CmdEnterAwareDefaultPushButton;
class QCheckBox;
class QPushButton;
class QRadioButton;
class SelectAllTextArea;

// What the Find & Replace panel shows of a search: the find and replacement
// texts as typed and the three options.
struct FindFields
{
    std::string find;
    std::string replacement;
    bool ignoreCase = true;
    bool isRegEx = false;
    bool wholeWords = false;

    bool operator==(const FindFields&) const = default;
};

// The Find & Replace panel: a find text, a replacement text, three options,
// the scope of Replace All and five buttons. It keeps no search of its own:
// every press acts on the target, the document window that was active last,
// after carrying the panel's fields into that window's search. Next or
// Previous fired from the keyboard (Return on the default button) closes the
// panel; clicked, the panel stays and the find text is selected for a new one.
// The Edit menu's Find Next and Previous (Ctrl+G, Ctrl+Shift+G) typed in the
// panel search the same way and leave it as it is. Escape closes it.
//
// Only its place survives it (Globals::FindWDLeft, FindWDTop).
class FindWindow : public QWidget, public MenuTarget
{
    Q_OBJECT
public:
    // The document window's side of the panel.
    class Target
    {
    public:
        virtual ~Target() = default;
        // The window's current search, or nothing before its first one.
        virtual std::optional<FindFields> CurrentSearch() const = 0;
        // Rebuilds the window's search from the fields when they differ
        // from it; otherwise the search and its current match stay.
        virtual void checkInitedSearch(const FindFields& fields) = 0;
        virtual void findNext(bool forward) = 0;
        virtual void replaceOne() = 0;
        // Replaces every match in the whole text or in the selection as one
        // undoable change. Anything but Replaced leaves the text as it was:
        // the user stopped it, or the find text is no pattern that can be
        // used (the panel's alert says why). The event loop may have run
        // meanwhile (a long replace shows its progress).
        virtual QuickReplace::Outcome ReplaceAll(bool selectionOnly) = 0;
    };

    // The current target, or null when no document window is open. Set by
    // the application.
    static std::function<Target*()>& TargetProvider();

    // How the panel speaks to the user; tests replace them.
    struct Hooks
    {
        std::function<void()> beep;
        std::function<void(QWidget* parent, const std::string& message, const std::string& explanation)> alert;
    };
    static Hooks& hooks();
    static Hooks DefaultHooks();

    // The open panel, or a new one, built and shown.
    static FindWindow* Shared();
    // The open panel, or null.
    static FindWindow* Existing();

    // Opening with a text (a document's selection): the text becomes the
    // find text and regular expressions are turned off.
    void PutFindText(std::string_view text);

    FindFields Fields() const;
    void ShowFields(const FindFields& fields);
    bool SelectionScope() const;

    bool MenuHandler(const QString& itemName) override;
    void EnableMenuItems(MenuEnabling& menu) override;

    static constexpr int kWidth = 658;
    static constexpr int kHeight = 248;

    AccKeyActionStaticText* StaticText1 = nullptr;
    SelectAllTextArea* FindFLD = nullptr;
    AccKeyActionStaticText* text = nullptr;
    SelectAllTextArea* ReplaceWithFLD = nullptr;
    QRadioButton* EntireTextRADIO = nullptr;
    QRadioButton* SelectionRADIO = nullptr;
    QCheckBox* IgnoreCaseCHK = nullptr;
    QCheckBox* RegularExpressionsCHK = nullptr;
    QPushButton* ReplaceAllBTN = nullptr;
    QPushButton* ReplaceBTN = nullptr;
    QPushButton* ReplaceFindBTN = nullptr;
    CmdEnterAwareDefaultPushButton* FindBTN(int index) const { return index == 0 ? next_ : previous_; }
    QCheckBox* WholeWordsOnlyCHECK = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    FindWindow();
    void CreateControls();
    void Event_Open();
    // The target, or null after a beep when there is none.
    Target* TargetOrBeep();
    void RegularExpressionsCHK_Action();
    void ReplaceAllBTN_Action();
    void ReplaceBTN_Action();
    void ReplaceFindBTN_Action();
    void FindBTN_Action(int index, bool byKeyboard);
    static void ShowFindMenuItem(bool visible);

    CmdEnterAwareDefaultPushButton* next_ = nullptr;
    CmdEnterAwareDefaultPushButton* previous_ = nullptr;
    bool closed_ = false;
};
