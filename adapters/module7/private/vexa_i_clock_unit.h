// The module's operations for the timing hardware of boards with a clock generation unit: the
// two SMA connectors on the GPIO expander, the PHY's recovered-clock outputs, the CGU's
// abilities, information, inputs, outputs, reference priorities and DPLL states. The records
// below are what the callers of these operations pass.
#pragma once

#include <cstdint>

#include "kor_adapter.h"

constexpr uint32_t KOR_VEXA_SMA_INVALID = 255;
constexpr uint32_t KOR_VEXA_SMA1_MAX = 3;
constexpr uint32_t KOR_VEXA_SMA2_MAX = 4;
constexpr uint32_t KOR_VEXA_CGU_ABILITIES_SIZE = 21;
constexpr uint32_t KOR_VEXA_DPLL_MODE_UNKNOWN = 255;

struct KOR_VEXA_SMA_CONFIGURATION {
    uint32_t Sma1;
    uint32_t Sma2;
};

struct KOR_VEXA_CGU_INFO {
    uint32_t Id;
    uint32_t ConfigVersion;  // byte-swapped from the firmware's answer
    uint32_t FirmwareVersion;
};

struct KOR_VEXA_CGU_INPUT_CONFIG {
    uint16_t StatusAndType;  // the status byte low, the type high
    uint8_t Flags1[4];       // bits 0, 2, 3, 7 of flags byte 1
    uint32_t Frequency;
    int32_t PhaseDelay;
    uint8_t Flags2[2];  // bit 5 and bit 0 of flags byte 2
};

// The phase delay is the word after the frequency for both the get and the set.
struct KOR_VEXA_CGU_OUTPUT_CONFIG {
    uint8_t Flags[3];    // bits 0, 1, 2 of the flags byte
    uint8_t Source;      // bits 4:0 of the source byte
    uint8_t SourceHigh;  // its bits 7:5
    uint32_t Frequency;
    int32_t PhaseDelay;
};

struct KOR_VEXA_DPLL_STATUS {
    uint8_t ReferenceFlags[7];  // bits 0..6 of the reference-state byte
    uint8_t StateFlags[5];      // bits 0, 1, 2, 5, 7 of the state word
    uint8_t Reference;          // the state word's bits 12:8
    uint32_t State;             // the state word >> 13, 255 above 0x9FFF
    int32_t PhaseOffsetWhole;
    uint32_t PhaseOffsetFraction;  // three decimal digits
    uint32_t Mode;                 // 10 -> 0, 11 -> 1, 15 -> 2, else 255
};

KOR_STATUS _KorVexaGetSmaConfiguration(KOR_ADAPTER_HANDLE handle, KOR_VEXA_SMA_CONFIGURATION* config);
KOR_STATUS _KorVexaSetSmaConfiguration(KOR_ADAPTER_HANDLE handle, const KOR_VEXA_SMA_CONFIGURATION* config);
KOR_STATUS _KorVexaGetPhyRecoveredClockOutput(KOR_ADAPTER_HANDLE handle, uint32_t pin, bool* enabled);
KOR_STATUS _KorVexaSetPhyRecoveredClockOutput(KOR_ADAPTER_HANDLE handle, uint32_t pin, uint32_t enable);
KOR_STATUS _KorVexaGetCguAbilities(KOR_ADAPTER_HANDLE handle, uint8_t* abilities);
KOR_STATUS _KorVexaGetCguInfo(KOR_ADAPTER_HANDLE handle, KOR_VEXA_CGU_INFO* info);
KOR_STATUS _KorVexaGetCguInputConfig(KOR_ADAPTER_HANDLE handle, uint32_t input, KOR_VEXA_CGU_INPUT_CONFIG* config);
KOR_STATUS _KorVexaSetCguInputConfig(KOR_ADAPTER_HANDLE handle, uint32_t input,
                                     const KOR_VEXA_CGU_INPUT_CONFIG* config);
KOR_STATUS _KorVexaGetCguOutputConfig(KOR_ADAPTER_HANDLE handle, uint32_t output, KOR_VEXA_CGU_OUTPUT_CONFIG* config);
KOR_STATUS _KorVexaSetCguOutputConfigEx(KOR_ADAPTER_HANDLE handle, uint32_t output,
                                        const KOR_VEXA_CGU_OUTPUT_CONFIG* config, uint8_t flags);
KOR_STATUS _KorVexaSetCguOutputConfig(KOR_ADAPTER_HANDLE handle, uint32_t output,
                                      const KOR_VEXA_CGU_OUTPUT_CONFIG* config);
KOR_STATUS _KorVexaGetCguReferencePriority(KOR_ADAPTER_HANDLE handle, uint32_t dpll, uint32_t reference,
                                           uint32_t* priority);
KOR_STATUS _KorVexaSetCguReferencePriority(KOR_ADAPTER_HANDLE handle, uint32_t dpll, uint32_t reference,
                                           uint32_t priority);
KOR_STATUS _KorVexaGetCguDpllStatus(KOR_ADAPTER_HANDLE handle, uint32_t dpll, KOR_VEXA_DPLL_STATUS* status);
// The record of one DPLL-status answer (the phase offset already divided by 1000).
void _KorVexaFillDpllStatus(uint8_t referenceState, uint16_t stateWord, int64_t phaseOffset, uint8_t mode,
                            KOR_VEXA_DPLL_STATUS* status);
KOR_STATUS _KorVexaIsGpsPresent(KOR_ADAPTER_HANDLE handle, bool* present);

// Installs these operations' slots.
void _KorVexaInstallClockUnitOperations(KorAdapter* adapter);
