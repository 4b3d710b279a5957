#pragma once

#include "document/core/DocumentSearch.h"
#include "panels/FindWindow.h"

#include <QObject>

#include <optional>
#include <string>

class QTimer;
class QWidget;
class SearchFieldToolbarItem;
class UndoableTextArea;

// A document window's one search: set up by the Find & Replace panel and by
// the toolbar's quick-search field, run by Find Next and Previous, Replace,
// Replace All and the quick search. It is the Find panel's target while its
// window is the front one. While the quick-search field has the keyboard
// focus the text is read-only, and for one second after.
class WindowSearch : public QObject, public FindWindow::Target
{
    Q_OBJECT

public:
    // `field` is the text searched; `searchField` the toolbar's field; the
    // text becomes editable again when `readOnlyTimer` fires.
    WindowSearch(UndoableTextArea& field, SearchFieldToolbarItem& searchField, QTimer& readOnlyTimer,
                 QObject* parent = nullptr);

    const DocumentSearch& Search() const { return search_; }
    void initSearch(const std::string& find, const std::string& replace, bool matchCase, bool isRegEx,
                    bool wholeWordsOnly);
    void findNext(bool forward) override;
    void replaceOne() override;
    void EnsureVisibilityOfSelection();
    void PutInsertionPointAtTheBeginOfText();
    void openFindWindow(const std::string& text);

    // FindWindow::Target.
    std::optional<FindFields> CurrentSearch() const override;
    void checkInitedSearch(const FindFields& fields) override;
    QuickReplace::Outcome ReplaceAll(bool selectionOnly) override;

    // The quick-search field of the toolbar.
    void SearchTB_TextChanged();
    void SearchTB_Cancel();
    void SearchTB_TextAccepted();
    void SearchTB_GotFocus();
    void SearchTB_LostFocus();
    void ReadOnlyOffFieldTimer_Action();

    // The selection changed: the match found last is no longer selected.
    void forgetMatch() { search_.forgetMatch(); }

private:
    UndoableTextArea& field_;
    SearchFieldToolbarItem& searchField_;
    QTimer& readOnlyTimer_;
    DocumentSearch search_;
};
