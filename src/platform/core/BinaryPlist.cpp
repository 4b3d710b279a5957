/*
 * Turns a tree of PrefValue objects into the bytes of a binary property list and back, and works
 * out beforehand how large those bytes can get. Writing flattens the tree into a numbered list of
 * encoded objects, then lays down the magic, the objects, a table of their offsets and a 32-byte
 * trailer. Reading goes the other way: the trailer gives the table, the table gives each object's
 * place, and containers are followed through their references from the top object. The size
 * functions mirror the writer's encoding with every field at its widest, so a change to the
 * encoding has to be matched there. Nothing is kept between calls, as each one makes its own
 * Writer or Reader.
 */
#include "platform/core/BinaryPlist.h"

#include "engine/strings/Utf8.h"

#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace {

constexpr std::string_view kMagic = "bplist00";
constexpr std::size_t kTrailerSize = 32;
// The top object has depth 0 and each container adds one, so an object is still decoded at depth
// 512 and refused at 513. This bounds how deep Reader's own recursion goes.
constexpr int kMaxDepth = 512;

// --- Writer -----------------------------------------------------------------

class Writer
{
public:
    // The reference width has to be settled before add() runs, because containers write their
    // references as they are encoded. Hence the tree is walked twice, once to count and once to
    // encode. The object list is never cleared, so a Writer serves one run.
    std::string run(const PrefValue& top)
    {
        const std::size_t count = countObjects(top);
        // The width follows from the count alone: 255 objects take 1-byte references, 256 take
        // 2-byte ones.
        refSize_ = count <= 0xFF ? 1 : count <= 0xFFFF ? 2 : 4;
        objects_.reserve(count);
        add(top);

        std::string out(kMagic);
        std::vector<std::uint64_t> offsets;
        offsets.reserve(objects_.size());
        for (const auto& o : objects_) {
            offsets.push_back(out.size());
            out += o;
        }
        const std::uint64_t tableOffset = out.size();
        // Every object starts before the table, so a width that holds the table's own offset holds
        // every entry in it.
        const int offsetSize = bytesFor(tableOffset);
        for (auto off : offsets)
            putBE(out, off, offsetSize);

        // The trailer is 32 bytes: 6 zero bytes, the two widths, then the object count, the top
        // object's index and the table's offset in 8 bytes each. Reader::parse reads the same
        // positions back from the end of the file.
        std::string trailer(6, '\0');
        trailer += static_cast<char>(offsetSize);
        trailer += static_cast<char>(refSize_);
        putBE(trailer, objects_.size(), 8);
        // The top object's index is 0, since add() claims a slot for a container before those of
        // its children.
        putBE(trailer, 0, 8);
        putBE(trailer, tableOffset, 8);
        out += trailer;
        return out;
    }

private:
    static int bytesFor(std::uint64_t v)
    {
        return v <= 0xFF ? 1 : v <= 0xFFFF ? 2 : v <= 0xFFFFFFFFu ? 4 : 8;
    }

    // Appends the low `size` bytes of `v`, highest first: 300 in 2 bytes gives 01 2C.
    static void putBE(std::string& out, std::uint64_t v, int size)
    {
        for (int i = size - 1; i >= 0; --i)
            out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }

    // Has to count just what add() appends: one entry for each value, one for each dictionary key
    // and one for a null item. A dictionary with one key and an integer under it gives 1 + 1 + 1 =
    // 3. A value held in two places is counted, and written, twice.
    static std::size_t countObjects(const PrefValue& v)
    {
        std::size_t n = 1;
        if (v.kind() == PrefValue::Kind::Array) {
            for (const auto& item : v.arrayValue())
                n += item ? countObjects(*item) : 1;
        } else if (v.kind() == PrefValue::Kind::Dictionary) {
            for (const auto& [key, item] : v.dictionaryValue())
                n += 1 + (item ? countObjects(*item) : 1);
        }
        return n;
    }

