// The diagnostic operations of Tqk and Vqh that neither program calls: the firmware log and
// debug dump, the clock generation unit, the GNSS receiver, the SPDM certificates, the
// alternate-RAM MAC address, the raw capability query and the firmware-lockdown queries.
// The records below are what the callers of these operations pass.
#pragma once

#include <cstdint>

#include "parvox_i.h"

// ---- Firmware log and debug dump ----------------------------------------------------------------
constexpr uint32_t KOR_PARVOX_FWLOG_METHOD_EVENTS = 0;
constexpr uint32_t KOR_PARVOX_FWLOG_METHOD_POLLING = 1;
constexpr uint32_t KOR_PARVOX_FWLOG_MODULES = 32;
constexpr uint32_t KOR_PARVOX_FWLOG_LEVEL_UNCHANGED = 255;  // set: leave as is; get: not reported
// The highest debug-dump cluster type a caller may name.
constexpr uint32_t KOR_PARVOX_DUMP_CLUSTER_TYPE_MAX = 17;

struct KOR_PARVOX_FWLOG_CONFIGURATION {
    uint32_t AcquisitionMethod;
    uint32_t EventSelector;
    uint32_t LogResolution;
    uint32_t ModuleLevels[KOR_PARVOX_FWLOG_MODULES];
    uint32_t ModuleCount;
    uint8_t UartOutput;
};

KOR_STATUS _KorTqkIsFwDebugDumpClusterAvailable(KOR_ADAPTER_HANDLE handle, uint32_t clusterType, uint8_t* available);
KOR_STATUS _KorTqkInitializeFwDebugDump(KOR_ADAPTER_HANDLE handle, uint32_t clusterType);
KOR_STATUS _KorTqkAcquireFwDebugDump(KOR_ADAPTER_HANDLE handle, void* buffer, uint32_t* size, uint8_t* moreData,
                                     uint16_t* nextTable, uint32_t* nextIndex);
KOR_STATUS _KorTqkAcquireFullFwDebugDump(KOR_ADAPTER_HANDLE handle, void* buffer, uint32_t* size, uint8_t* moreData,
                                         uint16_t* clusterId, uint16_t* tableId, uint32_t* index);
