#pragma once

#include "engine/TextFilter.h"
#include "engine/strings/AnchoredRegEx.h"
#include "engine/strings/CharacterRuns.h"

// Sentence case: the whole text in lower case except the first letter of each
// sentence and of each line, which goes to upper case. A sentence starts after
// ".", "…", "|", "?" or "!" and any white space. Letters inside web and e-mail
// addresses, and a letter right after an address, are never raised.
class TFCapitalizeSentences : public TextFilter
{
public:
    TFCapitalizeSentences();

    // The end of a sentence (a run of . … | ? !) or the start of a line, any
    // white space, line ends included, then the letter that begins the
    // sentence: a-z and the accented letters of the word characters, in
    // either case. The capitals are listed rather than matched without regard
    // to case, which would also let in look-alikes such as the long s.
    static const char* const kSentenceStart;
    // The search for kSentenceStart from byte `from`, done by hand: on a find,
    // the byte range of the letter that starts the sentence.
    static bool NextSentenceStart(std::string_view text, std::size_t from, std::size_t& letter,
                                  std::size_t& letterEnd);

    // A web address with a scheme, one that starts with "www.", or an e-mail
    // address.
    static const char* const kAddress;

    // kAddress tried, anchored, at a place: the same match end as the
    // pattern, in time that stays linear over a whole scan. Each part of the
    // pattern is a run of one class of characters, whose end is the same from
    // every place inside it, so a long run is read once for all the tries in
    // it (see CharacterRuns, and its Forget() for another text).
    class AddressMatcher
    {
    public:
        AddressMatcher();
        bool MatchAt(std::string_view text, std::size_t at, std::size_t& end);
        void Forget();

    private:
        CharacterRuns letters_;  // [a-z]+
        CharacterRuns host_;     // [a-z0-9.-_]+
        CharacterRuns email_;    // [a-z0-9._-]+
        AnchoredRegEx www_;
        AnchoredRegEx mailto_;
    };

    // The search for kAddress from byte `from`, started just before the next
    // place where an address can be.
    static bool NextAddress(AddressMatcher& address, std::string_view text, std::size_t from, std::size_t& start,
                            std::size_t& end);

protected:
    std::string Transformation(std::string_view text) override;
};
