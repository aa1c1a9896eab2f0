// NVM access of the 40-gigabit module through the base driver (no tool driver): shadow-RAM
// words and ranges, the software checksum's verification and its commit by the driver, flash
// bytes, modules and the whole flash, and the driver's write transactions in pieces (busy
// retries, a read-only page written again word by word, the stop of an interrupted
// transaction, the driver's readiness between pieces and at the end).
#include "kor_ops_logic.h"
#include "kor_os_host.h"
#include "selk_i.h"
#include "selk_i_internal.h"
#include "selk_i_nvm.h"
#include "selk_i_nvm_write.h"
#include "shared/selk_adminq.h"
#include "shared/selk_nvm.h"

namespace {

constexpr uint32_t KOR_SELK_BD_PAGE = 4096;
// Transaction kinds of the driver's write command.
constexpr uint32_t KOR_SELK_BD_FIRST = 0;
constexpr uint32_t KOR_SELK_BD_MIDDLE = 1;
constexpr uint32_t KOR_SELK_BD_LAST = 2;
constexpr uint32_t KOR_SELK_BD_SINGLE = 3;
constexpr uint32_t KOR_SELK_BD_CHECKSUM = 4;
// Readiness waits: after a whole operation, and between pieces (word mode polls faster).
constexpr uint32_t KOR_SELK_BD_COMPLETE_MS = 180000;
constexpr uint32_t KOR_SELK_BD_COMPLETE_US = 100000;
constexpr uint32_t KOR_SELK_BD_PIECE_MS = 4000;
constexpr uint32_t KOR_SELK_BD_PIECE_US = 20000;
constexpr uint32_t KOR_SELK_BD_WORD_US = 1000;
// After module 21, a failed wait for the EMP reset is followed by this much more.
constexpr uint32_t KOR_SELK_BD_EMP_EXTRA_MS = 5000;
// The completion event of an NVM update: byte 16 the reset it needs (0 power-on, 1 PCIe).
constexpr uint32_t KOR_SELK_BD_EVENT_BYTES = 64;
constexpr uint32_t KOR_SELK_BD_RESET_INDICATOR = 16;

KOR_STATUS _KorSelkBdRetry(KOR_STATUS (*call)(void*), void* argument) {
    KOR_STATUS status = KOR_FLASH_BUSY;
    for (uint32_t attempt = 0; attempt < KOR_SELK_BD_NVM_BUSY_RETRIES; ++attempt) {
        status = call(argument);
        if (status != KOR_FLASH_BUSY) {
            break;
        }
        KorDelayMilliseconds(KOR_SELK_BD_NVM_BUSY_DELAY_MS);
    }
    return status;
}

struct KOR_SELK_BD_WRITE {
    KorAdapter* Adapter;
    uint32_t Kind;
    uint32_t Preservation;
    uint32_t Module;
    uint32_t Offset;
    const void* Data;
    uint32_t Length;
};

KOR_STATUS _KorSelkBdWriteOnce(void* argument) {
    const KOR_SELK_BD_WRITE* w = static_cast<const KOR_SELK_BD_WRITE*>(argument);
    return _KorBaseDriverNvmWriteCommand(w->Adapter, w->Kind, w->Preservation, w->Module, w->Offset, w->Data,
                                         w->Length);
}

KOR_STATUS _KorSelkBdWrite(KorAdapter* adapter, uint32_t kind, uint32_t preservation, uint32_t module, uint32_t offset,
                           const void* data, uint32_t length) {
    KOR_SELK_BD_WRITE w = {adapter, kind, preservation, module, offset, data, length};
    return _KorSelkBdRetry(_KorSelkBdWriteOnce, &w);
}

struct KOR_SELK_BD_WORD {
    KorAdapter* Adapter;
    uint32_t Kind;
    uint32_t Word;
    uint16_t Value;
};

KOR_STATUS _KorSelkBdWordOnce(void* argument) {
    const KOR_SELK_BD_WORD* w = static_cast<const KOR_SELK_BD_WORD*>(argument);
    return _KorBaseDriverWriteEeprom16(w->Adapter, w->Kind, w->Word, &w->Value);
}

KOR_STATUS _KorSelkBdWriteWord(KorAdapter* adapter, uint32_t kind, uint32_t word, uint16_t value) {
    KOR_SELK_BD_WORD w = {adapter, kind, word, value};
    return _KorSelkBdRetry(_KorSelkBdWordOnce, &w);
}

struct KOR_SELK_BD_READ {
    KorAdapter* Adapter;
    uint32_t Module;
    uint32_t Offset;
    void* Buffer;
    uint32_t Length;
};

KOR_STATUS _KorSelkBdReadOnce(void* argument) {
    const KOR_SELK_BD_READ* r = static_cast<const KOR_SELK_BD_READ*>(argument);
    return _KorBaseDriverReadNvm(r->Adapter, r->Module, r->Offset, r->Buffer, r->Length);
}

struct KOR_SELK_BD_WORD_READ {
    KorAdapter* Adapter;
    uint32_t Word;
    uint16_t* Value;
};

KOR_STATUS _KorSelkBdWordReadOnce(void* argument) {
    const KOR_SELK_BD_WORD_READ* r = static_cast<const KOR_SELK_BD_WORD_READ*>(argument);
    return _KorBaseDriverReadEeprom16(r->Adapter, r->Word, r->Value);
}

// Closes an interrupted write transaction: kind 2 with one byte. Sent only while the driver's
// transaction is open (a first piece that failed opened none; there the same bytes would be
// a write of their own).
void _KorSelkBdStopTransaction(KorAdapter* adapter, uint32_t module) {
    const uint8_t byte = 0;
    (void)_KorSelkBdWrite(adapter, KOR_SELK_BD_LAST, 0, module, 0, &byte, 1);
}

// Whether the driver's transaction is open after a piece of `kind` answered `status`: a piece
// of kind 0 or 1 that went through opens (or keeps) it; a closing or stand-alone piece closes
// it whatever it answered; a failed first piece opened none.
void _KorSelkBdFollowTransaction(bool* open, uint32_t kind, KOR_STATUS status) {
    if (kind == KOR_SELK_BD_FIRST || kind == KOR_SELK_BD_MIDDLE) {
        *open = *open || status == KOR_SUCCESS;
    } else {
        *open = false;
    }
}

KOR_STATUS _KorSelkBdSrSize(KOR_ADAPTER_HANDLE handle, uint32_t* size) {
    const KOR_STATUS status = _KorSelkGetShadowRamSize(handle, size);
    if (status != KOR_SUCCESS || *size == 0) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Can not retrieve Eeprom size.\n");
        return KOR_EEPROM_SIZE_INCORRECT;
    }
    return KOR_SUCCESS;
}

