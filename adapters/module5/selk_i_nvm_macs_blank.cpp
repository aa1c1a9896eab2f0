// The MAC addresses and immediate fields of a blank flash (no firmware running): found in the
// flash's valid shadow-RAM bank and patched into the flash sector by sector.
#include "kor_ops_logic.h"
#include "selk_i.h"
#include "selk_i_flash.h"
#include "selk_i_internal.h"
#include "selk_i_nvm.h"
#include "shared/selk_nvm_layout.h"

namespace {

constexpr uint32_t kNoSector = 0xFFFFFFFF;
constexpr uint32_t kMacBytes = 6;
constexpr uint32_t kPortMacBytesAtA = 4;  // a port MAC's words 0 and 1; word 2 lies at offset B

// A flash sector held while bytes are patched into it: written back when the next byte lies
// in another sector, and after the last.
struct KOR_SELK_SECTOR_PATCH {
    KOR_ADAPTER_HANDLE Handle;
    uint8_t* Bytes;
    uint32_t Sector;
};

KOR_STATUS _KorSelkPatchFlush(KOR_SELK_SECTOR_PATCH& patch) {
    if (patch.Sector == kNoSector) {
        return KOR_SUCCESS;
    }
    const KOR_STATUS status = _KorSelkWriteBlankSector(patch.Handle, patch.Sector, patch.Bytes);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Failed to replace Flash sector\n");
    }
    patch.Sector = kNoSector;
    return status;
}

KOR_STATUS _KorSelkPatchByte(KOR_SELK_SECTOR_PATCH& patch, uint32_t offset, uint8_t value) {
    const uint32_t sector = offset / KOR_SELK_FLASH_SECTOR;
    if (sector != patch.Sector) {
        KOR_STATUS status = _KorSelkPatchFlush(patch);
        if (status != KOR_SUCCESS) {
            return status;
        }
        status =
            _KorSelkReadFlashBytes(patch.Handle, sector * KOR_SELK_FLASH_SECTOR, KOR_SELK_FLASH_SECTOR, patch.Bytes);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Failed to read Flash sector\n");
            return status;
        }
        patch.Sector = sector;
    }
    patch.Bytes[offset % KOR_SELK_FLASH_SECTOR] = value;
    return KOR_SUCCESS;
}

// Bytes at the given flash offsets, in order; nothing is written back after a failed read.
KOR_STATUS _KorSelkPatchBytes(KOR_ADAPTER_HANDLE handle, const uint32_t* offsets, const uint8_t* values,
                              uint32_t count) {
    uint8_t* sector = static_cast<uint8_t*>(KOR_ALLOCATE(KOR_SELK_FLASH_SECTOR));
    if (sector == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    KOR_SELK_SECTOR_PATCH patch = {handle, sector, kNoSector};
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t i = 0; i < count && status == KOR_SUCCESS; ++i) {
        status = _KorSelkPatchByte(patch, offsets[i], values[i]);
    }
    if (status == KOR_SUCCESS) {
        status = _KorSelkPatchFlush(patch);
    }
    KOR_FREE(sector);
    return status;
}

KOR_STATUS _KorSelkBlankWord(KOR_ADAPTER_HANDLE handle, uint32_t byte, uint16_t* word) {
    uint8_t b[2] = {};
    const KOR_STATUS status = _KorSelkReadFlashBytes(handle, byte, 2, b);
    *word = (uint16_t)(b[0] | b[1] << 8);
    return status;
}

}  // namespace

