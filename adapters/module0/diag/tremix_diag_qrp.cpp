// The gigabit firmware-interface, QRP and QRP-status tests.
#include "tremix_diag_qrp.h"

#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_status.h"
#include "private/tremix_i_eeprom.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"

namespace {

constexpr uint32_t kTestManageability = 16;
constexpr uint16_t kQrpDevice = 0x108C;

// Registers.
constexpr uint32_t kRegPartFeatures = 0x0034;
constexpr uint32_t kPartHasQrp = 1u << 27;
constexpr uint32_t kRegFirmwareSemaphore = 0x5B54;
constexpr uint32_t kFirmwareModeShift = 1;
constexpr uint32_t kFirmwareModeMask = 0x7;
constexpr uint32_t kFirmwareModeManageability = 3;
constexpr uint32_t kResetCounterShift = 16;
constexpr uint32_t kResetCounterMask = 0x7;
constexpr uint32_t kFirmwareStateShift = 19;
constexpr uint32_t kFirmwareStateMask = 0x3F;
constexpr uint32_t kRegSelfTestResult = 0x5B6C;
constexpr uint32_t kSelfTestResultMask = 0xFFFF;
constexpr uint32_t kRegManageability = 0x5820;
constexpr uint32_t kManageabilityLanBits = (1u << 15) | (1u << 17);
constexpr uint32_t kManageabilityFilterBits = 0xFC;  // bits 7:2
constexpr uint32_t kRegHostInterfaceControl = 0x8F00;
constexpr uint32_t kHostInterfaceEnabled = 1u << 0;
constexpr uint32_t kRegFirmwareClock = 0x8F14;

// Host-interface commands.
constexpr uint8_t kCommandNull = 0;
constexpr uint8_t kCommandSelfTest = 0x42;

constexpr uint32_t kSelfTestPolls = 40;
constexpr uint32_t kSelfTestPollMs = 100;
constexpr uint32_t kResetWatchReads = 5;
constexpr uint32_t kResetWatchMs = 400;
constexpr uint32_t kClockWatchMs = 1000;

uint32_t _BrunTremixQrpRegister(KOR_ADAPTER_HANDLE handle, uint32_t offset) {
    return _KorTremixReadOr(_KorGetAdapterFromHandle(handle), offset, 0);
}

KOR_STATUS _BrunTremixCommand(BRUN_ADAPTER_NODE* node, uint8_t command) {
    return _KorTremixHostInterfaceCommand(_KorGetAdapterFromHandle(node->AdapterHandle), command);
}

const char* _BrunTremixStatusText(KOR_STATUS status) {
    const char* text = KorGetStatusCodeDescription(status);
    return text != nullptr ? text : "";
}

// The checks of a failed QRP test, in order; the code of the first that applies.
KOR_STATUS _BrunTremixQrpFailureCode(BRUN_ADAPTER_NODE* node, uint32_t* code) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    if ((_BrunTremixQrpRegister(handle, kRegPartFeatures) & kPartHasQrp) == 0) {
        *code = BRUN_QRP_ADAPTER_NOT_QRP;
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "_BrunTremixGetQrpStatus: QRP Fail - Setting BRUN_QRP_ADAPTER_NOT_QRP\n");
        return KOR_SUCCESS;
    }
    const uint32_t base = _BrunTremixQrpRegister(handle, kRegFirmwareSemaphore);
    if (((base >> kFirmwareModeShift) & kFirmwareModeMask) != kFirmwareModeManageability) {
        *code = BRUN_QRP_DISABLED;
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "_BrunTremixGetQrpStatus: QRP Fail - Setting BRUN_QRP_DISABLED\n");
        return KOR_SUCCESS;
    }
    for (uint32_t i = 0; i < kResetWatchReads; i++) {
        KorDelayMilliseconds(kResetWatchMs);
        const uint32_t now = _BrunTremixQrpRegister(handle, kRegFirmwareSemaphore);
        if (((now >> kResetCounterShift) & kResetCounterMask) != ((base >> kResetCounterShift) & kResetCounterMask)) {
            *code = BRUN_QRP_FW_RESET_LOOP;
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "_BrunTremixGetQrpStatus: QRP Fail - Setting BRUN_QRP_FW_RESET_LOOP\n");
            return KOR_SUCCESS;
        }
    }
    const uint32_t clock = _BrunTremixQrpRegister(handle, kRegFirmwareClock);
    KorDelayMilliseconds(kClockWatchMs);
    if (_BrunTremixQrpRegister(handle, kRegFirmwareClock) == clock) {
        *code = BRUN_QRP_FW_CLOCK_ERROR;
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "_BrunTremixGetQrpStatus: QRP Fail - Setting BRUN_QRP_FW_CLOCK_ERROR\n");
        return KOR_SUCCESS;
    }
    uint32_t result = 0;
    const KOR_STATUS status = _BrunTremixRunQrpSelfTest(node, &result);
    if (status != KOR_SUCCESS) {
        return status;
    }
    *code = result;
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "_BrunTremixGetQrpStatus: QRP Fail - Setting BIST result\n");
    return KOR_SUCCESS;
}

}  // namespace

