// A 10-gigabit physical function in tool-driver mode with its virtual functions switched on
// and listed, for the tests that open them.
#pragma once

#include <gtest/gtest.h>

#include "kor_pci.h"
#include "test_parvox_i_fixture.h"

namespace parvox_vf_test {

using namespace parvoxitest;

constexpr uint16_t kTqd = 0x1528;
constexpr uint16_t kTqbVf = 0x10ED;
constexpr uint16_t kTqdVf = 0x1515;
// A flag of the group that makes a virtual function's start run its hardware initialisation.
constexpr uint32_t kHardwareInitFlag = 0x01000000;
constexpr uint32_t kVfs = 3;
// The virtual function the tests open: its mailbox and register block on the physical function.
constexpr uint32_t kVf = 1;

class ParvoxVf : public ParvoxHost {
protected:
    // The parent in tool-driver mode: the SR-IOV capability is written through configuration
    // space, which a base driver does not pass writes to.
    // The host has the parent's first kVfs virtual functions as PCI functions of their own
    // (on the parts that have them), which give them DMA memory.
    void OpenParent(uint16_t deviceId, bool toolDriver = true) {
        nlohmann::json parent = ParvoxFunction(deviceId);
        if (deviceId == kTqb || deviceId == kTqd) {
            parent["sriov_vfs"] = kVfs;
        }
        ASSERT_NO_FATAL_FAILURE(Start({parent}, toolDriver));
        ASSERT_EQ(Open(0, &pf_), KOR_SUCCESS);
    }
    // Switches kVfs virtual functions on and lists them.
    void EnableAndScan() {
        ASSERT_EQ(KorEnableVirtualDevices(pf_, kVfs, true), KOR_SUCCESS);
        count_ = 0;
        ASSERT_EQ(KorScanVirtualDevices(pf_, vfs_, &count_), KOR_SUCCESS);
        ASSERT_EQ(count_, kVfs);
    }
    void PfMac(uint8_t* mac) { ASSERT_EQ(KorReadAdapterMacAddress(pf_, mac), KOR_SUCCESS); }
    uint64_t NowMs() { return hostsim::VirtualClock(dir()).offsetNs() / 1000000; }

    KOR_ADAPTER_HANDLE pf_ = nullptr;
    KOR_DEVICE_LOCATION vfs_[16] = {};
    uint32_t count_ = 0;
};

}  // namespace parvox_vf_test
