// The per-cage maximum power of the 100-gigabit family: which module cages the link
// topology has and their part numbers, the board's power limit in the active NVM bank, the
// cage power override TLV of the PFA, and the change of one cage's maximum. Power values
// are half watts. The cage index is checked against the override TLV's length before any
// word of it is read or written.
#include <cstring>

#include "families/vexa/orva_vexa_features.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "log/orva_log.h"
#include "pfa/orva_pfa.h"
#include "families/vexa/orva_vexa.h"

namespace {

constexpr uint8_t ORVA_TOPOLOGY_NODE_CAGE = 6;
constexpr uint32_t ORVA_SR_CONTROL_WORD = 0x00;
constexpr uint16_t ORVA_SR_NVM_BANK_BIT = 0x20;
constexpr uint32_t ORVA_SR_NVM_BANK_SIZE_WORD = 0x43;
constexpr uint32_t ORVA_BANK_SECTOR_BYTES = 4096;
constexpr uint32_t ORVA_SR_BOARD_POINTER_WORD = 0x0F;
constexpr uint32_t ORVA_BOARD_POWER_LIMIT_WORD = 0x0D;  // in the board area
constexpr uint16_t ORVA_OVERRIDE_VALUE_MASK = 0x00FF;
constexpr uint16_t ORVA_OVERRIDE_FLAG = 0x0100;
constexpr int ORVA_MAX_WHOLE_WATTS = 32766;
// Minimum power of a cage by the part number of its topology node (half watts).
constexpr uint16_t ORVA_MIN_POWER_LOW = 2;   // part numbers 17 and 18
constexpr uint16_t ORVA_MIN_POWER_HIGH = 3;  // part numbers 19 and 20

KOR_DEVICE_LOCATION _OrvaPowerLocation(ORVA_DEVICE* device) {
    KOR_DEVICE_LOCATION l = {};
    OrvaGetPciLocation(device, 0, &l);
    return l;
}

ORVA_STATUS _OrvaVexaDetermineCageAvailability(ORVA_DEVICE* device) {
    KOR_ADAPTER_HANDLE handle = OrvaGetPrimaryAdapterHandle(device);
    if (handle == nullptr) {
        return ORVA_ADAPTER_ACCESS_FAILED;
    }
    for (uint32_t c = 0; c < ORVA_CAGE_COUNT; c++) {
        uint8_t part = 0;
        device->Cages[c].Present =
            KorGetTopologyHandle(handle, ORVA_TOPOLOGY_NODE_CAGE, (uint8_t)c, 0, 0, &part) == KOR_SUCCESS ? 1 : 0;
    }
    return ORVA_SUCCESS;
}

ORVA_STATUS _OrvaVexaDetermineNumberOfCages(ORVA_DEVICE* device, uint32_t* count) {
    *count = 0;
    for (const ORVA_CAGE_POWER& cage : device->Cages) {
        *count += cage.Present != 0 ? 1 : 0;
    }
    if (*count == 0) {
        const KOR_DEVICE_LOCATION l = _OrvaPowerLocation(device);
        OrvaDebugPrint(ORVA_LOG_PROGRESS, "No cage available for [%02u:%03u].\n", l.Segment, l.Bus);
        return ORVA_FEATURE_NOT_SUPPORTED;
    }
    return ORVA_SUCCESS;
}

ORVA_STATUS _OrvaVexaDetermineCagePartNumber(ORVA_DEVICE* device) {
    KOR_ADAPTER_HANDLE handle = OrvaGetPrimaryAdapterHandle(device);
    for (uint32_t c = 0; c < ORVA_CAGE_COUNT; c++) {
        if (device->Cages[c].Present == 0) {
            continue;
        }
        uint8_t part = 0;
        const KOR_STATUS status = KorGetTopologyHandle(handle, ORVA_TOPOLOGY_NODE_CAGE, (uint8_t)c, 0, 0, &part);
        if (status != KOR_SUCCESS) {
            ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "KorGetTopologyHandle status", status);
            return ORVA_DEVICE_ACCESS_FAILED;
        }
        device->Cages[c].PartNumber = part;
    }
    return ORVA_SUCCESS;
}