    // The marker byte with a count: counts of 15 and more follow as an integer.
    static void putMarker(std::string& out, unsigned type, std::uint64_t count)
    {
        // Three ASCII characters give the single byte 53. Twenty give 5F 10 14, where the low
        // nibble F says that an integer object with the count follows.
        if (count < 15) {
            out += static_cast<char>((type << 4) | count);
            return;
        }
        out += static_cast<char>((type << 4) | 0x0F);
        putInteger(out, static_cast<std::int64_t>(count));
    }

    static void putInteger(std::string& out, std::int64_t v)
    {
        // 1-, 2- and 4-byte integers are unsigned in this format; negative
        // numbers always take 8 bytes.
        if (v >= 0 && v <= 0xFF) { out += '\x10'; putBE(out, v, 1); }
        else if (v >= 0 && v <= 0xFFFF) { out += '\x11'; putBE(out, v, 2); }
        else if (v >= 0 && v <= 0xFFFFFFFFll) { out += '\x12'; putBE(out, v, 4); }
        else { out += '\x13'; putBE(out, static_cast<std::uint64_t>(v), 8); }
    }

    // Pure ASCII is stored a byte per character; a single byte of 0x80 or more turns the whole
    // string into big-endian UTF-16.
    static std::string encodeString(const std::string& s)
    {
        std::string out;
        bool ascii = true;
        for (char c : s)
            if (static_cast<unsigned char>(c) >= 0x80) { ascii = false; break; }
        if (ascii) {
            putMarker(out, 0x5, s.size());
            out += s;
            return out;
        }
        std::vector<char16_t> units;
        units.reserve(s.size());
        for (std::size_t i = 0; i < s.size();) {
            // Decode moves `i` past what it read, which is why the loop has no step of its own.
            char32_t cp = Utf8::Decode(s, i);
            if (cp >= 0x10000) {
                // Code points past U+FFFF become a surrogate pair. U+1F600 leaves 0xF600, whose
                // upper bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
                cp -= 0x10000;
                units.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
                units.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
            } else {
                units.push_back(static_cast<char16_t>(cp));
            }
        }
        // The count is in UTF-16 units, not bytes or characters, so a surrogate pair counts as
        // two.
        putMarker(out, 0x6, units.size());
        out.reserve(out.size() + 2 * units.size());
        for (char16_t u : units)
            putBE(out, u, 2);
        return out;
    }

    std::uint64_t add(const PrefValue* v)
    {
        if (!v) {
            const std::uint64_t index = objects_.size();
            objects_.emplace_back(1, '\0'); // a null entry, never written by the program
            return index;
        }
        return add(*v);
    }

    // Encodes a value with all that it holds and returns its index, which the parent stores as a
    // reference.
    std::uint64_t add(const PrefValue& v)
    {
        const std::uint64_t index = objects_.size();
        // The slot is claimed while still empty and filled at the end. Children append their own
        // entries in between, so the encoding is built in a local string and not through a
        // reference into the growing list.
        objects_.emplace_back();
        std::string out;
        switch (v.kind()) {
        case PrefValue::Kind::String: out = encodeString(v.stringValue()); break;
        case PrefValue::Kind::Data:
            putMarker(out, 0x4, v.stringValue().size());
            out += v.stringValue();
            break;
        case PrefValue::Kind::Integer: putInteger(out, v.integerValue()); break;
        case PrefValue::Kind::Real:
            out += '\x23';
            // Reals and dates are stored as the bit pattern of a double, so they come back
            // exactly.
            putBE(out, std::bit_cast<std::uint64_t>(v.realValue()), 8);
            break;
        case PrefValue::Kind::Date:
            out += '\x33';
            putBE(out, std::bit_cast<std::uint64_t>(v.dateValue()), 8);
            break;
        case PrefValue::Kind::Boolean: out += v.booleanValue() ? '\x09' : '\x08'; break;
        case PrefValue::Kind::Array: {
            std::vector<std::uint64_t> refs;
            for (const auto& item : v.arrayValue())
                refs.push_back(add(item.get()));
            putMarker(out, 0xA, refs.size());
            for (auto r : refs)
                putBE(out, r, refSize_);
            break;
        }
        case PrefValue::Kind::Dictionary: {
            // All keys first, then the values, as the platform's own writer does.
            std::vector<std::uint64_t> keys, values;
            for (const auto& entry : v.dictionaryValue()) {
                keys.push_back(objects_.size());
                objects_.push_back(encodeString(entry.first));
            }
            // Both loops walk the same unchanged dictionary, so the n-th key and the n-th value
            // belong together. The reader pairs them by position alone.
            for (const auto& entry : v.dictionaryValue())
                values.push_back(add(entry.second.get()));
            putMarker(out, 0xD, keys.size());
            for (auto r : keys)
                putBE(out, r, refSize_);
            for (auto r : values)
                putBE(out, r, refSize_);
            break;
        }
        }
        objects_[index] = std::move(out);
        return index;
    }

