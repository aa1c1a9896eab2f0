// Transmit balancing (bit 0x10 of the first value word of a PFA TLV) and the S-IOV mode (two
// NVM feature-configuration records) of the 100-gigabit family. A change is refused while
// an NVM update waits for activation, and takes effect after a reboot.
#include <cstring>

#include "families/vexa/orva_vexa_features.h"
#include "kor_ops_logic.h"
#include "log/orva_log.h"
#include "pfa/orva_pfa.h"
#include "families/vexa/orva_vexa.h"

namespace {

constexpr uint16_t ORVA_FEATURE_RECORD_SIZE = 6;
constexpr uint16_t ORVA_FEATURE_VALUE_ENABLED = 1;
constexpr uint16_t ORVA_FEATURE_VALUE_DISABLED = 2;

// An NVM feature-configuration record as the firmware reads and writes it.
struct ORVA_FEATURE_RECORD {
    uint16_t Id;
    uint16_t Reserved;
    uint16_t Value;
};
static_assert(sizeof(ORVA_FEATURE_RECORD) == ORVA_FEATURE_RECORD_SIZE, "6-byte feature record");

// Pending check, validation, switch and commit, in that order; the first failure is logged
// under its step's name and returned.
ORVA_STATUS _OrvaRunSetSteps(ORVA_DEVICE* device, uint32_t state, ORVA_STATUS (*validate)(ORVA_DEVICE*, uint32_t),
                             const char* validateStep, ORVA_STATUS (*change)(ORVA_DEVICE*, uint32_t),
                             const char* changeStep) {
    if (device == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    ORVA_STATUS status = _OrvaVexaCheckNoPendingUpdate(device);
    if (status != ORVA_SUCCESS) {
        return status;
    }
    status = validate(device, state);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, validateStep, status);
        return status;
    }
    status = change(device, state);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, changeStep, status);
        return status;
    }
    status = _OrvaVexaCommitShadowRam(device);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "_OrvaVexaCommitShadowRam status", status);
    }
    return status;
}

// The value of one S-IOV record: 0, 18 (read failed) or 4 (neither 1 nor 2).
ORVA_STATUS _OrvaReadSiovRecord(KOR_ADAPTER_HANDLE handle, uint16_t id, uint16_t* value) {
    ORVA_FEATURE_RECORD record = {};
    uint32_t count = 0;
    const KOR_STATUS status = KorReadNvmFeatureConfig(handle, id, &record, ORVA_FEATURE_RECORD_SIZE, &count);
    if (status != KOR_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "KorReadNvmFeatureConfig status", status);
        return ORVA_DEVICE_ACCESS_FAILED;
    }
    if (count == 0 || (record.Value != ORVA_FEATURE_VALUE_ENABLED && record.Value != ORVA_FEATURE_VALUE_DISABLED)) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "Unexpected S-IOV feature value", record.Value);
        return ORVA_INVALID_IMAGE;
    }
    *value = record.Value;
    return ORVA_SUCCESS;
}

KOR_STATUS _OrvaWriteSiovRecord(KOR_ADAPTER_HANDLE handle, uint16_t id, uint16_t value) {
    const ORVA_FEATURE_RECORD record = {id, 0, value};
    const KOR_STATUS status = KorWriteNvmFeatureConfig(handle, &record, ORVA_FEATURE_RECORD_SIZE, 1);
    if (status != KOR_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "KorWriteNvmFeatureConfig status", status);
    }
    return status;
}

}  // namespace

// ---- Transmit balancing ------------------------------------------------------------------

