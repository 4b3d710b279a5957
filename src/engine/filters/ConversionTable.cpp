#include "engine/filters/ConversionTable.h"

#include "engine/strings/Utf8.h"
#include "errors/core/RuntimeException.h"

#include <cstring>

ConversionTable::ConversionTable(std::initializer_list<std::pair<char32_t, std::string_view>> entries)
{
    for (std::size_t c = 0; c < ascii_.size(); ++c)
        ascii_[c].bytes[0] = static_cast<char>(c);
    for (const auto& [key, value] : entries) {
        if (HasKey(key)) continue;
        if (value.empty() || value.size() > 4) throw UnsupportedFormatException("A replacement is one character");
        entries_.emplace_back(key, std::string(value));
        if (key < 0x80) {
            Ascii& a = ascii_[key];
            a.bytes = {};
            std::memcpy(a.bytes.data(), value.data(), value.size());
            a.length = static_cast<std::uint8_t>(value.size());
        } else {
            others_.emplace(key, entries_.size() - 1);
        }
    }
}

bool ConversionTable::HasKey(char32_t c) const
{
    for (const auto& e : entries_)
        if (e.first == c) return true;
    return false;
}

std::string_view ConversionTable::Value(char32_t c) const
{
    for (const auto& e : entries_)
        if (e.first == c) return e.second;
    return {};
}

std::string ConversionTable::ConvertReversed(std::string_view text) const
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::string out;
    // With ASCII keys only (both tables), the size of the result is known
    // after one quick pass, and it is made once; otherwise it starts with room
    // for half as much again and doubles when a step could run past the end.
    std::size_t size = text.size() + text.size() / 2;
    if (others_.empty()) {
        size = 0;
        for (const char c : text) {
            const auto b = static_cast<unsigned char>(c);
            size += b < 0x80 ? ascii_[b].length : 1;
        }
    }
    out.resize(size + 8);
    std::size_t o = 0;
    std::size_t pos = text.size();
    while (pos > 0) {
        if (out.size() - o < 4) out.resize(out.size() * 2);
        const std::size_t end = pos;
        --pos;
        const unsigned char last = s[pos];
        if (last < 0x80) {
            const Ascii& a = ascii_[last];
            std::memcpy(out.data() + o, a.bytes.data(), 4);
            o += a.length;
            continue;
        }
        // The bytes back to the lead byte of this character, as the backward
        // character walk takes them.
        pos = Utf8::StartOfCharacterBefore(s, end);
        const std::string_view c = text.substr(pos, end - pos);
        std::string_view replacement = c;
        if (!others_.empty() && Utf8::ValidSequenceLength(text, pos) == c.size()) {
            std::size_t at = pos;
            const auto found = others_.find(Utf8::Decode(text, at));
            if (found != others_.end()) replacement = entries_[found->second].second;
        }
        if (out.size() - o < replacement.size()) out.resize(out.size() * 2 + replacement.size());
        std::memcpy(out.data() + o, replacement.data(), replacement.size());
        o += replacement.size();
    }
    out.resize(o);
    return out;
}
