// The 10-gigabit family's loopback test slots: the loopback runner, its mode wrappers, the
// preconfigured loopback tests and the external loopback over the supported speeds.
#pragma once

#include <cstdint>

#include "brun.h"
#include "brun_diagnostics.h"
#include "parvox_diag.h"

// Slot 2: the lock-step transfer once the link reports the settings' loopback mode.
KOR_STATUS _BrunParvoxLoopback(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                               KOR_LINK_SETTINGS* linkSettings, uint16_t value, void* data, volatile uint32_t* stop);
// Slot 18: slot 2 in `mode` (1 MAC, 2 PHY, 3 transceiver) with the given or the stored settings;
// the adapter is stopped and the link reset without loopback afterwards.
KOR_STATUS _BrunParvoxTestLoopback(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                   KOR_LINK_SETTINGS* linkSettings, uint16_t value, void* data, volatile uint32_t* stop,
                                   uint32_t mode);
// Slots 21, 19 and 23: slot 18 in one mode.
template <uint32_t Mode>
KOR_STATUS _BrunParvoxTestLoopbackIn(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                     KOR_LINK_SETTINGS* linkSettings, uint16_t value, void* data,
                                     volatile uint32_t* stop) {
    return _BrunParvoxTestLoopback(node, parameters, linkSettings, value, data, stop, Mode);
}
constexpr auto _BrunParvoxTestMacLoopback = _BrunParvoxTestLoopbackIn<BRUN_PARVOX_LOOPBACK_MAC>;
constexpr auto _BrunParvoxTestPhyLoopback = _BrunParvoxTestLoopbackIn<BRUN_PARVOX_LOOPBACK_PHY>;
constexpr auto _BrunParvoxTestTcvrLoopback = _BrunParvoxTestLoopbackIn<BRUN_PARVOX_LOOPBACK_TRANSCEIVER>;
// Slot 48 (use-PHY flag) and the shared body with the TSO form.
KOR_STATUS _BrunParvoxPreconfiguredMacPhyLoopback(BRUN_ADAPTER_NODE* node, uint32_t usePhy, volatile uint32_t* stop);
KOR_STATUS _BrunParvoxPreconfiguredLoopbackTest(BRUN_ADAPTER_NODE* node, uint32_t usePhy, uint32_t tso,
                                                volatile uint32_t* stop);
// One external-loopback run of `packets` packets at `speedMbps`; `message` (80 bytes) and
// `stop` may be null.
KOR_STATUS _BrunParvoxExternalLoopbackAtSpeed(BRUN_ADAPTER_NODE* node, uint32_t speedMbps, uint32_t packets,
                                              char* message, volatile uint32_t* stop);
// Slot 81: `counts` holds one 32-bit packet count per speed (positions 0, 1, 2 and 5 for 10,
// 100, 1000 and 10000 Mb/s).
KOR_STATUS _BrunParvoxTestExternalLoopback(BRUN_ADAPTER_NODE* node, void* counts, char* message,
                                           volatile uint32_t* stop);
