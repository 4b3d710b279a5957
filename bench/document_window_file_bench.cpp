// Opening and saving a 100 MB text file in the real document window, beside a
// bare QPlainTextEdit::setPlainText of the same text and a bare QSaveFile
// write of the same bytes, in one run. Run a Release build offscreen:
//   QT_QPA_PLATFORM=offscreen build-release/bench/document_window_file_bench
// The window opens the file as the program does (MainWindow::OpenTextIn: the
// read, the encoding guess, the decode, the text put into the text area and
// the window's own handlers), and saves it as Save As does
// (MainWindow::SaveTextIn: the text read back out of the text area, the mark
// EF BB BF and an atomic write). Each open starts from an empty window; the
// peak memory of the process (VmHWM) is reported with the 100 MB text open.
#include "EngineTextGenerator.h"
#include "WindowBenchSupport.h"
#include "controls/UndoableTextArea.h"
#include "document/MainWindow.h"
#include "errors/QtTextConversion.h"
#include "platform/core/HeapPolicy.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QString>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

namespace {

constexpr std::size_t kFileBytes = 100u * 1024 * 1024;

std::filesystem::path Folder()
{
    static const std::filesystem::path folder = bench::MakeScratchFolder("sivlo-window-file-bench");
    return folder;
}

std::filesystem::path WriteFile(const char* name, const std::string& bytes)
{
    return bench::WriteFile(Folder(), name, bytes);
}

// 100 MB of UTF-8, without a mark.
const std::string& Utf8Text()
{
    static const std::string text = bench::MakeFileText(kFileBytes, '\n');
    return text;
}

const std::filesystem::path& Utf8File()
{
    static const auto file = WriteFile("utf8.txt", Utf8Text());
    return file;
}

// A text whose UTF-16 form (with its mark FF FE) is about 100 MB.
const QString& Utf16Text()
{
    static const QString text = [] {
        const std::string utf8 = bench::MakeFileText(kFileBytes / 2, '\n');
        return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    }();
    return text;
}

const std::filesystem::path& Utf16File()
{
    static const auto file = WriteFile("utf16.txt", bench::Utf16LeWithMark(Utf16Text()));
    return file;
}

double ProcessorSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

using bench::ResetPeak;
using bench::StatusMB;
using bench::Window;

// An empty window with an empty history, as a new window is, outside the
// timing.
void EmptyWindow(benchmark::State& state)
{
    state.PauseTiming();
    UndoableTextArea* field = Window()->MainFLD();
    field->SetText("");
    field->resetUndoActions();
    QApplication::processEvents();
    state.ResumeTiming();
}

void Open(benchmark::State& state, const std::filesystem::path& file)
{
    MainWindow* window = Window();
    const QString path = QString::fromStdString(file.string());
    double rise = 0, peak = 0, open = 0;
    bool peakReset = true;
    for (auto _ : state) {
        EmptyWindow(state);
        state.PauseTiming();
        peakReset = ResetPeak() && peakReset;
        const double before = StatusMB("VmRSS");
        state.ResumeTiming();
        if (!window->OpenTextIn(path)) state.SkipWithError("OpenTextIn failed");
        QApplication::processEvents();
        state.PauseTiming();
        peak = std::max(peak, StatusMB("VmHWM"));
        rise = std::max(rise, StatusMB("VmHWM") - before);
        open = StatusMB("VmRSS") - before;
        state.ResumeTiming();
    }
    state.counters["file_MB"] = double(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
    // The process's peak while the file was opened (the window and the test's
    // own copies of the texts included), what opening added to the resident
    // size at its peak, and what the open text keeps resident afterwards.
    state.counters["VmHWM_MB"] = peak;
    state.counters["peak_rise_MB"] = peakReset ? rise : -1;
    state.counters["kept_MB"] = open;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(std::filesystem::file_size(file)));
}

void BareSetPlainText(benchmark::State& state, const QString& text)
{
    QPlainTextEdit edit;
    edit.resize(530, 700);
    edit.show();
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        edit.clear();
        QApplication::processEvents();
        state.ResumeTiming();
        edit.setPlainText(text);
        QApplication::processEvents();
    }
}

