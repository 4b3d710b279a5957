// repaint_probe: watches a program's windows on an X display from outside, as
// a user sees them, for compare-editors.sh: how long a key takes to show, and
// how long the program takes to become shown and idle after a start or an
// action. Keys and clicks go through XTest, repaints are XDamage notifies, and
// "busy" is the processor time of all the program's threads.
//
//   repaint_probe windows PID
//       the program's shown top-level windows, one "ID X Y WIDTH HEIGHT NAME"
//       line each, largest first
//   repaint_probe keys PID [--skip NAME] [--count N] [--gaps MS,MS,...] [--letters] [--log]
//       focuses the program's largest window (not one named NAME) and types N
//       keys into it (default 48), a letter and BackSpace in turn so that the
//       text does not grow, at a typist's pace: the gaps between keys, in
//       turn, are MS ms each or the key's repaint and 30 ms, whichever is
//       longer (default 150,150,150,650: three keys in a row, then a pause
//       in which work a program defers until typing stops gets under way);
//       the latency of a key is the time from sending it to the first
//       repaint of that window after it; prints "p50=MS p95=MS max=MS keys=N
//       missed=M"; --letters types letters alone (the text grows), --log
//       lists each key's latency on standard error, with the time it was
//       sent in seconds of CLOCK_MONOTONIC (the clock `perf sched record -k
//       CLOCK_MONOTONIC` stamps its events with)
//   repaint_probe idle PID [--since NS] [--key KEYS | --click X,Y] [--skip NAME]
//                          [--focus] [--quiet MS] [--timeout S] [--mark FILE]
//       does the action, if any (KEYS such as ctrl+shift+u; a click of the
//       first button at X,Y of the screen), then waits until the program has
//       a shown window and has neither repainted nor been busy for MS ms
//       (default 500); prints "shown=S idle=S changed=0|1": the time from the
//       action (or from NS, a CLOCK_REALTIME time in nanoseconds such as
//       `date +%s%N` gives, taken before the program was started) to its last
//       repaint, and to the end of its last busy moment or repaint, the quiet
//       period not counted; changed=1 when the largest window's pixels differ
//       from before the action (--save FILE keeps those pixels; --before FILE
//       compares with pixels kept so, from before a menu was opened, say);
//       --focus gives the keyboard focus to each window the program shows
//       (but the one named NAME), as a window manager does, there being none;
//       --mark FILE writes the time of the action to FILE, in nanoseconds
//   repaint_probe close PID NAME
//       asks the program's shown window of that name to close, as a window
//       manager's close button does, and waits until it is gone
//   repaint_probe repaints PID [--skip NAME] [--for MS] [--focus] [--log]
//                              [--after FILE]
//       watches the program's largest window (not one named NAME) for MS ms
//       (default 3000), after giving it the keyboard focus with --focus;
//       prints "watching" once it watches, then "draws=N rects=R pixels=P
//       cpu=S": N the times the window was drawn (its repaints, as above,
//       less than 100 ms apart counted as one draw), R and P the damaged
//       rectangles of any width (a caret's too) and their pixels, and S the
//       processor time the program used meanwhile, in seconds; --log lists
//       every rectangle on standard error; --after FILE counts only the draws
//       from the time an idle --mark FILE wrote there (while watching)
//
// A repaint is a damaged rectangle at least 16 pixels wide: a blinking caret,
// a few pixels wide, is not one, so that a caret left blinking neither counts
// as a key's repaint nor keeps a program from being idle.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kMinRepaintWidth = 16;
// How often the program's processor time is read, and how much of it within
// one such period makes the program busy (10 %).
constexpr std::int64_t kSampleNs = 50'000'000;
constexpr std::int64_t kBusyNs = 5'000'000;

std::int64_t NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

[[noreturn]] void Fail(const std::string& message)
{
    std::fprintf(stderr, "repaint_probe: %s\n", message.c_str());
    std::exit(1);
}

// The processor time of every thread of the process, in nanoseconds; -1 once
// the process has gone.
std::int64_t ProcessCpuNs(long pid)
{
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (!d)
        return -1;
    std::int64_t sum = 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream in(dir + "/" + e->d_name + "/schedstat");
        std::int64_t ns = 0;
        if (in >> ns)
            sum += ns;
    }
    closedir(d);
    return sum;
}

// The program's windows come and go while they are looked at: a window gone
// between listing it and reading it is no reason to stop.
int IgnoreError(Display*, XErrorEvent*)
{
    return 0;
}

