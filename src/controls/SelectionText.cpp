/*
 * Reads the text of the clipboard or the PRIMARY selection for commands and hands it to them
 * through callbacks. Text held by this process, or by a platform clipboard without a display to
 * read from, is answered before Request returns. Otherwise one self-owned object per selection
 * reads on a thread, gathers later requests in its waiting list, and shows a busy cursor and then
 * progress. When the thread is done, the result is delivered to the waiters in order, unless a
 * quit is asking the user, in which case it is held until the lifecycle changes. Both ways out,
 * delivery and abandonment, free the selection's slot before any callback runs and then let the
 * object delete itself.
 */
#include "controls/SelectionText.h"

#include "controls/PlainMessage.h"
#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"
#include "platform/Inbox.h"

#include <QGuiApplication>
#include <QLocale>
#include <QMimeData>
#include <QProgressDialog>
#include <QThread>

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

namespace {

// The read under way for each selection.
QPointer<SelectionText>& Running(QClipboard::Mode mode)
{
    // A QPointer turns null when its object is destroyed, so a deleted read can't be mistaken for
    // one still under way.
    static QPointer<SelectionText> clipboard;
    static QPointer<SelectionText> selection;
    return mode == QClipboard::Selection ? selection : clipboard;
}

// One decimal, written the way the user's locale does: 1,572,864 bytes gives 1.5.
QString Megabytes(std::size_t bytes)
{
    return QLocale().toString(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

} // namespace

void SelectionText::Request(QClipboard::Mode mode, QObject* context, QWidget* near, Take take, NoText noText)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Holds noText by reference, so it may be called only before noText is moved into a waiter
    // further down.
    const auto nothing = [&noText](const QString& why) {
        if (noText)
            noText(why);
    };
    if (!clipboard) {
        nothing({});
        return;
    }
    // No window takes a text once the quit goes ahead.
    if (Lifecycle::Program().QuitGoesAhead()) {
        nothing(Inbox::QuitRefusal());
        return;
    }
    // A reference to the static slot itself: assigning to it below is what makes later requests
    // join this read.
    QPointer<SelectionText>& running = Running(mode);
    if (!running) {
        const std::optional<std::string> display = SelectionReader::ProgramDisplay();
        const bool ours = mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard();
        if (!display || ours) {
            // In this process, or a platform's own clipboard: at hand.
            const QMimeData* data =
                mode != QClipboard::Selection || clipboard->supportsSelection() ? clipboard->mimeData(mode) : nullptr;
            // The callback runs inside Request here, so a caller must be ready for its answer
            // before the call returns.
            if (data && data->hasText())
                take(QStringToUtf8(data->text()));
            else
                nothing({});
            return;
        }
        // The object has no parent and frees itself with deleteLater in deliver or abandon. Its
        // first waiter is queued before the thread starts, so no result can find the list empty.
        running = new SelectionText(mode, *display);
        running->waiting_.push_back({context, near, std::move(take), std::move(noText)});
        running->start();
        return;
    }
    // Also reached when the text has arrived but waits for a quit's answer, since the slot is
    // cleared only on delivery; such a request is served with the others.
    running->waiting_.push_back({context, near, std::move(take), std::move(noText)});
}

SelectionText::SelectionText(QClipboard::Mode mode, std::string display) : mode_(mode), display_(std::move(display))
{
    connect(&Lifecycle::Program(), &Lifecycle::Changed, this, [this](Lifecycle::State now) {
        GuardedHandler("SelectionText.Lifecycle", [&] { lifecycleChanged(now); });
    });
    tick_.setInterval(100);
    connect(&tick_, &QTimer::timeout, this, [this] {
        GuardedHandler("SelectionText.Progress", [this] { showProgress(); });
    });
}

SelectionText::~SelectionText()
{
    // The thread's work uses display_, result_, cancel_ and the counters, so it is ended before
    // those members go.
    stop();
    clearProgress();
}

void SelectionText::start()
{
    const SelectionReader::Which which =
        mode_ == QClipboard::Selection ? SelectionReader::Which::Primary : SelectionReader::Which::Clipboard;
    SelectionReader::Options options;
    options.cancel = &cancel_;
    options.deadline = deadline;
    // Only stores into atomics; the timer's showProgress picks the numbers up later, because
    // widgets may be touched only on the GUI thread.
    options.progress = [this](std::size_t received, std::size_t announced) {
        received_ = received;
        announced_ = announced;
    };
    // Set before the thread starts, so a read that ends without storing a result counts as failed.
    result_.outcome = SelectionReader::Outcome::Failed;
    // result_ has no lock: the first callback writes it, and deliver takes it only after the
    // second has run finished and the thread was stopped.
    thread_ = SelectionReader::OnThread(
        this, [this, which, options] { result_ = SelectionReader::Read(display_, which, options); },
        [this] { GuardedHandler("SelectionText.Arrived", [this] { finished(); }); });
    // Qt stacks override cursors, so each set needs exactly one restore; cursor_ remembers that
    // one is owed.
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    cursor_ = true;
    since_.start();
    tick_.start();
}

void SelectionText::showProgress()
{
    // Cancelled: the window Qt hid stays hidden until the read has ended.
    if (cancel_)
        return;
    if (!progress_) {
        if (since_.elapsed() < kProgressAfterMs)
            return;
        // A window of its own that does not take the keys: typing goes on
        // where it was. A tool window, so that it neither keeps the program
        // running nor ends it when it closes.
        auto* progress = new QProgressDialog();
        progress->setWindowFlag(Qt::Tool);
        progress->setAttribute(Qt::WA_ShowWithoutActivating);
        progress->setWindowTitle(mode_ == QClipboard::Selection ? tr("Selected Text") : tr("Clipboard"));
        // By default the dialog resets and hides itself when its value reaches the maximum, which
        // can happen before the result has been handed over.
        progress->setAutoClose(false);
        progress->setAutoReset(false);
        // The wait before showing is already kept by kProgressAfterMs, so the dialog's own delay
        // is turned off.
        progress->setMinimumDuration(0);
        // Only raises the flag the reader was given; the waiters hear of it through the usual
        // path, when the read ends and finished runs.
        connect(progress, &QProgressDialog::canceled, this, [this] { cancel_ = true; });
        progress_ = progress;
    }
    // Each counter is read once, so that the bar and the label show the same numbers while the
    // thread goes on counting.
    const std::size_t received = received_;
    const std::size_t announced = announced_;
    const bool clipboard = mode_ != QClipboard::Selection;
    // For 5 MB announced and 2 MB received, the range is 0 to 5120 and the value 2048. The smaller
    // of the two counts is used, so the value never passes the range.
    if (announced > 0) {
        // Counted in kilobytes, which an int holds.
        progress_->setRange(0, int(announced >> 10));
        progress_->setValue(int(std::min(received, announced) >> 10));
        progress_->setLabelText(clipboard ? tr("Reading the clipboard's text: %1 MB of %2 MB")
                                                .arg(Megabytes(received), Megabytes(announced))
                                          : tr("Reading the selected text: %1 MB of %2 MB")
                                                .arg(Megabytes(received), Megabytes(announced)));
    } else {
        // A range of 0 to 0 makes Qt show a busy bar, as no total is known.
        progress_->setRange(0, 0);
        progress_->setLabelText(clipboard ? tr("Reading the clipboard's text") : tr("Reading the selected text"));
    }
    if (!progress_->isVisible())
        progress_->show();
}

// May run twice for one read, from finished or abandon and again from the destructor: the QPointer
// is null after the delete, and cursor_ keeps the cursor from being restored twice.
void SelectionText::clearProgress()
{
    tick_.stop();
    delete progress_;
    if (cursor_) {
        QGuiApplication::restoreOverrideCursor();
        cursor_ = false;
    }
}

void SelectionText::finished()
{
    stop();
    clearProgress();
    arrived_ = true;
    // While a quit asks the user, no window takes a text: it waits for the
    // answer.
    if (!Lifecycle::Program().QuitBegun())
        deliver();
}

// Relies on the order of the states: Quitting and those after it end the read. Any other state but
// Asking means no question is open, so a text held back by finished goes out now.
void SelectionText::lifecycleChanged(Lifecycle::State now)
{
    if (now >= Lifecycle::State::Quitting)
        abandon(Inbox::QuitRefusal());
    else if (now != Lifecycle::State::Asking && arrived_)
        deliver();
}

void SelectionText::abandon(const QString& why)
{
    stop();
    clearProgress();
    if (Running(mode_) == this)
        Running(mode_) = nullptr;
    deleteLater();
    // The list is emptied before the first callback runs, so nothing a callback sets off can
    // answer the same waiter again.
    for (Waiter& waiter : std::exchange(waiting_, {})) {
        if (waiter.context && waiter.noText)
            GuardedHandler("SelectionText.Refused", [&] { waiter.noText(why); });
    }
}

void SelectionText::deliver()
{
    // Cleared first, so that a lifecycle change during a callback or an alert doesn't deliver a
    // second time.
    arrived_ = false;
    if (Running(mode_) == this)
        Running(mode_) = nullptr;
    deleteLater();
    // Waiters and result move into locals, and the helpers below are static: a callback or alert
    // may run for long, and none of them needs this object any more.
    std::vector<Waiter> waiting = std::exchange(waiting_, {});
    SelectionReader::Result result = std::move(result_);
    const bool clipboard = mode_ != QClipboard::Selection;
    QString message;
    QString reason;
    switch (result.outcome) {
    case SelectionReader::Outcome::Text:
        HandOut(waiting, result.text);
        return;
    case SelectionReader::Outcome::NoText:
        // The empty reason tells the command there was nothing to do, as opposed to a failure.
        Refuse(waiting, 0, {});
        return;
    case SelectionReader::Outcome::Cancelled:
        Refuse(waiting, 0, tr("The read was cancelled."));
        return;
    case SelectionReader::Outcome::NoMemory:
        message = tr("Out of memory");
        reason = clipboard ? tr("The clipboard's text takes more memory than the program can have now.")
                           : tr("The selected text takes more memory than the program can have now.");
        break;
    case SelectionReader::Outcome::TooLarge:
        message = clipboard ? tr("The clipboard's text could not be read.") : tr("The selected text could not be read.");
        reason = tr("It is larger than %1 MB, more than the program takes.")
                     .arg(QLocale().toString(qulonglong(SelectionReader::kMaxBytes >> 20)));
        break;
    case SelectionReader::Outcome::Stalled:
        message = clipboard ? tr("The clipboard's text could not be read.") : tr("The selected text could not be read.");
        reason = tr("The program that holds it stopped giving it.");
        break;
    case SelectionReader::Outcome::TooSlow:
        message = clipboard ? tr("The clipboard's text could not be read.") : tr("The selected text could not be read.");
        // Rounded up to whole seconds, so a deadline of 1,500 ms reads as 2 and one of 200 ms as
        // 1, not 0.
        reason = tr("The program that holds it did not give it whole within %1 seconds.")
                     .arg(QLocale().toString(qlonglong(std::chrono::ceil<std::chrono::seconds>(deadline).count())));
        break;
    case SelectionReader::Outcome::Failed:
        message = clipboard ? tr("The clipboard's text could not be read.") : tr("The selected text could not be read.");
        reason = tr("The program that holds it broke off, or the connection to the display failed.");
        break;
    }
    TellFailure(waiting, message, reason);
}

void SelectionText::Refuse(const std::vector<Waiter>& waiting, std::size_t from, const QString& why)
{
    for (std::size_t k = from; k < waiting.size(); ++k) {
        if (waiting[k].context && waiting[k].noText)
            GuardedHandler("SelectionText.Refused", [&] { waiting[k].noText(why); });
    }
}

void SelectionText::HandOut(std::vector<Waiter>& waiting, std::string& arrived)
{
    for (std::size_t k = 0; k < waiting.size(); ++k) {
        // A command before may have waited for the user, and the quit
        // gone ahead meanwhile.
        if (Lifecycle::Program().QuitGoesAhead()) {
            Refuse(waiting, k, Inbox::QuitRefusal());
            return;
        }
        Waiter& waiter = waiting[k];
        if (!waiter.context)
            continue;
        // Becomes true once take has returned or the lack of memory has been answered. If it is
        // still false after the guard, take did not finish, and the waiter gets its reason from
        // noText instead.
        bool took = false;
        GuardedHandler("SelectionText.Arrived", [&] {
            // The last one takes the text itself; a text of megabytes is
            // copied only for the requests before it, when there is
            // memory for the copy.
            std::string text;
            try {
                text = k + 1 == waiting.size() ? std::move(arrived) : arrived;
            } catch (const std::bad_alloc&) {
                ShowModalAlert(waiter.near, QMessageBox::Warning, tr("Out of memory"),
                               tr("There is not enough memory for another copy of the text. Nothing was "
                                  "changed."));
                if (waiter.noText)
                    waiter.noText(tr("There was not enough memory for the text."));
                took = true;
                return;
            }
            waiter.take(std::move(text));
            took = true;
        });
        if (!took && waiter.noText)
            waiter.noText(tr("The command failed."));
    }
}

void SelectionText::TellFailure(const std::vector<Waiter>& waiting, const QString& message, const QString& reason)
{
    // One alert for the read, over the window of the first command that
    // still waits, once every caller has its answer: none of them waits for
    // the user.
    QWidget* near = nullptr;
    // Kept apart from near, which may be null for a command that still lives. When no context is
    // left, the failure is only logged.
    bool anyone = false;
    for (const Waiter& waiter : waiting) {
        if (!waiter.context)
            continue;
        anyone = true;
        near = waiter.near;
        break;
    }
    Refuse(waiting, 0, message + QLatin1Char(' ') + reason);
    qWarning("Sivlo: %s %s", qPrintable(message), qPrintable(reason));
    if (anyone)
        ShowModalAlert(near, QMessageBox::Warning, message, reason + QLatin1Char(' ') + tr("Nothing was changed."));
}

// Called more than once for a read: by finished or abandon, and again by the destructor.
void SelectionText::stop()
{
    SelectionReader::EndThread(thread_, cancel_);
}
