// The gigabit module's link-mode, LED, power, thermal and firmware callbacks: their
// installers, and the ones without an operation slot that the module's diagnostics call.
#pragma once

#include <cstdint>

#include "kor_adapter.h"

// The size of the thermal sensor data ReadThermalData copies out (three 4-byte sensors).
constexpr uint32_t KOR_TREMIX_THERMAL_DATA_SIZE = 12;

// The identification registers 0x5B7C (low) and 0x5B80 (high) as one 64-bit value, and the
// fields taken from it, each with its bit order reversed.
struct KOR_TREMIX_IDENTIFICATION {
    uint8_t Valid;
    uint64_t Value;
    uint8_t Field0;        // 2 bits at 0
    uint8_t Family;        // 4 bits at 2: valid from 6 to 12
    uint8_t Field6;        // 6 bits at 6
    uint16_t Field12;      // 10 bits at 12
    uint32_t Field22High;  // 14 bits at 22, reversed, >> 4
    uint8_t Field22Low;    // and & 0xF
    uint8_t A;             // 7 bits at 36, bit 6 moved to AFlag
    uint8_t AFlag;
    uint8_t B;  // 7 bits at 43, bit 6 moved to BFlag
    uint8_t BFlag;
    uint8_t Bit50;
};

void _KorTremixInstallLinkCallbacks(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops);
void _KorTremixInstallLedCallbacks(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops);
void _KorTremixInstallPowerCallbacks(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops);

// 0 copper, 1 fibre, 3 SerDes; 0xFFFF for other media or an invalid handle.
uint32_t _KorTremixGetMediaType(KOR_ADAPTER_HANDLE h);
// 0 normal, 1 and 2 the two thermal states the status register reports, 3 a crossed armed
// threshold, 4 not copper; 0xC86A2014 when the hardware semaphore is not had.
KOR_STATUS _KorTremixGetThermalSensorState(KOR_ADAPTER_HANDLE h, uint32_t* out);
// gqaj: 1 in `out` when the PHY advertises EEE (MMD 7 register 60 bit 1 or 2); 1 on a failed read.
KOR_STATUS _KorGqajGetEeeSupport(KOR_ADAPTER_HANDLE h, uint8_t* out);
// 0 with Valid set when the family field lies in 6..12; 0xC86A0003 otherwise (the record is
// filled all the same when the registers are not 0), and on MAC types up to 62.
KOR_STATUS _KorTremixDecodeIdentificationRegisters(KOR_ADAPTER_HANDLE h, KOR_TREMIX_IDENTIFICATION* out);
// gqaj's mPHY write with the line-override flag, and the walk of its EEPROM's gigabit-mode
// records (word 0x27), which bring-up runs too.
KOR_STATUS _KorGqajWriteMphyRegister(KOR_ADAPTER_HANDLE h, uint32_t address, uint32_t value, bool flag);
KOR_STATUS _KorGqajSetMphyGbeMode(KOR_ADAPTER_HANDLE h);
