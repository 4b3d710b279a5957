#pragma once

#include <QObject>
#include <QPalette>

class QWidget;

// Shows a text control's selection only while the control has the focus
// (and, as chosen, while another window is active): otherwise the selection
// is drawn in the control's own colours. Owned by the control it watches.
class HideSelectionWhenUnfocused : public QObject
{
public:
    // What the selection does while another window is active.
    enum class InactiveWindow
    {
        // Hidden, as whenever the control has no focus.
        Hides,
        // Shown in the inactive selection colours: hidden only while another
        // control of the active window has the focus. A document's text
        // keeps showing a match that another window (Find & Replace)
        // selected in it.
        Shows,
    };

    explicit HideSelectionWhenUnfocused(QWidget* control, InactiveWindow inactive = InactiveWindow::Hides);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Show(QWidget* control);
    void Hide(QWidget* control);

    QPalette shown_;
    InactiveWindow inactive_;
};
