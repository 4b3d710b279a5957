#pragma once

#include <QObject>

#include <functional>
#include <optional>
#include <string>

class QAction;
class QMenu;
class QSystemTrayIcon;

// The selected text of the front application: the X11 PRIMARY selection, read
// in this process. The clipboard is neither read nor changed, and no script
// or helper program runs.
class PrimarySelection
{
public:
    // The selection's text as UTF-8; nullopt when the platform has no
    // selection (Wayland without XWayland, the offscreen platform) or nothing
    // is selected.
    static std::optional<std::string> Read();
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
// its menu opens. Choosing it reads the PRIMARY selection and hands it to
// `collect`.
class CollectTrayIcon : public QObject
{
    Q_OBJECT

public:
    explicit CollectTrayIcon(std::function<void(const std::optional<std::string>& selection)> collect,
                             QObject* parent = nullptr);
    ~CollectTrayIcon() override;

    // Shows the icon where the desktop has a tray; False where it has none.
    bool Show();
    QAction* collectAction() const { return action_; }
    // Brings the item's enabled state up to date.
    void UpdateEnabled();
    // What choosing the item does.
    void Collect();

private:
    std::function<void(const std::optional<std::string>&)> collect_;
    QMenu* menu_ = nullptr;
    QAction* action_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
};
