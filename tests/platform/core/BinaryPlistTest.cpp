#include "platform/core/BinaryPlist.h"

#include <plist/plist.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

namespace {

std::string hex(std::string_view s)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string unhex(std::string_view h)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) {
        if (h[i] == ' ') {
            --i;
            continue;
        }
        out += static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
    }
    return out;
}

} // namespace

// Written by hand from the format: { "neg": -5, "s": "a\rb" }.
constexpr std::string_view kSmallDomain =
    "62706c6973743030"                 // bplist00
    "d2 01 02 03 04"                   // dict of 2: keys 1,2 values 3,4
    "53 6e6567"                        // "neg"
    "51 73"                            // "s"
    "13 fffffffffffffffb"              // -5, 8 bytes
    "53 610d62"                        // "a\rb"
    "08 0d 11 13 1c"                   // offsets
    "000000000000 01 01"               // trailer: sizes
    "0000000000000005 0000000000000000 0000000000000020";

TEST(BinaryPlist, WritesAHandWrittenFixtureByteForByte)
{
    auto domain = PrefValue::MakeDictionary({{"neg", PrefValue::MakeInteger(-5)}, {"s", PrefValue::MakeString("a\rb")}});
    EXPECT_EQ(hex(BinaryPlist::Write(*domain)), hex(unhex(kSmallDomain)));
}

TEST(BinaryPlist, ReadsAHandWrittenFixture)
{
    std::string error;
    PrefRef v = BinaryPlist::Read(unhex(kSmallDomain), &error);
    ASSERT_TRUE(v) << error;
    EXPECT_EQ(v->item("neg")->integerValue(), -5);
    EXPECT_EQ(v->item("s")->stringValue(), "a\rb");
}

TEST(BinaryPlist, ThePlatformLibraryReadsWhatWeWrite)
{
    auto domain = PrefValue::MakeDictionary({
        {"text", PrefValue::MakeString("caf\xC3\xA9 \xF0\x9F\x98\x80\r\n")},
        {"neg", PrefValue::MakeInteger(-40)},
        {"real", PrefValue::MakeReal(2.5)},
        {"flag", PrefValue::MakeBoolean(true)},
        {"list", PrefValue::MakeArray({PrefValue::MakeString("a"), PrefValue::MakeInteger(7)})},
    });
    const std::string bytes = BinaryPlist::Write(*domain);
    plist_t root = nullptr;
    plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    ASSERT_NE(root, nullptr);
    uint64_t len = 0;
    const char* text = plist_get_string_ptr(plist_dict_get_item(root, "text"), &len);
    EXPECT_EQ(std::string(text, len), "caf\xC3\xA9 \xF0\x9F\x98\x80\r\n");
    uint64_t u = 0;
    plist_get_uint_val(plist_dict_get_item(root, "neg"), &u);
    EXPECT_EQ(static_cast<int64_t>(u), -40);
    EXPECT_EQ(plist_array_get_size(plist_dict_get_item(root, "list")), 2u);
    plist_free(root);
}

TEST(BinaryPlist, WeReadWhatThePlatformLibraryWrites)
{
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "text", plist_new_string("\xE2\x80\x9Cquoted\xE2\x80\x9D"));
    plist_dict_set_item(root, "count", plist_new_uint(300000));
    plist_t list = plist_new_array();
    for (int i = 0; i < 40; ++i)
        plist_array_append_item(list, plist_new_string(("title " + std::to_string(i)).c_str()));
    plist_dict_set_item(root, "titles", list);
    char* bin = nullptr;
    uint32_t len = 0;
    plist_to_bin(root, &bin, &len);
    plist_free(root);
    std::string error;
    PrefRef v = BinaryPlist::Read(std::string_view(bin, len), &error);
    plist_to_bin_free(bin);
    ASSERT_TRUE(v) << error;
    EXPECT_EQ(v->item("text")->stringValue(), "\xE2\x80\x9Cquoted\xE2\x80\x9D");
    EXPECT_EQ(v->item("count")->integerValue(), 300000);
    ASSERT_EQ(v->item("titles")->arrayValue().size(), 40u);
    EXPECT_EQ(v->item("titles")->arrayValue()[39]->stringValue(), "title 39");
}

