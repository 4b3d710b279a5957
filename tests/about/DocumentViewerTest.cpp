/*
 * Tests the read-only document windows and the step that turns a parsed RTF document into a
 * QTextDocument. The licence and acknowledgements windows are reached through Shared, which hands
 * out one window until that one is destroyed, so the tests that use it must destroy it before they
 * end. TestViewer runs the same base class over a text the test chooses, and the last test calls
 * FillTextDocument directly to look at blocks and formats.
 */
#include "about/AcknowledgementsWindow.h"
#include "about/LicenseWindow.h"
#include "about/core/RtfReader.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A viewer over a document given by the test.
std::string g_document;
// The viewer takes its text from a plain function, which can't capture anything, so the test
// passes the text through g_document and sets it before it makes the viewer.
const std::string& TestDocument()
{
    return g_document;
}

class TestViewer : public DocumentViewer
{
public:
    TestViewer()
        : DocumentViewer({"Test", "Close", "TestViewer.PushButton1.Action", "TestViewer.EditField1.Open", &TestDocument})
    {
    }
};

TEST(DocumentViewer, LicenceViewerShowsTheLicence)
{
    LicenseWindow* viewer = LicenseWindow::Shared();
    EXPECT_EQ(LicenseWindow::Shared(), viewer);
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("License Agreement"));
    EXPECT_EQ(viewer->PushButton1()->text(), QStringLiteral("Close"));
    EXPECT_TRUE(viewer->PushButton1()->isDefault());
    EXPECT_EQ(viewer->PushButton1()->geometry(), QRect(530, 430, 90, 20));
    EXPECT_EQ(viewer->EditField1()->geometry(), QRect(20, 14, 608, 404));
    EXPECT_EQ(viewer->PushButton1()->parentWidget()->size(), QSize(640, 470));
    EXPECT_TRUE(viewer->EditField1()->isReadOnly());
    // The title bar offers no close button.
    EXPECT_FALSE(viewer->windowFlags() & Qt::WindowCloseButtonHint);
    const QString text = viewer->EditField1()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("GNU GENERAL PUBLIC LICENSE")));
    EXPECT_TRUE(text.contains(QStringLiteral("GPL-3.0-or-later")));
    EXPECT_TRUE(viewer->EditField1()->document()->firstBlock().charFormat().fontWeight() >= QFont::Normal);

    QPointer<LicenseWindow> guard(viewer);
    viewer->show();
    QTest::mouseClick(viewer->PushButton1(), Qt::LeftButton);
    // Deferred deletion waits for the event loop, which isn't running here, so the pending
    // deletions are carried out by hand. The QPointer turns null only once the window is really
    // destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull()) << "the Close button closes and destroys the viewer";
    // A new one shows the same text.
    EXPECT_EQ(LicenseWindow::Shared()->EditField1()->toPlainText(), text);
    // Shared returns the window made just above, so this leaves none behind for later tests.
    delete LicenseWindow::Shared();
}

TEST(DocumentViewer, AcknowledgementsViewerShowsItsOwnDocument)
{
    AcknowledgementsWindow* viewer = AcknowledgementsWindow::Shared();
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Acknowledgements"));
    EXPECT_EQ(viewer->PushButton1()->text(), QStringLiteral("Close"));
    const QString text = viewer->EditField1()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("PCRE2")));
    // The line end in the searched text limits the match to the phrase closing a line, so a
    // mention inside a sentence is allowed.
    EXPECT_FALSE(text.contains(QStringLiteral("GNU GENERAL PUBLIC LICENSE\n")));
    delete viewer;
}

TEST(DocumentViewer, MissingOrNonRtfDocumentShowsEmpty)
{
    for (const char* document : {"", "plain text, not rich text", "{\\rtf1 shown}"}) {
        g_document = document;
        TestViewer viewer;
        // The third document is the counter-check: it shows that the viewer does display text when
        // the RTF header is there.
        const QString expected = g_document.starts_with("{\\rtf") ? QStringLiteral("shown") : QString();
        EXPECT_EQ(viewer.EditField1()->toPlainText(), expected) << document;
    }
}

TEST(DocumentViewer, LooksBecomeTextFormats)
{
    QTextDocument target;
    QFont base(QStringLiteral("DejaVu Sans"), 10);
    DocumentViewer::FillTextDocument(
        target, RtfReader::Read("{\\rtf1 \\qc{\\b\\fs32 Title}\\par\\pard plain {\\i it}\\line next}"), base);
    // The \par makes a second block, while \line stays inside its block as a line separator
    // character.
    ASSERT_EQ(target.blockCount(), 2);
    const QTextBlock title = target.firstBlock();
    EXPECT_EQ(title.text(), QStringLiteral("Title"));
    // The mask drops the vertical alignment bits, which may be set as well.
    EXPECT_EQ(title.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    const QTextCharFormat titleFormat = title.begin().fragment().charFormat();
    EXPECT_EQ(titleFormat.fontWeight(), QFont::Bold);
    // RTF gives sizes in half points, so \fs32 is 16 points.
    EXPECT_DOUBLE_EQ(titleFormat.fontPointSize(), 16.0);
    const QTextBlock body = title.next();
    EXPECT_EQ(body.text(), QStringLiteral("plain it") + QChar(QChar::LineSeparator) + QStringLiteral("next"));
    // A fragment is a stretch of text with one format, so the italic word must turn up as a
    // fragment of its own.
    bool sawItalic = false;
    for (auto it = body.begin(); !it.atEnd(); ++it)
        sawItalic = sawItalic || (it.fragment().text() == QStringLiteral("it") && it.fragment().charFormat().fontItalic());
    EXPECT_TRUE(sawItalic);
}

} // namespace