bool _BrunTremixIsQrpDevice(uint16_t deviceId) { return deviceId == kQrpDevice; }

KOR_STATUS _BrunTremixTestFirmwareInterface(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_NOT_IMPLEMENTED;
    }
    // Nothing to test without the interface, or without a manageability firmware behind it
    // (FWSM shows no manageability mode: the module then sends no command at all).
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(node->AdapterHandle);
    if ((_BrunTremixQrpRegister(node->AdapterHandle, kRegHostInterfaceControl) & kHostInterfaceEnabled) == 0 ||
        context == nullptr || !context->Hw.mac.mng_subsystem_present) {
        return KOR_SUCCESS;
    }
    return _BrunTremixCommand(node, kCommandNull);
}

KOR_STATUS _BrunTremixRunQrpSelfTest(BRUN_ADAPTER_NODE* node, uint32_t* result) {
    if (node == nullptr || result == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    const uint32_t before = _BrunTremixQrpRegister(handle, kRegSelfTestResult);
    (void)KorWriteMacRegister32(handle, kRegSelfTestResult, before & ~kSelfTestResultMask);
    const KOR_STATUS status = _BrunTremixCommand(node, kCommandSelfTest);
    KorDebugPrint(BRUN_DEBUG_PROGRESS,
                  "_BrunTremixRunQrpSelfTest: _KorTremixHostInterfaceCommand returned 0x%08x - %s\n", status,
                  _BrunTremixStatusText(status));
    if (status != KOR_SUCCESS) {
        return status;
    }
    for (uint32_t poll = 0; poll < kSelfTestPolls; poll++) {
        KorDelayMilliseconds(kSelfTestPollMs);
        const uint32_t value = _BrunTremixQrpRegister(handle, kRegSelfTestResult) & kSelfTestResultMask;
        if (value != 0) {
            *result = value;
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "_BrunTremixRunQrpSelfTest: Result from self test 0x%04x\n", value);
            return KOR_SUCCESS;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _BrunTremixGetQrpFirmwareState(BRUN_ADAPTER_NODE* node, uint32_t* state) {
    if (node == nullptr || state == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *state = (_BrunTremixQrpRegister(node->AdapterHandle, kRegFirmwareSemaphore) >> kFirmwareStateShift) &
             kFirmwareStateMask;
    return KOR_SUCCESS;
}

KOR_STATUS _BrunTremixTestQrp(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (BrunIsTestSupported(node, (BRUN_TEST_ID)kTestManageability) == 0) {
        return KOR_NOT_IMPLEMENTED;
    }
    if ((_BrunTremixQrpRegister(node->AdapterHandle, kRegPartFeatures) & kPartHasQrp) == 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "QRP configured on a non-QRP skew!\n");
        return BRUN_TREMIX_STATUS_QRP_NOT_ON_ADAPTER;
    }
    const KOR_STATUS null = _BrunTremixCommand(node, kCommandNull);
    if (null != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Host Interface NULL command failed code %x - %s\n", null,
                      _BrunTremixStatusText(null));
        return BRUN_TREMIX_STATUS_QRP_SELF_DIAGNOSTIC_FAILED;
    }
    uint32_t result = 0;
    const KOR_STATUS status = _BrunTremixRunQrpSelfTest(node, &result);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (result == BRUN_TREMIX_QRP_BIST_PASS) {
        return KOR_SUCCESS;
    }
    KorDebugPrint(BRUN_DEBUG_ERROR, "QRP BIST returned 0x%x\n", result);
    return BRUN_TREMIX_STATUS_QRP_BIST_FAILED;
}

KOR_STATUS _BrunTremixGetQrpStatus(BRUN_ADAPTER_NODE* node, uint32_t* passed, uint32_t* code, uint32_t* state) {
    if (node == nullptr || passed == nullptr || code == nullptr || state == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *state = 0;
    const KOR_STATUS test = _BrunTremixTestQrp(node);
    if (test == KOR_NOT_IMPLEMENTED) {
        *passed = BRUN_QRP_NOT_OFFERED;
        *code = BRUN_QRP_ADAPTER_NOT_QRP;
        if (_BrunTremixIsQrpDevice(node->Device.DeviceId)) {
            *code = BRUN_QRP_WRONG_NVM_TYPE;
            KorDebugPrint(BRUN_DEBUG_PROGRESS,
                          "_BrunTremixGetQrpStatus: Qrp Not Implemented - Setting Code = BRUN_QRP_WRONG_NVM_TYPE\n");
            KorAdapter* adapter = _KorGetAdapterFromHandle(node->AdapterHandle);
            if (adapter != nullptr && _KorTremixIsNvmInFlash(adapter)) {
                *code = BRUN_QRP_DISABLED;
                KorDebugPrint(BRUN_DEBUG_PROGRESS,
                              "_BrunTremixGetQrpStatus: Qrp Not Implemented - Setting Code = BRUN_QRP_DISABLED\n");
            }
        }
        return KOR_NOT_IMPLEMENTED;
    }
    *code = 0;
    (void)_BrunTremixGetQrpFirmwareState(node, state);
    if (test == KOR_SUCCESS) {
        *passed = BRUN_QRP_PASSED;
        uint32_t result = 0;
        const KOR_STATUS status = _BrunTremixRunQrpSelfTest(node, &result);
        if (status == KOR_SUCCESS) {
            *code = result;
            KorDebugPrint(BRUN_DEBUG_PROGRESS, "_BrunTremixGetQrpStatus: QRP Pass - Setting BIST result\n");
            return KOR_SUCCESS;
        }
        const uint32_t manageability = _BrunTremixQrpRegister(node->AdapterHandle, kRegManageability);
        if ((manageability & kManageabilityLanBits) != kManageabilityLanBits) {
            *code = BRUN_QRP_LAN_CONNECTIVITY_ERROR;
            KorDebugPrint(BRUN_DEBUG_PROGRESS,
                          "_BrunTremixGetQrpStatus: QRP Pass - Setting BRUN_QRP_LAN_CONNECTIVITY_ERROR\n");
        } else if ((manageability & kManageabilityFilterBits) != kManageabilityFilterBits) {
            *code = BRUN_QRP_PACKET_TYPE_FILTERS_ERROR;
            KorDebugPrint(BRUN_DEBUG_PROGRESS,
                          "_BrunTremixGetQrpStatus: QRP Pass - Setting BRUN_QRP_PACKET_TYPE_FILTERS_ERROR\n");
        }
        return status;
    }
    *passed = BRUN_QRP_FAILED;
    return _BrunTremixQrpFailureCode(node, code);
}
