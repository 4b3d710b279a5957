#include "menus/MenuHandlerTable.h"

void MenuHandlerTable::AddMenuHandler(const QString& itemName, std::function<bool()> handler)
{
    m_handlers.insert(itemName, std::move(handler));
}

void MenuHandlerTable::AddMenuHandler(const QString& itemName, std::function<bool(int)> handler)
{
    m_indexHandlers.insert(itemName, std::move(handler));
}

bool MenuHandlerTable::Handle(const QString& itemName) const
{
    const auto it = m_handlers.constFind(itemName);
    return it != m_handlers.constEnd() && *it && (*it)();
}

bool MenuHandlerTable::Handle(const QString& itemName, int index) const
{
    const auto it = m_indexHandlers.constFind(itemName);
    return it != m_indexHandlers.constEnd() && *it && (*it)(index);
}
