// Flash access of the 40-gigabit module without the firmware: reads over the bit-banged SPI
// bus of the flash control register, the clean-up of a block-protected status register before
// register writes, the control register's whole-flash and sector erases, sector and region
// access, and the image write of a blank flash with its checksum.
#include <cstring>

#include "kor_flash_parts.h"
#include "kor_flash_window.h"
#include "kor_ops_logic.h"
#include "kor_serial_flash.h"
#include "selk_i.h"
#include "selk_i_flash.h"
#include "selk_i_internal.h"
#include "selk_i_nvm.h"
#include "shared/selk_nvm_layout.h"

namespace {

constexpr uint32_t KOR_SELK_FLASH_SOFTWARE_REQUEST = 1u << 4;
constexpr uint32_t KOR_SELK_FLASH_ACCESS_GRANTED = 1u << 5;
constexpr uint32_t KOR_SELK_FLASH_GRANT_POLLS = 10;
constexpr uint32_t KOR_SELK_FLASH_GRANT_US = 10;
constexpr uint32_t KOR_SELK_FLASH_ERASE_CHIP = 1u << 31;
constexpr uint32_t KOR_SELK_FLASH_BUSY = 1u << 30;
constexpr uint32_t KOR_SELK_FLASH_ERASE_SECTOR = 1u << 29;
constexpr uint32_t KOR_SELK_FLASH_SECTOR_SHIFT = 18;
constexpr uint32_t KOR_SELK_FLASH_IDLE_TIMEOUT_MS = 500;
constexpr uint32_t KOR_SELK_FLASH_ERASE_POLL_MS = 10;
constexpr uint32_t KOR_SELK_FLASH_CHIP_ERASE_POLLS = 40000;
constexpr uint32_t KOR_SELK_FLASH_SECTOR_ERASE_POLLS = 200;
// Status-register bits that block writes (block protect and the protect bit), and the pause
// after they are cleared.
constexpr uint8_t KOR_SELK_FLASH_STATUS_PROTECTION = 0xBC;
constexpr uint32_t KOR_SELK_FLASH_STATUS_SETTLE_MS = 15;
// A flash holds an image unless this many leading bytes are erased.
constexpr uint32_t KOR_SELK_FLASH_IMAGE_PROBE_BYTES = 10;
constexpr uint32_t KOR_SELK_FLASH_ERASE_ATTEMPTS = 10;
constexpr uint32_t KOR_SELK_FLASH_AFTER_ERASE_US = 100;
constexpr uint32_t KOR_SELK_FLASH_PROGRESS_BYTES = 10000;

KOR_STATUS _KorSelkBitBangRead(KOR_ADAPTER_HANDLE handle, KOR_STATUS (*read)(KOR_ADAPTER_HANDLE, uint32_t, void*),
                               uint32_t offset, void* value) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (_KorSelkGetFlashAccessMode(handle) == 0) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    const uint32_t control = _KorSelkReadOr(adapter, SELK_REG_FLASH_CTL, 0);
    _KorSelkWrite(adapter, SELK_REG_FLASH_CTL, control | KOR_SELK_FLASH_SOFTWARE_REQUEST);
    bool granted = false;
    for (uint32_t poll = 0; poll < KOR_SELK_FLASH_GRANT_POLLS && !granted; ++poll) {
        granted = (_KorSelkReadOr(adapter, SELK_REG_FLASH_CTL, 0) & KOR_SELK_FLASH_ACCESS_GRANTED) != 0;
        if (!granted) {
            KorDelayMicroseconds(KOR_SELK_FLASH_GRANT_US);
        }
    }
    KOR_STATUS status = KOR_FLASH_READ_FAILED;
    if (granted) {
        status = read(handle, offset, value);
    } else {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "FLASH bit banging read failed - FLASH access was not granted.\n");
    }
    const uint32_t after = _KorSelkReadOr(adapter, SELK_REG_FLASH_CTL, 0);
    _KorSelkWrite(adapter, SELK_REG_FLASH_CTL, after & ~KOR_SELK_FLASH_SOFTWARE_REQUEST);
    return status;
}

