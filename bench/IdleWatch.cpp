#include "IdleWatch.h"

#include "ProcessFigures.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

// How often the program's processor time is read.
constexpr std::int64_t kSampleNs = 50'000'000;
// A program is idle from its last processor tick on, as a fan or a battery
// sees it, but for its caret's blink, which goes on for as long as its
// window has the keys (a Qt program's blink wakes the window's thread and,
// where it draws, the thread that reads its X events). Before an action
// the program is watched at rest for kRestNs: a thread that ticked in
// kRestTicks samples or more ticks with the blink (a timer of a second or
// more does not tick that often), and a sample in which no other thread
// works, none of those uses more than a quarter above the most it used at
// rest, and nothing but a caret is drawn is not a tick. Nor, also after a
// start, where there was no rest to read, or once the caret shows where a
// selection hid it at rest, is a sample in which the program drew a caret
// alone and used at most kCaretBlinkNs.
constexpr std::int64_t kRestNs = 2'000'000'000;
constexpr int kRestTicks = 3;
constexpr std::int64_t kCaretBlinkNs = 5'000'000;
// How long a program idle after a start is watched for its caret.
constexpr std::int64_t kCaretWaitNs = 4'000'000'000;
// Repaints of a window less than this apart are one draw.
constexpr std::int64_t kSameDrawNs = 100'000'000;

