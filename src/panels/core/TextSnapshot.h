#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// The text a statistics run measures. Taking it from a text area must happen
// on the GUI thread, but turning what was taken into UTF-8 need not: a
// snapshot made with Later holds what the GUI thread took and makes the UTF-8
// text once, on the first thread that asks for it (a worker), so that the GUI
// thread never spends the time of encoding a long text while the user types.
class TextSnapshot
{
public:
    using Make = std::function<std::string()>;
    using MakeShared = std::function<std::shared_ptr<const std::string>()>;

    // A snapshot of a text already made.
    static std::shared_ptr<const TextSnapshot> Ready(std::shared_ptr<const std::string> text);
    static std::shared_ptr<const TextSnapshot> Ready(std::string text);
    // A snapshot made by `make` when first asked for; `make` must be safe to
    // run on any thread (it owns what it reads).
    static std::shared_ptr<const TextSnapshot> Later(Make make);
    // The same, for a text that may be shared with others (an earlier text
    // that no edit changed since).
    static std::shared_ptr<const TextSnapshot> LaterShared(MakeShared make);

    // The text; made on the first call, once, whichever threads call it.
    // When making it throws, the exception reaches the caller and the next
    // call tries again.
    const std::string& Text() const;
    // The text when it is made already, else null; never waits, so the GUI
    // thread can take back what a worker made.
    std::shared_ptr<const std::string> IfMade() const;

private:
    explicit TextSnapshot(MakeShared make) : make_(std::move(make)) {}
    explicit TextSnapshot(std::shared_ptr<const std::string> text) : text_(std::move(text)), made_(true) {}

    mutable std::once_flag once_;
    mutable MakeShared make_;
    mutable std::shared_ptr<const std::string> text_;
    // Set once `text_` is made; it never changes after.
    mutable std::atomic<bool> made_{false};
};
