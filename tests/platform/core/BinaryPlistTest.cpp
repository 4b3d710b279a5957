/*
 * Checks the binary property list reader and writer against three independent sources: bytes laid
 * out by hand, libplist, and the pair's own round trip. Small helpers turn hex text or a list of
 * raw objects into a complete file, which the tests hand to Read. Values built with PrefValue go
 * the other way through Write, and are compared as bytes, through libplist or after a second Read.
 * Sharing is checked by comparing node addresses, since equal values alone would not show that an
 * object was decoded once. The tests share no state, and the random ones use fixed seeds, so a
 * failing round comes back on the next run.
 */
#include "platform/core/BinaryPlist.h"

#include <plist/plist.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

std::string hex(std::string_view s)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    // The unsigned type matters: a byte such as 0xd2 held in a signed char would shift to a
    // negative index.
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Spaces may stand between byte pairs but not inside one, and a lone digit at the end is dropped.
// std::stoi throws if a pair does not begin with a hex digit.
std::string unhex(std::string_view h)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) {
        if (h[i] == ' ') {
            // Together with the loop's step of 2 this moves on by one character. At index 0 the
            // unsigned value wraps round and the step brings it to 1.
            --i;
            continue;
        }
        out += static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
    }
    return out;
}

// Up to `most` of the pieces, picked at random.
template <std::size_t N>
std::string RandomText(std::mt19937& rng, const std::string (&pieces)[N], int most)
{
    std::string s;
    // Both ends of the distribution are included, so the result may be empty. The generator is
    // taken by reference, so each call moves the caller's sequence on.
    for (int k = std::uniform_int_distribution<>(0, most)(rng); k > 0; --k)
        s += pieces[rng() % N];
    return s;
}

// A file of the given objects (object 0 on top) with one-byte references and
// offsets, the trailer written by hand.
std::string WithOneByteOffsets(const std::vector<std::string>& objects)
{
    std::string bytes = "bplist00";
    std::string table;
    for (const std::string& object : objects) {
        // The object's start is recorded before its bytes are appended. It must fit one byte, so
        // no object may begin past offset 255.
        table += static_cast<char>(bytes.size());
        bytes += object;
    }
    const std::size_t tableOffset = bytes.size();
    bytes += table;
    // Six zero bytes, then the size of an offset and the size of a reference, both 1.
    bytes += std::string(6, '\0') + "\x01\x01";
    // Object count, top object and table position, each as eight bytes with the highest first, as
    // the format requires. With the eight bytes before them they make the 32-byte trailer.
    for (std::uint64_t field : {std::uint64_t{objects.size()}, std::uint64_t{0}, std::uint64_t{tableOffset}})
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes += static_cast<char>((field >> shift) & 0xFF);
    return bytes;
}

// A dictionary whose one value is an array that holds the same array twice,
// that one the next twice, `depth` levels deep: 2^depth arrays when counted
// once per reference, in a few bytes per level.
std::string DoublingArrays(int depth)
{
    std::vector<std::string> objects = {"\xd1\x01\x02", "\x56Shared"};
    for (int level = 0; level < depth; ++level) {
        // The array pushed next gets index size(), so size() + 1 is the one after it: 3 in the
        // first round. The last level points at the empty array added after the loop.
        const char next = static_cast<char>(objects.size() + 1);
        objects.push_back(std::string("\xa2") + next + next);
    }
    objects.push_back("\xa0");
    return WithOneByteOffsets(objects);
}

