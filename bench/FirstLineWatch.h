#pragma once

// When a program's window shows a text's first line, seen in its pixels: the
// time of the repaint after which the pixels where that line lies last
// changed. A repaint that draws the same pixels again (the same text drawn a
// second time) or draws elsewhere (a status bar, a list beside the text, a
// window of its own) moves nothing; a change drawn in pieces counts at its
// last piece.
//
// The line lies where a blinking caret shows it: a caret at the start of the
// text is a rectangle a few pixels wide, repainted at the same place time
// after time, as high as the line. The band watched is the line's upper part
// (the letters' bodies, not the marks some programs draw under words) from
// the caret on, 400 pixels wide. Pixel columns where a caret blinked are left
// out of every comparison, wherever the caret is.

#include "ProbeDisplay.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

// A part of a window, in the window's coordinates.
struct Band
{
    int x = 0, y = 0, width = 0, height = 0;
};
std::optional<Band> ParseBand(const std::string& text); // "X,Y,WIDTH,HEIGHT"
std::string FormatBand(const Band& band);

class FirstLineWatch
{
public:
    // Watches `band` of `window`, or, without one, the window's upper part,
    // where the first line will be found once a caret has blinked there.
    FirstLineWatch(ProbeDisplay& display, const Shown& window, std::optional<Band> band);

    // The repaints seen since the last call (screen coordinates): takes a
    // snapshot when they touched the part watched (at most every 100 ms
    // while the band is not known yet).
    void Seen(const std::vector<Repaint>& repaints);
    // The window as it is now (moved on the screen, say).
    void Moved(const Shown& window) { window_ = window; }
    // A snapshot now, whatever was repainted: at the end, and (Before)
    // before an action, the pixels its change is told from.
    void Snapshot();
    void Before();
    // The first snapshot's pixels of the band, to compare with later (a
    // menu opened over the text covers it before the action itself).
    std::string SavedFirst() const;
    void ReplaceFirst(const std::string& saved);

    // The band where a caret blinked: the rectangle of width under
    // kMinRepaintWidth repainted most often at one place, at least twice.
    std::optional<Band> FoundBand() const;
    // The time of the repaint after which the band's pixels last changed;
    // 0 when they never changed from the first snapshot (or, when no
    // snapshot came before the window was shown, never showed anything).
    std::int64_t ShownAt(const Band& band) const;
    // Whether the last snapshot's band differs from the first's.
    bool Changed(const Band& band) const;
    // Each snapshot on standard error: its time from `since` in seconds and
    // whether the band changed from the one before.
    void Log(const Band& band, std::int64_t since) const;
    // Whether the band shows anything: pixels of more than one colour.
    bool Inked(const Band& band);

private:
    struct Snap
    {
        std::int64_t at = 0;
        int width = 0, height = 0; // of the part taken
        std::vector<std::uint64_t> pieces; // a hash per row and 16 columns
    };
    Snap take() const;
    // Whether two snapshots differ in `band`, the caret's columns left out.
    bool differ(const Snap& a, const Snap& b, const Band& band) const;
    bool masked(int column) const;

    ProbeDisplay& display_;
    Shown window_;
    std::optional<Band> band_;
    int partHeight_ = 0; // of the upper part, when watching it
    std::vector<Snap> snaps_;
    std::vector<Repaint> repaints_; // wide ones touching the part, window coordinates
    bool dirty_ = false;
    bool beforeTaken_ = false;
    std::map<std::tuple<int, int, int, int>, int> narrow_; // caret-like rectangles and how often
};
