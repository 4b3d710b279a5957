#pragma once

#include <QColor>
#include <QtGlobal>

#include <algorithm>

// The grey of brightness v, 0 black and 1 white; brighter than white is white.
inline QColor SplitterGrey(double v)
{
    const int level = qRound(std::clamp(v, 0.0, 1.0) * 255.0);
    return QColor(level, level, level);
}
