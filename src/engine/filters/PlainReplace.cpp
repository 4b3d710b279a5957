#include "engine/filters/PlainReplace.h"

std::string PlainReplaceAll(std::string_view text, std::string_view what, std::string_view with)
{
    if (what.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    for (std::size_t p = text.find(what); p != std::string_view::npos; p = text.find(what, i)) {
        out.append(text.substr(i, p - i));
        out.append(with);
        i = p + what.size();
    }
    out.append(text.substr(i));
    return out;
}
