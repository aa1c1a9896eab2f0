// A real ESXi host does not say whether another driver holds a function's memory BAR.
#include "seam/device_memory.h"

bool KorSeamIsMemoryBarHeldElsewhere(uint16_t /*segment*/, uint8_t /*bus*/, uint8_t /*device*/, uint8_t /*function*/,
                                     bool* /*held*/) {
    return false;
}