bool Touches(const XRectangle& r, const Shown& w)
{
    return r.x < w.x + w.width && w.x < r.x + r.width && r.y < w.y + w.height && w.y < r.y + r.height;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

IdleWatch::IdleWatch(ProbeDisplay& probe, IdleOptions options) : probe_(probe), o_(std::move(options))
{
    action_ = !o_.keys.empty() || !o_.click.empty();
    const bool find = o_.line == "find";
    if (!o_.line.empty() && !find && !(band_ = ParseBand(o_.line)))
        Fail("--line takes X,Y,WIDTH,HEIGHT or find");
    if (find && action_)
        Fail("the line is found after a start, not after an action");
    watchLine_ = find || band_;
}

void IdleWatch::act()
{
    if (!target_)
        Fail("the program shows no window");
    // A click goes where the pointer is, into whatever is open there (a
    // menu, say), which focusing the window could close.
    if (o_.click.empty()) {
        probe_.Focus(*target_);
    } else {
        int x = 0, y = 0;
        if (std::sscanf(o_.click.c_str(), "%d,%d", &x, &y) != 2)
            Fail("--click takes X,Y");
        // The pointer first, so that a hover's repaint is not the click's.
        probe_.Move(x, y);
    }
    probe_.Settle(300'000'000, NowNs() + 10'000'000'000);
    if (watchLine_) {
        line_.emplace(probe_, *target_, band_);
        line_->Before();
        if (!o_.save.empty())
            std::ofstream(o_.save, std::ios::binary) << line_->SavedFirst();
        if (!o_.before.empty())
            line_->ReplaceFirst(ReadFile(o_.before));
    }
    rest();
    cpuFrom_ = ProcessCpuSeconds(probe_.Pid());
    o_.since = NowNs();
    if (!o_.mark.empty())
        std::ofstream(o_.mark) << o_.since << "\n";
    if (!o_.click.empty())
        probe_.Click();
    else
        probe_.Key(o_.keys);
}

void IdleWatch::rest()
{
    std::map<long, std::int64_t> before = ThreadCpuNs(probe_.Pid()), most;
    std::map<long, int> ticks;
    for (const std::int64_t end = NowNs() + kRestNs; NowNs() < end;) {
        probe_.Pump(NowNs() + kSampleNs);
        const std::map<long, std::int64_t> now = ThreadCpuNs(probe_.Pid());
        for (const auto& [tid, ns] : now) {
            const auto was = before.find(tid);
            const std::int64_t used = was != before.end() ? ns - was->second : 0;
            if (used > 0) {
                ++ticks[tid];
                most[tid] = std::max(most[tid], used);
            }
        }
        before = now;
    }
    rest_.emplace();
    for (const auto& [tid, count] : ticks)
        if (count >= kRestTicks)
            (*rest_)[tid] = most[tid];
}

void IdleWatch::take(const std::vector<Repaint>& repaints)
{
    bool caret = false, drawn = false;
    for (const Repaint& r : repaints) {
        const bool ours = std::any_of(windows_.begin(), windows_.end(), [&](const Shown& w) { return Touches(r.area, w); });
        if (r.area.width < kMinRepaintWidth) {
            caret = caret || ours;
            continue;
        }
        drawn = drawn || ours;
        if (ours)
            lastRepaint_ = std::max(lastRepaint_, r.at);
        if (target_ && Touches(r.area, *target_)) {
            if (lastDraw_ == 0 || r.at - lastDraw_ >= kSameDrawNs)
                ++draws_;
            lastDraw_ = r.at;
        }
    }
    if (line_)
        line_->Seen(repaints);
    // A thread that ended since the last sample worked until it ended.
    const std::map<long, std::int64_t> threads = ThreadCpuNs(probe_.Pid());
    if (threads.empty())
        Fail("the program has ended");
    std::int64_t used = 0;
    bool ended = false, aboveRest = false;
    for (const auto& [tid, ns] : threads_)
        ended = ended || !threads.count(tid);
    for (const auto& [tid, ns] : threads) {
        const auto before = threads_.find(tid);
        const std::int64_t one = ns - (before != threads_.end() ? before->second : 0);
        used += one;
        if (rest_ && one > 0) {
            const auto blink = rest_->find(tid);
            aboveRest = aboveRest || blink == rest_->end() || one * 4 > blink->second * 5;
        }
    }
    threads_ = threads;
    seenNs_ += used;
    const std::int64_t now = NowNs();
    seen_.emplace_back(now, seenNs_);
    // The damage of a blink can reach the probe a sample after the blink.
    const bool blink = (caret || caretBefore_) && used <= kCaretBlinkNs;
    const bool resting = !drawn && ((rest_ && !aboveRest) || blink);
    if (ended || (used > 0 && !resting))
        lastBusy_ = now;
    caretBefore_ = caret && !drawn;
    if (const long kb = ResidentKb(probe_.Pid()); kb >= 0)
        memory_.emplace_back(now, kb);
    windows_ = probe_.Windows();
}

void IdleWatch::follow(const std::vector<Repaint>& repaints)
{
    // After a start the text may come in a window shown after the first:
    // the line is watched in the largest.
    if (!action_) {
        const std::optional<Shown> largest = probe_.MainWindow(o_.skip);
        if (largest && (!target_ || largest->id != target_->id)) {
            if (shownAt_ == 0)
                shownAt_ = NowNs();
            target_ = largest;
            if (watchLine_) {
                line_.emplace(probe_, *target_, band_);
                line_->Seen(repaints);
                line_->Snapshot();
            }
        }
    }
    // The window's place on the screen, which its repaints are told in.
    for (const Shown& w : windows_)
        if (line_ && target_ && w.id == target_->id)
            line_->Moved(w);
}

int IdleWatch::Run()
{
    probe_.Watch(probe_.Root());
    if (o_.focus)
        probe_.FocusNewWindows(o_.skip);
    target_ = probe_.MainWindow(o_.skip);
    if (action_) {
        act();
        shownAt_ = o_.since;
    } else if (o_.since == 0) {
        o_.since = NowNs();
    }
    if (!action_)
        target_.reset();
    threads_ = ThreadCpuNs(probe_.Pid());
    seen_.emplace_back(NowNs(), 0);
    windows_ = probe_.Windows();
    for (;;) {
        const std::int64_t tick = NowNs() + kSampleNs;
        if (tick > o_.since + o_.timeoutNs)
            Fail("the program was not idle within the time-out");
        const std::vector<Repaint> repaints = probe_.Pump(tick);
        take(repaints);
        follow(repaints);
        if (shownAt_ == 0)
            continue;
        const std::int64_t last = std::max({shownAt_, lastRepaint_, lastBusy_});
        if (NowNs() - last >= o_.quietNs)
            return finish(last);
    }
}

int IdleWatch::finish(std::int64_t last)
{
    const long pid = probe_.Pid();
    const double cpuUsed = ProcessCpuSeconds(pid) - cpuFrom_;
    const double idle = double(last - o_.since) / 1e9;
    // Without the line, shown is the program's last repaint.
    std::int64_t shown = std::max(lastRepaint_, shownAt_);
    bool changed = true;
    if (line_) {
        line_->Snapshot();
        // After a start, the line is where the caret blinks.
        for (const std::int64_t end = NowNs() + kCaretWaitNs; !band_ && NowNs() < end;) {
            line_->Seen(probe_.Pump(NowNs() + kSampleNs));
            band_ = line_->FoundBand();
        }
        if (!band_)
            Fail("no caret blinked: the text's first line was not found");
        if (o_.log)
            line_->Log(*band_, o_.since);
        shown = line_->ShownAt(*band_);
        changed = action_ ? line_->Changed(*band_) : line_->Inked(*band_) && shown != 0;
    }
    const std::int64_t from = shown ? shown : o_.since;
    const double latest = o_.memoryAt.empty() ? 0 : *std::max_element(o_.memoryAt.begin(), o_.memoryAt.end());
    while (NowNs() < from + std::int64_t(latest * 1e9)) {
        probe_.Pump(NowNs() + kSampleNs);
        if (const long kb = ResidentKb(pid); kb >= 0)
            memory_.emplace_back(NowNs(), kb);
    }
    // The processor time from the change shown to idle: what it goes on
    // costing once the user sees the result.
    const auto seenAt = [&](std::int64_t at) {
        const auto after = std::lower_bound(seen_.begin(), seen_.end(), std::pair<std::int64_t, std::int64_t>(at, 0));
        return after == seen_.end() ? seen_.back().second : after->second;
    };
    const double afterShown = double(seenAt(std::max(last, from)) - seenAt(from)) / 1e9;
    std::printf("shown=%.3f idle=%.3f changed=%d cpu=%.2f after=%.3f draws=%d", double(from - o_.since) / 1e9,
                std::max(idle, double(from - o_.since) / 1e9), changed ? 1 : 0, cpuUsed, afterShown, draws_);
    if (line_)
        std::printf(" line=%s", FormatBand(*band_).c_str());
    for (const double m : o_.memoryAt) {
        // The first reading at or after the moment, in MB.
        const std::int64_t at = from + std::int64_t(m * 1e9);
        const auto reading = std::find_if(memory_.begin(), memory_.end(), [&](const auto& s) { return s.first >= at; });
        const long kb = reading != memory_.end() ? reading->second : memory_.empty() ? -1 : memory_.back().second;
        std::printf(" rss_%g=%ld", m, kb < 0 ? -1 : (kb + 512) / 1024);
    }
    std::printf(" hwm=%ld\n", (PeakKb(pid) + 512) / 1024);
    return changed ? 0 : 1;
}
