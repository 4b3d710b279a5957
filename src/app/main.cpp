#include "app/AppIdentity.h"
#include "errors/GuardedApplication.h"

#include <QMainWindow>

int main(int argc, char* argv[])
{
    // X11 first: it lets the program place windows where the user left them and
    // read the PRIMARY selection; Wayland still serves where it is all there is.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");

    GuardedApplication app(argc, argv);
    SetUpApplicationIdentity();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Sivlo"));
    window.resize(800, 560);
    window.show();
    return app.exec();
}
