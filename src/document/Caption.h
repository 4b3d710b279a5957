#pragma once

#include "errors/QtTextConversion.h"

#include <QString>

#include <string>

// A text of the program's tables as a control shows it: "&&" there stands
// for one "&".
inline QString Caption(const std::string& text)
{
    return Utf8ToQString(text).replace(QStringLiteral("&&"), QStringLiteral("&"));
}
