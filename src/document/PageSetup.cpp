/*
 * Turns a page layout into one line of key=value fields, reads such a line back, and puts it onto
 * a printer. Settings writes the fields, Layout gives a result only when every field it needs is
 * sound, and Load goes through Layout before it touches the printer. Settings and Layout must
 * agree on the keys, the separators, points as the unit and the order of the margins.
 */
#include "document/PageSetup.h"

#include "errors/QtTextConversion.h"

#include <QMap>
#include <QPageSize>
#include <QPrinter>
#include <QStringList>

#include <cmath>

namespace {

QString Number(qreal value)
{
    // The decimal sign is a point in every locale, so a number never holds the comma that parts
    // the margins.
    return QString::number(value, 'g', 10);
}

// A finite number not below `least`; none for anything else.
std::optional<qreal> ReadNumber(const QString& text, qreal least)
{
    bool ok = false;
    const qreal value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < least)
        return std::nullopt;
    return value;
}

} // namespace

std::string PageSetup::Settings(const QPageLayout& layout)
{
    // This size does not turn with the orientation: landscape A4 still gives its short side as the
    // width.
    const QSizeF paper = layout.pageSize().size(QPageSize::Point);
    const QMarginsF margins = layout.margins(QPageLayout::Point);
    QStringList fields;
    // The paper's name is only for reading: the sizes decide.
    QString name = layout.pageSize().key();
    // A ';' left in the name would cut the field in two, and Layout refuses a piece without '='.
    name.remove(QLatin1Char(';'));
    name.remove(QLatin1Char('='));
    fields << QStringLiteral("paper=") + name;
    fields << QStringLiteral("width=") + Number(paper.width());
    fields << QStringLiteral("height=") + Number(paper.height());
    fields << QStringLiteral("orientation=")
                  + QLatin1String(layout.orientation() == QPageLayout::Landscape ? "landscape" : "portrait");
    fields << QStringLiteral("margins=") + Number(margins.left()) + QLatin1Char(',') + Number(margins.top())
                  + QLatin1Char(',') + Number(margins.right()) + QLatin1Char(',') + Number(margins.bottom());
    return QStringToUtf8(fields.join(QLatin1Char(';')));
}

std::optional<QPageLayout> PageSetup::Layout(const std::string& settings)
{
    QMap<QString, QString> fields;
    for (const QString& field : Utf8ToQString(settings).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype equals = field.indexOf(QLatin1Char('='));
        // Refuses a field with no '=' (-1) and one with an empty key (0).
        if (equals <= 0)
            return std::nullopt;
        // A key given twice keeps its last value; an unknown key is stored but not looked up.
        fields.insert(field.left(equals).trimmed(), field.mid(equals + 1).trimmed());
    }
    const std::optional<qreal> width = ReadNumber(fields.value(QStringLiteral("width")), 1);
    const std::optional<qreal> height = ReadNumber(fields.value(QStringLiteral("height")), 1);
    const QString orientation = fields.value(QStringLiteral("orientation"));
    const QStringList margins = fields.value(QStringLiteral("margins")).split(QLatin1Char(','));
    // Missing margins split into one empty entry, so the count refuses them too.
    if (!width || !height || (orientation != u"portrait" && orientation != u"landscape") || margins.size() != 4)
        return std::nullopt;
    qreal m[4];
    for (int i = 0; i < 4; ++i) {
        const std::optional<qreal> value = ReadNumber(margins[i], 0);
        if (!value)
            return std::nullopt;
        m[i] = *value;
    }
    const QPageSize paper(QSizeF(*width, *height), QPageSize::Point, QString(), QPageSize::FuzzyMatch);
    if (!paper.isValid())
        return std::nullopt;
    QPageLayout layout(paper, orientation == u"landscape" ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(m[0], m[1], m[2], m[3]), QPageLayout::Point);
    // Margins that leave no room for the text are no page set-up.
    if (!layout.isValid() || layout.paintRect(QPageLayout::Point).isEmpty())
        return std::nullopt;
    return layout;
}

bool PageSetup::Load(const std::string& settings, QPrinter& printer)
{
    const std::optional<QPageLayout> layout = Layout(settings);
    if (!layout)
        return false;
    if (printer.setPageLayout(*layout))
        return true;
    // A printer whose own margins are wider keeps the paper and orientation.
    const QPageLayout before = printer.pageLayout();
    if (printer.setPageSize(layout->pageSize()) && printer.setPageOrientation(layout->orientation()))
        return true;
    // The paper size may already have been taken when the orientation is refused, so the layout
    // held before these two calls goes back.
    printer.setPageLayout(before);
    return false;
}
