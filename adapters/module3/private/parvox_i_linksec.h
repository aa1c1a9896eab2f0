// The 10-gigabit module's LinkSec (MAC security) set-up: the default LinkSec record and the
// engine programmed from the adapter's record when the offload mode switches it on.
//
// No LinkSec key is compiled in: the caller supplies both keys (KorSetLinkSecKeys), and
// switching LinkSec on before it has is refused with 0xC86A0006 and writes nothing.
#pragma once

#include <cstdint>

#include "kor_adapter.h"

// The receive write-back's LinkSec result (advanced descriptor, dword 2) and the status-word
// bit it adds. Placeholders of this module: the device's own bit positions are not given; the
// simulated adapter uses the same ones.
constexpr uint32_t KOR_PARVOX_RX_LINKSEC_PROCESSED = 1u << 19;
constexpr uint32_t KOR_PARVOX_STATUS_LINKSEC_GOOD = 0x1000;

// Fills the default record, keeping the keys a caller supplied: 0, or 0xC86A2001.
KOR_STATUS _KorParvoxSetLinkSecDefaults(KOR_ADAPTER_HANDLE handle);
// LinkSec off, or on from the adapter's record (with setDefaults, the default record first):
// 0; 0xC86A2026 on tqa; 0xC86A0006 when no keys were supplied.
KOR_STATUS _KorParvoxSetupLinkSec(KOR_ADAPTER_HANDLE handle, bool setDefaults, bool enable);
// Adds the LinkSec result of an advanced receive write-back to the status word.
void _KorParvoxGetRxLinkSecStatus(const uint32_t* d, uint32_t* statusWord);
