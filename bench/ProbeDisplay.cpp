/*
 * Talks to the X server over one connection that the constructor opens and the destructor closes.
 * The constructor decides once whether a window manager is present, and window listing and
 * focusing branch on that answer. Windows are found by listing the top levels and keeping the
 * viewable ones whose process id property matches. Watch must come before Pump can return
 * repaints; Pump is the one place that takes events off the queue, so both Settle and the focusing
 * of newly mapped windows work only while it runs. Input is sent through XTest and flushed without
 * waiting for the program to react.
 */
#include "ProbeDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Wall-clock time rather than a monotonic clock, so it compares with times taken by other
// processes; the deadlines given to Pump and Settle must be on this same clock.
std::int64_t NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Leaves through std::exit, which does not unwind the stack: the destructors of local objects in
// the callers do not run.
void Fail(const std::string& message)
{
    std::fprintf(stderr, "repaint_probe: %s\n", message.c_str());
    std::exit(1);
}

namespace {

// The program's windows come and go while they are looked at: a window gone
// between listing it and reading it is no reason to stop.
int IgnoreError(Display*, XErrorEvent*)
{
    // Xlib's default handler would end the process on such an error. With this one the failing
    // call reports it through its return value, which the callers check; Xlib ignores the value
    // returned here.
    return 0;
}

// The first 32-bit item of a property, or 0.
unsigned long FirstItem(Display* display, Window w, Atom property, Atom type)
{
    Atom got = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    // A missing property or one of another type also returns Success, only with no items, hence
    // the further tests. Xlib hands over 32-bit items as an array of longs, whatever the size of
    // long, so the value is read as an unsigned long.
    if (XGetWindowProperty(display, w, property, 0, 1, False, type, &got, &format, &items, &after, &data) == Success
        && data && items >= 1 && format == 32)
        value = *reinterpret_cast<unsigned long*>(data);
    if (data)
        XFree(data);
    return value;
}

} // namespace

ProbeDisplay::ProbeDisplay(long pid) : pid_(pid)
{
    // Xlib keeps one error handler for the whole process, so this covers every connection, not
    // just the one opened next.
    XSetErrorHandler(&IgnoreError);
    display_ = XOpenDisplay(nullptr);
    if (!display_)
        Fail("cannot open the display");
    root_ = DefaultRootWindow(display_);
    int error = 0, major = 0, minor = 0, request = 0;
    // Stores the extension's event base, without which Pump could not tell damage events from
    // others.
    if (!XDamageQueryExtension(display_, &damageEvent_, &error))
        Fail("the display has no DAMAGE extension");
    if (!XTestQueryExtension(display_, &request, &error, &major, &minor))
        Fail("the display has no XTEST extension");
    pidAtom_ = XInternAtom(display_, "_NET_WM_PID", False);
    nameAtom_ = XInternAtom(display_, "_NET_WM_NAME", False);
    utf8Atom_ = XInternAtom(display_, "UTF8_STRING", False);
    clientsAtom_ = XInternAtom(display_, "_NET_CLIENT_LIST", False);
    activeAtom_ = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    // A manager holds the screen when the check window the root names names
    // itself (one left behind by a manager that has gone does not).
    const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    const Window checkWindow = FirstItem(display_, root_, check, XA_WINDOW);
    // Read once: a manager started or stopped later does not change how this object lists and
    // focuses windows.
    managed_ = checkWindow != 0 && FirstItem(display_, checkWindow, check, XA_WINDOW) == checkWindow;
    // Without a manager the top-level windows are the root's children;
    // watching the root's creations lets new ones get the focus.
    XSelectInput(display_, root_, SubstructureNotifyMask);
}

ProbeDisplay::~ProbeDisplay()
{
    XCloseDisplay(display_);
}

std::vector<Window> ProbeDisplay::topLevels()
{
    std::vector<Window> windows;
    if (managed_) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // The length counts 32-bit units, so at most 4096 windows are read.
        if (XGetWindowProperty(display_, root_, clientsAtom_, 0, 4096, False, XA_WINDOW, &type, &format, &items,
                               &after, &data) == Success
            && data && format == 32) {
            const auto* ids = reinterpret_cast<unsigned long*>(data);
            windows.assign(ids, ids + items);
        }
        if (data)
            XFree(data);
        return windows;
    }
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display_, root_, &rootReturn, &parent, &children, &count) && children) {
        windows.assign(children, children + count);
        XFree(children);
    }
    return windows;
}

