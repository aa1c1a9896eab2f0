// The GNSS receiver of some 100-gigabit boards (the knob `gnss_fitted`): a link-topology node
// of type 11 (part 0x48) at index 0, on the board's I2C bus at address 0x42 behind the
// topology address with byte 2 = 0x50 and byte 3 = 2. It speaks UBX frames: I2C writes carry
// the frame's bytes (the register byte first, then the data bytes); register 0xFD reads the
// count of bytes waiting (16-bit, big-endian), register 0xFF reads them (0xFF when none).
//
// What it answers (a frame with a wrong checksum is dropped):
//   MON-VER poll (0x0A 0x04, empty): MON-VER with the software version "SIMGNSS 1.00", the
//       hardware version "SIMHW 01" and one extension "PROTOCOL=1" (30, 10, 30 bytes)
//   NAV-PVT poll (0x01 0x07, empty): NAV-PVT (92 bytes) with a 3D fix (byte 20 = 3, byte 21
//       bit 0 set), 9 satellites (byte 23), longitude 11.7654321 and latitude 48.1234567
//       degrees (bytes 24-27 and 28-31, 1e-7 degrees), height 520000 mm (bytes 32-35)
//   any configuration frame (class 0x06): ACK-ACK naming it; a VALSET (0x8A) of key
//       0x20910359 to 1 then also sends one MON-RF (0x0A 0x38) with 2 RF blocks: block i
//       antenna status 2, antenna power 1, noise 80 + i
// Its state lives in the model while the model lives.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "model/vexa/vexa_descriptor.h"

namespace hostsim {
class Function;
}

namespace hostsim::vexa {

constexpr uint8_t kNodeTypeGnss = 11;
constexpr uint8_t kGnssPart = 0x48;
constexpr uint16_t kGnssHandle = 0x0160;
constexpr uint16_t kGnssBusAddress = 0x42;
constexpr int32_t kGnssLatitude = 481234567;
constexpr int32_t kGnssLongitude = 117654321;
constexpr int32_t kGnssHeightMm = 520000;
constexpr uint8_t kGnssSatellites = 9;
constexpr uint8_t kGnssRfBlocks = 2;

class GnssReceiver {
public:
    explicit GnssReceiver(Function& function) : function_(function) {}
    static bool fitted(Function& function);
    static bool topologyNode(Function& function, uint8_t type, uint8_t index, uint16_t& handle, uint8_t& part);
    // I2C commands to the receiver's address.
    bool answers(const Descriptor& d) const;
    uint16_t execute(Descriptor& d);

private:
    void take(uint8_t byte);
    void frameIn(const std::vector<uint8_t>& frame);
    void send(uint8_t cls, uint8_t id, const std::vector<uint8_t>& payload);

    Function& function_;
    std::vector<uint8_t> in_;
    std::deque<uint8_t> out_;
};

}  // namespace hostsim::vexa
