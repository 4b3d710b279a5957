/*
 * Keeps a frame that touches a screen, and otherwise moves it, size unchanged, onto the primary
 * one.
 */
#include "panels/OnScreen.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

QRect OnScreen(const QRect& frame)
{
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen->geometry().intersects(frame)) return frame;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return frame;
    const QRect area = screen->availableGeometry();
    QRect placed = frame;
    // The inner max keeps clamp's bounds in order when the frame is wider than the area.
    placed.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width() + 1)));
    placed.moveTop(std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height() + 1)));
    return placed;
}
