#pragma once

#include <string>
#include <string_view>

// Every occurrence of `what` in `text`, found from left to right without
// overlapping, replaced by `with`; one pass.
std::string PlainReplaceAll(std::string_view text, std::string_view what, std::string_view with);
