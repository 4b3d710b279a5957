/*
 * Keeps the misspelt words of a text area's visible part underlined and offers corrections for
 * them in its context menu. Edits, scrolling and resizes start one timer; when it fires, CheckNow
 * finds the words on screen, has each judged and keeps a selection cursor on each wrong one.
 * Painting reads only those cursors, and a new check asks for a repaint just where the old and new
 * sets differ. The dictionary, its remembered verdicts and the ignored words are shared by all
 * checkers in the process, while marks and timer belong to one area.
 */
#include "controls/SpellChecker.h"

#include "controls/ExactTextDocument.h"
#include "controls/SelectAllTextArea.h"
#include "controls/UndoableTextArea.h"
#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"

#include <QEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

#if SIVLO_HAVE_HUNSPELL
#include <hunspell.h>
#endif

namespace {

constexpr int kPauseMs = 250;
constexpr int kMaxSuggestions = 6;
const char* const kProperty = "sivloSpellChecker";

// Owns the Hunspell handle and the verdicts it gave. Both go together in Unload, since a verdict
// holds only for the dictionary that gave it; the ignored words stay, so they remain ignored when
// other files are loaded.
struct Dictionary
{
#if SIVLO_HAVE_HUNSPELL
    Hunhandle* handle = nullptr;
#endif
    bool utf8 = true;
    // Set before the search of the system folders, so that a search that finds nothing is not
    // repeated on every call.
    bool tried = false;
    QSet<QString> ignored;
    QHash<QString, bool> verdicts;

