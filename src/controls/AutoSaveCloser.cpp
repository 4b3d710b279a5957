/*
 * Keeps one closer per window, as a direct child found by its object name, which stores the
 * window's auto-saving controls and then writes the preferences domain once. Register makes the
 * closer when a window gets its first control. The closer's event filter turns the window's Close
 * event into closeAll, while Store does the same storing without the write to disk.
 */
#include "controls/AutoSaveCloser.h"

#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"
#include "platform/Lifecycle.h"
#include "platform/core/CFPreferencesMBS.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace {

std::size_t synchronizations = 0;

} // namespace

AutoSaveCloser::AutoSaveCloser(QWidget* window) : QObject(window)
{
    setObjectName(QStringLiteral("AutoSaveCloser"));
    window->installEventFilter(this);
}

std::string AutoSaveCloser::Key(const QString& name, int index)
{
    // A control named "Find" with index 2 gets the key "Find_2".
    return QStringToUtf8(name + u'_' + QString::number(index));
}

void AutoSaveCloser::Register(QWidget* widget, AutoSaveControl* control)
{
    // Removing first keeps a widget registered twice in the same window from being stored twice.
    Unregister(widget);
    QWidget* window = widget->window();
    auto* closer = window->findChild<AutoSaveCloser*>(QStringLiteral("AutoSaveCloser"), Qt::FindDirectChildrenOnly);
    if (!closer)
        closer = new AutoSaveCloser(window);
    closer->controls_.push_back(Entry{widget, control});
}

void AutoSaveCloser::Unregister(QWidget* widget)
{
    QWidget* window = widget->window();
    if (auto* closer = window->findChild<AutoSaveCloser*>(QStringLiteral("AutoSaveCloser"), Qt::FindDirectChildrenOnly)) {
        auto& list = closer->controls_;
        // Entries whose widget has been destroyed go out in the same pass.
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [widget](const Entry& e) { return !e.widget || e.widget == widget; }),
                   list.end());
    }
}

std::size_t AutoSaveCloser::Synchronizations()
{
    return synchronizations;
}

bool AutoSaveCloser::eventFilter(QObject* watched, QEvent* event)
{
    // The filter runs before the window handles the event and lets it pass on, so the values are
    // stored even if the window then refuses to close.
    if (event->type() == QEvent::Close && watched == parent())
        closeAll();
    return QObject::eventFilter(watched, event);
}

void AutoSaveCloser::Store(QWidget* window)
{
    if (auto* closer = window->findChild<AutoSaveCloser*>(QStringLiteral("AutoSaveCloser"), Qt::FindDirectChildrenOnly))
        closer->storeAll();
}

bool AutoSaveCloser::storeAll()
{
    bool any = false;
    for (const Entry& entry : controls_) {
        // A control moved to another window is stored when that one closes.
        if (!entry.widget || entry.widget->window() != parent())
            continue;
        // `control` is a plain pointer; the check of `widget` above is what shows that it still
        // exists.
        entry.control->Close();
        any = true;
    }
    return any;
}

void AutoSaveCloser::closeAll()
{
    // storeAll stands first so that the values are stored during a quit too; only the write is
    // skipped then.
    if (!storeAll() || Lifecycle::Program().QuitBegun())
        return;
    // One write of the domain for the whole window; a failed write is not
    // reported (the values stay in memory for the next one).
    GuardedHandler("AutoSaveCloser.AppSynchronize", [] {
        ++synchronizations;
        CFPreferencesMBS::Shared().AppSynchronize(CFPreferencesMBS::kCurrentApplication);
    });
}
