// Health status of the simulated firmware: the supported health codes (0xFF21), the current
// status records (0xFF22), their configuration (0xFF20) and clearing (0xFF23). Records are 12
// bytes: code, reserved, two data words. Knob (function):
//   dpll_lock  value: a clock unit whose DPLL reports code 0x0601: 1 locked, 2 unlocked; when
//              set, enabling health events posts an 0xFF22 event with that record
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "model/vexa/vexa_descriptor.h"

namespace hostsim {
class Function;
}

namespace hostsim::vexa {

struct Event;

class HealthStatus {
public:
    explicit HealthStatus(Function& function) : function_(function) {}
    static bool handles(uint16_t opcode) { return opcode >= 0xFF20 && opcode <= 0xFF23; }
    uint16_t execute(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack, std::deque<Event>& events);

private:
    std::vector<uint8_t> records() const;
    Function& function_;
    bool cleared_ = false;
};

}  // namespace hostsim::vexa
