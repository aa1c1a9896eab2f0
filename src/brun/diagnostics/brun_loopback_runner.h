// The loopback core that the 40- and 100-gigabit families install: the engine's lock-step
// test, restarted while a frame went missing, in runs of a fixed number of frames, and the
// loopback test in a given mode around it. The family says where the frames go and how its
// link poll waits; the engine does the rest.
//
// A run that lost a frame fails with 0xC86B7014 even when the restart that followed went
// through: a lost frame is never reported as success.
#pragma once

#include <cstdint>

#include "brun.h"
#include "brun_diagnostics.h"

// Frames per run of the lock-step, and the caller's count above which every 5000 frames it
// asked for give one restart more than the default three.
constexpr uint32_t BRUN_LOOPBACK_FRAMES_PER_RUN = 5000;
constexpr uint32_t BRUN_LOOPBACK_MANY_FRAMES = 19999;
constexpr uint32_t BRUN_LOOPBACK_DEFAULT_RESTARTS = 3;

struct BRUN_LOOPBACK_RUN {
    // The frames go to the broadcast address (else to the adapter's own address).
    bool ToBroadcast;
    // The loopback has no link to wait for (its frames never leave the adapter).
    bool IgnoreLink;
    // After a restart the frames sent count as the frames received (else one fewer than sent,
    // unless the parameters send a byte count per transmit).
    bool SentFromReceived;
    uint16_t Value;  // handed to the lock-step (its queue or pass-through value)
    const uint8_t* Data;
};

// Overrides the parameters (5000 frames, no going on past a missing frame, broadcasts
// accepted), starts the adapter for the test and runs the lock-step until it ends otherwise
// than on a missing frame, the restarts are spent, the CRC errors pass the threshold or the
// caller stops. The transmit and receive units are off on every path after the start.
KOR_STATUS _BrunRunLoopbackCore(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                KOR_LINK_SETTINGS* linkSettings, const BRUN_LOOPBACK_RUN* run,
                                volatile uint32_t* stop);

// A family's loopback core, as the families' loopback slot takes it.
using BRUN_LOOPBACK_CORE = KOR_STATUS (*)(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                          KOR_LINK_SETTINGS* linkSettings, uint16_t value, void* data,
                                          volatile uint32_t* stop);

// The loopback test in a mode: statistics cleared, the adapter started (a failure: 0xC86B7015),
// the link settings given or the adapter's own (read before anything else) with the mode, the
// core, then loopback mode 0 in those settings, the link reset with them and the adapter
// stopped on every path. A null
// node answers 1 at once; null parameters or stop flag answer 1 after the clean-up.
KOR_STATUS _BrunTestLoopbackInMode(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                   KOR_LINK_SETTINGS* linkSettings, uint16_t value, void* data,
                                   volatile uint32_t* stop, uint32_t mode, BRUN_LOOPBACK_CORE core);

// The families' link poll: every 100 ms the node's periodic callback and the link check,
// until the link is valid (true), `limitMs` have passed (the check's answer) or the caller
// stops (false). A null stop flag never stops.
bool _BrunPollForValidLinkWithin(BRUN_ADAPTER_NODE* node, volatile uint32_t* stop, uint32_t limitMs);
