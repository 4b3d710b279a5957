// What follows the document window's text: the statistics of its changes
// and selection, and the hint shown over an empty text.

#include "document/MainWindow.h"

#include "controls/UndoableTextArea.h"
#include "document/KeptSessionText.h"
#include "errors/GuardedHandler.h"
#include "panels/StatWD.h"
#include "platform/WindowControls.h"
#include "platform/WindowShowing.h"
#include "prefs/core/GlobalsSettings.h"

#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

const QColor kHintGrey(0x99, 0x99, 0x99);

} // namespace

// ---- Statistics -------------------------------------------------------------

void MainWindow::MainFLD_TextChange()
{
    GuardedHandler("MainWindow.MainFLD.TextChange", [this] {
        // A text of the window's own may take the place of a kept one.
        if (kept_)
            kept_->TextChanged();
        manageDragPasteTextMessage();
        const bool wholeTextNew = std::exchange(wholeTextNew_, false);
        if (!Globals::isStatVisible)
            return;
        // The 400 ms wait is for typing, which goes on: a whole new text (a
        // filter's result, its undo) is one command, and its count starts at
        // once, on the count's threads while the text is drawn, rather than
        // keeping the program busy 400 ms after the text showed. A text
        // counted before (an undo of a whole-text change) has its figures
        // there already.
        if (wholeTextNew || StatWD::HasFiguresOf(mainField_)) {
            statsTimer_->stop();
            UpdateStatsTimer_Action();
            return;
        }
        statsTimer_->start();
    });
}

void MainWindow::MainFLD_SelChange()
{
    GuardedHandler("MainWindow.MainFLD.SelChange", [this] {
        // A selection the user or the window changes forgets the match that
        // Find selected last, and restarts the caret's reading time.
        search_->forgetMatch();
        StatWD::SelectionChangedIn(mainField_);
        // Undo back to before the change that took the place of a kept
        // text: the window keeps it again, and one that can be shown goes in
        // once the Undo is over.
        if (kept_ && kept_->SelectionChanged() && isVisible())
            QTimer::singleShot(0, this, [this] {
                GuardedHandler("MainWindow.MainFLD.SelChange", [this] { PutKeptTextIn(); });
            });
    });
}

void MainWindow::UpdateStatsTimer_Action()
{
    GuardedHandler("MainWindow.UpdateStatsTimer.Action", [this] {
        // Only an open window is brought up to date: a timer never makes one.
        StatWD* stats = StatWD::Existing();
        if (!Globals::isStatVisible || !stats)
            return;
        if (!stats->theMainField())
            stats->SetMainField(mainField_);
        stats->UpdateStatsThreaded();
    });
}

void MainWindow::ShowHideStatWD()
{
    GuardedHandler("MainWindow.ShowHideStatWD", [this] { ToggleStatistics(mainField_); });
}

void MainWindow::ToggleStatistics(UndoableTextArea* field)
{
    if (StatWD* open = StatWD::Existing(); open && Globals::isStatVisible) {
        // Its own closing clears Globals::isStatVisible.
        open->close();
        return;
    }
    StatWD* stats = StatWD::Shared();
    Globals::isStatVisible = true;
    stats->SetMainField(field);
    if (field)
        stats->UpdateStatsThreaded();
    else
        stats->ClearStats();
    WindowShowing::ShowRaised(stats);
}

// ---- The hint over an empty text --------------------------------------------

void MainWindow::text_Open()
{
    GuardedHandler("MainWindow.text().Open", [this] {
        QPalette p = hint_->palette();
        p.setColor(QPalette::WindowText, kHintGrey);
        hint_->setPalette(p);
    });
}

void MainWindow::manageDragPasteTextMessage()
{
    GuardedHandler("MainWindow.manageDragPasteTextMessage", [this] {
        if (mainField_->TextLength() != 0) {
            if (!hint_->isHidden())
                hint_->hide();
            return;
        }
        // Measured in the label's own font, so that the whole hint shows.
        const int measured = hint_->fontMetrics().horizontalAdvance(hint_->text()) + 2;
        if (hint_->isHidden()) {
            hint_->show();
            lists_->ForgetMarks();
        }
        const QRect field = controls_->Bounds(mainField_);
        QRect label = controls_->Bounds(hint_);
        if (measured != label.width())
            label.setWidth(std::min(field.width() - 20, measured));
        label.moveLeft((field.width() - 16 - label.width()) / 2 + field.left());
        label.moveTop((field.height() - label.height()) / 2 + field.top() - 100);
        controls_->SetBounds(hint_, label);
    });
}
