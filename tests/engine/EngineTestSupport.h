#pragma once

#include "engine/Globals.h"
#include "engine/TextFilter.h"
#include "engine/TextFilterDictionary.h"
#include "engine/strings/StringMethods.h"
#include "engine/strings/Utf8.h"
#include "errors/core/ErrorException.h"
#include "platform/core/CFPreferencesMBS.h"
#include "platform/core/PrefValue.h"
#include "presets/CommandTextAction.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

// A text with its control characters spelled out, so that a failing row shows
// where its line ends and tabs are.
inline std::string Visible(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\r': out += "<CR>"; break;
        case '\n': out += "<LF>"; break;
        case '\t': out += "<TAB>"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "<" + std::to_string(static_cast<int>(c)) + ">";
            } else {
                out.push_back(c);
            }
        }
    }
    return out;
}

// Expects `got` to equal `expected` byte for byte; on failure names the row
// and the first differing byte.
inline void ExpectSameText(std::string_view row, std::string_view got, std::string_view expected)
{
    if (got == expected) return;
    std::size_t i = 0;
    while (i < got.size() && i < expected.size() && got[i] == expected[i])
        ++i;
    ADD_FAILURE() << "row \"" << row << "\": first difference at byte " << i << "\n  got:      \""
                  << Visible(got) << "\"\n  expected: \"" << Visible(expected) << "\"";
}

// The registry, built fresh for each test, and the preferences domain that the
// configurable filters read.
class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Globals::cr = "\r";
        Globals::tb = "\t";
        CFPreferencesMBS::ResetShared();
        Globals::InitTextFilterMap();
    }

    static TextFilter& Filter(std::string_view id) { return *Globals::TextFilterMap->Value(id); }

    // A registered filter run as the program runs it: a configurable one with
    // its count from the settings.
    static std::string Run(std::string_view id, std::string_view text)
    {
        CommandTextAction::ConfigureCount(Filter(id));
        return Filter(id).transform(text);
    }

    static void SetPref(const std::string& key, PrefRef value)
    {
        CFPreferencesMBS::Shared().SetAppValue(key, std::move(value), CFPreferencesMBS::kCurrentApplication);
    }
    static void SetCount(const std::string& key, std::int64_t count) { SetPref(key, PrefValue::MakeInteger(count)); }
};

// One row of a filter table.
struct FilterCase
{
    const char* name;
    std::string input;
    std::string expected;
};

// Random texts for the property tests: a fixed seed, and an alphabet that
// hits what the filters care about (blanks, line ends, punctuation, quotes,
// accented letters, multi-byte characters).
class RandomText
{
public:
    explicit RandomText(std::uint32_t seed) : rng_(seed) {}

    std::string make(std::size_t maxPieces)
    {
        static const char* const kPieces[] = {
            "a",  "b",  "Z",  "e",  "x",  "0",  "7",   " ",        "  ",       "\t",       "\r",
            "\n", "\r\n", ".", ",", ":",  ";",  "!",   "?",        "...",      "\"",       "'",
            "`",  ">",  "(", ")",  "-",  "/",  "_",   "\xC2\xA0", "\xC3\xA9", "\xC3\x89", "\xE2\x80\x9C",
            "\xE2\x80\x9D", "\xE2\x80\x98", "\xE2\x80\x99", "\xC2\xB4", "\xE2\x80\xA6", "\xF0\x9F\x98\x80",
            "\xE2\x84\xAA", "www", "com", "example.com", "http://", "\x01"};
        std::uniform_int_distribution<std::size_t> count(0, maxPieces);
        std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
        std::string out;
        const std::size_t n = count(rng_);
        for (std::size_t i = 0; i < n; ++i)
            out += kPieces[pick(rng_)];
        return out;
    }

    std::mt19937& engine() { return rng_; }

private:
    std::mt19937 rng_;
};
