// The simulated SPDM certificate store (see parvox_spdm.h).
#include "model/parvox/parvox_spdm.h"

#include <algorithm>
#include <cstring>

namespace hostsim::parvox {

using namespace hostsim::admin;

std::string SpdmStore::url(uint32_t slot) { return "https://pki.invalid/spdm/slot" + std::to_string(slot) + ".crt"; }

uint16_t SpdmStore::execute(Descriptor& d, std::vector<uint8_t>& buffer, bool& dataBack) {
    dataBack = false;
    const uint8_t slot = d.u8(16);
    if (slot >= kSpdmSlots) {
        return kRcInvalid;
    }
    if (d.opcode() == kOpSpdmUrl) {
        const std::string text = url(slot);
        if (buffer.size() < text.size()) {
            return kRcNoSpace;
        }
        buffer.assign(text.begin(), text.end());
        dataBack = true;
        return kRcOk;
    }
    const uint16_t offset = d.u16(18), total = d.u16(20);
    const bool whole = offset == 0 && total == 0;
    const uint32_t end = (uint32_t)offset + (uint32_t)buffer.size();
    if (buffer.empty() || buffer.size() > kSpdmCertMax || (!whole && (offset >= total || end > total))) {
        return kRcInvalid;
    }
    std::vector<uint8_t>& cert = certs_[slot];
    if (whole || offset == 0) {
        cert.clear();
    }
    cert.resize(std::max<size_t>(cert.size(), end));
    memcpy(cert.data() + offset, buffer.data(), buffer.size());
    return kRcOk;
}

}  // namespace hostsim::parvox