struct Shown
{
    Window id = 0;
    int x = 0, y = 0, width = 0, height = 0;
    std::string name;
};

class Probe
{
public:
    explicit Probe(long pid) : pid_(pid)
    {
        XSetErrorHandler(&IgnoreError);
        display_ = XOpenDisplay(nullptr);
        if (!display_)
            Fail("cannot open the display");
        root_ = DefaultRootWindow(display_);
        int error = 0, major = 0, minor = 0, request = 0;
        if (!XDamageQueryExtension(display_, &damageEvent_, &error))
            Fail("the display has no DAMAGE extension");
        if (!XTestQueryExtension(display_, &request, &error, &major, &minor))
            Fail("the display has no XTEST extension");
        pidAtom_ = XInternAtom(display_, "_NET_WM_PID", False);
        nameAtom_ = XInternAtom(display_, "_NET_WM_NAME", False);
        utf8Atom_ = XInternAtom(display_, "UTF8_STRING", False);
        // Without a window manager the top-level windows are the root's
        // children; watching the root's creations keeps the list current.
        XSelectInput(display_, root_, SubstructureNotifyMask);
    }

    ~Probe() { XCloseDisplay(display_); }

    // The program's shown top-level windows, largest first.
    std::vector<Shown> Windows()
    {
        std::vector<Shown> found;
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, root_, &rootReturn, &parent, &children, &count))
            return found;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a{};
            if (!XGetWindowAttributes(display_, children[i], &a) || a.map_state != IsViewable)
                continue;
            if (WindowPid(children[i]) != pid_)
                continue;
            found.push_back({children[i], a.x, a.y, a.width, a.height, WindowName(children[i])});
        }
        if (children)
            XFree(children);
        std::stable_sort(found.begin(), found.end(),
                         [](const Shown& a, const Shown& b) { return a.width * a.height > b.width * b.height; });
        return found;
    }

    std::optional<Shown> MainWindow(const std::string& skip)
    {
        for (const Shown& w : Windows())
            if (skip.empty() || w.name != skip)
                return w;
        return std::nullopt;
    }

    // Damage notifies for everything drawn on the screen (from the root) or
    // in one window.
    void Watch(Drawable what)
    {
        if (damage_)
            XDamageDestroy(display_, damage_);
        damage_ = XDamageCreate(display_, what, XDamageReportRawRectangles);
        XSync(display_, False);
    }

    // Handles the display's events until `deadline` (or the first repaint,
    // when `untilRepaint`); returns the time of the last repaint seen, or 0.
    std::int64_t Pump(std::int64_t deadline, bool untilRepaint = false)
    {
        std::int64_t last = 0;
        for (;;) {
            while (XPending(display_)) {
                XEvent e;
                XNextEvent(display_, &e);
                if (e.type == MapNotify && focusNew_ && e.xmap.event == root_ && WindowPid(e.xmap.window) == pid_ &&
                    WindowName(e.xmap.window) != focusSkip_)
                    Focus(e.xmap.window);
                if (e.type == damageEvent_ + XDamageNotify) {
                    const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(e);
                    if (rects_)
                        rects_->push_back({NowNs(), d.area});
                    if (d.area.width >= kMinRepaintWidth) {
                        last = NowNs();
                        if (target_ && Inside(d.area, *target_) && !(other_ && Within(d.area, *other_)))
                            lastInTarget_ = last;
                        if (untilRepaint)
                            return last;
                    }
                }
            }
            const std::int64_t left = deadline - NowNs();
            if (left <= 0)
                return last;
            pollfd p{ConnectionNumber(display_), POLLIN, 0};
            poll(&p, 1, int(std::max<std::int64_t>(1, left / 1'000'000)));
        }
    }

    // From now on the repaints of the screen (Watch(Root())) that fall on
    // `target` and not wholly on `other` (a window of the program that may
    // lie over it) are also told apart: LastInTarget.
    void Target(const Shown& target, const std::optional<Shown>& other)
    {
        target_ = target;
        other_ = other;
        lastInTarget_ = 0;
    }
    std::int64_t LastInTarget() const { return lastInTarget_; }

    // Every damaged rectangle from now on, of any width, with its time.
    struct Rect
    {
        std::int64_t at = 0;
        XRectangle area{};
    };
    void Record(std::vector<Rect>* rects) { rects_ = rects; }

    // Waits until no repaint came for `quietNs` (at most until `deadline`).
    void Settle(std::int64_t quietNs, std::int64_t deadline)
    {
        std::int64_t since = NowNs();
        while (NowNs() < deadline) {
            const std::int64_t end = std::min(since + quietNs, deadline);
            const std::int64_t last = Pump(end);
            if (last == 0)
                return;
            since = last;
        }
    }

    void Focus(Window w)
    {
        XRaiseWindow(display_, w);
        XSetInputFocus(display_, w, RevertToParent, CurrentTime);
        XSync(display_, False);
    }

    // Presses and releases KEYS ("a", "BackSpace", "ctrl+shift+u").
    void Key(const std::string& keys)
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

    void Move(int x, int y)
    {
        XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
        XFlush(display_);
    }

    void Click()
    {
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XFlush(display_);
    }

    // The window's pixels, to tell whether an action changed what it shows.
    std::vector<char> Pixels(const Shown& w)
    {
        XImage* image = XGetImage(display_, w.id, 0, 0, unsigned(w.width), unsigned(w.height), AllPlanes, ZPixmap);
        if (!image)
            return {};
        std::vector<char> bytes(image->data, image->data + std::size_t(image->bytes_per_line) * image->height);
        XDestroyImage(image);
        return bytes;
    }

    void Close(const Shown& w)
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

    // From now on every window the program maps (but one named `skip`) gets
    // the keyboard focus, as a window manager gives it to a new window.
    void FocusNewWindows(const std::string& skip)
    {
        focusNew_ = true;
        focusSkip_ = skip;
        if (const std::optional<Shown> w = MainWindow(skip))
            Focus(w->id);
    }

    long Pid() const { return pid_; }
    Window Root() const { return root_; }

