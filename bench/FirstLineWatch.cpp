/*
 * Dates a change in a window's pixels by pairing repaint events with snapshots. Seen turns
 * repaints into window coordinates, counts the narrow ones as caret blinks and lets the wide ones
 * set off a snapshot, which is kept as hashes of short pixel runs. The queries then compare
 * neighbouring snapshots, or the first with the last, through differ, which leaves out the columns
 * the narrow repaints covered. Bands and stored repaints are in window coordinates, while a
 * snapshot's rows and pieces count from the corner of the part watched, so differ converts between
 * them.
 */
#include "FirstLineWatch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace {

// Columns hashed together, and so also the least width that a caret takes out of a comparison.
// Saved pixels can be compared only with snapshots made with the same value.
constexpr int kPiece = 16;
// While the band is not known: the window's upper part, where a first line
// lies below any menu bar and tool bar, snapshots at most this often.
constexpr int kUpperPart = 400;
constexpr std::int64_t kWholeSnapshotNs = 100'000'000;
constexpr int kBandWidth = 400;

// Each pixel is mixed in before the multiplication, so the result depends on the pixels' order as
// well as their values. The hashes are only compared for equality.
std::uint64_t Hash(const std::uint32_t* pixels, int count)
{
    std::uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < count; ++i) {
        h ^= pixels[i];
        h *= 1099511628211ull;
    }
    return h;
}

// The comparisons are strict, so rectangles that merely share an edge do not touch: one at x 0,
// 400 wide, misses an area that starts at x 400.
bool Touches(const XRectangle& r, int x, int y, int width, int height)
{
    return r.x < x + width && x < r.x + r.width && r.y < y + height && y < r.y + r.height;
}

} // namespace

std::optional<Band> ParseBand(const std::string& text)
{
    Band b;
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d", &b.x, &b.y, &b.width, &b.height) != 4 || b.width <= 0
        || b.height <= 0)
        return std::nullopt;
    return b;
}

std::string FormatBand(const Band& band)
{
    return std::to_string(band.x) + "," + std::to_string(band.y) + "," + std::to_string(band.width) + ","
           + std::to_string(band.height);
}

FirstLineWatch::FirstLineWatch(ProbeDisplay& display, const Shown& window, std::optional<Band> band)
    : display_(display), window_(window), band_(band), partHeight_(std::min(window.height, kUpperPart))
{
}

FirstLineWatch::Snap FirstLineWatch::take() const
{
    const int x = band_ ? band_->x : 0;
    const int y = band_ ? band_->y : 0;
    const int width = band_ ? band_->width : window_.width;
    const int height = band_ ? band_->height : partHeight_;
    Snap snap;
    // Read before the pixels, so that the time is never later than the picture it stands for.
    snap.at = NowNs();
    const std::vector<std::uint32_t> pixels = display_.Pixels(window_, x, y, width, height);
    if (pixels.empty())
        return snap;
    snap.width = width;
    snap.height = height;
    // Rounded up, so that a width of 410 gives 26 pieces, the last holding only 10 pixels. differ
    // must count the pieces in the same way to find its index.
    const int pieces = (width + kPiece - 1) / kPiece;
    snap.pieces.reserve(std::size_t(pieces) * std::size_t(height));
    for (int row = 0; row < height; ++row)
        for (int p = 0; p < pieces; ++p) {
            const int from = p * kPiece;
            snap.pieces.push_back(Hash(&pixels[std::size_t(row) * std::size_t(width) + std::size_t(from)],
                                       std::min(kPiece, width - from)));
        }
    return snap;
}

