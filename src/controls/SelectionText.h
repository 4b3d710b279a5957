#pragma once

#include "platform/SelectionReader.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

class QProgressDialog;
class QThread;
class QWidget;

// The whole text of the clipboard (or of the PRIMARY selection) for a
// command that takes it: Paste, Paste Over, the drop window's clipboard
// commands, the launcher's Clean Clipboard Text.
//
// The program's own clipboard, and the clipboard where the windows are not
// on X11, are read at once. Another program's text on X11 comes over the X
// server, in pieces when it is large (SelectionReader), on a thread of its
// own: the windows stay answered meanwhile, the busy cursor shows, and a
// read that lasts shows its progress in a small window that leaves the keys
// where they are and offers Cancel. The command goes on once the text is
// whole. A read that fails (its holder stops giving it, it is larger than
// the reader takes) gets an alert and the command does nothing; a read
// cancelled, or of a selection without text, does nothing.
class SelectionText : public QObject
{
    Q_OBJECT
public:
    using Take = std::function<void(std::string&& text)>;

    // Hands the text to `take` once it is whole, if `context` still lives
    // then (the command of a window closed meanwhile is dropped); before
    // returning, when the text is at hand. The alert of a failed read
    // stands over `near`'s window. A request that comes while a read of the
    // same selection is under way takes the text that read brings, after
    // the requests before it.
    static void Request(QClipboard::Mode mode, QObject* context, QWidget* near, Take take);

    // How long a read goes before its progress shows.
    static constexpr int kProgressAfterMs = 700;

    ~SelectionText() override;

private:
    struct Waiter
    {
        QPointer<QObject> context;
        QPointer<QWidget> near;
        Take take;
    };

    SelectionText(QClipboard::Mode mode, std::string display);
    void start();
    void showProgress();
    void finished();
    void stop();

    const QClipboard::Mode mode_;
    const std::string display_;
    std::vector<Waiter> waiting_;
    QThread* thread_ = nullptr;
    std::atomic<bool> cancel_{false};
    std::atomic<std::size_t> received_{0};
    std::atomic<std::size_t> announced_{0};
    SelectionReader::Result result_;
    QTimer tick_;
    QElapsedTimer since_;
    QPointer<QProgressDialog> progress_;
    bool cursor_ = false;
};