TEST(BinaryPlist, InvalidUtf8IsStoredAsReplacementCharacters)
{
    auto v = BinaryPlist::Read(BinaryPlist::Write(*PrefValue::MakeString("a\xC3(b\xF0\x9F")));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->stringValue(), "a\xEF\xBF\xBD(b\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(BinaryPlist, DamagedInputIsRefusedWithAReason)
{
    const std::string good = unhex(kSmallDomain);
    struct Row
    {
        const char* name;
        std::string bytes;
    };
    auto patched = [&](std::size_t at, char c) {
        std::string b = good;
        b[at] = c;
        return b;
    };
    const Row rows[] = {
        {"empty", ""},
        {"magic_only", "bplist00"},
        {"truncated", good.substr(0, good.size() - 1)},
        {"bad_offset_size", patched(good.size() - 26, 3)},
        {"top_object_out_of_range", patched(good.size() - 9, 9)},
        {"table_offset_past_end", patched(good.size() - 1, 0x7f)},
        {"object_offset_in_header", patched(0x24, 0x02)},
        {"string_longer_than_file", patched(0x1c, 0x5e)},
        {"reference_out_of_range", patched(0x0a, 0x09)},
        {"dictionary_contains_itself", patched(0x0b, 0x00)},
        {"unknown_marker", patched(0x13, static_cast<char>(0x70))},
    };
    for (const Row& row : rows) {
        std::string error;
        EXPECT_EQ(BinaryPlist::Read(row.bytes, &error), nullptr) << row.name;
        EXPECT_FALSE(error.empty()) << row.name;
    }
}

TEST(BinaryPlist, SharedReferencesAreDecodedOnce)
{
    // Thirty nested arrays that each hold the next one twice: a naive reader
    // would build 2^30 arrays.
    std::string objects;
    const int n = 31;
    for (int i = 0; i < n - 1; ++i) {
        objects += '\xa2';
        objects += static_cast<char>(i + 1);
        objects += static_cast<char>(i + 1);
    }
    objects += '\xa0';
    std::string bytes = "bplist00" + objects;
    const std::size_t table = bytes.size();
    for (int i = 0; i < n; ++i)
        bytes += static_cast<char>(8 + 3 * i);
    bytes += std::string(6, '\0') + "\x01\x01" + std::string(7, '\0') + static_cast<char>(n) + std::string(8, '\0')
             + std::string(7, '\0') + static_cast<char>(table);
    PrefRef v = BinaryPlist::Read(bytes);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->arrayValue()[0].get(), v->arrayValue()[1].get());
}

TEST(BinaryPlist, RandomDocumentsRoundTrip)
{
    std::mt19937 rng(20261214);
    auto randomText = [&] {
        static const std::string pieces[] = {"a", "\r", "\n", "\r\n", std::string(1, '\0'), "\xC3\xA9",
                                             "\xF0\x9F\x98\x80", "\xE2\x80\xA6", " ", "Z"};
        std::string s;
        for (int k = std::uniform_int_distribution<>(0, 20)(rng); k > 0; --k)
            s += pieces[rng() % std::size(pieces)];
        return s;
    };
    for (int round = 0; round < 200; ++round) {
        PrefValue::Dictionary d;
        for (int k = 0; k < 20; ++k) {
            switch (rng() % 5) {
            case 0: d[randomText()] = PrefValue::MakeString(randomText()); break;
            case 1: d[randomText()] = PrefValue::MakeInteger(static_cast<int64_t>(rng()) - (1LL << 31)); break;
            case 2: d[randomText()] = PrefValue::MakeBoolean(rng() & 1); break;
            case 3: d[randomText()] = PrefValue::MakeReal(std::uniform_real_distribution<>(-1e9, 1e9)(rng)); break;
            default: d[randomText()] = PrefValue::MakeArray({PrefValue::MakeString(randomText())}); break;
            }
        }
        auto original = PrefValue::MakeDictionary(std::move(d));
        PrefRef back = BinaryPlist::Read(BinaryPlist::Write(*original));
        ASSERT_TRUE(back) << "round " << round;
        EXPECT_TRUE(*back == *original) << "round " << round;
    }
}
