/*
 * Keeps plain and indexed handlers in separate tables, so one name can hold both and each Handle
 * looks only in its own.
 */
#include "menus/MenuHandlerTable.h"

void MenuHandlerTable::AddMenuHandler(const QString& itemName, std::function<bool()> handler)
{
    handlers_.insert(itemName, std::move(handler));
}

void MenuHandlerTable::AddMenuHandler(const QString& itemName, std::function<bool(int)> handler)
{
    indexHandlers_.insert(itemName, std::move(handler));
}

bool MenuHandlerTable::Handle(const QString& itemName) const
{
    const auto it = handlers_.constFind(itemName);
    // An empty std::function counts as unbound, since calling it would throw
    // std::bad_function_call.
    return it != handlers_.constEnd() && *it && (*it)();
}

bool MenuHandlerTable::Handle(const QString& itemName, int index) const
{
    const auto it = indexHandlers_.constFind(itemName);
    return it != indexHandlers_.constEnd() && *it && (*it)(index);
}