    ~Dictionary() { Unload(); }
    void Unload()
    {
#if SIVLO_HAVE_HUNSPELL
        if (handle)
            Hunspell_destroy(handle);
        handle = nullptr;
#endif
        verdicts.clear();
    }
    bool Load(const QString& aff, const QString& dic)
    {
        Unload();
#if SIVLO_HAVE_HUNSPELL
        // Hunspell_create hands out a handle even when it could not open the files, so the test at
        // the end would not notice missing ones.
        if (!QFileInfo(aff).isReadable() || !QFileInfo(dic).isReadable())
            return false;
        handle = Hunspell_create(aff.toLocal8Bit().constData(), dic.toLocal8Bit().constData());
        if (handle) {
            const QString encoding = QString::fromLatin1(Hunspell_get_dic_encoding(handle)).toUpper();
            utf8 = encoding == QStringLiteral("UTF-8") || encoding == QStringLiteral("UTF8");
        }
        return handle != nullptr;
#else
        (void)aff;
        (void)dic;
        return false;
#endif
    }
    bool Loaded() const
    {
#if SIVLO_HAVE_HUNSPELL
        return handle != nullptr;
#else
        return false;
#endif
    }
    // toLatin1 loses characters outside Latin-1. IsCorrect decodes the result again and compares,
    // which is how it notices such a word.
    QByteArray Encode(const QString& word) const { return utf8 ? word.toUtf8() : word.toLatin1(); }
    QString Decode(const char* text) const { return utf8 ? QString::fromUtf8(text) : QString::fromLatin1(text); }
};

Dictionary& Shared()
{
    static Dictionary dictionary;
    if (!dictionary.tried) {
        dictionary.tried = true;
        QString language = QLocale::system().name();
        if (language.isEmpty() || language == QStringLiteral("C") || language == QStringLiteral("POSIX"))
            language = QStringLiteral("en_US");
        // For "de_AT" the names are "de_AT" and then "de". The full name is tried in every folder
        // before the short one, so a regional dictionary wins wherever it lies.
        QStringList names{language};
        if (language.contains(QLatin1Char('_')))
            names << language.section(QLatin1Char('_'), 0, 0);
        const QStringList folders{QStringLiteral("/usr/share/hunspell"), QStringLiteral("/usr/share/myspell"),
                                  QStringLiteral("/usr/local/share/hunspell")};
        for (const QString& name : names) {
            for (const QString& folder : folders) {
                const QString base = folder + QLatin1Char('/') + name;
                if (dictionary.Load(base + QStringLiteral(".aff"), base + QStringLiteral(".dic")))
                    return dictionary;
            }
        }
    }
    return dictionary;
}

// The words of a text: runs of letters and marks, with apostrophes inside.
const QRegularExpression& WordPattern()
{
    // "don't" is one word, the quotes around 'word' stay outside the match, and "abc1def" gives
    // "abc" and "def". Two matches are never adjacent: at least one other character lies between
    // them.
    static const QRegularExpression pattern(QStringLiteral("[\\p{L}\\p{M}]+(?:['\\x{2019}][\\p{L}\\p{M}]+)*"));
    return pattern;
}

// Puts `correction` in place of the `length` code points at `start`: in the
// document's text area as one undo step of its own, which Undo takes back
// whole (a change made behind its history would leave the history's
// positions pointing into the wrong text); in another area as any edit.
void Correct(SelectAllTextArea& area, qint64 start, qint64 length, const std::string& correction)
{
    if (auto* undoable = qobject_cast<UndoableTextArea*>(&area)) {
        undoable->ReplaceAsOneStep(start, length, correction);
        return;
    }
    // Asked before the selection is touched, so a refused correction leaves the user's selection
    // where it was.
    if (!area.AcceptsText(start, length, correction))
        return;
    area.SetSelStart(start);
    area.SetSelLength(length);
    area.SetSelText(correction);
}

// A run of waves of `radius` drawn with `pen`, whole periods wide, to tile
// a mark with, as Qt draws a spelling underline. The last one made is kept:
// every paint of the text asks for it.
QPixmap Wave(qreal radius, const QPen& pen)
{
    struct Made
    {
        qreal radius = -1;
        // No pen is this wide, so the first call draws a wave.
        qreal width = -1;
        QRgb color = 0;
        QPixmap wave;
    };
    static Made last;
    if (last.radius == radius && last.width == pen.widthF() && last.color == pen.color().rgba())
        return last.wave;
    // The key is the radius as asked for, taken before the rounding below. With the rounded one
    // stored, a caller asking for 1.3 would find 1 here and have the wave drawn again at each
    // paint.
    last.radius = radius;
    last.width = pen.widthF();
    last.color = pen.color().rgba();
    radius = std::floor(std::max<qreal>(1, radius) * 2) / 2;
    // Radius 1 gives a half period of 2, and 25 periods of 4 make a pixmap 100 wide; the larger
    // the tile, the fewer of them a long word needs.
    const qreal halfPeriod = std::max<qreal>(2, radius * 1.61803399);
    const int width = int(std::ceil(100 / (2 * halfPeriod)) * 2 * halfPeriod);
    QPainterPath path;
    qreal x = 0;
    qreal y = radius;
    while (x < width) {
        x += halfPeriod;
        // The control point changes sides at each half period while the curve's ends stay on the
        // middle line, which gives humps up and down in turn.
        y = -y;
        path.quadTo(x - halfPeriod / 2, y, x, 0);
    }
    QPixmap wave(width, int(std::ceil(radius * 2)));
    wave.fill(Qt::transparent);
    QPen line = pen;
    line.setCapStyle(Qt::SquareCap);
    // A line thicker than the wave is high would fill its humps: with radius 1, a pen of 1 is
    // thinned to 0.8.
    line.setWidthF(std::min(line.widthF(), 0.8 * radius));
    QPainter painter(&wave);
    painter.setPen(line);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(0, radius);
    painter.drawPath(path);
    // The painting has to be over before the pixmap is copied into the cache.
    painter.end();
    last.wave = wave;
    return wave;
}

// Calls `visit(left, right, baseline, bottom)` for each screen line of
// `block`, drawn at `origin`, that the document's range [from, to) takes.
template <typename Visit>
void ForEachSpan(const QTextBlock& block, const QPointF& origin, int from, int to, Visit visit)
{
    const QTextLayout* layout = block.layout();
    const QPointF at = origin + layout->position();
    // From here on the range counts from the block's start, without the separator that
    // block.length() includes. For a block at 100 with 10 characters (length 11), the range 95 to
    // 115 becomes 0 to 10.
    from = std::max(from - block.position(), 0);
    to = std::min(to - block.position(), block.length() - 1);
    for (int i = 0; i < layout->lineCount() && from < to; ++i) {
        const QTextLine line = layout->lineAt(i);
        const int start = line.textStart();
        const int end = start + line.textLength();
        if (end <= from)
            continue;
        if (start >= to)
            break;
        const qreal x1 = line.cursorToX(std::max(from, start));
        const qreal x2 = line.cursorToX(std::min(to, end));
        // In right-to-left text x falls as the position grows, so the two ends are put in order
        // here.
        visit(at.x() + std::min(x1, x2), at.x() + std::max(x1, x2), at.y() + line.y() + line.ascent(),
              at.y() + line.y() + line.height());
    }
}

// Calls ForEachSpan for each of `marks` (in order) on the blocks of `area`
// shown within `within`.
template <typename Visit>
void ForEachMarkSpan(const SelectAllTextArea& area, const QList<QTextCursor>& marks, const QRect& within, Visit visit)
{
    if (marks.isEmpty())
        return;
    area.ForEachShownBlock(within, [&](const QTextBlock& block, const QPointF& origin) {
        const int begin = block.position();
        const int end = begin + block.length();
        // Skips the marks ending at or before the block's start by binary search, which is why the
        // list must be in document order. The loop then ends at the first mark that starts beyond
        // the block.
        auto mark = std::lower_bound(marks.begin(), marks.end(), begin,
                                     [](const QTextCursor& c, int at) { return c.selectionEnd() <= at; });
        for (; mark != marks.end() && mark->selectionStart() < end; ++mark)
            if (mark->document() == block.document() && mark->hasSelection())
                ForEachSpan(block, origin, mark->selectionStart(), mark->selectionEnd(), visit);
    });
}

} // namespace

