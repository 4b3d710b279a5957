/*
 * Runs a text filter over a table of inputs and reports each mismatch with its row name, the first
 * differing byte and the hex around it, so that invisible differences such as line ends can be
 * seen.
 */
#pragma once

#include "engine/TextFilter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

// Table rows for text filters: a name, an input and the expected output.
struct FilterRow
{
    const char* name;
    std::string input;
    std::string expected;
};

// Where two texts first differ, and the bytes around it in hex.
inline std::string DescribeDifference(const std::string& got, const std::string& want)
{
    std::size_t i = 0;
    // If one text is a prefix of the other, i stops at the shorter length, and that text's hex has
    // no bracketed byte.
    while (i < got.size() && i < want.size() && got[i] == want[i])
        ++i;
    auto hex = [](const std::string& s, std::size_t at) {
        std::string out;
        // The guard keeps the unsigned subtraction from wrapping near the start. For at = 10 the
        // window is bytes 6 to 17.
        const std::size_t from = at >= 4 ? at - 4 : 0;
        for (std::size_t k = from; k < s.size() && k < at + 8; ++k) {
            char buf[4];
            // Without the cast a negative char such as C3 would be widened to FFFFFFC3 and cut to
            // fit buf.
            std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned char>(s[k]));
            out += (k == at ? "[" : " ") + std::string(buf) + (k == at ? "]" : "");
        }
        return out;
    };
    return "first difference at byte " + std::to_string(i) + "\n  got: " + hex(got, i) + "\n want: " + hex(want, i) +
           "\n got text:  \"" + got + "\"\n want text: \"" + want + "\"";
}

inline void ExpectRows(TextFilter& filter, const std::vector<FilterRow>& rows)
{
    for (const FilterRow& row : rows) {
        const std::string got = filter.transform(row.input);
        EXPECT_EQ(got, row.expected) << filter.getId() << ", row " << row.name << ": "
                                     << DescribeDifference(got, row.expected);
    }
}
