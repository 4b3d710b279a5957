// The bar's side of the debug overlay.
#include "splitter/SmartSplitter.h"

#include "splitter/CanvasSmartSplitterDebugger.h"
#include "errors/core/Guarded.h"
#include "errors/core/RuntimeException.h"

// Switches the debug overlay by finding the first debugger canvas in the window and keeping a
// pointer to it, through which refreshDebugCanvas() then marks the bar and its limits. Without a
// canvas the mode falls back to off after a message.
void SmartSplitter::setDebug(bool value)
{
    Guarded("SmartSplitter.setDebug", [&] {
        initializeSmartSplitter();
        Debug = value;
        if (!value) {
            if (debugCanvas) {
                debugCanvas->debug = false;
                // This refresh must come before the pointer is dropped, since refreshDebugCanvas()
                // returns at once without a canvas.
                refreshDebugCanvas(true);
                debugCanvas = nullptr;
            }
        } else {
            WindowControls& list = requireWindow();
            for (int i = 0; i < list.ControlCount(); ++i) {
                if (auto* canvas = qobject_cast<CanvasSmartSplitterDebugger*>(list.Control(i))) {
                    debugCanvas = canvas;
                    canvas->debug = true;
                    break;
                }
            }
            if (!debugCanvas) {
                showMessage(this, QStringLiteral("SmartSplitter '") + objectName()
                                      + QStringLiteral("' needs a CanvasSmartSplitterDebugger to be present in "
                                                       "the window for debug mode to work."));
                Debug = false;
            }
        }
        refreshDebugCanvas(true);
    });
}

void SmartSplitter::refreshDebugCanvas(bool clear)
{
    Guarded("SmartSplitter.refreshDebugCanvas", [&] {
        if (!debugCanvas)
            return;
        // Without clearing, the new marks are added to those made before, which behave() relies on
        // to keep the control marks from its layout.
        if (clear)
            debugCanvas->clearP();
        debugCanvas->markSplitter(this, MinLimit, MaxLimit, isVertical);
        debugCanvas->update();
    });
}
