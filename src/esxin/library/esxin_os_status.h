// The status words the OS layer's driver, device and host-command code returns: the access
// layer's words, named once in the status header.
#pragma once

#include "kor_status.h"
