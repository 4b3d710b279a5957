#pragma once

// What repaint_probe sees of a program on an X display: its shown windows,
// the repaints on the screen (XDamage), its pixels, and the keys and clicks
// it is sent (XTest). Works with a window manager holding the screen (the
// windows are then its clients, found through _NET_CLIENT_LIST, and focus
// is asked of the manager) and without one (the top-level windows are the
// root's children, and the probe gives the focus itself).

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

std::int64_t NowNs();
[[noreturn]] void Fail(const std::string& message);

struct Shown
{
    Window id = 0;
    int x = 0, y = 0, width = 0, height = 0; // x and y on the screen
    std::string name;
};

// A damaged rectangle of the screen and when it was told.
struct Repaint
{
    std::int64_t at = 0;
    XRectangle area{};
};

// A repaint at least this wide: a blinking caret, a few pixels wide, is not
// one, so that a caret left blinking neither counts as a key's repaint nor
// keeps a program from being idle.
constexpr int kMinRepaintWidth = 16;

class ProbeDisplay
{
public:
    explicit ProbeDisplay(long pid);
    ~ProbeDisplay();
    ProbeDisplay(const ProbeDisplay&) = delete;
    ProbeDisplay& operator=(const ProbeDisplay&) = delete;

    // The program's shown top-level windows, largest first.
    std::vector<Shown> Windows();
    // The largest one not named `skip`.
    std::optional<Shown> MainWindow(const std::string& skip);

    // Damage notifies for everything drawn on the screen (Root()) or in one
    // window (in that window's coordinates then).
    void Watch(Drawable what);
    // Handles the display's events until `deadline` (or the first repaint,
    // when `untilRepaint`); returns the damaged rectangles seen, of any
    // width.
    std::vector<Repaint> Pump(std::int64_t deadline, bool untilRepaint = false);
    // Waits until no repaint came for `quietNs` (at most until `deadline`).
    void Settle(std::int64_t quietNs, std::int64_t deadline);

    // Gives `w` the keyboard focus: asks the window manager and waits until
    // it has, or sets it, there being none.
    void Focus(const Shown& w);
    // From now on every window the program maps (but one named `skip`) gets
    // the keyboard focus, where no window manager does so.
    void FocusNewWindows(const std::string& skip);
    bool Managed() const { return managed_; }

    // Presses and releases KEYS ("a", "BackSpace", "ctrl+shift+u").
    void Key(const std::string& keys);
    void Move(int x, int y);
    void Click();
    void Close(const Shown& w);

    // The pixels of a part of `w` (in its coordinates), 32 bits each, row
    // after row; empty when the window cannot be read (gone, unmapped).
    std::vector<std::uint32_t> Pixels(const Shown& w, int x, int y, int width, int height);

    long Pid() const { return pid_; }
    Window Root() const { return root_; }

private:
    long windowPid(Window w);
    std::string windowName(Window w);
    std::vector<Window> topLevels();
    Window activeWindow();

    long pid_;
    Display* display_ = nullptr;
    Window root_ = 0;
    Damage damage_ = 0;
    int damageEvent_ = 0;
    bool managed_ = false;
    Atom pidAtom_ = 0, nameAtom_ = 0, utf8Atom_ = 0, clientsAtom_ = 0, activeAtom_ = 0;
    bool focusNew_ = false;
    std::string focusSkip_;
};
