#pragma once

#include "controls/core/EditLog.h"
#include "controls/core/ExactTextModel.h"
#include "controls/core/SharedUtf8.h"
#include "controls/core/TextBlockIndex.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextDocument>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A text document that gives back exactly the text put in. The document
// folds CR, LF and CR LF into one block break and counts UTF-16 units; this
// class keeps each line's own line end and speaks code points, so the text
// read back equals the text put in, byte for byte, through any edit made
// through it.
//
// What needs no document (the index, the revision, the shared UTF-8 and the
// edit log) is the model's (ExactTextModel); this class keeps the document
// and the model in step and reads the document's text.
//
// Every change must go through Replace or SetText. A change made to the
// document behind its back is noticed: the index is rebuilt with the text's own
// line end in place of the line ends it cannot know, and ForeignChange is sent.
class ExactTextDocument : public QObject
{
    Q_OBJECT
public:
    // From this size on (in UTF-16 units), an edit of half the text or more
    // gives the document a whole new text.
    static constexpr qint64 kLargeText = 64 * 1024;

    explicit ExactTextDocument(QTextDocument* document, QObject* parent = nullptr);

    // The document that holds the text now; a whole-text change made with a
    // switcher (see SetDocumentSwitcher) puts the text in another one.
    QTextDocument* document() const { return document_; }
    const ExactTextModel& Model() const { return model_; }
    const TextBlockIndex& Index() const { return model_.Index(); }

    // Length of the text in code points.
    qint64 Length() const { return model_.Length(); }
    QString Text() const;
    QString Mid(qint64 start, qint64 length) const;
    // The same texts in UTF-8, made in one pass without a UTF-16 copy.
    std::string TextUtf8() const { return *SharedTextUtf8(); }
    std::string MidUtf8(qint64 start, qint64 length) const;
    // The same as MidUtf8, but a piece of the shared copy (SharedTextUtf8)
    // when the range is most of the text: an undo record of a whole-text
    // change holds the text it replaced without copying it.
    SharedUtf8 SharedMidUtf8(qint64 start, qint64 length) const;
    // The same UTF-8 handed to `put` in pieces, in order, without the whole
    // of it ever in memory (saving a large text). Stops, answering false, as
    // soon as `put` answers false.
    bool WriteUtf8(qint64 start, qint64 length, const std::function<bool(std::string_view)>& put) const;

    // What the UTF-8 of the whole text is made from: taken from the document
    // on its own thread, it can be turned into the text (ToUtf8, the same as
    // TextUtf8) on any thread, so that a long text is made off the GUI
    // thread. Taking it costs the same on any length of text when there is
    // a shared copy, or an earlier one and the edits made since; otherwise
    // the document's own text is copied.
    struct Utf8Source
    {
        QString raw;
        std::optional<LineEnd> uniform;
        std::vector<LineEnd> ends; // each break's line end, unless uniform
        // The shared UTF-8 of the text, when there was one: nothing to encode.
        std::shared_ptr<const std::string> shared;
        // An earlier text and the edits since, when there was one.
        EditLog::State edits;
        std::string ToUtf8() const;
        std::shared_ptr<const std::string> ToSharedUtf8() const;
    };
    Utf8Source WholeTextSource() const;
    // `utf8` is the whole text at `revision`, made from a source taken
    // then: later sources start from it, so the edits they carry stay few.
    // Changes nothing that can be read.
    void AdoptUtf8(quint64 revision, std::shared_ptr<const std::string> utf8) const;
    // Keeps the edits made from now on while the handle is held, so that a
    // later source is the text made of this one and those edits (see
    // ExactTextModel::HoldRevisions). Without a holder no edit is kept.
    std::shared_ptr<const void> HoldRevisions() const { return model_.HoldRevisions(); }
    // The whole text in UTF-8, made once per revision of the text and shared:
    // a search, a replace and an undo record read a large text without
    // converting it again. The snapshot stays valid after the text changes.
    std::shared_ptr<const std::string> SharedTextUtf8() const;
    // The whole text as it will be once `utf8` replaces `length` code points
    // at `start`, made from the shared copy; null when there is none, or when
    // the range is a small part of the text (then the copy saves nothing).
    std::shared_ptr<const std::string> SharedTextAfter(qint64 start, qint64 length, std::string_view utf8) const;
    // The same for a piece of a shared string: that string itself when it is
    // the whole text after the change (the undo or redo record of a change
    // of most of the text holds such a piece), so that nothing is copied.
    std::shared_ptr<const std::string> SharedTextAfter(qint64 start, qint64 length, const SharedUtf8& text) const;

    // What a code point between the CR and the LF of a CR LF maps to: the
    // document position before that line end or the one after it.
    enum class Bias { Before, After };
    int ToDocument(qint64 codePoint, Bias bias = Bias::Before) const;
    qint64 FromDocument(int position) const;
    // Whether the code point position falls between a CR and its LF.
    bool InsideLineEnd(qint64 codePoint) const;
    // The longest line, in UTF-16 units, that putting a text whose lines
    // measure `text` in place of `length` code points at `start` would make
    // of the lines it touches (the lines it joins, and its own).
    qint64 LongestLineAfter(qint64 start, qint64 length, const TextBlockIndex::LineSpans& text) const;

