#pragma once

#include <QString>

#include <string>
#include <string_view>

// Text crosses between the program (UTF-8) and Qt (UTF-16) here. Unlike
// QString::fromUtf8, a leading U+FEFF is kept: it is part of the user's text.
QString Utf8ToQString(std::string_view utf8);
// The same; `valid` tells whether every byte was valid UTF-8 (otherwise
// U+FFFD stands in for the invalid ones, and the text differs from `utf8`).
QString Utf8ToQString(std::string_view utf8, bool& valid);
std::string QStringToUtf8(QStringView text);

inline std::u16string_view AsU16(QStringView text)
{
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}
