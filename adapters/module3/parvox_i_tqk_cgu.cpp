// The clock generation unit of the time-synchronisation Tqk boards as the tools reach it:
// presence, the PHY's recovered-clock outputs, abilities and information, input and output
// configuration, reference priorities, DPLL status and the input names. Each operation
// sends one command under the tools command interface.
#include <cstring>

#include "parvox_i_internal.h"
#include "parvox_i_tqk_diag.h"
#include "shared/parvox_aci.h"
#include "shared/parvox_aci_cgu.h"
#include "shared/parvox_aci_phy.h"

namespace {

// Gives the tools one function per clock operation, built around CguCall, which checks the handle
// and the caller's pointer, acquires the tools interface and gives it back when the function
// returns. With the call ready, an operation runs its shared-code helper on the adapter's hardware
// structure and translates between raw answer bits and the caller's record. The two fill functions
// do this decoding without touching hardware, so they can run on bytes obtained elsewhere. The
// plain output set builds its flags and hands over to the Ex variant, while the input name lookup
// sends no command and skips the interface.
constexpr uint32_t kTraceCgu = KOR_PARVOX_TRACE_ACI;

// Input status bytes.
constexpr uint8_t kInputValid = 0;
constexpr uint8_t kInputInvalid = 30;
// Input configuration flags sent with the frequency and with the phase delay, and the
// common flag byte from the record's two flags.
constexpr uint8_t kInputSetFrequency = 0x40;
constexpr uint8_t kInputSetPhase = 0x80;
constexpr uint8_t kInputFirstFlag = 0x20;
// Shares its value with kInputSetFrequency without a clash, because the set flags and the common
// flags travel in separate arguments of the input command.
constexpr uint8_t kInputSecondFlag = 0x40;
// Output flags a plain set adds to the record's own.
constexpr uint8_t kOutputSecondFlag = 0x02;
constexpr uint8_t kOutputSetAll = 0x1C;
constexpr uint8_t kSourceMask = 0x1F;
// DPLL status.
constexpr uint16_t kModeNotReported = 0xA000;
// Both divisors apply to the same raw phase offset: one gives the whole part, the other leaves
// three more decimal digits, which the modulo isolates.
constexpr int64_t kPhaseLowDivisor = 100000;
constexpr int64_t kPhaseFractionDivisor = 100;
constexpr int64_t kPhaseFractionModulo = 1000;
// Bit positions in the DPLL config word, in the order of ConfigFlags. The loop over them uses
// sizeof as the element count, which holds while the elements are single bytes.
constexpr uint8_t kConfigFlagBits[] = {0, 1, 2, 5, 7};
struct EecRow {
    uint8_t mode;
    uint8_t code;
};
// Maps the raw mode to the code reported to the tools: 15 gives 2, while a value without a row,
// such as 12, stays KOR_PARVOX_CGU_NOT_REPORTED.
constexpr EecRow kEecModes[] = {{10, 0}, {11, 1}, {15, 2}};
// The recovered-clock query's port byte before the firmware answers.
constexpr uint8_t kRecoveredPortUnset = 255;

// The checks and the tools interface every operation shares; on failure *status holds the
// answer.
class CguCall {
public:
    // The order of the checks decides which error a caller sees: a bad handle wins over a null
    // pointer, and the interface is acquired after both have passed. output is compared with null
    // and not kept, so an operation without a result pointer can pass the address of any object.
    CguCall(KOR_ADAPTER_HANDLE handle, const void* output, const char* nullMessage,
            const char* toolsMessage = "ERROR: Could not acquire Tools ACI\n")
        : context_(_KorParvoxGetContext(handle)) {
        if (context_ == nullptr) {
            KorDebugPrint(kTraceCgu, "ERROR: Invalid handle\n");
            status_ = KOR_INVALID_ADAPTER_HANDLE;
            return;
        }
        if (output == nullptr) {
            KorDebugPrint(kTraceCgu, "%s", nullMessage);
            status_ = KOR_INVALID_PARAMETER;
            return;
        }
        status_ = _KorParvoxAcquireToolsAci(handle);
        if (status_ != KOR_SUCCESS) {
            KorDebugPrint(kTraceCgu, "%s", toolsMessage);
            return;
        }
        // Set last, after a successful acquire, so that the destructor releases nothing when a
        // check or the acquire itself failed.
        handle_ = handle;
    }
    // Runs after the return expression has been evaluated, so a failure message, or a read of the
    // last command status, still happens while the interface is held.
    ~CguCall() {
        if (handle_ != nullptr) {
            KorDebugPrint(kTraceCgu, "Releasing Tools ACI\n");
            (void)_KorParvoxReleaseToolsAci(handle_);
        }
    }
    CguCall(const CguCall&) = delete;
    CguCall& operator=(const CguCall&) = delete;
    bool Ready() const { return status_ == KOR_SUCCESS; }
    KOR_STATUS Status() const { return status_; }
    // Use it after Ready() has returned true; with an invalid handle context_ is null.
    parvox_hw* Hw() { return &context_->Hw; }
    // A failed command: its message and 0xC86A0A02.
    KOR_STATUS Failed(const char* message) {
        KorDebugPrint(kTraceCgu, "%s", message);
        return KOR_AQ_COMMAND_FAILED;
    }

private:
    KOR_PARVOX_ADAPTER_INTERFACE* context_ = nullptr;
    // Doubles as the ownership mark: non-null means that this object holds the tools interface and
    // must release it.
    KOR_ADAPTER_HANDLE handle_ = nullptr;
    KOR_STATUS status_ = KOR_SUCCESS;
};

// Any status other than 0 and 30 reads as validating, for example 5.
const char* _KorTqkInputStatusText(uint8_t status) {
    return status == kInputValid ? "valid" : status == kInputInvalid ? "invalid" : "validating";
}

uint8_t _KorTqkBit(uint32_t value, uint32_t bit) { return (uint8_t)((value >> bit) & 1u); }

}  // namespace

