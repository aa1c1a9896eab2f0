// A diagnostics callback for the loopback tests of every family: once the node has sent 3000
// frames it runs the cleaner the test set (which takes a wire fault away), so that a run that
// lost a frame early goes through after its restart. The cleaner runs once: the callback comes
// with every frame, and each knob change rewrites the host's files.
#pragma once

#include <functional>

#include "brun.h"

namespace wire_cleaner {

inline std::function<void()>& Cleaner() {
    static std::function<void()> cleaner;
    return cleaner;
}

inline void CleanOnceThreeThousandWereSent(void* context) {
    auto* node = static_cast<BRUN_ADAPTER_NODE*>(context);
    if (Cleaner() && node->TestStatistics.PacketsSent >= 3000) {
        const std::function<void()> clean = std::move(Cleaner());
        Cleaner() = nullptr;
        clean();
    }
}

}  // namespace wire_cleaner
