// The 40-gigabit module's NVM-write slots: the update flow, module and image writes, the
// shadow-RAM image writers, module validation, security revisions, verification and the reset
// level. Installed with the EEPROM and flash groups; the base driver's module and shadow-RAM
// writes replace the ring forms when a base driver serves the adapter.
#include "kor_private_ops.h"
#include "private/selk_i_nvm.h"
#include "private/selk_i_nvm_write.h"
#include "selk_i_internal.h"

namespace {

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
        if (adapter->PrivateOperations != nullptr) {
            adapter->PrivateOperations->PreserveFeatureConfig = _KorSelkPrivPreserveFeatureConfig;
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
    ops.ValidateImageForUpdate = _KorSelkValidateImageForUpdate;
    ops.UpdateFlashModule = _KorSelkUpdateFlashModule;
}
