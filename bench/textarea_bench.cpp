// Benchmarks of the document text area. Run a Release build:
//   build-release/bench/textarea_bench
#include "controls/SpellChecker.h"
#include "controls/UndoableTextArea.h"
#include "engine/strings/CodePoints.h"
#include "errors/QtTextConversion.h"
#include "platform/core/HeapPolicy.h"
#include "prefs/core/GlobalsSettings.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include <benchmark/benchmark.h>

#include <chrono>

#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Realistic text of about `bytes` bytes: words in English, accented Latin,
// CJK and emoji, lines of forty to ninety characters, mostly LF line ends
// with some CR LF.
std::string MakeText(std::size_t bytes, std::uint32_t seed = 1)
{
    static const char* words[] = {"the",   "quick",  "brown", "fox",  "jumps", "over",   "lazy",  "dog",
                                  "caf\xC3\xA9", "na\xC3\xAFve", "\xC3\xA9t\xC3\xA9", "\xC3\xBC" "ber",
                                  "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\xE4\xB8\xAD\xE6\x96\x87",
                                  "\xF0\x9F\x98\x80", "text",  "cleaning", "filter", "undo",  "line"};
    std::string text;
    text.reserve(bytes + 128);
    std::uint32_t r = seed;
    std::size_t lineStart = 0;
    while (text.size() < bytes) {
        r = r * 1103515245u + 12345u;
        text += words[(r >> 16) % std::size(words)];
        if (text.size() - lineStart > 40 + (r >> 8) % 50) {
            text += (r >> 4) % 10 == 0 ? "\r\n" : "\n";
            lineStart = text.size();
        } else {
            text += ' ';
        }
    }
    return text;
}

std::string Upper(const std::string& text)
{
    return QStringToUtf8(Utf8ToQString(text).toUpper());
}

long ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

