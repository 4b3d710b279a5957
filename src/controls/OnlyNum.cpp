/*
 * Sorts keys by character code: digits, signs and a few control keys pass, separators depend on
 * IsDecimal, and the rest are refused.
 */
#include "controls/OnlyNum.h"

#include "errors/core/Guarded.h"

#include <QKeyEvent>

bool OnlyNum::KeyDown(const QKeyEvent& key, const UserEdit*)
{
    return Guarded("OnlyNum.KeyDown", [&]() -> bool {
        const char32_t code = KeyCodeOf(&key);
        if (code >= U'0' && code <= U'9')
            return false;
        switch (code) {
        case 8:  // backspace
        case 13: // return
        case 3:  // enter
        case 9:  // tab
        case 27: // escape
        case U'+':
        case U'-':
            return false;
        case U'.':
        case U',':
            // True refuses, hence the negation: while IsDecimal is false, '.' and ',' stay out.
            return !IsDecimal;
        default:
            return true;
        }
    }, false);
}
