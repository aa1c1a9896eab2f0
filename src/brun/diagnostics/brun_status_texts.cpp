// The library's view of the status registry: a status word's text and a copy of it into a
// caller's buffer. The texts of the library's own statuses (facility 0xB) stand in the access
// layer's built-in vocabulary.
#include <cstring>

#include "brun_diagnostics.h"
#include "kor_status.h"

const char* BrunGetStatusText(KOR_STATUS status, uint32_t* length) {
    const char* text = KorGetStatusCodeDescription(status);
    if (text != nullptr && length != nullptr) {
        *length = (uint32_t)strlen(text);
    }
    return text;
}

KOR_STATUS BrunCopyStatusText(KOR_STATUS status, char* buffer, uint32_t* size) {
    if (size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t length = 0;
    const char* text = BrunGetStatusText(status, &length);
    if (text == nullptr) {
        return BRUN_STATUS_STRING_NOT_FOUND;
    }
    const uint32_t room = *size;
    if (buffer != nullptr && room != 0) {
        const uint32_t copied = length < room - 1 ? length : room - 1;
        memcpy(buffer, text, copied);
        buffer[copied] = '\0';
    }
    *size = length + 1;
    return room < length + 1 ? KOR_NOT_ENOUGH_SPACE : KOR_SUCCESS;
}
