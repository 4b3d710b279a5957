// Benchmarks of the real document window on large texts. Run a Release
// build under a display (or QT_QPA_PLATFORM=offscreen):
//   build-release/bench/window_bench
// A filter on the whole text plus its undo is set beside a bare
// QPlainTextEdit::setPlainText of the same text; a keystroke (key event to
// repaint) on 10 and 100 MB beside the same on 10 KB, with the used marks and the
// history live; Find Next from the start to a match at the very end; quick
// replace's Apply and the Find & Replace window's Replace All, each with its
// undo, beside the same bare setPlainText; the memory a whole-text filter,
// its undo and its redo keep; the memory kept after a Find and a key; the
// longest stall of the window's thread while the text stays quiet after a
// resize. Each on 10 and 100 MB.
#include "WindowBenchSupport.h"
#include "controls/AutoSaveEditField.h"
#include "controls/FilterSelector.h"
#include "controls/FilterSelectorElement.h"
#include "controls/FilterSelectorSection.h"
#include "controls/UndoableTextArea.h"
#include "document/MainWindow.h"
#include "errors/QtTextConversion.h"
#include "panels/FindWindow.h"
#include "platform/core/HeapPolicy.h"
#include "prefs/core/GlobalsSettings.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {

using bench::MakeText;
using bench::Window;

void Click(MainWindow* window, const QString& name)
{
    FilterSelector* list = window->CommandsFilterSelector();
    for (const auto& section : list->getSections())
        for (const auto& element : section->getElements())
            if (element->getText() == name) {
                QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(20, element->getLastY() + element->getHeight() / 2));
                return;
            }
}

void BM_WindowFilterAndUndo(benchmark::State& state)
{
    MainWindow* window = Window();
    UndoableTextArea* field = window->MainFLD();
    field->SetText(MakeText(std::size_t(state.range(0))));
    field->resetUndoActions();
    QApplication::processEvents();
    const std::string original = field->Text();
    // Two filters in turn, so that no click makes the text an undo left
    // behind (the window would bring that text's document back).
    bool upper = false;
    for (auto _ : state) {
        upper = !upper;
        Click(window, upper ? QStringLiteral("UPPERCASE") : QStringLiteral("lowercase"));
        field->MenuHandler(QStringLiteral("MenuEditUndo"));
        QApplication::processEvents();
    }
    if (field->Text() != original)
        state.SkipWithError("the undo did not bring the text back");
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WindowFilterAndUndo)->Arg(10 << 20)->Arg(100 << 20)->Unit(benchmark::kMillisecond)->Iterations(3);

