#include "engine/filters/TFrAndOMCasE.h"

#include "errors/Guarded.h"
#include "texts/Locales.h"

#include <unicode/uchar.h>

#include <random>

TFrAndOMCasE::TFrAndOMCasE() : TextFilter("TFrAndOMCasE")
{
    Guarded("TFrAndOMCasE.Constructor", [&] {
        name = Locales::kMainWDRandomcaseTEXT();
        tooltipText = Locales::kMainWDRandomCaseEXPLANATION();
        uniqId = "TFrAndOMCasE";

        // The list and the capitals of its letters; a letter without a capital of
        // its own (ĸ, ŉ) stays as it is in upper case.
        auto add = [this](char32_t c) {
            Entry& e = table_[c];
            e.member = true;
            e.lower = static_cast<char16_t>(u_tolower(static_cast<UChar32>(c)));
            e.upper = static_cast<char16_t>(u_toupper(static_cast<UChar32>(c)));
        };
        for (char32_t c : kLetters) {
            add(c);
            add(static_cast<char32_t>(u_toupper(static_cast<UChar32>(c))));
        }
    });
}

bool TFrAndOMCasE::isRandomCaseLetter(char32_t c) const { return c < kTableSize && table_[c].member; }

namespace {

void AppendUtf8(std::string& out, char16_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace

std::string TFrAndOMCasE::Transformation(std::string_view text)
{
    std::mt19937_64 random(seed_ ? *seed_ : (std::uint64_t{std::random_device{}()} << 32 | std::random_device{}()));
    // One coin toss per letter, taken bit by bit from the generator's words.
    std::uint64_t bits = 0;
    int bitsLeft = 0;
    auto upper = [&] {
        if (bitsLeft == 0) {
            bits = random();
            bitsLeft = 64;
        }
        const bool up = bits & 1;
        bits >>= 1;
        --bitsLeft;
        return up;
    };

    std::string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            const Entry& e = table_[b];
            out.push_back(static_cast<char>(e.member ? (upper() ? e.upper : e.lower) : b));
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
                AppendUtf8(out, upper() ? e.upper : e.lower);
                i += 2;
                continue;
            }
        }
        out.append(text.substr(i, k + 1));
        i += k + 1;
    }
    return out;
}
