// The 10-gigabit family's security offload tests: the engine's MAC-security, IPsec and IPsec
// with segmentation tests installed on the generations that have LinkSec and IPsec (tqb and
// later).
#pragma once

#include "brun.h"

void _BrunParvoxInstallSecurityTests(BRUN_ADAPTER_NODE* node);
