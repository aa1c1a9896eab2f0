// The installer's part for the flash layout, the SPI-controller flash access, verification,
// pending updates and the security operations, with the slot forms whose access-layer
// signature differs from the module function's.
#include "vexa_i_flash_slots.h"

#include "kor_os_host.h"
#include "vexa_i_flash_banks.h"
#include "vexa_i_security.h"
#include "vexa_i_spi_flash.h"
#include "vexa_i_verify.h"

namespace {

bool _KorVexaSlotIsFlashModuleSupported(KOR_ADAPTER_HANDLE h, KOR_FLASH_MODULE_ID module) {
    return _KorVexaIsFlashModuleSupported(h, module);
}
bool _KorVexaSlotIsFlashModuleSigned(KOR_ADAPTER_HANDLE h, KOR_FLASH_MODULE_ID module) {
    return _KorVexaIsFlashModuleSigned(h, module);
}
KOR_STATUS _KorVexaSlotUpdateMinimalSecurityRevisionAq(KOR_ADAPTER_HANDLE h, uint64_t bits) {
    // Bits above the low word are no module this family knows.
    if ((bits >> 32) != 0) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorVexaUpdateMinimalSecurityRevisionAq(h, (uint32_t)bits);
}
KOR_STATUS _KorVexaSlotUpdateMinimalSecurityRevision(KOR_ADAPTER_HANDLE h, uint64_t bits) {
    if ((bits >> 32) != 0) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorVexaUpdateMinimalSecurityRevision(h, (uint32_t)bits);
}
KOR_STATUS _KorVexaSlotSetSrevFuses(KOR_ADAPTER_HANDLE h, uint32_t /*unused*/) { return _KorVexaSetSrevFuses(h); }
KOR_STATUS _KorVexaSlotReadFuseBits(KOR_ADAPTER_HANDLE h, uint32_t address, uint8_t* buffer, uint32_t* value,
                                    uint16_t size) {
    return _KorVexaReadFuseBits(h, address, value, buffer, size);
}
KOR_STATUS _KorVexaSlotProgramFuseBits(KOR_ADAPTER_HANDLE h, uint32_t address, uint32_t bits, const uint8_t* buffer,
                                       uint16_t size) {
    return _KorVexaProgramFuseBits(h, address, bits, buffer, size);
}

KOR_STATUS _KorVexaSlotSanitizeOperate(KOR_ADAPTER_HANDLE h, uint32_t /*unused*/) { return _KorVexaSanitizeOperate(h); }

}  // namespace

void _KorVexaInstallFlashLayoutAndSecurityOperations(KorAdapter* adapter) {
    if (adapter == nullptr) {
        return;
    }
    KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
    const uint32_t f = adapter->InitFlags;
    const uint32_t mode = _KorVexaGetFlashAccessMode(adapter);
    const bool vqf = adapter->MacType == KOR_MAC_TYPE_VEXA_VQF;
    // Always.
    ops.IsOptInSupported = _KorVexaIsOptInSupported;
    ops.IsPendingUpdate = _KorVexaIsPendingUpdate;
    ops.UpdateMinimalSecurityRevision = _KorVexaSlotUpdateMinimalSecurityRevision;
    ops.GetDeviceCapability = _KorVexaGetDeviceCapability;
    ops.ActivateNewFirmware = _KorVexaActivateNewFirmware;
    ops.GetSpdmUrl = _KorVexaGetSpdmUrl;
    ops.ProgramSpdmCert = _KorVexaProgramSpdmCert;
    // The security-revision command of the newest MAC type.
    if (vqf) {
        ops.GetSecurityRevisionInfo = _KorVexaGetSecurityRevisionInfo;
        ops.UpdateMinimalSecurityRevision = _KorVexaSlotUpdateMinimalSecurityRevisionAq;
    }
    // EEPROM operations on a blank flash: the checksum, the MAC addresses and the whole image
    // are written through the controller.
    if ((f & KOR_INIT_FLAG_EEPROM) != 0 && mode == 4) {
        ops.UpdateEepromChecksum = _KorVexaSpiUpdateChecksum;
        ops.WriteSharedFlashImageEx = _KorVexaSpiWriteFlashImageEx;
        ops.WriteMacAddressByIndex = _KorVexaSpiWriteMacAddressByIndex;
    }
    // Flash operations.
    if ((f & KOR_INIT_FLAG_FLASH) != 0) {
        ops.IsFlashModuleSupported = _KorVexaSlotIsFlashModuleSupported;
        ops.IsFlashModuleSigned = _KorVexaSlotIsFlashModuleSigned;
        ops.GetFlashModuleSizeFromBuffer = _KorVexaGetFlashModuleSizeFromBuffer;
        ops.GetModuleFromComboImage = _KorVexaGetModuleFromComboImage;
        const bool spi = mode == 1 || mode == 4;
        if (spi && adapter->FlashWindowAddress == 0) {
            ops.ReadFlash8 = _KorVexaSpiReadFlash8;
            ops.ReadFlash16 = _KorVexaSpiReadFlash16;
            ops.ReadFlash32 = _KorVexaSpiReadFlash32;
        }
        if (spi) {
            ops.GetFlashSize = _KorVexaSpiGetFlashSize;
            ops.EraseFlashImage = _KorVexaSpiEraseFlashImage;
            ops.WriteFlashImage = _KorVexaSpiWriteFlashImage;
            ops.WriteFlashImageEx = _KorVexaSpiWriteFlashImageEx;
        }
        if (mode == 0 || mode == 1) {
            ops.GetFlashModuleSize = _KorVexaGetFlashModuleSize;
            ops.GetFlashModulePointerOffset = _KorVexaGetFlashModulePointerOffset;
            ops.GetFlashModuleOffset = _KorVexaGetFlashModuleOffset;
            ops.VerifyNvm = _KorVexaVerifyNvm;
            ops.SanitizeOperate = _KorVexaSlotSanitizeOperate;
        }
    }
    // Fuses and key revocation of the newest MAC type.
    if (vqf) {
        ops.RevokeSigRotKeys = _KorVexaRevokeSigRotKeys;
        ops.RevokeOemRotKeys = _KorVexaRevokeOemRotKeys;
        ops.SetSrevFuses = _KorVexaSlotSetSrevFuses;
        ops.ReadFuseBits = _KorVexaSlotReadFuseBits;
        ops.ProgramFuseBits = _KorVexaSlotProgramFuseBits;
        ops.IsFuseEomDone = _KorVexaIsFuseEomDone;
        ops.PerformFuseEom = _KorVexaPerformFuseEom;
    }
}