SpellChecker::SpellChecker(SelectAllTextArea* area) : QObject(area), area_(area)
{
    // Of() reads this property back as a QObject pointer, so it must be stored as exactly that
    // type.
    area->setProperty(kProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(kPauseMs);
    connect(timer_, &QTimer::timeout, this, &SpellChecker::CheckNow);
    // A whole new text (a filter or an undo on the whole text) is checked
    // as soon as it is in, so that its marks are painted with it: after the
    // pause the words on screen would be painted a second time, a moment
    // after the user saw them. Typing still waits for the pause.
    connect(&area->ExactText(), &ExactTextDocument::DocumentSwitched, this, [this] {
        wholeText_ = true;
        // The marks were made on the document shown before.
        marks_.clear();
    });
    connect(area, &SelectAllTextArea::TextChange, this, [this] {
        // The flag is cleared on every change, with or without a dictionary, so one switch of
        // document speeds up one check only.
        if (std::exchange(wholeText_, false) && HasDictionary()) {
            timer_->stop();
            CheckNow();
        } else {
            Schedule();
        }
    });
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &SpellChecker::Schedule);
    viewport_ = area->viewport();
    // A taller or wider viewport shows more text without the scroll bar's value having to change,
    // so resizes are watched as well.
    viewport_->installEventFilter(this);
}

SpellChecker::~SpellChecker() = default;

SpellChecker* SpellChecker::Of(const QObject* area)
{
    // An area without a checker has no such property; the empty variant gives a null pointer, and
    // the cast passes it on.
    return area ? qobject_cast<SpellChecker*>(area->property(kProperty).value<QObject*>()) : nullptr;
}

bool SpellChecker::HasDictionary()
{
    return Shared().Loaded();
}

bool SpellChecker::LoadDictionaryForTesting(const QString& affPath, const QString& dicPath)
{
    // This first call also runs the search of the system folders if it has not happened yet, so no
    // later call can replace the files loaded here.
    Dictionary& d = Shared();
    if (affPath.isEmpty()) {
        d.Unload();
        return false;
    }
    return d.Load(affPath, dicPath);
}

bool SpellChecker::IsCorrect(const QString& word)
{
    Dictionary& d = Shared();
    // The ignored words are asked before the remembered verdicts, so ignoring a word already
    // judged wrong takes effect at once without touching its verdict.
    if (!d.Loaded() || d.ignored.contains(word))
        return true;
    const auto known = d.verdicts.constFind(word);
    if (known != d.verdicts.constEnd())
        return *known;
    bool correct = true;
#if SIVLO_HAVE_HUNSPELL
    const QByteArray encoded = d.Encode(word);
    // A word the dictionary's encoding cannot hold is not judged.
    if (d.Decode(encoded.constData()) == word)
        correct = Hunspell_spell(d.handle, encoded.constData()) != 0;
#endif
    // Bounds the memory: past 50000 words all verdicts are forgotten, and words still in use are
    // simply judged again.
    if (d.verdicts.size() > 50000)
        d.verdicts.clear();
    d.verdicts.insert(word, correct);
    return correct;
}

