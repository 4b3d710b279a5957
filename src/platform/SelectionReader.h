#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

class QObject;
class QThread;

// The whole text of an X11 selection (the clipboard, or PRIMARY, the
// selected text of the front program), read from the program that holds it
// over an X connection of the reader's own, however large it is.
//
// Qt's own read gives up after a few seconds and answers an empty text: a
// holder hands a large text over in pieces (the INCR protocol), and tens of
// megabytes take it longer than that. Here the read goes on as long as the
// pieces keep coming, and ends with a reason when they stop; at once when
// the holder's window goes (its program ended or was killed), which the X
// server tells.
//
// The holder is asked which forms it offers and gives the text as UTF-8
// (UTF8_STRING, or text/plain;charset=utf-8), else as STRING: Latin 1 by the
// rules, read as UTF-8 when it is valid UTF-8 (programs such as xsel put
// UTF-8 there). The result is valid UTF-8: invalid bytes become U+FFFD.
class SelectionReader
{
public:
    enum class Which
    {
        Clipboard,
        Primary,
    };

    enum class Outcome
    {
        Text,      // the whole text
        NoText,    // nobody holds the selection, or its holder offers no text
        TooLarge,  // the text is larger than Options::maxBytes
        Stalled,   // the holder gave nothing for Options::stall
        TooSlow,   // the whole text had not come by Options::deadline
        NoMemory,  // memory for the text ran out
        Failed,    // the X connection failed, or the holder broke off or went
        Cancelled, // Options::cancel was set
    };

    struct Result
    {
        Outcome outcome = Outcome::NoText;
        std::string text; // UTF-8, when Text
    };

    // The largest text read.
    static constexpr std::size_t kMaxBytes = std::size_t(1) << 30;
    // How long the holder may give nothing before the read ends: a busy
    // machine may hold a large text's holder up for seconds between pieces.
    static constexpr std::chrono::milliseconds kStall{30000};
    // How long a whole read may last, however steadily the holder gives: the
    // largest text at about 1.5 MB a second, what a loaded machine passes
    // through the X server. A holder that gives a byte a second is not
    // waited for past it.
    static constexpr std::chrono::milliseconds kDeadline{std::chrono::minutes(12)};

    struct Options
    {
        std::size_t maxBytes = kMaxBytes;
        std::chrono::milliseconds stall = kStall;
        // From the start of the read to its end, whatever comes meanwhile.
        std::chrono::milliseconds deadline = kDeadline;
        // Set from any thread, it ends the read within a tenth of a second.
        const std::atomic<bool>* cancel = nullptr;
        // After each piece: the bytes received so far, and the size the
        // holder announced (0 while unknown).
        std::function<void(std::size_t received, std::size_t announced)> progress;
    };

    // Reads the selection over a connection of its own to the X display
    // `display` (":0"); blocks until the read has ended. Any thread; never
    // throws: memory running out ends the read with NoMemory, and what it
    // had taken is given back.
    //
    // The room for the text grows with what has come, never on the size
    // the holder announces alone: a holder may announce a gigabyte and
    // give a line.
    static Result Read(const std::string& display, Which which, const Options& options);

    // Whether the selection's holder offers text, from the forms it names
    // alone (no text is asked for): Text, NoText (nobody holds it, or it
    // names no text form), or why it could not be told. A holder that names
    // no forms at all is taken to offer text: only a read can tell. Any
    // thread; never throws.
    static Outcome OffersText(const std::string& display, Which which, const Options& options);

    // The X display of the program's windows, when they are on X11 (Qt's xcb
    // platform); none elsewhere (Wayland, the offscreen platform).
    static std::optional<std::string> ProgramDisplay();

    // Runs `work` (a read) on a thread of its own, which catches whatever it
    // throws (an exception leaving a thread would end the program), and
    // `then` on the GUI thread once it has ended, while `owner` lives. The
    // thread is the caller's to wait for and delete.
    static QThread* OnThread(QObject* owner, std::function<void()> work, std::function<void()> then);

    // Ends a read that OnThread runs, if any: sets `cancel` (the read's
    // Options::cancel), waits for the thread and deletes it.
    static void EndThread(QThread*& thread, std::atomic<bool>& cancel);
};
