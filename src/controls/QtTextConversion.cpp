/*
 * Converts text between UTF-8 and Qt's UTF-16 strings.
 */
#include "controls/QtTextConversion.h"

#include <QStringDecoder>

QString Utf8ToQString(std::string_view utf8)
{
    // Without this flag a byte order mark at the start would be dropped.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

std::string QStringToUtf8(QStringView text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}
