// The 10-gigabit module's IPsec set-up (tqb and later): the security block's controls, and the
// adapter's SA table programmed into the transmit key table, the receive IP table (128
// addresses) and the receive SPI table (1024 associations).
//
// One SA-table entry is of the access layer's layout (kor_ops_logic.h): the transmit key and
// salt, the receive IP address (IPv4 in its last word), the SPI, the protocol selector (0 AH,
// 1, 2), the action byte and the IPv6 flag. An entry whose first 16 bytes are zero ends the
// table.
#pragma once

#include <cstdint>

#include "kor_adapter.h"

// The table registers' waits: up to 10,000 reads 10 µs apart; one that gives up ends the
// set-up with 0xC86A0004 (the table would otherwise take the next entry while still busy).
constexpr uint32_t KOR_PARVOX_IPSEC_POLLS = 10000;
constexpr uint32_t KOR_PARVOX_IPSEC_POLL_US = 10;

// IPsec off, or on from the adapter's SA table (with allocateTable, the table is made first):
// 0 or the last entry's status; 0xC86A2026 outside tqb and later; 0xC86A0002 when the receive
// IP table or the SPI table is full; 0xC86A0004 when a table register stays busy.
KOR_STATUS _KorParvoxSetupIpSec(KOR_ADAPTER_HANDLE handle, bool allocateTable, bool enable);
