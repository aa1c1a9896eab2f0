// On the simulated host a function's memory BAR is held by another driver while its
// `memory_bar_exclusive` knob is set; a host or function without the knob does not tell.
#include <exception>

#include "host/active_host.h"
#include "model/function.h"
#include "seam/device_memory.h"
#include "seam/sim/host_choice.h"

bool KorSeamIsMemoryBarHeldElsewhere(uint16_t segment, uint8_t bus, uint8_t device, uint8_t function, bool* held) {
    if (held == nullptr || !_KorSeamSimHostUsable()) {
        return false;
    }
    try {
        hostsim::Host* host = hostsim::activeHost();
        hostsim::Function* simulated =
            host != nullptr ? host->function(hostsim::PciLocation{segment, bus, device, function}) : nullptr;
        if (simulated == nullptr || simulated->fault("memory_bar_exclusive") == 0) {
            return false;
        }
        *held = true;
        return true;
    } catch (const std::exception&) {
    }
    return false;
}