ORVA_STATUS _OrvaVexaGetTxbalancing(ORVA_DEVICE* device) {
    if (device == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    if (!_OrvaIsCapabilitySet(device, ORVA_CAPABILITY_TX_SCHED_COMPAT_MODE)) {
        ORVA_LOG_MESSAGE(ORVA_SOURCE_VEXA, "VEXA_AQC_CAPS_TX_SCHED_TOPO_COMP_MODE not supported.");
        return ORVA_FEATURE_NOT_SUPPORTED;
    }
    uint16_t pfa = 0;
    ORVA_STATUS status = _OrvaGetPfaOffset(device, &pfa);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "_OrvaGetPfaOffset status", status);
        return status;
    }
    uint16_t word = 0;
    uint16_t length = 1;
    status = _OrvaReadTlv(device, pfa, ORVA_TLV_TX_BALANCING, &word, &length);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "_OrvaReadTlv status", status);
        device->TxBalancingState = ORVA_FEATURE_UNKNOWN;
        return status == ORVA_TLV_NOT_FOUND ? ORVA_FEATURE_NOT_SUPPORTED : status;
    }
    device->TxBalancingState =
        (word & ORVA_TX_BALANCING_ENABLED_BIT) != 0 ? ORVA_FEATURE_ENABLED : ORVA_FEATURE_DISABLED;
    return ORVA_SUCCESS;
}

ORVA_STATUS _OrvaVexaModifyTxbalancingTlv(ORVA_DEVICE* device, uint16_t value) {
    if (device == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    uint16_t pfa = 0;
    ORVA_STATUS status = _OrvaGetPfaOffset(device, &pfa);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "_OrvaGetPfaOffset status", status);
        return status;
    }
    uint16_t length = 0;
    status = _OrvaReadTlv(device, pfa, ORVA_TLV_TX_BALANCING, nullptr, &length);
    uint16_t* words = nullptr;
    if (status == ORVA_SUCCESS && length == 0) {
        status = ORVA_TLV_TOO_SHORT;  // no value word to hold the bit
    }
    if (status == ORVA_SUCCESS) {
        words = (uint16_t*)KOR_ALLOCATE(length * sizeof(uint16_t));
        if (words == nullptr) {
            ORVA_LOG_MESSAGE(ORVA_SOURCE_VEXA, "KorAllocateMemory returns NULL");
            return ORVA_NO_MEMORY;
        }
        status = _OrvaReadTlv(device, pfa, ORVA_TLV_TX_BALANCING, words, &length);
    }
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "_OrvaReadTlv status", status);
    } else {
        words[0] = (uint16_t)((words[0] & ~ORVA_TX_BALANCING_ENABLED_BIT) | (value & ORVA_TX_BALANCING_ENABLED_BIT));
        status = _OrvaModifyTlv(device, pfa, ORVA_TLV_TX_BALANCING, words, length);
        if (status != ORVA_SUCCESS) {
            ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "_OrvaModifyTlv status", status);
        }
    }
    KOR_FREE(words);
    if (status != ORVA_SUCCESS) {
        device->TxBalancingState = ORVA_FEATURE_UNKNOWN;
        return status == ORVA_TLV_NOT_FOUND ? ORVA_FEATURE_NOT_SUPPORTED : status;
    }
    return ORVA_SUCCESS;
}

ORVA_STATUS _OrvaVexaValidateTxbalancingRequest(ORVA_DEVICE* device, uint32_t state) {
    if (device == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    if (!_OrvaIsCapabilitySet(device, ORVA_CAPABILITY_TX_SCHED_COMPAT_MODE)) {
        ORVA_LOG_MESSAGE(ORVA_SOURCE_VEXA, "VEXA_AQC_CAPS_TX_SCHED_TOPO_COMP_MODE not supported.");
        return ORVA_FEATURE_NOT_SUPPORTED;
    }
    const ORVA_STATUS status = _OrvaVexaGetTxbalancing(device);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "_OrvaVexaGetTxbalancing status", status);
        return status;
    }
    return device->TxBalancingState == state ? ORVA_SAME_SETTING : ORVA_SUCCESS;
}

ORVA_STATUS _OrvaVexaSwitchTxbalancingInDevice(ORVA_DEVICE* device, uint32_t state) {
    if (device == nullptr || (state != ORVA_FEATURE_ENABLED && state != ORVA_FEATURE_DISABLED)) {
        return ORVA_INVALID_PARAMETER;
    }
    const ORVA_STATUS status =
        _OrvaVexaModifyTxbalancingTlv(device, state == ORVA_FEATURE_ENABLED ? ORVA_TX_BALANCING_ENABLED_BIT : 0);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "_OrvaVexaModifyTxbalancingTlv status", status);
        return status;
    }
    device->TxBalancingState = state;
    return ORVA_SUCCESS;
}

