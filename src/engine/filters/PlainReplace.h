#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Every occurrence of `what` in `text`, found from left to right without
// overlapping, replaced by `with`; one pass, in time linear in the text
// whatever `what` is. When `count` is given it receives the number of
// occurrences replaced.
std::string PlainReplaceAll(std::string_view text, std::string_view what, std::string_view with,
                            std::size_t* count = nullptr);