// The transaction kind of piece `index` of `count` in a shadow-RAM range write.
uint32_t _KorSelkBdRangeKind(uint32_t index, uint32_t count) {
    if (count == 1) {
        return KOR_SELK_BD_SINGLE;
    }
    return index + 1 == count ? KOR_SELK_BD_LAST : KOR_SELK_BD_MIDDLE;
}

}  // namespace

KOR_STATUS _KorSelkBaseDriverReadNvmRetried(KorAdapter* adapter, uint32_t module, uint32_t offset, void* buffer,
                                            uint32_t length) {
    KOR_SELK_BD_READ r = {adapter, module, offset, buffer, length};
    return _KorSelkBdRetry(_KorSelkBdReadOnce, &r);
}

// ---- Shadow RAM ----------------------------------------------------------------------------------------------
KOR_STATUS _KorSelkBaseDriverReadEeprom16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value) {
    if (value == nullptr || !KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Invalid parameter.\n");
        return KOR_INVALID_PARAMETER;
    }
    uint32_t size = 0;
    KOR_STATUS status = _KorSelkBdSrSize(handle, &size);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (offset >= size) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Offset is beyond Eeprom/Shadow RAM limit.\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_SELK_BD_WORD_READ r = {_KorGetAdapterFromHandle(handle), offset, value};
    return _KorSelkBdRetry(_KorSelkBdWordReadOnce, &r);
}

