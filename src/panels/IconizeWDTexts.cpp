#include "panels/IconizeWD.h"

#include "controls/SelectionText.h"
#include "controls/UndoableTextArea.h"
#include "engine/LineEndRun.h"
#include "engine/filters/SpecialTFFixAll.h"
#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QMimeDatabase>
#include <QTimer>
#include <QUrl>

// What the drop window does with texts: the clipboard's text cleaned in
// place, and a plain-text file or a text dropped on it opened.

std::string IconizeWD::FixText(TextFilter& fixAll, std::string_view text)
{
    return RunFilterOnText(fixAll, text);
}

void IconizeWD::FixClipboardText(QWidget* near, std::function<void(const QString& refusal)> ended)
{
    if (!ended)
        ended = [](const QString&) {};
    QClipboard* clipboard = QGuiApplication::clipboard();
    SelectionText::Request(
        QClipboard::Clipboard, clipboard, near,
        [ended](std::string&& text) {
            const bool cleaned = GuardedHandler("IconizeWD.FixClipboardText", [&] {
                // An empty text is left as it is.
                if (text.empty())
                    return true;
                SpecialTFFixAll fixAll;
                const std::string fixed = FixText(fixAll, text);
                QGuiApplication::clipboard()->setText(Utf8ToQString(fixed), QClipboard::Clipboard);
                return true;
            }, false);
            ended(cleaned ? QString() : tr("The clipboard's text could not be cleaned."));
        },
        ended);
}

void IconizeWD::StripClipboardStyle(QWidget* near)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    SelectionText::Request(QClipboard::Clipboard, clipboard, near, [](std::string&& text) {
        // Put back as plain text alone: the styles that came with it go.
        GuardedHandler("IconizeWD.StripClipboardStyle", [&] {
            QGuiApplication::clipboard()->setText(Utf8ToQString(text), QClipboard::Clipboard);
        });
    });
}

bool IconizeWD::IsPlainTextFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    static const QMimeDatabase types;
    return types.mimeTypeForFile(info).inherits(QStringLiteral("text/plain"));
}

IconizeWD::DropContent IconizeWD::ReadDrop(const QMimeData& data)
{
    DropContent content;
    bool files = false;
    if (data.hasUrls()) {
        for (const QUrl& url : data.urls()) {
            if (!url.isLocalFile())
                continue;
            files = true;
            if (IsPlainTextFile(url.toLocalFile())) {
                // Only the first file of a drag opens.
                content.file = url.toLocalFile();
                return content;
            }
        }
    }
    // Files of other kinds are refused, also when the drag spells their
    // paths out as text (as file managers do; Qt reads URLs as text too).
    if (!files && data.hasFormat(QStringLiteral("text/plain"))) {
        content.text = QStringToUtf8(data.text());
        content.hasText = true;
    }
    return content;
}

void IconizeWD::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData() && !ReadDrop(*event->mimeData()).empty())
        UndoableTextArea::TakeFileDrag(event);
}

void IconizeWD::dropEvent(QDropEvent* event)
{
    if (!event->mimeData() || !UndoableTextArea::TakeFileDrag(event))
        return;
    GuardedHandler("IconizeWD.DropObject", [&] {
        // Read now, while the drag's data is there; opened, and this window
        // closed, once the drop event has returned: Qt's drag and drop code
        // still uses the window after the event, and a closed window has
        // lost its platform window (the program crashed there). The other
        // program's drag ends at once too, not after a question the opening
        // may ask.
        DropContent content = ReadDrop(*event->mimeData());
        if (content.empty())
            return;
        QTimer::singleShot(0, qApp, [window = QPointer<IconizeWD>(this), content = std::move(content)] {
            // Closed meanwhile (the Window menu, the reopen event): what was
            // dropped opens all the same.
            if (window)
                window->DropObject(content);
            else
                GuardedHandler("IconizeWD.DropObject", [&] { OpenDropped(content); });
        });
    });
}

void IconizeWD::DropObject(const QMimeData& data)
{
    DropObject(ReadDrop(data));
}

void IconizeWD::DropObject(const DropContent& content)
{
    GuardedHandler("IconizeWD.DropObject", [&] {
        if (content.empty())
            return;
        OpenDropped(content);
        close();
    });
}

void IconizeWD::OpenDropped(const DropContent& content)
{
    // A file wins over the text that comes with it.
    if (!content.file.isEmpty()) {
        if (hooks().openFileInNewDocument)
            hooks().openFileInNewDocument(content.file);
    } else if (hooks().openTextInNewDocument) {
        hooks().openTextInNewDocument(content.text);
    }
}
