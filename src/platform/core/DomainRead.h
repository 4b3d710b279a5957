#pragma once

#include "platform/core/PrefValue.h"

#include <cstdint>
#include <filesystem>
#include <string>

// What reading a domain file gave: its values, or why not. A file that
// could not be read says nothing of what it holds; a damaged one will never
// be a settings file.
struct DomainRead
{
    enum class Outcome
    {
        Values,
        Missing,
        Damaged,
        Unread,
        // No file the program may take as its own: a link out of its folder,
        // a FIFO, a device, a folder.
        NotOurs,
    };
    Outcome outcome = Outcome::Missing;
    PrefValue::Dictionary values;
    std::string why;
};

// Reads the preferences domain `file`: the program's own binary property
// list, or XML that a user saved by hand; a file larger than `sizeLimit`
// bytes is damaged.
DomainRead ReadDomain(const std::filesystem::path& file, std::uint64_t sizeLimit);
