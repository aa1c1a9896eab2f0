// The 40-gigabit register, PHY-register, EEPROM and shadow-RAM self tests and the register
// pattern and EEPROM checks they run on the module's shared-code hardware record.
#pragma once

#include <cstdint>

#include "brun.h"
#include "brun_diagnostics.h"
#include "shared/selk_type.h"

// What the shared-code checks give on failure.
constexpr selk_status SELK_ERR_DIAG_TEST_FAILED = -62;
// The shared code's debug category of the diagnostic checks.
constexpr uint32_t SELK_DEBUG_DIAG = 0x800;

// Writes each pattern under each listed register's mask and reads it back; 0 or -62.
selk_status selk_diag_reg_pattern_test(selk_hw* hw);
// NVM word 0 must carry the valid mark, then the NVM checksum must hold; 0, -62 or the
// checksum check's status.
selk_status selk_diag_eeprom_test(selk_hw* hw);

// Slot 24: through the BAR, through the firmware's debug register commands, on the PHY.
KOR_STATUS _BrunSelkTestRegisters(BRUN_ADAPTER_NODE* node, uint32_t* result, volatile uint32_t* stop);
KOR_STATUS _BrunSelkTestRegistersViaAq(BRUN_ADAPTER_NODE* node);
KOR_STATUS _BrunSelkTestPhyRegisters(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop);
void _BrunSelkSetPhyRegisterTestEntry(uint32_t mmd, uint32_t reg, uint32_t expected, uint32_t mask, uint16_t writeValue,
                                      uint8_t writeFlag, BRUN_PHY_REGISTER_TEST_ENTRY* entry);
// Slot 36.
KOR_STATUS _BrunSelkTestEeprom(BRUN_ADAPTER_NODE* node);
// Slot 101: two commits of the shadow RAM, each of which must switch the active flash bank.
KOR_STATUS _BrunSelkTestShadowRam(BRUN_ADAPTER_NODE* node);

// Installs the slots above in the node's table.
void _BrunSelkInstallSelfTests(BRUN_DIAGNOSTIC_FUNCTIONS& slots);
