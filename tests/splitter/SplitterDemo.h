#pragma once

#include "platform/WindowControls.h"
#include "splitter/SmartSplitter.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

// The three bars of the program, each in a window laid out as its owner lays
// it out, with stand-ins for the owner's own controls: the document window
// (text area, bar, side panel with tabs, pages and lists), the command preset
// editor (action list, bar, filter catalogue; the bar attaches its
// neighbours) and the replace preset editor (action list, bar, entry fields).
class SplitterDemoWindow
{
public:
    enum class Kind { Document, CommandPresetEditor, ReplacePresetEditor };

    explicit SplitterDemoWindow(Kind kind);
    ~SplitterDemoWindow();
    SplitterDemoWindow(const SplitterDemoWindow&) = delete;
    SplitterDemoWindow& operator=(const SplitterDemoWindow&) = delete;

    // Shows the window, makes it the active one and lets its owner finish
    // setting the bar up, as the program does once a window is made.
    void Show();
    // Drags the bar with the mouse, from its middle to the given window x.
    void DragTo(int windowX);
    // The window's content area changes size; the owner answers as it does.
    void Resize(QSize size);
    // Lays the debug overlay over the window and puts the bar in debug mode.
    void ShowDebugOverlay();
    QImage Grab() const;

    QWidget* Control(const char* name) const;
    QRect Bounds(const char* name) const;

    Kind kind;
    std::unique_ptr<QWidget> frame;  // the window
    QWidget* root = nullptr;         // its content area
    WindowControls* controls = nullptr;
    SmartSplitter* bar = nullptr;

private:
    void BuildDocument();
    void BuildCommandPresetEditor();
    void BuildReplacePresetEditor();
    QWidget* Add(QWidget* widget, const char* name, ControlKind kind, QRect bounds, ControlLocks locks,
                 ControlTraits traits = {});
};
