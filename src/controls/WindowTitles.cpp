#include "controls/WindowTitles.h"

#include "errors/QtTextConversion.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextDocumentFragment>

namespace WindowTitles
{
namespace
{
// The longest first line taken for an alert's subject: a longer one is a
// sentence of the message (often naming a file), which a title bar cuts in
// its middle and the box shows anyway.
constexpr qsizetype kLongestAlertTitle = 40;
} // namespace

QString AlertTitle(const QString& text)
{
    const QString plain = Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
    static const QRegularExpression kLineEnds(QStringLiteral("[\r\n\u2028\u2029]"));
    for (const QString& line : plain.split(kLineEnds)) {
        const QString title = line.simplified();
        if (!title.isEmpty())
            return title.size() <= kLongestAlertTitle ? title : QGuiApplication::applicationDisplayName();
    }
    return QGuiApplication::applicationDisplayName();
}

QString FromCaption(const std::string& caption)
{
    // "&&" is one "&"; a single "&" only marks the keyboard letter of a menu caption.
    static const QRegularExpression kMarks(QStringLiteral("&(.)"));
    QString title = Utf8ToQString(caption).replace(kMarks, QStringLiteral("\\1")).trimmed();
    static const QRegularExpression kEnding(QStringLiteral("\\s*(:|\u2026|\\.\\.\\.)$"));
    title.remove(kEnding);
    return title;
}
} // namespace WindowTitles