KOR_STATUS _KorSelkBaseDriverReadEepromBuffer16(KOR_ADAPTER_HANDLE handle, uint32_t first, uint32_t count,
                                                uint16_t* words) {
    if (words == nullptr || count == 0 || !KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Invalid parameter.\n");
        return KOR_INVALID_PARAMETER;
    }
    uint32_t size = 0;
    KOR_STATUS status = _KorSelkBdSrSize(handle, &size);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if ((uint64_t)first + count > size) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Offset is beyond Eeprom limit.\n");
        return KOR_INVALID_PARAMETER;
    }
    uint8_t* bytes = reinterpret_cast<uint8_t*>(words);
    status = _KorSelkBaseDriverReadFlashModule(handle, SELK_NVM_MODULE_SHADOW_RAM, first * 2, bytes, count * 2);
    // The words arrive in the flash's little-endian order.
    for (uint32_t i = 0; status == KOR_SUCCESS && i < count; ++i) {
        words[i] = (uint16_t)(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    return status;
}

KOR_STATUS _KorSelkBaseDriverVerifyShadowRamSwChecksum(KOR_ADAPTER_HANDLE handle) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint16_t stored = 0;
    uint16_t vpd = 0;
    uint16_t alt = 0;
    KOR_STATUS status = KorReadEeprom16(handle, SELK_SR_SW_CHECKSUM, &stored);
    if (status == KOR_SUCCESS) {
        status = KorReadEeprom16(handle, SELK_SR_VPD_PTR, &vpd);
    }
    if (status == KOR_SUCCESS) {
        status = KorReadEeprom16(handle, SELK_SR_ALT_AUTOLOAD_PTR, &alt);
    }
    uint32_t size = 0;
    if (status == KOR_SUCCESS) {
        status = _KorSelkBdSrSize(handle, &size);
    }
    if (status != KOR_SUCCESS) {
        return KOR_SELK_CHECKSUM_FAILED;
    }
    uint16_t* words = static_cast<uint16_t*>(KOR_ALLOCATE(size * 2));
    if (words == nullptr) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't allocate memory for Shadoe RAM module\n");
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    status = KorReadEepromBuffer16(handle, 0, size, words);
    uint16_t sum = 0;
    for (uint32_t i = 0; status == KOR_SUCCESS && i < size; ++i) {
        if (i == SELK_SR_SW_CHECKSUM || (i >= vpd && i < (uint32_t)vpd + SELK_SR_CHECKSUM_SKIPPED_AREA) ||
            (i >= alt && i < (uint32_t)alt + SELK_SR_CHECKSUM_SKIPPED_AREA)) {
            continue;
        }
        sum = (uint16_t)(sum + words[i]);
    }
    KOR_FREE(words);
    if (status != KOR_SUCCESS || (uint16_t)(sum + stored) != SELK_SR_CHECKSUM_BASE) {
        return KOR_SELK_CHECKSUM_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkBaseDriverWriteEeprom16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t size = 0;
    KOR_STATUS status = _KorSelkBdSrSize(handle, &size);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (offset >= size) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Offset is beyond Eeprom limit.\n");
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    status = _KorSelkBdWriteWord(adapter, KOR_SELK_BD_SINGLE, offset, value);
    KorDebugPrint(KOR_SELK_TRACE_ENTRY, "_KorBaseDriverWriteEeprom16 returns %08X\n", status);
    if (status != KOR_SUCCESS) {
        return status;
    }
    status = _KorSelkBaseDriverWaitForDriverReadiness(adapter, KOR_SELK_BD_COMPLETE_MS, KOR_SELK_BD_COMPLETE_US);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Waiting for completion timeout. Status = %08X\n", status);
    }
    return status;
}

