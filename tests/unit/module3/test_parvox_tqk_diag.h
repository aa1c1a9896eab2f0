// A Tqk on a virtual-time host for the diagnostic operations, with a hook in front of the
// tools command path: tests record what is sent, or answer commands themselves, and pass
// the rest on to the simulated firmware.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "private/parvox_i_tqk_diag.h"
#include "shared/parvox_aci.h"
#include "test_parvox_i_fixture.h"

namespace parvoxdiagtest {

using namespace parvoxitest;

// Answers a command itself (returns true, `status` the result) or lets it pass (false).
using CommandHook = std::function<bool(parvox_aci_desc* desc, uint8_t* buffer, uint16_t size, int* status)>;
inline CommandHook gHook;
inline std::vector<parvox_aci_desc> gSent;  // every descriptor as it was sent

inline int HookedSend(parvox_hw* hw, parvox_aci_desc* desc, void* buffer, uint16_t size) {
    gSent.push_back(*desc);
    int status = 0;
    if (gHook && gHook(desc, static_cast<uint8_t*>(buffer), size, &status)) {
        return status;
    }
    return parvox_tools_aci_send_cmd(hw, desc, buffer, size);
}

inline size_t CountSent(uint16_t opcode) {
    size_t n = 0;
    for (const parvox_aci_desc& d : gSent) {
        n += d.opcode == opcode ? 1 : 0;
    }
    return n;
}

class TqkDiag : public ParvoxHost {
protected:
    void TearDown() override {
        gHook = nullptr;
        gSent.clear();
        ParvoxHost::TearDown();
    }
    // A Tqk through the tools command interface (`normal`: through the normal one, which
    // takes firmware events), with the hook in front of its commands.
    void StartTqk(const nlohmann::json& faults = nlohmann::json::object(), bool normal = false) {
        ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(kTqk, 0x41, 0, faults)}, true));
        const uint32_t flags = normal ? kNvmFlags | KOR_INIT_FLAG_NVM_ON_ADMIN_QUEUE : kNvmFlags;
        ASSERT_EQ(Open(flags, &handle_), KOR_SUCCESS);
        hw_ = &Context(handle_)->Hw;
        if (!normal) {
            hw_->aci.tools_send = HookedSend;
        }
        gSent.clear();
    }
    uint64_t VirtualMs() { return hostsim::VirtualClock(dir()).offsetNs() / 1000000ull; }

    KOR_ADAPTER_HANDLE handle_ = nullptr;
    parvox_hw* hw_ = nullptr;
};

}  // namespace parvoxdiagtest
