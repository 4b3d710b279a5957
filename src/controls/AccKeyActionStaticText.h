#pragma once

#include <QLabel>

#include <vector>

// Receives the notifications of an action source.
class ActionNotificationReceiver
{
public:
    virtual ~ActionNotificationReceiver() = default;
    virtual void PerformAction() = 0;
};

// A label that reports its accelerator key (the underlined letter of its
// caption, which takes the focus to its buddy) with an event of its own.
class AccKeyActionStaticText : public QLabel
{
    Q_OBJECT
public:
    explicit AccKeyActionStaticText(QWidget* parent = nullptr);
    explicit AccKeyActionStaticText(const QString& text, QWidget* parent = nullptr);

    // The label offers the action-source operations but keeps no receivers.
    void addActionNotificationReceiver(ActionNotificationReceiver* receiver);
    void removeActionNotificationReceiver(ActionNotificationReceiver* receiver);

signals:
    void AcceleretorKey();

protected:
    virtual void AcceleratorKey();
    bool event(QEvent* e) override;

private:
    std::vector<ActionNotificationReceiver*> r;
};