KOR_STATUS _KorSelkBaseDriverWriteShadowRamBuffer16(KOR_ADAPTER_HANDLE handle, uint32_t first, uint32_t count,
                                                    const uint16_t* words) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (words == nullptr || count == 0) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t size = 0;
    KOR_STATUS status = _KorSelkBdSrSize(handle, &size);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (count > size) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Buffer to write is bigger than Shadow RAM size.\n");
        return KOR_INVALID_PARAMETER;
    }
    if ((uint64_t)first + count > size) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Offset is beyond Eeprom limit.\n");
        return KOR_EEPROM_INDEX_BAD;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    uint8_t* bytes = static_cast<uint8_t*>(KOR_ALLOCATE(count * 2));
    if (bytes == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    for (uint32_t i = 0; i < count; ++i) {
        bytes[2 * i] = (uint8_t)words[i];
        bytes[2 * i + 1] = (uint8_t)(words[i] >> 8);
    }
    // Pieces end on 4 KB boundaries of the shadow RAM; a page with a read-only word is written
    // again word by word up to the next boundary, skipping the read-only words. The word
    // pieces keep the transaction's kinds (a lone piece's words stand alone; the write's last
    // word closes it), so that the driver's transaction always ends closed.
    const uint32_t startByte = first * 2;
    const uint32_t endByte = startByte + count * 2;
    uint32_t pieces = 0;
    for (uint32_t at = startByte; at < endByte; at = (at / KOR_SELK_BD_PAGE + 1) * KOR_SELK_BD_PAGE) {
        ++pieces;
    }
    uint32_t index = 0;
    bool open = false;  // a piece of kind 0 or 1 went through: the driver's transaction is open
    for (uint32_t at = startByte; status == KOR_SUCCESS && at < endByte; ++index) {
        const uint32_t boundary = (at / KOR_SELK_BD_PAGE + 1) * KOR_SELK_BD_PAGE;
        const uint32_t end = boundary < endByte ? boundary : endByte;
        const uint32_t pageKind = _KorSelkBdRangeKind(index, pieces);
        status =
            _KorSelkBdWrite(adapter, pageKind, 0, SELK_NVM_MODULE_SHADOW_RAM, at, bytes + (at - startByte), end - at);
        _KorSelkBdFollowTransaction(&open, pageKind, status);
        if (status == KOR_FLASH_PROTECTED) {
            KorDebugPrint(KOR_SELK_TRACE_FLASH,
                          "Read Only word detected on page at address %d, switch to writing word by word.\n", at);
            status = KOR_SUCCESS;
            for (uint32_t w = at; status == KOR_SUCCESS && w < end; w += 2) {
                const uint32_t kind = pieces == 1        ? KOR_SELK_BD_SINGLE
                                      : w + 2 == endByte ? KOR_SELK_BD_LAST
                                                         : KOR_SELK_BD_MIDDLE;
                status = _KorSelkBdWrite(adapter, kind, 0, SELK_NVM_MODULE_SHADOW_RAM, w, bytes + (w - startByte), 2);
                _KorSelkBdFollowTransaction(&open, kind, status);
                if (status == KOR_FLASH_PROTECTED) {
                    status = KOR_SUCCESS;  // the device keeps its read-only word
                } else if (status == KOR_SUCCESS) {
                    status =
                        _KorSelkBaseDriverWaitForDriverReadiness(adapter, KOR_SELK_BD_PIECE_MS, KOR_SELK_BD_WORD_US);
                }
            }
        } else if (status == KOR_SUCCESS) {
            status = _KorSelkBaseDriverWaitForDriverReadiness(adapter, KOR_SELK_BD_PIECE_MS, KOR_SELK_BD_PIECE_US);
        }
        if (status != KOR_SUCCESS && open) {
            _KorSelkBdStopTransaction(adapter, SELK_NVM_MODULE_SHADOW_RAM);
        }
        at = end;
    }
    KOR_FREE(bytes);
    return status;
}

