/*
 * Builds a memory write from a raw MSI-X table entry, reporting sending and landing separately.
 */
#include "model/msix_message.h"

#include "host/host.h"
#include "model/function.h"

namespace hostsim {

bool sendMsixMessage(Function& function, const uint32_t* entry, uint32_t vector, bool* landed) {
    *landed = false;
    // Vector 0 is named by 1, so a knob of 0 silences none.
    if (function.fault("msix_dead_vector") == (int64_t)vector + 1) {
        return false;
    }
    PhysicalMemory* memory = function.host().physicalMemory();
    const uint64_t address = (uint64_t)entry[1] << 32 | entry[0];
    const uint32_t data = entry[2];
    *landed = memory != nullptr && address != 0 && memory->write(address, &data, sizeof(data));
    return true;
}

}  // namespace hostsim
