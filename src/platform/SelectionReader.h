#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// The whole text of an X11 selection (the clipboard, or PRIMARY, the
// selected text of the front program), read from the program that holds it
// over an X connection of the reader's own, however large it is.
//
// Qt's own read gives up after a few seconds and answers an empty text: a
// holder hands a large text over in pieces (the INCR protocol), and tens of
// megabytes take it longer than that. Here the read goes on as long as the
// pieces keep coming, and ends with a reason when they stop.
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
        Stalled,   // the holder stopped giving it for Options::stall
        Failed,    // the X connection failed, or the holder broke off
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
    // The same for a read that holds the window up while it goes on
    // (ReadNow): a holder that stops answering is given up sooner.
    static constexpr std::chrono::milliseconds kStallWhileWaiting{5000};

    struct Options
    {
        std::size_t maxBytes = kMaxBytes;
        std::chrono::milliseconds stall = kStall;
        // Set from any thread, it ends the read within a tenth of a second.
        const std::atomic<bool>* cancel = nullptr;
        // After each piece: the bytes received so far, and the size the
        // holder announced (0 while unknown).
        std::function<void(std::size_t received, std::size_t announced)> progress;
    };

    // Reads the selection over a connection of its own to the X display
    // `display` (":0"); blocks until the read has ended. Any thread.
    static Result Read(const std::string& display, Which which, const Options& options);

    // The X display of the program's windows, when they are on X11 (Qt's xcb
    // platform); none elsewhere (Wayland, the offscreen platform).
    static std::optional<std::string> ProgramDisplay();

    // The selection's text as the program's windows see it, read before
    // returning, for a caller that cannot wait: this program's own, or the
    // platform's, at once; another program's on X11 whole, through Read,
    // given up once its holder has given nothing for `patience`. None when
    // there is no text, or it could not be read (said on standard error).
    static std::optional<std::string> ReadNow(Which which, std::chrono::milliseconds patience = kStallWhileWaiting);
};
