// The 40-gigabit SR-IOV tests: the PF/VF mailbox echo (slot 67, and the engine's mailbox slot of
// its IOV test) and the VF-to-VF traffic test (installed in no slot). Each creates the virtual adapters it needs through the access layer's
// private operations and releases them on every path.
#pragma once

#include <cstdint>

#include "brun.h"
#include "kor_adapter.h"
#include "private/selk_i_vf.h"

constexpr KOR_STATUS BRUN_STATUS_IOV_FAILED = 0xC86B8031;  // "IOV test failed"
// The initialisation flags of the tests' virtual adapters.
constexpr uint32_t BRUN_SELK_VIRTUAL_ADAPTER_FLAGS = KOR_SELK_VIRTUAL_ADAPTER_FLAGS;

// Slot 67: the mailbox test's result.
KOR_STATUS _BrunSelkTestIov(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop);
// VF 0 sends the test message to the PF, the PF sends it back; both must arrive whole.
// 0 or BRUN_STATUS_IOV_FAILED.
KOR_STATUS _BrunSelkTestIovMailbox(BRUN_ADAPTER_NODE* node);
// The engine's mailbox slot: the same exchange between the PF's node and a VF of it opened as a
// node of its own. 0, BRUN_STATUS_IOV_FAILED (a message that did not arrive whole, or a node that
// is no VF of this PF) or KOR_INVALID_PARAMETER (no node, or enable 0).
KOR_STATUS _BrunSelkTestIovMailboxWithVf(BRUN_ADAPTER_NODE* pf, BRUN_ADAPTER_NODE* vf, volatile uint32_t* stop,
                                         uint8_t enable);
// With the adapter in MAC loopback, eight packets sent on VF 1's transmit queue must arrive on
// VF 2's receive queue with their lengths and data. 0, BRUN_STATUS_PACKET_NOT_RECEIVED (none
// came) or BRUN_STATUS_IOV_FAILED. The adapter stays in MAC loopback.
KOR_STATUS _BrunSelkTestVfToVfCommunication(BRUN_ADAPTER_NODE* node);
void _BrunSelkInstallIovTests(BRUN_DIAGNOSTIC_FUNCTIONS& slots);