void FirstLineWatch::Seen(const std::vector<Repaint>& repaints)
{
    const int x = band_ ? band_->x : 0;
    const int y = band_ ? band_->y : 0;
    const int width = band_ ? band_->width : window_.width;
    const int height = band_ ? band_->height : partHeight_;
    for (Repaint r : repaints) {
        r.area.x = short(r.area.x - window_.x);
        r.area.y = short(r.area.y - window_.y);
        if (!Touches(r.area, 0, 0, window_.width, window_.height))
            continue;
        // Counted wherever in the window it lies, and never a cause for a snapshot: a blinking
        // caret would otherwise set one off at each blink.
        if (r.area.width < kMinRepaintWidth) {
            ++narrow_[{r.area.x, r.area.y, r.area.width, r.area.height}];
            continue;
        }
        if (Touches(r.area, x, y, width, height)) {
            repaints_.push_back(r);
            dirty_ = true;
        }
    }
    if (!dirty_)
        return;
    // dirty_ stays set on this return, so a later call takes the postponed snapshot even when it
    // brings no new repaints.
    if (!band_ && !snaps_.empty() && NowNs() - snaps_.back().at < kWholeSnapshotNs)
        return;
    Snapshot();
}

void FirstLineWatch::Snapshot()
{
    Snap snap = take();
    if (!snap.pieces.empty())
        snaps_.push_back(std::move(snap));
    dirty_ = false;
}

void FirstLineWatch::Before()
{
    Snapshot();
    beforeTaken_ = true;
}

// The width and height as raw ints, then the hashes row by row, in the layout ReplaceFirst reads.
// A band of 400 by 15 gives 25 * 15 = 375 hashes. The time is not saved.
std::string FirstLineWatch::SavedFirst() const
{
    if (snaps_.empty())
        return {};
    const Snap& s = snaps_.front();
    std::string out(reinterpret_cast<const char*>(&s.width), sizeof s.width);
    out.append(reinterpret_cast<const char*>(&s.height), sizeof s.height);
    out.append(reinterpret_cast<const char*>(s.pieces.data()), s.pieces.size() * sizeof(std::uint64_t));
    return out;
}

void FirstLineWatch::ReplaceFirst(const std::string& saved)
{
    Snap s;
    if (saved.size() < 2 * sizeof(int))
        Fail("no saved pixels of the first line");
    std::memcpy(&s.width, saved.data(), sizeof s.width);
    std::memcpy(&s.height, saved.data() + sizeof s.width, sizeof s.height);
    s.pieces.resize((saved.size() - 2 * sizeof(int)) / sizeof(std::uint64_t));
    std::memcpy(s.pieces.data(), saved.data() + 2 * sizeof(int), s.pieces.size() * sizeof(std::uint64_t));
    // Keeps this run's own time for the replaced snapshot, because ShownAt compares snapshot times
    // with those of this run's repaints.
    s.at = snaps_.empty() ? NowNs() : snaps_.front().at;
    if (snaps_.empty())
        snaps_.push_back(std::move(s));
    else
        snaps_.front() = std::move(s);
    beforeTaken_ = true;
}

std::optional<Band> FirstLineWatch::FoundBand() const
{
    const std::tuple<int, int, int, int>* best = nullptr;
    // Starting from 1 makes a rectangle need two repaints to be chosen. On equal counts the higher
    // one in the window wins.
    int most = 1;
    for (const auto& [rect, count] : narrow_) {
        const int height = std::get<3>(rect);
        if (height < 6 || height > 100)
            continue;
        if (count > most || (count == most && best && std::get<1>(rect) < std::get<1>(*best))) {
            best = &rect;
            most = count;
        }
    }
    if (!best)
        return std::nullopt;
    const auto [x, y, width, height] = *best;
    (void)width;
    Band band;
    band.x = std::max(0, x);
    band.width = std::min(kBandWidth, window_.width - band.x);
    // The letters' bodies: below the line's top, above its baseline.
    band.y = y + height / 8;
    // A caret at y 80, 24 high, gives a band from y 83 that is 18 - 3 = 15 rows high.
    band.height = std::max(2, height * 3 / 4 - height / 8);
    return band;
}

bool FirstLineWatch::masked(int column) const
{
    for (const auto& [rect, count] : narrow_) {
        (void)count;
        const auto [x, y, width, height] = rect;
        (void)y;
        (void)height;
        if (column >= x && column < x + width)
            return true;
    }
    return false;
}

