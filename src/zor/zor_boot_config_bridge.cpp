// The boot-configuration library's bridge to the access layer: handles, the enumeration of
// every adapter, NVM words, a register, the checksum update and the size queries.
#include <cstring>

#include "kor_adapter.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "zor_boot_config.h"
#include "zor_flash_area.h"
#include "zor_words.h"

namespace {

constexpr uint32_t kBcfScanAll = 3;
constexpr uint32_t kBcfInitFlags = 0x60000000;  // flash and EEPROM operations
constexpr KOR_STATUS kBcfNotImplemented = 0xC86A0003;

// The MAC types whose NVM takes runs of words in one access (some only for reads), as their
// facts say.
bool _BcfHasBufferedAccess(KOR_MAC_TYPE macType, bool read) {
    return KorMacTypeHasTrait(macType,
                              read ? KOR_MAC_TRAIT_BOOT_CONFIG_RUN_READS : KOR_MAC_TRAIT_BOOT_CONFIG_RUN_WRITES);
}

// A run of words read into `read` or written from `write`: the buffered access where the MAC
// type has it (its "not implemented" falls through), else word by word.
BCF_STATUS _BcfWordRun(const BCF_HANDLE* handle, uint32_t word, uint32_t count, uint16_t* read, const uint16_t* write) {
    if (handle == nullptr || (read == nullptr && write == nullptr)) {
        return BCF_NOT_SUPPORTED;
    }
    count &= 0xFFFF;
    if (_BcfHasBufferedAccess(KorGetMacType(handle->Adapter), read != nullptr)) {
        const KOR_STATUS status = read != nullptr ? KorReadEepromBuffer16(handle->Adapter, word, count, read)
                                                  : KorWriteShadowRamBuffer16(handle->Adapter, word, count, write);
        if (status == KOR_SUCCESS) {
            return BCF_SUCCESS;
        }
        if (status != kBcfNotImplemented) {
            return BCF_NOT_SUPPORTED;
        }
    }
    if (count == 0) {
        return BCF_NOT_SUPPORTED;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const KOR_STATUS status = read != nullptr ? KorReadEeprom16(handle->Adapter, word + i, &read[i])
                                                  : KorWriteEeprom16(handle->Adapter, word + i, write[i]);
        if (status != KOR_SUCCESS) {
            return BCF_NOT_SUPPORTED;
        }
    }
    return BCF_SUCCESS;
}

}  // namespace

