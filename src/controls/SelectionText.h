#pragma once

#include "platform/Lifecycle.h"
#include "platform/SelectionReader.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

class QProgressDialog;
class QThread;
class QWidget;

// The whole text of the clipboard (or of the PRIMARY selection) for a
// command that takes it: Paste, Paste Over, the drop window's clipboard
// commands, the launcher's Clean Clipboard Text, Collect Selected Text and
// a first window that starts with the clipboard's text. Every one of them
// reads the text here; the window never waits for the program that holds
// it. The text is all this class reads: whether the clipboard offers text
// at all (the Edit menu's Paste) is ClipboardOffer's to ask, of the forms
// the holder names, on a thread of its own and within its own deadline
// (ClipboardOffer::kDeadline).
//
// The program's own clipboard, and the clipboard where the windows are not
// on X11, are read at once. Another program's text on X11 comes over the X
// server, in pieces when it is large (SelectionReader), on a thread of its
// own, within one deadline for the whole read (`deadline`): the windows
// stay answered meanwhile, the busy cursor shows, and a read that lasts
// shows its progress in a small window that leaves the keys where they are
// and offers Cancel. The command goes on once the text is whole. A read
// that fails (its holder stops giving it, is too slow or goes away, it is
// larger than the reader takes, memory for it runs out) gets an alert and
// the command does nothing; a read cancelled, or of a selection without
// text, does nothing.
//
// A read follows the program's lifecycle (platform/Lifecycle.h): a text
// that comes while a quit asks the user waits for the answer, and a quit
// that goes ahead ends the read at once, its progress window and busy
// cursor with it, before any window closes; its commands are refused.
class SelectionText : public QObject
{
    Q_OBJECT
public:
    using Take = std::function<void(std::string&& text)>;
    // Instead of `take`, when no text comes: why, for a command that answers
    // someone (empty when the selection holds no text, so that there was
    // nothing to do).
    using NoText = std::function<void(const QString& why)>;

    // Hands the text to `take` once it is whole, if `context` still lives
    // then (the command of a window closed meanwhile is dropped); before
    // returning, when the text is at hand. Otherwise `noText`, when given:
    // each request whose context lives hears once, by one or the other.
    // The alert of a failed read stands over `near`'s window. A request that
    // comes while a read of the same selection is under way takes the text
    // that read brings, after the requests before it.
    static void Request(QClipboard::Mode mode, QObject* context, QWidget* near, Take take, NoText noText = {});

    // How long a read goes before its progress shows.
    static constexpr int kProgressAfterMs = 700;
    // The longest a read may last (tests lower it).
    static inline std::chrono::milliseconds deadline = SelectionReader::kDeadline;

    ~SelectionText() override;

private:
    struct Waiter
    {
        QPointer<QObject> context;
        QPointer<QWidget> near;
        Take take;
        NoText noText;
    };

    SelectionText(QClipboard::Mode mode, std::string display);
    void start();
    void showProgress();
    void finished();
    void deliver();
    // Hands `arrived` to each waiting request in turn, the last one taking
    // it itself; once a quit goes ahead, the rest are refused.
    static void HandOut(std::vector<Waiter>& waiting, std::string& arrived);
    // Refuses the requests from `from` on with `why`.
    static void Refuse(const std::vector<Waiter>& waiting, std::size_t from, const QString& why);
    // Refuses the requests after a failed read, with one alert.
    static void TellFailure(const std::vector<Waiter>& waiting, const QString& message, const QString& reason);
    void lifecycleChanged(Lifecycle::State now);
    // Ends the read now, refusing its requests with `why` (no alert).
    void abandon(const QString& why);
    void stop();
    void clearProgress();

    const QClipboard::Mode mode_;
    const std::string display_;
    std::vector<Waiter> waiting_;
    QThread* thread_ = nullptr;
    std::atomic<bool> cancel_{false};
    std::atomic<std::size_t> received_{0};
    std::atomic<std::size_t> announced_{0};
    SelectionReader::Result result_;
    // The thread has ended; its text waits for a quit's answer.
    bool arrived_ = false;
    QTimer tick_;
    QElapsedTimer since_;
    QPointer<QProgressDialog> progress_;
    bool cursor_ = false;
};
