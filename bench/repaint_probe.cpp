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
//       repainted any of its windows nor used more than 10 % of a processor
//       in any 50 ms. Prints "shown=S idle=S changed=0|1 cpu=S draws=N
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

#include "FirstLineWatch.h"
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

// How often the program's processor time is read, and how much of it within
// one such period makes the program busy (10 %).
constexpr std::int64_t kSampleNs = 50'000'000;
constexpr std::int64_t kBusyNs = 5'000'000;
// How long a program idle after a start is watched for its caret.
constexpr std::int64_t kCaretWaitNs = 4'000'000'000;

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

bool Touches(const XRectangle& r, const Shown& w)
{
    return r.x < w.x + w.width && w.x < r.x + r.width && r.y < w.y + w.height && w.y < r.y + r.height;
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

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The resident memory read every sample, to give it at moments fixed from
// a time known only later.
struct MemoryTrace
{
    std::vector<std::pair<std::int64_t, long>> samples;
    void Sample(long pid)
    {
        const long kb = ResidentKb(pid);
        if (kb >= 0)
            samples.emplace_back(NowNs(), kb);
    }
    // The first reading at or after `at`, in MB.
    long At(std::int64_t at) const
    {
        for (const auto& [when, kb] : samples)
            if (when >= at)
                return (kb + 512) / 1024;
        return samples.empty() ? -1 : (samples.back().second + 512) / 1024;
    }
};

struct Outcome
{
    std::int64_t shown = 0; // 0: never
    bool changed = false;
    std::optional<Band> band;
};

// When the line was shown and whether it changed, once the program is idle:
// after a start, the line is first looked for where a caret blinks.
Outcome LineOutcome(ProbeDisplay& probe, FirstLineWatch& line, std::optional<Band> band, bool action, bool log,
                    std::int64_t since)
{
    line.Snapshot();
    for (const std::int64_t end = NowNs() + kCaretWaitNs; !band && NowNs() < end;) {
        line.Seen(probe.Pump(NowNs() + kSampleNs));
        band = line.FoundBand();
    }
    if (!band)
        Fail("no caret blinked: the text's first line was not found");
    if (log)
        line.Log(*band, since);
    Outcome outcome;
    outcome.band = band;
    outcome.shown = line.ShownAt(*band);
    outcome.changed = action ? line.Changed(*band) : line.Inked(*band) && outcome.shown != 0;
    return outcome;
}

int Idle(ProbeDisplay& probe, std::vector<std::string>& args)
{
    std::int64_t since = std::atoll(Option(args, "--since", "0").c_str());
    const std::string keys = Option(args, "--key", "");
    const std::string click = Option(args, "--click", "");
    const std::string skip = Option(args, "--skip", "");
    const bool focus = Flag(args, "--focus");
    const std::string lineOption = Option(args, "--line", "");
    const std::string save = Option(args, "--save", "");
    const std::string compare = Option(args, "--before", "");
    const std::int64_t quiet = std::atoll(Option(args, "--quiet", "500").c_str()) * 1'000'000;
    const std::int64_t timeout = std::atoll(Option(args, "--timeout", "900").c_str()) * 1'000'000'000;
    const std::string mark = Option(args, "--mark", "");
    const bool log = Flag(args, "--log");
    std::vector<double> moments;
    for (const std::string& m : Split(Option(args, "--memory-at", "")))
        moments.push_back(std::atof(m.c_str()));
    const bool action = !keys.empty() || !click.empty();
    const bool findLine = lineOption == "find";
    std::optional<Band> band;
    if (!lineOption.empty() && !findLine && !(band = ParseBand(lineOption)))
        Fail("--line takes X,Y,WIDTH,HEIGHT or find");
    if (findLine && action)
        Fail("the line is found after a start, not after an action");
    const bool watchLine = findLine || band;

    probe.Watch(probe.Root());
    if (focus)
        probe.FocusNewWindows(skip);
    std::optional<Shown> target = probe.MainWindow(skip);
    std::optional<FirstLineWatch> line;
    const long pid = probe.Pid();
    double cpuFrom = 0;
    if (action) {
        if (!target)
            Fail("the program shows no window");
        // A click goes where the pointer is, into whatever is open there (a
        // menu, say), which focusing the window could close.
        if (click.empty()) {
            probe.Focus(*target);
        } else {
            int x = 0, y = 0;
            if (std::sscanf(click.c_str(), "%d,%d", &x, &y) != 2)
                Fail("--click takes X,Y");
            // The pointer first, so that a hover's repaint is not the click's.
            probe.Move(x, y);
        }
        probe.Settle(300'000'000, NowNs() + 10'000'000'000);
        if (watchLine) {
            line.emplace(probe, *target, band);
            line->Before();
            if (!save.empty())
                std::ofstream(save, std::ios::binary) << line->SavedFirst();
            if (!compare.empty())
                line->ReplaceFirst(ReadFile(compare));
        }
        cpuFrom = ProcessCpuSeconds(pid);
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
    std::int64_t lastRepaint = 0, lastBusy = 0, shownAt = 0, lastDraw = 0;
    int draws = 0;
    std::int64_t cpu = ThreadsCpuNs(pid);
    std::vector<Shown> windows = probe.Windows();
    MemoryTrace memory;
    double cpuUsed = 0;
    for (;;) {
        const std::int64_t tick = NowNs() + kSampleNs;
        if (tick > deadline)
            Fail("the program was not idle within the time-out");
        const std::vector<Repaint> repaints = probe.Pump(tick);
        for (const Repaint& r : repaints) {
            if (r.area.width < kMinRepaintWidth)
                continue;
            if (std::any_of(windows.begin(), windows.end(), [&](const Shown& w) { return Touches(r.area, w); }))
                lastRepaint = std::max(lastRepaint, r.at);
            // Repaints of the window less than 100 ms apart are one draw.
            if (target && Touches(r.area, *target)) {
                if (lastDraw == 0 || r.at - lastDraw >= 100'000'000)
                    ++draws;
                lastDraw = r.at;
            }
        }
        if (line) {
            line->Seen(repaints);
        }
        const std::int64_t now = NowNs();
        const std::int64_t cpuNow = ThreadsCpuNs(pid);
        if (cpuNow < 0)
            Fail("the program has ended");
        if (cpuNow - cpu > kBusyNs)
            lastBusy = now;
        cpu = cpuNow;
        memory.Sample(pid);
        windows = probe.Windows();
        if (shownAt == 0) {
            target = probe.MainWindow(skip);
            if (target) {
                shownAt = now;
                if (watchLine) {
                    line.emplace(probe, *target, band);
                    line->Seen(repaints);
                    line->Snapshot();
                }
            }
            continue;
        }
        // After a start the text may come in a window shown after the
        // first: the line is watched in the largest.
        if (!action && watchLine) {
            const std::optional<Shown> largest = probe.MainWindow(skip);
            if (largest && largest->id != target->id) {
                target = largest;
                line.emplace(probe, *target, band);
                line->Snapshot();
            }
        }
        // The window's place on the screen, which its repaints are told in.
        for (const Shown& w : windows)
            if (line && w.id == target->id)
                line->Moved(w);
        const std::int64_t last = std::max({shownAt, lastRepaint, lastBusy});
        if (now - last >= quiet) {
            cpuUsed = ProcessCpuSeconds(pid) - cpuFrom;
            const double idle = double(last - since) / 1e9;
            // Without the line, the program's last repaint.
            Outcome outcome{std::max(lastRepaint, shownAt), true, band};
            if (line)
                outcome = LineOutcome(probe, *line, band, action, log, since);
            const std::int64_t from = outcome.shown ? outcome.shown : since;
            const double latest = moments.empty() ? 0 : *std::max_element(moments.begin(), moments.end());
            while (NowNs() < from + std::int64_t(latest * 1e9)) {
                probe.Pump(NowNs() + kSampleNs);
                memory.Sample(pid);
            }
            std::printf("shown=%.3f idle=%.3f changed=%d cpu=%.2f draws=%d", double(from - since) / 1e9,
                        std::max(idle, double(from - since) / 1e9), outcome.changed ? 1 : 0, cpuUsed, draws);
            if (outcome.band)
                std::printf(" line=%s", FormatBand(*outcome.band).c_str());
            for (const double m : moments)
                std::printf(" rss_%g=%ld", m, memory.At(from + std::int64_t(m * 1e9)));
            std::printf(" hwm=%ld\n", (PeakKb(pid) + 512) / 1024);
            return outcome.changed ? 0 : 1;
        }
    }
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
