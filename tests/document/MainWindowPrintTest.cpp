/*
 * These tests cover keeping a page set-up as a settings string and printing a window's text. The
 * first group turns page layouts into strings and back, and feeds in malformed strings that have
 * to be refused. The second group drives a document window, with hooks standing in for the page
 * set-up and print dialogs, and sends the output to PDF files in the test's folder. Those PDFs are
 * then read back with the poppler tools, so page count, order of lines, font and paper size are
 * judged from the finished file. The kept set-up lives in a global string, which the fixture
 * empties before and after each printing test.
 */
#include "DocumentWindowFixture.h"

#include "document/PageSetup.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// ---- The kept page set-up ---------------------------------------------------

TEST(PageSetup, ASetUpComesBackAsItWasConfirmed)
{
    // The rows differ in paper, orientation, margin unit and zero margins. Margins without a unit
    // are in points. ExactMatch in the last row keeps Qt from putting a near standard size in
    // place of 300.5 × 400.25.
    const struct {
        const char* name;
        QPageLayout layout;
    } cases[] = {
        {"A4 portrait", QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(72, 36, 18, 9))},
        {"Letter landscape", QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0))},
        {"A5, margins in millimetres",
         QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Portrait, QMarginsF(10, 12.5, 10, 20), QPageLayout::Millimeter)},
        {"a paper of its own", QPageLayout(QPageSize(QSizeF(300.5, 400.25), QPageSize::Point, QString(),
                                                     QPageSize::ExactMatch),
                                           QPageLayout::Portrait, QMarginsF(5, 5, 5, 5))},
    };
    for (const auto& c : cases) {
        const std::string settings = PageSetup::Settings(c.layout);
        const std::optional<QPageLayout> back = PageSetup::Layout(settings);
        // Fatal on purpose: the lines below dereference the optional.
        ASSERT_TRUE(back) << c.name << ": " << settings;
        EXPECT_EQ(back->orientation(), c.layout.orientation()) << c.name;
        const QSizeF paper = back->pageSize().size(QPageSize::Point);
        const QSizeF wanted = c.layout.pageSize().size(QPageSize::Point);
        // Sizes are compared in points with a small tolerance, because they went through text and,
        // for the A5 row, through a change of unit: a 10 mm margin is about 28.35 points.
        EXPECT_NEAR(paper.width(), wanted.width(), 0.01) << c.name;
        EXPECT_NEAR(paper.height(), wanted.height(), 0.01) << c.name;
        const QMarginsF m = back->margins(QPageLayout::Point);
        const QMarginsF w = c.layout.margins(QPageLayout::Point);
        EXPECT_NEAR(m.left(), w.left(), 0.01) << c.name;
        EXPECT_NEAR(m.top(), w.top(), 0.01) << c.name;
        EXPECT_NEAR(m.right(), w.right(), 0.01) << c.name;
        EXPECT_NEAR(m.bottom(), w.bottom(), 0.01) << c.name;
        // A paper of its own has no standard id to bring back, so its size alone counts; a
        // standard paper must also come back under its own id.
        if (c.layout.pageSize().id() != QPageSize::Custom) {
            EXPECT_EQ(back->pageSize().id(), c.layout.pageSize().id()) << c.name;
        }
    }
}

TEST(PageSetup, ASettingsStringThatIsNoSetUpIsRefused)
{
    // Each string breaks one rule of the format or of the page it describes. In the row with
    // margins of 400 on two sides, they add up to 800 on a paper 595 wide.
    const char* const cases[] = {
        "",
        "garbage",
        "width=595;height=842;orientation=portrait",                        // no margins
        "width=595;height=842;orientation=sideways;margins=1,1,1,1",       // no such orientation
        "width=-595;height=842;orientation=portrait;margins=1,1,1,1",      // negative paper
        "width=nan;height=842;orientation=portrait;margins=1,1,1,1",
        "width=595;height=842;orientation=portrait;margins=1,1,1",
        "width=595;height=842;orientation=portrait;margins=1,-1,1,1",
        "width=595;height=842;orientation=portrait;margins=400,1,400,1",   // no room left
        "width=595;=842;orientation=portrait;margins=1,1,1,1",
    };
    for (const char* settings : cases) {
        EXPECT_FALSE(PageSetup::Layout(settings)) << settings;
        QPrinter printer;
        const QPageLayout before = printer.pageLayout();
        // A refused string must also leave the printer as it was, with no half-applied paper or
        // margins, so the layout is compared before and after.
        EXPECT_FALSE(PageSetup::Load(settings, printer)) << settings;
        EXPECT_TRUE(printer.pageLayout().isEquivalentTo(before)) << settings;
    }
}

// ---- Printing -----------------------------------------------------------------

