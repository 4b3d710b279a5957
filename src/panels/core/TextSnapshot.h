#pragma once

#include "controls/core/EditLog.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One change of a text: `removed` code points at `start` gave way to
// `inserted`, which made the text's revision `revision`.
struct TextEdit
{
    std::int64_t start = 0;
    std::int64_t removed = 0;
    std::string inserted;
    std::uint64_t revision = 0;
};

// The text a statistics run measures. Taking it from a text area must happen
// on the GUI thread, but turning what was taken into UTF-8 need not: a
// snapshot made with Later holds what the GUI thread took and makes the UTF-8
// text once, on the first thread that asks for it (a worker), so that the GUI
// thread never spends the time of encoding a long text while the user types.
//
// A snapshot may also say where its text comes from (Origin): which text
// and which revision of it, and the edits that made it from an earlier
// revision, so that a count of that earlier text follows the edits instead
// of taking the whole text again.
class TextSnapshot
{
public:
    using Make = std::function<std::string()>;
    using MakeShared = std::function<std::shared_ptr<const std::string>()>;

    struct Origin
    {
        // 0: unknown. Revisions of one document only name one text.
        std::uint64_t document = 0;
        std::uint64_t revision = 0;
        // The edits after revision `since` up to `revision`, oldest first;
        // nothing when they are not known. Safe to call on any thread.
        std::function<std::optional<std::vector<TextEdit>>(std::uint64_t since)> editsSince;
    };

    // A snapshot of a text already made.
    static std::shared_ptr<const TextSnapshot> Ready(std::shared_ptr<const std::string> text);
    static std::shared_ptr<const TextSnapshot> Ready(std::string text);
    // A snapshot made by `make` when first asked for; `make` must be safe to
    // run on any thread (it owns what it reads).
    static std::shared_ptr<const TextSnapshot> Later(Make make);
    // The same, for a text that may be shared with others (an earlier text
    // that no edit changed since).
    static std::shared_ptr<const TextSnapshot> LaterShared(MakeShared make);
    // The same, saying where the text comes from.
    static std::shared_ptr<const TextSnapshot> LaterShared(MakeShared make, Origin origin);
    static std::shared_ptr<const TextSnapshot> Ready(std::shared_ptr<const std::string> text, Origin origin);

    // The origin of revision `revision` of the text `document`, following
    // the edits of `edits` when they reach that revision.
    static Origin Following(std::uint64_t document, std::uint64_t revision, const EditLog::State& edits);

    const Origin& From() const { return origin_; }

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
    Origin origin_;
};