private:
    long WindowPid(Window w)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        long pid = -1;
        if (XGetWindowProperty(display_, w, pidAtom_, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == Success &&
            data && items == 1 && format == 32)
            pid = long(*reinterpret_cast<unsigned long*>(data));
        if (data)
            XFree(data);
        return pid;
    }

    std::string WindowName(Window w)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        std::string name;
        if (XGetWindowProperty(display_, w, nameAtom_, 0, 1024, False, utf8Atom_, &type, &format, &items, &after,
                               &data) == Success &&
            data)
            name.assign(reinterpret_cast<char*>(data), items);
        if (data)
            XFree(data);
        if (name.empty()) {
            char* legacy = nullptr;
            if (XFetchName(display_, w, &legacy) && legacy) {
                name = legacy;
                XFree(legacy);
            }
        }
        return name;
    }

    long pid_;
    Display* display_ = nullptr;
    Window root_ = 0;
    Damage damage_ = 0;
    int damageEvent_ = 0;
    Atom pidAtom_ = 0, nameAtom_ = 0, utf8Atom_ = 0;
    bool focusNew_ = false;
    std::string focusSkip_;
    std::optional<Shown> target_, other_;
    std::int64_t lastInTarget_ = 0;
    std::vector<Rect>* rects_ = nullptr;

    static bool Inside(const XRectangle& r, const Shown& w)
    {
        return r.x < w.x + w.width && w.x < r.x + r.width && r.y < w.y + w.height && w.y < r.y + r.height;
    }
    static bool Within(const XRectangle& r, const Shown& w)
    {
        return r.x >= w.x && r.y >= w.y && r.x + r.width <= w.x + w.width && r.y + r.height <= w.y + w.height;
    }
};


std::string Option(std::vector<std::string>& args, const std::string& name, const std::string& fallback)
{
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == name) {
            std::string value = args[i + 1];
            args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
            return value;
        }
    return fallback;
}

std::vector<std::string> Split(const std::string& list)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string::npos)
            comma = list.size();
        parts.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return parts;
}

bool Flag(std::vector<std::string>& args, const std::string& name)
{
    const auto found = std::find(args.begin(), args.end(), name);
    if (found == args.end())
        return false;
    args.erase(found);
    return true;
}

double Ms(std::int64_t ns)
{
    return double(ns) / 1e6;
}

// The value below which `p` of the sorted samples lie (nearest rank).
double Percentile(const std::vector<std::int64_t>& sorted, double p)
{
    const std::size_t rank = std::size_t(std::ceil(p * double(sorted.size())));
    return Ms(sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1]);
}