// Decodes one raw DPLL answer into the record, overwriting each field it handles. It checks no
// pointer, so status must be valid.
void _KorTqkFillDpllStatus(uint8_t dpllState, uint16_t config, int64_t phaseOffset, uint8_t eecMode,
                           KOR_PARVOX_DPLL_STATUS* status) {
    for (uint32_t i = 0; i < 7; i++) {
        status->StateFlags[i] = _KorTqkBit(dpllState, i);
    }
    for (uint32_t i = 0; i < sizeof(kConfigFlagBits); i++) {
        status->ConfigFlags[i] = _KorTqkBit(config, kConfigFlagBits[i]);
    }
    // The config word packs flags in its low byte, the reference in bits 8 to 12 and the mode in
    // bits 13 to 15. For 0x4321 the reference is 3 and the mode is 2.
    status->Reference = (uint8_t)((config >> 8) & 0x1F);
    // 0xA000 is mode 5 in the top three bits, so modes 0 to 4 are passed on and 5 to 7 become
    // KOR_PARVOX_CGU_NOT_REPORTED.
    status->Mode = config >= kModeNotReported ? KOR_PARVOX_CGU_NOT_REPORTED : (uint8_t)(config >> 13);
    // A raw offset of 12345678 gives 123 here and 456 in the fraction below. Division and
    // remainder truncate toward zero, so -12345678 gives -123 and -456, with the sign on both
    // parts.
    status->PhaseOffsetLow = (int32_t)((int64_t)(int32_t)(uint32_t)phaseOffset / kPhaseLowDivisor);
    status->PhaseOffsetFraction = (int32_t)((phaseOffset / kPhaseFractionDivisor) % kPhaseFractionModulo);
    // Set before the search, so it remains when no row matches.
    status->EecMode = KOR_PARVOX_CGU_NOT_REPORTED;
    for (const EecRow& row : kEecModes) {
        if (row.mode == eecMode) {
            status->EecMode = row.code;
        }
    }
}

// Decodes the raw input answer; the caller guarantees both pointers and an answer that reaches at
// least byte 12.
void _KorTqkFillCguInputConfig(const uint8_t* answer, KOR_PARVOX_CGU_INPUT_CONFIG* config) {
    // Low byte first: bytes 0x1E and 0x01 give 0x011E. The trace text in the get operation looks
    // at the low byte alone.
    config->Status = (uint16_t)(answer[1] | answer[2] << 8);
    const uint8_t flags3[] = {0, 2, 3, 7};
    for (uint32_t i = 0; i < 4; i++) {
        config->Flags3[i] = _KorTqkBit(answer[3], flags3[i]);
    }
    // Copies frequency and phase as one block in host byte order; the set operation splits it
    // again, with the frequency in the low 32 bits and the phase above them.
    memcpy(&config->FrequencyAndPhase, answer + 4, sizeof(config->FrequencyAndPhase));
    // Bits 5 and 6 match kInputFirstFlag and kInputSecondFlag, so a record that was read can be
    // passed back to the set operation with these flags intact.
    config->Flags12[0] = _KorTqkBit(answer[12], 5);
    config->Flags12[1] = _KorTqkBit(answer[12], 6);
}