ORVA_STATUS _OrvaVexaGetBoardMaxPowerLimit(ORVA_DEVICE* device) {
    uint16_t word = 0;
    ORVA_STATUS status = _OrvaReadShadowram16(device, ORVA_SR_BOARD_POINTER_WORD, &word);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "_OrvaReadShadowram16 status", status);
        return status;
    }
    uint32_t pointer = word;
    status = _OrvaValidateNvmPointer(&pointer);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "_OrvaValidateNvmPointer status", status);
        return status;
    }
    uint16_t limit = 0;
    status = _OrvaVexaReadNvmBank16(device, pointer + ORVA_BOARD_POWER_LIMIT_WORD, &limit);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "_OrvaVexaReadNvmBank16 status", status);
        return status;
    }
    device->BoardMaxPowerLimit = (uint16_t)(limit >> 8);
    return ORVA_SUCCESS;
}

ORVA_STATUS _OrvaVexaGetMinPower(ORVA_DEVICE* device) {
    bool low = false;
    bool high = false;
    ORVA_STATUS result = ORVA_SUCCESS;
    const KOR_DEVICE_LOCATION l = _OrvaPowerLocation(device);
    for (uint32_t c = 0; c < ORVA_CAGE_COUNT; c++) {
        ORVA_CAGE_POWER& cage = device->Cages[c];
        if (cage.Present == 0) {
            continue;
        }
        if (cage.PartNumber == 19 || cage.PartNumber == 20) {
            cage.Minimum = ORVA_MIN_POWER_HIGH;
            high = true;
        } else if (cage.PartNumber == 17 || cage.PartNumber == 18) {
            cage.Minimum = ORVA_MIN_POWER_LOW;
            low = true;
        } else {
            OrvaDebugPrint(ORVA_LOG_PROGRESS, "Incorrect part number (0x%X) for cage 0x%X of [%02u:%03u].\n",
                           cage.PartNumber, c, l.Segment, l.Bus);
            result = ORVA_INCONSISTENT_NVM;
        }
    }
    if (low && high) {
        // Cages of both kinds on one board: each may hold the larger module.
        for (ORVA_CAGE_POWER& cage : device->Cages) {
            if (cage.Present != 0) {
                cage.Minimum = ORVA_MIN_POWER_HIGH;
            }
        }
    }
    return result;
}

// The PFA's start: 0 or the read's status.
ORVA_STATUS _OrvaReadPfaStart(ORVA_DEVICE* device, uint16_t* pfa) {
    const ORVA_STATUS status = _OrvaGetPfaOffset(device, pfa);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "_OrvaGetPfaOffset status", status);
    }
    return status;
}

// The override TLV's words into a buffer the caller frees: 0, 13, 26 when the TLV is absent
// or empty, or a read status.
ORVA_STATUS _OrvaReadCagePowerTlv(ORVA_DEVICE* device, uint16_t pfa, uint16_t** words, uint16_t* length) {
    *words = nullptr;
    ORVA_STATUS status = _OrvaReadTlv(device, pfa, ORVA_TLV_CAGE_POWER_OVERRIDE, nullptr, length);
    if (status == ORVA_SUCCESS && *length == 0) {
        status = ORVA_TLV_TOO_SHORT;
    }
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "_OrvaReadTlv status", status);
        return ORVA_FEATURE_NOT_SUPPORTED;
    }
    *words = (uint16_t*)KOR_ALLOCATE(*length * sizeof(uint16_t));
    if (*words == nullptr) {
        ORVA_LOG_MESSAGE(ORVA_SOURCE_VEXA, "KorAllocateMemory returns NULL");
        return ORVA_NO_MEMORY;
    }
    status = _OrvaReadTlv(device, pfa, ORVA_TLV_CAGE_POWER_OVERRIDE, *words, length);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "_OrvaReadTlv status", status);
        KOR_FREE(*words);
        *words = nullptr;
        return status == ORVA_TLV_NOT_FOUND ? ORVA_FEATURE_NOT_SUPPORTED : status;
    }
    return ORVA_SUCCESS;
}

ORVA_STATUS _OrvaVexaGetCurrentMaxPower(ORVA_DEVICE* device) {
    uint16_t pfa = 0;
    uint16_t* words = nullptr;
    uint16_t length = 0;
    ORVA_STATUS status = _OrvaReadPfaStart(device, &pfa);
    if (status == ORVA_SUCCESS) {
        status = _OrvaReadCagePowerTlv(device, pfa, &words, &length);
    }
    if (status != ORVA_SUCCESS) {
        return status;
    }
    for (uint32_t c = 0; c < ORVA_CAGE_COUNT; c++) {
        if (device->Cages[c].Present == 0) {
            continue;
        }
        if (c >= length) {
            // The TLV has no word for this cage: nothing is set for it.
            OrvaDebugPrint(ORVA_LOG_PROGRESS, "No power override word for cage 0x%X.\n", c);
            device->Cages[c].CurrentMaximum = 0;
            continue;
        }
        device->Cages[c].CurrentMaximum = (uint16_t)(words[c] & ORVA_OVERRIDE_VALUE_MASK);
    }
    KOR_FREE(words);
    return ORVA_SUCCESS;
}

