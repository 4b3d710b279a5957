#include "document/WindowHooks.h"

#include "controls/QtTextConversion.h"

#include <QApplication>
#include <QMessageBox>

WindowHooks& WindowHooks::Current()
{
    static WindowHooks hooks{[] { QApplication::beep(); },
                             [](QWidget* parent, const std::string& message, const std::string& explanation) {
                                 QMessageBox box(QMessageBox::Warning, QString(), Utf8ToQString(message),
                                                 QMessageBox::Ok, parent);
                                 box.setInformativeText(Utf8ToQString(explanation));
                                 box.exec();
                             },
                             nullptr, nullptr, nullptr, nullptr};
    return hooks;
}
