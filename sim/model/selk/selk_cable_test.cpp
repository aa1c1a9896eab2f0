// The cable test of the 40-gigabit copper boards' PHY (see selk_cable_test.h).
#include "model/selk/selk_cable_test.h"

#include "model/function.h"
#include "wire/cable_record.h"

namespace hostsim::selk {

namespace {

constexpr uint16_t kCopperCableBoards[] = {0x1586, 0x1589};

// Register 30.0xC470 becomes 0x1EC470; the register number fills the low 16 bits, so no two pairs
// share a key.
uint32_t key(uint8_t device, uint16_t reg) { return (uint32_t)device << 16 | reg; }

}  // namespace

bool CopperCableTest::servesDevice(uint16_t deviceId) {
    for (uint16_t id : kCopperCableBoards) {
        if (id == deviceId) {
            return true;
        }
    }
    return false;
}

CopperCableTest::CopperCableTest(Function& function, std::function<uint64_t()> nowNs)
    : function_(function),
      nowNs_(std::move(nowNs)) {}

// Built anew for each access, so that a changed cable record, the passing of time or a changed
// knob shows at the next read.
parvox::CableView CopperCableTest::view() {
    return {wire::cableRecordOf(function_), nowNs_(), function_.fault("tdr_stuck") != 0,
            (uint32_t)function_.fault("tdr_untested")};
}

bool CopperCableTest::read(uint8_t device, uint16_t reg, uint16_t& value) {
    if (!test_.owns(device, reg)) {
        return false;
    }
    const auto it = stored_.find(key(device, reg));
    // A register that was never written goes into the answer as 0.
    value = test_.answer(device, reg, it != stored_.end() ? it->second : 0, view());
    return true;
}

bool CopperCableTest::write(uint8_t device, uint16_t reg, uint16_t value) {
    if (!test_.owns(device, reg)) {
        return false;
    }
    // The test sees the value together with the clock at the time of the write; stored_ only keeps
    // it for later reads.
    test_.observe(device, reg, value, view());
    stored_[key(device, reg)] = value;
    return true;
}

}  // namespace hostsim::selk