// The answer is written once the tools interface is held; on an error status *supported keeps its
// old value.
KOR_STATUS _KorTqkIsCguConfigSupported(KOR_ADAPTER_HANDLE handle, uint8_t* supported) {
    CguCall call(handle, supported, "ERROR: Invalid parameter\n");
    if (!call.Ready()) {
        return call.Status();
    }
    *supported = parvox_is_cgu_present(call.Hw()) ? 1 : 0;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkGetPhyRecoveredClockOutput(KOR_ADAPTER_HANDLE handle, uint32_t pin, uint8_t* enabled) {
    CguCall call(handle, enabled, "ERROR: Enabled is NULL\n");
    if (!call.Ready()) {
        return call.Status();
    }
    uint8_t port = kRecoveredPortUnset;
    uint8_t flags = 0;
    uint32_t frequency = 0;
    if (parvox_aci_get_phy_recovered_clock_output(call.Hw(), (uint8_t)pin, &port, &flags, &frequency) !=
        PARVOX_SUCCESS) {
        // Printed directly because CguCall::Failed takes a fixed message, and this one carries the
        // last command status.
        KorDebugPrint(kTraceCgu,
                      "Error: Failed to obtain status of phy recovered clock output - last ACI error: 0x%02X\n",
                      call.Hw()->aci.last_status);
        return KOR_AQ_COMMAND_FAILED;
    }
    *enabled = (uint8_t)(flags & 0x01);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkSetPhyRecoveredClockOutput(KOR_ADAPTER_HANDLE handle, uint32_t pin, uint32_t enable) {
    // This operation has no result pointer, so a dummy address satisfies the null check in CguCall
    // and the empty message is never printed.
    static const uint8_t kAny = 0;
    CguCall call(handle, &kAny, "");
    if (!call.Ready()) {
        return call.Status();
    }
    uint32_t frequency = 0;
    if (parvox_aci_set_phy_recovered_clock_output(call.Hw(), (uint8_t)pin, enable != 0 ? 1 : 0, &frequency) !=
        PARVOX_SUCCESS) {
        KorDebugPrint(kTraceCgu, "Error: Failed to set phy recovered clock output - last ACI error: 0x%02X\n",
                      call.Hw()->aci.last_status);
        return KOR_AQ_COMMAND_FAILED;
    }
    KorDebugPrint(kTraceCgu, "Recovered clock output pin %u %s\n", pin, enable != 0 ? "enabled" : "disabled");
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkGetCguAbilities(KOR_ADAPTER_HANDLE handle, uint8_t* abilities) {
    CguCall call(handle, abilities, "ERROR: Abilities is NULL\n");
    if (!call.Ready()) {
        return call.Status();
    }
    // The answer lands in a local buffer of the command's own size, so a failed command leaves the
    // caller's bytes alone. The caller's buffer must hold KOR_PARVOX_CGU_ABILITIES_SIZE bytes.
    uint8_t answer[PARVOX_CGU_ABILITIES_SIZE] = {};
    if (parvox_aci_get_cgu_abilities(call.Hw(), answer) != PARVOX_SUCCESS) {
        return call.Failed("Error: Failed to obtain CGU abilities\n");
    }
    memcpy(abilities, answer, KOR_PARVOX_CGU_ABILITIES_SIZE);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkGetCguInfo(KOR_ADAPTER_HANDLE handle, KOR_PARVOX_CGU_INFO* info) {
    CguCall call(handle, info, "ERROR: CguInfo is NULL\n");
    if (!call.Ready()) {
        return call.Status();
    }
    uint32_t id = 0, config = 0, firmware = 0;
    if (parvox_aci_get_cgu_info(call.Hw(), &id, &config, &firmware) != PARVOX_SUCCESS) {
        return call.Failed("Error: Failed to obtain CGU information\n");
    }
    info->Id = id;
    // The configuration version is the one value whose bytes are reversed: 0x01020304 is reported
    // as 0x04030201.
    info->ConfigVersion = __builtin_bswap32(config);
    info->FirmwareVersion = firmware;
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkGetCguInputConfig(KOR_ADAPTER_HANDLE handle, uint32_t input, KOR_PARVOX_CGU_INPUT_CONFIG* config) {
    CguCall call(handle, config, "ERROR: InputConfig is NULL\n");
    if (!call.Ready()) {
        return call.Status();
    }
    uint8_t answer[PARVOX_CGU_INPUT_CFG_SIZE] = {};
    if (parvox_aci_get_cgu_input_config(call.Hw(), answer, (uint8_t)input) != PARVOX_SUCCESS) {
        return call.Failed("Error: Failed to obtain CGU input configuration\n");
    }
    _KorTqkFillCguInputConfig(answer, config);
    // The last traced flag, bit 0 of byte 12, appears in the trace alone and has no field filled
    // in the record.
    KorDebugPrint(kTraceCgu,
                  "Input %02u | %10s | los: %d | scm: %d | cfm: %d | gst: %d | pfm: %d | esync: %d | split_xo: %d\n",
                  input, _KorTqkInputStatusText(answer[1]), config->Flags3[0], config->Flags3[1], config->Flags3[2],
                  config->Flags3[3], config->Flags12[0], config->Flags12[1], _KorTqkBit(answer[12], 0));
    return KOR_SUCCESS;
}

// Takes Flags12 and FrequencyAndPhase from the record; Status and Flags3 are ignored.
KOR_STATUS _KorTqkSetCguInputConfig(KOR_ADAPTER_HANDLE handle, uint32_t input,
                                    const KOR_PARVOX_CGU_INPUT_CONFIG* config) {
    CguCall call(handle, config, "ERROR: InputConfig is NULL\n");
    if (!call.Ready()) {
        return call.Status();
    }
    uint8_t common = 0;
    if (config->Flags12[0] != 0) {
        common |= kInputFirstFlag;
    }
    if (config->Flags12[1] != 0) {
        common |= kInputSecondFlag;
    }
    const uint32_t frequency = (uint32_t)config->FrequencyAndPhase;
    const uint32_t phase = (uint32_t)(config->FrequencyAndPhase >> 32);
    // Frequency and phase go out as two commands, each with its own set flag and a zero in the
    // other's place. The phase is sent after the frequency has succeeded, so an error from the
    // second command means the frequency command had already gone through.
    if (parvox_aci_set_cgu_input_config(call.Hw(), (uint8_t)input, kInputSetFrequency, common, frequency, 0) !=
            PARVOX_SUCCESS ||
        parvox_aci_set_cgu_input_config(call.Hw(), (uint8_t)input, kInputSetPhase, common, 0, phase) !=
            PARVOX_SUCCESS) {
        return call.Failed("Error: Failed to set CGU input configuration\n");
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkGetCguOutputConfig(KOR_ADAPTER_HANDLE handle, uint32_t output, KOR_PARVOX_CGU_OUTPUT_CONFIG* config) {
    CguCall call(handle, config, "ERROR: OutputConfig is NULL\n");
    if (!call.Ready()) {
        return call.Status();
    }
    uint8_t flags = 0, source = 0;
    uint32_t frequency = 0, phase = 0;
    if (parvox_aci_get_cgu_output_config(call.Hw(), (uint8_t)output, &flags, &source, &frequency, &phase) !=
        PARVOX_SUCCESS) {
        return call.Failed("Error: Failed to obtain CGU output configuration\n");
    }
    for (uint32_t i = 0; i < 3; i++) {
        config->Flags[i] = _KorTqkBit(flags, i);
    }
    // One byte carries two values: 0x65 splits into source 5 from the low five bits and Value 3
    // from the top three.
    config->Source = source & kSourceMask;
    config->Value = (uint8_t)(source >> 5);
    config->Frequency = frequency;
    config->PhaseDelay = phase;
    return KOR_SUCCESS;
}

// Sends the caller's flags unchanged and ignores Flags and Value in the record, so the caller
// decides which flags accompany the source, frequency and phase delay.
KOR_STATUS _KorTqkSetCguOutputConfigEx(KOR_ADAPTER_HANDLE handle, uint32_t output,
                                       const KOR_PARVOX_CGU_OUTPUT_CONFIG* config, uint8_t flags) {
    CguCall call(handle, config, "ERROR: OutputConfig is NULL\n", "ERROR: Could not acquire Tools Aci\n");
    if (!call.Ready()) {
        return call.Status();
    }
    if (parvox_aci_set_cgu_output_config(call.Hw(), (uint8_t)output, flags, config->Source & kSourceMask,
                                         config->Frequency, config->PhaseDelay) != PARVOX_SUCCESS) {
        return call.Failed("Error: Failed to set CGU output configuration\n");
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkSetCguOutputConfig(KOR_ADAPTER_HANDLE handle, uint32_t output,
                                     const KOR_PARVOX_CGU_OUTPUT_CONFIG* config) {
    // The flags are read from the record before CguCall exists, so null must be caught here. The
    // handle is tested first to give the same answers as the other operations.
    if (config == nullptr) {
        if (_KorParvoxGetContext(handle) == nullptr) {
            KorDebugPrint(kTraceCgu, "ERROR: Invalid handle\n");
            return KOR_INVALID_ADAPTER_HANDLE;
        }
        KorDebugPrint(kTraceCgu, "ERROR: OutputConfig is NULL\n");
        return KOR_INVALID_PARAMETER;
    }
    uint8_t flags = config->Flags[0] != 0 ? 0x01 : 0;
    if (config->Flags[1] != 0) {
        flags |= kOutputSecondFlag;
    }
    // With Flags[0] set and Flags[1] clear the byte is 0x1D; with both set it is 0x1F. Flags[2] is
    // not consulted.
    return _KorTqkSetCguOutputConfigEx(handle, output, config, (uint8_t)(flags | kOutputSetAll));
}

KOR_STATUS _KorTqkGetCguReferencePriority(KOR_ADAPTER_HANDLE handle, uint32_t dpll, uint32_t reference,
                                          uint8_t* priority) {
    CguCall call(handle, priority, "ERROR: Priority is NULL\n");
    if (!call.Ready()) {
        return call.Status();
    }
    // The command gets the caller's pointer directly, without a local in between, so *priority is
    // meaningful on KOR_SUCCESS alone.
    if (parvox_aci_get_cgu_ref_prio(call.Hw(), (uint8_t)dpll, (uint8_t)reference, priority) != PARVOX_SUCCESS) {
        return call.Failed("Error: Failed to obtain CGU reference priority\n");
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkSetCguReferencePriority(KOR_ADAPTER_HANDLE handle, uint32_t dpll, uint32_t reference,
                                          uint32_t priority) {
    static const uint8_t kAny = 0;
    CguCall call(handle, &kAny, "");
    if (!call.Ready()) {
        return call.Status();
    }
    if (parvox_aci_set_cgu_ref_prio(call.Hw(), (uint8_t)dpll, (uint8_t)reference, (uint8_t)priority) !=
        PARVOX_SUCCESS) {
        return call.Failed("Error: Failed to set CGU reference priority\n");
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkGetCguDpllStatus(KOR_ADAPTER_HANDLE handle, uint32_t dpll, KOR_PARVOX_DPLL_STATUS* status) {
    CguCall call(handle, status, "ERROR: DpllStatus is NULL\n");
    if (!call.Ready()) {
        return call.Status();
    }
    uint8_t refState = 0, mode = 0;
    uint16_t config = 0;
    int64_t phase = 0;
    if (parvox_aci_get_cgu_dpll_status(call.Hw(), (uint8_t)dpll, &refState, &config, &phase, &mode) != PARVOX_SUCCESS) {
        return call.Failed("Error: Failed to obtain CGU DPLL status\n");
    }
    // Decoding starts after the command has succeeded, so an error leaves the caller's record as
    // it was.
    _KorTqkFillDpllStatus(refState, config, phase, mode, status);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTqkGetCguInputName(KOR_ADAPTER_HANDLE handle, uint32_t input, uint8_t size, char* buffer) {
    // A bad handle yields KOR_INVALID_PARAMETER here, not the invalid handle status of the other
    // operations. Rejecting size 0 also keeps size - 1 below from wrapping around.
    if (_KorParvoxGetContext(handle) == nullptr || buffer == nullptr || size == 0) {
        KorDebugPrint(kTraceCgu, "%s - ERROR: Invalid parameter\n", __func__);
        return KOR_INVALID_PARAMETER;
    }
    const char* name = parvox_get_cgu_input_name(input);
    // size counts the terminator: with size 5 a seven-character name is cut to four characters
    // plus the zero byte, and the call still succeeds.
    const size_t length = strnlen(name, size - 1u);
    memcpy(buffer, name, length);
    buffer[length] = '\0';
    return KOR_SUCCESS;
}
