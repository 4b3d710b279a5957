// The document window's printing: File > Page Setup, whose confirmed page
// set-up holds for every window until the program quits, and File > Print.

#include "document/MainWindow.h"

#include "controls/UndoableTextArea.h"
#include "document/PageSetup.h"
#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"
#include "prefs/core/GlobalsSettings.h"

#include <QAbstractTextDocumentLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The text area's font for `device`: a font sized in pixels is turned into
// points, so that it prints at the size it shows.
QFont PrintFont(const QWidget& area)
{
    QFont font = area.font();
    if (font.pointSizeF() <= 0 && font.pixelSize() > 0)
        font.setPointSizeF(font.pixelSize() * 72.0 / std::max(1, area.logicalDpiY()));
    return font;
}

bool OnlyWhiteSpace(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

} // namespace

bool MainWindow::_MenuFilePageSetup_Action()
{
    return GuardedHandler("MainWindow.MenuFilePageSetup", [this] {
        menuPageSetup();
        return true;
    }, false);
}

bool MainWindow::_MenuFilePrint_Action()
{
    return GuardedHandler("MainWindow.MenuFilePrint", [this] {
        menuPrint();
        return true;
    }, false);
}

void MainWindow::menuPageSetup()
{
    GuardedHandler("MainWindow.menuPageSetup", [this] {
        // The dialog starts from the platform's defaults, not from the kept
        // set-up; cancelling keeps what was kept.
        QPrinter printer;
        const bool confirmed = hooks().pageSetupDialog ? hooks().pageSetupDialog(this, printer)
                                                       : QPageSetupDialog(&printer, this).exec() == QDialog::Accepted;
        if (confirmed)
            Globals::PageSetupSettings = PageSetup::Settings(printer.pageLayout());
    });
}

void MainWindow::menuPrint()
{
    GuardedHandler("MainWindow.menuPrint", [this] {
        if (OnlyWhiteSpace(Utf8ToQString(mainField_->Text()))) {
            if (hooks().beep)
                hooks().beep();
            return;
        }
        QPrinter printer(QPrinter::HighResolution);
        if (!Globals::PageSetupSettings.empty())
            PageSetup::Load(Globals::PageSetupSettings, printer);
        const bool confirmed = hooks().printDialog ? hooks().printDialog(this, printer)
                                                   : QPrintDialog(&printer, this).exec() == QDialog::Accepted;
        if (confirmed)
            PrintText(printer);
    });
}

bool MainWindow::PrintText(QPrinter& printer)
{
    return GuardedHandler("MainWindow.PrintText", [&] {
        // A copy of the shown document, laid out anew for the printer's
        // pages: each page holds whole lines from the top left of its
        // printable area.
        std::unique_ptr<QTextDocument> document(mainField_->document()->clone());
        document->setDefaultFont(PrintFont(*mainField_));
        document->setDocumentMargin(0);
        // The tab stops stay the area's: the layout scales them from the
        // screen to the printer itself.
        QTextOption option = document->defaultTextOption();
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        document->setDefaultTextOption(option);
        document->documentLayout()->setPaintDevice(&printer);
        const QSizeF paper = printer.pageRect(QPrinter::DevicePixel).size();
        document->setPageSize(paper);
        const qreal pageHeight = std::max<qreal>(1, paper.height());

        bool printed = false;
        QPainter painter;
        if (painter.begin(&printer)) {
            printed = true;
            // Black on the paper whatever the screen's colours.
            painter.setPen(Qt::black);
            // The layout has moved every line that would cross a page's end
            // to the next page; each line is drawn once, on its own page, so
            // that the printed file holds no hidden copy of a cut line.
            document->documentLayout()->documentSize();
            qint64 pageShown = 0;
            for (QTextBlock block = document->begin(); block.isValid() && printed; block = block.next()) {
                const QTextLayout* layout = block.layout();
                if (!layout)
                    continue;
                const QPointF at = layout->position();
                for (int i = 0; i < layout->lineCount(); ++i) {
                    const QTextLine line = layout->lineAt(i);
                    // A pixel of leeway: a line moved to a page's top may
                    // sit a rounding error above it.
                    const qint64 page = qint64(std::floor((at.y() + line.y() + 1) / pageHeight));
                    for (; pageShown < page; ++pageShown) {
                        if (!printer.newPage()) {
                            printed = false;
                            break;
                        }
                    }
                    if (!printed)
                        break;
                    line.draw(&painter, QPointF(at.x(), at.y() - double(page) * pageHeight));
                }
            }
            printed = painter.end() && printed;
        }
        if (printed && printer.printerState() != QPrinter::Error)
            return true;
        const QString file = printer.outputFileName();
        if (hooks().alert) {
            hooks().alert(this, QStringToUtf8(tr("Can't print the text.")),
                          QStringToUtf8(file.isEmpty()
                                            ? tr("Check the printer \"%1\" and try again.").arg(printer.printerName())
                                            : tr("Check that the file \"%1\" can be written.").arg(file)));
        }
        return false;
    }, false);
}
