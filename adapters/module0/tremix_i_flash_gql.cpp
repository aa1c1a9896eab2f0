// The flash of gqk and gql (MAC types 30 and 31), whose NVM can live in the flash behind the
// EEPROM registers: identification when the serial detection did not find the part (from the
// opcode register the NVM set up, or, for a part whose NVM is not valid, by trial), and gql's
// image paths, which keep the first 8 KB of the flash (the two NVM banks) as they are.
//
// The trial writes a test header into the shadow RAM, zeroes a byte of each NVM bank and
// commits, so it destroys what the NVM held. It is run only when a flash write asks for the
// part; an inventory, a backup or any other read leaves the flash unidentified instead.
#include "kor_flash_parts.h"
#include "kor_ops_logic.h"
#include "kor_serial_flash.h"
#include "private/tremix_i_eeprom.h"
#include "private/tremix_i_flash.h"
#include "private/tremix_i_internal.h"
#include "shared/gemlo_api.h"

namespace {

// EECD on these types: bit 25 clear means a shared and protected flash; bit 19 commits the
// shadow RAM to the flash; bits 14..11 the NVM's size exponent.
constexpr uint32_t kEecdFlashUnprotected = 1u << 25;
constexpr uint32_t kEecdCommit = 1u << 19;
constexpr uint32_t kEecdSizeShift = 11;
constexpr uint32_t kEecdSizeMask = 0xF;
constexpr uint32_t kConfiguredSizeUnit = 128;
// The opcode register's fields.
constexpr uint32_t kFlopSectorShift = 8;
constexpr uint32_t kFlopSmallSectors = 1u << 16;
constexpr uint32_t kFlopNotSstMaker = 1u << 18;
constexpr uint32_t kSmallSectorBytes = 4096;
constexpr uint8_t kJedecMakerSst = 0xBF;
constexpr KOR_STATUS kFlashIdUnknown = 0x086A200E;
constexpr uint32_t kSharedFlashSize = 0x80000;
constexpr uint32_t kTrialFlashSize = 0x100000;
// gql keeps its first 8 KB: the two 4 KB NVM banks.
constexpr uint32_t kKeptBytes = 0x2000;
// The trial: the test header's word 0x23 in each bank, the shadow RAM's words, the waits.
constexpr uint32_t kProbeBytes[] = {0x46, 0x1046};
constexpr uint32_t kShadowWords = 2048;
constexpr uint32_t kTrialWaitMs = 100;
constexpr uint32_t kCommitWaitMs = 200;
constexpr uint32_t kWordSectorOpcode = 0x11;
constexpr uint32_t kWordSize = 0x12;
constexpr uint32_t kWordChipOpcode = 0x4A;
constexpr uint16_t kSizeWordSmallSectors = 0x7E14;
constexpr uint16_t kSizeWordLargeSectors = 0x7E10;

// The test header of the trial (words 0x00 to 0x4F); 0 stands for the maker's PCI vendor ID.
constexpr uint16_t kVendor = 0;
constexpr uint16_t kTestHeader[80] = {
    0x8888, 0x8888, 0x8887, 0x0B30, 0xFFFF,  0x00AB, 0xFFFF,  0xFFFF,  // 0x00
    0xFFFF, 0xFFFF, 0x226B, 0x0000, kVendor, 0x108B, kVendor, 0x9D5E,  // 0x08
    0x0001, 0x2000, 0x7E14, 0x0000, 0x0000,  0x0008, 0x0000,  0x0700,  // 0x10
    0x6CC9, 0x3150, 0x070E, 0x040B, 0x0984,  0x0000, 0xC100,  0x0706,  // 0x18
    0x1000, 0x0000, 0x0F04, 0xFFFF, 0x4D01,  0xFFFF, 0xFFFF,  0xFFFF,  // 0x20
    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,  0xFFFF, 0xFFFF,  0xFFFF,  // 0x28
    0x0100, 0x4000, 0x0001, 0x4007, 0xFFFF,  0xFFFF, 0xFFFF,  0xFFFF,  // 0x30
    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,  0xFFFF, 0xFFFF,  0xFFFF,  // 0x38
    0x8000, 0x8000, 0x108D, 0x108F, 0x108E,  0x0000, 0x0000,  0x0000,  // 0x40
    0x00F0, 0x0EC0, 0x6000, 0x0000, 0xE000,  0x0000, 0x0701,  0x000C,  // 0x48
};
constexpr uint32_t kVendorWords[] = {0x0C, 0x0E};

// The opcode sets the trial tries, and the id each one gives.
struct TrialOpcodes {
    uint8_t chip;
    uint8_t sector;
    uint32_t sectorSize;
    bool notSst;
    uint16_t id;
};
constexpr TrialOpcodes kTrials[] = {
    {0x60, 0x20, 4096, false, 0xBF86},
    {0xC7, 0xD7, 4096, true, 0x9D86},
    {0x00, 0xDB, 256, true, 0x2086},
};

// The configured part by the chip-erase opcode, and the shared flash by the sector-erase one.
struct OpcodeId {
    uint8_t opcode;
    uint16_t id;
};
constexpr OpcodeId kConfiguredIds[] = {{0x60, 0xBF86}, {0x62, 0x1F86}, {0xC7, 0x9D86}, {0x00, 0x2086}};
constexpr OpcodeId kSharedIds[] = {{0x20, 0xBF00}, {0xD7, 0x9D00}, {0xDB, 0x2000}};

void _KorTremixApplyPartById(KorAdapter* adapter, uint16_t id, uint32_t size) {
    const KOR_FLASH_PART* part = nullptr;
    (void)_KorLookupFlashPart(&id, &part);
    (void)_KorApplyFlashPart(adapter, part, size);
    adapter->FlashInfo.PartSize = size;
}

KOR_STATUS _KorTremixGetConfiguredMiravaFlashIdAndSize(KorAdapter* adapter) {
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Entering _KorTremixGetConfiguredMiravaFlashIdAndSize - reading and setting "
                                         "flash ID and size from the NVM\n");
    const uint32_t eecd = _KorTremixReadOr(adapter, KOR_TREMIX_REG_EECD, 0);
    const uint32_t size = kConfiguredSizeUnit << ((eecd >> kEecdSizeShift) & kEecdSizeMask);
    const uint8_t chip = (uint8_t)_KorTremixReadOr(adapter, KOR_TREMIX_REG_FLOP, 0);
    uint16_t id = 0;
    for (const OpcodeId& row : kConfiguredIds) {
        if (row.opcode == chip) {
            id = row.id;
        }
    }
    _KorTremixApplyPartById(adapter, id, size);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixReadConfiguredFlashId(KorAdapter* adapter) {
    const uint8_t sector = (uint8_t)(_KorTremixReadOr(adapter, KOR_TREMIX_REG_FLOP, 0) >> kFlopSectorShift);
    for (const OpcodeId& row : kSharedIds) {
        if (row.opcode == sector) {
            _KorTremixApplyPartById(adapter, row.id, kSharedFlashSize);
            return KOR_SUCCESS;
        }
    }
    KorDebugPrint(KOR_TREMIX_TRACE_ERROR, "Flash ID is unknown\n");
    return kFlashIdUnknown;
}

uint32_t _KorTremixFlopValue(uint8_t chip, uint8_t sector, uint32_t sectorSize, bool notSst) {
    return (uint32_t)chip | (uint32_t)sector << kFlopSectorShift |
           (sectorSize == kSmallSectorBytes ? kFlopSmallSectors : 0) | (notSst ? kFlopNotSstMaker : 0);
}

KOR_STATUS _KorTremixFillAndCommitShadowRam(KorAdapter* adapter, KOR_ADAPTER_HANDLE handle, const TrialOpcodes& t) {
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Entering _KorTremixFillAndCommitShadowRam - Filling and committing shadow "
                                         "RAM with test image\n");
    (void)_KorTremixWrite(adapter, KOR_TREMIX_REG_FLOP, _KorTremixFlopValue(t.chip, t.sector, t.sectorSize, t.notSst));
    (void)KorWriteEeprom16(handle, kWordSectorOpcode, (uint16_t)(t.sector << 8));
    (void)KorWriteEeprom16(handle, kWordSize,
                           t.sectorSize == kSmallSectorBytes ? kSizeWordSmallSectors : kSizeWordLargeSectors);
    (void)KorWriteEeprom16(handle, kWordChipOpcode, (uint16_t)(t.chip << 8 | (t.notSst ? 1u : 0u) << 5));
    (void)_KorTremixWrite(adapter, KOR_TREMIX_REG_EECD,
                          _KorTremixReadOr(adapter, KOR_TREMIX_REG_EECD, 0) | kEecdCommit);
    KorDelayMilliseconds(kCommitWaitMs);
    for (uint32_t offset : kProbeBytes) {
        uint8_t value = 0;
        if (KorReadFlash8(handle, offset, &value) == KOR_SUCCESS && value == 0xFF) {
            return KOR_SUCCESS;
        }
    }
    return kFlashIdUnknown;
}

