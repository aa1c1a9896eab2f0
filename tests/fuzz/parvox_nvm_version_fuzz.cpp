// Feeds arbitrary text as a 10-gigabit adapter's NVM version to the update library's reader:
// it must never read past the text's end, and a text it takes gives a major version of one
// or two hexadecimal digits.
#include <cstddef>
#include <cstdint>
#include <string>

#include "families/parvox/vem_parvox_operations.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 256) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    uint32_t major = 0;
    uint32_t minor = 0;
    if (_VemParvoxParseNvmVersionText(text.c_str(), &major, &minor) && major > 0xFF) {
        __builtin_trap();
    }
    return 0;
}
