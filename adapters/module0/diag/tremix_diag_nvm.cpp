// The gigabit NVM tests: the EEPROM test with its configuration checks, the chipset-hub write
// test and VSCC check, the shadow-RAM test, and the record of NVM words still to be put back.
#include "tremix_diag_nvm.h"

#include <cstring>

#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_kept_nvm_words.h"
#include "kor_names.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_pci.h"
#include "kor_mac_type_facts.h"
#include "kor_pci.h"
#include "shared/gemlo_api.h"
#include "shared/gemlo_osdep.h"
#include "shared/gemlo_registers.h"
#include "tremix_i.h"
#include "tremix_i_eeprom.h"
#include "tremix_i_flash.h"
#include "tremix_i_internal.h"

namespace {

constexpr uint32_t kWriteTestClass = 0x110000;

// NVM words.
constexpr uint32_t kWordMacFirst = 0x00;
constexpr uint32_t kWordConfigOld = 0x0A;
constexpr uint32_t kWordFlashOpcodes = 0x11;
constexpr uint32_t kWordConfig = 0x12;
constexpr uint32_t kWordConfigHub = 0x13;
constexpr uint32_t kWordScratch = 0x30;
constexpr uint16_t kSignatureMask = 0xC000;
constexpr uint16_t kSignature01 = 0x4000;
constexpr uint16_t kSignature10 = 0x8000;
constexpr uint16_t kConfig7eMask = 0x7E00;  // word 0x12 bits 14..9
constexpr uint16_t kConfigFlopFromNvm = 0x0080;
constexpr uint16_t kConfigSectorMask = 0x000C;
constexpr uint16_t kConfigSector4k = 0x0004;
constexpr uint16_t kScratchPattern = 0xDEAD;

// Registers.
constexpr uint32_t kEecdPresent = 1u << 8;
constexpr uint32_t kRegShadowControl = KOR_TREMIX_REG_FLASH_MAC_PLACE;  // the flash parts' NVM control
constexpr uint32_t kShadowFlashDetected = 1u << 6;
constexpr uint32_t kShadowCommitBusy = 1u << 22;
constexpr uint32_t kShadowActiveSector = 1u << 25;
constexpr uint32_t kActiveSectorBytes = 0x1000;

constexpr uint32_t kCommitPolls = 500;
constexpr uint32_t kCommitPollMs = 500;
constexpr uint32_t kWriteSettleMs = 100;
constexpr uint32_t kResetSettleMs = 500;

// VSCC read: the platform hub's LPC function and its SPI register block.
constexpr uint32_t kLpcSpiBaseDword = 60;
constexpr uint32_t kSpiWindowBytes = 0x4000;
constexpr uint32_t kVsccGqy = 0x30E0;
constexpr uint32_t kVsccLower = 0x38C4;
constexpr uint32_t kVsccUpper = 0x38C8;
constexpr uint32_t kFlashStatusOffset = 4;
constexpr uint16_t kFlashStatusDescriptorValid = 0x4000;
constexpr uint32_t kVsccWriteStatusBit = 1u << 3;
constexpr uint8_t kMakerNeedsWriteStatusA = 0xBF;
constexpr uint8_t kMakerNeedsWriteStatusB = 0xC2;

constexpr uint16_t kLpcIdsListed[] = {0x2810, 0x2811, 0x2815, 0x2910, 0x2911, 0x2914, 0x2916,
                                      0x2918, 0x3A10, 0x3A14, 0x3A16, 0x3A18, 0x3A1A, 0x3A1E};
constexpr uint16_t kLpcRangeFirst = 0x3B00;
constexpr uint16_t kLpcRangeLast = 0x3B1F;

bool _BrunTremixIsLpcDevice(uint16_t id) {
    return KorIsDeviceIdListed(kLpcIdsListed, sizeof(kLpcIdsListed) / sizeof(kLpcIdsListed[0]), id) ||
           (id >= kLpcRangeFirst && id <= kLpcRangeLast);
}

bool _BrunTremixHasShadowRamFlag(KOR_MAC_TYPE mac) { return mac == 70 || mac == 72; }

// Waits while the shadow-RAM parts show a commit running; false when it never ends.
bool _BrunTremixWaitForCommit(KOR_ADAPTER_HANDLE handle, uint32_t* control) {
    uint32_t value = 0;
    (void)KorReadMacRegister32(handle, kRegShadowControl, &value);
    for (uint32_t poll = 0; (value & kShadowCommitBusy) != 0; poll++) {
        if (poll == kCommitPolls) {
            return false;
        }
        KorDelayMilliseconds(kCommitPollMs);
        value = 0;
        (void)KorReadMacRegister32(handle, kRegShadowControl, &value);
    }
    if (control != nullptr) {
        *control = value;
    }
    return true;
}

// Writes the value, commits it with the checksum and reads it back.
KOR_STATUS _BrunTremixPutBack(KOR_ADAPTER_HANDLE handle, uint32_t word, uint16_t value) {
    KOR_STATUS status = KorWriteEeprom16(handle, word, value);
    if (status == KOR_SUCCESS) {
        status = KorUpdateEepromChecksum(handle);
    }
    if (status == KOR_SUCCESS && _BrunTremixHasShadowRamFlag(KorGetMacType(handle)) &&
        !_BrunTremixWaitForCommit(handle, nullptr)) {
        status = KOR_TIMEOUT_ERROR;
    }
    uint16_t back = 0;
    if (status == KOR_SUCCESS) {
        status = KorReadEeprom16(handle, word, &back);
    }
    if (status == KOR_SUCCESS && back != value) {
        status = KOR_EEPROM_READ_FAILED;
    }
    return status;
}

KOR_STATUS _BrunTremixSignature(KOR_ADAPTER_HANDLE handle, uint32_t word, uint16_t expected, const char* message) {
    uint16_t value = 0;
    (void)KorReadEeprom16(handle, word, &value);
    if ((value & kSignatureMask) != expected) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "%s", message);
        return BRUN_STATUS_EEPROM_UNCONFIGURED;
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _BrunTremixRestorePendingNvmWords(BRUN_ADAPTER_NODE* node, uint32_t* restored) {
    if (restored != nullptr) {
        *restored = 0;
    }
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    KOR_STATUS first = KOR_SUCCESS;
    for (uint32_t word = 0; word <= kWordScratch; word++) {
        uint16_t value = 0;
        if (!KorGetKeptNvmWord(handle, word, &value)) {
            continue;
        }
        const KOR_STATUS status = _BrunTremixPutBack(handle, word, value);
        if (status == KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "NVM word 0x%02X put back to 0x%04X\n", word, value);
            KorForgetNvmWord(handle, word);
            if (restored != nullptr) {
                (*restored)++;
            }
        } else {
            KorDebugPrint(BRUN_DEBUG_ERROR, "NVM word 0x%02X could not be put back to 0x%04X, status 0x%08X\n", word,
                          value, status);
            first = first == KOR_SUCCESS ? status : first;
        }
    }
    return first;
}

