// Diagnostic slots of a 100-gigabit adapter node: the filler the adapter list calls for
// module-7 adapters, the diagnostic context, the preferred loopback mode and the read-outs.
#pragma once

#include <cstdint>

#include "brun.h"

constexpr uint32_t BRUN_VEXA_DIAGNOSTIC_CONTEXT_SIZE = 808;

KOR_STATUS _BrunVexaInitFunctionPointers(BRUN_ADAPTER_NODE* node);
KOR_STATUS _BrunVexaInitializeDiagnosticContext(BRUN_ADAPTER_NODE* node);
KOR_STATUS _BrunVexaSetDiagnosticState(BRUN_ADAPTER_NODE* node, uint32_t initFlags);
KOR_STATUS _BrunVexaGetTransmitByteCount(BRUN_ADAPTER_NODE* node, uint64_t* count);
KOR_STATUS _BrunVexaGetReceiveByteCount(BRUN_ADAPTER_NODE* node, uint64_t* count);
// `count` holds the capacity of `ids` on entry and the number of supported tests on return.
KOR_STATUS _BrunVexaGetSupportedTests(BRUN_ADAPTER_NODE* node, uint32_t* count, uint32_t* ids);

// ---- Diagnostic slots 7, 9 and 108 of a 100-gigabit adapter node --------------------------------
struct BRUN_TXRX_PARAMETERS;
struct BRUN_VEXA_TRAFFIC_STATISTICS {
    uint64_t Value[7];
};
KOR_STATUS _BrunVexaPacketHook(BRUN_ADAPTER_NODE* node);
KOR_STATUS _BrunVexaGetDefaultLinkSettings(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* settings);
KOR_STATUS _BrunVexaGetTrafficStatistics(BRUN_ADAPTER_NODE* node, BRUN_VEXA_TRAFFIC_STATISTICS* out);
// The same as the hardware-statistics slot, which the engine calls with an untyped record.
KOR_STATUS _BrunVexaGetTrafficStatisticsSlot(BRUN_ADAPTER_NODE* node, void* out);
// Fills slots 7, 9 and 108 (to run after _BrunVexaInitFunctionPointers).
void _BrunVexaInstallLinkAndTrafficSlots(BRUN_ADAPTER_NODE* node);

// ---- Loopback tests (slot 21) ---------------------------------------------------------------
// The runner of the family's loopback tests over the engine's lock-step test.
KOR_STATUS _BrunVexaLoopback(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters, KOR_LINK_SETTINGS* settings,
                             uint16_t value, void* data, volatile uint32_t* stop);
KOR_STATUS _BrunVexaTestMacLoopback(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                    KOR_LINK_SETTINGS* linkSettings, uint16_t count, void* data,
                                    volatile uint32_t* stop);
// Slot 18: the runner with the link in loopback mode `mode`; the adapter is stopped and the
// link reset with loopback mode 0 afterwards. 1 for missing arguments, 0xC86B7015 when the
// adapter does not start.
KOR_STATUS _BrunVexaTestLoopback(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                 KOR_LINK_SETTINGS* linkSettings, uint16_t count, void* data, volatile uint32_t* stop,
                                 uint32_t mode);
// Slot 83: polls the link every 100 ms until it is valid, the stop flag is set or the time-out
// (0: 55 s on MAC type 0x70002, 20 s on the others) has passed on the host's clock.
bool _BrunVexaPollForValidLink(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop, uint32_t timeoutMs);
// Fills slots 18, 21 and 83 (to run after _BrunVexaInitFunctionPointers).
void _BrunVexaInstallLoopbackSlots(BRUN_ADAPTER_NODE* node);

// ---- VLAN filtering (slot 52) ---------------------------------------------------------------
// The loopback over the ids the filter enables with the tags stripped, then one frame on each id
// below 128 it does not enable, with the filter on (0x486B701A when one comes back); the
// adapter is left stopped with the filter off and the link without loopback.
KOR_STATUS _BrunVexaTestVlan(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                             KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
// Fills slot 52 (to run after _BrunVexaInitFunctionPointers).
void _BrunVexaInstallVlanSlot(BRUN_ADAPTER_NODE* node);

// ---- External loopback, responder and time to link (slots 81, 35, 109) ------------------------
// The external loopback's packet counts: u32 counts by position, of which this family reads
// positions 5 to 11 (6 is not used).
constexpr uint32_t BRUN_VEXA_COUNT_10G = 5;
constexpr uint32_t BRUN_VEXA_COUNT_25G = 7;
constexpr uint32_t BRUN_VEXA_COUNT_40G = 8;
constexpr uint32_t BRUN_VEXA_COUNT_50G = 9;
constexpr uint32_t BRUN_VEXA_COUNT_100G = 10;
constexpr uint32_t BRUN_VEXA_COUNT_200G = 11;
struct BRUN_VEXA_EXTERNAL_COUNTS {
    uint32_t Count[12];
};
// Slot 81: the runner at each speed with a count and a capability, the link advertising that
// speed without loopback (the frames must come back through a plug); a backplane device or a
// module with identifier 0x11 loses its 10 Gb/s count. 1 for missing arguments, no count or
// no speed to run; 0xC86B7017 when a speed fails (the buffer names it).
KOR_STATUS _BrunVexaTestExternalLoopback(BRUN_ADAPTER_NODE* node, void* counts, char* buffer, volatile uint32_t* stop);
// Slot 35: the engine's responder loop with the firmware's link events masked; the adapter
// stays started.
KOR_STATUS _BrunVexaTestResponder(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                  KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop);
// Slot 109: the engine's time to link with the link events masked (the mode is not used); 1
// when the events cannot be masked.
KOR_STATUS _BrunVexaTestTimeToLink(BRUN_ADAPTER_NODE* node, KOR_LINK_SETTINGS* linkSettings, uint32_t mode,
                                   uint32_t* timeToLink);
// Fills slots 35, 81 and 109 (to run after _BrunVexaInitFunctionPointers).
void _BrunVexaInstallExternalLinkSlots(BRUN_ADAPTER_NODE* node);