std::vector<Shown> ProbeDisplay::Windows()
{
    std::vector<Shown> found;
    for (const Window w : topLevels()) {
        XWindowAttributes a{};
        // Besides windows already gone, this drops unmapped ones and those with an unmapped
        // ancestor.
        if (!XGetWindowAttributes(display_, w, &a) || a.map_state != IsViewable)
            continue;
        if (windowPid(w) != pid_)
            continue;
        int x = 0, y = 0;
        Window child = 0;
        // The attributes give a position relative to the parent, which under a manager may be a
        // frame; translating the window's own origin to the root gives its place on the screen.
        if (!XTranslateCoordinates(display_, w, root_, 0, 0, &x, &y, &child))
            continue;
        found.push_back({w, x, y, a.width, a.height, windowName(w)});
    }
    // Ordered by area, not by width: 800x600 (480000) comes before 1000x400 (400000). Equal areas
    // keep the order of the listing.
    std::stable_sort(found.begin(), found.end(),
                     [](const Shown& a, const Shown& b) { return a.width * a.height > b.width * b.height; });
    return found;
}

std::optional<Shown> ProbeDisplay::MainWindow(const std::string& skip)
{
    // An empty `skip` excludes nothing. Without that test a window with no name would equal it and
    // be passed over.
    for (const Shown& w : Windows())
        if (skip.empty() || w.name != skip)
            return w;
    return std::nullopt;
}

void ProbeDisplay::Watch(Drawable what)
{
    // Only one damage object lives at a time, so repaints of the former drawable stop being
    // reported.
    if (damage_)
        XDamageDestroy(display_, damage_);
    damage_ = XDamageCreate(display_, what, XDamageReportRawRectangles);
    // Waits until the server has handled the creation, so that what is drawn after Watch returns
    // is reported.
    XSync(display_, False);
}

std::vector<Repaint> ProbeDisplay::Pump(std::int64_t deadline, bool untilRepaint)
{
    std::vector<Repaint> seen;
    for (;;) {
        // Emptied before the deadline is looked at, so even a deadline already past collects what
        // is waiting. It also has to precede poll, which sees only the socket and not events Xlib
        // has already read into its queue. XPending sends out buffered requests too.
        while (XPending(display_)) {
            XEvent e;
            XNextEvent(display_, &e);
            // The event comes from the substructure selection on the root, so only the root's own
            // children pass. The name is read at the moment of mapping.
            if (e.type == MapNotify && focusNew_ && e.xmap.event == root_ && windowPid(e.xmap.window) == pid_
                && windowName(e.xmap.window) != focusSkip_) {
                XRaiseWindow(display_, e.xmap.window);
                XSetInputFocus(display_, e.xmap.window, RevertToParent, CurrentTime);
            }
            if (e.type == damageEvent_ + XDamageNotify) {
                const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(e);
                // The time is when the event was read here, not when the server drew.
                seen.push_back({NowNs(), d.area});
                // Narrower repaints are recorded but do not end the wait. Events still queued stay
                // there for the next call.
                if (untilRepaint && d.area.width >= kMinRepaintWidth)
                    return seen;
            }
        }
        const std::int64_t left = deadline - NowNs();
        if (left <= 0)
            return seen;
        pollfd p{ConnectionNumber(display_), POLLIN, 0};
        // At least 1 ms: a remainder of, say, 0.4 ms would round to 0 and make the loop spin until
        // the deadline.
        poll(&p, 1, int(std::max<std::int64_t>(1, left / 1'000'000)));
    }
}

// The quiet time is counted from the last wide repaint, not from the end of a wait. With 500 ms
// asked and a repaint at 300 ms, the first Pump ends at 500 ms and the next runs until 800 ms; if
// that one sees no wide repaint, the program has settled. The repaints are consumed here and not
// returned.
void ProbeDisplay::Settle(std::int64_t quietNs, std::int64_t deadline)
{
    std::int64_t since = NowNs();
    while (NowNs() < deadline) {
        std::int64_t last = 0;
        for (const Repaint& r : Pump(std::min(since + quietNs, deadline)))
            if (r.area.width >= kMinRepaintWidth)
                last = r.at;
        if (last == 0)
            return;
        since = last;
    }
}

Window ProbeDisplay::activeWindow()
{
    return FirstItem(display_, root_, activeAtom_, XA_WINDOW);
}

