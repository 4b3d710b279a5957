#pragma once

// What the benchmarks of the real document window share: the program started
// with its settings in a fresh folder, one document window, its test text,
// and a key typed the way the user types it.

#include "FileBenchSupport.h"
#include "app/AppIdentity.h"
#include "app/MainApp.h"
#include "controls/UndoableTextArea.h"
#include "document/MainWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>

namespace bench {

// A text of about `bytes` bytes: short words in English, accented Latin, CJK
// and emoji, lines of forty to ninety characters with line feeds. The same
// size always gives the same text.
inline std::string MakeText(std::size_t bytes)
{
    static const char* words[] = {"the", "quick", "brown", "fox", "caf\xC3\xA9", "\xC3\xA9t\xC3\xA9",
                                  "\xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x98\x80", "text", "line"};
    std::string text;
    text.reserve(bytes + 64);
    std::uint32_t r = 1;
    std::size_t lineStart = 0;
    while (text.size() < bytes) {
        r = r * 1103515245u + 12345u;
        text += words[(r >> 16) % std::size(words)];
        if (text.size() - lineStart > 40 + (r >> 8) % 50) {
            text += '\n';
            lineStart = text.size();
        } else {
            text += ' ';
        }
    }
    return text;
}

// The one document window every benchmark of a run works in, made and shown
// on first use.
inline MainWindow* Window()
{
    static MainWindow* window = [] {
        App()->CreateNewDocument();
        MainWindow* w = App()->vettoreFinestre.back();
        w->show();
        QApplication::processEvents();
        return w;
    }();
    return window;
}

// A key pressed and released in the text area, up to the repaint the user
// waits for.
inline void TypeKey(UndoableTextArea* field, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(field, &release);
    field->viewport()->repaint();
}

// The process's high-water mark (VmHWM) or current resident size (VmRSS),
// in MB.
inline double StatusMB(const char* key)
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    char line[256];
    double kb = 0;
    const std::size_t keyLength = std::strlen(key);
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, key, keyLength) == 0 && line[keyLength] == ':') {
            kb = std::strtod(line + keyLength + 1, nullptr);
            break;
        }
    std::fclose(status);
    return kb / 1024.0;
}

// Resets the process's high-water mark to its present size (Linux 4.0 on).
inline bool ResetPeak()
{
    std::FILE* refs = std::fopen("/proc/self/clear_refs", "w");
    if (!refs) return false;
    const bool done = std::fputs("5", refs) >= 0;
    return std::fclose(refs) == 0 && done;
}

// The program reads and writes its settings, presets and session: pointed at
// `home`, a benchmark neither reads nor changes the user's. Offscreen unless
// the run names a platform, when `offscreen` asks for it.
inline void UseSettingsHome(const std::filesystem::path& home, bool offscreen)
{
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    if (offscreen && !std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// Starts the program, runs the benchmarks the command line names and quits.
// `prepare` runs once the program has started, `finish` after the last
// benchmark, while the program still runs.
inline int RunInProgram(int argc, char** argv, const std::function<void()>& prepare = {},
                        const std::function<void()>& finish = {})
{
    MainApp app(argc, argv);
    SetUpApplicationIdentity();
    app._Startup();
    if (prepare) prepare();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (finish) finish();
    app.DoQuit();
    return 0;
}

} // namespace bench