    // Puts `text` in place of `length` code points at `start`. Returns the
    // code point range the text now covers.
    struct Range
    {
        qint64 start = 0;
        qint64 end = 0;
    };
    // `utf8After`, when given, is the whole text after the change in UTF-8,
    // which the caller has at hand: it becomes the shared copy.
    Range Replace(qint64 start, qint64 length, const QString& text,
                  std::shared_ptr<const std::string> utf8After = nullptr);
    void SetText(const QString& text);
    // Whether putting `insertedBytes` bytes of UTF-8 in place of `length`
    // code points at `start` gives the document a whole new text: most of a
    // large text replaced, or a large text put into an empty one. Such a
    // change is made from its UTF-8 alone (ReplaceWhole).
    bool TakesWhole(qint64 start, qint64 length, std::size_t insertedBytes) const;
    // Makes such a change: `after` is the whole text once the change is
    // made, in UTF-8. It goes into a document a piece at a time, so that the
    // text is never held as one UTF-16 copy beside the document's own, and
    // becomes the shared copy (invalid UTF-8 shows U+FFFD for its invalid
    // bytes, and is then not kept). Returns the range the new text covers.
    Range ReplaceWhole(qint64 start, qint64 length, std::shared_ptr<const std::string> after);
    // How much UTF-8 ReplaceWhole puts in at a time (whole lines of about
    // this many bytes); tests make it small to meet the pieces' edges.
    static constexpr std::size_t kFillPiece = std::size_t{4} << 20;
    void SetFillPiece(std::size_t bytes) { fillPiece_ = bytes; }
    // Shows the spare document again when it holds the text that putting
    // `utf8` in place of `length` code points at `start` would make (the
    // undo of the last whole-text change, or its redo), without converting
    // or copying any text: the spare's UTF-8 becomes the shared copy again.
    // False, with nothing changed, when it does not hold that text.
    bool ShowSpareAfter(qint64 start, qint64 length, std::string_view utf8);

    // The line end that Return puts in: the first one the text holds, LF when
    // it holds none.
    LineEnd OwnLineEnd() const;
    QString OwnLineEndText() const;

    // With a switcher, a change of most of a large text fills a new document
    // and hands it to `show` (the widget then shows it), keeping the one
    // before as a spare while nothing else changes: undoing that change
    // brings the spare back instead of filling a document with the old text
    // again, which on a large text costs as much as the change itself.
    // Without one the document is refilled. The documents it makes are its
    // children; it frees those it no longer needs, and only those.
    void SetDocumentSwitcher(std::function<void(QTextDocument*)> show);
    // Whether a document is kept as a spare (see SetDocumentSwitcher).
    bool HasSpare() const { return spare_.document != nullptr; }
    // Gives the spare up: its text stays where an undo record holds it, and
    // an undo or redo fills a document again.
    void GiveUpSpare() { dropSpare(); }

    bool IsEditing() const { return editing_; }
    // Grows with every change of the text.
    quint64 Revision() const { return model_.Revision(); }

signals:
    void ForeignChange();
    // A whole-text change put another document in place (see
    // SetDocumentSwitcher); `filled` when it was shown already filled (the
    // spare), so that the view made a layout for every line of it.
    void DocumentSwitched(bool filled);
    // A range of the text changed in place.
    void RangeEdited();

private:
    // The document shown before the last whole-text change, with its index
    // and text; it holds that text while the revision is still `revision`.
    struct Spare
    {
        QPointer<QTextDocument> document;
        TextBlockIndex index;
        std::shared_ptr<const std::string> utf8;
        quint64 revision = 0;
    };

    // Units of the first `codePoints` code points of a line, and back.
    qint64 unitsIn(qint64 block, const TextBlockIndex::Entry& entry, qint64 codePoints) const;
    qint64 codePointsIn(qint64 block, const TextBlockIndex::Entry& entry, qint64 units) const;
    // The document's text of a code point range, block breaks as they are,
    // with what is needed to give them their line ends.
    struct RawRange
    {
        QString raw;
        qint64 firstBlock = 0;
        bool dropFront = false; // starts between a CR and its LF: drop the CR
        bool dropBack = false;  // ends between a CR and its LF: drop the LF
    };
    RawRange rawRange(qint64 start, qint64 length) const;
    QString withLineEnds(QString raw, qint64 firstBlock) const;
    void resync();
    // Follows changes made to `document` behind this class's back.
    void watch(QTextDocument* document);
    // Puts a whole new text in place through a new document, or through the
    // spare when it holds that text (`utf8`, when known): the new document
    // is filled from `whole`, or from `utf8` when `whole` is null.
    // `loneSurrogates`: whether the new text may hold one.
    void switchDocument(const QString* whole, const std::shared_ptr<const std::string>& utf8, bool loneSurrogates);
    // Makes `next` the document that holds the text, and hands back the one
    // before it with its index and UTF-8 (null when not known), the spare to
    // keep; drops the spare kept until now unless it is `next`.
    Spare putInPlace(QTextDocument* next);
    // Shows `next`, a filled document, once `previous` is gone.
    void showFilledInPlaceOf(QTextDocument* previous, QTextDocument* next);
    // Puts `insert` in place of the code points `from` to `to` by giving the
    // document a whole new text (Replace of most of a large text).
    void replaceWholeText(qint64 from, qint64 to, const QString& insert,
                          std::shared_ptr<const std::string> utf8After, bool lone);
    // Gives the index the document's text again when they differ (never
    // expected).
    void checkIndex();
    void dropSpare(bool later = true);
    // Whether the spare document holds the text `utf8` now.
    bool spareHolds(std::string_view utf8) const;

    std::string convertToUtf8(qint64 start, qint64 length) const;

    QPointer<QTextDocument> document_;
    ExactTextModel model_;
    std::function<void(QTextDocument*)> switcher_;
    QMetaObject::Connection watching_;
    Spare spare_;
    std::size_t fillPiece_ = kFillPiece;
    bool editing_ = false;
};
