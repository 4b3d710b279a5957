/*
 * Turns find, replace and quick-search commands into selections and edits in the text field, with
 * one DocumentSearch as the shared state. A search has to be set up through initSearch first;
 * findNext then hands it the text and selection, selects the result and remembers it, and
 * replaceOne uses up that remembered match. ReplaceAll takes only the search's settings and passes
 * the work to ReplaceOnWorker. The toolbar handlers lead into the same initSearch and findNext,
 * and switch the text between read-only and editable through focus signals and a timer.
 */
#include "document/WindowSearch.h"

#include "controls/UndoableTextArea.h"
#include "document/BusyCursor.h"
#include "document/WindowHooks.h"
#include "document/ReplaceOnWorker.h"
#include "document/core/QuickReplace.h"
#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"
#include "menus/SearchFieldToolbarItem.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

// The field, toolbar item and timer are held by reference, so they must outlive this object. The
// timer's interval is not set here; its owner has to do that.
WindowSearch::WindowSearch(UndoableTextArea& field, SearchFieldToolbarItem& searchField, QTimer& readOnlyTimer,
                           QObject* parent)
    : QObject(parent), field_(field), searchField_(searchField), readOnlyTimer_(readOnlyTimer)
{
    connect(&searchField_, &SearchFieldToolbarItem::TextChanged, this, &WindowSearch::SearchTB_TextChanged);
    connect(&searchField_, &SearchFieldToolbarItem::Cancel, this, &WindowSearch::SearchTB_Cancel);
    connect(&searchField_, &SearchFieldToolbarItem::TextAccepted, this, &WindowSearch::SearchTB_TextAccepted);
    connect(&searchField_, &SearchFieldToolbarItem::GotFocus, this, &WindowSearch::SearchTB_GotFocus);
    connect(&searchField_, &SearchFieldToolbarItem::LostFocus, this, &WindowSearch::SearchTB_LostFocus);
    connect(&readOnlyTimer_, &QTimer::timeout, this, &WindowSearch::ReadOnlyOffFieldTimer_Action);
}

void WindowSearch::initSearch(const std::string& find, const std::string& replace, bool matchCase, bool isRegEx,
                              bool wholeWordsOnly)
{
    // The new expression is built before any stored setting changes, so a failure there leaves the
    // earlier search whole.
    GuardedHandler("MainWindow.initSearch",
                   [&] { search_.initSearch(find, replace, matchCase, isRegEx, wholeWordsOnly); });
}

void WindowSearch::findNext(bool forward)
{
    // Every failure, an unusable pattern among them, makes Find do nothing.
    try {
        if (!search_.HasSearch()) {
            openFindWindow({});
            return;
        }
        // The text's UTF-8 copy is made once per change, not once per search.
        const std::shared_ptr<const std::string> text = field_.SharedText();
        DocumentSearch::FindResult result;
        {
            const BusyCursor busy;
            result = search_.findNext(forward, *text, field_.SelStart(), field_.SelLength());
        }
        switch (result.status) {
        case DocumentSearch::FindResult::Status::Found: {
            // Qt scrolls a new selection just into view by itself; the match
            // is judged against the lines shown before, so that one out of
            // view comes to the top line.
            QScrollBar* bar = field_.verticalScrollBar();
            const int shown = bar->value();
            field_.SetSelStart(result.match.SelStart);
            field_.SetSelLength(result.match.SelLength);
            bar->setValue(shown);
            EnsureVisibilityOfSelection();
            // After the selecting, which forgets the remembered match.
            search_.rememberMatch(result.match);
            break;
        }
        case DocumentSearch::FindResult::Status::NotFound:
            // A hook may be null, and calling an empty std::function throws.
            if (WindowHooks::Current().beep)
                WindowHooks::Current().beep();
            break;
        case DocumentSearch::FindResult::Status::NoSearch:
            openFindWindow({});
            break;
        case DocumentSearch::FindResult::Status::Failed:
            break;
        }
    } catch (...) {
    }
}

// Without a remembered match, one call both finds the next match and replaces it. The second check
// ends the call when that search selected nothing.
void WindowSearch::replaceOne()
{
    GuardedHandler("MainWindow.replaceOne", [this] {
        if (!search_.searchMatch())
            findNext(true);
        if (!search_.searchMatch())
            return;
        const std::optional<DocumentSearch::ReplaceEdit> edit = search_.replaceOne();
        if (!edit)
            return;
        // The match is already forgotten by now, so the next call searches again. With the new
        // text left selected, that search begins at its end and does not match inside the
        // replacement.
        field_.ReplaceAsOneStep(edit->Start, edit->OldLength, edit->Text, nullptr, SelectAfter::NewText);
    });
}

void WindowSearch::EnsureVisibilityOfSelection()
{
    GuardedHandler("MainWindow.EnsureVisibilityOfSelection", [this] {
        // SelStart counts characters, while Qt's blocks and cursors use document positions, hence
        // the conversion.
        const int position = field_.ExactText().ToDocument(field_.SelStart());
        const QTextBlock block = field_.document()->findBlock(position);
        if (!block.isValid())
            return;
        QTextCursor cursor(block);
        cursor.setPosition(position);
        const QRect at = field_.cursorRect(cursor);
        // Only the top and bottom of the selection's start are tested: a match visible there
        // leaves the scroll position alone, even if it runs on below the view.
        if (at.top() >= 0 && at.bottom() <= field_.viewport()->height())
            return;
        // The scroll bar is set to a line number in which wrapped lines count. In a block whose
        // first line is 40, a match on its third wrapped line (number 2) gives 42.
        int line = block.firstLineNumber();
        if (const QTextLayout* layout = block.layout())
            line += layout->lineForTextPosition(position - block.position()).lineNumber() > 0
                        ? layout->lineForTextPosition(position - block.position()).lineNumber()
                        : 0;
        field_.verticalScrollBar()->setValue(line);
    });
}

