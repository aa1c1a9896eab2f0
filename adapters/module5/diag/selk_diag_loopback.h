// The 40-gigabit family's loopback and link test slots (selk_diag_loopback.cpp).
#pragma once

#include <cstdint>

#include "brun.h"
#include "brun_diagnostics.h"

// The external loopback's packet counts, one per speed.
struct BRUN_SELK_EXTERNAL_COUNTS {
    uint32_t Ignored0;
    uint32_t Mbps100;
    uint32_t Gbps1;
    uint32_t Gbps2_5;
    uint32_t Gbps5;
    uint32_t Gbps10;
    uint32_t Ignored1;
    uint32_t Gbps25;
    uint32_t Gbps40;
};

bool _BrunSelkPollForValidLink(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop, uint32_t timeoutMs);
KOR_STATUS _BrunSelkLoopback(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters, KOR_LINK_SETTINGS* linkSettings,
                             uint16_t queue, void* buffer, volatile uint32_t* stop);
KOR_STATUS _BrunSelkTestLoopback(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                 KOR_LINK_SETTINGS* linkSettings, uint16_t queue, void* buffer, volatile uint32_t* stop,
                                 uint32_t mode);
#define BRUN_SELK_DECLARE_MODE_WRAPPER(name)                                                                    \
    KOR_STATUS name(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters, KOR_LINK_SETTINGS* linkSettings, \
                    uint16_t queue, void* buffer, volatile uint32_t* stop);
BRUN_SELK_DECLARE_MODE_WRAPPER(_BrunSelkTestSwitchLoopback)
BRUN_SELK_DECLARE_MODE_WRAPPER(_BrunSelkTestMacLoopback)
BRUN_SELK_DECLARE_MODE_WRAPPER(_BrunSelkTestPhyLoopback)
BRUN_SELK_DECLARE_MODE_WRAPPER(_BrunSelkTestPcsPhyLoopback)
BRUN_SELK_DECLARE_MODE_WRAPPER(_BrunSelkTestTcvrLoopback)
#undef BRUN_SELK_DECLARE_MODE_WRAPPER
KOR_STATUS _BrunSelkPerformPreconfiguredLoopbackTest(BRUN_ADAPTER_NODE* node, uint32_t phy, bool tso,
                                                     volatile uint32_t* stop);
KOR_STATUS _BrunSelkPreconfiguredLoopbackTest(BRUN_ADAPTER_NODE* node, uint32_t phy, volatile uint32_t* stop);
KOR_STATUS _BrunSelkPreconfiguredExtendedLoopbackTest(BRUN_ADAPTER_NODE* node, uint32_t phy, volatile uint32_t* stop);
KOR_STATUS _BrunSelkExternalLoopbackAtSpeed(BRUN_ADAPTER_NODE* node, uint32_t speed, uint32_t count, char* buffer,
                                            volatile uint32_t* stop);
KOR_STATUS _BrunSelkExternalLoopbackTest(BRUN_ADAPTER_NODE* node, void* counts, char* buffer, volatile uint32_t* stop);
// The batch lock-step (eight frames out, then eight back); installed in no slot.
KOR_STATUS _BrunSelkTestTransmitAndReceiveLockStep(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                                   const uint8_t* destination, uint16_t queue, char* buffer,
                                                   volatile uint32_t* stop);
