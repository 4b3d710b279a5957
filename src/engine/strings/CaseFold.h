#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Comparing texts without regard to case: code point by code point after
// Unicode simple case folding, so "Apple", "apple" and "APPLE" are equal and
// the order is that of the folded code points.
namespace CaseFold {

int Compare(std::string_view a, std::string_view b);
// The text in folded form, for keys: two texts are Equal exactly when their
// folded forms are ("Notes" and "NOTES", "Église" and "ÉGLISE"). A byte that
// is not part of well-formed UTF-8 folds to itself, so two different damaged
// texts (read from a file) never share a key.
std::string Fold(std::string_view text);
bool Equal(std::string_view a, std::string_view b);
// A hash that agrees with Equal.
std::size_t Hash(std::string_view text);

struct Hasher
{
    std::size_t operator()(std::string_view text) const { return Hash(text); }
};
struct Equals
{
    bool operator()(std::string_view a, std::string_view b) const { return Equal(a, b); }
};
struct Less
{
    bool operator()(std::string_view a, std::string_view b) const { return Compare(a, b) < 0; }
};

} // namespace CaseFold
