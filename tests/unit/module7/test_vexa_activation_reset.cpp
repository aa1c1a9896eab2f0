// The reset that starts new firmware on an adapter whose queues run on the admin rings (the
// tool kernel driver's path, no CSR mailbox): after the EMP reset the admin queue and, where
// the part has one, the sideband queue are built again; with test traffic the adapter starts
// again from queue 0 and the start's answer is the result; otherwise the result is what the
// clock unit's upgrade check left pending (a failed upgrade). The firmware answers
// the EMP reset command on the send ring before it restarts; a refused command fails the
// activation and leaves the queues as they were. (The power-on reset a completed upgrade asks
// for is tested with the CSR mailbox, beside the check itself.)
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "kor_ops_logic.h"
#include "private/vexa_i_image_write.h"
#include "shared/vexa_nvm.h"
#include "test_vexa_bringup_fixture.h"
#include "test_vexa_register_spy.h"

namespace {

using namespace vexatest;

constexpr uint8_t kBus = 0xAD;
constexpr uint32_t kTxRx = 0x80000000;
constexpr uint32_t kNormalQueueFlags = 0x70000000;
constexpr uint32_t kActivateNvm = 0x80 | 0x1000;
constexpr uint32_t kDeadQueuePolls = 100;

// What the clock unit's upgrade check answers after the reset (the check itself, with its
// waits of minutes, is tested on its own).
enum Upgrade { kUpgradeEnds, kUpgradeFails };
KOR_STATUS UpgradeCompleted(KOR_ADAPTER_HANDLE, uint32_t* inProgress, uint32_t* complete) {
    *inProgress = 1;
    *complete = 1;
    return KOR_SUCCESS;
}
KOR_STATUS UpgradeFailed(KOR_ADAPTER_HANDLE, uint32_t* inProgress, uint32_t* complete) {
    *inProgress = 1;
    *complete = 0;
    return KOR_DPLL_FW_UPGRADE_FAILED;
}

class VexaActivationReset : public VexaHost {
protected:
    void TearDown() override {
        spy_.reset();
        if (handle_ != nullptr) {
            EXPECT_EQ(KorReleaseAdapter(handle_), KOR_SUCCESS);
            handle_ = nullptr;
        }
        VexaHost::TearDown();
    }
    // The sideband part is opened for the normal admin queue (its tools queue would be the
    // CSR mailbox); the other on the rings of its tools queue.
    void Start(uint16_t deviceId, Upgrade upgrade, uint32_t flags, const std::map<std::string, int64_t>& faults) {
        StartToolDriverHost({RingFunction(kBus, 0, deviceId, faults)});
        ASSERT_EQ(KorInitializeAdapter(Location(kBus, 0), nullptr, &handle_, flags), KOR_SUCCESS);
        context_ = _KorVexaGetContext(handle_);
        adapter_ = _KorGetAdapterFromHandle(handle_);
        adapter_->Operations.CheckDpllFwUpgrade = upgrade == kUpgradeEnds ? UpgradeCompleted : UpgradeFailed;
        ASSERT_EQ(context_->Hw.tools_q_in_csr, 0);
        // The activation's answer allows the EMP reset that starts the new firmware.
        ASSERT_EQ(KorWriteActivate(handle_, kActivateNvm), KOR_SUCCESS);
    }
    // Counts the EMP reset commands posted on the send ring.
    void CountResetCommands() {
        spy_ = std::make_unique<ScopedSpy>(handle_);
        const vexa_cq_ring* sq = &context_->Hw.adminq.sq;
        (*spy_)->beforeWrite = [this, sq](uint32_t offset, uint32_t value) {
            if (offset != sq->reg_tail || sq->entries == 0 || sq->ring_mem.va == nullptr) {
                return;
            }
            vexa_aq_desc d;
            const uint32_t slot = (value + sq->entries - 1) % sq->entries;
            memcpy(&d, static_cast<const uint8_t*>(sq->ring_mem.va) + slot * sizeof d, sizeof d);
            if (d.opcode == VEXA_AQC_NVM_UPDATE_EMPR) {
                ++resetCommands_;
            }
        };
    }
    uint32_t Reg(uint32_t offset) {
        uint32_t value = 0;
        EXPECT_EQ(KorReadMacRegister32(handle_, offset, &value), KOR_SUCCESS) << std::hex << offset;
        return value;
    }

