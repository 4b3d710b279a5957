#pragma once

#include "menus/MenuTarget.h"

#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QUrl>

#include <functional>

class CreditsCanvas;
class CreditsTimer;
class QLabel;

// The About box: the application's icon, the maker's logo as a link to the
// maker's site, the product name and the credits scrolling between two
// fading edges, with the version filled in. One at a time; closing it
// destroys it, and the next one starts its credits from the beginning.
class AboutBox : public QMainWindow, public MenuTarget
{
    Q_OBJECT

public:
    // The open About box, or a new one (laid out, controls made, opened).
    static AboutBox* Shared();
    // The About command: Shared(), shown and brought to the front.
    static void showAboutBox();

    // Every "%1" of the credits becomes `version`, one blank and "(build 081)".
    static QString FillVersion(const QString& credits, const QString& version);

    // Opens a link (the system's browser by default); tests put a recorder here.
    static std::function<void(const QUrl&)>& UrlOpener();

    CreditsCanvas* CreditsCanvas1() const { return credits_; }
    CreditsTimer* CreditsTimer1() const { return timer_; }
    QWidget* UrlCanvas() const { return urlCanvas_; }
    QWidget* Canvas2() const { return iconCanvas_; }
    QLabel* Label1() const { return label_; }
    const QPixmap& IconAbout() const { return iconAbout_; }

    // MenuTarget: File > Close closes the box.
    void EnableMenuItems(MenuEnabling& menu) override;
    bool MenuHandler(const QString& itemName) override;

    void UrlCanvas_Paint(QPainter& p);
    void UrlCanvas_MouseDown();
    void UrlCanvas_MouseUp();
    void UrlCanvas_MouseEnter();
    void UrlCanvas_MouseExit();
    void Canvas2_Paint(QPainter& p);

protected:
    // Escape closes the box, as it closes the desktop's dialogs.
    void keyPressEvent(QKeyEvent* event) override;

private:
    AboutBox();
    void Layout();
    void CreateControls();
    void CreditsCanvas1_Open();
    void Canvas2_Open();
    void Event_Open();

    QWidget* content_ = nullptr;
    QWidget* urlCanvas_ = nullptr;
    QLabel* label_ = nullptr;
    CreditsCanvas* credits_ = nullptr;
    QWidget* iconCanvas_ = nullptr;
    CreditsTimer* timer_ = nullptr;
    QPixmap iconAbout_;

    static inline QPointer<AboutBox> s_open;
};
