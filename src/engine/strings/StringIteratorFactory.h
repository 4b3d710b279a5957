#pragma once

#include "engine/strings/StringIterator.h"

#include <memory>
#include <string_view>

// Makes the iterator for a text. The engine's texts are UTF-8, so the walk is
// always over UTF-8 sequences.
namespace StringIteratorFactory {
std::unique_ptr<StringIterator> Create(std::string_view text, bool reverse);
}
