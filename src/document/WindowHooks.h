#pragma once

#include <QString>

#include <functional>
#include <string>

class QPrinter;
class QWidget;

// How a document window speaks to the user and asks for files; tests put in
// their own. One set for every document window and each of its parts.
struct WindowHooks
{
    std::function<void()> beep;
    std::function<void(QWidget* parent, const std::string& message, const std::string& explanation)> alert;
    // Asked before a file above TextFile::kAskAboveBytes is read; null asks
    // with a message box.
    std::function<bool(QWidget* parent, const QString& path)> confirmLargeFile;
    // The file Save As writes, empty when cancelled; null shows the save dialog.
    std::function<QString(QWidget* parent)> chooseSaveFile;
    // The page set-up and print dialogs on `printer`: true when the user
    // confirmed. Null shows Qt's dialogs.
    std::function<bool(QWidget* parent, QPrinter& printer)> pageSetupDialog;
    std::function<bool(QWidget* parent, QPrinter& printer)> printDialog;

    // The set in use: the system beep and a warning box until a test
    // replaces them.
    static WindowHooks& Current();
};