    KOR_ADAPTER_HANDLE handle_ = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context_ = nullptr;
    KorAdapter* adapter_ = nullptr;
    std::unique_ptr<ScopedSpy> spy_;
    uint32_t resetCommands_ = 0;
};

TEST_F(VexaActivationReset, QueuesComeBackAndThePendingResultIsAnswered) {
    struct Case {
        const char* what;
        uint16_t deviceId;
        Upgrade upgrade;
        bool txRx;
        bool refused;  // the firmware refuses the EMP reset
        KOR_STATUS result;
    } cases[] = {
        // The start of test traffic is not there yet: it answers "Not Implemented".
        {"sideband part with test traffic", 0x188A, kUpgradeEnds, true, false, KOR_NOT_IMPLEMENTED},
        {"clock unit, upgrade fails", 0x1592, kUpgradeFails, false, false, KOR_DPLL_FW_UPGRADE_FAILED},
        {"the firmware refuses the reset", 0x1592, kUpgradeEnds, false, true, KOR_AQ_COMMAND_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool sideband = c.deviceId == 0x188A;
        std::map<std::string, int64_t> faults;
        if (c.refused) {
            faults["fw_fail_opcode"] = VEXA_AQC_NVM_UPDATE_EMPR;
        }
        ASSERT_NO_FATAL_FAILURE(Start(c.deviceId, c.upgrade, sideband ? kNormalQueueFlags : kUpdateFlags, faults));
        ASSERT_EQ(context_->SidebandQSupported, sideband ? 1 : 0);
        if (c.txRx) {
            adapter_->InitFlags |= kTxRx;
        }
        context_->CurrentTxQueue = 3;
        context_->CurrentRxQueue = 2;
        resetCommands_ = 0;
        CountResetCommands();
        // The queues' shutdown after the reset asks a firmware that has restarted: it times
        // out after the send ring's poll limit, each poll a wait through the tool driver, so
        // the limit is kept short here (building the queues again sets the usual one).
        context_->Hw.adminq.send_poll_limit = kDeadQueuePolls;
        context_->Hw.sbq.send_poll_limit = kDeadQueuePolls;

        EXPECT_EQ(_KorVexaResetAdapterEx(handle_, KOR_VEXA_RESET_KIND_ACTIVATE_FIRMWARE), c.result);
        EXPECT_EQ(resetCommands_, 1u);
        EXPECT_EQ(context_->FlashOwnershipHeld, 0) << "dropped by the EMP reset, or given back after the refusal";
        EXPECT_EQ(context_->AdminQReady, 1) << "the admin queue was built again (or never went down)";
        ASSERT_NE(context_->Hw.adminq.sq.reg_len, 0u);
        if (!c.refused) {  // (a refusal gives the tools queue back, which takes its rings down)
            EXPECT_NE(Reg(context_->Hw.adminq.sq.reg_len) & context_->Hw.adminq.sq.enable_bit, 0u);
        }
        if (sideband) {
            EXPECT_EQ(context_->ControlQRunning[4], 1) << "the sideband queue was built again";
            ASSERT_NE(context_->Hw.sbq.sq.reg_len, 0u);
            EXPECT_NE(Reg(context_->Hw.sbq.sq.reg_len) & context_->Hw.sbq.sq.enable_bit, 0u);
        }
        EXPECT_EQ(context_->CurrentTxQueue, c.txRx ? 0u : 3u);
        EXPECT_EQ(context_->CurrentRxQueue, c.txRx ? 0u : 2u);
        // The firmware answers on the rebuilt admin queue.
        EXPECT_EQ(KorAcquireFlashOwnership(handle_, KOR_FLASH_ACCESS_READ), KOR_SUCCESS);
        EXPECT_EQ(KorReleaseFlashOwnership(handle_), KOR_SUCCESS);
        adapter_->InitFlags &= ~kTxRx;
        TearDown();
        SetUp();
    }
}

}  // namespace
