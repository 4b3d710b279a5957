#pragma once

#include "controls/AutoSaveCloser.h"

#include <QCheckBox>

// A check box that remembers its value between runs under the key made of
// its name, "_" and its index: it reads the value when it is made, and stores
// it when its window closes. A click writes nothing by itself.
class AutoSavePropertyCheckBox : public QCheckBox, public AutoSaveControl
{
    Q_OBJECT
public:
    AutoSavePropertyCheckBox(const QString& name, int index, const QString& text = {}, QWidget* parent = nullptr);
    ~AutoSavePropertyCheckBox() override;

    int Index() const { return index_; }

    // Reads the stored value; a missing key or a value that is not a
    // Boolean leaves the box as it is. Then raises Open.
    void OpenValue();
    void Close() override;

    // The answer of a mouse-down: true takes the click from the box.
    virtual bool DoMouseDown();

signals:
    // The stored value has been applied.
    void Open();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    bool event(QEvent* e) override;

private:
    int index_;
};
