/*
 * Picks the backward or forward UTF-8 walk; the text must outlive the iterator, which hands out
 * views into it.
 */
#include "engine/strings/StringIteratorFactory.h"

#include "engine/strings/UTF8InverseStringIterator.h"
#include "engine/strings/UTF8StringIterator.h"

std::unique_ptr<StringIterator> StringIteratorFactory::Create(std::string_view text, bool reverse)
{
    if (reverse) return std::make_unique<UTF8InverseStringIterator>(text);
    return std::make_unique<UTF8StringIterator>(text);
}
