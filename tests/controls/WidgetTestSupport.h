#pragma once

#include "menus/MenuTarget.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QTest>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

// The menu model's side of an enabling pass: remembers each item's state and
// the order in which the items were set.
class FakeMenu : public MenuEnabling
{
public:
    void SetEnabled(const QString& item, bool enabled) override
    {
        items[item] = enabled;
        order.push_back(item.toStdString());
    }
    bool IsEnabled(const QString& item) const override
    {
        const auto it = items.find(item);
        return it != items.end() && it->second;
    }
    std::map<QString, bool> items;
    std::vector<std::string> order;
};

// Chooses a menu item as the menu bar does: enabling first, then the focused
// control's handler when the item is enabled.
inline bool ChooseMenuItem(MenuTarget& target, const char* item)
{
    FakeMenu menu;
    target.EnableMenuItems(menu);
    if (!menu.IsEnabled(QString::fromLatin1(item)))
        return false;
    return target.MenuHandler(QString::fromLatin1(item));
}

inline void SetClipboardText(const std::string& utf8)
{
    auto* data = new QMimeData;
    data->setText(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
    QGuiApplication::clipboard()->setMimeData(data);
}

inline void SetClipboardPicture()
{
    auto* data = new QMimeData;
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    data->setImageData(picture);
    QGuiApplication::clipboard()->setMimeData(data);
}

inline std::string ClipboardUtf8()
{
    const QByteArray bytes = QGuiApplication::clipboard()->text().toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Types text one code point per key, an emoji as one key with both halves.
inline void TypeText(QWidget* widget, const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString one(text[i]);
        if (text[i].isHighSurrogate() && i + 1 < text.size())
            one += text[++i];
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, one);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, one);
        QApplication::sendEvent(widget, &release);
    }
}