// Runs a poppler tool on `pdf` and answers what it wrote.
QString Poppler(const char* tool, const QStringList& arguments)
{
    QProcess process;
    process.start(QString::fromLatin1(tool), arguments);
    // waitForFinished also answers false when the tool could not be started. The exit code means
    // something only after a normal exit, so the exit status is tested first.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // ADD_FAILURE rather than a fatal assertion, which cannot be used in a function that
        // returns a value. The caller goes on with an empty string, which PageCount turns into -1.
        ADD_FAILURE() << tool << " failed (poppler-utils is installed by scripts/install-deps.sh): "
                      << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

int PageCount(const QString& pdf)
{
    // The multiline option lets ^ match at the start of any line, as pdfinfo prints other fields
    // around the page count.
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
              .match(Poppler("pdfinfo", {pdf}));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Adds to the document window a clean page set-up, a fixed font and helpers that build a text
// whose page count can be worked out beforehand.
class WindowPrint : public DocumentWindowFixture
{
protected:
    void SetUp() override
    {
        // No page set-up kept from an earlier run, also while the window is made.
        Globals::PageSetupSettings.clear();
        DocumentWindowFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function only, so it has to be
        // checked here before `field` is used.
        if (HasFatalFailure())
            return;
        field->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 11));
    }
    void TearDown() override
    {
        // The string is global and would otherwise carry a set-up confirmed here into later tests
        // of the same run.
        Globals::PageSetupSettings.clear();
        DocumentWindowFixture::TearDown();
    }

    // A printer writing a PDF file: A4 portrait, margins of 15 mm.
    static void ToPdf(QPrinter& printer, const QString& file)
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
    }
    static void A4(QPrinter& printer)
    {
        printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                          QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
    }

    // A line's own tag without a digit ("ab", "ac" ...), so that a page
    // number would show in the PDF's text.
    static std::string Tag(int line) { return {char('a' + line / 26), char('a' + line % 26)}; }

    // A text of `lines` short lines, each with its tag, the first and the
    // last saying so, with CR, LF and CR LF line ends mixed.
    static std::string Lines(int lines)
    {
        std::string text = "first line of the text";
        const char* const ends[] = {"\r", "\n", "\r\n"};
        for (int i = 1; i < lines - 1; ++i)
            text += std::string(ends[i % 3]) + "line " + Tag(i) + " of the quick brown fox\tjumps over the lazy dog";
        return text + "\nlast line of the text";
    }

    // How many lines the printer's page holds in the text area's font: a
    // text of two and a half pages of them prints on three pages.
    int LinesPerPage(QPrinter& printer) const
    {
        // Measuring the font against the printer gives the line spacing in the printer's own
        // pixels, the unit of the page rectangle below. That rectangle excludes the margins, so
        // the page layout must be set before this is called. The cast drops a partial last line.
        const QFontMetricsF metrics(field->font(), &printer);
        return int(printer.pageRect(QPrinter::DevicePixel).height() / metrics.lineSpacing());
    }
};

TEST_F(WindowPrint, AThreePageTextPrintsOnThreePagesInTheAreasFontWithoutPageNumbers)
{
    const QString pdf = dir.filePath(QStringLiteral("three pages.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    ToPdf(printer, pdf);
    A4(printer);
    const int perPage = LinesPerPage(printer);
    ASSERT_GT(perPage, 20);
    // Two and a half pages leave half a page of slack either way, so a line more or less per page
    // still gives three pages. With 40 lines per page the text has 100 lines: 40, 40 and 20.
    field->SetText(Lines(perPage * 5 / 2));
    ASSERT_TRUE(window->PrintText(printer));
    EXPECT_TRUE(alerts.empty());

    EXPECT_EQ(PageCount(pdf), 3);
    // The final "-" makes pdftotext write to standard output, which is where Poppler reads.
    const QString text = Poppler("pdftotext", {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QLatin1String("first line of the text")));
    EXPECT_TRUE(text.contains(QLatin1String("last line of the text")));
    // Every line once, in order.
    const QStringList printed = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    std::vector<std::string> tags;
    for (const QString& line : printed) {
        // The first and last lines do not match, since no word stands between "line" and "of"
        // there. The pattern is not anchored, so whatever precedes a line, such as a page break,
        // does no harm.
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("line (\\w+) of")).match(line);
        if (match.hasMatch())
            tags.push_back(match.captured(1).toStdString());
    }
    std::vector<std::string> wanted;
    for (int i = 1; i < perPage * 5 / 2 - 1; ++i)
        wanted.push_back(Tag(i));
    // Comparing the whole sequence catches a line lost, doubled or moved at a page break, which
    // the page count alone would not show.
    EXPECT_EQ(tags, wanted);
    // No page number, header or footer: the text holds no digit at all.
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("\\d")))) << text.left(400).toStdString();
    // The text area's font, embedded.
    EXPECT_TRUE(Poppler("pdffonts", {pdf}).contains(QLatin1String("DejaVuSansMono")));

    // Kept for looking at, when asked.
    if (const char* keep = std::getenv("SIVLO_PRINT_PDF")) {
        // QFile::copy does not overwrite, so a PDF from an earlier run has to go first.
        QFile::remove(QString::fromLocal8Bit(keep));
        QFile::copy(pdf, QString::fromLocal8Bit(keep));
    }
}