KOR_STATUS _KorSelkBaseDriverWriteSharedEepromImage(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t words,
                                                    uint8_t keep, uint8_t /*noPointerCopy*/, void* deviceCopy) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if ((adapter->InitFlags & KOR_INIT_FLAG_EEPROM) == 0) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR,
                      "%s: Access to the Shadow RAM (aka EEPROM) was not initialized. Use the proper init level.\n",
                      __func__);
        return KOR_RESOURCE_UNAVAILABLE;
    }
    if (image == nullptr) {
        return KOR_EEPROM_IMAGE_BAD;
    }
    // The running firmware tells which words are module pointers: the device keeps those.
    uint32_t version = 0;
    KOR_STATUS status = _KorSelkReadFwVersionFromFlash(adapter, &version);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't read flash module.\n");
        return status;
    }
    KorDebugPrint(KOR_SELK_TRACE_FLASH, "FW version from flash: %X.\n", version);
    // The image is changed in place (its MAC addresses), as the operation's callers expect.
    uint16_t* words16 = const_cast<uint16_t*>(image);
    if (keep == 0) {
        status = _KorSelkWriteMacAddressToImage(adapter, words16, words);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s: Can not update image to write", __func__);
            return status;
        }
    }
    uint32_t size = 0;
    status = _KorSelkBdSrSize(handle, &size);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const uint32_t count = words < size ? words : size;
    const uint16_t* copy = static_cast<const uint16_t*>(deviceCopy);
    const uint32_t endByte = count * 2;
    // The first page and the page at 0xF000 go word by word (leaving out what the device
    // holds and its module pointers); the others as 4 KB pages, unless a read-only word in
    // one sends that page word by word as well.
    constexpr uint32_t kWordByWordPage = 0xF000;
    bool open = false;
    bool first = true;
    for (uint32_t page = 0; status == KOR_SUCCESS && page < endByte; page += KOR_SELK_BD_PAGE) {
        const uint32_t end = page + KOR_SELK_BD_PAGE < endByte ? page + KOR_SELK_BD_PAGE : endByte;
        bool wordMode = page == 0 || page == kWordByWordPage;
        if (!wordMode) {
            uint8_t bytes[KOR_SELK_BD_PAGE];
            for (uint32_t w = page / 2; w < end / 2; ++w) {
                bytes[2 * w - page] = (uint8_t)image[w];
                bytes[2 * w - page + 1] = (uint8_t)(image[w] >> 8);
            }
            const uint32_t kind = first ? KOR_SELK_BD_FIRST : KOR_SELK_BD_MIDDLE;
            status = _KorSelkBdWrite(adapter, kind, 0, SELK_NVM_MODULE_SHADOW_RAM, page, bytes, end - page);
            _KorSelkBdFollowTransaction(&open, kind, status);
            first = first && status != KOR_SUCCESS;
            if (status == KOR_FLASH_PROTECTED) {
                KorDebugPrint(KOR_SELK_TRACE_FLASH,
                              "Read Only word detected on page at address %d, switch to writing word by word.\n", page);
                status = KOR_SUCCESS;
                wordMode = true;
            } else if (status == KOR_SUCCESS) {
                status = _KorSelkBaseDriverWaitForDriverReadiness(adapter, KOR_SELK_BD_PIECE_MS, KOR_SELK_BD_PIECE_US);
            }
        }
        for (uint32_t w = page / 2; wordMode && status == KOR_SUCCESS && w < end / 2; ++w) {
            if ((copy != nullptr && copy[w] == image[w]) || _KorSelkIsFlashModulePointer(adapter, version, w)) {
                continue;
            }
            const uint8_t bytes[2] = {(uint8_t)image[w], (uint8_t)(image[w] >> 8)};
            const uint32_t kind = first ? KOR_SELK_BD_FIRST : KOR_SELK_BD_MIDDLE;
            status = _KorSelkBdWrite(adapter, kind, 0, SELK_NVM_MODULE_SHADOW_RAM, 2 * w, bytes, 2);
            _KorSelkBdFollowTransaction(&open, kind, status);
            first = first && status != KOR_SUCCESS;
            if (status == KOR_FLASH_PROTECTED) {
                status = KOR_SUCCESS;  // the device keeps its read-only word
            } else if (status == KOR_SUCCESS) {
                status = _KorSelkBaseDriverWaitForDriverReadiness(adapter, KOR_SELK_BD_PIECE_MS, KOR_SELK_BD_WORD_US);
            }
        }
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Can not write Shadow RAM, offset: %d.\n", page);
            _KorSelkNoteBaseDriverRefusal(adapter, "update", status);
            if (open) {
                _KorSelkBdStopTransaction(adapter, SELK_NVM_MODULE_SHADOW_RAM);
            }
            return status;
        }
    }
    status = KorUpdateEepromChecksum(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Can not update Shadow RAM checksum in flash.\n");
    }
    return status;
}

KOR_STATUS _KorSelkBaseDriverUpdateEepromChecksum(KOR_ADAPTER_HANDLE handle) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t round = 0; round < 2; ++round) {
        if (round == 1) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: EEPROM checksum update again.\n");
        }
        // The driver recomputes the checksum: the word gets a placeholder, then the commit.
        status = _KorSelkBdWriteWord(adapter, KOR_SELK_BD_MIDDLE, SELK_SR_SW_CHECKSUM, SELK_SR_CHECKSUM_BASE);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Timeout while sending IOCLT.\n");
        }
        if (status == KOR_SUCCESS) {
            status =
                _KorSelkBaseDriverWaitForDriverReadiness(adapter, KOR_SELK_BD_COMPLETE_MS, KOR_SELK_BD_COMPLETE_US);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Waiting for completion timeout.\n");
            }
        }
        if (status == KOR_SUCCESS) {
            const uint8_t byte = 0;
            status = _KorSelkBdWrite(adapter, KOR_SELK_BD_CHECKSUM, 0, SELK_NVM_MODULE_SHADOW_RAM, 0, &byte, 1);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Can't update EEPROM checksum.\n");
            }
        }
        if (status == KOR_SUCCESS) {
            status =
                _KorSelkBaseDriverWaitForDriverReadiness(adapter, KOR_SELK_BD_COMPLETE_MS, KOR_SELK_BD_COMPLETE_US);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Waiting for checksum update completion timeout.\n");
            }
        }
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: EEPROM checksum update.\n");
            _KorSelkNoteBaseDriverRefusal(adapter, "checksum commit", status);
            return status;
        }
        status = _KorSelkBaseDriverVerifyShadowRamSwChecksum(handle);
        if (status == KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_FLASH, "EEPROM checksum updated.\n");
            return KOR_SUCCESS;
        }
    }
    return status;
}

