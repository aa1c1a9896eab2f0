// A 10-gigabit node of the adapter list opened for the engine's offload and steering tests,
// with or without the knobs that break what they check, and the run of one feature test slot.
#pragma once

#include "test_parvox_loopback_fixture.h"

namespace parvoxitest {

// IPv4 frames of the packet builder (what the receive checksum test sends).
constexpr uint64_t kIpv4Frames = 0xFF1F0001;

typedef KOR_STATUS (*FeatureTest)(BRUN_ADAPTER_NODE*, BRUN_TXRX_PARAMETERS*, KOR_LINK_SETTINGS*, volatile uint32_t*);

// The offload tests on a simulated adapter, with or without the knob that breaks the offload.
class ParvoxOffloadTests : public ParvoxLoopback {
protected:
    void Open(uint16_t deviceId, const nlohmann::json& faults = nlohmann::json::object()) {
        nlohmann::json f = ParvoxFunction(deviceId, kBus, 0, faults);
        f["revision"] = "0x01";
        ASSERT_NO_FATAL_FAILURE(Start({f}, true));
        ASSERT_EQ(BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, false, &list_), KOR_SUCCESS);
        node_ = BrunGetNthAdapter(list_, 0);
        ASSERT_NE(node_, nullptr);
        ASSERT_EQ(BrunInitializeAdapter(BRUN_INIT_FLAG_TX_RX | kNvmFlags, node_), KOR_SUCCESS);
        p_ = {};
        p_.PacketsToSend = 20;
        p_.PacketSize = 256;
        p_.ConfirmEveryTransmit = 1;
        p_.AcceptBroadcastPackets = 1;
        p_.PacketFormat = kIpv4Frames;
    }
    void Close() {
        BrunFreeAdapterList(&list_);
        node_ = nullptr;
        Finish();
    }
    KOR_STATUS Run(BRUN_DIAGNOSTIC_SLOT slot) {
        if (slot == nullptr) {
            return KOR_NOT_IMPLEMENTED;
        }
        volatile uint32_t stop = 0;
        return reinterpret_cast<FeatureTest>(slot)(node_, &p_, nullptr, &stop);
    }
    BRUN_TXRX_PARAMETERS p_ = {};
};

}  // namespace parvoxitest
