#pragma once

#include <QHash>
#include <QString>

#include <functional>

// Menu handlers bound by item name, for an object that answers menu items
// (its MenuTarget::MenuHandler forwards here). A handler answers true when it
// handled the choice. The family of indexed items takes the chosen member's
// index. Binding a name again replaces its handler.
class MenuHandlerTable
{
public:
    void AddMenuHandler(const QString& itemName, std::function<bool()> handler);
    void AddMenuHandler(const QString& itemName, std::function<bool(int)> handler);

    // False when nothing is bound to the name.
    bool Handle(const QString& itemName) const;
    bool Handle(const QString& itemName, int index) const;

private:
    QHash<QString, std::function<bool()>> handlers_;
    QHash<QString, std::function<bool(int)>> indexHandlers_;
};
