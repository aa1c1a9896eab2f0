// The 40-gigabit module's NVM-write slots: the update flow, module and image writes, the
// shadow-RAM image writers, module validation, security revisions, verification and the reset
// level. Installed with the EEPROM and flash groups; the base driver's module and shadow-RAM
// writes replace the ring forms when a base driver serves the adapter.
#include "kor_private_ops.h"
#include "private/selk_i_flash.h"
#include "private/selk_i_nvm.h"
#include "private/selk_i_nvm_write.h"
#include "selk_i_internal.h"

namespace {

KOR_STATUS _KorSelkSlotUpdateFlashModuleBd(KOR_ADAPTER_HANDLE h, KOR_FLASH_MODULE_ID module, uint32_t offset,
                                           const uint8_t* data, uint32_t length) {
    return _KorSelkBaseDriverUpdateFlashModuleEx(h, module, KOR_SELK_PRESERVE_ALL, offset, data, length);
}

KOR_STATUS _KorSelkSlotKeepConfig(KOR_ADAPTER_HANDLE h, const uint16_t* image, uint32_t words, void* deviceCopy) {
    return _KorSelkWriteShadowRamImageKeepConfig(h, image, words, true, static_cast<const uint16_t*>(deviceCopy), 0,
                                                 nullptr, 0);
}

KOR_STATUS _KorSelkSlotToBuffer(KOR_ADAPTER_HANDLE h, const uint16_t* image, uint32_t words, uint16_t* destination) {
    // The slot form carries one count for both buffers.
    return _KorSelkWriteShadowRamImageToBuffer(h, const_cast<uint16_t*>(image), words, 0, destination, words);
}

KOR_STATUS _KorSelkPrivPreserveFeatureConfig(KOR_ADAPTER_HANDLE h, uint16_t* image, uint32_t words, void*) {
    return _KorSelkPreserveFeatureConfig(h, image, words);
}

}  // namespace

void _KorSelkInstallNvmWriteOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops, bool baseDriver) {
    const uint32_t f = adapter->InitFlags;
    // The update flow runs outside base-driver mode with any flags, and with a base-driver
    // connection.
    if ((f != 0 && !KorIsDriverlessMode()) || baseDriver) {
        ops.GetFwLockdownSupport = _KorSelkGetFwLockdownSupport;
        ops.GetFwLockdownStatus = _KorSelkGetFwLockdownStatus;
        ops.PrepareUpdate = _KorSelkPrepareUpdate;
        ops.CompleteUpdate = _KorSelkCompleteUpdate;
    }
    if ((f & KOR_INIT_FLAG_EEPROM) != 0) {
        if (!baseDriver) {
            ops.WriteEeprom16 = _KorSelkWriteShadowRam16;
            ops.WriteShadowRamBuffer16 = _KorSelkWriteShadowRamBuffer16;
            ops.UpdateEepromChecksum = _KorSelkUpdateShadowRamSwChecksum;
        }
        ops.WriteEepromImage = _KorSelkWriteShadowRamImage;
        ops.WriteSharedShadowRamImage =
            baseDriver ? _KorSelkBaseDriverWriteSharedEepromImage : _KorSelkWriteSharedShadowRamImage;
        ops.WriteShadowRamImageToBuffer = _KorSelkSlotToBuffer;
        ops.WriteShadowRamImageKeepConfig = _KorSelkSlotKeepConfig;
        if (adapter->PrivateOperations != nullptr) {
            adapter->PrivateOperations->PreserveFeatureConfig = _KorSelkPrivPreserveFeatureConfig;
        }
        if (_KorSelkGetFlashAccessMode(adapter) == KOR_SELK_FLASH_MODE_BLANK) {
            ops.WriteMacAddressByIndex = _KorSelkBlankFlashWriteMacAddressByIndex;
            ops.UpdateEepromChecksum = _KorSelkBlankFlashUpdateChecksum;
        }
    }
    if ((f & KOR_INIT_FLAG_FLASH) == 0) {
        return;
    }
    ops.VerifyNvm = _KorSelkVerifyNvm;
    ops.GetRequiredResetLevel = _KorSelkGetRequiredResetLevel;
    ops.IsSecurityCheckDisabled = _KorSelkIsSecurityCheckDisabled;
    ops.IsOptInSupported = _KorSelkIsOptInSupported;
    ops.UpdateMinimalSecurityRevision = _KorSelkUpdateMinimalSecurityRevision;
    ops.ValidateModuleForUpdate = _KorSelkValidateModuleForUpdate;
    if (_KorSelkGetFlashAccessMode(adapter) == KOR_SELK_FLASH_MODE_BLANK) {
        return;
    }
    ops.WriteSharedFlashImageEx = _KorSelkWriteSharedFlashImageEx;
    ops.ValidateImageForUpdate = _KorSelkValidateImageForUpdate;
    ops.UpdateFlashModule = _KorSelkUpdateFlashModule;
    if (baseDriver) {
        ops.UpdateFlashModule = _KorSelkSlotUpdateFlashModuleBd;
    }
}
