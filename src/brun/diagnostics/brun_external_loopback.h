// The external loopback at one speed, as the families' loopback slots run it: the frames leave
// the port and come back through a loopback plug or a partner that returns them. The family
// gives one attempt (the adapter reset, the link in external loopback at the speed, its units
// on and the lock-step run); the engine retries while nothing came back or the link is not
// there, judges the data, puts the link back as it was and writes the operator's line.
#pragma once

#include <cstdint>

#include "brun.h"
#include "brun_diagnostics.h"

// The loopback slots' message buffer.
constexpr uint32_t BRUN_LOOPBACK_MESSAGE_SIZE = 80;
constexpr KOR_STATUS BRUN_STATUS_EXTERNAL_LOOPBACK_FAILED = 0xC86B7017;
// Attempts while the frames do not come back or the link is not there.
constexpr uint32_t BRUN_EXTERNAL_LOOPBACK_ATTEMPTS = 5;

// Appends to a loopback slot's message buffer, never past BRUN_LOOPBACK_MESSAGE_SIZE bytes
// (no buffer: nothing).
void _BrunAppendLoopbackMessage(char* buffer, const char* text);

struct BRUN_EXTERNAL_LOOPBACK_RUN {
    uint32_t SpeedMbps;                // named in the texts
    BRUN_TXRX_PARAMETERS* Parameters;  // the family's frames and checks
    // One attempt; `saved` holds the link settings from before the test.
    KOR_STATUS (*Attempt)
    (BRUN_ADAPTER_NODE* node, const KOR_LINK_SETTINGS* saved, BRUN_TXRX_PARAMETERS* parameters, const void* context,
     volatile uint32_t* stop);
    const void* Context;
};

// Success when the lock-step ended well and verified data without an error; 0x486B6004 when
// the caller stopped it; else the attempt's failure, or 0xC86B7017 when it claimed success
// without verified data. The link is back in its settings without loopback and the adapter
// stopped on every path.
KOR_STATUS _BrunRunExternalLoopbackAtSpeed(BRUN_ADAPTER_NODE* node, const BRUN_EXTERNAL_LOOPBACK_RUN* run, char* buffer,
                                           volatile uint32_t* stop);
