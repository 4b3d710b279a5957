#pragma once

#include <QObject>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QSystemTrayIcon;

// The selected text of the front application: the X11 PRIMARY selection,
// read in this process (through SelectionText, as the clipboard is). The
// clipboard is neither read nor changed, and no script or helper program
// runs.
class PrimarySelection
{
public:
    // Whether a program other than this one holds the selection (X11 asked
    // directly, the holder itself not involved); nullopt where that cannot
    // be known (no X11).
    static std::optional<bool> HeldElsewhere();
};

// The tray icon that stands in for the dock menu: one item, "Collect Selected
// Text", enabled while another program holds the PRIMARY selection (always
// where that cannot be known), set anew each time the menu opens and when
// the selection changes hands. Not "while the program is not the active
// one": on X11 the click on the tray icon makes the program active before
// its menu opens. Choosing it runs `collect`, which reads the PRIMARY
// selection.
class CollectTrayIcon : public QObject
{
    Q_OBJECT

public:
    explicit CollectTrayIcon(std::function<void()> collect, QObject* parent = nullptr);
    ~CollectTrayIcon() override;

    // Shows the icon in the desktop's tray; under X11 also in one that
    // starts later, or starts again.
    void Show();
    QAction* collectAction() const { return action_; }
    // Brings the item's enabled state up to date.
    void UpdateEnabled();
    // What choosing the item does.
    void Collect();

private:
    std::function<void()> collect_;
    QMenu* menu_ = nullptr;
    QAction* action_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
};
