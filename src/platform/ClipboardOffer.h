#pragma once

#include "platform/SelectionReader.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

class QClipboard;
class QThread;

// Whether the clipboard holds text, answered at once: the Edit menu asks at
// every key with a command modifier, and the window must never wait for the
// program that holds the clipboard (one that never answers would hold it
// for as long as Qt waits, at every key).
//
// The program's own clipboard, and the clipboard where the windows are not
// on X11, are asked of Qt, which knows without asking anyone. Another
// program's clipboard on X11 is asked on a thread of this class's own which
// forms it offers (SelectionReader::OffersText, within kDeadline; never its
// text, which only SelectionText reads), each time it changes hands; until its
// holder has answered, or when it never does, the answer is yes when any
// program holds it (the X server tells that itself): a paste then reads it
// (SelectionText), and says so when it cannot.
class ClipboardOffer : public QObject
{
    Q_OBJECT

public:
    static bool HoldsText();

    // How long the holder's forms are asked for.
    static constexpr std::chrono::milliseconds kDeadline{5000};

    ~ClipboardOffer() override;

private:
    ClipboardOffer(QClipboard& clipboard, std::string display);
    bool known();
    void ask();
    void answered();
    void stop();

    const std::string display_;
    std::optional<bool> known_;
    // The clipboard changed hands since the holder was last asked.
    bool stale_ = true;
    QThread* thread_ = nullptr;
    std::atomic<bool> cancel_{false};
    SelectionReader::Outcome outcome_ = SelectionReader::Outcome::Failed;
};
