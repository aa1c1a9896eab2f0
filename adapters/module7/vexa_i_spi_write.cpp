// Writers that drive the SPI flash controller themselves (blank flash, debug firmware): a MAC
// address into the valid shadow RAM bank by sector rewrite, and a whole flash image in
// 64-byte pieces after an erase of the flash.
#include <cstring>

#include "kor_ops_logic.h"
#include "kor_os.h"
#include "vexa_i_flash_banks.h"
#include "vexa_i_internal.h"
#include "vexa_i_nvm.h"
#include "vexa_i_phy.h"
#include "vexa_i_spi_flash.h"

namespace {

constexpr uint32_t kMacBytes = 6;
// The serial MAC address is kept last byte first, as every reader of it expects.
constexpr uint32_t kSerialMacKind = 5;
constexpr uint32_t kProgressEvery = 10000;
constexpr uint32_t kImageHeadBytes = 10;

bool _KorVexaSpiPieceIsBlank(const uint8_t* piece, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        if (piece[i] != 0xFF) {
            return false;
        }
    }
    return true;
}

// AND of the first bytes of the flash: 0xFF when they are erased.
KOR_STATUS _KorVexaSpiFlashHead(KOR_ADAPTER_HANDLE handle, uint8_t* head) {
    uint8_t all = 0xFF;
    for (uint32_t i = 0; i < kImageHeadBytes; ++i) {
        uint8_t value = 0;
        const KOR_STATUS status = KorReadFlash8(handle, i, &value);
        if (status != KOR_SUCCESS) {
            return status;
        }
        all &= value;
    }
    *head = all;
    return KOR_SUCCESS;
}

// A copy of the image with the device's MAC addresses in its shadow RAM bank and its
// checksum made good again; the caller frees it.
KOR_STATUS _KorVexaSpiPreservedImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size, uint8_t** copy) {
    *copy = static_cast<uint8_t*>(KOR_ALLOCATE(size));
    if (*copy == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    memcpy(*copy, image, size);
    uint8_t* bank = nullptr;
    uint32_t bankSize = 0;
    KOR_STATUS status = _KorVexaGetModuleFromComboImage(handle, 0, *copy, size, &bank, &bankSize);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Problem getting SR module pointer\n");
    } else if ((status = _KorVexaWriteMacAddressToImage(handle, reinterpret_cast<uint16_t*>(bank), bankSize / 2)) !=
               KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Can not update image to write");
    } else if ((status = _KorVexaUpdateChecksumInBuffer(handle, *copy, size)) != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Can not update checksum in image");
    }
    if (status != KOR_SUCCESS) {
        KOR_FREE(*copy);
        *copy = nullptr;
    }
    return status;
}

// Writes the image's pieces that are not blank; a last piece shorter than the controller's
// window is filled up with erased bytes, which programming leaves as they are.
KOR_STATUS _KorVexaSpiWritePieces(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                  KOR_PROGRESS_CALLBACK progress) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Flash write started.\n");
    for (uint32_t offset = 0; offset < size; offset += KOR_VEXA_SPI_WINDOW) {
        if (progress != nullptr && offset % kProgressEvery == 0) {
            progress((uint8_t)((uint64_t)offset * 100 / size));
        }
        const uint32_t length = size - offset < KOR_VEXA_SPI_WINDOW ? size - offset : KOR_VEXA_SPI_WINDOW;
        if (_KorVexaSpiPieceIsBlank(image + offset, length)) {
            continue;
        }
        uint32_t dwords[KOR_VEXA_SPI_WINDOW / 4];
        memset(dwords, 0xFF, sizeof dwords);
        memcpy(dwords, image + offset, length);
        const KOR_STATUS status = _KorVexaSpiWriteFlash(handle, offset, dwords, KOR_VEXA_SPI_WINDOW);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Flash write failed on offset 0x%X (Status: 0x%X).\n", offset,
                          status);
            return status;
        }
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Flash write done.\n");
    if (progress != nullptr) {
        progress(100);
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorVexaSpiWriteMacAddressByIndex(KOR_ADAPTER_HANDLE handle, uint32_t kind, const uint8_t* address,
                                             uint32_t index) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    if (kind == 1 || kind == 8 || address == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (_KorVexaGetContext(handle) == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    uint32_t offset = 0;
    KOR_STATUS status = _KorVexaGetMacAddressOffset(handle, kind, index, &offset, nullptr, 0);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to get MAC address offset\n");
        return status;
    }
    // The offset counts shadow RAM words, which live in the valid bank of the flash (the
    // bank every shadow RAM read in this mode uses).
    uint32_t bank = 0;
    status = _KorVexaSpiGetShadowRamValidBankOffset(handle, &bank);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to get ShadowRam pointer\n");
        return status;
    }
    uint8_t* sector = static_cast<uint8_t*>(KOR_ALLOCATE(KOR_VEXA_FLASH_SECTOR));
    if (sector == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    const uint32_t first = bank + 2 * offset;
    for (uint32_t i = 0; i < kMacBytes && status == KOR_SUCCESS; ++i) {
        const uint32_t byte = first + i;
        const uint32_t index4k = byte / KOR_VEXA_FLASH_SECTOR;
        if (i == 0 || index4k != (byte - 1) / KOR_VEXA_FLASH_SECTOR) {
            uint32_t length = KOR_VEXA_FLASH_SECTOR;
            status = _KorVexaSpiReadFlashSector(handle, index4k, sector, &length);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to read Flash sector\n");
                break;
            }
        }
        sector[byte % KOR_VEXA_FLASH_SECTOR] = kind == kSerialMacKind ? address[kMacBytes - 1 - i] : address[i];
        if (i + 1 == kMacBytes || (byte + 1) / KOR_VEXA_FLASH_SECTOR != index4k) {
            status = _KorVexaSpiWriteFlashSector(handle, index4k, sector, KOR_VEXA_FLASH_SECTOR);
            if (status != KOR_SUCCESS) {
                KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to replace Flash sector\n");
            }
        }
    }
    KOR_FREE(sector);
    return status;
}