KOR_STATUS _KorSelkBlankFlashWriteImmediateField(KOR_ADAPTER_HANDLE handle, uint16_t fieldId, uint16_t value) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    uint32_t bank = 0;
    KOR_STATUS status = _KorSelkBlankSrBank(adapter, &bank);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint16_t structure = 0;
    status = _KorSelkBlankWord(handle, bank + 2u * SELK_SR_STRUCTURE_VERSION, &structure);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (adapter->MacType != KOR_MAC_TYPE_SELK_SQD || structure == 0xFFFF || structure <= KOR_SELK_IMMEDIATE_STRUCTURE) {
        return KOR_SELK_RO_UPDATE_NOT_IN_IMAGE;
    }
    uint16_t pointer = 0;
    if (_KorSelkBlankWord(handle, bank + 2u * SELK_SR_IMMEDIATE_FIELD_PTR, &pointer) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Failed to get Immediate Fields module offset\n");
        return KOR_FLASH_READ_FAILED;
    }
    if (selk_nvm_pointer_absent(pointer)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Invalid Immediate Fields module pointer\n");
        return KOR_SELK_RO_UPDATE_NOT_IN_IMAGE;
    }
    // The module lies in the shadow RAM, as the image's writer finds it.
    const uint32_t module = bank + selk_nvm_pointer_to_bytes(pointer);
    uint16_t length = 0;
    if (_KorSelkBlankWord(handle, module, &length) != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Failed to get Immediate Fields module size\n");
        return KOR_FLASH_READ_FAILED;
    }
    uint32_t flash = 0;
    status = KorGetFlashSize(handle, &flash);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const uint64_t end = (uint64_t)module + 2 + 2ull * length;
    if (end > flash) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Module size 0x%X exceeds flash size 0x%X\n", length, flash);
        return KOR_FLASH_IMAGE_BAD;
    }
    uint8_t* bytes = static_cast<uint8_t*>(KOR_ALLOCATE(2u * length + 2));
    if (bytes == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    status = _KorSelkReadFlashBytes(handle, module + 2, 2u * length, bytes);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Failed to read Flash sector\n");
    }
    // {id, value} pairs after the length word, as the module's other writers keep them.
    uint32_t at = 0;
    for (uint32_t i = 0; status == KOR_SUCCESS && at == 0 && i + 1 < length; i += 2) {
        if ((uint16_t)(bytes[2 * i] | bytes[2 * i + 1] << 8) == fieldId) {
            at = module + 2 + 2 * (i + 1);
        }
    }
    KOR_FREE(bytes);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (at == 0) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Did not found requested Immediate Field ID (0x%X)\n", fieldId);
        return KOR_SELK_RO_UPDATE_NOT_IN_IMAGE;
    }
    const uint32_t offsets[2] = {at, at + 1};
    const uint8_t values[2] = {(uint8_t)value, (uint8_t)(value >> 8)};
    return _KorSelkPatchBytes(handle, offsets, values, 2);
}

KOR_STATUS _KorSelkBlankFlashWriteMacAddressByIndex(KOR_ADAPTER_HANDLE handle, uint32_t type, const uint8_t* mac,
                                                    uint32_t index) {
    KorDebugPrint(KOR_SELK_TRACE_FLASH, "Entering %s (MAC Address type: %d)\n", __func__, (int)type);
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (mac == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    // The port and PCIe serial MACs also live in the immediate-field module (where there is one).
    if (type == KOR_SELK_MAC_PORT || type == KOR_SELK_MAC_PCIE_SERIAL) {
        const uint32_t base = type == KOR_SELK_MAC_PORT ? KOR_SELK_IMMEDIATE_PORT_MAC : KOR_SELK_IMMEDIATE_SERIAL_MAC;
        for (uint32_t w = 0; w < 3; ++w) {
            const KOR_STATUS status =
                _KorSelkBlankFlashWriteImmediateField(handle, (uint16_t)(base + KOR_SELK_IMMEDIATE_WORD_STRIDE * w),
                                                      (uint16_t)(mac[2 * w] | mac[2 * w + 1] << 8));
            if (status != KOR_SUCCESS && status != KOR_SELK_RO_UPDATE_NOT_IN_IMAGE) {
                return status;
            }
        }
    }
    uint32_t bank = 0;
    KOR_STATUS status = _KorSelkBlankSrBank(adapter, &bank);
    if (status != KOR_SUCCESS) {
        return status;
    }
    // The entry is located in the bank's words, as in an image.
    uint16_t* words = static_cast<uint16_t*>(KOR_ALLOCATE(SELK_NVM_BANK_SIZE));
    if (words == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    uint32_t a = 0;
    uint32_t b = 0;
    status = _KorSelkReadFlashBytes(handle, bank, SELK_NVM_BANK_SIZE, reinterpret_cast<uint8_t*>(words));
    if (status == KOR_SUCCESS) {
        status = _KorSelkGetMacAddressLocation(adapter, type, index, &a, &b, words, SELK_NVM_BANK_SIZE / 2);
    }
    KOR_FREE(words);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Failed to get MAC address offset\n");
        return status;
    }
    uint32_t offsets[kMacBytes] = {};
    for (uint32_t i = 0; i < kMacBytes; ++i) {
        const bool atB = type == KOR_SELK_MAC_PORT && i >= kPortMacBytesAtA;
        offsets[i] = atB ? bank + 2 * b + (i - kPortMacBytesAtA) : bank + 2 * a + i;
    }
    return _KorSelkPatchBytes(handle, offsets, mac, kMacBytes);
}