ORVA_STATUS _OrvaVexaGetMaxAvailablePower(ORVA_DEVICE* device, uint32_t cages) {
    ORVA_STATUS result = ORVA_SUCCESS;
    const KOR_DEVICE_LOCATION l = _OrvaPowerLocation(device);
    const uint32_t limit = device->BoardMaxPowerLimit;
    for (uint32_t c = 0; c < ORVA_CAGE_COUNT; c++) {
        ORVA_CAGE_POWER& cage = device->Cages[c];
        if (cage.Present == 0) {
            continue;
        }
        // What the board gives this cage when every other cage takes its minimum.
        const uint32_t others = (cages - 1) * cage.Minimum;
        if (limit >= others) {
            cage.MaximumAllowed = (uint16_t)(limit - others);
        } else {
            OrvaDebugPrint(ORVA_LOG_PROGRESS, "Incorrect Board Max Power Limit (0x%X) for cage 0x%X of [%02u:%03u].\n",
                           limit, c, l.Segment, l.Bus);
            result = ORVA_INCONSISTENT_NVM;
        }
    }
    return result;
}

ORVA_STATUS _OrvaVexaVerifyMaxPowerValue(const ORVA_CAGE_POWER& cage, uint16_t value) {
    if (value < cage.Minimum) {
        OrvaDebugPrint(ORVA_LOG_PROGRESS, "Requested max power value is too low.\n");
        return ORVA_VALUE_OUT_OF_RANGE;
    }
    if (value > cage.MaximumAllowed) {
        OrvaDebugPrint(ORVA_LOG_PROGRESS, "Requested max power value is too high.\n");
        return ORVA_VALUE_OUT_OF_RANGE;
    }
    return ORVA_SUCCESS;
}

ORVA_STATUS _OrvaVexaModifyCagePowerOverrideTlv(ORVA_DEVICE* device, uint8_t cage, uint16_t value) {
    uint16_t pfa = 0;
    uint16_t* words = nullptr;
    uint16_t length = 0;
    ORVA_STATUS status = _OrvaReadPfaStart(device, &pfa);
    if (status != ORVA_SUCCESS) {
        return status;
    }
    status = _OrvaReadCagePowerTlv(device, pfa, &words, &length);
    if (status != ORVA_SUCCESS) {
        return status == ORVA_NO_MEMORY ? status : ORVA_FEATURE_NOT_SUPPORTED;  // nothing to change
    }
    if (cage >= length) {
        // The TLV holds no word for this cage: nothing is written.
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "Cage index beyond the power override TLV", cage);
        KOR_FREE(words);
        return ORVA_FEATURE_NOT_SUPPORTED;
    }
    words[cage] =
        (uint16_t)((words[cage] & ~ORVA_OVERRIDE_VALUE_MASK) | (value & ORVA_OVERRIDE_VALUE_MASK) | ORVA_OVERRIDE_FLAG);
    status = _OrvaModifyTlv(device, pfa, ORVA_TLV_CAGE_POWER_OVERRIDE, words, length);
    KOR_FREE(words);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "_OrvaModifyTlv status", status);
        return ORVA_FEATURE_NOT_SUPPORTED;
    }
    return ORVA_SUCCESS;
}

}  // namespace

ORVA_STATUS _OrvaVexaReadNvmBank16(ORVA_DEVICE* device, uint32_t word, uint16_t* value) {
    KOR_ADAPTER_HANDLE handle = OrvaGetPrimaryAdapterHandle(device);
    if (handle == nullptr || value == nullptr) {
        return ORVA_ADAPTER_ACCESS_FAILED;
    }
    uint16_t control = 0;
    KOR_STATUS status = KorReadEeprom16(handle, ORVA_SR_CONTROL_WORD, &control);
    uint32_t bank = 0;
    if (status == KOR_SUCCESS && (control & ORVA_SR_NVM_BANK_BIT) != 0) {
        uint16_t sectors = 0;
        status = KorReadEeprom16(handle, ORVA_SR_NVM_BANK_SIZE_WORD, &sectors);
        bank = (uint32_t)sectors * ORVA_BANK_SECTOR_BYTES;
    }
    if (status != KOR_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "KorReadEeprom16 status", status);
        return ORVA_ADAPTER_ACCESS_FAILED;
    }
    status = KorReadFlash16(handle, bank + 2 * word, value);
    if (status != KOR_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "KorReadFlash16 status", status);
        return ORVA_ADAPTER_ACCESS_FAILED;
    }
    return ORVA_SUCCESS;
}

