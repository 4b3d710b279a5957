/*
 * Reads and writes numbers, Booleans and counted strings with the most significant byte first,
 * whatever the byte order of the machine. Each multi-byte read checks remaining() before it
 * touches the buffer, so a failed read leaves both the position and the caller's variable as they
 * were. The writer appends to its own string, and fields must be read back in the order they were
 * written, since no type or name is stored with them.
 */
#include "presets/BigEndianStream.h"

#include <algorithm>
#include <bit>
#include <cassert>

BigEndianReader::BigEndianReader(std::string_view bytes, std::size_t begin, std::size_t end)
    : bytes_(bytes), end_(std::min(end, bytes.size()))
{
    // Holding the start to the clamped end keeps remaining() from wrapping below zero. For 12
    // bytes, a window of 15 to 20 becomes an empty one at 12.
    pos_ = std::min(begin, end_);
}

bool BigEndianReader::readByte(std::uint8_t& value)
{
    if (remaining() < 1)
        return false;
    value = static_cast<std::uint8_t>(bytes_[pos_++]);
    return true;
}

bool BigEndianReader::readBoolean(bool& value)
{
    std::uint8_t byte;
    if (!readByte(byte))
        return false;
    value = byte != 0;
    return true;
}

bool BigEndianReader::readInt16(std::int16_t& value)
{
    if (remaining() < 2)
        return false;
    std::uint16_t u = 0;
    // The cast to std::uint8_t matters where char is signed: a byte of 0xFF would otherwise widen
    // to -1 and set all the higher bits. The bytes 0x01 0x2C give 300.
    for (int i = 0; i < 2; ++i)
        u = static_cast<std::uint16_t>((u << 8) | static_cast<std::uint8_t>(bytes_[pos_++]));
    value = static_cast<std::int16_t>(u);
    return true;
}

bool BigEndianReader::readInt32(std::int32_t& value)
{
    if (remaining() < 4)
        return false;
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u = (u << 8) | static_cast<std::uint8_t>(bytes_[pos_++]);
    value = static_cast<std::int32_t>(u);
    return true;
}

bool BigEndianReader::readDouble(double& value)
{
    if (remaining() < 8)
        return false;
    std::uint64_t u = 0;
    for (int i = 0; i < 8; ++i)
        u = (u << 8) | static_cast<std::uint8_t>(bytes_[pos_++]);
    value = std::bit_cast<double>(u);
    return true;
}

bool BigEndianReader::readBytes(std::size_t count, std::string_view& bytes)
{
    // Comparing with remaining() avoids the sum pos_ + count, which could overflow for a huge
    // count.
    if (remaining() < count)
        return false;
    // The result is a view into the reader's underlying buffer, valid only as long as that buffer
    // lives.
    bytes = bytes_.substr(pos_, count);
    pos_ += count;
    return true;
}

bool BigEndianReader::readPString(std::string_view& bytes)
{
    const std::size_t start = pos_;
    std::uint8_t count;
    if (!readByte(count))
        return false;
    if (!readBytes(count, bytes)) {
        // The count byte was already consumed, so the position goes back to before it and the
        // failed read has moved nothing.
        pos_ = start;
        return false;
    }
    return true;
}

void BigEndianWriter::writeInt16(std::int16_t value)
{
    // Shifting the unsigned form makes the bytes plain two's complement: -2 is written as 0xFF
    // 0xFE.
    const auto u = static_cast<std::uint16_t>(value);
    out_ += static_cast<char>(u >> 8);
    out_ += static_cast<char>(u & 0xFF);
}

void BigEndianWriter::writeInt32(std::int32_t value)
{
    const auto u = static_cast<std::uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8)
        out_ += static_cast<char>((u >> shift) & 0xFF);
}

void BigEndianWriter::writeDouble(double value)
{
    const auto u = std::bit_cast<std::uint64_t>(value);
    for (int shift = 56; shift >= 0; shift -= 8)
        out_ += static_cast<char>((u >> shift) & 0xFF);
}

void BigEndianWriter::writePString(std::string_view bytes)
{
    // The count has one byte, so 255 is the longest string the field can describe.
    assert(bytes.size() <= 255);
    writeByte(static_cast<std::uint8_t>(bytes.size()));
    out_ += bytes;
}
