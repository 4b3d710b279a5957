#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The MD5 message digest (RFC 1321) of a byte sequence. It only makes
// placeholder keys; nothing here relies on it for security.
std::array<std::uint8_t, 16> MD5Digest(std::string_view bytes);
