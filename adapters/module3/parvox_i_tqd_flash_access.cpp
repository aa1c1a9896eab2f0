// The Tqd's flash outside its modules: byte, word and dword access and the whole-flash read
// through the memory-mapped window under the flash ownership, or over the flash access
// register's SPI lines where no window is mapped; the region write that erases the sectors
// through the flash access register and programs through the window or the SPI lines; and the
// PHY patch version kept in the EMP image.
#include <cstdio>

#include "kor_flash_verify.h"
#include "kor_flash_window.h"
#include "kor_ops_logic.h"
#include "kor_serial_flash.h"
#include "parvox_i_flash_setup.h"
#include "parvox_i_internal.h"
#include "parvox_i_tqd_flash.h"

namespace {

constexpr uint16_t kWordEmpImage = 0x0F;
constexpr uint16_t kPointerUnitsMask = 0x7FFF;
constexpr uint32_t kSector = 4096;
constexpr uint32_t kPatchLinkAt = 8;  // the length of the first link, in words
constexpr uint32_t kPatchDateAt = 10;
constexpr uint32_t kPatchYearAt = 12;
constexpr uint32_t kPatchRevisionAt = 14;
constexpr size_t kPhyPatchText = 64;

KOR_STATUS _KorTqdWriteFlashRegion(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t count, uint32_t offset,
                                   KOR_PROGRESS_CALLBACK progress) {
    return _KorSerialFlashWriteRegion(handle, data, count, offset, 0, progress);
}

bool _KorTqdWindowMapped(KOR_ADAPTER_HANDLE handle) {
    return KorIsAdapterHandleValid(handle) && _KorGetAdapterFromHandle(handle)->FlashInfo.MappedAddress != nullptr;
}

// Byte, word and dword access: through the window under the flash ownership when it is
// mapped, else over the SPI lines (where the base driver serves the registers no window is).
template <typename T, KOR_STATUS (*Mapped)(KOR_ADAPTER_HANDLE, uint32_t, T*),
          KOR_STATUS (*Serial)(KOR_ADAPTER_HANDLE, uint32_t, T*)>
KOR_STATUS _KorTqdReadFlash(KOR_ADAPTER_HANDLE handle, uint32_t offset, T* value) {
    return _KorTqdWindowMapped(handle) ? Mapped(handle, offset, value) : Serial(handle, offset, value);
}
template <typename T, KOR_STATUS (*Mapped)(KOR_ADAPTER_HANDLE, uint32_t, T),
          KOR_STATUS (*Serial)(KOR_ADAPTER_HANDLE, uint32_t, T)>
KOR_STATUS _KorTqdWriteFlash(KOR_ADAPTER_HANDLE handle, uint32_t offset, T value) {
    return _KorTqdWindowMapped(handle) ? Mapped(handle, offset, value) : Serial(handle, offset, value);
}

// The whole flash: 0xC86A0002 with the size needed for a missing or small buffer, 1 with the
// part's size for a larger one; read through the window, or over the SPI lines without one.
KOR_STATUS _KorTqdReadFlashImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* size) {
    if (size == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (_KorTqdWindowMapped(handle)) {
        return KorMemReadFlashImageWithSemaphore(handle, buffer, size, nullptr);
    }
    const KOR_STATUS status = KorCheckFlashImageBuffer(handle, buffer, size);
    if (status != KOR_SUCCESS) {
        return status;
    }
    return KorMemReadFlashData(handle, 0, *size, buffer, nullptr);
}

// One word of the patch chain, after the bounds test against the flash size.
KOR_STATUS _KorTqdPatchWord(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t flash, const char* bounds,
                            uint16_t* value) {
    if (offset >= flash) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "%s", bounds);
        return KOR_INVALID_PARAMETER;
    }
    const KOR_STATUS status = KorReadFlash16(handle, offset, value);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Error reading flash");
    }
    return status;
}

}  // namespace

KOR_STATUS _KorTqdGetPhyPatchVersion(KOR_ADAPTER_HANDLE handle, void* out) {
    char* text = static_cast<char*>(out);
    if (text == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t flash = 0;
    KOR_STATUS status = KorGetFlashSize(handle, &flash);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Error getting flash size");
        return status;
    }
    uint16_t pointer = 0;
    status = KorReadEeprom16(handle, kWordEmpImage, &pointer);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Error reading eeprom");
        return status;
    }
    uint32_t base = (uint32_t)(pointer & kPointerUnitsMask) * kSector;
    uint16_t link = 0;
    uint16_t date = 0;
    uint16_t year = 0;
    uint16_t revision = 0;
    status = _KorTqdPatchWord(handle, base + kPatchLinkAt, flash,
                              "Error: Pass through patch configuration pointer is out of flash bounds", &link);
    if (status != KOR_SUCCESS) {
        return status;
    }
    base += 2u * link;
    if ((status = _KorTqdPatchWord(handle, base + kPatchDateAt, flash,
                                   "Error: Patch revision Month/day word is out of flash bounds", &date)) !=
            KOR_SUCCESS ||
        (status = _KorTqdPatchWord(handle, base + kPatchYearAt, flash,
                                   "Error: Patch version year word offset is out of flash bounds", &year)) !=
            KOR_SUCCESS ||
        (status = _KorTqdPatchWord(handle, base + kPatchRevisionAt, flash,
                                   "Error: Patch revision word offset is out of flash bounds", &revision)) !=
            KOR_SUCCESS) {
        return status;
    }
    snprintf(text, kPhyPatchText, "DATE:%d-%d-%d REV:%d.%d", date >> 8, date & 0xFF, year & 0xFF, revision >> 8,
             revision & 0xFF);
    return KOR_SUCCESS;
}

void _KorTqdInstallFlashAccessOperations(KOR_ADAPTER_OPERATIONS& ops) {
    ops.ReadFlash32 = _KorTqdReadFlash<uint32_t, _KorMemReadFlash32Owned, _KorSpiReadFlash32>;
    ops.ReadFlash16 = _KorTqdReadFlash<uint16_t, _KorMemReadFlash16Owned, _KorSpiReadFlash16>;
    ops.ReadFlash8 = _KorTqdReadFlash<uint8_t, _KorMemReadFlash8Owned, _KorSpiReadFlash8>;
    ops.WriteFlash32 = _KorTqdWriteFlash<uint32_t, _KorMemWriteFlash32Owned, _KorSpiWriteFlash32>;
    ops.WriteFlash16 = _KorTqdWriteFlash<uint16_t, _KorMemWriteFlash16Owned, _KorSpiWriteFlash16>;
    ops.WriteFlash8 = _KorTqdWriteFlash<uint8_t, _KorMemWriteFlash8Owned, _KorSpiWriteFlash8>;
    ops.GetFlashSize = _KorParvoxGetFlashSize;
    ops.WriteFlashRegion = _KorTqdWriteFlashRegion;
    ops.ReadFlashImage = _KorTqdReadFlashImage;
    ops.VerifyFlash = KorGenericVerifyFlash;
    // After an update the modules sit where the pointer swaps left them: they are compared
    // module by module, not as the image lays them out.
    ops.VerifyNvm = KorGenericVerifyNvm;
    ops.VerifyNvmModule = _KorGenericVerifyNvmModule;
    ops.GetFirmwareVersion = _KorTqdGetPhyPatchVersion;
}
