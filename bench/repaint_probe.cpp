// repaint_probe: watches a program's windows on an X display from outside, as
// a user sees them, for compare-editors.sh: how long a key takes to show, and
// how long the program takes to show a text and become idle after a start or
// an action. Keys and clicks go through XTest, repaints are XDamage notifies,
// "shown" is read in the window's pixels (FirstLineWatch.h) and "busy" is the
// processor time of the program's threads. Works under a window manager
// (which then gives the focus) and without one.
//
//   repaint_probe windows PID
//       the program's shown top-level windows, one "ID X Y WIDTH HEIGHT NAME"
//       line each, largest first
//   repaint_probe keys PID [--skip NAME] [--count N] [--gaps MS,MS,...] [--letters] [--log]
//       focuses the program's largest window (not one named NAME) and types N
//       keys into it (default 300), a letter and BackSpace in turn so that
//       the text does not grow, at a typist's pace: the gaps between keys,
//       in turn, are MS ms each or the key's repaint and 30 ms, whichever is
//       longer (default 150,150,650: three keys in a row, then a pause in
//       which work a program defers until typing stops gets under way); the
//       latency of a key is the time from sending it to the first repaint of
//       that window after it; prints "p50=MS p95=MS p99=MS max=MS keys=N
//       missed=M"; --letters types letters alone (the text grows), --log
//       lists each key's latency on standard error, with the time it was
//       sent in seconds of CLOCK_MONOTONIC (the clock `perf sched record -k
//       CLOCK_MONOTONIC` stamps its events with)
//   repaint_probe idle PID [--since NS] [--key KEYS | --click X,Y] [--skip NAME]
//                          [--line BAND] [--save FILE] [--before FILE]
//                          [--memory-at S,S,...] [--focus] [--quiet MS]
//                          [--timeout S] [--mark FILE]
//       does the action, if any (KEYS such as ctrl+shift+u; a click of the
//       first button at X,Y of the screen), then waits until the program has
//       a shown window and has been idle for MS ms (default 500): neither
//       repainted any of its windows nor used the processor at all, read
//       every 50 ms, but for a caret's blink: a sample in which it drew a
//       caret alone and used at most 5 ms, or, after an action, in which
//       only the threads that ticked with the blink during 2 s at rest
//       before it worked, each no more than a quarter above its most then
//       (see IdleWatch.cpp); a thread that ended counts as busy. Prints "shown=S idle=S changed=0|1 cpu=S after=S draws=N
//       line=BAND" and, for each S of --memory-at, "rss_S=MB" (its resident
//       memory S seconds after shown), then "hwm=MB", the peak so far:
//         shown  from the action (or from NS, a CLOCK_REALTIME time in
//                nanoseconds such as `date +%s%N` gives, taken before the
//                program was started) to the repaint after which the pixels
//                of the text's first line in the largest window (not NAME)
//                last changed. BAND is where that line lies in the window,
//                "X,Y,WIDTH,HEIGHT" as an earlier idle printed it after a
//                start; without --line it is found where a caret blinks once
//                the program is idle (the caret at the start of the text).
//         idle   from the same moment to the end of the last repaint or busy
//                moment, the quiet period not counted.
//         changed  after an action, whether the line's pixels differ from
//                before it (--save FILE keeps those pixels; --before FILE
//                takes them from such a file instead: from before a menu
//                was opened over the text); after a start, whether the line
//                shows anything. 0 makes the exit status 1.
//         cpu    the processor time the program used (all its threads) from
//                the action or the start until it was idle, in seconds.
//         after  the part of it from shown until idle, in seconds.
//         draws  the times the window was drawn until then (its repaints at
//                least 16 pixels wide, less than 100 ms apart counted as one).
//       Without --line, "shown" is the program's last repaint, "changed" is
//       1 and no line is printed.
//       --focus gives each window the program shows (but the one named NAME)
//       the keyboard focus where no window manager does; --mark FILE writes
//       the time of the action to FILE, in nanoseconds; --log lists the
//       snapshots of the line's pixels on standard error
//   repaint_probe close PID NAME
//       asks the program's shown window of that name to close, as a window
//       manager's close button does, and waits until it is gone
//   repaint_probe repaints PID [--skip NAME] [--for MS] [--focus] [--log]
//                              [--after FILE]
//       watches the program's largest window (not one named NAME) for MS ms
//       (default 3000), after giving it the keyboard focus with --focus;
//       prints "watching" once it watches, then "draws=N rects=R pixels=P
//       cpu=S": N the times the window was drawn (its repaints at least 16
//       pixels wide, less than 100 ms apart counted as one draw), R and P the
//       damaged rectangles of any width (a caret's too) and their pixels, and
//       S the processor time the program used meanwhile, in seconds; --log
//       lists every rectangle on standard error; --after FILE counts only the
//       draws from the time an idle --mark FILE wrote there (while watching)

