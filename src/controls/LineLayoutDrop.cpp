#include "controls/LineLayoutDrop.h"

#include "controls/TextAreaLayout.h"
#include "platform/core/TestVariables.h"

#include <QByteArray>
#include <QPlainTextDocumentLayout>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QtGlobal>

#include <dlfcn.h>

#include <cstring>
#include <type_traits>

namespace {

// Qt keeps the text width of a plain-text layout for its view alone: the
// setter and the getter are private members, which Qt may change or drop in
// any release, and whose names change with its qreal. They are looked up in
// the loaded library, never imported, so that the program starts on any
// Qt 6; where they are missing, line layouts are simply kept.
struct TextWidthAccess
{
    void (*set)(QPlainTextDocumentLayout*, qreal) = nullptr;
    qreal (*get)(const QPlainTextDocumentLayout*) = nullptr;
};

template <class Function>
Function Lookup(const QByteArray& name)
{
    Function function = nullptr;
    if (void* symbol = dlsym(RTLD_DEFAULT, name.constData()))
        std::memcpy(&function, &symbol, sizeof function);
    return function;
}

const TextWidthAccess& WidthAccess()
{
    static const TextWidthAccess access = [] {
        // SIVLO_TEST_NO_LAYOUT_WIDTH=1 (tests' build only) looks for names no
        // library has, as on a Qt without these members.
        const QByteArray missing = SIVLO_TEST_VARIABLE("NO_LAYOUT_WIDTH") == "1" ? QByteArray("_missing") : QByteArray();
        const QByteArray real = std::is_same_v<qreal, float> ? "f" : "d";
        TextWidthAccess found;
        found.set = Lookup<decltype(found.set)>("_ZN24QPlainTextDocumentLayout12setTextWidthE" + real + missing);
        found.get = Lookup<decltype(found.get)>("_ZNK24QPlainTextDocumentLayout9textWidthEv" + missing);
        if (!found.set || !found.get) {
            qWarning("Sivlo: this Qt has no text width for a plain-text layout; large texts keep their line layouts");
            found = {};
        }
        return found;
    }();
    return access;
}

} // namespace

bool LineLayoutDrop::Possible()
{
    return WidthAccess().set != nullptr;
}

std::optional<qreal> LineLayoutDrop::TextWidth(const QPlainTextDocumentLayout& layout)
{
    if (!WidthAccess().get)
        return std::nullopt;
    return WidthAccess().get(&layout);
}

LineLayoutDrop::LineLayoutDrop(QTextDocument& document) : document_(&document)
{
    layout_ = qobject_cast<QPlainTextDocumentLayout*>(document.documentLayout());
    // The layouts of a few lines are not worth laying out those on screen
    // again: a long line among them costs as much as its first layout.
    if (!layout_ || document.defaultTextOption().wrapMode() == QTextOption::NoWrap || !Possible()
        || document.blockCount() < TextAreaLayout::kFewLines) {
        layout_ = nullptr;
        return;
    }
    revision_ = document.revision();
    next_ = document.firstBlock();
}

bool LineLayoutDrop::unchanged() const
{
    return document_ && layout_ && document_->documentLayout() == layout_ && document_->revision() == revision_;
}

bool LineLayoutDrop::Walk(std::chrono::nanoseconds budget)
{
    if (!unchanged())
        return true;
    const auto until = std::chrono::steady_clock::now() + budget;
    for (int k = 0; next_.isValid(); next_ = next_.next(), ++number_, ++k) {
        if (next_.lineCount() != (next_.isVisible() ? 1 : 0))
            counts_.emplace_back(number_, next_.lineCount());
        // Every line has its layout here (that is why they go).
        if (const QTextLayout* layout = next_.layout(); layout->preeditAreaPosition() >= 0)
            preedits_.push_back({number_, layout->preeditAreaPosition(), layout->preeditAreaText(), layout->formats()});
        if ((k & 1023) == 1023 && std::chrono::steady_clock::now() >= until) {
            next_ = next_.next();
            ++number_;
            return !next_.isValid();
        }
    }
    return true;
}

void LineLayoutDrop::Finish()
{
    if (!unchanged() || next_.isValid())
        return;
    QTextDocument& document = *document_;
    auto* renewed = new TextAreaLayout(&document);
    renewed->setCursorWidth(layout_->cursorWidth());
    if (const auto* ours = qobject_cast<TextAreaLayout*>(layout_.data()))
        renewed->SetView(ours->view_);
    // Given the width before it replaces the old layout, while the lines
    // still have their layouts: setting the width clears every line's
    // layout, and would make one for each line that has none.
    WidthAccess().set(renewed, WidthAccess().get(layout_));
    for (const auto& [number, lines] : counts_)
        document.findBlockByNumber(number).setLineCount(lines);
    {
        // Replacing the layout frees every line's layout, and the old
        // layout. Qt tells the document's listeners that the whole text
        // changed, which it did not: the views would tell an assistive
        // technology that all of it was inserted, and drop a composition.
        const QSignalBlocker quiet(&document);
        renewed->adopting_ = true;
        document.setDocumentLayout(renewed);
        renewed->adopting_ = false;
        renewed->adopted_ = true;
    }
    // What the views do on a new layout (connecting to its signals), they
    // do now, told by the one signal that means it.
    emit document.documentLayoutChanged();
    for (const Preedit& preedit : preedits_) {
        QTextLayout* layout = document.findBlockByNumber(preedit.block).layout();
        layout->setPreeditArea(preedit.position, preedit.text);
        layout->setFormats(preedit.formats);
    }
    emit renewed->documentSizeChanged(renewed->documentSize());
    // Nothing on screen changed: every line keeps its place and its screen
    // lines, and a line is laid out again when it is next drawn. No repaint
    // is asked for, so that the window is not drawn a second time, as it
    // would be seconds after an undo, for the same pixels.
}

void LineLayoutDrop::Now(QTextDocument& document)
{
    LineLayoutDrop drop(document);
    while (!drop.Walk(std::chrono::hours(1))) {
    }
    drop.Finish();
}
