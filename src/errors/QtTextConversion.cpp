#include "errors/QtTextConversion.h"

#include "engine/strings/Utf16.h"

#include <QStringDecoder>

QString Utf8ToQString(std::string_view utf8)
{
    bool valid = false;
    return Utf8ToQString(utf8, valid);
}

QString Utf8ToQString(std::string_view utf8, bool& valid)
{
    // Stateless: a sequence cut off by the end of the text is ill-formed, not
    // the start of more text to come, so it is replaced and reported rather
    // than silently dropped.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
    valid = !decoder.hasError();
    return text;
}

std::string QStringToUtf8(QStringView text)
{
    // The program's one encoder: a lone surrogate is U+FFFD, as in the text
    // area's own UTF-8 of its text (Qt would write a question mark).
    return Utf16::ToUtf8(AsU16(text));
}
