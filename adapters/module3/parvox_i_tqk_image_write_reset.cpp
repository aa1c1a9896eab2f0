// The reset a Tqk/Vqh firmware written by the module needs, as the firmware's answers to the
// last page of the NVM module (0x0703) and to the activation (0x0707) tell it, and the
// capability answers the update library asks for beside it.
#include "parvox_i_internal.h"
#include "parvox_i_tqk_nvm.h"
#include "parvox_i_tqk_update.h"
#include "shared/parvox_aci.h"
#include "shared/parvox_type.h"

namespace {

constexpr uint32_t kAnswerFlagsAt = 0x13;
constexpr uint32_t kAnswerModuleTypeAt = 0x14;
constexpr uint8_t kResetBits = 0x3;
constexpr uint8_t kEmprAvailableBit = 0x1;

}  // namespace

KOR_STATUS _KorTqkCheckResetLevel(KOR_ADAPTER_HANDLE handle, const parvox_aci_desc* desc) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr || desc == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const uint8_t flags = parvox_desc_get8(desc, kAnswerFlagsAt);
    if (desc->opcode == PARVOX_ACI_OPC_NVM_WRITE) {
        uint32_t pointer = 0;
        if (_KorTqkGetFlashModulePointerOffset(handle, KOR_TQK_MODULE_FLAT_NVM, &pointer) != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error! Cannot get flash module pointer offset\n");
            return KOR_AQ_COMMAND_FAILED;
        }
        const uint16_t type = parvox_desc_get16(desc, kAnswerModuleTypeAt);
        if (type != pointer && type != pointer + KOR_TQK_RECOVERY_MODULE_TYPE) {
            return KOR_SUCCESS;
        }
        switch (flags & kResetBits) {
        case 0:
            context->RequiredResetLevel = KOR_TQK_RESET_POR;
            KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Required reset type from Admin Command 0x0703: POR\n");
            break;
        case 1:
            context->RequiredResetLevel = KOR_TQK_RESET_PERST;
            KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Required reset type from Admin Command 0x0703: PERST\n");
            break;
        case 2:
            // An EMP reset keeps the running settings only when the write preserved them all.
            context->RequiredResetLevel = context->EmprEligible != 0 ? KOR_TQK_RESET_EMPR : KOR_TQK_RESET_PERST;
            KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Required reset type from Admin Command 0x0703: EMPR\n");
            break;
        default:
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Obtained invalid reset level from Admin Command 0x0703\n");
            return KOR_AQ_COMMAND_FAILED;
        }
        return KOR_SUCCESS;
    }
    if (desc->opcode != PARVOX_ACI_OPC_NVM_WRITE_ACTIVATE) {
        return KOR_SUCCESS;
    }
    if (!context->Hw.dev_caps.common_cap.reset_restrict_support) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Post update reset restriction is not supported\n");
        return KOR_SUCCESS;
    }
    if (context->RequiredResetLevel == KOR_TQK_RESET_POR) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Required reset type from Admin Command 0x0703 is POR: 0x0707 response "
                                              "ignored, EMPR disabled\n");
        context->EmprAvailable = 0;
        return KOR_SUCCESS;
    }
    context->EmprAvailable = (flags & kEmprAvailableBit) != 0 ? 1 : 0;
    if (context->EmprAvailable != 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Based on 0x0707 response EMPR is enabled\n");
        return KOR_SUCCESS;
    }
    KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Based on 0x0707 response EMPR is disabled\n");
    if (context->RequiredResetLevel == KOR_TQK_RESET_EMPR && context->EmprEligible != 0) {
        context->RequiredResetLevel = KOR_TQK_RESET_PERST;
    }
    return KOR_SUCCESS;
}

int _KorTqkResetLevelHook(parvox_hw* hw, const parvox_aci_desc* desc) {
    return _KorTqkCheckResetLevel(hw->adapter, desc) == KOR_SUCCESS ? 0 : 1;
}

KOR_STATUS _KorTqkGetRequiredResetLevel(KOR_ADAPTER_HANDLE handle, KOR_RESET_LEVEL* level) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr || level == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *level = context->RequiredResetLevel;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkIsResetRestrictionSupported(KOR_ADAPTER_HANDLE handle, bool* supported) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr || supported == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *supported = context->Hw.dev_caps.common_cap.reset_restrict_support;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkIsNvmUnifiedUpdateSupported(KOR_ADAPTER_HANDLE handle, bool* supported) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr || supported == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *supported = context->Hw.dev_caps.common_cap.nvm_unified_update;
    return KOR_SUCCESS;
}
