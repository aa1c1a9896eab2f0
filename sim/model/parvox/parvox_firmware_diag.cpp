// The simulated Tqk firmware's diagnostic services (see parvox_firmware_diag.h).
#include "model/parvox/parvox_firmware_diag.h"

#include "model/vexa/vexa_clock_unit.h"

namespace hostsim::parvox {

using namespace hostsim::admin;

namespace {

constexpr uint16_t kOpReadI2c = 0x06E2;
constexpr uint16_t kOpWriteI2c = 0x06E3;
constexpr uint16_t kRcNoResource = 6;

}  // namespace

FirmwareDiag::FirmwareDiag(Host host)
    : host_(std::move(host)),
      log_(FirmwareLog::Host{host_.take, host_.sendEvent}),
      dump_([this](const char* k) { return host_.knob(k) != 0; }),
      gnss_(host_.knob) {
    if (host_.function != nullptr) {
        clock_ = std::make_unique<vexa::ClockUnit>(*host_.function, kCguPart);
    }
}

FirmwareDiag::~FirmwareDiag() = default;

bool FirmwareDiag::cguFitted() const { return timingBoard() && clock_ != nullptr && host_.knob("cgu_absent") == 0; }

bool FirmwareDiag::handles(uint16_t opcode) const {
    return FirmwareLog::handles(opcode) || opcode == kOpDebugDump || opcode == kOpSpdmUrl || opcode == kOpSpdmProgram ||
           vexa::ClockUnit::handles(opcode) || FirmwareCableTest::handles(opcode);
}

uint16_t FirmwareDiag::execute(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack) {
    dataBack = false;
    const uint16_t opcode = d.opcode();
    if (FirmwareLog::handles(opcode)) {
        return log_.execute(d, buffer, dataBack);
    }
    if (opcode == kOpDebugDump) {
        return dump_.execute(d, buffer, dataBack);
    }
    if (opcode == kOpSpdmUrl || opcode == kOpSpdmProgram) {
        return spdm_.execute(d, buffer, dataBack);
    }
    if (FirmwareCableTest::handles(opcode)) {
        return cable_.execute(d, wire::cableRecordOf(*host_.function), host_.knob("tdr_stuck") != 0);
    }
    if (!cguFitted()) {
        return kRcNoResource;
    }
    return clock_->execute(d, buffer, dataBack);
}

bool FirmwareDiag::topologyNode(uint8_t type, uint8_t index, uint16_t* handle, uint8_t* part) const {
    if (type == kNodeTypeCgu && index == 0 && cguFitted()) {
        *handle = kCguHandle;
        *part = kCguPart;
        return true;
    }
    if (timingBoard() && gnss_.inTopology()) {
        if (type == kNodeTypeGnss && index == 0) {
            *handle = kGnssHandle;
            *part = kGnssPart;
            return true;
        }
        if (type == kNodeTypeI2c && index == kGnssI2cIndex) {
            *handle = kGnssI2cHandle;
            *part = kGnssI2cPart;
            return true;
        }
    }
    return false;
}

bool FirmwareDiag::i2c(Descriptor& d, uint16_t* rc) {
    const uint16_t handle = d.u16(20);
    if (!timingBoard() || !gnss_.inTopology() || (handle != kGnssHandle && handle != kGnssI2cHandle)) {
        return false;
    }
    const uint32_t length = d.u8(24) & 0x0F;
    const uint8_t reg = (uint8_t)d.u16(26);
    *rc = kRcOk;
    if (handle == kGnssI2cHandle) {
        // The pin expander: one register.
        if (d.opcode() == kOpReadI2c) {
            for (uint32_t i = 0; i < length; ++i) {
                d.set8(16 + i, gnss_.expanderPins());
            }
        }
        return true;
    }
    if (d.opcode() == kOpWriteI2c) {
        if (length > 4) {
            *rc = kRcInvalid;
            return true;
        }
        uint8_t data[4] = {};
        for (uint32_t i = 0; i < length; ++i) {
            data[i] = d.u8(28 + i);
        }
        gnss_.write(reg, data, length);
        return true;
    }
    if (length > 15) {
        *rc = kRcInvalid;
        return true;
    }
    uint8_t out[16] = {};
    gnss_.read(reg, out, length);
    for (uint32_t i = 0; i < 16; ++i) {
        d.set8(16 + i, i < length ? out[i] : 0);
    }
    return true;
}

}  // namespace hostsim::parvox
