#include "engine/filters/TFrAndOMCasE.h"

#include "errors/core/Guarded.h"
#include "texts/Locales.h"

#include <unicode/uchar.h>

#include <cstring>
#include <random>

TFrAndOMCasE::TFrAndOMCasE() : TextFilter("TFrAndOMCasE")
{
    Guarded("TFrAndOMCasE.Constructor", [&] {
        name = Locales::kMainWDRandomcaseTEXT();
        tooltipText = Locales::kMainWDRandomCaseEXPLANATION();
        uniqId = "TFrAndOMCasE";

        // The list and the capitals of its letters; a letter without a capital of
        // its own (ĸ, ŉ) stays as it is in upper case.
        // Each case of a letter is no longer in UTF-8 than the letter itself,
        // so the result never outgrows the text; the check keeps it so.
        auto add = [this](char32_t c) {
            const auto lower = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
            const auto upper = static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
            const char32_t limit = c < 0x80 ? 0x80 : kTableSize;
            if (c >= kTableSize || lower >= limit || upper >= limit) return;
            Entry& e = table_[c];
            e.member = true;
            e.lower = static_cast<char16_t>(lower);
            e.upper = static_cast<char16_t>(upper);
        };
        for (char32_t c : kLetters) {
            add(c);
            add(static_cast<char32_t>(u_toupper(static_cast<UChar32>(c))));
        }
    });
}

bool TFrAndOMCasE::isRandomCaseLetter(char32_t c) const { return c < kTableSize && table_[c].member; }

std::string TFrAndOMCasE::Transformation(std::string_view text)
{
    std::mt19937_64 random(seed_ ? *seed_ : (std::uint64_t{std::random_device{}()} << 32 | std::random_device{}()));
    // One coin toss per letter, taken bit by bit from the generator's words.
    std::uint64_t bits = random();
    int bitsLeft = 64;

    std::string out(text.size(), '\0');
    char* o = out.data();
    std::size_t written = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            // Without a branch on the coin: a letter takes the next bit and
            // its case from it, any other byte stays and takes no bit.
            const Entry& e = table_[b];
            const unsigned letter = e.member;
            const unsigned up = static_cast<unsigned>(bits) & letter;
            const char cased = static_cast<char>(up ? e.upper : e.lower);
            o[written++] = letter ? cased : static_cast<char>(b);
            bits >>= letter;
            bitsLeft -= static_cast<int>(letter);
            if (bitsLeft == 0) {
                bits = random();
                bitsLeft = 64;
            }
            ++i;
            continue;
        }
        // One character as the forward walk hands it out: a lead byte with the
        // bytes it announces, whatever they are; anything else alone.
        std::size_t k = b < 0xC0 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        if (k > n - i - 1) k = n - i - 1;
        if (k == 1 && b >= 0xC2 && (s[i + 1] & 0xC0) == 0x80) {
            const char32_t c = (char32_t{b} & 0x1F) << 6 | (s[i + 1] & 0x3F);
            const Entry& e = table_[c];
            if (e.member) {
                const char16_t m = (bits & 1) ? e.upper : e.lower;
                bits >>= 1;
                if (--bitsLeft == 0) {
                    bits = random();
                    bitsLeft = 64;
                }
                // Both cases of every listed letter are two bytes, but for
                // the dotless i, whose capital is I.
                if (m < 0x80) {
                    o[written++] = static_cast<char>(m);
                } else {
                    o[written++] = static_cast<char>(0xC0 | (m >> 6));
                    o[written++] = static_cast<char>(0x80 | (m & 0x3F));
                }
                i += 2;
                continue;
            }
        }
        std::memcpy(o + written, s + i, k + 1);
        written += k + 1;
        i += k + 1;
    }
    out.resize(written);
    return out;
}