KOR_STATUS _KorTremixGetMiravaFlashIdAndSize(KorAdapter* adapter, KOR_ADAPTER_HANDLE handle) {
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Entering _KorTremixGetMiravaFlashIdAndSize - using protected flash trial "
                                         "and error mechanism to detect the flash\n");
    auto* image = static_cast<uint16_t*>(KOR_ALLOCATE(kShadowWords * sizeof(uint16_t)));
    if (image == nullptr) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    for (uint32_t i = 0; i < kShadowWords; ++i) {
        image[i] = i < sizeof(kTestHeader) / sizeof(kTestHeader[0]) ? kTestHeader[i] : 0xFFFF;
    }
    for (uint32_t word : kVendorWords) {
        image[word] = KOR_MAKER_VENDOR_ID;
    }
    (void)_KorTremixWrite(adapter, KOR_TREMIX_REG_EECD,
                          _KorTremixReadOr(adapter, KOR_TREMIX_REG_EECD, 0) & ~KOR_TREMIX_EECD_FLASH_IN_USE);
    (void)KorEnableFlashWrites(handle);
    (void)KorWriteFlash8(handle, kProbeBytes[0], 0);
    KorDelayMilliseconds(kTrialWaitMs);
    (void)KorWriteFlash8(handle, kProbeBytes[1], 0);
    (void)KorDisableFlashWrites(handle);
    KorDelayMilliseconds(kTrialWaitMs);
    for (uint32_t i = 0; i < kShadowWords; ++i) {
        (void)KorWriteEeprom16(handle, i, image[i]);
    }
    KOR_STATUS status = kFlashIdUnknown;
    uint16_t id = 0xFFFF;
    for (const TrialOpcodes& trial : kTrials) {
        status = _KorTremixFillAndCommitShadowRam(adapter, handle, trial);
        if (status == KOR_SUCCESS) {
            id = trial.id;
            break;
        }
    }
    KOR_FREE(image);
    if (status != KOR_SUCCESS) {
        adapter->FlashInfo.FlashId = 0xFFFF;
        adapter->FlashInfo.PartSize = 0;
        return status;
    }
    _KorTremixApplyPartById(adapter, id, kTrialFlashSize);
    return KOR_SUCCESS;
}

}  // namespace