void WindowSearch::PutInsertionPointAtTheBeginOfText()
{
    GuardedHandler("MainWindow.PutInsertionPointAtTheBeginOfText", [this] {
        // Moves only a selection that starts at the very end: in a text of 120 characters a caret
        // at 120 goes to 0, while one at 119 stays.
        if (field_.SelStart() == field_.TextLength()) {
            field_.SetSelStart(0);
            field_.SetSelLength(0);
            EnsureVisibilityOfSelection();
        }
    });
}

void WindowSearch::openFindWindow(const std::string& text)
{
    GuardedHandler("MainWindow.openFindWindow", [&] {
        if (!search_.HasSearch())
            PutInsertionPointAtTheBeginOfText();
        FindWindow* panel = FindWindow::Shared();
        // The panel is shared between windows, so an empty text leaves what its find field already
        // holds.
        if (!text.empty())
            panel->PutFindText(text);
        panel->show();
        panel->raise();
        panel->activateWindow();
    });
}

std::optional<FindFields> WindowSearch::CurrentSearch() const
{
    if (!search_.HasSearch())
        return std::nullopt;
    FindFields fields;
    fields.find = search_.searchingString();
    fields.replacement = search_.replacingString();
    // The panel's fields store the opposite of the search's case option; checkInitedSearch turns
    // it back.
    fields.ignoreCase = !search_.isSearchingMatchCase();
    fields.isRegEx = search_.isSearchingRegEx();
    fields.wholeWords = search_.isSearchingWholeWordsOnly();
    return fields;
}

void WindowSearch::checkInitedSearch(const FindFields& fields)
{
    // With no search yet, CurrentSearch is empty and differs from any fields, so the first call
    // sets one up. Equal fields keep the compiled expression.
    if (CurrentSearch() != std::optional<FindFields>(fields))
        initSearch(fields.find, fields.replacement, !fields.ignoreCase, fields.isRegEx, fields.wholeWords);
}

QuickReplace::Outcome WindowSearch::ReplaceAll(bool selectionOnly)
{
    using Outcome = QuickReplace::Outcome;
    return GuardedHandler("MainWindow.ReplaceAll", [&]() -> Outcome {
        const std::optional<FindFields> fields = CurrentSearch();
        if (!fields)
            return Outcome::Replaced;
        // An empty selection falls back to the whole text, even when selectionOnly is asked for.
        const bool inSelection = selectionOnly && field_.SelLength() != 0;
        const std::int64_t start = inSelection ? field_.SelStart() : 0;
        const std::int64_t length = inSelection ? field_.SelLength() : field_.TextLength();
        const BusyCursor busy;
        // Only the selected part is copied; its offsets begin at 0, so `start` goes along to place
        // the result in the field.
        const std::shared_ptr<const std::string> text =
            inSelection ? std::make_shared<const std::string>(field_.SelText()) : field_.SharedText();
        const ReplaceOnWorker::Request request{fields->find, fields->replacement, fields->ignoreCase,
                                               fields->isRegEx, fields->wholeWords};
        // This object may be gone once it returns (a quit while a long
        // replace ran): nothing of it is touched after.
        return ReplaceOnWorker::Run(field_, text, start, length, request,
                                    inSelection ? SelectAfter::NewText : SelectAfter::Caret);
    }, Outcome::Stopped);
}

void WindowSearch::SearchTB_TextChanged()
{
    GuardedHandler("MainWindow.SearchTB.TextChanged",
                   [this] { searchField_.SetCancelButton(!searchField_.Text().isEmpty()); });
}

void WindowSearch::SearchTB_Cancel()
{
    // Clears only the toolbar field; the search stays set up, so Find Next still works with it.
    GuardedHandler("MainWindow.SearchTB.Cancel", [this] {
        searchField_.SetText(QString());
        searchField_.SetCancelButton(false);
    });
}

void WindowSearch::SearchTB_TextAccepted()
{
    GuardedHandler("MainWindow.SearchTB.TextAccepted", [this] {
        const std::string text = QStringToUtf8(searchField_.Text());
        if (text.empty())
            return;
        // Case is ignored and the replacement is not compared: after a plain, caseless search for
        // "foo" with replacement "bar", typing "FOO" keeps both. Otherwise the replacement becomes
        // empty, and Replace then deletes the match.
        if (!search_.isQuickSearchFor(text))
            initSearch(text, std::string(), false, false, false);
        findNext(true);
        field_.setFocus(Qt::OtherFocusReason);
    });
}

void WindowSearch::SearchTB_GotFocus()
{
    GuardedHandler("MainWindow.SearchTB.GotFocus", [this] {
        // A timer still running from an earlier loss of focus would make the text editable while
        // the field has the focus.
        readOnlyTimer_.stop();
        field_.setReadOnly(true);
    });
}

void WindowSearch::SearchTB_LostFocus()
{
    // The text stays read-only until the timer fires, so keys typed just after the focus moves do
    // not change it.
    GuardedHandler("MainWindow.SearchTB.LostFocus", [this] { readOnlyTimer_.start(); });
}

void WindowSearch::ReadOnlyOffFieldTimer_Action()
{
    field_.setReadOnly(false);
}