int Keys(Probe& probe, std::vector<std::string>& args)
{
    const std::string skip = Option(args, "--skip", "");
    const int count = std::atoi(Option(args, "--count", "48").c_str());
    const bool letters = Flag(args, "--letters");
    const bool log = Flag(args, "--log");
    std::vector<std::int64_t> gaps;
    for (const std::string& gap : Split(Option(args, "--gaps", "150,150,150,650")))
        gaps.push_back(std::atoll(gap.c_str()) * 1'000'000);
    if (gaps.empty())
        Fail("--gaps takes MS,MS,...");
    const std::optional<Shown> w = probe.MainWindow(skip);
    if (!w)
        Fail("the program shows no window");
    probe.Focus(w->id);
    probe.Watch(w->id);
    probe.Settle(300'000'000, NowNs() + 10'000'000'000);
    std::vector<std::int64_t> latencies;
    int missed = 0;
    std::int64_t next = NowNs();
    for (int i = 0; i < count; ++i) {
        probe.Pump(next);
        // Repaints left over from the key before are not this key's.
        probe.Pump(0);
        const std::int64_t sent = NowNs();
        timespec sentMono{};
        clock_gettime(CLOCK_MONOTONIC, &sentMono);
        probe.Key(letters ? std::string(1, char('a' + i % 26)) : i % 2 == 0 ? "x" : "BackSpace");
        const std::int64_t shown = probe.Pump(sent + 10'000'000'000, true);
        if (shown == 0)
            ++missed;
        else
            latencies.push_back(shown - sent);
        if (log)
            std::fprintf(stderr, "key %d: %.1f ms at %lld.%09ld\n", i, shown == 0 ? -1.0 : Ms(shown - sent),
                         static_cast<long long>(sentMono.tv_sec), sentMono.tv_nsec);
        // The rest of this key's repaints, before the next key.
        probe.Settle(30'000'000, NowNs() + 2'000'000'000);
        next = std::max(sent + gaps[std::size_t(i) % gaps.size()], NowNs());
    }
    if (latencies.empty())
        Fail("no key was repainted");
    std::sort(latencies.begin(), latencies.end());
    std::printf("p50=%.1f p95=%.1f max=%.1f keys=%d missed=%d\n", Percentile(latencies, 0.5),
                Percentile(latencies, 0.95), Ms(latencies.back()), count, missed);
    return missed == 0 ? 0 : 1;
}

int Idle(Probe& probe, std::vector<std::string>& args)
{
    std::int64_t since = std::atoll(Option(args, "--since", "0").c_str());
    const std::string keys = Option(args, "--key", "");
    const std::string click = Option(args, "--click", "");
    const std::string skip = Option(args, "--skip", "");
    const bool focus = Flag(args, "--focus");
    const std::string save = Option(args, "--save", "");
    const std::string compare = Option(args, "--before", "");
    const std::int64_t quiet = std::atoll(Option(args, "--quiet", "500").c_str()) * 1'000'000;
    const std::int64_t timeout = std::atoll(Option(args, "--timeout", "900").c_str()) * 1'000'000'000;
    const std::string mark = Option(args, "--mark", "");

    probe.Watch(probe.Root());
    if (focus)
        probe.FocusNewWindows(skip);
    std::optional<Shown> before = probe.MainWindow(skip);
    std::vector<char> pixelsBefore;
    if (!keys.empty() || !click.empty()) {
        if (!before)
            Fail("the program shows no window");
        // A click goes where the pointer is, into whatever is open there (a
        // menu, say), which raising the window would cover.
        if (click.empty()) {
            probe.Focus(before->id);
        } else {
            int x = 0, y = 0;
            if (std::sscanf(click.c_str(), "%d,%d", &x, &y) != 2)
                Fail("--click takes X,Y");
            // The pointer first, so that a hover's repaint is not the click's.
            probe.Move(x, y);
        }
        probe.Settle(300'000'000, NowNs() + 10'000'000'000);
        pixelsBefore = probe.Pixels(*before);
        if (!save.empty())
            std::ofstream(save, std::ios::binary).write(pixelsBefore.data(), std::streamsize(pixelsBefore.size()));
        if (!compare.empty()) {
            std::ifstream in(compare, std::ios::binary);
            pixelsBefore.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // What the action changes is shown in the window it was aimed at:
        // another window repainting meanwhile (the Statistics window's new
        // figures) is not the change being shown.
        std::optional<Shown> other;
        for (const Shown& w : probe.Windows())
            if (!skip.empty() && w.name == skip)
                other = w;
        probe.Target(*before, other);
        since = NowNs();
        if (!mark.empty())
            std::ofstream(mark) << since << "\n";
        if (!click.empty())
            probe.Click();
        else
            probe.Key(keys);
    }
    if (since == 0)
        since = NowNs();

    const std::int64_t deadline = since + timeout;
    std::int64_t lastRepaint = 0, lastBusy = 0, shownAt = 0;
    std::int64_t cpu = ProcessCpuNs(probe.Pid());
    for (;;) {
        const std::int64_t tick = NowNs() + kSampleNs;
        if (tick > deadline)
            Fail("the program was not idle within the time-out");
        const std::int64_t repaint = probe.Pump(tick);
        if (repaint)
            lastRepaint = repaint;
        const std::int64_t now = NowNs();
        const std::int64_t cpuNow = ProcessCpuNs(probe.Pid());
        if (cpuNow < 0)
            Fail("the program has ended");
        if (cpuNow - cpu > kBusyNs)
            lastBusy = now;
        cpu = cpuNow;
        if (shownAt == 0) {
            if (!probe.Windows().empty())
                shownAt = now;
            continue;
        }
        const std::int64_t last = std::max({shownAt, lastRepaint, lastBusy});
        if (now - last >= quiet) {
            bool changed = false;
            if (before && !pixelsBefore.empty())
                changed = probe.Pixels(*before) != pixelsBefore;
            const std::int64_t shown = probe.LastInTarget() ? probe.LastInTarget() : std::max(lastRepaint, shownAt);
            std::printf("shown=%.3f idle=%.3f changed=%d\n", double(shown - since) / 1e9,
                        double(last - since) / 1e9, changed ? 1 : 0);
            return 0;
        }
    }
}

int Repaints(Probe& probe, std::vector<std::string>& args)
{
    const std::string skip = Option(args, "--skip", "");
    const std::int64_t watch = std::atoll(Option(args, "--for", "3000").c_str()) * 1'000'000;
    const bool focus = Flag(args, "--focus");
    const bool log = Flag(args, "--log");
    const std::string after = Option(args, "--after", "");
    constexpr std::int64_t kSameDrawNs = 100'000'000;
    const std::optional<Shown> w = probe.MainWindow(skip);
    if (!w)
        Fail("the program shows no window");
    if (focus)
        probe.Focus(w->id);
    std::vector<Probe::Rect> rects;
    probe.Record(&rects);
    probe.Watch(w->id);
    const std::int64_t start = NowNs();
    const std::int64_t cpu = ProcessCpuNs(probe.Pid());
    std::printf("watching\n");
    std::fflush(stdout);
    probe.Pump(start + watch);
    const std::int64_t cpuEnd = ProcessCpuNs(probe.Pid());
    if (cpu < 0 || cpuEnd < 0)
        Fail("the program has ended");
    std::int64_t from = 0;
    if (!after.empty() && !(std::ifstream(after) >> from))
        Fail("no time in " + after);
    int draws = 0;
    std::int64_t lastDraw = 0;
    long long pixels = 0;
    for (const Probe::Rect& r : rects) {
        pixels += static_cast<long long>(r.area.width) * r.area.height;
        if (log)
            std::fprintf(stderr, "%.3f %d,%d %dx%d\n", double(r.at - start) / 1e9, r.area.x, r.area.y, r.area.width,
                         r.area.height);
        if (r.area.width < kMinRepaintWidth || r.at < from)
            continue;
        if (lastDraw == 0 || r.at - lastDraw >= kSameDrawNs)
            ++draws;
        lastDraw = r.at;
    }
    std::printf("draws=%d rects=%zu pixels=%lld cpu=%.2f\n", draws, rects.size(), pixels,
                double(cpuEnd - cpu) / 1e9);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: repaint_probe windows|keys|idle|close|repaints PID [options]\n");
        return 2;
    }
    const std::string command = args[0];
    Probe probe(std::atol(args[1].c_str()));
    args.erase(args.begin(), args.begin() + 2);
    if (command == "windows") {
        for (const Shown& w : probe.Windows())
            std::printf("%lu %d %d %d %d %s\n", w.id, w.x, w.y, w.width, w.height, w.name.c_str());
        return 0;
    }
    if (command == "keys")
        return Keys(probe, args);
    if (command == "idle")
        return Idle(probe, args);
    if (command == "repaints")
        return Repaints(probe, args);
    if (command == "close" && args.size() == 1) {
        for (const Shown& w : probe.Windows())
            if (w.name == args[0]) {
                probe.Close(w);
                for (int i = 0; i < 100; ++i) {
                    usleep(50'000);
                    const auto left = probe.Windows();
                    if (std::none_of(left.begin(), left.end(), [&](const Shown& s) { return s.id == w.id; }))
                        return 0;
                }
                Fail("the window did not close");
            }
        Fail("no shown window named " + args[0]);
    }
    std::fprintf(stderr, "repaint_probe: unknown command %s\n", command.c_str());
    return 2;
}
