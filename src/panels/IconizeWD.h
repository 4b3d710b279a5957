#pragma once

#include "menus/MenuTarget.h"

#include <QColor>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <functional>
#include <string>
#include <string_view>

class QLabel;
class QMimeData;
class QPixmap;
class QTimer;
class TextFilter;

// The drop window of the iconized mode: a small floating window that stands
// in for the hidden document windows. Its icon is a button that ends the
// mode; its two links clean the clipboard's text in place ("Fix Clipboard
// Text" runs Fix all, "Strip Clipboard Style" keeps the plain text alone) and
// play a short animation and sound; a plain-text file or a text dropped on it
// opens in a new document window. Opening it starts the mode
// (Globals::isIconized); closing it in any way ends the mode through
// deIconize, which shows the document windows again.
//
// The application binds Hooks once: the drop window knows no document
// window.
class IconizeWD : public QMainWindow, public MenuTarget
{
    Q_OBJECT

public:
    struct Hooks
    {
        // A new document window with the file's text, in its guessed
        // encoding and with an empty undo history. A file that cannot be
        // read, or a very large one the user declines, is the hook's to
        // report and opens no window.
        std::function<void(const QString& path)> openFileInNewDocument;
        // A new document window holding the text as one undoable insertion
        // (MainApp.CreateNewDocument, then MainWindow.placeText).
        std::function<void(const std::string& text)> openTextInNewDocument;
        // Shows every document window again, and Find & Replace when it was
        // open, and brings the program to the front.
        std::function<void()> showDocumentWindows;
        // Shows the statistics window (only called while Globals::isStatVisible).
        std::function<void()> showStatisticsWindow;
        // Plays the link sound; by default "washing.wav" through Qt Multimedia.
        std::function<void()> playSound;
        // Hides every document window and Find & Replace, which acts on
        // them, and the statistics window (only called while
        // Globals::isStatVisible), when the mode starts.
        std::function<void()> hideDocumentWindows;
        std::function<void()> hideStatisticsWindow;
    };
    static Hooks& hooks();

    // The open drop window, or a new one: opened (the mode starts) and shown.
    static IconizeWD* Shared();
    // Enters the iconized mode (the document window's Iconize button, the
    // settings at start-up, the Window menu's Iconize item while the mode is
    // off): shows the drop window and hides the document windows and the
    // statistics window.
    static void Iconize();
    // The Window menu's Iconize item: enters the mode, or ends it when on.
    static void ToggleIconize();
    // Whether a drop window is open.
    static bool IsOpen();
    // Ends the mode when a drop window is open (the Window menu, the reopen
    // event, the dock menu's command).
    static void deIconizeIfOpen();

    // Ends the iconized mode and closes the window.
    void deIconize();

    // What a drop brings: the first plain-text file, else the text.
    struct DropContent
    {
        QString file;
        std::string text;
        bool hasText = false;
        bool empty() const { return file.isEmpty() && !hasText; }
    };
    static DropContent ReadDrop(const QMimeData& data);
    // Whether a file is a plain-text file the window accepts.
    static bool IsPlainTextFile(const QString& path);

    // The point (x, y) of a control's mouse event is over a control of
    // `width` x `height` when 0 <= x <= width and 0 <= y <= height: the
    // column just right of it and the row just below it count.
    static bool IsOver(int x, int y, int width, int height);

    // The clipboard's text through Fix all, with the text's own line ends.
    static std::string FixText(TextFilter& fixAll, std::string_view text);
    // Cleans the clipboard's text in place through Fix all (the link "Fix
    // Clipboard Text", the document toolbar's "Fix clipboard" and the
    // launcher's Clean Clipboard Text), once the
    // text has come (SelectionText; an alert over `near` when it cannot be
    // read); a clipboard without text is left alone, without a beep.
    // `ended`, when given, runs once it has been carried out (with an empty
    // text; a clipboard without text counts so), or refused (with why).
    static void FixClipboardText(QWidget* near = nullptr,
                                 std::function<void(const QString& refusal)> ended = {});
    // Puts the clipboard's text back as plain text alone (the link "Strip
    // Clipboard Style"), once it has come.
    static void StripClipboardStyle(QWidget* near);

    // Draws the icon: `frame` at (0, 0), and when pressed, black at half
    // opacity in the shape of `shape` (the first frame) over it.
    static void DrawIcon(QPainter& p, const QPixmap* frame, const QPixmap* shape, bool pressed);

    static inline const QColor kRestingColour{0x5B, 0x5B, 0x5B};
    static inline const QColor kClickedColour{0x1D, 0x72, 0xC2};

    // Controls and state, for the application and the tests.
    QWidget* Canvas1() const { return canvas_; }
    QLabel* StaticText1() const { return link1_; }
    QLabel* StaticText2() const { return link2_; }
    QTimer* Timer1() const { return timer_; }
    QWidget* Content() const { return content_; }
    int AnimationPhase() const { return animationPhase_; }
    int AnimationRepetition() const { return animationRepetition_; }
    bool IsMouseDown() const { return isMouseDown_; }
    int IconRedraws() const { return iconRedraws_; }

    // The control events; coordinates relative to the control.
    void Canvas1_MouseDown();
    void Canvas1_MouseDrag(int x, int y);
    void Canvas1_MouseUp();
    void Canvas1_Paint(QPainter& p);
    void StaticText_MouseEnter(int which);
    void StaticText_MouseExit(int which);
    void StaticText_MouseDown(int which);
    void StaticText_MouseUp(int which, int x, int y);
    // Something dropped on the window: a new document window with it, then
    // the window closes. The window's drop event reads what was dropped and
    // hands it to the second form once the event has returned.
    void DropObject(const QMimeData& data);
    void DropObject(const DropContent& content);
    // One tick of the click animation (every 250 ms while Timer1 runs).
    void Timer1_Action();

    // MenuTarget: File > Close closes the window.
    void EnableMenuItems(MenuEnabling& menu) override;
    bool MenuHandler(const QString& itemName) override;

    ~IconizeWD() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    IconizeWD();
    void Layout();
    void CreateControls();
    void Open();
    // Opens what was dropped in a new document window.
    static void OpenDropped(const DropContent& content);
    void RedrawIcon();
    // The icon clicked: the mode ends at once, and the window leaves the
    // screen once a double-click's second click can no longer come.
    void EndAfterTheClick();
    QLabel* Link(int which) const { return which == 1 ? link1_ : link2_; }
    void SetLinkColour(QLabel* label, const QColor& colour);

    QWidget* content_ = nullptr;
    QWidget* canvas_ = nullptr;
    QLabel* link1_ = nullptr;
    QLabel* link2_ = nullptr;
    QTimer* timer_ = nullptr;

    int animationPhase_ = 0;
    int animationRepetition_ = 0;
    bool isMouseDown_ = false;
    bool oldIsMouseDown_ = false;
    bool closing_ = false;
    int iconRedraws_ = 0;

    static inline QPointer<IconizeWD> s_open;
};
