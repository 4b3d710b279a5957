#pragma once

#include "engine/strings/AnchoredRegEx.h"

#include <cstddef>
#include <string_view>

// The runs of one class of characters in a text, such as the word characters
// of "\w+": the run that starts at a place ends where the class stops, and
// from every place inside that run the end is the same. The last few runs
// read are kept, so that tries at every place of one long run read it once.
//
// What is kept describes the text it was read from. A text at another place
// or of another size forgets it by itself; a caller that changes its text in
// place, or that goes on to another text, calls Forget() first (another text
// may come at the same place with the same size).
class CharacterRuns
{
public:
    // `pattern` is one character class repeated, such as "[\w\-]+", under the
    // expressions' conventions.
    explicit CharacterRuns(std::string_view pattern) : run_(pattern) {}

    // The end of the run from byte `at`; `at` itself when the character
    // there is not of the class.
    std::size_t End(std::string_view text, std::size_t at);
    void Forget() { used_ = next_ = 0; }

private:
    static constexpr int kSlots = 4;
    AnchoredRegEx run_;
    const char* textData_ = nullptr;
    std::size_t textSize_ = 0;
    std::size_t start_[kSlots] = {};
    std::size_t end_[kSlots] = {};
    int used_ = 0;
    int next_ = 0;
};
