// Health status of the simulated firmware.
#include "model/vexa/vexa_health_status.h"

#include <cstring>

#include "model/function.h"
#include "model/vexa/vexa_firmware.h"

namespace hostsim::vexa {

namespace {
constexpr uint16_t kCodeDpllLock = 0x0601;
constexpr uint16_t kCodeModuleSupport = 0x0101;  // always listed
constexpr size_t kRecordSize = 12;
}  // namespace

std::vector<uint8_t> HealthStatus::records() const {
    std::vector<uint8_t> out;
    const int64_t lock = function_.fault("dpll_lock");
    if (lock != 0 && !cleared_) {
        uint8_t r[kRecordSize] = {};
        memcpy(r, &kCodeDpllLock, 2);
        const uint32_t locked = lock == 1 ? 1 : 0;
        memcpy(r + 4, &locked, 4);
        out.insert(out.end(), r, r + kRecordSize);
    }
    return out;
}

uint16_t HealthStatus::execute(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack, std::deque<Event>& events) {
    switch (d.opcode()) {
    case 0xFF20: {
        cleared_ = false;
        const std::vector<uint8_t> now = records();
        if (d.u8(16) != 0 && !now.empty()) {
            Event e;
            e.descriptor.set16(2, 0xFF22);
            e.descriptor.set16(4, (uint16_t)now.size());
            e.descriptor.set16(16, (uint16_t)(now.size() / kRecordSize));
            e.data = now;
            events.push_back(e);
        }
        return kRcOk;
    }
    case 0xFF21: {
        std::vector<uint8_t> codes(4, 0);
        memcpy(&codes[0], &kCodeModuleSupport, 2);
        uint16_t count = 1;
        if (function_.fault("dpll_lock") != 0) {
            memcpy(&codes[2], &kCodeDpllLock, 2);
            count = 2;
        }
        if (buffer.size() < codes.size()) {
            return kRcNoSpace;
        }
        buffer.assign(codes.begin(), codes.begin() + 2 * count);
        d.set16(16, count);
        dataBack = true;
        return kRcOk;
    }
    case 0xFF22: {
        const std::vector<uint8_t> now = records();
        if (buffer.size() < now.size()) {
            return kRcNoSpace;
        }
        buffer = now;
        d.set16(16, (uint16_t)(now.size() / kRecordSize));
        dataBack = true;
        return kRcOk;
    }
    case 0xFF23: cleared_ = true; return kRcOk;
    default: return kRcBadOpcode;
    }
}

}  // namespace hostsim::vexa
