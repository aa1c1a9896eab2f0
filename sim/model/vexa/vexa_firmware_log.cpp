// The simulated firmware's log data and log events.
#include "model/vexa/vexa_firmware_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "model/vexa/vexa_firmware.h"

namespace hostsim::vexa {

namespace {
constexpr uint32_t kEntryBytes = 4;
constexpr uint8_t kMoreFlag = 0x02;
}  // namespace

void FirmwareLogData::configured(const std::vector<uint8_t>& entries, std::deque<Event>* events) {
    for (size_t at = 0; at + kEntryBytes <= entries.size(); at += kEntryBytes) {
        uint16_t module;
        memcpy(&module, &entries[at], 2);
        const uint8_t level = entries[at + 2];
        if (level == 0) {
            continue;
        }
        char text[32];
        const int n = snprintf(text, sizeof(text), "module %02u level %u\n", module, level);
        log_.insert(log_.end(), text, text + n);
        if (events != nullptr) {
            Event e;
            e.descriptor.set16(0, kFlagDone | kFlagComplete);
            e.descriptor.set16(2, kOpcodeFwLogEvent);
            e.descriptor.set8(16, 0);
            e.data.assign(text, text + n);
            events->push_back(e);
        }
    }
}

uint16_t FirmwareLogData::execute(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack) {
    const bool otherLog = (d.u8(16) & 1) != 0;
    if (d.opcode() == kOpcodeFwLogClear) {
        if (!otherLog) {
            log_.clear();
        }
        return kRcOk;
    }
    if (buffer.empty()) {
        return kRcInvalid;
    }
    const size_t n = otherLog ? 0 : std::min(buffer.size(), log_.size());
    buffer.assign(log_.begin(), log_.begin() + (long)n);
    log_.erase(log_.begin(), log_.begin() + (long)n);
    d.set8(17, !otherLog && !log_.empty() ? kMoreFlag : 0);
    dataBack = true;
    return kRcOk;
}

}  // namespace hostsim::vexa
