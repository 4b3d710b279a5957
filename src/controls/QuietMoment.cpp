#include "controls/QuietMoment.h"

#include "controls/ExactTextDocument.h"

#include <QAccessible>

#include <chrono>

namespace {

// How long the text stays quiet after a switch or a resize before the spare
// and the line layouts made for every line go.
constexpr int kSettleAfterMs = 2000;
// How late that moment may come before it is counted again.
constexpr int kSettleSlackMs = 250;
// How long one slice of the drop's walk takes at most: well under a frame.
constexpr std::chrono::milliseconds kSlice{4};

} // namespace

QuietMoment::QuietMoment(ExactTextDocument& exact, QObject* parent) : QObject(parent), exact_(exact)
{
    timer_.setSingleShot(true);
    timer_.setInterval(kSettleAfterMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // A change of a large text goes on after the switch (the statistics,
        // the history, painting), and the timer fires only when the window's
        // thread is free again: fired late, the text has not been quiet, it
        // has just come to rest. The moment is counted from then, so that an
        // undo right after the change has finished still finds the spare.
        if (since_.elapsed() > kSettleAfterMs + kSettleSlackMs) {
            later();
            return;
        }
        settle(true);
    });
    // Each slice once the events waiting have been handled.
    slices_.setSingleShot(true);
    slices_.setInterval(0);
    connect(&slices_, &QTimer::timeout, this, &QuietMoment::slice);
    connect(&exact_, &ExactTextDocument::DocumentSwitched, this, [this](bool filled) {
        cancelDrop();
        // Showing a filled document made a layout for every line of it; a
        // new one filled once shown has those of the lines on screen only.
        everyLineLaidOut_ = filled;
        keepSpare_ = !fromHistory_;
        later();
    });
    connect(&exact_, &ExactTextDocument::RangeEdited, this, [this] {
        if (drop_) {
            // The walk so far describes a text that is no more.
            cancelDrop();
            everyLineLaidOut_ = true;
            later();
        } else if (timer_.isActive()) {
            later();
        }
    });
}

void QuietMoment::later()
{
    since_.start();
    timer_.start();
}

void QuietMoment::cancelDrop()
{
    slices_.stop();
    drop_.reset();
}

void QuietMoment::EveryLineLaidOut()
{
    // A short text's layouts are not worth a new layout.
    if (exact_.Index().Units() < ExactTextDocument::kLargeText)
        return;
    cancelDrop();
    everyLineLaidOut_ = true;
    later();
}

void QuietMoment::Settle()
{
    settle(false);
}

void QuietMoment::settle(bool sliced)
{
    timer_.stop();
    cancelDrop();
    if (!keepSpare_)
        exact_.GiveUpSpare();
    const bool drop = everyLineLaidOut_ && exact_.document() && !QAccessible::isActive();
    everyLineLaidOut_ = false;
    if (!drop)
        return;
    if (!sliced) {
        LineLayoutDrop::Now(*exact_.document());
        return;
    }
    drop_ = std::make_unique<LineLayoutDrop>(*exact_.document());
    slice();
}

void QuietMoment::slice()
{
    if (!drop_)
        return;
    if (!drop_->Walk(kSlice)) {
        slices_.start();
        return;
    }
    drop_->Finish();
    drop_.reset();
}