// The first benchmark to run: the peak memory it reports is that of the
// program with the 100 MB text open (the test texts themselves included; the
// "before" figure holds them and the empty window).
void BM_WindowOpenUtf8(benchmark::State& state)
{
    Open(state, Utf8File());
}
BENCHMARK(BM_WindowOpenUtf8)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_BareSetPlainTextUtf8(benchmark::State& state)
{
    const QString text = Utf8ToQString(Utf8Text());
    BareSetPlainText(state, text);
}
BENCHMARK(BM_BareSetPlainTextUtf8)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_WindowOpenUtf16(benchmark::State& state)
{
    Open(state, Utf16File());
}
BENCHMARK(BM_WindowOpenUtf16)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_BareSetPlainTextUtf16(benchmark::State& state)
{
    BareSetPlainText(state, Utf16Text());
}
BENCHMARK(BM_BareSetPlainTextUtf16)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A line of 1, 10 or 50 MB opened into the window until it is shown: a hex
// dump, which has no break opportunity (argument unbroken 1), beside the
// English-like text of the same size as one line, words and spaces
// (unbroken 0). The text area lays either out in time in proportion to its
// length: the hex dump costs no more than twice the words.
const std::filesystem::path& LongLineFile(bool unbroken, int megabytes)
{
    static std::map<std::pair<bool, int>, std::filesystem::path> files;
    auto& file = files[{unbroken, megabytes}];
    if (file.empty()) {
        const std::size_t bytes = std::size_t(megabytes) * 1000 * 1000;
        const std::string name = std::string(unbroken ? "unbroken-" : "spaced-") + std::to_string(megabytes) + ".txt";
        file = WriteFile(name.c_str(), unbroken ? GenerateHexDumpLine(bytes) : GenerateOneLineText(bytes));
    }
    return file;
}

void BM_WindowOpenLongLine(benchmark::State& state)
{
    Open(state, LongLineFile(state.range(0) != 0, int(state.range(1))));
}
BENCHMARK(BM_WindowOpenLongLine)
    ->ArgNames({"unbroken", "MB"})
    ->Args({1, 1})->Args({0, 1})->Args({1, 10})->Args({0, 10})->Args({1, 50})->Args({0, 50})
    ->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Save As of the open 100 MB text, beside QSaveFile writing the same bytes
// (the mark and the text) from memory. Both end with the data on the disk.
// The window holding the 100 MB UTF-8 text.
MainWindow* WindowWithText()
{
    MainWindow* window = Window();
    UndoableTextArea* field = window->MainFLD();
    if (field->TextLength() == 0 || field->Text() != Utf8Text()) {
        field->SetText(Utf8Text());
        field->resetUndoActions();
        QApplication::processEvents();
    }
    return window;
}

void BM_WindowSave(benchmark::State& state)
{
    MainWindow* window = WindowWithText();
    const QString path = QString::fromStdString((Folder() / "saved.txt").string());
    for (auto _ : state) {
        if (!window->SaveTextIn(path)) state.SkipWithError("SaveTextIn failed");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(Utf8Text().size()));
}
BENCHMARK(BM_WindowSave)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The part of saving that reads the text back out of the text area as UTF-8.
void BM_WindowTextOut(benchmark::State& state)
{
    UndoableTextArea* field = WindowWithText()->MainFLD();
    for (auto _ : state) {
        const std::string text = field->Text();
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_WindowTextOut)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_BareQSaveFile(benchmark::State& state)
{
    bench::BareQSaveFile(state, Folder() / "qsaved.txt", Utf8Text());
}
BENCHMARK(BM_BareQSaveFile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    HeapPolicy::Apply();
    bench::UseSettingsHome(Folder() / "home", true);
    // The test files are written before the window exists.
    Utf8File();
    Utf16File();
    const int status = bench::RunInProgram(argc, argv, {}, [] {
        std::fprintf(stderr, "processor time of the whole run: %.2f s\n", ProcessorSeconds());
    });
    std::filesystem::remove_all(Folder());
    return status;
}
