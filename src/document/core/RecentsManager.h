#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

// What the text history needs of its document window: the text area's text,
// a way to put a stored text into it, and the Back and Forward buttons (the
// toolbar's items 0 and 1, whose state the History menu items copy).
class RecentsManagerEvents
{
public:
    virtual ~RecentsManagerEvents() = default;
    // The text area's current text.
    virtual std::string getText() = 0;
    // Puts `text` into the text area; the window also empties its undo and
    // redo stacks and clears the used marks of the filter list.
    virtual void setText(const std::string& text) = 0;
    // The Back and Forward buttons' enabled state changed.
    virtual void navigationChanged(bool backEnabled, bool forwardEnabled) = 0;
};

// The text history of one document window: a ring of ten slots holding at most
// nine stored texts besides the live one, walked with Back and Forward.
// Identical texts are recognised by their MD5 digest, so a text already in the
// ring is not stored again.
//
// The stored texts occupy the slots head, head + 1, ..., tail - 1 (modulo 10);
// tail stands for the window's live text, which is not stored; position is the
// slot whose text the window shows (tail while the live text is shown).
class RecentsManager
{
public:
    static constexpr std::int32_t kSlots = 10;

    explicit RecentsManager(RecentsManagerEvents& events);

    // When the window's controls open. `otherWindowsOpen`: the program already
    // lists a document window; only then a text the new window already holds
    // goes into slot 0 (never shown, and not recognised as stored).
    void Open(bool otherWindowsOpen);

    // Stores `text` as the newest text and makes the live text current. A text
    // already stored anywhere in the ring changes nothing. Never throws: a
    // failure leaves the history without that text.
    void addText(const std::string& text);
    // The same with a text others may hold too (the text area's own UTF-8):
    // it is kept, not copied.
    void addText(std::shared_ptr<const std::string> text);
    // Shows the previous slot's text; the live text is kept aside first.
    void goBack();
    // Shows the next slot's text, or the live text again.
    void goFwd();
    // True when head equals tail.
    bool isEmpty() const;

    // The digest key of the text stored in `slot` (empty for a slot that
    // holds no text).
    std::string getMD5For(std::int32_t slot) const;

    bool BackEnabled() const { return backEnabled; }
    bool ForwardEnabled() const { return forwardEnabled; }

    std::int32_t Head() const { return head; }
    std::int32_t Tail() const { return tail; }
    std::int32_t Position() const { return position; }
    // Number of slots that have ever held a text (at most kSlots).
    std::size_t SlotCount() const { return arrayTesto.size(); }
    // The text of `slot`; empty when the slot never held one.
    const std::string& SlotText(std::int32_t slot) const;

private:
    // Each slot keeps its own text's digest, and whether it is the slot that
    // put that digest into `present`. The first text stored into an empty
    // history fills slot 0 and then slot 1 with the same text; only slot 1
    // registers it, so dropping slot 0 when the ring turns never forgets the
    // key of the text that slot 1 still holds.
    struct Slot
    {
        // Never null; shared with the text area and its undo records.
        std::shared_ptr<const std::string> text;
        std::string key;
        bool registered = false;
    };

    // Distance of `slot` from head along the ring.
    std::int32_t fromHead(std::int32_t slot) const { return (slot - head + kSlots) % kSlots; }
    std::int32_t storedCount() const { return fromHead(tail); }

    // Puts the text of `position` into the window; false when that slot holds
    // no text.
    bool changed();
    void manageToolbar();
    void setNavigation(bool back, bool forward);

    RecentsManagerEvents& events;
    std::vector<Slot> arrayTesto;
    std::int32_t head = 0;
    std::int32_t tail = 0;
    std::int32_t position = 0;
    std::string editing;
    bool dontSave = false;
    std::set<std::string> present;
    bool backEnabled = false;
    bool forwardEnabled = false;
};