QStringList SpellChecker::Suggestions(const QString& word)
{
    QStringList result;
#if SIVLO_HAVE_HUNSPELL
    Dictionary& d = Shared();
    if (!d.Loaded())
        return result;
    char** list = nullptr;
    // Hunspell allocates the list, so it has to be freed through the same handle with the full
    // count, even when only the first six entries were taken. Decode has copied those by then.
    const int count = Hunspell_suggest(d.handle, &list, d.Encode(word).constData());
    for (int i = 0; i < count && result.size() < kMaxSuggestions; ++i)
        result << d.Decode(list[i]);
    if (list)
        Hunspell_free_list(d.handle, &list, count);
#else
    (void)word;
#endif
    return result;
}

void SpellChecker::Schedule()
{
    if (HasDictionary())
        timer_->start();
}

bool SpellChecker::eventFilter(QObject* watched, QEvent* event)
{
    // Compared by address only: the area may be on its way out.
    if (watched == viewport_ && event->type() == QEvent::Resize)
        Schedule();
    // The base class returns false, so the viewport still handles the event itself.
    return QObject::eventFilter(watched, event);
}

QList<QPair<int, int>> SpellChecker::Underlined() const
{
    QList<QPair<int, int>> ranges;
    for (const QTextCursor& mark : marks_)
        if (mark.hasSelection())
            ranges << qMakePair(mark.selectionStart(), mark.selectionEnd() - mark.selectionStart());
    return ranges;
}

void SpellChecker::PaintMarks(QPainter& painter, const QRect& exposed) const
{
    if (!area_ || marks_.isEmpty())
        return;
    const QFontMetricsF metrics(area_->document()->defaultFont());
    // The wave lies below the baseline, within the font's descent.
    const qreal room = metrics.descent() - 1;
    QPen pen(Qt::red);
    pen.setWidthF(std::max<qreal>(1, metrics.lineWidth()));
    // The radius is at most half the room, so that the wave's full height fits. With a descent of
    // 4 the room is 3, and an underline position and pen of 1 give radius 1, a wave 2 high.
    const QPixmap wave = Wave(std::min(std::max(metrics.underlinePos(), pen.widthF()), room / 2), pen);
    const qreal height = std::min<qreal>(wave.height(), std::floor(room));
    ForEachMarkSpan(*area_, marks_, exposed, [&](qreal left, qreal right, qreal baseline, qreal) {
        // Tiling starts at x 0 and not at the word, so a word repainted in part continues the same
        // wave. Vertically the tile's top is tied to the line just below the baseline.
        painter.setBrushOrigin(0, baseline + 1);
        painter.fillRect(QRectF(left, baseline + 1, std::ceil(right - left), height), wave);
    });
}

// Both sets are compared by their present positions, so a mark that moved along with an edit
// matches the one newly found on its word. With 0-4 and 10-15 gone, 10-15 and 20-24 come, only 0-4
// and 20-24 are repainted. The caller must have made sure that area_ is alive.
void SpellChecker::UpdateChangedMarks(const QList<QTextCursor>& gone, const QList<QTextCursor>& come) const
{
    const auto span = [](const QTextCursor& mark) { return qMakePair(mark.selectionStart(), mark.selectionEnd()); };
    QList<QTextCursor> changed;
    // The marks of `marks` on a range no mark of `others` takes.
    const auto addUnmatched = [&](const QList<QTextCursor>& marks, const QList<QTextCursor>& others) {
        QSet<QPair<int, int>> taken;
        for (const QTextCursor& mark : others)
            taken.insert(span(mark));
        for (const QTextCursor& mark : marks)
            if (!taken.contains(span(mark)))
                changed << mark;
    };
    addUnmatched(gone, come);
    addUnmatched(come, gone);
    if (changed.isEmpty())
        return;
    // Two ordered lists were joined one after the other, and ForEachMarkSpan needs a single order.
    std::sort(changed.begin(), changed.end(),
              [](const QTextCursor& a, const QTextCursor& b) { return a.selectionStart() < b.selectionStart(); });
    QWidget* view = area_->viewport();
    ForEachMarkSpan(*area_, changed, view->rect(), [&](qreal left, qreal right, qreal baseline, qreal bottom) {
        view->update(QRectF(left - 1, baseline, right - left + 2, bottom - baseline + 1).toAlignedRect());
    });
}

