// The receive checks of the simulated 40-gigabit adapter (selk_rx_checks.h).
#include "model/selk/selk_rx_checks.h"

#include "model/function.h"
#include "wire/frame_checksums.h"

namespace hostsim::selk {

uint64_t receiveChecksumErrors(Function& function, const uint8_t* data, size_t length) {
    if (function.fault("rx_checksum_blind") != 0) {
        return 0;
    }
    const wire::FrameLayout layout = wire::layoutOf(data, length);
    if (!layout.ipv4) {
        return 0;
    }
    uint64_t errors = wire::ipv4ChecksumGood(data, layout) ? 0 : kRxIpHeaderError;
    const bool l4 =
        layout.l4Offset != 0 && (layout.protocol == wire::kProtocolTcp || layout.protocol == wire::kProtocolUdp);
    if (l4 && !wire::l4ChecksumGood(data, layout)) {
        errors |= kRxL4Error;
    }
    return errors;
}

}  // namespace hostsim::selk
