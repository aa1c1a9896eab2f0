// Operations of the status registry: building status words and looking up their texts.
#include "kor_status.h"

KOR_STATUS KorMakeStatusCode(uint32_t severity, uint32_t facility, uint32_t code, const char* text) {
    if (severity == 0 && code == 0) {
        return KOR_SUCCESS;
    }
    const KOR_STATUS status = (severity << 30) | (facility << 16) | code | KOR_STATUS_FIXED_BITS;

    // One scan over every entry, used or free: a known word keeps its first text; a new
    // word takes the first free entry. Free entries hold status 0, which no built word is.
    KOR_STATUS_ENTRY* firstFree = nullptr;
    for (KOR_STATUS_ENTRY& entry : KOR_STATUS_REGISTRY) {
        if (entry.Status == status) {
            return status;
        }
        if (firstFree == nullptr && entry.Used == 0) {
            firstFree = &entry;
        }
    }
    if (firstFree != nullptr) {
        firstFree->Status = status;
        firstFree->Text = text;
        firstFree->Used = 1;
    }
    return status;
}

const char* KorGetStatusCodeDescription(KOR_STATUS status) {
    if (status == KOR_SUCCESS) {
        return "Success";
    }
    if (status == KOR_INVALID_PARAMETER) {
        return "A parameter was invalid";
    }
    for (const KOR_STATUS_ENTRY& entry : KOR_STATUS_REGISTRY) {
        if (entry.Used == 0) {
            break;
        }
        if (entry.Status == status) {
            return entry.Text;
        }
    }
    if ((status & ~KOR_FLASH_MODULE_ID_MASK) == KOR_FLASH_MODULE_UPDATE_FAILED) {
        return KOR_FLASH_MODULE_UPDATE_FAILED_TEXT;
    }
    return nullptr;
}

const char* KorGetStatusCodeText(KOR_STATUS status) {
    const char* text = KorGetStatusCodeDescription(status);
    return text != nullptr ? text : KOR_STATUS_UNKNOWN_TEXT;
}