// Snapshots of different sizes count as different. A piece that only partly overlaps the band is
// still compared whole, since its hash cannot be split.
bool FirstLineWatch::differ(const Snap& a, const Snap& b, const Band& band) const
{
    if (a.width != b.width || a.height != b.height || a.pieces.size() != b.pieces.size())
        return true;
    const int originX = band_ ? band_->x : 0;
    const int originY = band_ ? band_->y : 0;
    const int pieces = (a.width + kPiece - 1) / kPiece;
    for (int p = 0; p < pieces; ++p) {
        const int from = originX + p * kPiece;
        const int to = std::min(from + kPiece, originX + a.width);
        if (to <= band.x || from >= band.x + band.width)
            continue;
        bool skip = false;
        for (int column = from; column < to && !skip; ++column)
            skip = masked(column);
        // One masked column drops the whole piece: a caret at columns 10 and 11 takes out columns
        // 0 to 15 when the part starts at 0.
        if (skip)
            continue;
        for (int row = std::max(band.y, originY); row < std::min(band.y + band.height, originY + a.height); ++row) {
            const std::size_t i = std::size_t(row - originY) * std::size_t(pieces) + std::size_t(p);
            if (a.pieces[i] != b.pieces[i])
                return true;
        }
    }
    return false;
}

std::int64_t FirstLineWatch::ShownAt(const Band& band) const
{
    if (snaps_.empty())
        return 0;
    // The last snapshot that differs from the one before; the first counts
    // when it was taken as the window was shown (nothing before it).
    std::size_t changed = 0;
    bool found = false;
    for (std::size_t i = snaps_.size() - 1; i >= 1 && !found; --i)
        if (differ(snaps_[i - 1], snaps_[i], band)) {
            changed = i;
            found = true;
        }
    // With a snapshot from before the action, no difference means that nothing changed. Without
    // one, the first snapshot itself stands for the change, and `changed` stays 0.
    if (!found && beforeTaken_)
        return 0;
    // The change lies between these two snapshots, so the first stored repaint of the band in that
    // span dates it. With snapshots at 1.0 s and 1.1 s and a repaint at 1.05 s, the answer is 1.05
    // s. If no repaint fits, the later snapshot's time is used.
    const std::int64_t after = changed == 0 ? 0 : snaps_[changed - 1].at;
    const std::int64_t until = snaps_[changed].at;
    for (const Repaint& r : repaints_)
        if (r.at > after && r.at <= until && Touches(r.area, band.x, band.y, band.width, band.height))
            return r.at;
    return until;
}

// Compares only the two ends, so a change that was undone in between does not count.
bool FirstLineWatch::Changed(const Band& band) const
{
    return snaps_.size() >= 2 && differ(snaps_.front(), snaps_.back(), band);
}

// Reads the window afresh instead of using the snapshots. The commonest colour is taken as the
// background, and the rest must be at least 10 pixels and 1% of the band: 60 of the 6000 in a band
// of 400 by 15.
bool FirstLineWatch::Inked(const Band& band)
{
    const std::vector<std::uint32_t> pixels = display_.Pixels(window_, band.x, band.y, band.width, band.height);
    if (pixels.empty())
        return false;
    std::unordered_map<std::uint32_t, int> counts;
    int most = 0;
    for (const std::uint32_t p : pixels)
        most = std::max(most, ++counts[p]);
    const int ink = int(pixels.size()) - most;
    return ink >= 10 && ink * 100 >= int(pixels.size());
}

void FirstLineWatch::Log(const Band& band, std::int64_t since) const
{
    for (std::size_t i = 0; i < snaps_.size(); ++i)
        std::fprintf(stderr, "snapshot %.3f %s\n", double(snaps_[i].at - since) / 1e9,
                     i == 0 ? "first" : differ(snaps_[i - 1], snaps_[i], band) ? "changed" : "same");
}