// The bytes are taken unchanged in binary mode. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadFixture(const char* name)
{
    std::ifstream in(std::string(SIVLO_TEST_DATA_DIR) + "/core/corpus/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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

// An exact match also fixes choices a reader would not notice: the dictionary comes first, then
// both keys, then both values, with one-byte references and offsets and -5 in eight bytes. Both
// sides are compared as hex so that a failure can be read.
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
    // The pointer starts as null and stays so if libplist cannot parse the bytes, so this check
    // must come before the lookups.
    ASSERT_NE(root, nullptr);
    uint64_t len = 0;
    // The text still belongs to the node, so it is copied with its length before root is freed.
    const char* text = plist_get_string_ptr(plist_dict_get_item(root, "text"), &len);
    EXPECT_EQ(std::string(text, len), "caf\xC3\xA9 \xF0\x9F\x98\x80\r\n");
    uint64_t u = 0;
    plist_get_uint_val(plist_dict_get_item(root, "neg"), &u);
    // libplist hands the integer over as unsigned: -40 arrives as 0xFFFFFFFFFFFFFFD8, and the cast
    // turns it back.
    EXPECT_EQ(static_cast<int64_t>(u), -40);
    EXPECT_EQ(plist_array_get_size(plist_dict_get_item(root, "list")), 2u);
    plist_free(root);
}

TEST(BinaryPlist, WeReadWhatThePlatformLibraryWrites)
{
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "text", plist_new_string("\xE2\x80\x9Cquoted\xE2\x80\x9D"));
    // 300000 is above 65535, so it needs a four-byte integer.
    plist_dict_set_item(root, "count", plist_new_uint(300000));
    plist_t list = plist_new_array();
    // Forty items are more than the 14 that fit in the marker byte, so the array's count is
    // written as a separate integer after it.
    for (int i = 0; i < 40; ++i)
        plist_array_append_item(list, plist_new_string(("title " + std::to_string(i)).c_str()));
    plist_dict_set_item(root, "titles", list);
    char* bin = nullptr;
    uint32_t len = 0;
    plist_to_bin(root, &bin, &len);
    // The dictionary owns the nodes set into it, so this frees the list and its strings too.
    plist_free(root);
    std::string error;
    PrefRef v = BinaryPlist::Read(std::string_view(bin, len), &error);
    // The buffer goes before the values are looked at, so what Read returns must not point into
    // it.
    plist_to_bin_free(bin);
    ASSERT_TRUE(v) << error;
    EXPECT_EQ(v->item("text")->stringValue(), "\xE2\x80\x9Cquoted\xE2\x80\x9D");
    EXPECT_EQ(v->item("count")->integerValue(), 300000);
    ASSERT_EQ(v->item("titles")->arrayValue().size(), 40u);
    EXPECT_EQ(v->item("titles")->arrayValue()[39]->stringValue(), "title 39");
}

// The byte C3 lacks its continuation, so it becomes one U+FFFD and the "(" after it is kept. The
// cut-off sequence F0 9F becomes two, one for each byte.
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
    // Changes one byte in a copy of the valid file, so each patched row differs from it in a
    // single place.
    auto patched = [&](std::size_t at, char c) {
        std::string b = good;
        b[at] = c;
        return b;
    };
    // In the 69-byte file the dictionary is at 0x08, the integer at 0x13, "a\rb" at 0x1c, the
    // offset table at 0x20 and the trailer at 0x25. So 0x0a is the second key's reference, set to
    // 9 where there are 5 objects, and 0x0b is the first value's, set to the dictionary itself.
    // Marker 0x5e claims 14 characters, which run from 0x1d across the table into the trailer.
    // Twenty levels of doubling ask for 2^20 arrays from 134 bytes.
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
        {"array_holding_the_same_array_twice_20_deep", DoublingArrays(20)},
        {"array_holding_the_same_array_twice_40_deep", DoublingArrays(40)},
        {"settings_file_with_arrays_shared_40_deep", ReadFixture("shared_array_40_deep.bplist")},
        {"array_holding_its_parent", WithOneByteOffsets({"\xa1\x01", "\xa1\x00"})},
    };
    for (const Row& row : rows) {
        std::string error;
        EXPECT_EQ(BinaryPlist::Read(row.bytes, &error), nullptr) << row.name;
        EXPECT_FALSE(error.empty()) << row.name;
    }
}

// Written by hand from the format, as Python's plistlib writes it (one
// object table by identity): { "a": L, "b": L, "c": L, "d": L, "e": L } with
// L one and the same empty array.
constexpr std::string_view kFiveKeysOneEmptyArray =
    "62706c6973743030"                 // bplist00
    "d5 01 02 03 04 05 06 06 06 06 06" // dict of 5: keys 1-5, every value 6
    "51 61 51 62 51 63 51 64 51 65"    // "a" ... "e"
    "a0"                               // the empty array
    "08 13 15 17 19 1b 1d"             // offsets
    "000000000000 01 01"               // trailer: sizes
    "0000000000000007 0000000000000000 000000000000001e";