void TypeKey(QWidget* widget, Qt::Key key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

std::unique_ptr<UndoableTextArea> MakeArea(const std::string& text)
{
    auto area = std::make_unique<UndoableTextArea>();
    area->resize(800, 600);
    area->show();
    area->SetText(text);
    area->resetUndoActions();
    QApplication::processEvents();
    return area;
}

// One typed character, then one Backspace, in the middle of the text, with the
// repaint that follows each key.
void BM_Keystroke(benchmark::State& state)
{
    Globals::MainWDUndoLevels = 40;
    auto area = MakeArea(MakeText(static_cast<std::size_t>(state.range(0))));
    area->SetSelStart(area->TextLength() / 2);
    area->setFocus();
    for (auto _ : state) {
        TypeKey(area.get(), Qt::Key_X, QStringLiteral("x"));
        TypeKey(area.get(), Qt::Key_Backspace, QStringLiteral("\b"));
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["textBytes"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_Keystroke)->Arg(10 * 1024)->Arg(10 * 1024 * 1024)->Unit(benchmark::kMicrosecond);

// A letter and a Backspace at the start of a wrapped paragraph of 600
// characters that holds misspelt words, with the repaint after each key:
// with the spelling marks on screen (1) and with no dictionary (0).
void BM_KeystrokeInMarkedParagraph(benchmark::State& state)
{
    const bool marks = state.range(0) != 0;
    if (marks && !SpellChecker::LoadDictionaryForTesting(QStringLiteral("/usr/share/hunspell/en_US.aff"),
                                                         QStringLiteral("/usr/share/hunspell/en_US.dic"))) {
        state.SkipWithError("no en_US dictionary installed");
        return;
    }
    if (!marks)
        SpellChecker::LoadDictionaryForTesting(QString(), QString());
    std::string paragraph;
    for (int word = 0; paragraph.size() < 600; ++word)
        paragraph += word % 8 == 3 ? "wrld " : "the quick brown ";
    std::string text;
    while (text.size() < 1000000)
        text += paragraph + "\n\n";
    Globals::MainWDUndoLevels = 40;
    auto area = MakeArea(text);
    auto* checker = new SpellChecker(area.get());
    checker->CheckNow();
    if (marks && checker->Underlined().isEmpty()) {
        state.SkipWithError("no marks on screen");
        return;
    }
    area->SetSelStart(0);
    area->setFocus();
    for (auto _ : state) {
        TypeKey(area.get(), Qt::Key_X, QStringLiteral("x"));
        QApplication::processEvents();
        TypeKey(area.get(), Qt::Key_Backspace, QStringLiteral("\b"));
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["marks"] = static_cast<double>(checker->Underlined().size());
    SpellChecker::LoadDictionaryForTesting(QString(), QString());
}
BENCHMARK(BM_KeystrokeInMarkedParagraph)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same keys without the repaint: the control's own handling of a key.
void BM_KeystrokeHandling(benchmark::State& state)
{
    Globals::MainWDUndoLevels = 40;
    auto area = MakeArea(MakeText(static_cast<std::size_t>(state.range(0))));
    area->SetSelStart(area->TextLength() / 2);
    area->setFocus();
    for (auto _ : state) {
        TypeKey(area.get(), Qt::Key_X, QStringLiteral("x"));
        TypeKey(area.get(), Qt::Key_Backspace, QStringLiteral("\b"));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_KeystrokeHandling)->Arg(10 * 1024)->Arg(10 * 1024 * 1024)->Unit(benchmark::kMicrosecond);

// The same keys in a bare QPlainTextEdit: what Qt itself costs.
void BM_KeystrokeBareWidget(benchmark::State& state)
{
    QPlainTextEdit edit;
    edit.resize(800, 600);
    edit.show();
    edit.setPlainText(Utf8ToQString(MakeText(static_cast<std::size_t>(state.range(0)))));
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(edit.document()->characterCount() / 2);
    edit.setTextCursor(cursor);
    edit.setFocus();
    QApplication::processEvents();
    for (auto _ : state) {
        TypeKey(&edit, Qt::Key_X, QStringLiteral("x"));
        TypeKey(&edit, Qt::Key_Backspace, QStringLiteral("\b"));
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_KeystrokeBareWidget)->Arg(10 * 1024)->Arg(10 * 1024 * 1024)->Unit(benchmark::kMicrosecond);

// The baseline: a bare text widget given the whole text, alternating between
// two versions of it.
void BM_SetPlainText(benchmark::State& state)
{
    const QString a = Utf8ToQString(MakeText(10 * 1024 * 1024));
    const QString b = a.toUpper();
    QPlainTextEdit edit;
    edit.resize(800, 600);
    edit.show();
    edit.setPlainText(a);
    QApplication::processEvents();
    bool flip = false;
    for (auto _ : state) {
        edit.setPlainText(flip ? a : b);
        QApplication::processEvents();
        flip = !flip;
    }
}
BENCHMARK(BM_SetPlainText)->Unit(benchmark::kMillisecond)->Iterations(6);

// The same whole-text change as one undoable change: recorded, then put in.
void BM_WholeTextChange(benchmark::State& state)
{
    Globals::MainWDUndoLevels = 40;
    const std::string a = MakeText(10 * 1024 * 1024);
    const std::string b = Upper(a);
    auto area = MakeArea(a);
    bool flip = false;
    for (auto _ : state) {
        const std::string& next = flip ? a : b;
        area->TextChanged(0, 0, area->TextLength(), CodePoints::Count(next), nullptr);
        {
            const UndoableTextArea::WorkingUnderTheHood guard(*area);
            area->SetText(next);
        }
        QApplication::processEvents();
        flip = !flip;
    }
}
BENCHMARK(BM_WholeTextChange)->Unit(benchmark::kMillisecond)->Iterations(6);

// Undo and redo of such a change, one per iteration.
void BM_UndoRedoWholeTextChange(benchmark::State& state)
{
    Globals::MainWDUndoLevels = 40;
    const std::string a = MakeText(10 * 1024 * 1024);
    const std::string b = Upper(a);
    auto area = MakeArea(a);
    area->TextChanged(0, 0, area->TextLength(), CodePoints::Count(b), nullptr);
    {
        const UndoableTextArea::WorkingUnderTheHood guard(*area);
        area->SetText(b);
    }
    for (auto _ : state) {
        area->MenuHandler(area->History().CanUndo() ? QStringLiteral("MenuEditUndo") : QStringLiteral("MenuEditRedo"));
        QApplication::processEvents();
    }
    if (area->Text() != a && area->Text() != b)
        state.SkipWithError("undo and redo did not give the texts back");
}
BENCHMARK(BM_UndoRedoWholeTextChange)->Unit(benchmark::kMillisecond)->Iterations(6);

// The three side by side in one loop, so that the load of the machine
// weighs on all of them alike: a bare setPlainText, the undoable change, and
// its undo and redo. Reports each one's mean time and the ratios.
void BM_SideBySide(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    Globals::MainWDUndoLevels = 40;
    const std::string a = MakeText(10 * 1024 * 1024);
    const std::string b = Upper(a);
    const QString qa = Utf8ToQString(a);
    const QString qb = Utf8ToQString(b);
    QPlainTextEdit bare;
    bare.resize(800, 600);
    bare.show();
    bare.setPlainText(qa);
    auto area = MakeArea(a);
    double plain = 0, change = 0, undoRedo = 0;
    bool flip = false;
    for (auto _ : state) {
        auto t0 = Clock::now();
        bare.setPlainText(flip ? qa : qb);
        QApplication::processEvents();
        auto t1 = Clock::now();
        const std::string& next = flip ? a : b;
        area->TextChanged(0, 0, area->TextLength(), CodePoints::Count(next), nullptr);
        {
            const UndoableTextArea::WorkingUnderTheHood guard(*area);
            area->SetText(next);
        }
        QApplication::processEvents();
        auto t2 = Clock::now();
        area->MenuHandler(QStringLiteral("MenuEditUndo"));
        QApplication::processEvents();
        area->MenuHandler(QStringLiteral("MenuEditRedo"));
        QApplication::processEvents();
        auto t3 = Clock::now();
        plain += std::chrono::duration<double, std::milli>(t1 - t0).count();
        change += std::chrono::duration<double, std::milli>(t2 - t1).count();
        undoRedo += std::chrono::duration<double, std::milli>(t3 - t2).count() / 2;
        flip = !flip;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["setPlainText_ms"] = plain / n;
    state.counters["change_ms"] = change / n;
    state.counters["undoOrRedo_ms"] = undoRedo / n;
    state.counters["change_ratio"] = change / plain;
    state.counters["undoRedo_ratio"] = undoRedo / plain;
    if (area->Text() != (flip ? b : a))
        state.SkipWithError("the text did not come back");
}
BENCHMARK(BM_SideBySide)->Unit(benchmark::kMillisecond)->Iterations(8);

// Memory of forty whole-text changes on a 10 MB text: changes that touch the
// whole text (upper and lower case in turn), and changes of one word in the
// middle, whose records keep only that word.
void BM_MemoryOfFortyChanges(benchmark::State& state)
{
    Globals::MainWDUndoLevels = 40;
    const bool wholeText = state.range(0) == 1;
    const std::string a = MakeText(10 * 1024 * 1024);
    const std::string b = Upper(a);
    for (auto _ : state) {
        auto area = MakeArea(a);
        const long before = ResidentBytes();
        std::string local = a;
        for (int i = 0; i < 40; ++i) {
            std::string next;
            if (wholeText) {
                next = i % 2 == 0 ? b : a;
            } else {
                // One ASCII character near the middle.
                std::size_t at = local.size() / 2;
                while (static_cast<unsigned char>(local[at]) >= 0x80 || local[at] == '\r' || local[at] == '\n')
                    ++at;
                local[at] = i % 2 == 0 ? '#' : '%';
                next = local;
            }
            area->TextChanged(0, 0, area->TextLength(), CodePoints::Count(next), nullptr);
            const UndoableTextArea::WorkingUnderTheHood guard(*area);
            area->SetText(next);
        }
        state.counters["recordBytes"] = static_cast<double>(area->History().StoredTextBytes());
        state.counters["residentGrowth"] = static_cast<double>(ResidentBytes() - before);
        state.counters["records"] = static_cast<double>(area->History().Actions().size());
    }
}
BENCHMARK(BM_MemoryOfFortyChanges)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    HeapPolicy::Apply();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
