// Interim access-layer services the OS layer's driver code calls; each moves to the access
// layer when its owner's version is in place.
#include <cstring>

#include "esxin_adapter_os.h"
#include "kor_debug.h"
#include "kor_os_host.h"
