#pragma once

#include "errors/ErrorWD.h"
#include "errors/core/ExceptionHandler.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <string>
#include <vector>

// Replaces the report window's hooks and the quit for one test, records what
// reached them, and puts everything back afterwards. By default a shown
// window is closed with its own button at once.
class ScopedErrorHooks
{
public:
    struct Shown
    {
        std::string message;  // StaticText1
        std::string report;   // EditField1, line feeds as shown
        std::string closeCaption;
    };

    ScopedErrorHooks()
        : savedHooks(ErrorWD::hooks()),
          savedQuit(ExceptionHandler::SetQuitHandler([this](int code) { exits.push_back(code); })),
          savedQuitRequested(ExceptionHandler::quitRequested)
    {
        ErrorWD::hooks().showModal = [this](ErrorWD& window) {
            shown.push_back({window.findChild<QLabel*>("StaticText1")->text().toStdString(),
                             window.findChild<QPlainTextEdit*>("EditField1")->toPlainText().toStdString(),
                             window.findChild<QPushButton*>("closeBTN")->text().toStdString()});
            exitsWhenShown.push_back(exits.size());
            if (whileShown)
                whileShown(window);
            window.findChild<QPushButton*>("closeBTN")->click();
        };
        ErrorWD::hooks().writeFallback = [this](const std::string& report) { fallbacks.push_back(report); };
        ErrorWD::hooks().chooseSaveFile = [](QWidget*, const QString&) { return QString(); };
        ErrorWD::hooks().alert = [this](QWidget*, const QString& message, const QString& explanation) {
            alerts.push_back((message + QLatin1Char('|') + explanation).toStdString());
        };
    }
    ~ScopedErrorHooks()
    {
        ErrorWD::hooks() = savedHooks;
        ExceptionHandler::SetQuitHandler(savedQuit);
        ExceptionHandler::quitRequested = savedQuitRequested;
    }
    ScopedErrorHooks(const ScopedErrorHooks&) = delete;
    ScopedErrorHooks& operator=(const ScopedErrorHooks&) = delete;

    std::vector<Shown> shown;
    std::vector<std::size_t> exitsWhenShown; // how many quits had happened when each window showed
    std::vector<int> exits;
    std::vector<std::string> fallbacks;
    std::vector<std::string> alerts;
    std::function<void(ErrorWD&)> whileShown;

private:
    ErrorWD::Hooks savedHooks;
    ExceptionHandler::QuitHandler savedQuit;
    bool savedQuitRequested;
};