void SpellChecker::CheckNow()
{
    GuardedHandler("SpellChecker.CheckNow", [this] {
        if (!area_)
            return;
        QList<QTextCursor> found;
        // Without a dictionary the list stays empty, and the steps at the end remove the marks
        // left from before.
        if (HasDictionary()) {
            const QRect view = area_->viewport()->rect();
            const int first = area_->cursorForPosition(view.topLeft()).position();
            const int last = area_->cursorForPosition(view.bottomRight()).position();
            for (QTextBlock block = area_->document()->findBlock(first); block.isValid() && block.position() <= last;
                 block = block.next()) {
                // Only the part of a long line that is on screen.
                const int from = std::max(0, first - block.position());
                // With 500 and 900 as the first and last positions on screen, a block at 100 of
                // length 5000 is searched from about 400 to 801.
                const int to = std::min(int(block.length()), last - block.position() + 1);
                const QString text = block.text();
                auto it = WordPattern().globalMatch(text, std::max(0, from - 1));
                while (it.hasNext()) {
                    const QRegularExpressionMatch m = it.next();
                    // Matches are found one at a time as they are asked for, so leaving here
                    // spares the rest of a long line. A word that starts before the limit is still
                    // judged whole, as the pattern runs on the full text.
                    if (m.capturedStart() > to)
                        break;
                    if (IsCorrect(m.captured()))
                        continue;
                    QTextCursor mark(area_->document());
                    mark.setPosition(block.position() + int(m.capturedStart()));
                    mark.setPosition(block.position() + int(m.capturedEnd()), QTextCursor::KeepAnchor);
                    found << mark;
                }
            }
        }
        // Must come before the assignment, which discards the old marks. The update calls only
        // queue a repaint, so by the time it is drawn the new marks are in place.
        UpdateChangedMarks(marks_, found);
        marks_ = std::move(found);
    });
}

void SpellChecker::AddSuggestions(QMenu* menu, const QPoint& position)
{
    GuardedHandler("SpellChecker.AddSuggestions", [&] {
        if (!area_ || !menu || !HasDictionary())
            return;
        const QTextCursor at = area_->cursorForPosition(position);
        const QTextBlock block = at.block();
        const int offset = at.position() - block.position();
        auto it = WordPattern().globalMatch(block.text());
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            // Both ends count as part of the word: for one at 4 to 9, offsets 4 and 9 both match,
            // so a click just behind the last letter finds it.
            if (offset < m.capturedStart() || offset > m.capturedEnd())
                continue;
            const QString word = m.captured();
            if (IsCorrect(word))
                return;
            // Every entry goes in before the same action, so they keep the order in which they are
            // added: suggestions, "Ignore", separator. With an empty menu this is null, which
            // appends.
            QAction* before = menu->actions().isEmpty() ? nullptr : menu->actions().first();
            // The document counts UTF-16 units and the area's exact text has positions of its own.
            // Both ends are converted and subtracted, since the length in one need not be that in
            // the other.
            const qint64 start = area_->ExactText().FromDocument(block.position() + int(m.capturedStart()));
            const qint64 length = area_->ExactText().FromDocument(block.position() + int(m.capturedEnd())) - start;
            QPointer<SelectAllTextArea> area = area_;
            for (const QString& suggestion : Suggestions(word)) {
                auto* action = new QAction(suggestion, menu);
                connect(action, &QAction::triggered, area, [area, start, length, word, suggestion] {
                    GuardedHandler("SpellChecker.Replace", [&] {
                        // The menu waited for the user: the text may have
                        // changed meanwhile. Only the very word it was
                        // opened on is corrected.
                        if (!area || area->isReadOnly() || area->TextMid(start, length) != QStringToUtf8(word))
                            return;
                        Correct(*area, start, length, QStringToUtf8(suggestion));
                    });
                });
                menu->insertAction(before, action);
            }
            auto* ignore = new QAction(QStringLiteral("Ignore"), menu);
            QPointer<SpellChecker> self(this);
            connect(ignore, &QAction::triggered, this, [self, word] {
                // Holds for this exact spelling, capitals included, and for every area, though
                // other areas keep their underline until their next check. Nothing here stores it
                // beyond the process.
                Shared().ignored.insert(word);
                if (self)
                    self->CheckNow();
            });
            menu->insertAction(before, ignore);
            menu->insertSeparator(before);
            return;
        }
    });
}
