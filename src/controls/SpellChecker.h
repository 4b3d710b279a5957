#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTextCursor>

class QMenu;
class QPainter;
class QPlainTextEdit;
class QTimer;
class SelectAllTextArea;

// Spelling checked as the user types in one text area: misspelt words of the
// part of the text that is on screen are underlined, and the context menu
// offers suggestions and "Ignore" at its top. The words are checked a moment
// after the user stops typing or scrolling, and only those in view, so a
// large text costs no more than a small one. With no dictionary for the
// user's language nothing is underlined and nothing else changes.
class SpellChecker : public QObject
{
    Q_OBJECT

public:
    // Checks `area` from now on; the area owns the checker.
    explicit SpellChecker(SelectAllTextArea* area);
    ~SpellChecker() override;

    // The checker of a text area, or null.
    static SpellChecker* Of(const QObject* area);

    // Whether a dictionary is loaded. A dictionary is looked for once, for
    // the user's language ("en_US" under the C locale), in the system's
    // Hunspell folders.
    static bool HasDictionary();
    // The dictionary's verdict; true for every word without a dictionary.
    static bool IsCorrect(const QString& word);
    static QStringList Suggestions(const QString& word);
    // Uses the dictionary files given (for tests); empty paths unload it.
    static bool LoadDictionaryForTesting(const QString& affPath, const QString& dicPath);

    // Checks the visible part now instead of after the pause.
    void CheckNow();
    // The underlined words' ranges in the text area's document, in order:
    // a word's mark moves with the edits made since it was checked.
    QList<QPair<int, int>> Underlined() const;
    // Draws the marks that meet `exposed` (viewport coordinates) over the
    // text area's text; its paint event calls this.
    void PaintMarks(QPainter& painter, const QRect& exposed) const;

    // Puts the suggestions for the word at `position` (viewport coordinates)
    // at the top of `menu`; nothing when the word is spelt right.
    void AddSuggestions(QMenu* menu, const QPoint& position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Schedule();
    // Repaints where the marks in `gone` and in `come` differ.
    void UpdateChangedMarks(const QList<QTextCursor>& gone, const QList<QTextCursor>& come) const;

    QPointer<SelectAllTextArea> area_;
    QObject* viewport_ = nullptr;
    QTimer* timer_ = nullptr;
    // One cursor a misspelt word, from its start (the anchor) to its end, in
    // order; the document keeps them on their words as the text changes.
    QList<QTextCursor> marks_;
    // The document was switched for a whole new text since the last change.
    bool wholeText_ = false;
};
