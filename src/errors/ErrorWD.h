#pragma once

#include <QDialog>
#include <QPixmap>
#include <QString>

#include <functional>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The error-report window: the message, a toggle that shows the whole report,
// Save As for the report as a log file, and one button that closes it ("Quit"
// when the program quits afterwards). It closes through that button only:
// neither Escape nor the window manager closes it.
class ErrorWD : public QDialog
{
    Q_OBJECT

public:
    // The window's dealings with the world outside it. Tests replace them so
    // that nothing ever waits on a modal dialog or writes to the real logs.
    struct Hooks
    {
        // Shows the window modally and returns once it has closed.
        std::function<void(ErrorWD& window)> showModal;
        // Asks where to save the log, starting at `suggestedPath`; an empty
        // result means the user cancelled.
        std::function<QString(QWidget* parent, const QString& suggestedPath)> chooseSaveFile;
        // Tells the user that something failed.
        std::function<void(QWidget* parent, const QString& message, const QString& explanation)> alert;
        // Takes the report when no window can show it.
        std::function<void(const std::string& report)> writeFallback;
    };
    static Hooks& hooks();
    static Hooks DefaultHooks();

    ErrorWD(const std::string& message, const std::string& detail, QWidget* parent = nullptr);

    // The file name proposed by Save As: the application's display name and
    // " error.log" in the Desktop folder, or in the home folder when there is
    // no Desktop folder.
    static QString SuggestedLogPath();

    // Writes the report to `path` in one step: the file is either the whole
    // report or left as it was. Returns the reason on failure, else empty.
    QString SaveReport(const QString& path) const;

    // Writes the report where someone can still find it: standard error and
    // the system log.
    static void WriteReportToLogs(const std::string& report);

    static constexpr int kWidth = 455;
    static constexpr int kHiddenHeight = 160;
    static constexpr int kShownHeight = 325;

public slots:
    // Escape and the window manager's close both come here; the window stays.
    void reject() override;

private:
    class StopIcon;

    void detailBTN_Action();
    void closeBTN_Action();
    void saveBTN_Action();
    void placeButtons(int windowHeight);
    void centreOnFrontScreen();

    std::string message;
    std::string detail;

    QLabel* StaticText1 = nullptr;
    QWidget* Canvas1 = nullptr;
    QLabel* StaticText2 = nullptr;
    QPushButton* detailBTN = nullptr;
    QLabel* StaticText3 = nullptr;
    QPushButton* closeBTN = nullptr;
    QPushButton* saveBTN = nullptr;
    QPlainTextEdit* EditField1 = nullptr;
};
