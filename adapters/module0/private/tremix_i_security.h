// The gigabit module's LinkSec and IPsec set-ups (tremix_i_security.cpp).
#pragma once

#include <cstdint>

#include "kor_adapter.h"

// The default LinkSec record: the caller's keys (KorSetLinkSecKeys) are kept, nothing else.
KOR_STATUS _KorTremixSetDefaultLinkSecConfiguration(KOR_ADAPTER_HANDLE handle);
// LinkSec on from the adapter's record (the default record first when asked), or off. On is
// refused (0xC86A0006, nothing written) while the caller has supplied no keys, and with
// 0xC86A2026 on a MAC without the engine.
KOR_STATUS _KorTremixSetupLinkSec(KOR_ADAPTER_HANDLE handle, bool installDefaults, bool enable);
KOR_STATUS _KorTremixSetIpSecEngine(KOR_ADAPTER_HANDLE handle, bool transmit, bool receive);
// IPsec (gqn) from the adapter's SA table: 0; 1 when a deletion finds no receive entry;
// 0xC86A0004 when the receive table stays busy.
KOR_STATUS _KorTremixSetupIpSec(KOR_ADAPTER_HANDLE handle, bool allocateTable, bool enable);
// The LinkSec bits of a transmit data descriptor's dword 2 (0xC86A0003 on a MAC without them).
KOR_STATUS _KorTremixLinkSecDescriptor(const KorAdapter* adapter, uint32_t descriptor[4]);