ORVA_STATUS _OrvaVexaTranslateMaxPowerValueToUint(const char* text, uint16_t* halfWatts) {
    if (text == nullptr || halfWatts == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    int whole = -1;
    int fraction = 0;
    const int read = KorScanFormattedString(text, "%d.%d", &whole, &fraction);
    if (read < 1) {
        ORVA_LOG_MESSAGE(ORVA_SOURCE_VEXA, "KorScanFormattedString error");
        return ORVA_INVALID_PARAMETER;
    }
    if (read < 2) {
        fraction = 0;
    }
    if ((fraction != 0 && fraction != 5) || whole < 0 || whole > ORVA_MAX_WHOLE_WATTS) {
        return ORVA_INVALID_PARAMETER;
    }
    *halfWatts = (uint16_t)(whole * 2 + (fraction == 5 ? 1 : 0));
    return ORVA_SUCCESS;
}

ORVA_STATUS _OrvaVexaGetMaxPowerData(ORVA_DEVICE* device) {
    if (device == nullptr) {
        return ORVA_INVALID_PARAMETER;
    }
    memset(device->Cages, 0, sizeof device->Cages);
    device->BoardMaxPowerLimit = 0;
    uint32_t cages = 0;
    ORVA_STATUS status = _OrvaVexaDetermineCageAvailability(device);
    const char* step = "_OrvaVexaDetermineCageAvailability status";
    if (status == ORVA_SUCCESS) {
        status = _OrvaVexaDetermineNumberOfCages(device, &cages);
        step = "_OrvaVexaDetermineNumberOfCages status";
    }
    if (status == ORVA_SUCCESS) {
        status = _OrvaVexaDetermineCagePartNumber(device);
        step = "_OrvaVexaDetermineCagePartNumber status";
    }
    if (status == ORVA_SUCCESS) {
        status = _OrvaVexaGetBoardMaxPowerLimit(device);
        step = "_OrvaVexaGetBoardMaxPowerLimit status";
    }
    if (status == ORVA_SUCCESS) {
        status = _OrvaVexaGetMinPower(device);
        step = "_OrvaVexaGetMinPower status";
    }
    if (status == ORVA_SUCCESS) {
        status = _OrvaVexaGetCurrentMaxPower(device);
        step = "_OrvaVexaGetCurrentMaxPower status";
    }
    if (status == ORVA_SUCCESS) {
        status = _OrvaVexaGetMaxAvailablePower(device, cages);
        step = "_OrvaVexaGetMaxAvailablePower status";
    }
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, step, status);
    }
    return status;
}

ORVA_STATUS _OrvaVexaSetMaxPower(ORVA_DEVICE* device, const char* value, uint8_t cage) {
    if (device == nullptr || value == nullptr || cage >= ORVA_CAGE_COUNT) {
        return ORVA_INVALID_PARAMETER;
    }
    const KOR_DEVICE_LOCATION l = _OrvaPowerLocation(device);
    uint16_t halfWatts = 0;
    ORVA_STATUS status = _OrvaVexaTranslateMaxPowerValueToUint(value, &halfWatts);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "_OrvaVexaTranslatePowerValueToUint status", status);
        OrvaDebugPrint(ORVA_LOG_PROGRESS,
                       "Cannot convert a value (%s) of requested max power value for cage %d of [%02u:%03u] to UINT.\n",
                       value, cage + 1, l.Segment, l.Bus);
        return ORVA_INVALID_PARAMETER;
    }
    status = _OrvaVexaVerifyMaxPowerValue(device->Cages[cage], halfWatts);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "_OrvaVexaVerifyMaxPowerValue status", status);
        OrvaDebugPrint(ORVA_LOG_PROGRESS,
                       "Incorrect value (%s) of requested max power value for cage %d of [%02u:%03u].\n", value,
                       cage + 1, l.Segment, l.Bus);
        return status;
    }
    status = _OrvaVexaModifyCagePowerOverrideTlv(device, cage, halfWatts);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "_OrvaVexaModifyCagePowerOverrideTlv status", status);
        return status;
    }
    status = _OrvaVexaCommitShadowRam(device);
    if (status != ORVA_SUCCESS) {
        ORVA_LOG_STATUS(ORVA_SOURCE_VEXA, "_OrvaVexaCommitShadowRam status", status);
        return status;
    }
    device->Cages[cage].CurrentMaximum = halfWatts;
    return ORVA_SUCCESS;
}
