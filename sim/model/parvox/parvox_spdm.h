// The SPDM certificate store of a simulated Tqk firmware: four slots of up to 4096 bytes
// and a distribution point URL for each.
//   0xDD02 the URL of slot byte 16 into the buffer (16 when it does not fit; 14 for a slot
//          above 3)
//   0xDD03 program slot byte 16: word 18 the offset, word 20 the total length (both 0: the
//          whole certificate in this command); 14 for a slot above 3, a piece past the total
//          or more than 4096 bytes
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/admin_descriptor.h"

namespace hostsim::parvox {

constexpr uint16_t kOpSpdmUrl = 0xDD02;
constexpr uint16_t kOpSpdmProgram = 0xDD03;
constexpr uint32_t kSpdmSlots = 4;
constexpr uint32_t kSpdmCertMax = 4096;

class SpdmStore {
public:
    uint16_t execute(admin::Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack);
    static std::string url(uint32_t slot);
    const std::vector<uint8_t>& certificate(uint32_t slot) const { return certs_[slot]; }

private:
    std::array<std::vector<uint8_t>, kSpdmSlots> certs_;
};

}  // namespace hostsim::parvox