// A container referred to many times is no damage: every valid file is read,
// its shared objects decoded once. Only a file that contains itself, or whose
// sharing adds up to more objects than it has bytes, is refused (above).
TEST(BinaryPlist, ContainersSharedByManyReferencesAreRead)
{
    struct Row
    {
        const char* name;
        std::string bytes;
        // How many times the top object refers to the shared array, directly or as a dictionary
        // value.
        std::size_t references;
    };
    // The keys are written as "\x51" "a" in two literals because a hex escape takes in every hex
    // digit that follows, and "a" is one. The low half of such a marker is the length: 0x55 goes
    // before the five characters of "Sivlo".
    const Row rows[] = {
        {"one_empty_array_under_five_keys", unhex(kFiveKeysOneEmptyArray), 5},
        {"one_empty_array_five_times_in_an_array", WithOneByteOffsets({"\xa5\x01\x01\x01\x01\x01", "\xa0"}), 5},
        {"one_list_of_titles_under_five_keys",
         WithOneByteOffsets({"\xd5\x01\x02\x03\x04\x05\x06\x06\x06\x06\x06", "\x51" "a", "\x51" "b", "\x51" "c",
                             "\x51" "d", "\x51" "e", "\xa2\x07\x08", "\x55Sivlo", "\x57Sivlo 1"}),
         5},
        {"settings_written_by_pythons_plistlib", ReadFixture("five_keys_one_empty_array.bplist"), 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string error;
        PrefRef v = BinaryPlist::Read(row.bytes, &error);
        ASSERT_TRUE(v) << error;
        // Plain pointers are enough here, as v keeps the items alive to the end of the round.
        std::vector<const PrefValue*> shared;
        if (v->kind() == PrefValue::Kind::Array) {
            for (const PrefRef& item : v->arrayValue())
                shared.push_back(item.get());
        } else {
            ASSERT_EQ(v->kind(), PrefValue::Kind::Dictionary);
            for (const auto& [key, item] : v->dictionaryValue())
                if (item->kind() == PrefValue::Kind::Array)
                    shared.push_back(item.get());
        }
        ASSERT_EQ(shared.size(), row.references);
        for (const PrefValue* item : shared) {
            // Compares addresses, not contents: each reference must lead to the very same node.
            EXPECT_EQ(item, shared.front());
            EXPECT_EQ(item->kind(), PrefValue::Kind::Array);
        }
        // What was read writes back, and reads again as the same values.
        PrefRef back = BinaryPlist::Read(BinaryPlist::Write(*v), &error);
        ASSERT_TRUE(back) << error;
        EXPECT_TRUE(*back == *v);
    }
    // Picks the titles row by position, so moving the rows means changing this index.
    const PrefRef titles = BinaryPlist::Read(rows[2].bytes)->item("c");
    ASSERT_EQ(titles->arrayValue().size(), 2u);
    EXPECT_EQ(titles->arrayValue()[1]->stringValue(), "Sivlo 1");
}

// Object 0 refers to objects 1, 1, 1, 2 and 2, where 1 is the string "x" and 2 an array that
// refers to 1 again.
TEST(BinaryPlist, SharedObjectsAreDecodedOnce)
{
    // An array holding the same string three times and the same array twice
    // (the platform's writer shares equal strings, numbers and keys).
    const std::string bytes = WithOneByteOffsets({"\xa5\x01\x01\x01\x02\x02", "\x51x", "\xa1\x01"});
    std::string error;
    PrefRef v = BinaryPlist::Read(bytes, &error);
    ASSERT_TRUE(v) << error;
    const auto& items = v->arrayValue();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].get(), items[2].get());
    EXPECT_EQ(items[3].get(), items[4].get());
    EXPECT_EQ(items[3]->arrayValue()[0]->stringValue(), "x");
}

