// Writes the pictures of the three bars of the program: each window at rest
// and with its bar dragged to either end, and the document window after it
// grew (the two preset editors are fixed in size).
//
//     splitter_demo OUTPUT_FOLDER
#include "SplitterDemo.h"

#include "app/AppIdentity.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <functional>

// Crosses each window kind with a list of states and saves one PNG per combination: five for the
// document window and four for each preset editor. Every combination gets a freshly built window,
// so a drag never carries over into the next picture. The window is shown, acted on or resized,
// then grabbed and saved under a name made of both table entries. A failed save is reported and
// counted without stopping the run, and turns the exit code into 1.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    SetUpApplicationIdentity();
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);

    struct Configuration {
        const char* name;
        SplitterDemoWindow::Kind kind;
        QSize grown;  // empty: the window cannot be resized
    };
    const Configuration configurations[] = {
        {"document", SplitterDemoWindow::Kind::Document, QSize(1200, 820)},
        {"command-preset-editor", SplitterDemoWindow::Kind::CommandPresetEditor, QSize()},
        {"replace-preset-editor", SplitterDemoWindow::Kind::ReplacePresetEditor, QSize()},
    };
    struct State {
        const char* name;
        std::function<void(SplitterDemoWindow&)> act;
    };
    const State states[] = {
        {"rest", [](SplitterDemoWindow&) {}},
        {"dragged-min", [](SplitterDemoWindow& w) { w.DragTo(0); }},
        {"dragged-max", [](SplitterDemoWindow& w) { w.DragTo(w.root->width()); }},
        {"resized", {}},
        {"debug-overlay",
         [](SplitterDemoWindow& w) {
             w.ShowDebugOverlay();
             w.DragTo(w.controls->Bounds(w.bar).left() - 60);
         }},
    };
    int failures = 0;
    for (const Configuration& configuration : configurations) {
        for (const State& state : states) {
            // An empty action marks the resize state; QSize() is -1 by -1 and counts as empty, so
            // the preset editors skip it.
            if (!state.act && configuration.grown.isEmpty())
                continue;
            SplitterDemoWindow window(configuration.kind);
            window.Show();
            if (state.act)
                state.act(window);
            else
                window.Resize(configuration.grown);
            // The three-value arg() replaces in one pass, so a folder name that contains %2 stays
            // as it is.
            const QString path = QStringLiteral("%1/splitter-%2-%3.png")
                                     .arg(folder, QString::fromLatin1(configuration.name),
                                          QString::fromLatin1(state.name));
            if (!window.Grab().save(path)) {
                std::fprintf(stderr, "could not write %s\n", qPrintable(path));
                ++failures;
            } else {
                std::printf("%s: bar at %d\n", qPrintable(path), window.bar->position());
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
