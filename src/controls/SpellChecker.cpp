#include "controls/SpellChecker.h"

#include "controls/ExactTextDocument.h"
#include "controls/SelectAllTextArea.h"
#include "controls/UndoableTextArea.h"
#include "errors/GuardedHandler.h"
#include "errors/QtTextConversion.h"

#include <QEvent>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTextBlock>
#include <QTimer>

#include <memory>

#if SIVLO_HAVE_HUNSPELL
#include <hunspell.h>
#endif

namespace {

constexpr int kPauseMs = 250;
constexpr int kMaxSuggestions = 6;
const char* const kProperty = "sivloSpellChecker";

struct Dictionary
{
#if SIVLO_HAVE_HUNSPELL
    Hunhandle* handle = nullptr;
#endif
    bool utf8 = true;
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
    if (!area.AcceptsText(start, length, correction))
        return;
    area.SetSelStart(start);
    area.SetSelLength(length);
    area.SetSelText(correction);
}

} // namespace

SpellChecker::SpellChecker(SelectAllTextArea* area) : QObject(area), area_(area)
{
    area->setProperty(kProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(kPauseMs);
    connect(timer_, &QTimer::timeout, this, &SpellChecker::CheckNow);
    // A whole new text (a filter or an undo on the whole text) is checked
    // as soon as it is in, so that its marks are painted with it: after the
    // pause the words on screen would be painted a second time, a moment
    // after the user saw them. Typing still waits for the pause.
    connect(&area->ExactText(), &ExactTextDocument::DocumentSwitched, this, [this] { wholeText_ = true; });
    connect(area, &SelectAllTextArea::TextChange, this, [this] {
        if (std::exchange(wholeText_, false) && HasDictionary()) {
            timer_->stop();
            CheckNow();
        } else {
            Schedule();
        }
    });
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &SpellChecker::Schedule);
    viewport_ = area->viewport();
    viewport_->installEventFilter(this);
}

SpellChecker::~SpellChecker() = default;

SpellChecker* SpellChecker::Of(const QObject* area)
{
    return area ? qobject_cast<SpellChecker*>(area->property(kProperty).value<QObject*>()) : nullptr;
}

bool SpellChecker::HasDictionary()
{
    return Shared().Loaded();
}

bool SpellChecker::LoadDictionaryForTesting(const QString& affPath, const QString& dicPath)
{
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
    return QObject::eventFilter(watched, event);
}

QList<QPair<int, int>> SpellChecker::Underlined() const
{
    return underlined_;
}

void SpellChecker::CheckNow()
{
    GuardedHandler("SpellChecker.CheckNow", [this] {
        if (!area_)
            return;
        underlined_.clear();
        QList<QTextEdit::ExtraSelection> marks;
        if (HasDictionary()) {
            const QRect view = area_->viewport()->rect();
            const int first = area_->cursorForPosition(view.topLeft()).position();
            const int last = area_->cursorForPosition(view.bottomRight()).position();
            QTextCharFormat format;
            format.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
            format.setUnderlineColor(Qt::red);
            for (QTextBlock block = area_->document()->findBlock(first); block.isValid() && block.position() <= last;
                 block = block.next()) {
                // Only the part of a long line that is on screen.
                const int from = std::max(0, first - block.position());
                const int to = std::min(int(block.length()), last - block.position() + 1);
                const QString text = block.text();
                auto it = WordPattern().globalMatch(text, std::max(0, from - 1));
                while (it.hasNext()) {
                    const QRegularExpressionMatch m = it.next();
                    if (m.capturedStart() > to)
                        break;
                    if (IsCorrect(m.captured()))
                        continue;
                    QTextEdit::ExtraSelection mark;
                    mark.cursor = QTextCursor(area_->document());
                    mark.cursor.setPosition(block.position() + int(m.capturedStart()));
                    mark.cursor.setPosition(block.position() + int(m.capturedEnd()), QTextCursor::KeepAnchor);
                    mark.format = format;
                    marks << mark;
                    underlined_ << qMakePair(block.position() + int(m.capturedStart()), int(m.capturedLength()));
                }
            }
        }
        area_->setExtraSelections(marks);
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
            if (offset < m.capturedStart() || offset > m.capturedEnd())
                continue;
            const QString word = m.captured();
            if (IsCorrect(word))
                return;
            QAction* before = menu->actions().isEmpty() ? nullptr : menu->actions().first();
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
