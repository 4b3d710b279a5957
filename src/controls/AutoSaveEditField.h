#pragma once

#include "controls/AutoSaveCloser.h"
#include "controls/SelectAllTextArea.h"

// A text area that remembers its text between runs under the key made of
// its name, "_" and its index: it reads the text when it is made, and stores
// it, line ends and all, when its window closes.
class AutoSaveEditField : public SelectAllTextArea, public AutoSaveControl
{
    Q_OBJECT
public:
    AutoSaveEditField(const QString& name, int index, QWidget* parent = nullptr);
    ~AutoSaveEditField() override;

    int Index() const { return index_; }

    // Reads the stored text; a missing key or a value that is not a text
    // leaves the text as it is.
    void Open();
    void Close() override;

protected:
    bool event(QEvent* e) override;

private:
    int index_;
};
