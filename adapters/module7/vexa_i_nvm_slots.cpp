// The slots of the module's NVM operations (shadow RAM, PFA and TLVs, MAC addresses, flash
// ownership and the firmware flash reads), installed by the adapter's initialisation flags
// and flash-access mode; and the slot forms whose access-layer signature differs.
#include <cstring>

#include "kor_flash_window.h"
#include "kor_os_host.h"
#include "shared/vexa_nvm.h"
#include "vexa_i_internal.h"
#include "vexa_i_nvm.h"

namespace {

constexpr uint32_t kNvmVersionWordsNeeded = 0x2A;  // words 0x18 and 0x29 of an image

KOR_STATUS _KorVexaSlotFindPfaSubmoduleOffsetInBuffer(KOR_ADAPTER_HANDLE h, uint16_t type, const uint16_t* pfa,
                                                      uint16_t words, uint32_t* index) {
    return _KorVexaFindPfaSubmoduleOffsetInBuffer(h, type, pfa, words, index);
}

// The TLV lookups of the slot table run on the device; the two middle values pass through.
KOR_STATUS _KorVexaSlotGetTlvOffset(KOR_ADAPTER_HANDLE h, uint32_t type, uint32_t, uint32_t, uint32_t* offset) {
    return _KorVexaFindPfaSubmoduleOffset(h, (uint16_t)type, nullptr, 0, offset);
}

KOR_STATUS _KorVexaSlotGetTlvSize(KOR_ADAPTER_HANDLE h, uint32_t type, uint32_t, uint32_t, uint32_t* length) {
    return _KorVexaGetTlvSize(h, (uint16_t)type, nullptr, 0, length);
}

KOR_STATUS _KorVexaSlotFindPfaSubmoduleInBuffer(KOR_ADAPTER_HANDLE h, uint16_t type, uint16_t, uint16_t words,
                                                const uint16_t* pfa, uint16_t* length) {
    return _KorVexaFindPfaSubmoduleInBuffer(h, type, pfa, words, nullptr, length);
}

KOR_STATUS _KorVexaSlotGetNvmVersionFromImage(KOR_ADAPTER_HANDLE h, const uint8_t* image, uint32_t words, char* text,
                                              uint32_t*) {
    if (image == nullptr) {
        return _KorVexaGetNvmVersionStringFromImage(h, nullptr, 0, text);
    }
    // The image is a byte buffer of any alignment: its version words are copied out first.
    uint16_t head[kNvmVersionWordsNeeded] = {};
    const uint32_t count = words < kNvmVersionWordsNeeded ? words : kNvmVersionWordsNeeded;
    memcpy(head, image, 2u * count);
    return _KorVexaGetNvmVersionStringFromImage(h, head, count, text);
}

KOR_STATUS _KorVexaSlotWriteEepromImage(KOR_ADAPTER_HANDLE h, const uint16_t* image, uint32_t words, uint8_t keep,
                                        void* current) {
    return KorWriteSharedShadowRamImage(h, image, words, keep, 0, current);
}

KOR_STATUS _KorVexaSlotWriteSharedShadowRamImage(KOR_ADAPTER_HANDLE h, const uint16_t* image, uint32_t words,
                                                 uint8_t keep, uint8_t, void* current) {
    return _KorVexaWriteSharedShadowRamImage(h, image, words, keep != 0, static_cast<const uint16_t*>(current));
}

KOR_STATUS _KorVexaSlotReadFlashImage(KOR_ADAPTER_HANDLE h, uint8_t* buffer, uint32_t* length) {
    return _KorVexaReadFlashImageByPages(h, buffer, length, nullptr);
}

KOR_STATUS _KorVexaSlotSetMacAddressAq(KOR_ADAPTER_HANDLE h, uint32_t, const uint8_t* address) {
    return _KorVexaSetAdapterMacAddressAq(h, address);
}

KOR_STATUS _KorVexaSlotSetMacAddress(KOR_ADAPTER_HANDLE h, uint32_t, const uint8_t* address) {
    return _KorVexaSetAdapterMacAddress(h, address);
}

void _KorVexaInstallFirmwareFlashReads(KOR_ADAPTER_OPERATIONS& ops) {
    ops.ReadFlash8 = _KorVexaReadFlash8;
    ops.ReadFlash16 = _KorVexaReadFlash16;
    ops.ReadFlash32 = _KorVexaReadFlash32;
}

}  // namespace