uint32_t _BrunTremixPendingNvmWordCount(BRUN_ADAPTER_NODE* node) {
    uint32_t count = 0;
    for (uint32_t word = 0; node != nullptr && word <= kWordScratch; word++) {
        uint16_t value = 0;
        count += KorGetKeptNvmWord(node->AdapterHandle, word, &value) ? 1 : 0;
    }
    return count;
}

KOR_STATUS _BrunTremixTestEeprom(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    const KOR_MAC_TYPE mac = KorGetMacType(handle);
    uint32_t size = 0;
    (void)KorGetEepromSize(handle, &size);
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(handle);
    KOR_STATUS result = KOR_SUCCESS;
    if (context == nullptr || gemlo_validate_nvm_checksum(&context->Hw) != GEMLO_STATUS_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "EEPROM Checksum check failed\n");
        result = BRUN_STATUS_EEPROM_TEST_FAILED;
    } else {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "EEPROM Checksum check passed\n");
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Validating EEPROM size word and signature where applicable\n");
        const KOR_STATUS sizeWord = KorVerifyEepromSizeWord(handle);
        if (sizeWord != KOR_SUCCESS && sizeWord != KOR_NOT_IMPLEMENTED) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "EEPROM configuration check failed (size word failed)\n");
            result = BRUN_STATUS_EEPROM_UNCONFIGURED;
        } else if (mac == 1) {
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "EEPROM configuration check skipped on gqc adapters\n");
            return KOR_SUCCESS;
        } else if (mac >= 3 && mac <= 19) {
            KOR_STATUS status = _BrunTremixSignature(
                handle, kWordConfigOld, kSignature01,
                "EEPROM configuration check failed (word 0x0A had invalid siguature bits 15:14)\n");
            if (status != KOR_SUCCESS) {
                return status;
            }
        } else if (mac == 30 || mac == 31) {
            return _BrunTremixCheckEepromConfiguration(node);
        } else if (_KorTremixIsHub(mac)) {
            result = _BrunTremixSignature(
                handle, kWordConfigHub, kSignature10,
                "EEPROM configuration check failed (word 0x13 had invalid siguature bits 15:14)\n");
        } else {
            KOR_STATUS status = _BrunTremixSignature(
                handle, kWordConfig, kSignature01,
                "EEPROM configuration check failed (word 0x12 had invalid siguature bits 15:14)\n");
            if (status != KOR_SUCCESS) {
                return status;
            }
        }
        if (result == KOR_SUCCESS && !_KorTremixIsHub(mac)) {
            if (mac <= 10) {
                return KOR_SUCCESS;
            }
            uint32_t eecd = 0;
            (void)KorReadMacRegister32(handle, GEMLO_EECD, &eecd);
            if ((eecd & kEecdPresent) != 0) {
                return KOR_SUCCESS;
            }
            KorDebugPrint(BRUN_DEBUG_ERROR,
                          "Hardware does not believe EEPROM is present/valid in EEC bit 8. Failing test\n");
            return BRUN_STATUS_EEPROM_TEST_FAILED;
        }
    }
    if (_KorTremixIsIn(mac, 50, 58)) {
        const KOR_STATUS write = _BrunTremixTestEepromWrite(node);
        if (write != KOR_SUCCESS) {
            const KOR_STATUS vscc = _BrunTremixValidateFlashVscc(node);
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "Flash VSCC validation status 0x%08X\n", vscc);
        }
        if (result == KOR_SUCCESS) {
            result = write;
        }
    }
    return result;
}

