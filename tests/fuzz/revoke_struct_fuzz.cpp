// Feeds arbitrary text as an OEM revocation structure to the hexadecimal conversion: it either
// refuses the text or fills exactly the bytes the digits name, never reading past the text or
// writing past the buffer, and a converted byte is the value of its two digits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "revocation/vem_revocation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 16384) {
        return 0;
    }
    // The first byte chooses the buffer size; the rest is the text (its own end included).
    const uint16_t outputSize = (uint16_t)(data[0] + 1);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const uint32_t length = (uint32_t)text.size();
    std::vector<uint8_t> output(outputSize, 0);
    const VEM_STATUS status = _VemParseRevokeStruct(text.c_str(), length, output.data(), outputSize);
    if (status == VEM_STATUS_SUCCESS) {
        if (length == 0 || length > 2u * outputSize || strlen(text.c_str()) != length) {
            __builtin_trap();
        }
        for (uint32_t i = 0; i + 1 < length; i += 2) {
            const char pair[3] = {text[i], text[i + 1], '\0'};
            if (output[i / 2] != (uint8_t)strtoul(pair, nullptr, 16)) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
