#pragma once

#include <QPoint>
#include <QString>

#include <memory>

// The one help tag on screen: shown for a point in global screen coordinates,
// its top-left corner below the point and 15 pixels to the right of it; shown
// again, it replaces the previous one; hidden, whoever showed it.
namespace MacHelpTags {

void ShowTag(int x, int y, const QString& text);
void HideTag();

// Where the tag is put up. The default shows it with QToolTip; tests put in
// one that records the calls.
class Display
{
public:
    virtual ~Display() = default;
    // topLeft: where the tag's top-left corner goes.
    virtual void show(const QPoint& topLeft, const QString& text) = 0;
    virtual void hide() = 0;
};

// Installs a display and returns the previous one; null restores the default.
std::unique_ptr<Display> SetDisplay(std::unique_ptr<Display> display);

} // namespace MacHelpTags
