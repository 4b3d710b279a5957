#pragma once

// repaint_probe idle: an action (or a start) watched until the program is
// shown and idle, with the figures of the time between (see the command's
// description in repaint_probe.cpp).

#include "FirstLineWatch.h"
#include "ProbeDisplay.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct IdleOptions
{
    std::int64_t since = 0; // CLOCK_REALTIME ns, 0: now
    std::string keys, click, skip;
    bool focus = false;
    std::string line; // "", "find" or a band
    std::string save, before, mark;
    std::int64_t quietNs = 500'000'000;
    std::int64_t timeoutNs = 900'000'000'000;
    bool log = false;
    std::vector<double> memoryAt; // seconds after shown
};

class IdleWatch
{
public:
    IdleWatch(ProbeDisplay& probe, IdleOptions options);
    // Prints the figures; the exit status (1: the change did not show).
    int Run();

private:
    void act();
    // Reads what the program uses at rest, its windows unchanged.
    void rest();
    // One sample's repaints, processor time and memory.
    void take(const std::vector<Repaint>& repaints);
    // The window watched: the program's largest, once it has one.
    void follow(const std::vector<Repaint>& repaints);
    int finish(std::int64_t last);

    ProbeDisplay& probe_;
    IdleOptions o_;
    bool action_ = false;
    bool watchLine_ = false;
    std::optional<Band> band_;
    std::optional<Shown> target_;
    std::optional<FirstLineWatch> line_;
    std::vector<Shown> windows_;
    double cpuFrom_ = 0;
    // Each thread's processor time at the last sample, and the program's
    // processor time seen since the watch began (threads that ended
    // counted to their last sample) at each sample.
    std::map<long, std::int64_t> threads_;
    std::int64_t seenNs_ = 0;
    std::vector<std::pair<std::int64_t, std::int64_t>> seen_;
    // Whether the last sample's repaints were a caret's alone.
    bool caretBefore_ = false;
    // What each thread that ticked with the caret's blink used at most in
    // one sample while the program rested before the action; none after a
    // start, where there was no rest to read.
    std::optional<std::map<long, std::int64_t>> rest_;
    std::int64_t lastRepaint_ = 0, lastBusy_ = 0, shownAt_ = 0, lastDraw_ = 0;
    int draws_ = 0;
    std::vector<std::pair<std::int64_t, long>> memory_; // resident kB read at each sample
};
