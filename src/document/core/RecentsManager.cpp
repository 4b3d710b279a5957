#include "document/core/RecentsManager.h"

#include "engine/strings/MD5.h"
#include "errors/core/Guarded.h"

#include <cxxabi.h>

namespace {

// The 16 bytes of the text's MD5 digest: two texts with the same key are taken
// to be the same text, without comparing them.
std::string KeyOf(const std::string& text)
{
    const auto digest = MD5Digest(text);
    return std::string(digest.begin(), digest.end());
}

} // namespace

RecentsManager::RecentsManager(RecentsManagerEvents& events) : events(events) {}

void RecentsManager::Open(bool otherWindowsOpen)
{
    Guarded("RecentsManager.Open", [&] {
        present.clear();
        if (otherWindowsOpen) {
            std::string text = events.getText();
            if (!text.empty()) {
                std::string key = KeyOf(text);
                arrayTesto.push_back({std::make_shared<const std::string>(std::move(text)), std::move(key), false});
            }
        }
        // Slot 0 counts as the one stored text, whether or not it got one.
        head = 0;
        tail = 1;
        position = 1;
        manageToolbar();
    });
}

void RecentsManager::addText(const std::string& text)
{
    addText(std::make_shared<const std::string>(text));
}

void RecentsManager::addText(std::shared_ptr<const std::string> text)
{
    try {
        if (!text) text = std::make_shared<const std::string>();
        // The text the history itself puts into the window is not stored.
        if (dontSave && !arrayTesto.empty()) return;
        std::string key = KeyOf(*text);
        // Fills the slot that opening counted but left empty; the same text is
        // normally stored again just below, in slot 1.
        if (arrayTesto.empty()) arrayTesto.push_back({text, key, false});
        if (dontSave || present.contains(key)) return;

        if (storedCount() == kSlots - 1) {
            // The ring is full: the oldest text goes, and its key with it,
            // unless that key belongs to another slot.
            if (static_cast<std::size_t>(head) < arrayTesto.size()) {
                Slot& oldest = arrayTesto[static_cast<std::size_t>(head)];
                if (oldest.registered) {
                    present.erase(oldest.key);
                    oldest.registered = false;
                }
            }
            head = (head + 1) % kSlots;
        }

        present.insert(key);
        Slot slot{std::move(text), std::move(key), true};
        const auto at = static_cast<std::size_t>(tail);
        if (at < arrayTesto.size())
            arrayTesto[at] = std::move(slot);
        else {
            arrayTesto.resize(at);  // slots are written in order: this adds nothing
            arrayTesto.push_back(std::move(slot));
        }
        tail = (tail + 1) % kSlots;
        position = tail;
        // The text that was live before an older one was shown can no longer
        // be reached: the window's text is the live text now.
        editing.clear();
        manageToolbar();
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        // The history then simply lacks this text.
    }
}

void RecentsManager::goBack()
{
    if (position == tail) editing = events.getText();
    if (fromHead(position) < 1) return;
    position = (position + kSlots - 1) % kSlots;
    if (!changed()) setNavigation(false, forwardEnabled);
}

void RecentsManager::goFwd()
{
    if (fromHead(position) >= storedCount()) return;
    position = (position + 1) % kSlots;
    if (!changed()) setNavigation(backEnabled, false);
}

bool RecentsManager::isEmpty() const { return head == tail; }

std::string RecentsManager::getMD5For(std::int32_t slot) const
{
    return Guarded("RecentsManager.getMD5For", [&]() -> std::string {
        if (slot < 0 || static_cast<std::size_t>(slot) >= arrayTesto.size()) return {};
        return arrayTesto[static_cast<std::size_t>(slot)].key;
    });
}

const std::string& RecentsManager::SlotText(std::int32_t slot) const
{
    static const std::string kNone;
    if (slot < 0 || static_cast<std::size_t>(slot) >= arrayTesto.size()) return kNone;
    return *arrayTesto[static_cast<std::size_t>(slot)].text;
}

bool RecentsManager::changed()
{
    return Guarded("RecentsManager.changed", [&]() -> bool {
        if (position == tail) {
            events.setText(editing);
            editing.clear();
            manageToolbar();
            return true;
        }
        if (static_cast<std::size_t>(position) >= arrayTesto.size()) return false;
        {
            // The window must not store the text that the history itself puts
            // into it.
            struct DontSave
            {
                bool& flag;
                explicit DontSave(bool& f) : flag(f) { flag = true; }
                ~DontSave() { flag = false; }
            } dontSaveWhileSetting(dontSave);
            events.setText(*arrayTesto[static_cast<std::size_t>(position)].text);
        }
        manageToolbar();
        return true;
    });
}

void RecentsManager::manageToolbar()
{
    Guarded("RecentsManager.manageToolbar", [&] {
        // Back stops before the oldest stored slot, so it shows at most eight
        // stored texts; Forward runs while a later slot or the live text lies
        // ahead. Counting from head keeps the rule the same when the stored
        // slots run past slot 9.
        const std::int32_t at = fromHead(position);
        const std::int32_t count = storedCount();
        setNavigation(at >= 2 && at <= count, at < count);
    });
}

void RecentsManager::setNavigation(bool back, bool forward)
{
    backEnabled = back;
    forwardEnabled = forward;
    events.navigationChanged(back, forward);
}
