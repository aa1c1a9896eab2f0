// The 100-gigabit register, EEPROM and interrupt self tests (slots 24, 36 and 25): a fixed
// table of status registers and one writable register, the firmware's NVM checksum check,
// and interrupt 0 fired through MSI into a DMA page of the engine's interrupt-test context.
#pragma once

#include <cstdint>

#include "brun.h"

// One row of the register test.
struct BRUN_VEXA_REGISTER_TEST {
    const char* Name;
    uint32_t Offset;
    bool ReadOnly;
    uint32_t Mask;
    uint32_t Expected;
    uint32_t WriteValue;
};
constexpr uint32_t BRUN_VEXA_REGISTER_TEST_ROWS = 5;
extern const BRUN_VEXA_REGISTER_TEST kBrunVexaRegisterTest[BRUN_VEXA_REGISTER_TEST_ROWS];
// What the output of the register test holds once every row passed.
constexpr uint32_t BRUN_VEXA_ALL_REGISTERS_PASSED = 0xFFFFFFFF;

// Slot 24: every row in order (the MAC receive-enable row skipped on MAC type 0x70003);
// `lastRegister` gets the offset of the last row tested, or 0xFFFFFFFF when all passed.
// 0, 1 (bad arguments) or 0xC86B8001.
KOR_STATUS _BrunVexaTestAdapterRegisters(BRUN_ADAPTER_NODE* node, uint32_t* lastRegister, volatile uint32_t* stop);
// Slot 36: the firmware's check of the NVM checksum under flash ownership; 0, 1, 0xC86A0008
// (ownership not obtained) or 0xC86B8006.
KOR_STATUS _BrunVexaTestEeprom(BRUN_ADAPTER_NODE* node);
// Slot 25: interrupt 0 through MSI; 0 or 0xC86B8002.
KOR_STATUS _BrunVexaTestAdapterInterrupt(BRUN_ADAPTER_NODE* node);

// Installs the slots above in the node's table.
void _BrunVexaInstallSelfTests(BRUN_ADAPTER_NODE* node);