void ProbeDisplay::Focus(const Shown& w)
{
    if (!managed_) {
        XRaiseWindow(display_, w.id);
        XSetInputFocus(display_, w.id, RevertToParent, CurrentTime);
        XSync(display_, False);
        return;
    }
    // No request is sent when the window is active already.
    if (activeWindow() == w.id)
        return;
    // As a pager asks (source 2): the manager gives the focus and raises.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w.id;
    e.xclient.message_type = activeAtom_;
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(display_);
    // Up to 200 looks 25 ms apart, about 5 seconds, since the manager answers in its own time.
    for (int i = 0; i < 200; ++i) {
        if (activeWindow() == w.id)
            return;
        usleep(25'000);
    }
    Fail("the window manager did not give the window the focus");
}

void ProbeDisplay::FocusNewWindows(const std::string& skip)
{
    if (managed_)
        return;
    // Set before the present window is focused: that window is mapped already, so no map event
    // will come for it, while later ones are caught by Pump.
    focusNew_ = true;
    focusSkip_ = skip;
    if (const std::optional<Shown> w = MainWindow(skip))
        Focus(*w);
}

// Splits at each plus sign and resolves every part before pressing anything, so an unknown name
// ends the run with no key left held down. For "ctrl+shift+u" it presses Control_L, Shift_L, u and
// releases u, Shift_L, Control_L, so that the modifiers are held for the whole of the last key's
// stroke.
void ProbeDisplay::Key(const std::string& keys)
{
    std::vector<KeyCode> codes;
    std::size_t start = 0;
    for (;;) {
        const std::size_t plus = keys.find('+', start);
        std::string part = keys.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        if (part == "ctrl")
            part = "Control_L";
        else if (part == "shift")
            part = "Shift_L";
        else if (part == "alt")
            part = "Alt_L";
        else if (part == "super")
            part = "Super_L";
        const KeySym sym = XStringToKeysym(part.c_str());
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display_, sym);
        if (code == 0)
            Fail("no key " + part);
        codes.push_back(code);
        if (plus == std::string::npos)
            break;
        start = plus + 1;
    }
    for (KeyCode c : codes)
        XTestFakeKeyEvent(display_, c, True, CurrentTime);
    for (auto c = codes.rbegin(); c != codes.rend(); ++c)
        XTestFakeKeyEvent(display_, *c, False, CurrentTime);
    XFlush(display_);
}

void ProbeDisplay::Move(int x, int y)
{
    XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
    XFlush(display_);
}

// Button 1 goes down and up wherever the pointer is, so Move has to come first.
void ProbeDisplay::Click()
{
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XFlush(display_);
}

// Asks the program to close the window as a manager's close button would; the program may still
// prompt or refuse, and nothing here waits for the outcome. With an empty event mask the message
// goes to the client that created the window.
void ProbeDisplay::Close(const Shown& w)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w.id;
    e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, w.id, False, NoEventMask, &e);
    XFlush(display_);
}

std::vector<std::uint32_t> ProbeDisplay::Pixels(const Shown& w, int x, int y, int width, int height)
{
    std::vector<std::uint32_t> pixels;
    if (width <= 0 || height <= 0)
        return pixels;
    XImage* image = XGetImage(display_, w.id, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return pixels;
    pixels.resize(std::size_t(width) * std::size_t(height));
    std::uint32_t* out = pixels.data();
    for (int row = 0; row < height; ++row) {
        // Rows may be padded to bytes_per_line, so each is copied by itself. The top byte holds no
        // colour and is cleared, so that equal colours compare equal in both branches.
        if (image->bits_per_pixel == 32) {
            std::memcpy(out, image->data + std::size_t(row) * std::size_t(image->bytes_per_line),
                        std::size_t(width) * 4);
            for (int column = 0; column < width; ++column)
                out[column] &= 0xffffffu;
        } else {
            for (int column = 0; column < width; ++column)
                out[column] = std::uint32_t(XGetPixel(image, column, row)) & 0xffffffu;
        }
        out += width;
    }
    XDestroyImage(image);
    return pixels;
}

long ProbeDisplay::windowPid(Window w)
{
    const unsigned long pid = FirstItem(display_, w, pidAtom_, XA_CARDINAL);
    // No property gives -1, which matches no real process id.
    return pid == 0 ? -1 : long(pid);
}

std::string ProbeDisplay::windowName(Window w)
{
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    // The length is in 32-bit units, so up to 4096 bytes of the name are read; `items` then counts
    // bytes, the text being in format 8.
    if (XGetWindowProperty(display_, w, nameAtom_, 0, 1024, False, utf8Atom_, &type, &format, &items, &after, &data)
            == Success
        && data)
        name.assign(reinterpret_cast<char*>(data), items);
    if (data)
        XFree(data);
    // Programs that set no UTF-8 name may still have the older WM_NAME.
    if (name.empty()) {
        char* legacy = nullptr;
        if (XFetchName(display_, w, &legacy) && legacy) {
            name = legacy;
            XFree(legacy);
        }
    }
    return name;
}
