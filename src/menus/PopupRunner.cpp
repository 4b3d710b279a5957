/*
 * Routes pop-ups through one shared runner, falling back to QMenu::exec while it is empty.
 */
#include "menus/PopupRunner.h"

#include <QMenu>

namespace PopupRunner {

namespace {

Runner& Current()
{
    // Built on first use, so static initialisers may call Set.
    static Runner runner;
    return runner;
}

} // namespace

void Set(Runner runner)
{
    Current() = std::move(runner);
}

QAction* Run(QMenu& menu, const QPoint& globalPosition)
{
    if (const Runner& runner = Current())
        return runner(menu, globalPosition);
    return menu.exec(globalPosition);
}

} // namespace PopupRunner