KOR_STATUS _KorParvoxSetFwLogConfiguration(KOR_ADAPTER_HANDLE handle, const KOR_PARVOX_FWLOG_CONFIGURATION* config);
KOR_STATUS _KorParvoxGetFwLogConfiguration(KOR_ADAPTER_HANDLE handle, KOR_PARVOX_FWLOG_CONFIGURATION* config);
KOR_STATUS _KorParvoxStartFwLogAcquisition(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorParvoxAcquireFwLogs(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint16_t* size);
KOR_STATUS _KorParvoxStopFwLogAcquisition(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorParvoxResetFwLog(KOR_ADAPTER_HANDLE handle);

// ---- Clock generation unit ------------------------------------------------------------------
constexpr uint32_t KOR_PARVOX_CGU_ABILITIES_SIZE = 21;
constexpr uint8_t KOR_PARVOX_CGU_NOT_REPORTED = 255;

struct KOR_PARVOX_CGU_INFO {
    uint32_t Id;
    uint32_t ConfigVersion;  // byte-swapped from the firmware's answer
    uint32_t FirmwareVersion;
};

struct KOR_PARVOX_CGU_INPUT_CONFIG {
    uint16_t Status;             // answer bytes 1-2; the low byte: 0 valid, 30 invalid, else validating
    uint8_t Flags3[4];           // answer byte 3 bits 0, 2, 3, 7
    uint64_t FrequencyAndPhase;  // answer bytes 4-11
    uint8_t Flags12[2];          // answer byte 12 bits 5, 6
};

struct KOR_PARVOX_CGU_OUTPUT_CONFIG {
    uint8_t Flags[3];  // bits 0-2 of the first answer byte
    uint8_t Source;    // bits 4:0 of the second
    uint8_t Value;     // bits 7:5 of the second
    uint32_t Frequency;
    uint32_t PhaseDelay;
};

struct KOR_PARVOX_DPLL_STATUS {
    uint8_t StateFlags[7];        // bits 0-6 of the DPLL state byte
    uint8_t ConfigFlags[5];       // bits 0, 1, 2, 5, 7 of the configuration word
    uint8_t Reference;            // bits 12:8
    uint8_t Mode;                 // bits 15:13, 255 from 0xA000 on
    int32_t PhaseOffsetLow;       // the low 32 bits of the phase offset / 100000
    int32_t PhaseOffsetFraction;  // the offset / 100, modulo 1000
    uint8_t EecMode;              // 10 -> 0, 11 -> 1, 15 -> 2, else 255
};

KOR_STATUS _KorTqkIsCguConfigSupported(KOR_ADAPTER_HANDLE handle, uint8_t* supported);
KOR_STATUS _KorTqkGetPhyRecoveredClockOutput(KOR_ADAPTER_HANDLE handle, uint32_t pin, uint8_t* enabled);
KOR_STATUS _KorTqkSetPhyRecoveredClockOutput(KOR_ADAPTER_HANDLE handle, uint32_t pin, uint32_t enable);
KOR_STATUS _KorTqkGetCguAbilities(KOR_ADAPTER_HANDLE handle, uint8_t* abilities);
KOR_STATUS _KorTqkGetCguInfo(KOR_ADAPTER_HANDLE handle, KOR_PARVOX_CGU_INFO* info);
KOR_STATUS _KorTqkGetCguInputConfig(KOR_ADAPTER_HANDLE handle, uint32_t input, KOR_PARVOX_CGU_INPUT_CONFIG* config);
KOR_STATUS _KorTqkSetCguInputConfig(KOR_ADAPTER_HANDLE handle, uint32_t input,
                                    const KOR_PARVOX_CGU_INPUT_CONFIG* config);
KOR_STATUS _KorTqkGetCguOutputConfig(KOR_ADAPTER_HANDLE handle, uint32_t output, KOR_PARVOX_CGU_OUTPUT_CONFIG* config);
KOR_STATUS _KorTqkSetCguOutputConfigEx(KOR_ADAPTER_HANDLE handle, uint32_t output,
                                       const KOR_PARVOX_CGU_OUTPUT_CONFIG* config, uint8_t flags);
KOR_STATUS _KorTqkSetCguOutputConfig(KOR_ADAPTER_HANDLE handle, uint32_t output,
                                     const KOR_PARVOX_CGU_OUTPUT_CONFIG* config);
KOR_STATUS _KorTqkGetCguReferencePriority(KOR_ADAPTER_HANDLE handle, uint32_t dpll, uint32_t reference,
                                          uint8_t* priority);
KOR_STATUS _KorTqkSetCguReferencePriority(KOR_ADAPTER_HANDLE handle, uint32_t dpll, uint32_t reference,
                                          uint32_t priority);
KOR_STATUS _KorTqkGetCguDpllStatus(KOR_ADAPTER_HANDLE handle, uint32_t dpll, KOR_PARVOX_DPLL_STATUS* status);
KOR_STATUS _KorTqkGetCguInputName(KOR_ADAPTER_HANDLE handle, uint32_t input, uint8_t size, char* buffer);
// The DPLL status record of one answer (exposed for its arithmetic).
void _KorTqkFillDpllStatus(uint8_t dpllState, uint16_t config, int64_t phaseOffset, uint8_t eecMode,
                           KOR_PARVOX_DPLL_STATUS* status);
void _KorTqkFillCguInputConfig(const uint8_t* answer, KOR_PARVOX_CGU_INPUT_CONFIG* config);

// ---- GNSS receiver --------------------------------------------------------------------------
constexpr uint32_t KOR_PARVOX_GPS_INFO_MIN = 48;
constexpr uint32_t KOR_PARVOX_UBX_RF_BLOCK_SIZE = 24;

struct KOR_PARVOX_GPS_RF_BLOCK_STATE {
    uint8_t AntennaStatus;
    uint8_t AntennaPower;
    uint16_t NoiseLevel;
};

KOR_STATUS _KorTqkIsGpsPresent(KOR_ADAPTER_HANDLE handle, uint8_t* present);
KOR_STATUS _KorTqkCalcUbxMessageChecksum(const uint8_t* frame, uint32_t length, uint8_t* ckA, uint8_t* ckB);
KOR_STATUS _KorTqkGpsWriteData(KOR_ADAPTER_HANDLE handle, const uint8_t* frame, uint32_t length, bool readAck);
KOR_STATUS _KorTqkGpsReadData(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* length);
KOR_STATUS _KorTqkGpsGetInfo(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* length);
KOR_STATUS _KorTqkGpsGetRfBlockState(KOR_ADAPTER_HANDLE handle, uint32_t block, KOR_PARVOX_GPS_RF_BLOCK_STATE* state,
                                     uint32_t* blockCount);
// The state of RF block `block` from a monitor frame of `length` bytes as read: 0, 1 for a
// block beyond the frame's count, 0xC86A8002 for anything but a whole monitor frame whose
// count its payload holds. Reads only the bytes given.
KOR_STATUS _KorTqkParseUbxRfFrame(const uint8_t* frame, uint32_t length, uint32_t block,
                                  KOR_PARVOX_GPS_RF_BLOCK_STATE* state, uint32_t* blockCount);
KOR_STATUS _KorTqkGpsSendConfig(KOR_ADAPTER_HANDLE handle, uint8_t messageId, const uint8_t* payload, uint16_t length);

// ---- SPDM -----------------------------------------------------------------------------------
constexpr uint32_t KOR_PARVOX_SPDM_CERT_MAX = 4096;
KOR_STATUS _KorTqkGetSpdmUrl(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint16_t* length);
KOR_STATUS _KorTqkProgramSpdmCert(KOR_ADAPTER_HANDLE handle, const uint8_t* cert, uint32_t length, uint32_t slot);

// ---- Alternate-RAM MAC address, capabilities, lockdown ----------------------------------------
KOR_STATUS _KorTqkReadAltRamMacAddress(KOR_ADAPTER_HANDLE handle, uint8_t* address);
KOR_STATUS _KorTqkWriteAltRamMacAddress(KOR_ADAPTER_HANDLE handle, const uint8_t* address);
constexpr uint32_t KOR_PARVOX_CAPABILITY_ELEMENT = 32;
KOR_STATUS _KorTqkGetDeviceCapability(KOR_ADAPTER_HANDLE handle, uint32_t id, uint8_t* element, uint32_t elementSize);
KOR_STATUS _KorTqkGetFwLockdownSupport(KOR_ADAPTER_HANDLE handle, bool* support);
KOR_STATUS _KorTqkGetFwLockdownStatus(KOR_ADAPTER_HANDLE handle, bool* status);

// Fills the diagnostic slots of a Tqk or Vqh adapter.
void _KorTqkInstallDiagnosticOperations(KOR_ADAPTER_OPERATIONS& ops);
