// Text forms of combos and capability masks.
#include <cstring>

#include "zor_combos.h"

namespace {

struct ZOR_NAME_ROW {
    uint32_t Value;
    const char* Name;
};

constexpr ZOR_NAME_ROW kZorComboNames[] = {{ZOR_IMAGE_PXE, "PXE"},
                                           {ZOR_IMAGE_CLP, "CLP"},
                                           {ZOR_IMAGE_ISCSI, "iSCSI"},
                                           {ZOR_IMAGE_FCOE, "FCoE"},
                                           {ZOR_IMAGE_UEFI32, "EFI32"},
                                           {ZOR_IMAGE_UEFI_X64, "EFI"},
                                           {ZOR_IMAGE_UEFI_AARCH64, "EFI_AA64"},
                                           {ZOR_IMAGE_OCD, "OCD"},
                                           {ZOR_IMAGE_NVM, "NVM"},
                                           {ZOR_IMAGE_CLP_LOADER, "CLP_LOADER"},
                                           {ZOR_IMAGE_UEFI_FCOE, "EFI_FCoE"}};

constexpr ZOR_NAME_ROW kZorMaskNames[] = {{0x3, "PXE"},      {0x10, "iSCSI"}, {0x20, "FCoE"},
                                          {0x2000, "OCD"},   {0x8, "UEFI"},   {0x400, "UEFI_AA64"},
                                          {0x200, "UEFI32"}, {0x40, "CLP"},   {0x80, "NETBOOT"}};

constexpr ZOR_NAME_ROW kZorParsedNames[] = {{ZOR_IMAGE_PXE, "pxe"},
                                            {ZOR_IMAGE_CLP, "clp"},
                                            {ZOR_IMAGE_ISCSI, "iscsi"},
                                            {ZOR_IMAGE_FCOE, "fcoe"},
                                            {ZOR_IMAGE_UEFI32, "efi32"},
                                            {ZOR_IMAGE_UEFI_AARCH64, "efiaa64"},
                                            {ZOR_IMAGE_UEFI_X64, "efi"},
                                            {ZOR_IMAGE_UEFI_X64, "efix64"},
                                            {ZOR_IMAGE_CIVD, "civd"},
                                            {ZOR_IMAGE_COMBO_RULES, "combo"},
                                            {ZOR_IMAGE_CLP_LOADER, "clploader"},
                                            {ZOR_IMAGE_OCD, "ocd"},
                                            {ZOR_IMAGE_UEFI_FCOE, "efcoe"},
                                            {ZOR_IMAGE_40G_INTERFACE, "40g"},
                                            {ZOR_IMAGE_SHARED_10G, "10g"},
                                            {ZOR_IMAGE_SHARED_1G, "1g"},
                                            {ZOR_IMAGE_SIGNED_NVM_HEAD, "signature"},
                                            {ZOR_IMAGE_FCODE, "fcode"}};

constexpr uint32_t kZorMaxParsedName = 10;

// Appends "+" (unless first) and the name when they fit; the length grows either way.
void _ZorAppendName(char* text, uint32_t size, uint32_t* length, const char* name) {
    uint32_t needed = (*length != 0 ? 1 : 0) + (uint32_t)strlen(name);
    if (text != nullptr && *length + needed < size) {
        if (*length != 0) {
            text[(*length)++] = '+';
        }
        memcpy(text + *length, name, strlen(name) + 1);
        *length += (uint32_t)strlen(name);
    } else {
        *length += needed;
    }
}

const char* _ZorComboName(uint32_t type) {
    for (const ZOR_NAME_ROW& row : kZorComboNames) {
        if (row.Value == type) {
            return row.Name;
        }
    }
    return nullptr;
}

}  // namespace

uint32_t _ZorComboToText(const uint32_t* list, char* text, uint32_t size) {
    if (text != nullptr && size != 0) {
        text[0] = '\0';
    }
    uint32_t length = 0;
    for (uint32_t i = 0; list != nullptr && i < ZOR_COMBO_MAX_TYPES && list[i] != 0; ++i) {
        const char* name = _ZorComboName(list[i]);
        if (name != nullptr) {
            _ZorAppendName(text, size, &length, name);
        }
    }
    return length;
}

uint32_t _ZorCapabilityMaskToText(uint32_t mask, char* text, uint32_t size) {
    if (text != nullptr && size != 0) {
        text[0] = '\0';
    }
    uint32_t length = 0;
    for (const ZOR_NAME_ROW& row : kZorMaskNames) {
        if ((mask & row.Value) == row.Value) {
            _ZorAppendName(text, size, &length, row.Name);
        }
    }
    return length;
}

uint32_t _ZorCapabilityMaskTextLength(uint32_t mask) { return _ZorCapabilityMaskToText(mask, nullptr, 0); }

ZOR_STATUS _ZorComboFromText(const char* text, uint32_t* list) {
    if (text == nullptr || list == nullptr) {
        return _ZorError(ZOR_BAD_PARAMETER);
    }
    const char* at = text;
    while (*at != '\0') {
        const char* end = strchr(at, '+');
        size_t length = end != nullptr ? (size_t)(end - at) : strlen(at);
        if (length == 0 || length > kZorMaxParsedName) {
            return _ZorError(ZOR_BAD_PARAMETER);
        }
        char name[kZorMaxParsedName + 1];
        for (size_t i = 0; i < length; ++i) {
            char c = at[i];
            name[i] = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
        }
        name[length] = '\0';
        bool known = false;
        for (const ZOR_NAME_ROW& row : kZorParsedNames) {
            if (strcmp(row.Name, name) == 0) {
                _ZorAddImageTypeToList(row.Value, list);
                known = true;
                break;
            }
        }
        if (!known) {
            return _ZorError(ZOR_BAD_PARAMETER);
        }
        at += length;
        if (*at == '+') {
            ++at;
        }
    }
    return ZOR_SUCCESS;
}
