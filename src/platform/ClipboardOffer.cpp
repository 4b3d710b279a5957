#include "platform/ClipboardOffer.h"

#include "errors/GuardedHandler.h"
#include "platform/Lifecycle.h"
#include "platform/X11Server.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QThread>

bool ClipboardOffer::HoldsText()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    const std::optional<std::string> display = SelectionReader::ProgramDisplay();
    if (!display || clipboard->ownsClipboard()) {
        // This process's own data, or the platform's list of what the
        // clipboard offers: no other program is asked.
        const QMimeData* data = clipboard->mimeData();
        return data && data->hasText();
    }
    // Made once, with the clipboard, and gone with it.
    static QPointer<ClipboardOffer> offer;
    if (!offer)
        offer = new ClipboardOffer(*clipboard, *display);
    return offer->known();
}

ClipboardOffer::ClipboardOffer(QClipboard& clipboard, std::string display)
    : QObject(&clipboard), display_(std::move(display))
{
    connect(&clipboard, &QClipboard::changed, this, [this, &clipboard](QClipboard::Mode mode) {
        if (mode != QClipboard::Clipboard)
            return;
        known_.reset();
        stale_ = true;
        // This program's own text is asked of Qt.
        if (!clipboard.ownsClipboard())
            GuardedHandler("ClipboardOffer.Changed", [this] { ask(); });
    });
    // A quit that goes ahead does not wait for the holder.
    connect(&Lifecycle::Program(), &Lifecycle::Changed, this, [this](Lifecycle::State now) {
        if (now >= Lifecycle::State::Quitting)
            stop();
    });
}

ClipboardOffer::~ClipboardOffer()
{
    stop();
}

bool ClipboardOffer::known()
{
    ask();
    if (known_)
        return *known_;
    // Until the holder answers: an empty clipboard is told by the X server
    // alone, and the Edit menu shows it as it will show it after the answer.
    return X11Server::SelectionHeld("CLIPBOARD");
}

void ClipboardOffer::ask()
{
    if (thread_ || !stale_ || Lifecycle::Program().QuitGoesAhead())
        return;
    stale_ = false;
    cancel_ = false;
    SelectionReader::Options options;
    options.cancel = &cancel_;
    options.deadline = kDeadline;
    thread_ = SelectionReader::OnThread(
        this,
        [this, options] {
            outcome_ = SelectionReader::OffersText(display_, SelectionReader::Which::Clipboard, options);
        },
        [this] { GuardedHandler("ClipboardOffer.Answered", [this] { answered(); }); });
}

void ClipboardOffer::answered()
{
    stop();
    // It changed hands while it was asked: the answer is of the holder
    // before.
    if (stale_) {
        ask();
        return;
    }
    if (outcome_ == SelectionReader::Outcome::Text)
        known_ = true;
    else if (outcome_ == SelectionReader::Outcome::NoText)
        known_ = false;
}

void ClipboardOffer::stop()
{
    SelectionReader::EndThread(thread_, cancel_);
}
