#include "controls/QuietMoment.h"

#include "controls/ExactTextDocument.h"
#include "controls/TextAreaLayout.h"

namespace {

// How long the text stays quiet after a switch or a resize before the spare
// and the line layouts made for every line go.
constexpr int kSettleAfterMs = 2000;
// How late that moment may come before it is counted again.
constexpr int kSettleSlackMs = 250;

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
        Settle();
    });
    connect(&exact_, &ExactTextDocument::DocumentSwitched, this, [this](bool filled) {
        // Showing a filled document made a layout for every line of it; a
        // new one filled once shown has those of the lines on screen only.
        everyLineLaidOut_ = filled;
        later();
    });
    connect(&exact_, &ExactTextDocument::RangeEdited, this, [this] {
        if (timer_.isActive())
            later();
    });
}

void QuietMoment::later()
{
    since_.start();
    timer_.start();
}

void QuietMoment::EveryLineLaidOut()
{
    // A short text's layouts are not worth a new layout.
    if (exact_.Index().Units() < ExactTextDocument::kLargeText)
        return;
    everyLineLaidOut_ = true;
    later();
}

void QuietMoment::Settle()
{
    timer_.stop();
    exact_.GiveUpSpare();
    if (everyLineLaidOut_ && exact_.document())
        TextAreaLayout::DropLineLayouts(*exact_.document());
    everyLineLaidOut_ = false;
}