ORVA_STATUS _OrvaVexaSetTxbalancing(ORVA_DEVICE* device, uint32_t state) {
    return _OrvaRunSetSteps(device, state, _OrvaVexaValidateTxbalancingRequest,
                            "_OrvaVexaValidateTxbalancingRequest status", _OrvaVexaSwitchTxbalancingInDevice,
                            "_OrvaVexaSwitchTxbalancingInDevice status");
}

// ---- S-IOV mode -----------------------------------------------------------------------------

ORVA_STATUS _OrvaVexaGetSiovMode(ORVA_DEVICE* device) {
    if (device == nullptr || device->PrimaryAdapter == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    KOR_ADAPTER_HANDLE handle = OrvaGetPrimaryAdapterHandle(device);
    if (handle == nullptr) {
        return ORVA_ADAPTER_ACCESS_FAILED;
    }
    uint16_t first = 0;
    uint16_t second = 0;
    ORVA_STATUS status = _OrvaReadSiovRecord(handle, ORVA_FEATURE_ID_SIOV_FIRST, &first);
    if (status == ORVA_SUCCESS) {
        status = _OrvaReadSiovRecord(handle, ORVA_FEATURE_ID_SIOV_SECOND, &second);
    }
    if (status != ORVA_SUCCESS) {
        return status;
    }
    device->SiovState = ORVA_FEATURE_DISABLED;
    if (first != second) {
        return ORVA_INCONSISTENT_NVM;
    }
    if (first == ORVA_FEATURE_VALUE_ENABLED) {
        device->SiovState = ORVA_FEATURE_ENABLED;
    }
    return ORVA_SUCCESS;
}

ORVA_STATUS _OrvaVexaValidateSiovRequest(ORVA_DEVICE* device, uint32_t state) {
    if (device == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    const ORVA_STATUS status = _OrvaVexaGetSiovMode(device);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "_OrvaVexaGetSiovMode status", status);
        return status;
    }
    return device->SiovState == state ? ORVA_SAME_SETTING : ORVA_SUCCESS;
}

ORVA_STATUS _OrvaVexaSwitchSiovInDevice(ORVA_DEVICE* device, uint32_t state) {
    if (device == nullptr || device->PrimaryAdapter == nullptr ||
        (state != ORVA_FEATURE_ENABLED && state != ORVA_FEATURE_DISABLED)) {
        return ORVA_INVALID_PARAMETER;
    }
    KOR_ADAPTER_HANDLE handle = OrvaGetPrimaryAdapterHandle(device);
    if (handle == nullptr) {
        return ORVA_ADAPTER_ACCESS_FAILED;
    }
    // What the first record holds now, to put back should the second write fail.
    uint16_t previous = 0;
    const ORVA_STATUS read = _OrvaReadSiovRecord(handle, ORVA_FEATURE_ID_SIOV_FIRST, &previous);
    if (read != ORVA_SUCCESS) {
        return read;
    }
    const auto value = (uint16_t)state;
    if (_OrvaWriteSiovRecord(handle, ORVA_FEATURE_ID_SIOV_FIRST, value) != KOR_SUCCESS) {
        return ORVA_INVALID_IMAGE;
    }
    if (_OrvaWriteSiovRecord(handle, ORVA_FEATURE_ID_SIOV_SECOND, value) != KOR_SUCCESS) {
        if (_OrvaWriteSiovRecord(handle, ORVA_FEATURE_ID_SIOV_FIRST, previous) != KOR_SUCCESS) {
            ORVA_LOG_MESSAGE(ORVA_SOURCE_VEXA, "The first S-IOV record could not be restored.");
        }
        return ORVA_INVALID_IMAGE;
    }
    device->SiovState = state;
    return ORVA_SUCCESS;
}

ORVA_STATUS _OrvaVexaSetSiovMode(ORVA_DEVICE* device, uint32_t state) {
    return _OrvaRunSetSteps(device, state, _OrvaVexaValidateSiovRequest, "_OrvaVexaValidateSiovRequest status",
                            _OrvaVexaSwitchSiovInDevice, "_OrvaVexaSwitchSiovInDevice status");
}