void _KorVexaInstallNvmOperations(KorAdapter* adapter, uint32_t flags) {
    if (adapter == nullptr) {
        return;
    }
    KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
    const uint32_t f = adapter->InitFlags;
    const uint32_t mode = _KorVexaGetFlashAccessMode(adapter);
    // Always: the PFA lookups.
    ops.FindPfaSubmoduleOffsetInBuffer = _KorVexaSlotFindPfaSubmoduleOffsetInBuffer;
    ops.GetTlvOffset = _KorVexaSlotGetTlvOffset;
    ops.GetTlvSize = _KorVexaSlotGetTlvSize;
    ops.FindPfaSubmoduleInBuffer = _KorVexaSlotFindPfaSubmoduleInBuffer;
    if ((f & KOR_INIT_FLAG_OPERATION_GROUPS) == 0) {
        return;
    }
    // The adapter's own MAC address: through the firmware, or from the shadow RAM when the
    // module drives a blank flash itself.
    if (mode != KOR_VEXA_FLASH_MODE_SPI) {
        ops.SetMacAddress = _KorVexaSlotSetMacAddressAq;
        ops.ReadAdapterMacAddress = _KorVexaReadAdapterMacAddressAq;
    } else if ((f & KOR_INIT_FLAG_EEPROM) != 0) {
        ops.SetMacAddress = _KorVexaSlotSetMacAddress;
        ops.ReadAdapterMacAddress = _KorVexaReadAdapterMacAddress;
    }
    ops.SaveFactorySettings = _KorVexaSaveFactorySettings;
    if ((f & KOR_INIT_FLAG_EEPROM) != 0) {
        ops.GetEepromSize = _KorVexaGetShadowRamSize;
        ops.ReadEeprom16 = _KorVexaReadShadowRam16;
        ops.ReadEepromBuffer16 = _KorVexaReadShadowRamBuffer16;
        ops.WriteEeprom16 = _KorVexaWriteShadowRam16;
        ops.ValidateEepromChecksum = _KorVexaVerifyShadowRamSwChecksum;
        ops.CalculateShadowRamSwChecksum = _KorVexaCalculateShadowRamSwChecksum;
        ops.WriteEepromImage = _KorVexaSlotWriteEepromImage;
        ops.WriteSharedShadowRamImage = _KorVexaSlotWriteSharedShadowRamImage;
        ops.ReadPartNumberString = _KorVexaReadPartNumberString;
        ops.ReadETrackId = _KorVexaReadETrackId;
        ops.WriteETrackId = _KorVexaWriteETrackId;
        ops.ReadMacAddressFromEeprom = _KorVexaReadMacAddressFromEeprom;
        ops.WriteMacAddressToEeprom = _KorVexaWriteMacAddressToEeprom;
        ops.ReadMacAddressFromEepromByIndex = _KorVexaReadMacAddressFromEepromByIndex;
        ops.GetNvmVersion = _KorVexaGetNvmVersionString;
        ops.GetNvmVersionStringFromImage = _KorVexaSlotGetNvmVersionFromImage;
        ops.GetNetlistVersion = _KorVexaGetNetlistVersion;
        // In SPI mode the checksum update and the MAC-address write go through the SPI
        // controller, whose operations another file installs.
        if (mode != KOR_VEXA_FLASH_MODE_SPI) {
            ops.UpdateEepromChecksum = _KorVexaUpdateShadowRamSwChecksum;
            ops.WriteMacAddressByIndex = _KorVexaWriteMacAddressByIndex;
        }
    }
    if ((f & KOR_INIT_FLAG_FLASH) != 0) {
        if (mode != KOR_VEXA_FLASH_MODE_BIT_BANG) {
            ops.ReadFlashImage = _KorVexaSlotReadFlashImage;
        }
        ops.AcquireFlashOwnership = _KorVexaAcquireFlashOwnership;
        ops.ReleaseFlashOwnership = _KorVexaReleaseFlashOwnership;
        // A flash window mapped for the tool driver is read directly; otherwise the firmware
        // reads, unless the SPI controller serves the flash (modes 1 and 4; their reads are
        // installed elsewhere).
        const bool mapped = adapter->FlashInfo.MappedAddress != nullptr;
        if (mapped && _KorOsSpecIsZtDriverConnected()) {
            ops.ReadFlash8 = KorMemReadFlash8;
            ops.ReadFlash16 = KorMemReadFlash16;
            ops.ReadFlash32 = KorMemReadFlash32;
        } else if (mapped || (mode != 1 && mode != KOR_VEXA_FLASH_MODE_SPI)) {
            _KorVexaInstallFirmwareFlashReads(ops);
        }
        if (mode == 0 || mode == 1) {
            ops.ReadFlashBuffer = _KorVexaReadFlashBuffer;
            ops.ReadFlashModule = _KorVexaReadFlashModule;
            ops.SaveFactorySettings = _KorVexaSaveFactorySettings;
        }
        // Registers through the base driver: the flash window is of no use, the firmware reads.
        if ((flags & KOR_INIT_FLAG_FORCE_BASE_DRIVER) != 0) {
            _KorVexaInstallFirmwareFlashReads(ops);
        }
    }
}
