// The timing hardware of boards with a clock generation unit: SMA connectors, recovered clock
// outputs, the CGU and its DPLLs, and whether a GNSS receiver is fitted.
#include <cstring>

#include "shared/vexa_cgu.h"
#include "shared/vexa_phy.h"
#include "shared/vexa_ptp_sma.h"
#include "vexa_i_clock_unit.h"
#include "vexa_i_internal.h"

namespace {

constexpr uint32_t kTrace = KOR_VEXA_TRACE_ENTRY;
constexpr uint32_t kError = KOR_VEXA_TRACE_ERROR;

// SMA1 value -> pattern bits 5:4, SMA2 value -> pattern bits 7, 6, 3.
constexpr uint8_t kSma1Mask = 0x30;
constexpr uint8_t kSma1Patterns[KOR_VEXA_SMA1_MAX + 1] = {0x30, 0x10, 0x20, 0x00};
constexpr uint8_t kSma2Mask = 0xC8;
constexpr uint8_t kSma2Patterns[KOR_VEXA_SMA2_MAX + 1] = {0xC8, 0x48, 0x88, 0xC0, 0x40};
constexpr uint8_t kExpanderKeepMask = 0x07;
constexpr uint8_t kRecoveredClockAnyPort = 0xFF;
constexpr uint8_t kInputTakeFrequency = 0x40;
constexpr uint8_t kInputTakePhase = 0x80;
constexpr uint8_t kInputFirstFlag = 0x20;
constexpr uint8_t kOutputFixedFlags = 0x1C;
constexpr uint8_t kInputStatusInvalid = 0x1E;
constexpr uint16_t kDpllStateLimit = 0x9FFF;

// The module context with the tools queue taken, or null with `*status` set.
KOR_VEXA_ADAPTER_INTERFACE* _KorVexaBeginCgu(KOR_ADAPTER_HANDLE handle, const void* out, const char* missing,
                                             KOR_STATUS* status) {
    KorDebugPrint(kTrace, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        *status = KOR_INVALID_ADAPTER_HANDLE;
        return nullptr;
    }
    if (out == nullptr) {
        KorDebugPrint(kError, "%s", missing);
        *status = KOR_INVALID_PARAMETER;
        return nullptr;
    }
    *status = _KorVexaAcquireToolsAq(handle);
    if (*status != KOR_SUCCESS) {
        KorDebugPrint(kError, "ERROR: Could not acquire Tools Q\n");
        return nullptr;
    }
    return context;
}

KOR_STATUS _KorVexaEndCgu(KOR_ADAPTER_HANDLE handle, KOR_STATUS status) {
    KorDebugPrint(kTrace, "Releasing Tools Q\n");
    _KorVexaReleaseToolsAq(handle);
    return status;
}

// A command's result as a module status, its failure logged.
KOR_STATUS _KorVexaCguResult(int rc, const char* failure) {
    if (rc != VEXA_SUCCESS) {
        KorDebugPrint(kError, "%s", failure);
        return KOR_AQ_COMMAND_FAILED;
    }
    return KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorVexaGetSmaConfiguration(KOR_ADAPTER_HANDLE handle, KOR_VEXA_SMA_CONFIGURATION* config) {
    KOR_STATUS status = KOR_SUCCESS;
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaBeginCgu(handle, config, "ERROR: SmaConfig is NULL\n", &status);
    if (context == nullptr) {
        return status;
    }
    uint8_t pattern = 0;
    status = _KorVexaCguResult(vexa_read_sma_pins(&context->Hw, &pattern),
                               "Error: Failed to read state of SW expander pins\n");
    if (status == KOR_SUCCESS) {
        config->Sma1 = KOR_VEXA_SMA_INVALID;
        config->Sma2 = KOR_VEXA_SMA_INVALID;
        for (uint32_t v = 0; v <= KOR_VEXA_SMA1_MAX; ++v) {
            if ((pattern & kSma1Mask) == kSma1Patterns[v]) {
                config->Sma1 = v;
            }
        }
        for (uint32_t v = 0; v <= KOR_VEXA_SMA2_MAX; ++v) {
            if ((pattern & kSma2Mask) == kSma2Patterns[v]) {
                config->Sma2 = v;
            }
        }
        if (config->Sma2 == KOR_VEXA_SMA_INVALID) {
            KorDebugPrint(kError, "Error: Invalid state of SMA2 control pins\n");
        }
    }
    return _KorVexaEndCgu(handle, status);
}

KOR_STATUS _KorVexaSetSmaConfiguration(KOR_ADAPTER_HANDLE handle, const KOR_VEXA_SMA_CONFIGURATION* config) {
    KOR_STATUS status = KOR_SUCCESS;
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaBeginCgu(handle, config, "ERROR: SmaConfig is NULL\n", &status);
    if (context == nullptr) {
        return status;
    }
    vexa_hw* hw = &context->Hw;
    uint8_t map = 0, pattern = 0;
    status = _KorVexaCguResult(vexa_read_expander_reg(hw, VEXA_EXPANDER_REG_IO_MAP, &map),
                               "Error: Failed to read SW expander IO map\n");
    if (status == KOR_SUCCESS) {
        status = _KorVexaCguResult(vexa_write_expander_reg(hw, VEXA_EXPANDER_REG_IO_MAP, map & kExpanderKeepMask),
                                   "Error: Failed to write SW expander IO map\n");
    }
    if (status == KOR_SUCCESS) {
        status =
            _KorVexaCguResult(vexa_read_sma_pins(hw, &pattern), "Error: Failed to read state of SW expander pins\n");
    }
    if (status == KOR_SUCCESS && config->Sma1 > KOR_VEXA_SMA1_MAX) {
        KorDebugPrint(kError, "Error: Invalid SMA1 configuration\n");
        status = KOR_INVALID_PARAMETER;
    } else if (status == KOR_SUCCESS && config->Sma2 > KOR_VEXA_SMA2_MAX) {
        KorDebugPrint(kError, "Error: Invalid SMA2 configuration\n");
        status = KOR_INVALID_PARAMETER;
    }
    if (status == KOR_SUCCESS) {
        pattern = (uint8_t)((pattern & kExpanderKeepMask) | kSma1Patterns[config->Sma1] | kSma2Patterns[config->Sma2]);
        status = _KorVexaCguResult(vexa_write_sma_pins(hw, pattern),
                                   "Error: Failed to write new state of SW expander pins\n");
    }
    return _KorVexaEndCgu(handle, status);
}

KOR_STATUS _KorVexaGetPhyRecoveredClockOutput(KOR_ADAPTER_HANDLE handle, uint32_t pin, bool* enabled) {
    KOR_STATUS status = KOR_SUCCESS;
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaBeginCgu(handle, enabled, "ERROR: Enabled is NULL\n", &status);
    if (context == nullptr) {
        return status;
    }
    uint8_t port = kRecoveredClockAnyPort, flags = 0;
    uint32_t frequency = 0;
    if (vexa_aq_get_phy_rec_clk_out(&context->Hw, (uint8_t)pin, &port, &flags, &frequency) != VEXA_SUCCESS) {
        KorDebugPrint(kError, "Error: Failed to obtain status of phy recovered clock output - last AQ error: 0x%02X\n",
                      context->Hw.adminq.last_fw_status);
        status = KOR_AQ_COMMAND_FAILED;
    } else {
        *enabled = (flags & 1) != 0;
    }
    return _KorVexaEndCgu(handle, status);
}

KOR_STATUS _KorVexaSetPhyRecoveredClockOutput(KOR_ADAPTER_HANDLE handle, uint32_t pin, uint32_t enable) {
    KOR_STATUS status = KOR_SUCCESS;
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaBeginCgu(handle, &pin, "", &status);
    if (context == nullptr) {
        return status;
    }
    uint32_t port = 0;
    if (vexa_aq_set_phy_rec_clk_out(&context->Hw, (uint8_t)pin, enable != 0, &port) != VEXA_SUCCESS) {
        KorDebugPrint(kError, "Error: Failed to set phy recovered clock output - last AQ error: 0x%02X\n",
                      context->Hw.adminq.last_fw_status);
        status = KOR_AQ_COMMAND_FAILED;
    } else {
        KorDebugPrint(kTrace, "Recovered clock output pin %u %s\n", (unsigned)(uint8_t)pin,
                      enable != 0 ? "enabled" : "disabled");
    }
    return _KorVexaEndCgu(handle, status);
}

KOR_STATUS _KorVexaGetCguAbilities(KOR_ADAPTER_HANDLE handle, uint8_t* abilities) {
    KOR_STATUS status = KOR_SUCCESS;
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaBeginCgu(handle, abilities, "ERROR: Abilities is NULL\n", &status);
    if (context == nullptr) {
        return status;
    }
    uint8_t answer[VEXA_CGU_ABILITIES_SIZE] = {};
    status =
        _KorVexaCguResult(vexa_aq_get_cgu_abilities(&context->Hw, answer), "Error: Failed to obtain CGU abilities\n");
    if (status == KOR_SUCCESS) {
        memcpy(abilities, answer, KOR_VEXA_CGU_ABILITIES_SIZE);
    }
    return _KorVexaEndCgu(handle, status);
}

KOR_STATUS _KorVexaGetCguInfo(KOR_ADAPTER_HANDLE handle, KOR_VEXA_CGU_INFO* info) {
    KOR_STATUS status = KOR_SUCCESS;
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaBeginCgu(handle, info, "ERROR: CguInfo is NULL\n", &status);
    if (context == nullptr) {
        return status;
    }
    vexa_cgu_info answer = {};
    status =
        _KorVexaCguResult(vexa_aq_get_cgu_info(&context->Hw, &answer), "Error: Failed to obtain CGU information\n");
    if (status == KOR_SUCCESS) {
        info->Id = answer.cgu_id;
        info->ConfigVersion = __builtin_bswap32(answer.config_version);
        info->FirmwareVersion = answer.fw_version;
    }
    return _KorVexaEndCgu(handle, status);
}

KOR_STATUS _KorVexaGetCguInputConfig(KOR_ADAPTER_HANDLE handle, uint32_t input, KOR_VEXA_CGU_INPUT_CONFIG* config) {
    KOR_STATUS status = KOR_SUCCESS;
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaBeginCgu(handle, config, "ERROR: InputConfig is NULL\n", &status);
    if (context == nullptr) {
        return status;
    }
    uint8_t r[VEXA_CGU_INPUT_CONFIG_SIZE] = {};
    status = _KorVexaCguResult(vexa_aq_get_cgu_input_config(&context->Hw, r, (uint8_t)input),
                               "Error: Failed to obtain CGU input configuration\n");
    if (status == KOR_SUCCESS) {
        config->StatusAndType = (uint16_t)(r[1] | r[2] << 8);
        const uint8_t bits1[4] = {0, 2, 3, 7};
        for (int i = 0; i < 4; ++i) {
            config->Flags1[i] = (uint8_t)(r[3] >> bits1[i] & 1);
        }
        config->Frequency = vexa_le32(r + 4);
        config->PhaseDelay = (int32_t)vexa_le32(r + 8);
        config->Flags2[0] = (uint8_t)(r[12] >> 5 & 1);
        config->Flags2[1] = (uint8_t)(r[12] & 1);
        const uint8_t s = r[1];
        KorDebugPrint(
            kTrace, "Input %02u | %10s | los: %d | scm: %d | cfm: %d | gst: %d | pfm: %d | esync: %d | split_xo: %d\n",
            (unsigned)input,
            s == 0                     ? "valid"
            : s == kInputStatusInvalid ? "invalid"
                                       : "validating",
            s & 1, s >> 1 & 1, s >> 2 & 1, s >> 3 & 1, s >> 4 & 1, s >> 6 & 1, s >> 7 & 1);
    }
    return _KorVexaEndCgu(handle, status);
}

KOR_STATUS _KorVexaSetCguInputConfig(KOR_ADAPTER_HANDLE handle, uint32_t input,
                                     const KOR_VEXA_CGU_INPUT_CONFIG* config) {
    KOR_STATUS status = KOR_SUCCESS;
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaBeginCgu(handle, config, "ERROR: InputConfig is NULL\n", &status);
    if (context == nullptr) {
        return status;
    }
    const uint8_t flags2 = (uint8_t)((config->Flags2[0] ? kInputFirstFlag : 0) | config->Flags2[1]);
    int rc =
        vexa_aq_set_cgu_input_config(&context->Hw, (uint8_t)input, kInputTakeFrequency, flags2, config->Frequency, 0);
    if (rc == VEXA_SUCCESS) {
        rc = vexa_aq_set_cgu_input_config(&context->Hw, (uint8_t)input, kInputTakePhase, flags2, 0, config->PhaseDelay);
    }
    status = _KorVexaCguResult(rc, "Error: Failed to set CGU input configuration\n");
    return _KorVexaEndCgu(handle, status);
}

KOR_STATUS _KorVexaGetCguOutputConfig(KOR_ADAPTER_HANDLE handle, uint32_t output, KOR_VEXA_CGU_OUTPUT_CONFIG* config) {
    KOR_STATUS status = KOR_SUCCESS;
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaBeginCgu(handle, config, "ERROR: OutputConfig is NULL\n", &status);
    if (context == nullptr) {
        return status;
    }
    uint8_t flags = 0, source = 0;
    uint32_t frequency = 0;
    int32_t phase = 0;
    status = _KorVexaCguResult(
        vexa_aq_get_cgu_output_config(&context->Hw, (uint8_t)output, &flags, &source, &frequency, &phase),
        "Error: Failed to obtain CGU output configuration\n");
    if (status == KOR_SUCCESS) {
        for (int i = 0; i < 3; ++i) {
            config->Flags[i] = (uint8_t)(flags >> i & 1);
        }
        config->Source = (uint8_t)(source & 0x1F);
        config->SourceHigh = (uint8_t)(source >> 5);
        config->Frequency = frequency;
        config->PhaseDelay = phase;
    }
    return _KorVexaEndCgu(handle, status);
}

KOR_STATUS _KorVexaSetCguOutputConfigEx(KOR_ADAPTER_HANDLE handle, uint32_t output,
                                        const KOR_VEXA_CGU_OUTPUT_CONFIG* config, uint8_t flags) {
    KOR_STATUS status = KOR_SUCCESS;
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaBeginCgu(handle, config, "ERROR: OutputConfig is NULL\n", &status);
    if (context == nullptr) {
        return status;
    }
    status = _KorVexaCguResult(vexa_aq_set_cgu_output_config(&context->Hw, (uint8_t)output, flags,
                                                             (uint8_t)(config->Source & 0x1F), config->Frequency,
                                                             config->PhaseDelay),
                               "Error: Failed to set CGU output configuration\n");
    return _KorVexaEndCgu(handle, status);
}

KOR_STATUS _KorVexaSetCguOutputConfig(KOR_ADAPTER_HANDLE handle, uint32_t output,
                                      const KOR_VEXA_CGU_OUTPUT_CONFIG* config) {
    if (config == nullptr) {
        KorDebugPrint(kError, "ERROR: OutputConfig is NULL\n");
        return KOR_INVALID_PARAMETER;
    }
    const uint8_t flags = (uint8_t)((config->Flags[0] ? 1 : 0) | (config->Flags[1] ? 2 : 0) | kOutputFixedFlags);
    return _KorVexaSetCguOutputConfigEx(handle, output, config, flags);
}

KOR_STATUS _KorVexaGetCguReferencePriority(KOR_ADAPTER_HANDLE handle, uint32_t dpll, uint32_t reference,
                                           uint32_t* priority) {
    KOR_STATUS status = KOR_SUCCESS;
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaBeginCgu(handle, priority, "ERROR: Priority is NULL\n", &status);
    if (context == nullptr) {
        return status;
    }
    uint8_t value = 0;
    status = _KorVexaCguResult(vexa_aq_get_cgu_ref_prio(&context->Hw, (uint8_t)dpll, (uint8_t)reference, &value),
                               "Error: Failed to obtain CGU reference priority\n");
    if (status == KOR_SUCCESS) {
        *priority = value;
    }
    return _KorVexaEndCgu(handle, status);
}

KOR_STATUS _KorVexaSetCguReferencePriority(KOR_ADAPTER_HANDLE handle, uint32_t dpll, uint32_t reference,
                                           uint32_t priority) {
    KOR_STATUS status = KOR_SUCCESS;
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaBeginCgu(handle, &priority, "", &status);
    if (context == nullptr) {
        return status;
    }
    status =
        _KorVexaCguResult(vexa_aq_set_cgu_ref_prio(&context->Hw, (uint8_t)dpll, (uint8_t)reference, (uint8_t)priority),
                          "Error: Failed to set CGU reference priority\n");
    return _KorVexaEndCgu(handle, status);
}

void _KorVexaFillDpllStatus(uint8_t referenceState, uint16_t stateWord, int64_t phaseOffset, uint8_t mode,
                            KOR_VEXA_DPLL_STATUS* status) {
    for (int i = 0; i < 7; ++i) {
        status->ReferenceFlags[i] = (uint8_t)(referenceState >> i & 1);
    }
    const uint8_t stateBits[5] = {0, 1, 2, 5, 7};
    for (int i = 0; i < 5; ++i) {
        status->StateFlags[i] = (uint8_t)(stateWord >> stateBits[i] & 1);
    }
    status->Reference = (uint8_t)(stateWord >> 8 & 0x1F);
    status->State = stateWord > kDpllStateLimit ? 255u : (uint32_t)(stateWord >> 13);
    status->PhaseOffsetWhole = (int32_t)(int64_t)(int32_t)(uint32_t)phaseOffset / 100000;
    const uint64_t magnitude = phaseOffset < 0 ? (uint64_t)(-phaseOffset) : (uint64_t)phaseOffset;
    status->PhaseOffsetFraction = (uint32_t)(magnitude / 100 % 1000);
    status->Mode = mode == 10 ? 0u : mode == 11 ? 1u : mode == 15 ? 2u : KOR_VEXA_DPLL_MODE_UNKNOWN;
}

KOR_STATUS _KorVexaGetCguDpllStatus(KOR_ADAPTER_HANDLE handle, uint32_t dpll, KOR_VEXA_DPLL_STATUS* status) {
    KOR_STATUS result = KOR_SUCCESS;
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaBeginCgu(handle, status, "ERROR: DpllStatus is NULL\n", &result);
    if (context == nullptr) {
        return result;
    }
    vexa_cgu_dpll_status answer = {};
    result = _KorVexaCguResult(vexa_aq_get_cgu_dpll_status(&context->Hw, (uint8_t)dpll, &answer),
                               "Error: Failed to obtain CGU DPLL status\n");
    if (result == KOR_SUCCESS) {
        _KorVexaFillDpllStatus(answer.ref_state, answer.dpll_state, answer.phase_offset, answer.mode, status);
    }
    return _KorVexaEndCgu(handle, result);
}

KOR_STATUS _KorVexaIsGpsPresent(KOR_ADAPTER_HANDLE handle, bool* present) {
    if (present != nullptr) {
        *present = false;
    }
    KOR_STATUS status = KOR_SUCCESS;
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaBeginCgu(handle, present, "ERROR: IsGpsPresent is NULL\n", &status);
    if (context == nullptr) {
        return status;
    }
    if (!vexa_is_gnss_present(&context->Hw)) {
        KorDebugPrint(kTrace, "GPS not found in netlist\n");
        return _KorVexaEndCgu(handle, KOR_SUCCESS);
    }
    uint8_t input = 0;
    status = _KorVexaCguResult(vexa_read_expander_reg(&context->Hw, VEXA_EXPANDER_REG_INPUT, &input),
                               "Error: Failed to read state of SW expander pins\n");
    if (status == KOR_SUCCESS) {
        *present = (input & VEXA_EXPANDER_GNSS_ABSENT) == 0;
    }
    return _KorVexaEndCgu(handle, status);
}

// ---- Slots --------------------------------------------------------------------------------------

namespace {

KOR_STATUS _SlotGetSma(KOR_ADAPTER_HANDLE h, void* c) {
    return _KorVexaGetSmaConfiguration(h, static_cast<KOR_VEXA_SMA_CONFIGURATION*>(c));
}
KOR_STATUS _SlotSetSma(KOR_ADAPTER_HANDLE h, const void* c) {
    return _KorVexaSetSmaConfiguration(h, static_cast<const KOR_VEXA_SMA_CONFIGURATION*>(c));
}
KOR_STATUS _SlotGetRecoveredClock(KOR_ADAPTER_HANDLE h, uint32_t pin, void* enabled) {
    return _KorVexaGetPhyRecoveredClockOutput(h, pin, static_cast<bool*>(enabled));
}
KOR_STATUS _SlotGetAbilities(KOR_ADAPTER_HANDLE h, void* a) {
    return _KorVexaGetCguAbilities(h, static_cast<uint8_t*>(a));
}
KOR_STATUS _SlotGetInfo(KOR_ADAPTER_HANDLE h, void* i) {
    return _KorVexaGetCguInfo(h, static_cast<KOR_VEXA_CGU_INFO*>(i));
}
KOR_STATUS _SlotGetInput(KOR_ADAPTER_HANDLE h, uint32_t n, void* c) {
    return _KorVexaGetCguInputConfig(h, n, static_cast<KOR_VEXA_CGU_INPUT_CONFIG*>(c));
}
KOR_STATUS _SlotSetInput(KOR_ADAPTER_HANDLE h, uint32_t n, const void* c) {
    return _KorVexaSetCguInputConfig(h, n, static_cast<const KOR_VEXA_CGU_INPUT_CONFIG*>(c));
}
KOR_STATUS _SlotGetOutput(KOR_ADAPTER_HANDLE h, uint32_t n, void* c) {
    return _KorVexaGetCguOutputConfig(h, n, static_cast<KOR_VEXA_CGU_OUTPUT_CONFIG*>(c));
}
KOR_STATUS _SlotSetOutput(KOR_ADAPTER_HANDLE h, uint32_t n, const void* c) {
    return _KorVexaSetCguOutputConfig(h, n, static_cast<const KOR_VEXA_CGU_OUTPUT_CONFIG*>(c));
}
// The flags travel as a pointer to their byte.
KOR_STATUS _SlotSetOutputEx(KOR_ADAPTER_HANDLE h, uint32_t n, const void* c, void* flags) {
    if (flags == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _KorVexaSetCguOutputConfigEx(h, n, static_cast<const KOR_VEXA_CGU_OUTPUT_CONFIG*>(c),
                                        *static_cast<const uint8_t*>(flags));
}
KOR_STATUS _SlotGetDpll(KOR_ADAPTER_HANDLE h, uint32_t dpll, void* s) {
    return _KorVexaGetCguDpllStatus(h, dpll, static_cast<KOR_VEXA_DPLL_STATUS*>(s));
}

}  // namespace

void _KorVexaInstallClockUnitOperations(KorAdapter* adapter) {
    if (adapter == nullptr) {
        return;
    }
    KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
    ops.GetSmaConfiguration = _SlotGetSma;
    ops.SetSmaConfiguration = _SlotSetSma;
    ops.GetPhyRecoveredClockOutput = _SlotGetRecoveredClock;
    ops.SetPhyRecoveredClockOutput = _KorVexaSetPhyRecoveredClockOutput;
    ops.GetCguAbilities = _SlotGetAbilities;
    ops.GetCguInfo = _SlotGetInfo;
    ops.GetCguInputConfig = _SlotGetInput;
    ops.SetCguInputConfig = _SlotSetInput;
    ops.GetCguOutputConfig = _SlotGetOutput;
    ops.SetCguOutputConfig = _SlotSetOutput;
    ops.SetCguOutputConfigEx = _SlotSetOutputEx;
    ops.GetCguReferencePriority = _KorVexaGetCguReferencePriority;
    ops.SetCguReferencePriority = _KorVexaSetCguReferencePriority;
    ops.GetCguDpllStatus = _SlotGetDpll;
    ops.IsGpsPresent = _KorVexaIsGpsPresent;
}