BCF_STATUS BcfInitializeHandle(KOR_ADAPTER_HANDLE adapter, BCF_HANDLE* handle) {
    if (adapter == nullptr || handle == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    memset(handle, 0, sizeof *handle);
    handle->Adapter = adapter;
    uint8_t function = 0;
    if (_ZorGetPciFunctionNumber(adapter, &function) != ZOR_SUCCESS) {
        return BCF_NOT_SUPPORTED;
    }
    handle->Port = KorMacTypeHasTrait(KorGetMacType(adapter), KOR_MAC_TRAIT_BOOT_CONFIG_ONE_PORT) ? 0 : function;
    KOR_DEVICE_LOCATION location = {};
    if (KorGetAdapterLocation(adapter, &location) != KOR_SUCCESS) {
        return BCF_NOT_SUPPORTED;
    }
    // The layout is the claiming module's family's.
    const KOR_FAMILY_FACTS* family = KorGetFamilyFacts(KorGetDeviceModuleId(&location));
    if (family == nullptr || family->BootConfigFamily == KOR_BOOT_CONFIG_FAMILY_NONE) {
        return BCF_NOT_SUPPORTED;
    }
    handle->Family = family->BootConfigFamily;
    return BCF_SUCCESS;
}

BCF_STATUS BcfEnumerateAdapters(uint32_t maximum, BCF_HANDLE* handles, uint32_t* count) {
    if (handles == nullptr || count == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    *count = 0;
    auto* list = static_cast<BRUN_ADAPTER_LIST*>(BcfAllocate(sizeof(BRUN_ADAPTER_LIST)));
    if (list == nullptr) {
        return BCF_NOT_SUPPORTED;
    }
    if (BrunGenerateAdapterList(kBcfScanAll, false, list) != KOR_SUCCESS) {
        BcfFree(list);
        return BCF_NOT_SUPPORTED;
    }
    uint32_t listed = 0;
    for (BRUN_ADAPTER_LIST_ITEM* item = *list; item != nullptr; item = item->Next) {
        ++listed;
    }
    auto fail = [&](BCF_STATUS status) {
        BrunFreeAdapterList(list);
        BcfFree(list);
        *count = 0;
        return status;
    };
    if (listed > maximum) {
        return fail(BCF_TOO_MANY_ADAPTERS);
    }
    for (BRUN_ADAPTER_LIST_ITEM* item = *list; item != nullptr; item = item->Next) {
        if (BrunInitializeAdapter(kBcfInitFlags, &item->Node) != KOR_SUCCESS) {
            if (listed == 1) {
                return fail(BCF_NOT_SUPPORTED);
            }
            continue;
        }
        BCF_HANDLE* handle = &handles[*count];
        if (BcfInitializeHandle(BrunGetAdapterHandle(&item->Node), handle) != BCF_SUCCESS) {
            return fail(BCF_NOT_SUPPORTED);
        }
        handle->AdapterList = list;
        ++*count;
    }
    if (*count == 0) {
        // Nothing to hand back: nobody would release the list.
        BrunFreeAdapterList(list);
        BcfFree(list);
    }
    return BCF_SUCCESS;
}

void BcfReleaseAdapters(uint32_t count, BCF_HANDLE* handles) {
    if (count == 0 || handles == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        BcfReleaseHandle(&handles[i]);
    }
    BRUN_ADAPTER_LIST* list = handles[0].AdapterList;
    if (list != nullptr) {
        BrunFreeAdapterList(list);
        BcfFree(list);
    }
    for (uint32_t i = 0; i < count; ++i) {
        handles[i].AdapterList = nullptr;
        handles[i].Adapter = nullptr;
    }
}

BCF_STATUS BcfReadWord(const BCF_HANDLE* handle, uint32_t word, uint16_t* value) {
    if (handle == nullptr || value == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    return KorReadEeprom16(handle->Adapter, word, value) == KOR_SUCCESS ? BCF_SUCCESS : BCF_ACCESS_FAILED;
}

BCF_STATUS BcfWriteWord(const BCF_HANDLE* handle, uint32_t word, uint16_t value) {
    if (handle == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    return KorWriteEeprom16(handle->Adapter, word, value) == KOR_SUCCESS ? BCF_SUCCESS : BCF_ACCESS_FAILED;
}

BCF_STATUS BcfReadRegister(const BCF_HANDLE* handle, uint32_t offset, uint32_t* value) {
    if (handle == nullptr || value == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    return KorReadMacRegister32(handle->Adapter, offset, value) == KOR_SUCCESS ? BCF_SUCCESS : BCF_ACCESS_FAILED;
}

BCF_STATUS BcfReadWords(const BCF_HANDLE* handle, uint32_t word, uint32_t count, uint16_t* words) {
    return _BcfWordRun(handle, word, count, words, nullptr);
}

BCF_STATUS BcfWriteWords(const BCF_HANDLE* handle, uint32_t word, uint32_t count, const uint16_t* words) {
    return _BcfWordRun(handle, word, count, nullptr, words);
}

BCF_STATUS BcfUpdateChecksum(const BCF_HANDLE* handle) {
    if (handle == nullptr) {
        return BCF_NOT_SUPPORTED;
    }
    return KorUpdateEepromChecksum(handle->Adapter) == KOR_SUCCESS ? BCF_SUCCESS : BCF_NOT_SUPPORTED;
}

uint32_t BcfReadOromByte(const BCF_HANDLE* handle, uint32_t offset, uint8_t* value) {
    if (handle == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    return _ZorReadOpRomByte(handle->Adapter, offset, value);
}

uint32_t BcfGetEepromSize(const BCF_HANDLE* handle, uint32_t* words) {
    if (handle == nullptr || words == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    const KOR_EEPROM_INFO* info = KorGetEepromInfo(handle->Adapter);
    if (info == nullptr) {
        return BCF_NOT_SUPPORTED;
    }
    *words = info->Size;
    return BCF_SUCCESS;
}

uint32_t BcfGetFlashSize(const BCF_HANDLE* handle, uint32_t* bytes) {
    if (handle == nullptr || bytes == nullptr) {
        return BCF_BAD_ARGUMENT;
    }
    return KorGetFlashSize(handle->Adapter, bytes);
}

void* BcfAllocate(uint32_t size) {
    void* pointer = KOR_ALLOCATE(size);
    if (pointer != nullptr) {
        memset(pointer, 0, size);
    }
    return pointer;
}

void BcfFree(void* pointer) {
    if (pointer != nullptr) {
        KOR_FREE(pointer);
    }
}
