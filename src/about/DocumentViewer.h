#pragma once

#include <QDialog>

#include <string>

struct RtfDocument;
class QPushButton;
class QTextDocument;
class QTextEdit;

// A read-only modal viewer of one of the program's rich-text documents
// (LicenseWindow, AcknowledgementsWindow): a 640 x 470 window with the
// document as styled text and a Close button, the default button. The
// document comes from its resource accessor, which reads the file once per
// run; a document that is missing, unreadable or not RTF shows as an empty
// area, with no message.
class DocumentViewer : public QDialog
{
    Q_OBJECT

public:
    struct Texts
    {
        std::string title;
        std::string closeCaption;
        const char* buttonLocation; // "LicenseWindow.PushButton1.Action"
        const char* openLocation;   // "LicenseWindow.EditField1.Open"
        const std::string& (*document)();
    };

    QPushButton* PushButton1() const { return button_; }
    QTextEdit* EditField1() const { return field_; }

    // Fills `target` with the paragraphs and looks of `document`; sizes not
    // given by the document take `baseFont`'s.
    static void FillTextDocument(QTextDocument& target, const RtfDocument& document, const QFont& baseFont);

protected:
    explicit DocumentViewer(Texts texts, QWidget* parent = nullptr);

private:
    void Layout();
    void CreateControls();
    void PushButton1_Action();
    void EditField1_Open();

    Texts texts_;
    QPushButton* button_ = nullptr;
    QTextEdit* field_ = nullptr;
};
