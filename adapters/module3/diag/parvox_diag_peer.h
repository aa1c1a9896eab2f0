// The 10-gigabit tests run against a partner on the far end of the cable: the responder
// (slot 35) and the time to link (slot 109). Tqk and Vqh mask the firmware's events around
// the engine's procedures so that a link event does not disturb them; the earlier generations
// use the engine's responder as it is.
#pragma once

#include <cstdint>

#include "brun_diagnostics.h"

// Slot 35 on Tqk and Vqh: the adapter started for the test, the firmware's events masked
// (all but link-up), the engine's responder loop until the stop word is 1, the events unmasked
// and the adapter stopped. 1 for a null node or a firmware that refuses the mask; else the
// loop's result.
KOR_STATUS _BrunTqkTestResponder(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                 KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
// Slot 109 on Tqk and Vqh: the engine's time to link (milliseconds, or 0xFFFFFFFF without a
// link) measured with the firmware's events masked. 1 for a missing node, handle, output or
// shared-code record; 0xC86B7024 when the firmware refuses the mask or its removal.
KOR_STATUS _BrunTqkTestTimeToLink(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, uint32_t mode,
                                  uint32_t* timeToLink);
// Installs slot 35 on every generation and slot 109 on Tqk and Vqh.
void _BrunParvoxInstallPeerTests(BRUN_ADAPTER_NODE* node);