KOR_STATUS _BrunTremixCheckEepromConfiguration(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    uint16_t w12 = 0;
    (void)KorReadEeprom16(handle, kWordConfig, &w12);
    if ((w12 & kConfig7eMask) != kConfig7eMask) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "EEPROM configuration check failed (word 0x12 had invalid siguature of 7E)\n");
        return BRUN_STATUS_EEPROM_UNCONFIGURED;
    }
    const KOR_EEPROM_INFO* eeprom = KorGetEepromInfo(handle);
    if (eeprom == nullptr || eeprom->Type != KOR_TREMIX_EEPROM_KIND_EMULATED) {
        return KOR_SUCCESS;
    }
    if (KorGetMacType(handle) == 31 && (w12 & kConfigFlopFromNvm) == 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "EEPROM configuration check failed (word 0x12 must be set to load FLOP from "
                                        "NVM (bit 7) for flash based EEPROMs.)\n");
        return BRUN_STATUS_EEPROM_UNCONFIGURED;
    }
    KOR_FLASH_INFO flash = {};
    (void)KorGetFlashInfo(handle, &flash);
    uint16_t w11 = 0;
    (void)KorReadEeprom16(handle, kWordFlashOpcodes, &w11);
    if ((w11 >> 8) != flash.Part.SectorEraseOpcode) {
        KorDebugPrint(BRUN_DEBUG_ERROR,
                      "EEPROM configuration check failed (word 0x11 has incorrect sector erase opcode. Part requires "
                      "0x%02x, 11h has 0x%02x)\n",
                      flash.Part.SectorEraseOpcode, w11 >> 8);
        return BRUN_STATUS_EEPROM_UNCONFIGURED;
    }
    const uint32_t sector = flash.Part.SectorSize;
    if (sector != 256 && sector != 4096) {
        return KOR_SUCCESS;
    }
    const uint16_t expected = sector == 4096 ? kConfigSector4k : 0;
    if ((w12 & kConfigSectorMask) != expected) {
        KorDebugPrint(BRUN_DEBUG_ERROR,
                      "EEPROM configuration check failed (Sector size not match. Sector size: %d, word 12h: 0x%04x)\n",
                      (int)sector, w12);
        return BRUN_STATUS_EEPROM_UNCONFIGURED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _BrunTremixTestEepromWrite(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    KorDebugPrint(kWriteTestClass, "Entering _BrunTremixTestEepromWrite to test EEPROM writes for GQHI\n");
    if (_BrunTremixRestorePendingNvmWords(node, nullptr) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "An earlier test's change of the EEPROM is still not undone\n");
        return BRUN_STATUS_EEPROM_TEST_FAILED;
    }
    // Nothing is written without a copy of the word to put back.
    uint16_t saved = 0;
    if (KorReadEeprom16(handle, kWordScratch, &saved) != KOR_SUCCESS ||
        !KorKeepNvmWord(handle, kWordScratch, saved)) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Eeprom write test failed. Word 0x%04x could not be saved\n", kWordScratch);
        return BRUN_STATUS_EEPROM_TEST_FAILED;
    }
    KOR_STATUS result = KOR_SUCCESS;
    uint16_t value = 0;
    // A write or commit the adapter refuses fails the test: the read-back alone may see a copy.
    KOR_STATUS written = KorWriteEeprom16(handle, kWordScratch, kScratchPattern);
    if (written == KOR_SUCCESS) {
        written = KorUpdateEepromChecksum(handle);
    }
    KorDelayMilliseconds(kWriteSettleMs);
    (void)KorReadEeprom16(handle, kWordScratch, &value);
    if (written != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Eeprom write test failed. Writing 0x%04x failed with 0x%08X\n",
                      kScratchPattern, written);
        result = BRUN_STATUS_EEPROM_TEST_FAILED;
    } else if (value != kScratchPattern) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Eeprom write test failed. Wrote 0x%04x and read 0x%04x\n", kScratchPattern,
                      value);
        result = BRUN_STATUS_EEPROM_TEST_FAILED;
    }
    value = 0;
    written = KorWriteEeprom16(handle, kWordScratch, saved);
    if (written == KOR_SUCCESS) {
        written = KorUpdateEepromChecksum(handle);
    }
    KorDelayMilliseconds(kWriteSettleMs);
    if (KorReadEeprom16(handle, kWordScratch, &value) != KOR_SUCCESS || value != saved || written != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR,
                      "Eeprom write test failed. Wrote 0x%04x and read 0x%04x. Eeprom PXE word 0x%04x may be "
                      "corrupted.\n",
                      saved, value, kWordScratch);
        return BRUN_STATUS_EEPROM_TEST_FAILED;
    }
    KorForgetNvmWord(handle, kWordScratch);
    return result;
}