// The memory of UPPERCASE clicked on the whole text, its undo and its redo:
// the rise of the process's peak over the resident size before the click,
// and what stays resident after the undo, after the quiet moment that
// follows it (the redo then fills a document again) and after the redo,
// each once the heap has given its freed memory back (as the program's
// keeper does after a quiet second), in MB and as a multiple of the text.
void BM_WindowFilterUndoRedoMemory(benchmark::State& state)
{
    MainWindow* window = Window();
    UndoableTextArea* field = window->MainFLD();
    field->SetText(MakeText(std::size_t(state.range(0))));
    // A small edit drops the document kept from the benchmarks before.
    field->ReplaceAsOneStep(0, 1, field->TextMid(0, 1));
    field->resetUndoActions();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    const double text = double(state.range(0)) / (1 << 20);
    double peak = 0, afterUndo = 0, afterQuiet = 0, afterRedo = 0, before = 0;
    for (auto _ : state) {
        HeapPolicy::ReturnFreeMemory();
        before = bench::StatusMB("VmRSS");
        bench::ResetPeak();
        Click(window, QStringLiteral("UPPERCASE"));
        QApplication::processEvents();
        peak = bench::StatusMB("VmHWM") - before;
        field->MenuHandler(QStringLiteral("MenuEditUndo"));
        QApplication::processEvents();
        HeapPolicy::ReturnFreeMemory();
        afterUndo = bench::StatusMB("VmRSS") - before;
        // The quiet moment after the undo: the spare and the layouts Qt made
        // for every line of the document shown again go.
        field->Quiet().Settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        HeapPolicy::ReturnFreeMemory();
        afterQuiet = bench::StatusMB("VmRSS") - before;
        field->MenuHandler(QStringLiteral("MenuEditRedo"));
        QApplication::processEvents();
        HeapPolicy::ReturnFreeMemory();
        afterRedo = bench::StatusMB("VmRSS") - before;
        field->MenuHandler(QStringLiteral("MenuEditUndo"));
        QApplication::processEvents();
    }
    state.counters["before_MB"] = before;
    state.counters["peak_rise_MB"] = peak;
    state.counters["peak_rise_x_text"] = peak / text;
    state.counters["after_undo_MB"] = afterUndo;
    state.counters["after_undo_quiet_MB"] = afterQuiet;
    state.counters["after_redo_MB"] = afterRedo;
}
BENCHMARK(BM_WindowFilterUndoRedoMemory)->Arg(10 << 20)->Arg(100 << 20)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BareSetPlainText(benchmark::State& state)
{
    QPlainTextEdit edit;
    edit.resize(530, 700);
    edit.show();
    const QString text = Utf8ToQString(MakeText(std::size_t(state.range(0))));
    for (auto _ : state) {
        edit.setPlainText(text);
        QApplication::processEvents();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BareSetPlainText)->Arg(10 << 20)->Arg(100 << 20)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WindowQuickReplaceApply(benchmark::State& state)
{
    MainWindow* window = Window();
    UndoableTextArea* field = window->MainFLD();
    field->SetText(MakeText(std::size_t(state.range(0))));
    field->resetUndoActions();
    window->QuickReplace().ChangeFromFLD(0)->SetText("quick");
    window->QuickReplace().ChangeToFLD(0)->SetText("slow");
    const std::string original = field->Text();
    // Two replacements in turn, so that no Apply makes the text an undo left
    // behind (the window would bring that text's document back).
    bool slow = false;
    for (auto _ : state) {
        state.PauseTiming();
        slow = !slow;
        window->QuickReplace().ChangeToFLD(0)->SetText(slow ? "slow" : "sluggish");
        state.ResumeTiming();
        window->QuickReplace().ChangeApplyBTN_Action(0);
        field->MenuHandler(QStringLiteral("MenuEditUndo"));
        QApplication::processEvents();
    }
    if (field->Text() != original)
        state.SkipWithError("the undo did not bring the text back");
}
BENCHMARK(BM_WindowQuickReplaceApply)->Arg(10 << 20)->Arg(100 << 20)->Unit(benchmark::kMillisecond)->Iterations(3);

// The Find & Replace window's Replace All on the whole text ("quick" ->
// "slow"), pressed as the user presses it, then undone.
void BM_WindowReplaceAllAndUndo(benchmark::State& state)
{
    MainWindow* window = Window();
    UndoableTextArea* field = window->MainFLD();
    field->SetText(MakeText(std::size_t(state.range(0))));
    field->resetUndoActions();
    MainWindow::FrontWindow() = window;
    FindWindow* panel = FindWindow::Shared();
    FindFields fields;
    fields.find = "quick";
    fields.replacement = "slow";
    panel->ShowFields(fields);
    panel->EntireTextRADIO->setChecked(true);
    QApplication::processEvents();
    const std::string original = field->Text();
    // Two replacements in turn, as for quick replace above.
    for (auto _ : state) {
        state.PauseTiming();
        fields.replacement = fields.replacement == "slow" ? "sluggish" : "slow";
        panel->ShowFields(fields);
        state.ResumeTiming();
        panel->ReplaceAllBTN->click();
        field->MenuHandler(QStringLiteral("MenuEditUndo"));
        QApplication::processEvents();
    }
    if (field->Text() != original || field->History().RedoActions().size() != 1)
        state.SkipWithError("Replace All and its undo did not bring the text back");
    panel->close();
}
BENCHMARK(BM_WindowReplaceAllAndUndo)->Arg(10 << 20)->Arg(100 << 20)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WindowFindNextToTheEnd(benchmark::State& state)
{
    MainWindow* window = Window();
    UndoableTextArea* field = window->MainFLD();
    field->SetText(MakeText(std::size_t(state.range(0))) + "needle");
    field->resetUndoActions();
    window->Searching().initSearch("needle", "", false, false, false);
    for (auto _ : state) {
        field->SetSelStart(0);
        window->Searching().findNext(true);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_WindowFindNextToTheEnd)->Arg(10 << 20)->Arg(100 << 20)->Unit(benchmark::kMillisecond);

// A key typed in the middle of the text, from the key event to the repaint,
// after two filter clicks (used marks live, history holding texts).
void BM_WindowKeystroke(benchmark::State& state)
{
    MainWindow* window = Window();
    UndoableTextArea* field = window->MainFLD();
    field->SetText(MakeText(std::size_t(state.range(0))));
    field->resetUndoActions();
    Click(window, QStringLiteral("Fix spaces"));
    Click(window, QStringLiteral("UPPERCASE"));
    field->setFocus();
    field->SetSelStart(field->TextLength() / 2);
    QApplication::processEvents();
    for (auto _ : state) {
        bench::TypeKey(field, Qt::Key_A, QStringLiteral("a"));
    }
}
BENCHMARK(BM_WindowKeystroke)->Arg(10 << 10)->Arg(10 << 20)->Arg(100 << 20)->Unit(benchmark::kMicrosecond);

// Find once on the whole text (which makes the text's UTF-8, shared), then a
// key typed, the Statistics window closed: the resident memory then, over
// the resident before the Find, once the heap has given back what was freed.
// Nothing reads that UTF-8 after the key, so nothing should keep it.
void BM_WindowFindThenTypeMemory(benchmark::State& state)
{
    MainWindow* window = Window();
    UndoableTextArea* field = window->MainFLD();
    field->SetText(MakeText(std::size_t(state.range(0))));
    field->resetUndoActions();
    // A small edit drops the document kept from the benchmarks before.
    field->ReplaceAsOneStep(0, 1, field->TextMid(0, 1));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    double before = 0, after = 0;
    for (auto _ : state) {
        HeapPolicy::ReturnFreeMemory();
        before = bench::StatusMB("VmRSS");
        window->Searching().initSearch("brown fox", "", false, false, false);
        field->SetSelStart(0);
        window->Searching().findNext(true);
        field->setFocus();
        bench::TypeKey(field, Qt::Key_A, QStringLiteral("a"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        HeapPolicy::ReturnFreeMemory();
        after = bench::StatusMB("VmRSS");
    }
    state.counters["before_MB"] = before;
    state.counters["kept_MB"] = after - before;
}
BENCHMARK(BM_WindowFindThenTypeMemory)->Arg(10 << 20)->Arg(100 << 20)->Unit(benchmark::kMillisecond)->Iterations(1);

// The longest time the window's thread is held while the text stays quiet
// after a resize (which gave every line a layout): the quiet moment comes and
// drops those layouts. A timer asks for the thread every millisecond; the
// longest gap between two of its turns is how long a key pressed then would
// wait. Also the resident memory the drop gives back.
void BM_WindowQuietMomentStall(benchmark::State& state)
{
    MainWindow* window = Window();
    UndoableTextArea* field = window->MainFLD();
    field->SetText(MakeText(std::size_t(state.range(0))));
    field->resetUndoActions();
    QApplication::processEvents();
    double longest = 0, given = 0;
    int wider = 1;
    for (auto _ : state) {
        wider = -wider;
        field->resize(field->width() + 10 * wider, field->height());
        QApplication::processEvents();
        HeapPolicy::ReturnFreeMemory();
        const double laidOut = bench::StatusMB("VmRSS");
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0, gap = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            gap = std::max(gap, now - last);
            last = now;
        });
        tick.start();
        // The moment comes 2 s after the resize; its work is over well
        // before 3 s.
        while (clock.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        tick.stop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        HeapPolicy::ReturnFreeMemory();
        longest = std::max(longest, double(gap) / 1e6);
        given = laidOut - bench::StatusMB("VmRSS");
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["given_back_MB"] = given;
}
BENCHMARK(BM_WindowQuietMomentStall)->Arg(10 << 20)->Arg(100 << 20)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    HeapPolicy::Apply();
    const bench::ScratchFolder home("sivlo-window-bench");
    bench::UseSettingsHome(home.Path(), false);
    // The settings are not read here: the undo steps kept are the first-run
    // value, so that every undo below really runs.
    return bench::RunInProgram(argc, argv, [] { Globals::MainWDUndoLevels = 40; });
}
