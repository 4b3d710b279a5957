#pragma once

#include <QWidget>

#include <functional>

// A window's content area. Its owner answers each change of its size after
// the control registry has moved the controls.
class ContentArea : public QWidget
{
public:
    using QWidget::QWidget;
    std::function<void()> resized;

protected:
    void resizeEvent(QResizeEvent* event) override;
};
