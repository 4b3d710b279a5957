#include "controls/SelectionText.h"

#include "controls/PlainMessage.h"
#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QMimeData>
#include <QProgressDialog>
#include <QThread>

#include <algorithm>
#include <utility>

namespace {

// The read under way for each selection.
QPointer<SelectionText>& Running(QClipboard::Mode mode)
{
    static QPointer<SelectionText> clipboard;
    static QPointer<SelectionText> selection;
    return mode == QClipboard::Selection ? selection : clipboard;
}

QString Megabytes(std::size_t bytes)
{
    return QLocale().toString(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

} // namespace

void SelectionText::Request(QClipboard::Mode mode, QObject* context, QWidget* near, Take take)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    QPointer<SelectionText>& running = Running(mode);
    if (!running) {
        const std::optional<std::string> display = SelectionReader::ProgramDisplay();
        const bool ours = mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard();
        if (!display || ours) {
            // In this process, or a platform's own clipboard: at hand.
            const QMimeData* data = clipboard->mimeData(mode);
            if (data && data->hasText())
                take(QStringToUtf8(data->text()));
            return;
        }
        running = new SelectionText(mode, *display);
        running->waiting_.push_back({context, near, std::move(take)});
        running->start();
        return;
    }
    running->waiting_.push_back({context, near, std::move(take)});
}

SelectionText::SelectionText(QClipboard::Mode mode, std::string display)
    : QObject(QCoreApplication::instance()), mode_(mode), display_(std::move(display))
{
    // A quit does not wait for the holder.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { stop(); });
    tick_.setInterval(100);
    connect(&tick_, &QTimer::timeout, this, [this] {
        GuardedHandler("SelectionText.Progress", [this] { showProgress(); });
    });
}

SelectionText::~SelectionText()
{
    stop();
    delete progress_;
    if (cursor_)
        QGuiApplication::restoreOverrideCursor();
}

void SelectionText::start()
{
    const SelectionReader::Which which =
        mode_ == QClipboard::Selection ? SelectionReader::Which::Primary : SelectionReader::Which::Clipboard;
    thread_ = QThread::create([this, which] {
        SelectionReader::Options options;
        options.cancel = &cancel_;
        options.progress = [this](std::size_t received, std::size_t announced) {
            received_ = received;
            announced_ = announced;
        };
        result_ = SelectionReader::Read(display_, which, options);
    });
    connect(thread_, &QThread::finished, this, [this] {
        GuardedHandler("SelectionText.Arrived", [this] { finished(); });
    });
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    cursor_ = true;
    since_.start();
    tick_.start();
    thread_->start();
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
        progress->setAutoClose(false);
        progress->setAutoReset(false);
        progress->setMinimumDuration(0);
        connect(progress, &QProgressDialog::canceled, this, [this] { cancel_ = true; });
        progress_ = progress;
    }
    const std::size_t received = received_;
    const std::size_t announced = announced_;
    const bool clipboard = mode_ != QClipboard::Selection;
    if (announced > 0) {
        // Counted in kilobytes, which an int holds.
        progress_->setRange(0, int(announced >> 10));
        progress_->setValue(int(std::min(received, announced) >> 10));
        progress_->setLabelText(clipboard ? tr("Reading the clipboard's text: %1 MB of %2 MB")
                                                .arg(Megabytes(received), Megabytes(announced))
                                          : tr("Reading the selected text: %1 MB of %2 MB")
                                                .arg(Megabytes(received), Megabytes(announced)));
    } else {
        progress_->setRange(0, 0);
        progress_->setLabelText(clipboard ? tr("Reading the clipboard's text") : tr("Reading the selected text"));
    }
    if (!progress_->isVisible())
        progress_->show();
}

void SelectionText::finished()
{
    tick_.stop();
    delete progress_;
    if (cursor_) {
        QGuiApplication::restoreOverrideCursor();
        cursor_ = false;
    }
    if (Running(mode_) == this)
        Running(mode_) = nullptr;
    deleteLater();
    std::vector<Waiter> waiting = std::exchange(waiting_, {});
    SelectionReader::Result result = std::move(result_);
    const bool clipboard = mode_ != QClipboard::Selection;
    switch (result.outcome) {
    case SelectionReader::Outcome::Text:
        for (std::size_t k = 0; k < waiting.size(); ++k) {
            if (!waiting[k].context)
                continue;
            // The last one takes the text itself; a text of megabytes is
            // copied only for the requests before it.
            std::string text = k + 1 == waiting.size() ? std::move(result.text) : result.text;
            waiting[k].take(std::move(text));
        }
        return;
    case SelectionReader::Outcome::NoText:
    case SelectionReader::Outcome::Cancelled:
        return;
    case SelectionReader::Outcome::TooLarge:
    case SelectionReader::Outcome::Stalled:
    case SelectionReader::Outcome::Failed:
        break;
    }
    // One alert for the read, over the window of the first command that
    // still waits.
    QWidget* near = nullptr;
    bool anyone = false;
    for (const Waiter& waiter : waiting) {
        if (!waiter.context)
            continue;
        anyone = true;
        near = waiter.near;
        break;
    }
    if (!anyone)
        return;
    const QString message = clipboard ? tr("The clipboard's text could not be read.")
                                      : tr("The selected text could not be read.");
    QString reason;
    if (result.outcome == SelectionReader::Outcome::TooLarge)
        reason = tr("It is larger than %1 MB, more than the program takes.")
                     .arg(QLocale().toString(qulonglong(SelectionReader::kMaxBytes >> 20)));
    else if (result.outcome == SelectionReader::Outcome::Stalled)
        reason = tr("The program that holds it stopped giving it.");
    else
        reason = tr("The program that holds it broke off, or the connection to the display failed.");
    qWarning("Sivlo: %s %s", qPrintable(message), qPrintable(reason));
    ShowModalAlert(near, QMessageBox::Warning, message, reason + QLatin1Char(' ') + tr("Nothing was changed."));
}

void SelectionText::stop()
{
    if (!thread_)
        return;
    cancel_ = true;
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
}
