#include "controls/ProgressWork.h"

#include "controls/PlainMessage.h"
#include "engine/strings/WorkProgress.h"
#include "platform/Lifecycle.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include <future>

namespace ProgressWork {

namespace {

constexpr int kBarSteps = 1000;
// How often the window looks at the work: often enough for the bar to move
// smoothly and for the end to show at once.
constexpr std::chrono::milliseconds kLookEvery{50};

bool Ended(const std::future<void>& done)
{
    return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

int BarValue(const WorkProgress& progress)
{
    const std::uint64_t total = progress.Total();
    if (total == 0)
        return 0;
    const std::uint64_t done = std::min(progress.Done(), total);
    return static_cast<int>(done * kBarSteps / total);
}

// The progress window until the work ends, is cancelled, or a quit begins.
void ShowUntilEnded(QWidget* near, WorkProgress& progress, const Captions& captions, const std::future<void>& done)
{
    // On the heap and watched: a quit may close the window it stands over,
    // which takes it along.
    QPointer<QProgressDialog> window = new QProgressDialog(captions.label, captions.cancel, 0, kBarSteps,
                                                           ModalParent(near));
    window->setWindowTitle(captions.title);
    window->setWindowModality(Qt::ApplicationModal);
    window->setAutoClose(false);
    window->setAutoReset(false);
    window->setMinimumDuration(0);
    window->setValue(BarValue(progress));

    QEventLoop loop;
    // A stop leaves the loop at once: the work ends within moments, and no
    // click may start another command meanwhile.
    const auto stop = [&progress, &loop] {
        progress.RequestStop();
        loop.quit();
    };
    QObject::connect(window, &QProgressDialog::canceled, &loop, stop);
    QObject::connect(&Lifecycle::Program(), &Lifecycle::Changed, &loop, [stop] {
        if (Lifecycle::Program().QuitBegun())
            stop();
    });
    QTimer look;
    look.setInterval(kLookEvery);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (Ended(done))
            loop.quit();
        else if (window)
            window->setValue(BarValue(progress));
    });
    look.start();
    // The pointer shows what it points at: the window's Cancel button.
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    window->show();
    if (!Ended(done) && !Lifecycle::Program().QuitBegun())
        loop.exec();
    QGuiApplication::restoreOverrideCursor();
    delete window.data();
}

} // namespace

void Run(QWidget* near, WorkProgress& progress, const Captions& captions, const std::function<void()>& work)
{
    std::future<void> done = std::async(std::launch::async, work);
    if (done.wait_for(quietWait) != std::future_status::ready) {
        try {
            ShowUntilEnded(near, progress, captions, done);
        } catch (...) {
            // The work may not outlive what it was given.
            progress.RequestStop();
            done.wait();
            throw;
        }
    }
    done.get();
}

} // namespace ProgressWork