uint32_t _BrunTremixReadVsccRegister(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return BRUN_TREMIX_VSCC_UNREADABLE;
    }
    const uint32_t devices = KorGetDeviceCount();
    if (devices == 0) {
        return BRUN_TREMIX_VSCC_UNREADABLE;
    }
    auto* locations = static_cast<KOR_DEVICE_LOCATION*>(KOR_ALLOCATE(devices * sizeof(KOR_DEVICE_LOCATION)));
    if (locations == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Memory allocation failed\n");
        return BRUN_TREMIX_VSCC_UNREADABLE;
    }
    uint16_t count = (uint16_t)devices;
    if (KorScanForDevices(locations, &count) != KOR_SUCCESS || count == 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "No Supporting Adapter Found\n");
        KOR_FREE(locations);
        return BRUN_TREMIX_VSCC_UNREADABLE;
    }
    KOR_DEVICE hub = {};
    bool found = false;
    for (uint16_t i = 0; i < count && i < devices && !found; i++) {
        KOR_DEVICE device = {};
        if (KorGetDeviceInformation(locations[i], &device) == KOR_SUCCESS && device.VendorId == KOR_MAKER_VENDOR_ID &&
            _BrunTremixIsLpcDevice(device.DeviceId)) {
            hub = device;
            hub.Location = locations[i];
            found = true;
        }
    }
    KOR_FREE(locations);
    if (!found) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "No GQY or GQZ found in the system!\n");
        return BRUN_TREMIX_VSCC_UNREADABLE;
    }
    uint32_t base = 0;
    (void)KorReadPciConfig32(hub.Location, kLpcSpiBaseDword, &base);
    base &= ~1u;
    if (base == 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "GQY SPIBAR not found - cannot read VSCC register\n");
        return BRUN_TREMIX_VSCC_UNREADABLE;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Found GQY - Mapping SPI BAR 0x%08X at DW offset 60 of Device 0x%04X: 0x%04X\n",
                  base, hub.VendorId, hub.DeviceId);
    KorDelayMilliseconds(1);
    void* window = nullptr;
    uint32_t length = kSpiWindowBytes;
    KorAdapter* adapter = _KorGetAdapterFromHandle(node->AdapterHandle);
    if (KorMmapAddress(&window, base, &length) != KOR_SUCCESS || window == nullptr || adapter == nullptr) {
        return BRUN_TREMIX_VSCC_UNREADABLE;
    }
    const uintptr_t at = reinterpret_cast<uintptr_t>(window);
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(node->AdapterHandle);
    const gemlo_mac_type shared = context != nullptr ? context->Hw.mac.type : 0;
    uint32_t value = BRUN_TREMIX_VSCC_UNREADABLE;
    if (shared == 19) {
        value = KorReadRegister32Ex(adapter, at + kVsccGqy) >> 8;
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "\nGQY Raw VSCC Register Value: %8.8X\n", value);
    } else if (shared == 20 || shared == 21) {
        value = KorReadRegister32Ex(adapter, at + kVsccLower);
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "\nGQZ Raw LVSCC Register Value: %8.8X\n", value);
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "\nGQZ Raw UVSCC Register Value: %8.8X\n",
                      KorReadRegister32Ex(adapter, at + kVsccUpper));
    } else if (shared != 22) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "\nInvalid MAC Device Id\n");
    }
    (void)KorUnmapAddress(window, base, length);
    return value;
}

