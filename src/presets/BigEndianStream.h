#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Big-endian reading and writing of the preset files' fields. The reader works
// on a window of bytes and never reads outside it: every read says whether the
// bytes were there, so a number taken from a file is never used unchecked.
class BigEndianReader
{
public:
    // Reads bytes[begin, end); end is clamped to the size of `bytes`.
    BigEndianReader(std::string_view bytes, std::size_t begin, std::size_t end);
    explicit BigEndianReader(std::string_view bytes) : BigEndianReader(bytes, 0, bytes.size()) {}

    bool readByte(std::uint8_t& value);
    bool readBoolean(bool& value); // any non-zero byte is True
    bool readInt16(std::int16_t& value);
    bool readInt32(std::int32_t& value);
    bool readDouble(double& value);
    bool readBytes(std::size_t count, std::string_view& bytes);
    bool readPString(std::string_view& bytes); // a count byte, then that many bytes

    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return end_ - pos_; }
    bool atEnd() const { return pos_ == end_; }

private:
    std::string_view bytes_;
    std::size_t pos_;
    std::size_t end_;
};

// Appends fields to a byte buffer in the same order and widths.
class BigEndianWriter
{
public:
    void writeByte(std::uint8_t value) { out_ += static_cast<char>(value); }
    void writeBoolean(bool value) { writeByte(value ? 1 : 0); }
    void writeInt16(std::int16_t value);
    void writeInt32(std::int32_t value);
    void writeDouble(double value);
    void writeBytes(std::string_view bytes) { out_ += bytes; }
    // The caller has checked that `bytes` holds at most 255 bytes.
    void writePString(std::string_view bytes);

    std::size_t position() const { return out_.size(); }
    const std::string& bytes() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};
