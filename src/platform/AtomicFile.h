#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Writes a whole file so that a failure never loses the previous one: the
// bytes go to a temporary file in the same folder, which is flushed to disk
// and then renamed over the target. Missing folders are created.
namespace AtomicFile {

// False, with a message naming the file and the reason in `error`, on failure.
bool Write(const std::filesystem::path& file, std::string_view bytes, std::string* error = nullptr);

} // namespace AtomicFile
