#pragma once

#include <QObject>
#include <QPalette>

class QWidget;

// Shows a text control's selection only while the control has the focus:
// without it the selection is drawn in the control's own colours. Owned by
// the control it watches.
class HideSelectionWhenUnfocused : public QObject
{
public:
    explicit HideSelectionWhenUnfocused(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Show(QWidget* control);
    void Hide(QWidget* control);

    QPalette shown_;
};
