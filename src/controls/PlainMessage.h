#pragma once

#include <QString>

class QWidget;

// A modal message of one text and an OK button, without an icon: the form of
// the presets' alerts (the message and its explanation joined by an empty line).
void ShowPlainMessage(QWidget* parent, const QString& text);