template <typename T, KOR_STATUS (*Read)(KOR_ADAPTER_HANDLE, uint32_t, T*)>
KOR_STATUS _KorSelkSpiReadAs(KOR_ADAPTER_HANDLE handle, uint32_t offset, void* value) {
    return Read(handle, offset, static_cast<T*>(value));
}

// The control register idle (no erase running, no software access held).
bool _KorSelkFlashIdle(KorAdapter* adapter) {
    return _KorSelkWaitFlashNotBusy(adapter, KOR_SELK_FLASH_IDLE_TIMEOUT_MS, KOR_SELK_FLASH_ERASE_POLL_MS);
}

bool _KorSelkWaitEraseDone(KorAdapter* adapter, uint32_t polls) {
    for (uint32_t i = 0; i < polls; ++i) {
        if ((_KorSelkReadOr(adapter, SELK_REG_FLASH_CTL, KOR_SELK_FLASH_BUSY) & KOR_SELK_FLASH_BUSY) == 0) {
            return true;
        }
        KorDelayMilliseconds(KOR_SELK_FLASH_ERASE_POLL_MS);
    }
    return false;
}

}  // namespace

// Bytes of the flash without the firmware: dwords through the window when it is mapped, else
// one continuous read over the bit-banged bus.
KOR_STATUS _KorSelkReadFlashBytes(KOR_ADAPTER_HANDLE handle, uint32_t start, uint32_t count, uint8_t* buffer) {
    if (_KorGetAdapterFromHandle(handle)->FlashInfo.MappedAddress == nullptr) {
        return KorMemReadFlashData(handle, start, count, buffer, nullptr);
    }
    for (uint32_t at = 0; at < count; at += 4) {
        uint32_t dword = 0;
        const KOR_STATUS status = KorReadFlash32(handle, start + at, &dword);
        if (status != KOR_SUCCESS) {
            return status;
        }
        for (uint32_t i = 0; i < 4 && at + i < count; ++i) {
            buffer[at + i] = (uint8_t)(dword >> (8 * i));
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkWriteBlankSector(KOR_ADAPTER_HANDLE handle, uint32_t sector, const uint8_t* bytes) {
    // The SPI controller writes the sector on MAC type 0x50003, the control register and the
    // flash writes on the others.
    return _KorGetAdapterFromHandle(handle)->MacType == KOR_MAC_TYPE_SELK_SQD
               ? _KorQrnWriteFlashSector(handle, sector, bytes, KOR_SELK_FLASH_SECTOR)
               : _KorSelkWriteFlashSector(handle, sector, bytes, KOR_SELK_FLASH_SECTOR);
}

// ---- Bit-banged reads ---------------------------------------------------------------------------------
KOR_STATUS _KorSelkBitBangReadFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value) {
    return _KorSelkBitBangRead(handle, _KorSelkSpiReadAs<uint8_t, _KorSpiReadFlash8>, offset, value);
}

KOR_STATUS _KorSelkBitBangReadFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value) {
    return _KorSelkBitBangRead(handle, _KorSelkSpiReadAs<uint16_t, _KorSpiReadFlash16>, offset, value);
}

KOR_STATUS _KorSelkBitBangReadFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    return _KorSelkBitBangRead(handle, _KorSelkSpiReadAs<uint32_t, _KorSpiReadFlash32>, offset, value);
}

void _KorSelkCleanFlashStatus(KorAdapter* adapter) {
    if (adapter == nullptr || adapter->MacType != KOR_MAC_TYPE_SELK) {
        return;
    }
    if (_KorFlashRunPreAccess(adapter) != KOR_SUCCESS) {
        return;
    }
    const uint8_t status = _KorSpiReadStatusRegister(adapter);
    _KorFlashRunPostAccess(adapter);
    if ((status & KOR_SELK_FLASH_STATUS_PROTECTION) != 0) {
        _KorSerialFlashWriteStatusRegister(adapter, 1);
        KorDelayMilliseconds(KOR_SELK_FLASH_STATUS_SETTLE_MS);
    }
}

