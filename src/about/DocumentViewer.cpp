/*
 * Builds a fixed-size modal dialog and fills its text field from parsed RTF. The constructor first
 * makes the outer layout, then the controls, which are added to that layout; loading the document
 * is the last step because it uses the finished field and its font. The loader parses the text
 * that the accessor in texts_ returns, and FillTextDocument turns paragraphs into text blocks and
 * runs into character formats. Closing the dialog also deletes it.
 */
#include "about/DocumentViewer.h"

#include "about/core/RtfReader.h"
#include "controls/GlobalsGraphics.h"
#include "controls/PlainMessage.h"
#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"
#include "menus/Menu.h"

#include <QApplication>
#include <QPushButton>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

Qt::Alignment ToQt(RtfAlignment alignment)
{
    switch (alignment) {
    case RtfAlignment::Center:
        return Qt::AlignHCenter;
    case RtfAlignment::Right:
        return Qt::AlignRight;
    case RtfAlignment::Justified:
        return Qt::AlignJustify;
    case RtfAlignment::Left:
        break;
    }
    return Qt::AlignLeft;
}

} // namespace

DocumentViewer::DocumentViewer(Texts texts, QWidget* parent)
    : QDialog(ModalParent(parent ? parent : QApplication::activeWindow()),
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , texts_(std::move(texts))
{
    // An instance must be made with new, since closing deletes it.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    Layout();
    CreateControls();
}

void DocumentViewer::Layout()
{
    setWindowTitle(Utf8ToQString(texts_.title));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A small window: no menu bar of its own, the program's shortcuts still.
    Menu::Shared()->AddShortcutsTo(this);
    // The dialog takes the size its layout asks for, here that of the fixed content, so the user
    // cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void DocumentViewer::CreateControls()
{
    // The content keeps its fixed layout.
    auto* content = new QWidget(this);
    content->setFixedSize(640, 470);
    // The cast holds because Layout has already installed a QVBoxLayout; CreateControls must not
    // run before it.
    static_cast<QVBoxLayout*>(layout())->addWidget(content);

    button_ = new QPushButton(Utf8ToQString(texts_.closeCaption), content);
    button_->setObjectName(QStringLiteral("PushButton1"));
    button_->setGeometry(530, 430, 90, 20);
    button_->setDefault(true);
    button_->setAutoDefault(true);
    connect(button_, &QPushButton::clicked, this, &DocumentViewer::PushButton1_Action);

    field_ = new QTextEdit(content);
    field_->setObjectName(QStringLiteral("EditField1"));
    field_->setGeometry(20, 14, 608, 404);
    field_->setReadOnly(true);
    field_->setAcceptRichText(true);
    field_->setTabChangesFocus(true);
    field_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    field_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field_->setLineWrapMode(QTextEdit::WidgetWidth);
    // EditField1_Open hands this font on as the document's default, so it is set before the
    // loading.
    field_->setFont(Globals::SystemFont(QStringLiteral("System")));
    QPalette colours = field_->palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Text, Qt::black);
    field_->setPalette(colours);
    setTabOrder(button_, field_);
    button_->setFocus();
    EditField1_Open();
}

void DocumentViewer::PushButton1_Action()
{
    GuardedHandler(texts_.buttonLocation, [&] { close(); });
}

void DocumentViewer::EditField1_Open()
{
    GuardedHandler(texts_.openLocation, [&] {
        QTextDocument* target = field_->document();
        target->clear();
        // Parsed anew for each viewer; the file itself was read once.
        const RtfDocument document = RtfReader::Read(texts_.document());
        FillTextDocument(*target, document, field_->font());
        // The text inserted at the field's own cursor pushes that cursor to the end; moving it
        // back shows the document from the top.
        field_->moveCursor(QTextCursor::Start);
    });
}

void DocumentViewer::FillTextDocument(QTextDocument& target, const RtfDocument& document, const QFont& baseFont)
{
    target.clear();
    target.setDefaultFont(baseFont);
    QTextCursor cursor(&target);
    cursor.beginEditBlock();
    bool first = true;
    for (const RtfParagraph& paragraph : document.paragraphs) {
        QTextBlockFormat block;
        block.setAlignment(ToQt(paragraph.alignment));
        // A cleared document still holds one empty block. The first paragraph takes that block
        // over, since inserting another would leave a blank line at the top.
        if (first)
            cursor.setBlockFormat(block);
        else
            cursor.insertBlock(block);
        first = false;
        for (const RtfRun& run : paragraph.runs) {
            QTextCharFormat format;
            format.setFontWeight(run.bold ? QFont::Bold : QFont::Normal);
            format.setFontItalic(run.italic);
            // Half points become points, so 25 gives 12.5. With 0 the format carries no size and
            // the default font's applies.
            if (run.fontSizeHalfPoints > 0)
                format.setFontPointSize(run.fontSizeHalfPoints / 2.0);
            // A line break inside a paragraph is Qt's line separator.
            QString text = Utf8ToQString(run.text);
            // Left as it is, a newline would make insertText start a new block, splitting the
            // paragraph.
            text.replace(u'\n', QChar::LineSeparator);
            cursor.insertText(text, format);
        }
    }
    cursor.endEditBlock();
}