#include "IdleWatch.h"
#include "ProbeDisplay.h"
#include "ProcessFigures.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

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

int Keys(ProbeDisplay& probe, std::vector<std::string>& args)
{
    const std::string skip = Option(args, "--skip", "");
    const int count = std::atoi(Option(args, "--count", "300").c_str());
    const bool letters = Flag(args, "--letters");
    const bool log = Flag(args, "--log");
    std::vector<std::int64_t> gaps;
    for (const std::string& gap : Split(Option(args, "--gaps", "150,150,650")))
        gaps.push_back(std::atoll(gap.c_str()) * 1'000'000);
    if (gaps.empty())
        Fail("--gaps takes MS,MS,...");
    const std::optional<Shown> w = probe.MainWindow(skip);
    if (!w)
        Fail("the program shows no window");
    probe.Focus(*w);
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
        std::int64_t shown = 0;
        for (const Repaint& r : probe.Pump(sent + 10'000'000'000, true))
            if (r.area.width >= kMinRepaintWidth)
                shown = r.at;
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
    std::printf("p50=%.1f p95=%.1f p99=%.1f max=%.1f keys=%d missed=%d\n", Percentile(latencies, 0.5),
                Percentile(latencies, 0.95), Percentile(latencies, 0.99), Ms(latencies.back()), count, missed);
    return missed == 0 ? 0 : 1;
}

int Idle(ProbeDisplay& probe, std::vector<std::string>& args)
{
    IdleOptions o;
    o.since = std::atoll(Option(args, "--since", "0").c_str());
    o.keys = Option(args, "--key", "");
    o.click = Option(args, "--click", "");
    o.skip = Option(args, "--skip", "");
    o.focus = Flag(args, "--focus");
    o.line = Option(args, "--line", "");
    o.save = Option(args, "--save", "");
    o.before = Option(args, "--before", "");
    o.quietNs = std::atoll(Option(args, "--quiet", "500").c_str()) * 1'000'000;
    o.timeoutNs = std::atoll(Option(args, "--timeout", "900").c_str()) * 1'000'000'000;
    o.mark = Option(args, "--mark", "");
    o.log = Flag(args, "--log");
    for (const std::string& m : Split(Option(args, "--memory-at", "")))
        o.memoryAt.push_back(std::atof(m.c_str()));
    return IdleWatch(probe, std::move(o)).Run();
}

int Repaints(ProbeDisplay& probe, std::vector<std::string>& args)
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
        probe.Focus(*w);
    probe.Watch(w->id);
    const std::int64_t start = NowNs();
    const std::int64_t cpu = ThreadsCpuNs(probe.Pid());
    std::printf("watching\n");
    std::fflush(stdout);
    const std::vector<Repaint> rects = probe.Pump(start + watch);
    const std::int64_t cpuEnd = ThreadsCpuNs(probe.Pid());
    if (cpu < 0 || cpuEnd < 0)
        Fail("the program has ended");
    std::int64_t from = 0;
    if (!after.empty() && !(std::ifstream(after) >> from))
        Fail("no time in " + after);
    int draws = 0;
    std::int64_t lastDraw = 0;
    long long pixels = 0;
    for (const Repaint& r : rects) {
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
    std::printf("draws=%d rects=%zu pixels=%lld cpu=%.3f\n", draws, rects.size(), pixels,
                double(cpuEnd - cpu) / 1e9);
    return 0;
}

int Close(ProbeDisplay& probe, const std::string& name)
{
    for (const Shown& w : probe.Windows())
        if (w.name == name) {
            probe.Close(w);
            for (int i = 0; i < 400; ++i) {
                usleep(50'000);
                const auto left = probe.Windows();
                if (std::none_of(left.begin(), left.end(), [&](const Shown& s) { return s.id == w.id; }))
                    return 0;
            }
            Fail("the window did not close");
        }
    Fail("no shown window named " + name);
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
    ProbeDisplay probe(std::atol(args[1].c_str()));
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
    if (command == "close" && args.size() == 1)
        return Close(probe, args[0]);
    std::fprintf(stderr, "repaint_probe: unknown command %s\n", command.c_str());
    return 2;
}
