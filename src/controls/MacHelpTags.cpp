#include "controls/MacHelpTags.h"

#include "errors/core/Guarded.h"

#include <QToolTip>

namespace MacHelpTags {

namespace {

constexpr int kRightOfPoint = 15;

class ToolTipDisplay final : public Display
{
public:
    void show(const QPoint& topLeft, const QString& text) override
    {
        // QToolTip moves its label 2 pixels right of the point it is given
        // and down by the pointer's height, so the tag lands below the
        // pointer with its left edge where we want it.
        QToolTip::showText(topLeft - QPoint(2, 0), text);
    }
    void hide() override { QToolTip::hideText(); }
};

std::unique_ptr<Display>& CurrentDisplay()
{
    static std::unique_ptr<Display> display = std::make_unique<ToolTipDisplay>();
    return display;
}

} // namespace

void ShowTag(int x, int y, const QString& text)
{
    Guarded("MacHelpTags.ShowTag", [&] {
        if (text.isEmpty())
            return;
        CurrentDisplay()->show(QPoint(x + kRightOfPoint, y), text);
    });
}

void HideTag()
{
    Guarded("MacHelpTags.HideTag", [&] { CurrentDisplay()->hide(); });
}

std::unique_ptr<Display> SetDisplay(std::unique_ptr<Display> display)
{
    auto previous = std::move(CurrentDisplay());
    CurrentDisplay() = display ? std::move(display) : std::make_unique<ToolTipDisplay>();
    return previous;
}

} // namespace MacHelpTags