// ---- Flash ------------------------------------------------------------------------------------------------------
namespace {
KOR_STATUS _KorSelkBdReadFlash(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* bytes, uint32_t length) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (bytes == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t size = 0;
    const KOR_STATUS status = _KorSelkBaseDriverGetFlashSize(handle, &size);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (offset >= size) {
        return KOR_FLASH_INDEX_BAD;
    }
    return _KorSelkBaseDriverReadNvmRetried(adapter, SELK_NVM_MODULE_SHADOW_RAM, offset, bytes, length);
}
}  // namespace

KOR_STATUS _KorSelkBaseDriverReadFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value) {
    return _KorSelkBdReadFlash(handle, offset, value, 1);
}

KOR_STATUS _KorSelkBaseDriverReadFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value) {
    return _KorSelkReadFlashValue(handle, offset, value, _KorSelkBdReadFlash);
}

KOR_STATUS _KorSelkBaseDriverReadFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    return _KorSelkReadFlashValue(handle, offset, value, _KorSelkBdReadFlash);
}

KOR_STATUS _KorSelkBaseDriverReadFlashImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* length,
                                            void (*progress)(uint32_t percent)) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Invalid adapter handle.\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (buffer == nullptr || length == nullptr) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Invalid parameter.\n");
        return KOR_INVALID_PARAMETER;
    }
    uint32_t size = 0;
    KOR_STATUS status = _KorSelkBaseDriverGetFlashSize(handle, &size);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Can not retrieve flash size.\n");
        return status;
    }
    if (*length < size) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Buffer is too small.\n");
        *length = size;
        return KOR_NOT_ENOUGH_SPACE;
    }
    const uint32_t pages = size / KOR_SELK_BD_PAGE;
    for (uint32_t page = 0; page < pages; ++page) {
        status = _KorSelkBaseDriverReadNvmRetried(adapter, SELK_NVM_MODULE_SHADOW_RAM, page * KOR_SELK_BD_PAGE,
                                                  buffer + page * KOR_SELK_BD_PAGE, KOR_SELK_BD_PAGE);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Can not read Flash page %d (offset: %d).\n", page,
                          page * KOR_SELK_BD_PAGE);
            return status;
        }
        if (progress != nullptr) {
            progress(page * 100 / pages);
        }
    }
    *length = size;
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkBaseDriverReadFlashModule(KOR_ADAPTER_HANDLE handle, uint32_t id, uint32_t offset, uint8_t* buffer,
                                             uint32_t length) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Invalid adapter handle.\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (buffer == nullptr || length == 0) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Invalid parameter.\n");
        return KOR_INVALID_PARAMETER;
    }
    uint8_t pointer = 0;
    if (id != SELK_NVM_MODULE_SHADOW_RAM) {
        selk_nvm_facts facts;
        _KorSelkFillNvmFacts(adapter, &facts);
        const KOR_STATUS status = selk_nvm_module_pointer_word(facts, id, &pointer);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    uint32_t size = 0;
    KOR_STATUS status = _KorSelkGetFlashModuleSize(handle, id, &size);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Can not retrieve module size.\n");
        return status;
    }
    if (offset >= size) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Invalid offset.\n");
        return KOR_INVALID_PARAMETER;
    }
    if ((uint64_t)offset + length > size) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Requested Offset+BufferSize overlaps module size.\n");
        return KOR_INVALID_PARAMETER;
    }
    for (uint32_t i = 0; i < length; ++i) {
        buffer[i] = 0xFF;
    }
    uint32_t done = 0;
    uint32_t page = 0;
    while (done < length) {
        const uint32_t at = offset + done;
        uint32_t piece = KOR_SELK_BD_PAGE - at % KOR_SELK_BD_PAGE;
        if (piece > length - done) {
            piece = length - done;
        }
        status = _KorSelkBaseDriverReadNvmRetried(adapter, pointer, at, buffer + done, piece);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Can not read Flash Module %d, page %d (offset: %d).\n", id,
                          page, at);
            return status;
        }
        done += piece;
        ++page;
    }
    return KOR_SUCCESS;
}