KOR_STATUS _BrunTremixValidateFlashVscc(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(handle);
    const uint16_t flashStatus =
        context != nullptr ? gemlo_read_flash_reg16(handle, context->Hw.flash_base, kFlashStatusOffset) : 0;
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Flash Status Register Value: %4.4X\n", flashStatus);
    const uint32_t vscc = _BrunTremixReadVsccRegister(node);
    if (vscc == BRUN_TREMIX_VSCC_UNREADABLE) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "VSCC register could not be read. Not doing GQHI VSCC validation.\n");
        return KOR_SUCCESS;
    }
    if (vscc == 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "VSCC register is 0 and not programmed - failing due to misconfigured BIOS.\n");
        return BRUN_TREMIX_STATUS_FLASH_CONFIGURATION_ERROR;
    }
    KOR_FLASH_INFO flash = {};
    (void)KorGetFlashInfo(handle, &flash);
    uint16_t id = 0;
    (void)_KorTremixReadFlashId(handle, &id);
    const char* name = nullptr;
    const bool known = _KorGetFlashPartInfo(id, &name) == KOR_SUCCESS && name != nullptr;
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Flash Id: %4.4X - %s\n", id, known ? name : "Flash Unknown");
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Small Erase Opcode: %2.2X\n", flash.Part.SectorEraseOpcode);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Large Erase Opcode: %2.2X\n", flash.Part.BlockEraseOpcode);
    const bool descriptorValid = (flashStatus & kFlashStatusDescriptorValid) != 0;
    const uint8_t maker = (uint8_t)(id >> 8);
    if ((maker == kMakerNeedsWriteStatusA || maker == kMakerNeedsWriteStatusB) && (vscc & kVsccWriteStatusBit) == 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, descriptorValid ? "SST Valid write status bit is not set.\n"
                                                        : "GQHI Flash status register error.\n");
        return BRUN_TREMIX_STATUS_FLASH_CONFIGURATION_ERROR;
    }
    if (!descriptorValid) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "GQHI Flash status register error.\n");
        return BRUN_TREMIX_STATUS_FLASH_CONFIGURATION_ERROR;
    }
    if (!known) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS,
                      "Flash ID is unrecognized. Actual Flash Id = 0x%04x. SDK FlashInfo.FlashId = 0x%04x.\n", id,
                      flash.FlashId);
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "Unable to validate opcodes - returning success by default.\n");
        return KOR_SUCCESS;
    }
    const uint8_t opcode = (uint8_t)(vscc >> 8);
    if (opcode == flash.Part.SectorEraseOpcode || opcode == flash.Part.BlockEraseOpcode) {
        return KOR_SUCCESS;
    }
    KorDebugPrint(BRUN_DEBUG_ERROR, "Flash ID is recognized but erase opcodes are not correct.\n");
    return BRUN_TREMIX_STATUS_FLASH_CONFIGURATION_ERROR;
}

