#include "engine/filters/TFCapitalizeSentences.h"

#include "engine/strings/CaseMapping.h"
#include "engine/strings/RegEx.h"
#include "errors/Guarded.h"
#include "texts/Locales.h"

namespace {

// The end of a sentence (a run of . … | ? !) or the start of a line, any white
// space, line ends included, then the letter that begins the sentence: a-z and
// the accented letters of the word characters, in either case. The capitals
// are listed rather than matched without regard to case, which would also let
// in look-alikes such as the long s and the Kelvin sign.
constexpr const char* kSentenceStart =
    "([.…|?!]+|^)\\s*"
    "([a-zA-ZáàâäãåéèêëíìîïóòôöõúùûüñßÿçæœøÁÀÂÄÃÅÉÈÊËÍÌÎÏÓÒÔÖÕÚÙÛÜÑẞŸÇÆŒØ])";

// A web address with a scheme, one that starts with "www.", or an e-mail
// address. Inside "[a-z0-9.-_]" the ".-_" is the range from "." to "_", so
// those brackets also take "/", ":", "?", "=", "@" and the capitals.
constexpr const char* kAddress =
    "[a-z]+:/*[a-z0-9.-_]+(:\\d+)?(/[a-z0-9.-_#%&=$]*)*"
    "|www\\.[a-z0-9.-_]+(/[a-z0-9.-_#%&=$]*)*"
    "|(mailto:)?[a-z0-9._-]+@[a-z0-9._-]+";

} // namespace

TFCapitalizeSentences::TFCapitalizeSentences() : TextFilter("TFCapitalizeSentences")
{
    Guarded("TFCapitalizeSentences.Constructor", [&] {
        name = Locales::kMainWDCapitalizeSentencesTEXT();
        tooltipText = Locales::kMainWDCapitalizeSentencesEXPLANATION();
        uniqId = "TFCapitalizeSentences";
    });
}

std::string TFCapitalizeSentences::Transformation(std::string_view text)
{
    std::string out;
    out.reserve(text.size());

    RegEx sentence(kSentenceStart);
    sentence.Options.CaseSensitive = true;
    RegEx address(kAddress);

    // The address known so far, [addressStart, addressEnd) in bytes.
    std::size_t addressStart = 0;
    std::size_t addressEnd = 0;
    bool haveAddress = address.Find(text, 0, addressStart, addressEnd);

    // Everything before `copied` is in the result already.
    std::size_t copied = 0;
    std::size_t from = 0;
    std::size_t matchStart = 0;
    std::size_t matchEnd = 0;
    while (sentence.Find(text, from, matchStart, matchEnd)) {
        from = matchEnd;
        // The letter is the last character of the match.
        std::size_t letter = matchEnd - 1;
        while (letter > matchStart && (static_cast<unsigned char>(text[letter]) & 0xC0) == 0x80)
            --letter;

        while (haveAddress && addressEnd < letter) {
            const std::size_t next = addressEnd;
            haveAddress = address.Find(text, next, addressStart, addressEnd);
        }
        // A letter right after an address still counts as part of it.
        if (haveAddress && addressStart <= letter && letter <= addressEnd) continue;

        CaseMapping::AppendLower(out, text.substr(copied, letter - copied));
        CaseMapping::AppendUpper(out, text.substr(letter, matchEnd - letter));
        copied = matchEnd;
    }
    if (copied < text.size()) CaseMapping::AppendLower(out, text.substr(copied));
    return out;
}