// ---- Module writes ---------------------------------------------------------------------------------------------------
KOR_STATUS _KorSelkBaseDriverEraseFlashModuleFpa(KorAdapter* adapter, uint32_t id) {
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    const KOR_ADAPTER_HANDLE handle = context->Hw.adapter;
    KOR_STATUS status = KOR_SUCCESS;
    uint32_t size = 0;
    uint32_t fpa = 0xFFFFFFFF;
    uint32_t pointer = 0;
    if (!_KorSelkIsFlashModuleSupported(handle, id)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Flash Module %d is not supported by this device.\n", id);
        status = KOR_WRONG_MODULE_FOR_DEVICE;
    } else if (_KorSelkGetFlashModuleSize(handle, id, &size) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Can not retrieve module size.\n");
        status = KOR_FLASH_DOES_NOT_EXIST;
    } else if (_KorSelkGetModuleFpa(adapter, id, &fpa) != KOR_SUCCESS || fpa == 0xFFFFFFFF) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Can not retrieve FPA type for specified module.\n");
        status = KOR_INVALID_PARAMETER;
    } else if (_KorSelkGetFlashModulePointerOffset(handle, fpa, &pointer) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Can not retrieve module pointer for specified FPA.\n");
        status = KOR_INVALID_PARAMETER;
    }
    if (status == KOR_SUCCESS) {
        const uint32_t pages = (size + KOR_SELK_BD_PAGE - 1) / KOR_SELK_BD_PAGE;
        status = KOR_FLASH_BUSY;
        for (uint32_t attempt = 0; attempt < KOR_SELK_BD_NVM_BUSY_RETRIES && status == KOR_FLASH_BUSY; ++attempt) {
            status = _KorBaseDriverEraseNvmModule(adapter, pointer, pages);
            if (status == KOR_FLASH_BUSY) {
                KorDelayMilliseconds(KOR_SELK_BD_NVM_BUSY_DELAY_MS);
            }
        }
    }
    if (status == KOR_SUCCESS) {
        status = _KorSelkBaseDriverWaitForDriverReadiness(adapter, KOR_SELK_BD_COMPLETE_MS, KOR_SELK_BD_COMPLETE_US);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Timeout waiting for erase completion.\n");
        }
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Can not erase FPA.\n");
        _KorSelkNoteBaseDriverRefusal(adapter, "erase", status);
        return KOR_FLASH_ERASE_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkBaseDriverWriteFlashModule(KorAdapter* adapter, uint32_t id, uint32_t preservation,
                                              const uint8_t* data, uint32_t length, uint32_t* resetLevel) {
    KOR_SELK_ADAPTER_INTERFACE* context = static_cast<KOR_SELK_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    const KOR_ADAPTER_HANDLE handle = context->Hw.adapter;
    if (data == nullptr || length == 0 || id == SELK_NVM_MODULE_SHADOW_RAM) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Invalid parameter.\n");
        return KOR_INVALID_PARAMETER;
    }
    if (!_KorSelkIsFlashModuleSupported(handle, id)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Flash Module %d is not supported by this device.\n", id);
        return KOR_WRONG_MODULE_FOR_DEVICE;
    }
    uint32_t size = 0;
    if (_KorSelkGetFlashModuleSize(handle, id, &size) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Can not retrieve module size.\n");
        return KOR_FLASH_DOES_NOT_EXIST;
    }
    if (length != size) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR,
                      "Error: Data buffer wrong size or buffer doesn't exist, buffer address %p buffer size: %X, "
                      "module size %X.\n",
                      (const void*)data, length, size);
        return KOR_FLASH_IMAGE_BAD;
    }
    uint32_t pointer = SELK_NVM_RO_UPDATE_POINTER;
    if (id != SELK_NVM_MODULE_RO_UPDATE && _KorSelkGetFlashModulePointerOffset(handle, id, &pointer) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Can not get module pointer.\n");
        return KOR_RESOURCE_UNAVAILABLE;
    }
    const uint32_t selector = preservation == 1 || preservation == 2 ? preservation : 0;
    const uint32_t pages = (length + KOR_SELK_BD_PAGE - 1) / KOR_SELK_BD_PAGE;
    bool open = false;  // a page of kind 0 or 1 went through: the driver's transaction is open
    for (uint32_t page = 0; page < pages; ++page) {
        const uint32_t at = page * KOR_SELK_BD_PAGE;
        const uint32_t piece = length - at < KOR_SELK_BD_PAGE ? length - at : KOR_SELK_BD_PAGE;
        const uint32_t kind = page + 1 == pages ? KOR_SELK_BD_LAST : page == 0 ? KOR_SELK_BD_FIRST : KOR_SELK_BD_MIDDLE;
        KorDebugPrint(KOR_SELK_TRACE_FLASH, "Write offset: 0x%X, data size %d.\n", at, piece);
        KOR_STATUS status = _KorSelkBdWrite(adapter, kind, selector, pointer, at, data + at, piece);
        if (status != KOR_SUCCESS) {
            _KorSelkBdFollowTransaction(&open, kind, status);
            if (open) {
                _KorSelkBdStopTransaction(adapter, pointer);
            }
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Can not write Flash module %d, offset: %d.\n", id, at);
            _KorSelkNoteBaseDriverRefusal(adapter, "update", status);
            return KOR_FLASH_WRITE_FAILED;
        }
        _KorSelkBdFollowTransaction(&open, kind, status);
        if (page + 1 < pages) {
            status = _KorSelkBaseDriverWaitForDriverReadiness(adapter, KOR_SELK_BD_PIECE_MS, KOR_SELK_BD_PIECE_US);
            if (status != KOR_SUCCESS && status != KOR_SELK_BD_WRITING) {
                KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Base driver is not ready, status %X.\n", status);
                _KorSelkNoteBaseDriverRefusal(adapter, "update", status);
                _KorSelkBdStopTransaction(adapter, pointer);
                return KOR_FLASH_WRITE_FAILED;
            }
        }
    }
    KorDebugPrint(KOR_SELK_TRACE_FLASH, "Waiting for update module %d completion.\n", id);
    const bool emp = id == SELK_NVM_MODULE_EMP_IMAGE;
    if (emp) {
        // Module 21 restarts the embedded management processor: wait for that first.
        if (_KorSelkWaitForEmpReset(adapter) != KOR_SUCCESS) {
            KorDelayMilliseconds(KOR_SELK_BD_EMP_EXTRA_MS);
        } else {
            KorDebugPrint(KOR_SELK_TRACE_FLASH, "EMP reset is finished.\n");
        }
    }
    const KOR_STATUS status =
        _KorSelkBaseDriverWaitForDriverReadiness(adapter, KOR_SELK_BD_COMPLETE_MS, KOR_SELK_BD_COMPLETE_US);
    if (status == KOR_TIMEOUT_ERROR) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Waiting for completion timeout.\n");
        return emp ? KOR_ADAPTER_RESET_FAILED : KOR_TIMEOUT_ERROR;
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Error: Can't finish waiting for completion - error 0x%X occus.\n", status);
        return emp ? KOR_ADAPTER_RESET_FAILED : KOR_FLASH_WRITE_FAILED;
    }
    if (emp) {
        // The new firmware: its versions, the capability flags and the capabilities again.
        selk_hw* hw = &context->Hw;
        if (selk_aq_get_firmware_version(hw, &hw->aq.fw_major, &hw->aq.fw_minor, &hw->aq.fw_build, &hw->aq.api_major,
                                         &hw->aq.api_minor, nullptr) != SELK_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Failed to fetch firmware version in base driver mode\n");
        }
        selk_set_hw_flags(hw);
        if (_KorSelkDiscoverCapabilities(adapter, true) != KOR_SUCCESS ||
            _KorSelkDiscoverCapabilities(adapter, false) != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Could not re-discover device capabilities after EMPR.\n");
        }
    }
    if (id == SELK_NVM_MODULE_FLAT_NVM && resetLevel != nullptr) {
        // The reset the firmware asks for, from the driver's copy of the completion event.
        uint8_t event[KOR_SELK_BD_EVENT_BYTES] = {};
        uint32_t size = sizeof(event);
        if (_KorSelkBaseDriverGetDescriptor(adapter, SELK_AQC_NVM_UPDATE, KOR_SELK_BD_EVENT, event, &size) !=
            KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "Can't read required reset level.\n");
        } else {
            const uint8_t indicator = event[KOR_SELK_BD_RESET_INDICATOR];
            *resetLevel = indicator == 0   ? KOR_SELK_RESET_LEVEL_POWER_ON
                          : indicator == 1 ? KOR_SELK_RESET_LEVEL_PCIE
                                           : KOR_SELK_RESET_LEVEL_NONE;
        }
    }
    return KOR_SUCCESS;
}
