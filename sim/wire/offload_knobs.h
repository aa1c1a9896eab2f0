// The fault knobs that break an offload the same way in more than one simulated MAC.
#pragma once

namespace hostsim::wire {

// The MAC sends frames that ask for TCP segmentation whole, as the host wrote them.
constexpr const char* kKnobSegmentationIgnored = "tx_segmentation_ignored";

}  // namespace hostsim::wire