// ---- Erases -------------------------------------------------------------------------------------------------
KOR_STATUS _KorSelkEraseFlashImage(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (!_KorSelkFlashIdle(adapter)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Flash is busy (or you are in the normal programming mode)and is not "
                                            "clearing. Erase did not succeed.\n");
        return KOR_FLASH_WRITE_FAILED;
    }
    _KorSelkCleanFlashStatus(adapter);
    const uint32_t control = _KorSelkReadOr(adapter, SELK_REG_FLASH_CTL, 0);
    const KOR_STATUS written = _KorSelkWrite(adapter, SELK_REG_FLASH_CTL, control | KOR_SELK_FLASH_ERASE_CHIP);
    if (written != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Flash Erase failed because register write did not succeed.\n");
        return written;
    }
    if (!_KorSelkWaitEraseDone(adapter, KOR_SELK_FLASH_CHIP_ERASE_POLLS)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR,
                      "FL_BUSY bit indicates Flash is busy and is not clearing. Erase did not succeed.\n");
        return KOR_FLASH_WRITE_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkEraseFlashSector(KOR_ADAPTER_HANDLE handle, uint32_t sector) {
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (!_KorSelkFlashIdle(adapter)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Flash is busy (or you are in the normal programming mode)and is not "
                                            "clearing. Erase did not succeed.\n");
        return KOR_FLASH_WRITE_FAILED;
    }
    _KorSelkCleanFlashStatus(adapter);
    const KOR_STATUS written = _KorSelkWrite(adapter, SELK_REG_FLASH_CTL,
                                             (sector << KOR_SELK_FLASH_SECTOR_SHIFT) | KOR_SELK_FLASH_ERASE_SECTOR);
    if (written != KOR_SUCCESS) {
        return written;
    }
    if (!_KorSelkWaitEraseDone(adapter, KOR_SELK_FLASH_SECTOR_ERASE_POLLS)) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR,
                      "FL_BUSY bit indicates Flash is busy and is not clearing. Erase did not succeed.\n");
        return KOR_FLASH_WRITE_FAILED;
    }
    return KOR_SUCCESS;
}

// ---- Sectors and regions ----------------------------------------------------------------------------------
KOR_STATUS _KorSelkReadFlashSector(KOR_ADAPTER_HANDLE handle, uint32_t sector, uint8_t* buffer, uint32_t length) {
    if (!KorIsAdapterHandleValid(handle) || buffer == nullptr) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "_KorSelkReadFlashSector error: Invalid argument\n");
        return KOR_INVALID_PARAMETER;
    }
    if (length < KOR_SELK_FLASH_SECTOR) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "_KorSelkReadFlashSector error: buffer too small\n");
        return KOR_FLASH_READ_FAILED;
    }
    const uint32_t base = sector * KOR_SELK_FLASH_SECTOR;
    for (uint32_t i = 0; i < KOR_SELK_FLASH_SECTOR; ++i) {
        const KOR_STATUS status = KorReadFlash8(handle, base + i, &buffer[i]);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "_KorSelkReadFlashSector error: flash read failed");
            return status;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkWriteFlashSector(KOR_ADAPTER_HANDLE handle, uint32_t sector, const uint8_t* buffer,
                                    uint32_t length) {
    if (!KorIsAdapterHandleValid(handle) || buffer == nullptr || length < KOR_SELK_FLASH_SECTOR) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "_KorSelkWriteFlashSector: InvalidParameter\n");
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _KorSelkEraseFlashSector(handle, sector);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "_KorSelkWriteFlashSector: error erasing sector: 0x%X\n", sector);
        return status;
    }
    const uint32_t base = sector * KOR_SELK_FLASH_SECTOR;
    for (uint32_t i = 0; i < KOR_SELK_FLASH_SECTOR; ++i) {
        status = KorWriteFlash8(handle, base + i, buffer[i]);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "_KorSelkWriteFlashSector: error writing sector: 0x%X, byte: 0x%X\n",
                          sector, i);
            return status;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkEraseFlashRegion(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t size) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    _KorSelkCleanFlashStatus(_KorGetAdapterFromHandle(handle));
    return _KorSerialFlashEraseRegion(handle, offset, size);
}