namespace {

// Steps 3 to 9 of the shadow-RAM test: the new word through the shadow RAM, the commit, the
// flash, the active sector and the receive address.
KOR_STATUS _BrunGqabShadowRamSteps(KOR_ADAPTER_HANDLE handle, uint32_t first, uint16_t value) {
    if (KorWriteEeprom16(handle, kWordMacFirst, value) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Shadow RAM can't be written\n");
        return BRUN_TREMIX_STATUS_SHADOW_RAM_TEST_FAILED;
    }
    uint16_t back = 0;
    if (KorReadEeprom16(handle, kWordMacFirst, &back) != KOR_SUCCESS || back != value) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Shadow RAM can't be read again\n");
        return BRUN_TREMIX_STATUS_SHADOW_RAM_TEST_FAILED;
    }
    if (KorUpdateEepromChecksum(handle) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Committing Shadow RAM to Flash failed\n");
        return BRUN_TREMIX_STATUS_SHADOW_RAM_TEST_FAILED;
    }
    uint32_t control = 0;
    if (!_BrunTremixWaitForCommit(handle, &control)) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Shadow RAM commit timeout\n");
        return BRUN_TREMIX_STATUS_SHADOW_RAM_TEST_FAILED;
    }
    const uint32_t sector = (control & kShadowActiveSector) != 0 ? 1 : 0;
    if ((control & kShadowActiveSector) == (first & kShadowActiveSector)) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Active sector didn't change after Shadow RAM commit and is: %d\n",
                      (int)sector);
        return BRUN_TREMIX_STATUS_SHADOW_RAM_TEST_FAILED;
    }
    uint16_t flashWord = 0;
    if (KorReadFlash16(handle, sector * kActiveSectorBytes, &flashWord) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Flash read failed\n");
        return BRUN_TREMIX_STATUS_SHADOW_RAM_TEST_FAILED;
    }
    if (flashWord != value) {
        KorDebugPrint(BRUN_DEBUG_ERROR,
                      "Value written to Shadow RAM : %04X and the one read from FLASH: %04X doesn't match\n", value,
                      flashWord);
        return BRUN_TREMIX_STATUS_SHADOW_RAM_TEST_FAILED;
    }
    uint32_t ctrl = 0;
    (void)KorReadMacRegister32(handle, GEMLO_CTRL, &ctrl);
    (void)KorWriteMacRegister32(handle, GEMLO_CTRL, ctrl | GEMLO_CTRL_RST);
    KorDelayMilliseconds(kResetSettleMs);
    uint32_t ral = 0;
    (void)KorReadMacRegister32(handle, GEMLO_RAL_BASE, &ral);
    if ((uint16_t)ral != value) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "RAL0 register content doesn't match value set in Shadow RAM\n");
        return BRUN_TREMIX_STATUS_SHADOW_RAM_TEST_FAILED;
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _BrunGqabTestShadowRam(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Entering _BrunGqabTestShadowRam to test Shadow RAM related operations\n");
    if (_BrunTremixRestorePendingNvmWords(node, nullptr) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "An earlier test's change of the MAC address is still not undone\n");
        return BRUN_TREMIX_STATUS_SHADOW_RAM_TEST_FAILED;
    }
    uint32_t first = 0;
    (void)KorReadMacRegister32(handle, kRegShadowControl, &first);
    if ((first & kShadowFlashDetected) == 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Shadow RAM can't be committed because FLASH device is not detected\n");
        return BRUN_TREMIX_STATUS_SHADOW_RAM_TEST_FAILED;
    }
    uint16_t saved = 0;
    if (KorReadEeprom16(handle, kWordMacFirst, &saved) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Shadow RAM can't be read\n");
        return BRUN_TREMIX_STATUS_SHADOW_RAM_TEST_FAILED;
    }
    // The copy is kept before anything is written; without a place for it nothing is.
    if (!KorKeepNvmWord(handle, kWordMacFirst, saved)) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Shadow RAM can't be written: no room to keep the MAC address word\n");
        return BRUN_TREMIX_STATUS_SHADOW_RAM_TEST_FAILED;
    }
    KOR_STATUS result = _BrunGqabShadowRamSteps(handle, first, (uint16_t)~saved);

    // Put the word back from the copy and prove it is back (written, committed, read back)
    // before the copy is dropped.
    bool committed = false;
    if (KorWriteEeprom16(handle, kWordMacFirst, saved) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "MAC address recovery failed on Shadow RAM write\n");
    } else if (KorUpdateEepromChecksum(handle) != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "MAC address recovery failed on comitting Shadow RAM to Flash\n");
    } else {
        committed = _BrunTremixWaitForCommit(handle, nullptr);
        uint32_t ctrl = 0;
        (void)KorReadMacRegister32(handle, GEMLO_CTRL, &ctrl);
        (void)KorWriteMacRegister32(handle, GEMLO_CTRL, ctrl | GEMLO_CTRL_RST);
        KorDelayMilliseconds(kResetSettleMs);
    }
    uint16_t back = 0;
    if (committed && KorReadEeprom16(handle, kWordMacFirst, &back) == KOR_SUCCESS && back == saved) {
        KorForgetNvmWord(handle, kWordMacFirst);
        return result;
    }
    KorDebugPrint(BRUN_DEBUG_ERROR,
                  "MAC address recovery failed: NVM word 0 reads 0x%04X, it must be 0x%04X; the value is kept and "
                  "put back when the adapter is opened for an NVM test again\n",
                  back, saved);
    return result != KOR_SUCCESS ? result : BRUN_TREMIX_STATUS_SHADOW_RAM_TEST_FAILED;
}
