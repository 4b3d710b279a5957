#include "menus/KeyboardShortcut.h"

#include <array>
#include <utility>

namespace {

struct ModifierWord
{
    QStringView word;
    Qt::KeyboardModifier modifier;
};

constexpr std::array<ModifierWord, 4> kModifierWords{{
    {u"Cmd+", Qt::ControlModifier},
    {u"Shift+", Qt::ShiftModifier},
    {u"Option+", Qt::AltModifier},
    {u"Control+", Qt::MetaModifier},
}};

Qt::Key KeyForCharacter(QChar c)
{
    if (c >= u'a' && c <= u'z')
        return Qt::Key(Qt::Key_A + (c.unicode() - u'a'));
    // Qt numbers the printable keys by their upper-case Latin-1 code.
    return Qt::Key(c.toUpper().unicode());
}

} // namespace

QKeySequence KeySequenceFromShortcutText(QStringView text)
{
    Qt::KeyboardModifiers modifiers;
    bool consumed = true;
    while (consumed) {
        consumed = false;
        for (const ModifierWord& m : kModifierWords) {
            // "Cmd++": the last "+" is the key, not a separator.
            if (text.size() > m.word.size() && text.startsWith(m.word)) {
                modifiers |= m.modifier;
                text = text.mid(m.word.size());
                consumed = true;
            }
        }
    }
    if (text.isEmpty())
        return {};
    if (text.size() == 1)
        return QKeySequence(QKeyCombination(modifiers, KeyForCharacter(text.front())));
    // Only a single character can follow a "+" as the key.
    if (text.contains(u'+'))
        return {};
    const QKeySequence named = QKeySequence::fromString(text.toString(), QKeySequence::PortableText);
    if (named.count() != 1)
        return {};
    return QKeySequence(QKeyCombination(modifiers | named[0].keyboardModifiers(), named[0].key()));
}
