// The gigabit reset-value register test (slot 24 from MAC type 63 on): the MAC is reset through
// CTRL and the registers of the generation's table must read their reset values through the
// table's masks; on copper the PHY register test follows.
#pragma once

#include <cstdint>

#include "brun.h"
#include "brun_diagnostics.h"

// The table's rows.
constexpr uint32_t BRUN_GQM_RESET_ROWS = 19;

// Installs the test for the MAC types it serves (63 and above).
void _BrunTremixInstallResetValueTest(BRUN_ADAPTER_NODE* node);
// The generation's table: the base rows adjusted by MAC type (`flashAbsent`: the flash
// identifier reads 0xFFFF; `extraBits`: register 0x5B78 as read).
void _BrunGqmResetValueTable(KOR_MAC_TYPE mac, uint16_t deviceId, bool flashAbsent, uint32_t extraBits,
                             BRUN_REGISTER_TEST_ENTRY table[BRUN_GQM_RESET_ROWS]);
// 0 (or the PHY test's status), or 0xC86B8001 after every mismatching row was logged;
// `failed` receives the first mismatching register's offset, or 0xFFFFFFFF.
KOR_STATUS _BrunGqmTestRegisters(BRUN_ADAPTER_NODE* node, uint32_t* failed, volatile uint32_t* stop);
