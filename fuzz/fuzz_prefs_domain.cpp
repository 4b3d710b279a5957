// Feeds arbitrary bytes to the settings-file reader: it must refuse or read
// them without a crash, a leak or a hang, and what it reads must write back.
#include "platform/core/BinaryPlist.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    PrefRef value = BinaryPlist::Read(bytes);
    if (value) {
        PrefRef again = BinaryPlist::Read(BinaryPlist::Write(*value));
        if (!again)
            std::abort();
    }
    return 0;
}
