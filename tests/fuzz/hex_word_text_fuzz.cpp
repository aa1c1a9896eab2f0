// Arbitrary bytes as a text of hexadecimal words. The check must never read outside the
// text; an invalid text is left as it was; a valid one is replaced in place by at most as
// many bytes of words as it had, one word for each run of digits outside the comments.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pim.h"

namespace {

// The words of a valid text, counted independently of the parser.
size_t countWords(const std::vector<uint8_t>& text) {
    size_t words = 0;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ';') {
            while (i < text.size() && text[i] != '\n') {
                i++;
            }
        } else if (PimIsHexDigit(text[i])) {
            size_t run = 0;
            while (run < 4 && i + run < text.size() && PimIsHexDigit(text[i + run])) {
                run++;
            }
            words++;
            i += run;
        } else {
            i++;
        }
    }
    return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 16) {
        return 0;
    }
    // Exactly the input's bytes, so that a read or write past them is caught.
    std::vector<uint8_t> text(data, data + size);
    uint8_t* buffer = (uint8_t*)malloc(size == 0 ? 1 : size);
    if (buffer == nullptr) {
        return 0;
    }
    memcpy(buffer, data, size);
    const bool invalid = PimIsHexWordTextInvalid((const char*)buffer, (uint32_t)size) != 0;
    uint32_t length = (uint32_t)size;
    PimParseHexWordText(buffer, &length);
    if (invalid) {
        if (length != size || memcmp(buffer, data, size) != 0) {
            abort();
        }
    } else {
        // Words that no longer fit in the text's bytes are not stored.
        const size_t words = countWords(text);
        const size_t stored = words < size / 2 ? words : size / 2;
        if (length > size || length % 2 != 0 || length / 2 != stored) {
            abort();
        }
    }
    free(buffer);
    return 0;
}
