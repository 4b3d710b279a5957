/*
 * Builds snapshots that either hold a string from the start or hold a function that yields one,
 * and turns the second kind into the first on demand. The text is written under a once flag and
 * then published through an atomic flag, so one thread can make it while another polls for it. A
 * null string or an empty function ends up as an empty text.
 */
#include "panels/core/TextSnapshot.h"

std::shared_ptr<const TextSnapshot> TextSnapshot::Ready(std::shared_ptr<const std::string> text)
{
    if (!text) text = std::make_shared<const std::string>();
    return std::shared_ptr<const TextSnapshot>(new TextSnapshot(std::move(text)));
}

std::shared_ptr<const TextSnapshot> TextSnapshot::Ready(std::string text)
{
    return Ready(std::make_shared<const std::string>(std::move(text)));
}

std::shared_ptr<const TextSnapshot> TextSnapshot::Later(Make make)
{
    MakeShared shared;
    // An empty `make` stays empty here: wrapped, it would look callable to Text() and throw when
    // run.
    if (make)
        shared = [make = std::move(make)] { return std::make_shared<const std::string>(make()); };
    return LaterShared(std::move(shared));
}

std::shared_ptr<const TextSnapshot> TextSnapshot::LaterShared(MakeShared make)
{
    return std::shared_ptr<const TextSnapshot>(new TextSnapshot(std::move(make)));
}

const std::string& TextSnapshot::Text() const
{
    std::call_once(once_, [this] {
        if (text_) return;
        // If this throws, `make_` is still in place and the once flag unset, so a later call can
        // retry.
        std::shared_ptr<const std::string> text = make_ ? make_() : nullptr;
        text_ = text ? std::move(text) : std::make_shared<const std::string>();
        // What it was made from is no longer needed.
        make_ = nullptr;
        // Must follow the write of `text_`: IfMade reads that pointer without the once flag,
        // relying on this release and its acquire.
        made_.store(true, std::memory_order_release);
    });
    return *text_;
}

std::shared_ptr<const std::string> TextSnapshot::IfMade() const
{
    return made_.load(std::memory_order_acquire) ? text_ : nullptr;
}

std::shared_ptr<const TextSnapshot> TextSnapshot::LaterShared(MakeShared make, Origin origin)
{
    // Non-const only until the origin is set; callers get it as const.
    auto snapshot = std::shared_ptr<TextSnapshot>(new TextSnapshot(std::move(make)));
    snapshot->origin_ = std::move(origin);
    return snapshot;
}

std::shared_ptr<const TextSnapshot> TextSnapshot::Ready(std::shared_ptr<const std::string> text, Origin origin)
{
    if (!text) text = std::make_shared<const std::string>();
    auto snapshot = std::shared_ptr<TextSnapshot>(new TextSnapshot(std::move(text)));
    snapshot->origin_ = std::move(origin);
    return snapshot;
}

TextSnapshot::Origin TextSnapshot::Following(std::uint64_t document, std::uint64_t revision,
                                             const EditLog::State& edits)
{
    Origin origin;
    origin.document = document;
    origin.revision = revision;
    // Edits of a log at revision 8 would not lead to a text of revision 7, so `editsSince` stays
    // empty.
    if (edits.Revision() != revision) return origin;
    // The function owns a copy of the state and returns copied edits, so its result holds no
    // pointers into the log.
    origin.editsSince = [edits](std::uint64_t since) -> std::optional<std::vector<TextEdit>> {
        const std::optional<std::vector<const EditLog::Edit*>> after = edits.Since(since);
        if (!after) return std::nullopt;
        std::vector<TextEdit> out;
        out.reserve(after->size());
        for (const EditLog::Edit* e : *after)
            out.push_back(TextEdit{e->start, e->removed, e->inserted, e->revision});
        return out;
    };
    return origin;
}
