// The gigabit family's loopback test slots: the loopback transfer, its mode wrappers, the
// external loopback at each requested speed and the preconfigured loopback tests.
#pragma once

#include <cstdint>

#include "brun.h"
#include "brun_diagnostics.h"

// Slot 2: the lock-step transfer once the link is in the settings' loopback mode.
KOR_STATUS _BrunTremixLoopback(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                               KOR_LINK_SETTINGS* linkSettings, uint16_t option, void* buffer, volatile uint32_t* stop);
// Slot 18: slot 2 in `mode` (1 MAC, 2 PHY, 3 transceiver) with the given or the current settings.
KOR_STATUS _BrunTremixTestLoopback(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                   KOR_LINK_SETTINGS* linkSettings, uint16_t option, void* buffer,
                                   volatile uint32_t* stop, uint32_t mode);
// Slots 21, 19 and 23: slot 18 in MAC, PHY and transceiver loopback.
KOR_STATUS _BrunTremixTestMacLoopback(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                      KOR_LINK_SETTINGS* linkSettings, uint16_t option, void* buffer,
                                      volatile uint32_t* stop);
KOR_STATUS _BrunTremixTestPhyLoopback(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                      KOR_LINK_SETTINGS* linkSettings, uint16_t option, void* buffer,
                                      volatile uint32_t* stop);
KOR_STATUS _BrunTremixTestTcvrLoopback(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                       KOR_LINK_SETTINGS* linkSettings, uint16_t option, void* buffer,
                                       volatile uint32_t* stop);
// One external-loopback transfer of `count` packets at `speedMbps`; `buffer` (80 bytes) and
// `stop` may be NULL.
KOR_STATUS _BrunTremixExternalLoopbackAtSpeed(BRUN_ADAPTER_NODE* node, uint32_t speedMbps, uint32_t count, char* buffer,
                                              volatile uint32_t* stop);
// Slot 81 (the engine hands its parameters record untyped): `counts` holds the packet counts
// for 10, 100 and 1000 Mb/s (and 2500 Mb/s on the MAC type that has the second form); 1
// without a record or with every count 0.
KOR_STATUS _BrunTremixTestExternalLoopback(BRUN_ADAPTER_NODE* node, void* counts, char* buffer,
                                           volatile uint32_t* stop);
KOR_STATUS _BrunGqagTestExternalLoopback(BRUN_ADAPTER_NODE* node, void* counts, char* buffer, volatile uint32_t* stop);
KOR_STATUS _BrunTremixSetRxPacketBuffer(BRUN_ADAPTER_NODE* node, uint8_t maximum);
// Slots 48 and 49: `kind` 0 runs the MAC loopback, any other the PHY or transceiver loopback.
KOR_STATUS _BrunTremixPerformPreconfiguredLoopbackTest(BRUN_ADAPTER_NODE* node, uint32_t kind, uint32_t extended,
                                                       volatile uint32_t* stop);
KOR_STATUS _BrunGqhbPerformPreconfiguredLoopbackTest(BRUN_ADAPTER_NODE* node, uint32_t kind, uint32_t extended,
                                                     volatile uint32_t* stop);
KOR_STATUS _BrunTremixPreconfiguredLoopbackTest(BRUN_ADAPTER_NODE* node, uint32_t kind, volatile uint32_t* stop);
KOR_STATUS _BrunTremixPreconfiguredExtendedLoopbackTest(BRUN_ADAPTER_NODE* node, uint32_t kind,
                                                        volatile uint32_t* stop);
