#pragma once

#include <QPoint>

#include <functional>

class QAction;
class QMenu;

// Where the program's pop-up menus run: by default QMenu::exec, which waits
// for the user. Tests put a runner of their own here, so that no pop-up
// ever waits for a person.
namespace PopupRunner {

// Shows `menu` at a global position and answers the chosen action, or null
// when the menu was dismissed.
using Runner = std::function<QAction*(QMenu& menu, const QPoint& globalPosition)>;

// An empty runner restores QMenu::exec.
void Set(Runner runner);
QAction* Run(QMenu& menu, const QPoint& globalPosition);

} // namespace PopupRunner
