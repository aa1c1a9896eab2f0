// The 40-gigabit admin-queue test: the queue brought up short, the firmware's version read,
// then two phases of echo commands whose events must come back through the receive queue.
#pragma once

#include "brun.h"

// Installed in no slot. 0; the queue initialisation's status; or 0xC86A0A02 when the version
// read, a send or an echo failed. The adapter's admin queue is as it was afterwards.
KOR_STATUS _BrunSelkTestAdminQueue(BRUN_ADAPTER_NODE* node);
