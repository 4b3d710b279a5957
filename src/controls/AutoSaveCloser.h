#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <vector>

class QWidget;

// A control that keeps its value in the preferences domain between runs:
// it reads it when it opens and stores it when its window closes.
class AutoSaveControl
{
public:
    virtual ~AutoSaveControl() = default;
    // Stores the control's value under its key (in memory).
    virtual void Close() = 0;
};

// Closes the auto-saving controls of one window when the window closes, then
// writes the preferences domain to disk once for all of them.
class AutoSaveCloser : public QObject
{
    Q_OBJECT
public:
    // Registers `control` (the widget `widget`) with the closer of its window.
    static void Register(QWidget* widget, AutoSaveControl* control);
    static void Unregister(QWidget* widget);

    // How many times a closer has written the domain (for tests).
    static std::size_t Synchronizations();

    // For the quit, which writes the domain once for everything: Store puts
    // the values of `window`'s controls into the domain now (in memory), as
    // its close would. Once a quit has begun (platform/Lifecycle.h), a
    // window's close stores its values but leaves the writing to the quit;
    // after a quit abandoned, closes write again.
    static void Store(QWidget* window);

    // The preference key of a control: its name, "_" and its index.
    static std::string Key(const QString& name, int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit AutoSaveCloser(QWidget* window);
    // Stores the values of this window's controls; false when it has none.
    bool storeAll();
    void closeAll();

    struct Entry
    {
        QPointer<QWidget> widget;
        AutoSaveControl* control;
    };
    std::vector<Entry> controls_;
};