uint32_t _KorTremixGqlFlopValue(const KOR_FLASH_PART& part) {
    return _KorTremixFlopValue(part.ChipEraseOpcode, part.SectorEraseOpcode, part.SectorSize,
                               (part.JedecId >> 8) != kJedecMakerSst);
}

KOR_STATUS _KorTremixIdentifyGqlFlash(KorAdapter* adapter, KOR_ADAPTER_HANDLE handle, KOR_STATUS detected,
                                      bool trialAllowed) {
    const uint32_t eecd = _KorTremixReadOr(adapter, KOR_TREMIX_REG_EECD, 0);
    if (detected == KOR_SUCCESS) {
        if (!_KorTremixIsEepromValid(adapter)) {
            _KorTremixSetFlashOpcodes(adapter);
        }
        return KOR_SUCCESS;
    }
    if ((eecd & kEecdFlashUnprotected) != 0) {
        adapter->FlashInfo.Part.Unprotect = 1;
        _KorUnprotectSerialFlash(adapter);
        if (_KorTremixIsEepromValid(adapter)) {
            return _KorTremixGetConfiguredMiravaFlashIdAndSize(adapter);
        }
        if (!trialAllowed) {
            // Only a write may take the trial's cost: the NVM it overwrites.
            KorDebugPrint(KOR_TREMIX_TRACE_INIT,
                          "Flash left unidentified: its identification by trial writes the NVM\n");
            adapter->FlashInfo.FlashId = 0xFFFF;
            adapter->FlashInfo.PartSize = 0;
            adapter->FlashInfo.WindowSize = 0;
            adapter->FlashWindowSize = 0;
            return KOR_FLASH_DOES_NOT_EXIST;
        }
        return _KorTremixGetMiravaFlashIdAndSize(adapter, handle);
    }
    // A shared and protected flash: the part the NVM configured.
    adapter->FlashInfo.WindowSize = 0;
    adapter->FlashInfo.PartApplied = 0;
    adapter->FlashInfo.FlashId = KOR_MAKER_VENDOR_ID;
    adapter->FlashInfo.PartSize = kSharedFlashSize;
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Shared and protected flash. Reading configuration data from register set\n");
    const KOR_STATUS status = _KorTremixReadConfiguredFlashId(adapter);
    uint32_t words = 0;
    (void)KorGetEepromSize(handle, &words);
    KorDebugPrint(KOR_TREMIX_TRACE_INIT, "Validating and correcting EEPROM checksum\n");
    KOR_TREMIX_ADAPTER_INTERFACE* context = static_cast<KOR_TREMIX_ADAPTER_INTERFACE*>(adapter->ModuleContext);
    (void)gemlo_validate_nvm_checksum(&context->Hw);
    return status;
}