TEST(BinaryPlist, RandomDocumentsRoundTrip)
{
    std::mt19937 rng(20261214);
    auto randomText = [&] {
        // Each piece is valid UTF-8 by itself. An invalid byte would come back as a replacement
        // character and the values would no longer be equal. The NUL is built by count, since a
        // literal would end at it.
        static const std::string pieces[] = {"a", "\r", "\n", "\r\n", std::string(1, '\0'), "\xC3\xA9",
                                             "\xF0\x9F\x98\x80", "\xE2\x80\xA6", " ", "Z"};
        return RandomText(rng, pieces, 20);
    };
    for (int round = 0; round < 200; ++round) {
        PrefValue::Dictionary d;
        // Keys may repeat or be empty, and a repeated key replaces the earlier value, so a
        // document can have fewer than 20 entries.
        for (int k = 0; k < 20; ++k) {
            switch (rng() % 5) {
            case 0: d[randomText()] = PrefValue::MakeString(randomText()); break;
            // The generator gives 0 to 2^32 - 1, so the result covers the signed 32-bit range,
            // -2147483648 to 2147483647.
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

// The bound a save checks against the reader's limit is never below what is
// written, and the string size is exactly what a string takes: ASCII as its
// bytes, anything else as UTF-16 units.
TEST(BinaryPlist, TheSizeBoundIsNeverBelowWhatIsWritten)
{
    struct Row
    {
        const char* name;
        std::string text;
        // Bytes of the characters alone, without the marker and count that go before them.
        std::uint64_t payload;
    };
    // A hundred x and one accented letter make 101 units, or 202 bytes. An invalid byte counts as
    // one U+FFFD, so "a" and two such bytes take 6.
    const Row rows[] = {
        {"empty", "", 0},
        {"ascii", "plain text", 10},
        {"one_accent_makes_all_utf16", std::string(100, 'x') + "\xC3\xA9", 2 * 101},
        {"outside_the_bmp_takes_two_units", "\xF0\x9F\x98\x80", 4},
        {"invalid_bytes_take_one_unit_each", "a\xFF\xFE", 2 * 3},
    };
    for (const Row& row : rows) {
        const std::string written = BinaryPlist::Write(*PrefValue::MakeString(row.text));
        // The file of one string: the magic, the object, one offset, the trailer.
        const std::uint64_t object = written.size() - 8 - 1 - 32;
        EXPECT_GE(BinaryPlist::StringSize(row.text), object) << row.name;
        // Besides the characters a string takes at most 10 bytes: its marker, the marker of the
        // count and a count of up to eight bytes. The next check asks for at least the one marker
        // byte.
        EXPECT_LE(BinaryPlist::StringSize(row.text), row.payload + 10) << row.name;
        EXPECT_GE(object, row.payload + 1) << row.name;
    }
    std::mt19937 rng(20261215);
    auto text = [&] {
        // Unlike the round-trip test this one includes an invalid byte, since only sizes are
        // compared and the bound must also cover replaced text.
        static const std::string pieces[] = {"a", "\r\n", std::string(1, '\0'), "\xC3\xA9", "\xF0\x9F\x98\x80", "\xFF"};
        return RandomText(rng, pieces, 40);
    };
    for (int round = 0; round < 200; ++round) {
        PrefValue::Array windows;
        // With up to 300 windows the dictionaries alone can pass the 256 objects that one-byte
        // references can number, so the wider ones are measured too.
        for (int k = std::uniform_int_distribution<>(0, 300)(rng); k > 0; --k) {
            PrefValue::Dictionary d;
            d[text()] = PrefValue::MakeString(text());
            // At most 2^32 - 1 less 2^40, so the number is negative in every window and takes the
            // full eight bytes.
            d["n"] = PrefValue::MakeInteger(static_cast<std::int64_t>(rng()) - (1LL << 40));
            d["b"] = PrefValue::MakeBoolean(rng() & 1);
            windows.push_back(PrefValue::MakeDictionary(std::move(d)));
        }
        const PrefRef top = PrefValue::MakeDictionary({{"OpenDocuments", PrefValue::MakeArray(std::move(windows))},
                                                       {"MainWDTitle", PrefValue::MakeString(text())}});
        // The bound may be larger than the file but never smaller: a save that trusted a low bound
        // could write a file past the reader's limit.
        EXPECT_GE(BinaryPlist::SizeBound(*top), BinaryPlist::Write(*top).size()) << "round " << round;
    }
}
