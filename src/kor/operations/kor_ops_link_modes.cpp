// The name-string table, the interface type of an adapter (with its fallback on the media
// type) and the adapter's list of link modes with the switch to one of them.
#include <cstring>

#include "kor_ops_logic.h"
#include "kor_ops_slot_call.h"
#include "kor_os.h"

namespace {

struct KOR_NAME_STRING {
    uint8_t Used;
    uint32_t Code;
    char Text[KOR_NAME_STRING_LENGTH + 1];
};
KOR_NAME_STRING g_nameStrings[KOR_NAME_STRING_COUNT];

}  // namespace

uint32_t KorRegisterNameString(uint32_t code, const char* text) {
    KOR_NAME_STRING* free = nullptr;
    for (KOR_NAME_STRING& entry : g_nameStrings) {
        if (entry.Used != 0 && entry.Code == code) {
            return code;
        }
        if (entry.Used == 0 && free == nullptr) {
            free = &entry;
        }
    }
    if (free != nullptr) {
        free->Used = 1;
        free->Code = code;
        KorStringCopySafe(free->Text, sizeof(free->Text), text != nullptr ? text : "", KOR_NAME_STRING_LENGTH);
    }
    return code;
}

const char* KorGetNameString(uint32_t code) {
    for (const KOR_NAME_STRING& entry : g_nameStrings) {
        if (entry.Used != 0 && entry.Code == code) {
            return entry.Text;
        }
    }
    return nullptr;
}

uint32_t KorGetInterfaceType(KOR_ADAPTER_HANDLE handle) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INTERFACE_UNKNOWN;
    }
    const auto slot = _KorOpsRecord(handle)->Operations.GetInterfaceType;
    const uint32_t type = slot != nullptr ? slot(handle) : KOR_INTERFACE_UNKNOWN;
    if (type != KOR_INTERFACE_UNKNOWN) {
        return type;
    }
    switch (KorGetMediaType(handle)) {
    case 0: return KorRegisterNameString(KOR_INTERFACE_COPPER, "Copper");
    case 1: return KorRegisterNameString(KOR_INTERFACE_FIBER, "Fiber");
    case 3: return KorRegisterNameString(KOR_INTERFACE_SERDES, "SerDes");
    default: return KOR_INTERFACE_UNKNOWN;
    }
}

KOR_STATUS KorGetLinkModeString(KOR_ADAPTER_HANDLE handle, uint32_t* codes, uint32_t* count) {
    if (count == nullptr) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t modes[KOR_LINK_MODE_MAX] = {};
    uint32_t needed = KOR_LINK_MODE_MAX;
    const KOR_STATUS status = KOR_OPS_SLOT_OR_EMPTY(GetLinkModeString, handle, modes, &needed);
    if (status != KOR_SUCCESS && status != KOR_NOT_ENOUGH_SPACE) {
        return status;
    }
    if (needed > KOR_LINK_MODE_MAX) {
        needed = KOR_LINK_MODE_MAX;
    }
    if (codes == nullptr || *count != needed) {
        *count = needed;
        return KOR_NOT_ENOUGH_SPACE;
    }
    memcpy(codes, modes, needed * sizeof(uint32_t));
    return status;
}

KOR_STATUS KorGetLinkModeName(KOR_ADAPTER_HANDLE handle, uint32_t code) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (code == KorGetInterfaceType(handle)) {
        return KOR_SUCCESS;
    }
    uint32_t count = 0;
    KorGetLinkModeString(handle, nullptr, &count);
    if (count == 0) {
        return KOR_NOT_IMPLEMENTED;
    }
    uint32_t* codes = (uint32_t*)KOR_ALLOCATE(count * sizeof(uint32_t));
    if (codes == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_STATUS status = KorGetLinkModeString(handle, codes, &count);
    if (status == KOR_SUCCESS) {
        status = KOR_NOT_IMPLEMENTED;
        for (uint32_t i = 0; i < count; ++i) {
            if (codes[i] == code) {
                // The slot gets the entry and the end of the list it was found in.
                status = KOR_OPS_SLOT_OR_EMPTY(GetLinkModeName, handle, codes[i], codes + count);
                break;
            }
        }
    }
    KOR_FREE(codes);
    return status;
}