KOR_STATUS _KorTremixMapAndIdFlashForWrite(KorAdapter* adapter) {
    if (adapter->MacType != 30 && adapter->MacType != 31) {
        return _KorTremixMapAndIdFlash(adapter);
    }
    if ((adapter->InitFlags & KOR_INIT_FLAG_FLASH) == 0) {
        return KOR_FLASH_DOES_NOT_EXIST;
    }
    return _KorTremixIdentifyFlashEx(adapter, adapter, true);
}

KOR_STATUS _KorGqlEraseFlashImage(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    (void)_KorTremixMapAndIdFlashForWrite(adapter);
    const uint32_t size = adapter->FlashInfo.WindowSize;
    if (size <= kKeptBytes) {
        return KOR_FLASH_DOES_NOT_EXIST;
    }
    return _KorSerialFlashEraseSectors(handle, kKeptBytes, size - kKeptBytes);
}

KOR_STATUS _KorGqlWriteFlashImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t length,
                                  KOR_PROGRESS_CALLBACK progress) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    (void)_KorTremixMapAndIdFlashForWrite(adapter);
    // Computed wide, so that a length near 4 GB never passes as a small one.
    if (image == nullptr || (uint64_t)length + kKeptBytes > adapter->FlashInfo.WindowSize) {
        return KOR_FLASH_IMAGE_BAD;
    }
    auto* buffer = static_cast<uint8_t*>(KOR_ALLOCATE(length + kKeptBytes));
    if (buffer == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t i = 0; i < kKeptBytes && status == KOR_SUCCESS; ++i) {
        status = KorReadFlash8(handle, i, &buffer[i]);
    }
    // The kept banks must be what the flash holds: a failed read would write garbage over them.
    if (status == KOR_SUCCESS) {
        for (uint32_t i = 0; i < length; ++i) {
            buffer[kKeptBytes + i] = image[i];
        }
        status = _KorSerialFlashWriteImage(handle, buffer, length + kKeptBytes, progress);
    } else {
        status = KOR_FLASH_READ_FAILED;
    }
    KOR_FREE(buffer);
    return status;
}

KOR_STATUS _KorTremixGetFlashVerifyStartOffset(KOR_ADAPTER_HANDLE handle, uint32_t* offset) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context) || offset == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (adapter->MacType == 31) {
        *offset += kKeptBytes;
    }
    return KOR_SUCCESS;
}

void _KorGqlInstallFlashOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops) {
    ops.GetFlashVerifyStartOffset = _KorTremixGetFlashVerifyStartOffset;
    if (adapter->MacType == 31) {
        ops.EraseFlashImage = _KorGqlEraseFlashImage;
        ops.WriteFlashImage = _KorGqlWriteFlashImage;
    }
}
