// The engine's IOV test on the loopback adapter: its "virtual functions" are two more
// openings of the same function, so that their frames pass the same wire, the way frames
// between virtual functions pass the adapter's switch. The test passes when both functions
// carry their lock-step runs, the family's mailbox exchange passes and the frame between
// them arrives intact; it fails when any of these does, and the functions are disabled again.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "diagnostics_fixture.h"

namespace iov_test {

using diagnostics_test::DiagnosticsHost;

constexpr KOR_STATUS kFailedValidation = 0x486B701A;
constexpr KOR_STATUS kNotSupported = 0xC86B8014;

class IovWire : public DiagnosticsHost {
protected:
    void SetUp() override {
        DiagnosticsHost::SetUp();
        current_ = this;
        node_->PreferredLoopbackMode = 1;
        device_.descriptorTypes = true;
        KOR_ADAPTER_OPERATIONS& o = _KorGetAdapterFromHandle(node_->AdapterHandle)->Operations;
        o.GetNumOfSupportedVfs = [](KOR_ADAPTER_HANDLE) { return current_->supported_; };
        o.EnableVirtualDevices = [](KOR_ADAPTER_HANDLE, uint32_t count, bool enable) {
            current_->enables_.emplace_back(count, enable);
            return KOR_SUCCESS;
        };
        o.ScanVirtualDevices = [](KOR_ADAPTER_HANDLE, KOR_DEVICE_LOCATION* locations, uint32_t* count) {
            if (locations != nullptr) {
                for (uint32_t i = 0; i < current_->found_ && i < *count; i++) {
                    locations[i] = current_->node_->Location;
                }
            }
            *count = current_->found_;
            return KOR_SUCCESS;
        };
        node_->Diagnostics.BrunFuncTestIovMailbox = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(Mailbox);
    }
    void TearDown() override {
        current_ = nullptr;
        DiagnosticsHost::TearDown();
    }

    static KOR_STATUS Mailbox(BRUN_ADAPTER_NODE* pf, BRUN_ADAPTER_NODE* vf, volatile uint32_t*, uint8_t enable) {
        current_->mailboxCalls_++;
        EXPECT_EQ(pf, current_->node_);
        EXPECT_NE(vf, current_->node_);
        EXPECT_EQ(enable, 1u);
        return current_->mailboxStatus_;
    }

    static inline IovWire* current_ = nullptr;
    uint32_t supported_ = 8, found_ = 2;
    std::vector<std::pair<uint32_t, bool>> enables_;
    uint32_t mailboxCalls_ = 0;
    KOR_STATUS mailboxStatus_ = KOR_SUCCESS;
    volatile uint32_t stop_ = 0;
};

const std::vector<std::pair<uint32_t, bool>> kEnabledThenDisabled = {{2, true}, {2, false}};

TEST_F(IovWire, TwoFunctionsCarryTheirRunsTheMailboxAndTheFrameBetweenThem) {
    EXPECT_EQ(_BrunGenericTestIov(node_, &stop_), KOR_SUCCESS);
    EXPECT_EQ(enables_, kEnabledThenDisabled);
    EXPECT_EQ(mailboxCalls_, 1u);
    EXPECT_EQ(device_.framesSent, 500u + 500u + 1u);  // each function's run, then the switch frame
    EXPECT_TRUE(device_.rx.empty());
}

TEST_F(IovWire, AnyFailingPartFailsTheTestAndDisablesTheFunctions) {
    struct Case {
        const char* name;
        uint32_t found;
        KOR_STATUS mailbox;
        bool emptyMailboxSlot;
        uint32_t corruptFrame;
        KOR_STATUS expected;
    };
    const Case cases[] = {
        {"one function found", 1, KOR_SUCCESS, false, 0, kNotSupported},
        {"no function found", 0, KOR_SUCCESS, false, 0, kNotSupported},
        {"mailbox fails", 2, KOR_ADAPTER_RESET_FAILED, false, 0, KOR_ADAPTER_RESET_FAILED},
        {"no mailbox slot", 2, KOR_SUCCESS, true, 0, KOR_NOT_IMPLEMENTED},
        {"switch frame corrupted", 2, KOR_SUCCESS, false, 1001, kFailedValidation},
    };
    for (const Case& c : cases) {
        found_ = c.found;
        mailboxStatus_ = c.mailbox;
        node_->Diagnostics.BrunFuncTestIovMailbox =
            c.emptyMailboxSlot ? nullptr : reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(Mailbox);
        device_.framesSent = 0;
        device_.corruptFrame = c.corruptFrame;
        device_.corruptByte = 300;
        device_.rx.clear();
        enables_.clear();
        EXPECT_EQ(_BrunGenericTestIov(node_, &stop_), c.expected) << c.name;
        EXPECT_EQ(enables_, kEnabledThenDisabled) << c.name;
    }
}

// A single lost frame is tolerated and a failed run is tried once more: a wire that breaks
// every frame fails the first function's run twice, and nothing after it runs.
TEST_F(IovWire, AFunctionWhoseRunFailsStopsTheSequence) {
    device_.dropFrame = 7;
    EXPECT_EQ(_BrunGenericTestIov(node_, &stop_), KOR_SUCCESS);
    enables_.clear();
    mailboxCalls_ = 0;
    device_.onWire = [](KOR_ADAPTER_HANDLE, loopback_family::Frame& frame) { frame.bytes[60] ^= 0x5A; };
    device_.framesSent = 0;
    EXPECT_NE(_BrunGenericTestIov(node_, &stop_), KOR_SUCCESS);
    EXPECT_EQ(mailboxCalls_, 0u);
    EXPECT_LT(device_.framesSent, 500u);
    EXPECT_EQ(enables_, kEnabledThenDisabled);
}

TEST_F(IovWire, FewerThanTwoFunctionsIsNotSupportedBeforeTheAdapterIsTouched) {
    for (const uint32_t supported : {0u, 1u, (uint32_t)KOR_NOT_IMPLEMENTED}) {
        supported_ = supported;
        const uint32_t resets = device_.resets;
        EXPECT_EQ(_BrunGenericTestIov(node_, &stop_), kNotSupported) << supported;
        EXPECT_EQ(device_.resets, resets) << supported;
        EXPECT_TRUE(enables_.empty()) << supported;
    }
}

// The switch frame alone: only an equal frame passes; a different one followed by none is a
// failed validation, never success.
TEST_F(IovWire, TheSwitchFramePassesOnlyWhenItArrivesUnchanged) {
    EXPECT_EQ(_BrunTestIovTwoVfTxRx(node_, node_), KOR_SUCCESS);
    device_.corruptFrame = device_.framesSent + 1;
    device_.corruptByte = 40;
    EXPECT_EQ(_BrunTestIovTwoVfTxRx(node_, node_), kFailedValidation);
    device_.dropFrame = device_.framesSent + 1;
    EXPECT_NE(_BrunTestIovTwoVfTxRx(node_, node_), KOR_SUCCESS);
    EXPECT_EQ(_BrunTestIovTwoVfTxRx(node_, nullptr), KOR_INVALID_PARAMETER);
}

}  // namespace iov_test
