// gqn's virtual functions carry frames: each through its own queues and DMA memory, the
// physical function's pool switch between them, and the engine's IOV test (each function's
// lock-step run, the mailbox echo and the frame from one function to the other) over them.
#include <gtest/gtest.h>

#include "brun.h"
#include "brun_diagnostics.h"
#include "kor_ops_logic.h"
#include "kor_pci.h"
#include "test_tremix_diag_node_fixture.h"

namespace tremix_vf_traffic_test {

using namespace tremixtest;

constexpr uint16_t kGqn = 0x10C9;
constexpr uint32_t kVfs = 2;
// The EEPROM word whose bits 10..8 give the flash size (64 KB << n).
constexpr uint32_t kFlashSizeWord = 0x0F;
// The physical function's good-packets-transmitted counter (cleared when read) and a virtual
// function's free-running packet counters.
constexpr uint32_t kPfGoodTransmitted = 0x4080;
constexpr uint32_t kVfPacketsReceived = 0x0F10;
constexpr uint32_t kVfPacketsTransmitted = 0x0F14;

class TremixVfTraffic : public TremixDiagNode {
protected:
    void StartWithVfs() {
        nlohmann::json pf = TremixFunction(kBus, kGqn);
        pf["sriov_vfs"] = kVfs;
        ASSERT_NO_FATAL_FAILURE(StartNode({pf}));
        // A 128 KB flash in the size word: room for two virtual functions.
        const KOR_ADAPTER_HANDLE handle = node_->AdapterHandle;
        uint16_t word = 0;
        ASSERT_EQ(KorReadEeprom16(handle, kFlashSizeWord, &word), KOR_SUCCESS);
        ASSERT_EQ(KorWriteEeprom16(handle, kFlashSizeWord, (uint16_t)((word & ~0x0700u) | 0x0100u)), KOR_SUCCESS);
        ASSERT_EQ(KorUpdateEepromChecksumAndCrc(handle), KOR_SUCCESS);
        ASSERT_GE(KorGetNumOfSupportedVfs(handle), kVfs);
    }
    // Enables the virtual functions and opens both as nodes for transmit and receive.
    void OpenVfs() {
        const KOR_ADAPTER_HANDLE pf = node_->AdapterHandle;
        ASSERT_EQ(KorEnableVirtualDevices(pf, kVfs, true), KOR_SUCCESS);
        KOR_DEVICE_LOCATION locations[kVfs] = {};
        uint32_t count = kVfs;
        ASSERT_EQ(KorScanVirtualDevices(pf, locations, &count), KOR_SUCCESS);
        ASSERT_EQ(count, kVfs);
        for (uint32_t i = 0; i < kVfs; ++i) {
            KOR_DEVICE device = {};
            ASSERT_EQ(KorGetDeviceInformation(locations[i], &device), KOR_SUCCESS);
            ASSERT_NE(BrunAddDeviceLocationToList(&vfList_, locations[i], &device, true, BRUN_INIT_FLAG_TX_RX), nullptr);
            vf_[i] = BrunGetNthAdapter(vfList_, i);
            ASSERT_NE(vf_[i], nullptr);
        }
    }
    void CloseAll() {
        for (BRUN_ADAPTER_NODE*& vf : vf_) {
            if (vf != nullptr) {
                (void)BrunReleaseAdapter(vf);
                vf = nullptr;
            }
        }
        BrunFreeAdapterList(&vfList_);
        BrunFreeAdapterList(&list_);
        Finish();
    }
    uint32_t Config(uint32_t offset) {
        uint32_t value = 0;
        EXPECT_EQ(_KorReadPciConfigDwordChecked(Location(), offset / 4, &value), KOR_SUCCESS);
        return value;
    }

    BRUN_ADAPTER_LIST vfList_ = nullptr;
    BRUN_ADAPTER_NODE* vf_[kVfs] = {};
    volatile uint32_t stop_ = 0;
};

// The whole IOV test: both functions' lock-step runs go out through the physical function's
// loopback and come back to their pools, the mailbox echo passes, the frame between them is
// switched; a switch that loses the pools' frames fails it. Either way the functions end
// disabled.
TEST_F(TremixVfTraffic, TheEngineIovTestRunsOverBothVirtualFunctions) {
    for (bool dropped : {false, true}) {
        SCOPED_TRACE(dropped ? "pool frames dropped" : "clean switch");
        ASSERT_NO_FATAL_FAILURE(StartWithVfs());
        if (dropped) {
            SetFault("vf_rx_dropped", 1);
        }
        const KOR_STATUS status = _BrunGenericTestIov(node_, &stop_);
        if (dropped) {
            EXPECT_NE(status, KOR_SUCCESS);
        } else {
            EXPECT_EQ(status, KOR_SUCCESS);
        }
        EXPECT_EQ(Config(0x168) & 1, 0u) << "VF Enable";
        EXPECT_EQ(Config(0x170) & 0xF, 0u) << "NumVFs";
        CloseAll();
    }
}

// A frame from the first function to the second's address is switched inside the adapter:
// the second's queue has it byte for byte and the physical function sends nothing; without
// the second function's pool receive it never arrives (the last receive found nothing).
TEST_F(TremixVfTraffic, TheSwitchCarriesAFrameFromOneFunctionToTheOther) {
    for (bool dropped : {false, true}) {
        SCOPED_TRACE(dropped ? "pool frames dropped" : "clean switch");
        ASSERT_NO_FATAL_FAILURE(StartWithVfs());
        ASSERT_NO_FATAL_FAILURE(OpenVfs());
        if (dropped) {
            SetFault("vf_rx_dropped", 1);
        }
        uint32_t sentBefore = 0;
        ASSERT_EQ(KorReadMacRegister32(node_->AdapterHandle, kPfGoodTransmitted, &sentBefore), KOR_SUCCESS);
        EXPECT_EQ(_BrunTestIovTwoVfTxRx(vf_[0], vf_[1]), dropped ? KOR_RESOURCE_UNAVAILABLE : KOR_SUCCESS);
        uint32_t sent = 0;
        uint32_t transmitted = 0;
        uint32_t received = 0;
        ASSERT_EQ(KorReadMacRegister32(node_->AdapterHandle, kPfGoodTransmitted, &sent), KOR_SUCCESS);
        ASSERT_EQ(KorReadMacRegister32(vf_[0]->AdapterHandle, kVfPacketsTransmitted, &transmitted), KOR_SUCCESS);
        ASSERT_EQ(KorReadMacRegister32(vf_[1]->AdapterHandle, kVfPacketsReceived, &received), KOR_SUCCESS);
        EXPECT_EQ(sent, 0u) << "nothing left through the port";
        EXPECT_EQ(transmitted, 1u);
        EXPECT_EQ(received, dropped ? 0u : 1u);
        CloseAll();
    }
}

}  // namespace tremix_vf_traffic_test
