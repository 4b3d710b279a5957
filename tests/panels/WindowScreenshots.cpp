// Writes screenshots of the drop window (at rest and pressed), the About box
// and the two document viewers, as the X server shows them, for a person to
// look at. Run by hand under a real X server or Xvfb:
//
//   Xvfb :98 & DISPLAY=:98 QT_QPA_PLATFORM=xcb build/tests/panels/window_screenshots docs/screenshots
#include "about/AboutBox.h"
#include "about/AcknowledgementsWindow.h"
#include "about/CreditsTimer.h"
#include "about/LicenseWindow.h"
#include "app/AppIdentity.h"
#include "engine/Globals.h"
#include "panels/IconizeWD.h"
#include "prefs/core/GlobalsSettings.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <cstdio>

namespace {

bool Save(QWidget* window, const QString& folder, const QString& name)
{
    if (!QTest::qWaitForWindowExposed(window, 5000))
        return false;
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(30);
    }
    const QPixmap shot = window->screen()->grabWindow(window->winId());
    const QString path = QDir(folder).filePath(name);
    std::printf("%s %dx%d\n", qPrintable(path), shot.width(), shot.height());
    return shot.save(path);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    SetUpApplicationIdentity();
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    Globals::cr = "\r";
    Globals::tb = "\t";
    Globals::InitTextFilterMap();
    Globals::IconizeWDLeft = 40;
    Globals::IconizeWDTop = 40;
    bool ok = true;

    IconizeWD* drop = IconizeWD::Shared();
    ok = Save(drop, folder, QStringLiteral("drop-window-rest.png")) && ok;
    // The drop window is its content alone: no menu bar squeezed above it.
    ok = Save(drop, folder, QStringLiteral("drop-window-no-menu-bar.png")) && ok;
    drop->Canvas1_MouseDown();
    ok = Save(drop, folder, QStringLiteral("drop-window-pressed.png")) && ok;
    drop->Canvas1_MouseDrag(100, 100);
    drop->StaticText_MouseUp(1, 5, 5);
    drop->Timer1()->stop();
    drop->Timer1_Action();
    drop->Timer1_Action();
    ok = Save(drop, folder, QStringLiteral("drop-window-animation.png")) && ok;
    IconizeWD::hooks().showDocumentWindows = [] {};
    drop->close();

    AboutBox* about = AboutBox::Shared();
    about->CreditsTimer1()->stop();
    // Scroll until the heading and the notice are in the middle of the canvas.
    for (int tick = 0; tick < 120; ++tick)
        about->CreditsTimer1()->Action();
    about->show();
    ok = Save(about, folder, QStringLiteral("about-box.png")) && ok;
    about->close();

    LicenseWindow* licence = LicenseWindow::Shared();
    licence->show();
    ok = Save(licence, folder, QStringLiteral("licence-viewer.png")) && ok;
    licence->close();

    AcknowledgementsWindow* thanks = AcknowledgementsWindow::Shared();
    thanks->show();
    ok = Save(thanks, folder, QStringLiteral("acknowledgements-viewer.png")) && ok;
    thanks->close();
    return ok ? 0 : 1;
}