KOR_STATUS _KorVexaSpiWriteFlashImageEx(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size, uint32_t flags,
                                        KOR_PROGRESS_CALLBACK progress) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (image == nullptr || size == 0) {
        return KOR_INVALID_PARAMETER;
    }
    bool taken = false;
    KOR_STATUS status = _KorVexaSpiTakeWriteOwnership(handle, context, &taken);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to acquire flash ownership\n");
        return status;
    }
    // While the firmware runs, the PHYs are held in debug mode so that nothing reads the
    // flash under the write.
    bool firmwareDown = true;
    bool phyDebug = false;
    status = KorGetFirmwareStatus(handle, &firmwareDown);
    if (status == KOR_SUCCESS && !firmwareDown) {
        status = _KorVexaSetPhyDebugMode(handle, true, true);
        phyDebug = status == KOR_SUCCESS;
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Cannot read FW status\n");
    }
    // An image that does not fit the flash would lose its end without a word.
    uint32_t flashSize = 0;
    if (status == KOR_SUCCESS) {
        status = KorGetFlashSize(handle, &flashSize);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Get flash size failed.\n");
        } else if (size > flashSize) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Image (0x%X bytes) is larger than the flash (0x%X bytes).\n",
                          size, flashSize);
            status = KOR_FLASH_TOO_SMALL;
        }
    }
    uint8_t head = 0xFF;
    if (status == KOR_SUCCESS && (flags & KOR_VEXA_SPI_WRITE_NO_PRESERVE) == 0) {
        status = _KorVexaSpiFlashHead(handle, &head);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: flash read failed");
        }
    }
    uint8_t* preserved = nullptr;
    if (status == KOR_SUCCESS && head != 0xFF) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Valid image found in flash - preserve MAC addresses\n");
        status = _KorVexaSpiPreservedImage(handle, image, size, &preserved);
    }
    if (status == KOR_SUCCESS && (flags & KOR_VEXA_SPI_WRITE_NO_ERASE) == 0) {
        status = KorEraseFlashImage(handle);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Flash erase failed\n");
        }
    }
    if (status == KOR_SUCCESS) {
        status = _KorVexaSpiWritePieces(handle, preserved != nullptr ? preserved : image, size, progress);
    }
    KOR_FREE(preserved);
    _KorVexaSpiGiveBackOwnership(handle, taken);
    if (phyDebug) {
        _KorVexaSetPhyDebugMode(handle, false, false);
    }
    return status;
}

KOR_STATUS _KorVexaSpiWriteFlashImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                      KOR_PROGRESS_CALLBACK progress) {
    return _KorVexaSpiWriteFlashImageEx(handle, image, size, KOR_VEXA_SPI_WRITE_NO_PRESERVE, progress);
}