KOR_STATUS _KorSelkWriteFlashRegionEx(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count, uint32_t offset,
                                      uint32_t flags, KOR_PROGRESS_CALLBACK progress) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    _KorSelkCleanFlashStatus(_KorGetAdapterFromHandle(handle));
    return _KorSerialFlashWriteRegion(handle, data, count, offset, flags, progress);
}

KOR_STATUS _KorSelkWriteFlashRegion(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count, uint32_t offset,
                                    KOR_PROGRESS_CALLBACK progress) {
    return _KorSelkWriteFlashRegionEx(handle, data, count, offset, 0, progress);
}

// ---- Image writes -----------------------------------------------------------------------------------------
KOR_STATUS _KorSelkFlashHoldsImage(KOR_ADAPTER_HANDLE handle, bool* holds) {
    *holds = false;
    for (uint32_t i = 0; i < KOR_SELK_FLASH_IMAGE_PROBE_BYTES; ++i) {
        uint8_t byte = 0xFF;
        const KOR_STATUS status = KorReadFlash8(handle, i, &byte);
        if (status != KOR_SUCCESS) {
            return status;
        }
        if (byte != 0xFF) {
            *holds = true;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorSelkCarryMacsIntoFlashImage(KorAdapter* adapter, uint8_t* copy, uint32_t size) {
    // The image's shadow RAM: its one valid basic bank.
    const auto control = [&](uint32_t at) { return (uint16_t)(copy[at] | copy[at + 1] << 8); };
    const bool first = size >= SELK_NVM_BANK_SIZE && selk_nvm_bank_valid(control(SELK_NVM_BANK0));
    const bool second = size >= SELK_NVM_BANK1 + SELK_NVM_BANK_SIZE && selk_nvm_bank_valid(control(SELK_NVM_BANK1));
    if (first == second) {
        return KOR_FLASH_INDEX_BAD;
    }
    uint16_t* words = reinterpret_cast<uint16_t*>(copy + (first ? SELK_NVM_BANK0 : SELK_NVM_BANK1));
    return _KorSelkWriteMacAddressToImage(adapter, words, SELK_NVM_BANK_SIZE / 2);
}

KOR_STATUS _KorSelkBlankFlashCalculateChecksum(KOR_ADAPTER_HANDLE handle, uint16_t* checksum) {
    if (!KorIsAdapterHandleValid(handle) || checksum == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t bank = 0;
    KOR_STATUS status = _KorSelkBlankSrBank(_KorGetAdapterFromHandle(handle), &bank);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Failed to get Shadow RAM pointer\n");
        return status;
    }
    uint8_t* words = static_cast<uint8_t*>(KOR_ALLOCATE(SELK_NVM_BANK_SIZE));
    if (words == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    status = _KorSelkReadFlashBytes(handle, bank, SELK_NVM_BANK_SIZE, words);
    if (status == KOR_SUCCESS) {
        *checksum = selk_nvm_bank_checksum(words, SELK_NVM_BANK_SIZE);
    } else {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "Failed to read flash at offset: %x\n", bank);
    }
    KOR_FREE(words);
    return status;
}

KOR_STATUS _KorSelkBlankFlashUpdateChecksum(KOR_ADAPTER_HANDLE handle) {
    uint16_t checksum = 0;
    KOR_STATUS status = _KorSelkBlankFlashCalculateChecksum(handle, &checksum);
    uint32_t bank = 0;
    if (status == KOR_SUCCESS) {
        status = _KorSelkBlankSrBank(_KorGetAdapterFromHandle(handle), &bank);
    }
    if (status != KOR_SUCCESS) {
        return status;
    }
    // The word sits in one sector: that sector is read, patched and written back.
    const uint32_t at = bank + 2u * SELK_SR_SW_CHECKSUM;
    const uint32_t sector = at / KOR_SELK_FLASH_SECTOR;
    uint8_t* bytes = static_cast<uint8_t*>(KOR_ALLOCATE(KOR_SELK_FLASH_SECTOR));
    if (bytes == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    status = _KorSelkReadFlashBytes(handle, sector * KOR_SELK_FLASH_SECTOR, KOR_SELK_FLASH_SECTOR, bytes);
    if (status == KOR_SUCCESS) {
        bytes[at % KOR_SELK_FLASH_SECTOR] = (uint8_t)checksum;
        bytes[at % KOR_SELK_FLASH_SECTOR + 1] = (uint8_t)(checksum >> 8);
        status = _KorSelkWriteBlankSector(handle, sector, bytes);
    }
    KOR_FREE(bytes);
    return status;
}

KOR_STATUS _KorSelkStartBlankImageWrite(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size, uint32_t flags,
                                        KorAdapter** adapter, bool* keepDevice) {
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(handle, adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (size == 0) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    if (image == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    bool holds = false;
    const KOR_STATUS status = _KorSelkFlashHoldsImage(handle, &holds);
    *keepDevice = holds && (flags & KOR_FLASH_WRITE_NO_MAC_PRESERVATION) == 0;
    return status;
}

KOR_STATUS _KorSelkWriteFlashImageEx(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size, uint32_t flags,
                                     KOR_PROGRESS_CALLBACK progress) {
    KorAdapter* adapter = nullptr;
    bool keepDevice = false;
    KOR_STATUS status = _KorSelkStartBlankImageWrite(handle, image, size, flags, &adapter, &keepDevice);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const uint8_t* data = image;
    uint8_t* copy = nullptr;
    if (keepDevice) {
        copy = static_cast<uint8_t*>(KOR_ALLOCATE(size));
        if (copy == nullptr) {
            return KOR_RESOURCE_ALLOCATION_FAILED;
        }
        memcpy(copy, image, size);
        status = _KorSelkCarryMacsIntoFlashImage(adapter, copy, size);
        if (status == KOR_FLASH_INDEX_BAD) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Problem geting SR module pointer\n");
        } else if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Can not update image to write");
        }
        if (status != KOR_SUCCESS) {
            KOR_FREE(copy);
            return status;
        }
        data = copy;
    }
    _KorSelkCleanFlashStatus(adapter);
    if ((flags & KOR_FLASH_WRITE_NO_ERASE) == 0) {
        status = KOR_FLASH_ERASE_FAILED;
        for (uint32_t attempt = 0; attempt < KOR_SELK_FLASH_ERASE_ATTEMPTS && status != KOR_SUCCESS; ++attempt) {
            status = KorEraseFlashImage(handle);
        }
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Flash erase failed\n");
        }
        KorDelayMicroseconds(KOR_SELK_FLASH_AFTER_ERASE_US);
    }
    if (status == KOR_SUCCESS) {
        KorEnableFlashWrites(handle);
        for (uint32_t i = 0; i < size && status == KOR_SUCCESS; ++i) {
            if (data[i] != 0xFF) {
                status = _KorSelkEmpWriteByte(adapter, i, data[i]);
            }
            if (progress != nullptr && i % KOR_SELK_FLASH_PROGRESS_BYTES == 0) {
                progress((uint8_t)((uint64_t)i * 100 / size));
            }
        }
        KorDisableFlashWrites(handle);
    }
    if (status == KOR_SUCCESS && keepDevice) {
        status = _KorSelkBlankFlashUpdateChecksum(handle);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_SELK_TRACE_ERROR, "ERROR: Failed to update checksum\n");
        }
    }
    if (copy != nullptr) {
        KOR_FREE(copy);
    }
    return status;
}

KOR_STATUS _KorSelkWriteFlashImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                   KOR_PROGRESS_CALLBACK progress) {
    return _KorSelkWriteFlashImageEx(handle, image, size, 0, progress);
}
