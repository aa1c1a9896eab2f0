// The failing NVM write step of `flash_write_fail_after`.
#include "model/flash_write_fault.h"

#include "model/function.h"

namespace hostsim {

bool flashWriteFailsNow(Function& function, int64_t& seen, uint32_t& steps) {
    const int64_t n = function.fault(kFlashWriteFailKnob);
    if (n != seen) {
        seen = n;  // a new value starts a new count
        steps = 0;
    }
    if (n <= 0 || ++steps != (uint64_t)n) {
        return false;
    }
    function.update([](FunctionDescription& d) { d.faults.erase(kFlashWriteFailKnob); });
    seen = 0;
    steps = 0;
    return true;
}

}  // namespace hostsim
