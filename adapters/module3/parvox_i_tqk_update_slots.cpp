// The adapter slots of the Tqk/Vqh update side: fuse reads, end-of-manufacturing tests, the
// update preparation, the image checks, the module write, the reset level and the EMP reset.
#include "parvox_i_internal.h"
#include "parvox_i_tqk_update.h"

namespace {

KOR_STATUS SlotReadFuseBits(KOR_ADAPTER_HANDLE h, uint32_t address, uint8_t* buffer, uint32_t* value, uint16_t length) {
    return _KorTqkReadFuseBits(h, address, value, buffer, length);
}

KOR_STATUS SlotPrepareUpdate(KOR_ADAPTER_HANDLE h, void* record, uint32_t recordSize, const uint8_t* image,
                             uint32_t imageSize, uint8_t validateImage, KOR_UPDATE_FLAGS flags) {
    return _KorTqkPrepareUpdate(h, record, recordSize, image, imageSize, validateImage != 0, flags);
}

}  // namespace

void _KorTqkInstallUpdateOperations(KOR_ADAPTER_OPERATIONS& ops) {
    ops.ReadFuseBits = SlotReadFuseBits;
    ops.IsFuseEomDone = _KorTqkIsFuseEomDone;
    ops.IsEomDone = _KorTqkIsEomDone;
    ops.PrepareUpdate = SlotPrepareUpdate;
    ops.IsOptInSupported = _KorTqkIsOptInSupported;
    ops.ValidateModuleForUpdate = _KorTqkValidateModuleForUpdate;
    ops.ValidateImageForUpdate = _KorTqkValidateImageForUpdate;
    ops.UpdateMinimalSecurityRevision = _KorTqkUpdateMinimalSecurityRevision;
    ops.GetRequiredResetLevel = _KorTqkGetRequiredResetLevel;
    ops.UpdateFlashModuleEx = _KorTqkUpdateFlashModuleEx;
    ops.IsResetRestrictionSupported = _KorTqkIsResetRestrictionSupported;
    ops.IsNvmUnifiedUpdateSupported = _KorTqkIsNvmUnifiedUpdateSupported;
    ops.ActivateNewFirmware = _KorTqkActivateNewFirmware;
    ops.ResetAdapterEx = _KorTqkResetAdapterEx;
}