    // The encoded objects by index; a reference in the file is a position in this list.
    std::vector<std::string> objects_;
    int refSize_ = 1;
};

// --- Sizes ------------------------------------------------------------------

// The most bytes a marker with its count takes (a count of 15 and more follows
// as an integer of up to 8 bytes), an object's entry in the offset table and
// one reference.
constexpr std::uint64_t kMaxMarker = 1 + 1 + 8;
// The writer picks 1, 2 or 4 bytes for a reference and up to 8 for an offset; the bound takes the
// widest of each.
constexpr std::uint64_t kMaxOffset = 8;
constexpr std::uint64_t kMaxReference = 4;

bool IsAscii(std::string_view s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The UTF-16 units the writer stores for `s`: U+FFFD for each invalid byte,
// as Utf8::Decode gives it.
std::uint64_t Utf16Units(std::string_view s)
{
    std::uint64_t units = 0;
    for (std::size_t i = 0; i < s.size();)
        units += Utf8::Decode(s, i) >= 0x10000 ? 2 : 1;
    return units;
}

// Bounds what add() stores for `v` and everything below it, plus the table entries. An array
// holding one boolean gives 10 + 8 for itself, 4 for the reference and 1 + 8 for the boolean: 31
// bytes, where a small file really spends 5.
std::uint64_t ObjectsBound(const PrefValue& v)
{
    switch (v.kind()) {
    case PrefValue::Kind::String: return BinaryPlist::StringSize(v.stringValue()) + kMaxOffset;
    case PrefValue::Kind::Data: return kMaxMarker + v.stringValue().size() + kMaxOffset;
    case PrefValue::Kind::Boolean: return 1 + kMaxOffset;
    case PrefValue::Kind::Integer:
    case PrefValue::Kind::Real:
    case PrefValue::Kind::Date: return 9 + kMaxOffset;
    case PrefValue::Kind::Array: {
        std::uint64_t n = kMaxMarker + kMaxOffset;
        for (const auto& item : v.arrayValue())
            n += kMaxReference + (item ? ObjectsBound(*item) : 1 + kMaxOffset);
        return n;
    }
    case PrefValue::Kind::Dictionary: {
        std::uint64_t n = kMaxMarker + kMaxOffset;
        for (const auto& [key, item] : v.dictionaryValue())
            n += 2 * kMaxReference + BinaryPlist::StringSize(key) + kMaxOffset
                 + (item ? ObjectsBound(*item) : 1 + kMaxOffset);
        return n;
    }
    }
    return 0;
}

// --- Reader -----------------------------------------------------------------

class Reader
{
public:
    // Only a view is kept, so the bytes have to outlive the Reader. Decoded strings and data are
    // copied out of it.
    explicit Reader(std::string_view data) : data_(data) {}

    PrefRef run(std::string* error)
    {
        PrefRef result = parse();
        if (!result && error)
            *error = error_.empty() ? "not a property list" : error_;
        return result;
    }

private:
    // Keeps the first reason and ignores later ones, so the error names the spot where decoding
    // first went wrong. Returning null lets callers write `return fail(...)`.
    PrefRef fail(const char* why)
    {
        if (error_.empty())
            error_ = why;
        return nullptr;
    }

    // Checks no bounds itself: every caller has to make sure that `at + size` lies within the
    // data.
    std::uint64_t getBE(std::size_t at, int size) const
    {
        std::uint64_t v = 0;
        for (int i = 0; i < size; ++i)
            v = (v << 8) | static_cast<unsigned char>(data_[at + i]);
        return v;
    }

    PrefRef parse()
    {
        // Just the six letters "bplist" are compared; the two version digits after them may be
        // anything.
        if (data_.size() < kMagic.size() + kTrailerSize || data_.substr(0, 6) != kMagic.substr(0, 6))
            return fail("not a binary property list");
        const std::size_t t = data_.size() - kTrailerSize;
        offsetSize_ = static_cast<unsigned char>(data_[t + 6]);
        refSize_ = static_cast<unsigned char>(data_[t + 7]);
        const std::uint64_t count = getBE(t + 8, 8);
        const std::uint64_t top = getBE(t + 16, 8);
        const std::uint64_t table = getBE(t + 24, 8);
        auto validSize = [](int s) { return s == 1 || s == 2 || s == 4 || s == 8; };
        // Checked before the table, because the count check below divides by the offset width.
        if (!validSize(offsetSize_) || !validSize(refSize_))
            return fail("bad integer sizes in the trailer");
        // The table has to lie between the magic and the trailer with room for all its entries.
        // Dividing rather than multiplying keeps a huge count from overflowing: with the table at
        // 50, the trailer at 60 and 2-byte offsets, at most 5 objects pass. This also caps the
        // vectors sized by the count below.
        if (count == 0 || top >= count || table < kMagic.size() || table > t
            || count > (t - table) / offsetSize_)
            return fail("bad offset table");
        tableOffset_ = table;
        count_ = count;
        cache_.assign(count, nullptr);
        state_.assign(count, 0);
        weight_.assign(count, 0);
        return object(top, 0);
    }

    // The index must already be below the object count, which object() checks first. Offsets into
    // the magic, the table or the trailer are refused, so an object's marker byte can be read
    // without another check.
    std::optional<std::size_t> offsetOf(std::uint64_t index) const
    {
        const std::uint64_t off = getBE(tableOffset_ + index * offsetSize_, offsetSize_);
        if (off < kMagic.size() || off >= tableOffset_)
            return std::nullopt;
        return static_cast<std::size_t>(off);
    }

    // Reads the count of a container or string at `at` (marker included);
    // moves `at` past it.
    std::optional<std::uint64_t> countAt(std::size_t& at) const
    {
        const unsigned low = static_cast<unsigned char>(data_[at]) & 0x0F;
        ++at;
        if (low != 0x0F)
            return low;
        if (at >= tableOffset_)
            return std::nullopt;
        const auto marker = static_cast<unsigned char>(data_[at]);
        // The count must itself be an integer object of 1, 2, 4 or 8 bytes. For 5F 11 01 2C the
        // marker 11 means 2 bytes, and the count is 300.
        if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3)
            return std::nullopt;
        const int size = 1 << (marker & 0x0F);
        if (at + 1 + size > tableOffset_)
            return std::nullopt;
        const std::uint64_t n = getBE(at + 1, size);
        at += 1 + size;
        return n;
    }

    // Whether `count` items of `unit` bytes lie between `at` and the offset table. The division
    // avoids an overflow in `count * unit`; `at` is never past the table, since countAt stops
    // there at the latest.
    bool fits(std::size_t at, std::uint64_t count, std::uint64_t unit) const
    {
        return unit == 0 || count <= (tableOffset_ - at) / unit;
    }

    // Counts `objects` more objects of the tree that the file describes, where
    // an object referred to twice counts twice: what a reader of the values
    // walks and the writer writes back. Past the file's own size in bytes the
    // file is refused, so that every file costs time and memory linear in its
    // size, however it shares its objects.
    bool expand(std::uint64_t objects)
    {
        expanded_ += objects;
        return expanded_ <= data_.size();
    }

    // The way to every object, for the top one as for each reference. It refuses cycles, reuses
    // what is already decoded and keeps the tally for expand().
    PrefRef object(std::uint64_t index, int depth)
    {
        if (index >= count_)
            return fail("reference out of range");
        // Still being decoded further up the call chain, so following the reference would never
        // end.
        if (state_[index] == 1)
            return fail("a container contains itself");
        // A reused object is charged its whole subtree. If array A holds array B twice and B holds
        // one boolean, B weighs 2, and A comes to 1 + 2 + 2 = 5 although the file has three
        // objects.
        if (cache_[index]) {
            // A writer that keeps one object table by identity shares a
            // container as freely as a string: that is no damage, and only
            // what the sharing adds up to is bounded.
            if (!expand(weight_[index]))
                return fail("shared objects make the content larger than the file");
            return cache_[index];
        }
        if (depth > kMaxDepth)
            return fail("nested too deeply");
        auto at = offsetOf(index);
        if (!at)
            return fail("object offset out of range");
        // Taken before the object counts itself, so that the difference after decoding includes
        // it.
        const std::uint64_t before = expanded_;
        if (!expand(1))
            return fail("shared objects make the content larger than the file");
        state_[index] = 1;
        PrefRef v = decode(*at, depth);
        state_[index] = 0;
        cache_[index] = v;
        weight_[index] = expanded_ - before;
        return v;
    }

    PrefRef decode(std::size_t at, int depth)
    {
        const auto marker = static_cast<unsigned char>(data_[at]);
        const unsigned type = marker >> 4;
        switch (type) {
        case 0x0:
            if (marker == 0x08) return PrefValue::MakeBoolean(false);
            if (marker == 0x09) return PrefValue::MakeBoolean(true);
            return fail("unsupported object");
        case 0x1: return decodeInteger(at);
        case 0x2: return decodeReal(at);
        case 0x3:
            if (marker != 0x33 || at + 9 > tableOffset_)
                return fail("bad date");
            return PrefValue::MakeDate(std::bit_cast<double>(getBE(at + 1, 8)));
        case 0x4:
        case 0x5:
        case 0x6: return decodeBytes(at);
        case 0xA: return decodeArray(at, depth);
        case 0xD: return decodeDictionary(at, depth);
        default: return fail("unsupported object");
        }
    }

    PrefRef decodeInteger(std::size_t at)
    {
        const unsigned low = static_cast<unsigned char>(data_[at]) & 0x0F;
        if (low > 4)
            return fail("bad integer size");
        const std::size_t size = std::size_t(1) << low;
        if (at + 1 + size > tableOffset_)
            return fail("integer runs past the objects");
        // 16-byte integers keep their low 8 bytes; 8-byte ones are signed.
        const std::uint64_t raw = getBE(at + 1 + (size == 16 ? 8 : 0), size == 16 ? 8 : static_cast<int>(size));
        return PrefValue::MakeInteger(static_cast<std::int64_t>(raw));
    }

    PrefRef decodeReal(std::size_t at)
    {
        const unsigned low = static_cast<unsigned char>(data_[at]) & 0x0F;
        if (low != 2 && low != 3)
            return fail("bad real size");
        const std::size_t size = std::size_t(1) << low;
        if (at + 1 + size > tableOffset_)
            return fail("real runs past the objects");
        if (size == 4)
            return PrefValue::MakeReal(std::bit_cast<float>(static_cast<std::uint32_t>(getBE(at + 1, 4))));
        return PrefValue::MakeReal(std::bit_cast<double>(getBE(at + 1, 8)));
    }

    // Data, an ASCII string or a UTF-16 one.
    PrefRef decodeBytes(std::size_t at)
    {
        // Read before countAt, which moves `at` off the marker.
        const unsigned type = static_cast<unsigned char>(data_[at]) >> 4;
        auto n = countAt(at);
        const std::uint64_t unit = type == 0x6 ? 2 : 1;
        if (!n || !fits(at, *n, unit))
            return fail("string or data runs past the objects");
        if (type == 0x4)
            return PrefValue::MakeData(std::string(data_.substr(at, *n)));
        if (type == 0x5)
            return PrefValue::MakeString(std::string(data_.substr(at, *n)));
        std::string out;
        // The count has passed fits(), so a forged one cannot ask for more than about the file's
        // size here. It is only a first guess: a unit can take 3 bytes in UTF-8, and the string
        // then grows.
        out.reserve(*n * 2);
        for (std::uint64_t k = 0; k < *n; ++k) {
            char32_t u = static_cast<char32_t>(getBE(at + 2 * k, 2));
            // Joins a high surrogate with the low one after it: D83D DE00 gives 0x10000 + 0xF400 +
            // 0x200 = U+1F600, and the extra step skips the second unit. A surrogate without its
            // partner becomes U+FFFD.
            if (u >= 0xD800 && u <= 0xDBFF && k + 1 < *n) {
                const auto lo = static_cast<char32_t>(getBE(at + 2 * (k + 1), 2));
                if (lo >= 0xDC00 && lo <= 0xDFFF) {
                    u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                    ++k;
                }
            }
            Utf8::Append(out, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
        }
        return PrefValue::MakeString(std::move(out));
    }

    PrefRef decodeArray(std::size_t at, int depth)
    {
        auto n = countAt(at);
        if (!n || !fits(at, *n, refSize_))
            return fail("array runs past the objects");
        PrefValue::Array items;
        items.reserve(*n);
        for (std::uint64_t k = 0; k < *n; ++k) {
            PrefRef item = object(getBE(at + k * refSize_, refSize_), depth + 1);
            // The failed item has already recorded its reason.
            if (!item)
                return nullptr;
            items.push_back(std::move(item));
        }
        return PrefValue::MakeArray(std::move(items));
    }

    PrefRef decodeDictionary(std::size_t at, int depth)
    {
        auto n = countAt(at);
        if (!n || !fits(at, *n, 2 * std::uint64_t(refSize_)))
            return fail("dictionary runs past the objects");
        PrefValue::Dictionary items;
        for (std::uint64_t k = 0; k < *n; ++k) {
            PrefRef key = object(getBE(at + k * refSize_, refSize_), depth + 1);
            // All key references come first, then all value references: with 3 entries, key 0 goes
            // with reference 3.
            PrefRef item = object(getBE(at + (*n + k) * refSize_, refSize_), depth + 1);
            if (!key || !item)
                return nullptr;
            if (!key->isString())
                return fail("dictionary key is not a string");
            // When a key occurs twice, the later entry replaces the earlier one.
            items[key->stringValue()] = std::move(item);
        }
        return PrefValue::MakeDictionary(std::move(items));
    }

    std::string_view data_;
    int offsetSize_ = 0;
    int refSize_ = 0;
    // Where the offset table starts, which is also where the objects end: every decoder checks its
    // reads against it.
    std::uint64_t tableOffset_ = 0;
    std::uint64_t count_ = 0;
    std::vector<PrefRef> cache_; // objects referenced twice are decoded once
    std::vector<char> state_;    // 1 while an object is being decoded
    std::vector<std::uint64_t> weight_; // objects in the tree below each one, itself included
    std::uint64_t expanded_ = 0;       // objects of the tree read so far
    std::string error_;
};

} // namespace

namespace BinaryPlist {

std::string Write(const PrefValue& top) { return Writer().run(top); }

std::uint64_t StringSize(std::string_view utf8)
{
    // Takes the marker at its longest whatever the count: "abc" gives 13, though encodeString
    // writes 4 bytes. ObjectsBound relies on this never being too small.
    return kMaxMarker + (IsAscii(utf8) ? utf8.size() : 2 * Utf16Units(utf8));
}

std::uint64_t SizeBound(const PrefValue& top)
{
    return kMagic.size() + ObjectsBound(top) + kTrailerSize;
}

PrefRef Read(std::string_view bytes, std::string* error) { return Reader(bytes).run(error); }

} // namespace BinaryPlist