TEST_F(WindowPrint, PrintUsesTheLastConfirmedPageSetUpAndPageSetupStartsFromTheDefaults)
{
    field->SetText("some text");
    QPrinter defaults;
    const QPageLayout platform = defaults.pageLayout();

    std::vector<QPageLayout> shown;
    bool confirm = true;
    // The hook notes the layout it was given before changing it, so `shown` holds what the user
    // would have seen. It changes the printer on both calls; only its answer tells whether the
    // set-up was confirmed.
    MainWindow::hooks().pageSetupDialog = [&](QWidget*, QPrinter& printer) {
        shown.push_back(printer.pageLayout());
        printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Landscape, QMarginsF(20, 20, 20, 20)));
        return confirm;
    };
    EXPECT_TRUE(window->MenuHandler(QStringLiteral("MenuFilePageSetup")));
    ASSERT_FALSE(Globals::PageSetupSettings.empty());
    const std::string kept = Globals::PageSetupSettings;

    // Again, cancelled: the dialog showed the defaults, the kept set-up stays.
    confirm = false;
    EXPECT_TRUE(window->MenuHandler(QStringLiteral("MenuFilePageSetup")));
    ASSERT_EQ(shown.size(), 2u);
    // The set-up dialog starts from the printer's defaults even though an A5 landscape set-up is
    // already kept; only Print picks that one up.
    EXPECT_TRUE(shown[1].isEquivalentTo(platform));
    EXPECT_EQ(Globals::PageSetupSettings, kept);

    // Print starts from the kept set-up; the PDF's page is A5 landscape.
    const QString pdf = dir.filePath(QStringLiteral("a5.pdf"));
    int dialogs = 0;
    MainWindow::hooks().printDialog = [&](QWidget*, QPrinter& printer) {
        ++dialogs;
        EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
        EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A5);
        ToPdf(printer, pdf);
        return true;
    };
    EXPECT_TRUE(window->MenuHandler(QStringLiteral("MenuFilePrint")));
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(PageCount(pdf), 1);
    const QString info = Poppler("pdfinfo", {pdf});
    // A5 landscape: 595 × 420 points.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595(\\.\\d+)? x 4(19|20)(\\.\\d+)? pts"))))
        << info.toStdString();

    // A cancelled print dialog prints nothing.
    QFile::remove(pdf);
    // The printer is pointed at the file even though the dialog is cancelled, so a print that went
    // ahead anyway would leave a PDF to be found.
    MainWindow::hooks().printDialog = [&](QWidget*, QPrinter& printer) {
        ToPdf(printer, pdf);
        return false;
    };
    EXPECT_TRUE(window->MenuHandler(QStringLiteral("MenuFilePrint")));
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(WindowPrint, ATextOfOnlyWhiteSpaceBeepsAndPrintsNothing)
{
    int dialogs = 0;
    MainWindow::hooks().printDialog = [&](QWidget*, QPrinter&) { return ++dialogs, false; };
    // The last text is UTF-8 for a no-break space and an em space, so white space beyond ASCII
    // counts as blank too.
    const char* const cases[] = {"", " ", "\t\r\n \r", "\xc2\xa0\xe2\x80\x83\n"};
    for (const char* text : cases) {
        beeps = 0;
        field->SetText(text);
        // The command still answers true: it was handled, and the beep is its whole result.
        EXPECT_TRUE(window->MenuHandler(QStringLiteral("MenuFilePrint"))) << text;
        EXPECT_EQ(beeps, 1) << text;
    }
    // The text is judged before the dialog is shown, so the user is not asked for a printer when
    // there is nothing to print.
    EXPECT_EQ(dialogs, 0);
}

TEST_F(WindowPrint, APrinterThatFailsIsReported)
{
    field->SetText("text");
    QPrinter printer(QPrinter::HighResolution);
    // The folder does not exist, so the PDF cannot be created and printing fails without a real
    // printer.
    const QString pdf = dir.filePath(QStringLiteral("no/such/folder/out.pdf"));
    ToPdf(printer, pdf);
    EXPECT_FALSE(window->PrintText(printer));
    ASSERT_EQ(alerts.size(), 1u);
    // Message and explanation are joined because the path may stand in either.
    const std::string shown = alerts[0] + " " + explanations[0];
    EXPECT_NE(shown.find(pdf.toStdString()), std::string::npos) << shown;
    EXPECT_EQ(field->Text(), "text");
}

} // namespace
