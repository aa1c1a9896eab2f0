// The 40-gigabit PF's virtual functions and the SR-IOV tests of its diagnostic table, on a PF
// whose SR-IOV setting gives it VFs: a VF gets its admin-queue rings, its VSI below the PF's VEB
// with its MAC filter and its queue (count x n + 1), and leaves no DMA block, VSI, filter or
// enabled admin queue behind when released; the PF/VF messages cross the adapter's mailbox, and
// a message that does not hold together is refused before anything of it is used; the mailbox
// test passes over a clean mailbox and fails when a message is lost or spoiled, or when the PF
// has no VF to open.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "brun_diagnostics.h"
#include "diag/selk_diag_iov.h"
#include "kor_adapter.h"
#include "kor_pci.h"
#include "kor_private_ops.h"
#include "private/selk_i_vf.h"
#include "shared/pe/selkiw_vchnl_mailbox.h"
#include "test_selk_debug_log.h"
#include "test_selk_traffic_fixture.h"

namespace {

using namespace selktest;

constexpr uint32_t kVfs = 4;
const std::vector<uint8_t> kMessage = {0x01, 0x02, 0x03, 0x05, 0x08, 0x0D, 0x15, 0x22, 0x37, 0x59};

nlohmann::json PfWithVfs(uint32_t vfs) {
    nlohmann::json f = SelkFunction();
    if (vfs != 0) {
        f["sriov_vfs"] = vfs;
    }
    return f;
}

class SelkVfOperations : public SelkTraffic {
protected:
    void StartPf(uint32_t vfs = kVfs) {
        ASSERT_NO_FATAL_FAILURE(StartNodes({PfWithVfs(vfs)}));
        blocks_ = DmaBlocks();
    }
    KOR_ADAPTER_HANDLE Pf() { return node_->AdapterHandle; }
    KOR_VF_OBJECT* OpenVf(uint32_t n, KOR_STATUS expected = KOR_SUCCESS) {
        KOR_VF_OBJECT* vf = nullptr;
        const KOR_STATUS status = _KorVfInitializeAdapter(Pf(), n, &vf, BRUN_SELK_VIRTUAL_ADAPTER_FLAGS);
        EXPECT_EQ(status, expected) << "VF " << n;
        if (status != KOR_SUCCESS) {
            EXPECT_TRUE(vf == nullptr || vf->ModuleData == nullptr);
            _KorFreeVfObject(vf);
            return nullptr;
        }
        return vf;
    }
    nlohmann::json Vfs() { return Model().virtualFunctions().report(); }
    uint32_t Register(uint32_t offset) {
        uint32_t value = 0;
        EXPECT_TRUE(Model().readRegister(offset, &value));
        return value;
    }
    // What the model and the kernel hold once every VF is gone.
    void ExpectNothingLeft() {
        EXPECT_EQ(DmaBlocks(), blocks_);
        const nlohmann::json vfs = Vfs();
        EXPECT_EQ(vfs["vsis"], 0) << vfs.dump();
        EXPECT_EQ(vfs["filters"], 0) << vfs.dump();
        EXPECT_EQ(vfs["admin_queues"], 0) << vfs.dump();
    }
    // A message standing in the mailbox slot of VF n toward the PF: its dwords, then its length.
    void PlaceForPf(uint32_t n, const std::vector<uint8_t>& bytes) {
        for (size_t at = 0; at < bytes.size(); at += 4) {
            uint32_t word = 0;
            for (size_t b = 0; b < 4 && at + b < bytes.size(); ++b) {
                word |= (uint32_t)bytes[at + b] << (8 * b);
            }
            ASSERT_TRUE(
                Model().writeRegister(SELKIW_REG_MBX_TO_PF_WINDOW + n * SELKIW_MBX_SLOT_STRIDE + (uint32_t)at, word));
        }
        ASSERT_TRUE(Model().writeRegister(SELKIW_REG_MBX_TO_PF_LENGTH + 4 * n, (uint32_t)bytes.size()));
    }
    const hostsim::selk::PeMailboxCounts& Mailbox() { return Model().protocolEngine().mailboxCounts(); }

    size_t blocks_ = 0;
};

std::vector<uint8_t> Header(uint32_t direction, uint32_t payload, uint32_t kind, uint32_t vf) {
    std::vector<uint8_t> h(KOR_SELK_VF_MSG_HEADER_BYTES, 0);
    for (uint32_t b = 0; b < 4; ++b) {
        h[b] = (uint8_t)(direction >> (8 * b));
        h[4 + b] = (uint8_t)(payload >> (8 * b));
        h[8 + b] = (uint8_t)(kind >> (8 * b));
        h[12 + b] = (uint8_t)(vf >> (8 * b));
    }
    return h;
}

std::vector<uint8_t> Message(std::vector<uint8_t> header, const std::vector<uint8_t>& payload) {
    header.insert(header.end(), payload.begin(), payload.end());
    return header;
}

// VF n's queue is n + 1 with one queue each; its VSI hangs below the VEB with its MAC filter
// steering to that queue, its admin-queue rings are enabled, and releasing it takes all of it
// down again.
TEST_F(SelkVfOperations, AVfGetsItsQueueVsiFilterAndRingsAndLeavesNothingBehind) {
    ASSERT_NO_FATAL_FAILURE(StartPf());
    for (uint32_t n : {0u, 2u}) {
        KOR_VF_OBJECT* vf = OpenVf(n);
        ASSERT_NE(vf, nullptr);
        uint32_t tx = 0;
        uint32_t rx = 0;
        EXPECT_EQ(_KorVfGetCurrentTxQueue(vf, &tx), KOR_SUCCESS);
        EXPECT_EQ(_KorVfGetCurrentRxQueue(vf, &rx), KOR_SUCCESS);
        EXPECT_EQ(tx, n + 1);
        EXPECT_EQ(rx, n + 1);
        const auto* v = static_cast<const KOR_SELK_VF*>(vf->ModuleData);
        EXPECT_EQ(Model().virtualFunctions().queueFor(v->Mac), std::optional<uint32_t>(n + 1));
        EXPECT_EQ(Vfs()["vsis"], 1);
        EXPECT_EQ(Vfs()["admin_queues"], 2);  // its send and receive rings
        EXPECT_EQ(Register(KOR_SELK_REG_VF_ASQ_LEN + 4 * n), KOR_SELK_VF_AQ_ENTRIES | 0x80000000u);
        EXPECT_NE(Register(0x100000 + 4 * (n + 1)) & 0x4, 0u) << "transmit queue " << n + 1 << " enabled";
        EXPECT_NE(Register(0x120000 + 4 * (n + 1)) & 0x4, 0u) << "receive queue " << n + 1 << " enabled";
        EXPECT_EQ(_KorVfReleaseAdapter(vf), KOR_SUCCESS);
        EXPECT_EQ(Register(0x100000 + 4 * (n + 1)) & 0x4, 0u);
        EXPECT_EQ(Register(0x120000 + 4 * (n + 1)) & 0x4, 0u);
        EXPECT_EQ(Register(KOR_SELK_REG_VF_ASQ_LEN + 4 * n), 0u);
        ExpectNothingLeft();
    }
}

// A VF whose queue would reach the PF's last queue, or one the PF does not have, is refused
// and nothing of it stays.
TEST_F(SelkVfOperations, AVfThePfCannotHoldIsRefusedWithoutLeftovers) {
    ASSERT_NO_FATAL_FAILURE(StartPf(3));
    _KorSelkGetContext(Pf())->TxQueueCount = 4;
    OpenVf(2, KOR_INITIALIZATION_FAILED);  // queue 3: 3 + 1 reaches 4
    ExpectNothingLeft();
    _KorSelkGetContext(Pf())->TxQueueCount = 64;
    OpenVf(3, KOR_INITIALIZATION_FAILED);  // the PF has VFs 0-2
    ExpectNothingLeft();
    OpenVf(KOR_SELK_MAX_VFS, KOR_INVALID_PARAMETER);
    KOR_VF_OBJECT* vf = OpenVf(1);
    ASSERT_NE(vf, nullptr);
    EXPECT_EQ(_KorVfReleaseAdapter(vf), KOR_SUCCESS);
    ExpectNothingLeft();
}

// A VF whose VEB, VSI or MAC filter the firmware refuses is refused as a whole (the VEB's
// refusal too, whatever the admin queue's bring-up answered) and nothing of it stays.
TEST_F(SelkVfOperations, AFirmwareRefusalTakesTheVfDownAgain) {
    ASSERT_NO_FATAL_FAILURE(StartPf());
    for (int64_t opcode : {0x0230, 0x0210, 0x0250}) {
        SCOPED_TRACE(opcode);
        SetFault("fw_fail_opcode", opcode);
        OpenVf(1, KOR_INITIALIZATION_FAILED);
        SetFault("fw_fail_opcode", 0);
        ExpectNothingLeft();
    }
    KOR_VF_OBJECT* vf = OpenVf(1);
    ASSERT_NE(vf, nullptr);
    EXPECT_EQ(_KorVfReleaseAdapter(vf), KOR_SUCCESS);
    ExpectNothingLeft();
}

// A release whose transmit queue never reports disabled says so, and keeps the queue's VSI and
// filter (the device may still move the queue's frames).
TEST_F(SelkVfOperations, AReleaseReportsAQueueThatStaysEnabled) {
    ASSERT_NO_FATAL_FAILURE(StartPf());
    KOR_VF_OBJECT* vf = OpenVf(1);
    ASSERT_NE(vf, nullptr);
    SetFault("queue_disable_stuck", 1);
    EXPECT_NE(_KorVfReleaseAdapter(vf), KOR_SUCCESS);
    EXPECT_NE(Register(0x100000 + 4 * 2) & 0x4, 0u);
    EXPECT_EQ(Vfs()["vsis"], 1);
    EXPECT_EQ(Vfs()["admin_queues"], 0);
    SetFault("queue_disable_stuck", 0);
}

// A reset of the PF takes its VEB with it: the next VF gets a new one.
TEST_F(SelkVfOperations, AVfAfterAnAdapterResetGetsANewVeb) {
    ASSERT_NO_FATAL_FAILURE(StartPf());
    KOR_VF_OBJECT* vf = OpenVf(0);
    ASSERT_NE(vf, nullptr);
    EXPECT_EQ(_KorVfReleaseAdapter(vf), KOR_SUCCESS);
    ASSERT_EQ(KorResetAdapter(Pf()), KOR_SUCCESS);
    ASSERT_EQ(Model().dataPath().vebSeid(), 0);
    vf = OpenVf(0);
    ASSERT_NE(vf, nullptr);
    EXPECT_NE(Model().dataPath().vebSeid(), 0);
    EXPECT_EQ(_KorVfReleaseAdapter(vf), KOR_SUCCESS);
}

// The admin queue of a VF comes up again with another size, not with the one it has.
TEST_F(SelkVfOperations, AdminQueueReinitialisesOnlyWithAnotherSize) {
    ASSERT_NO_FATAL_FAILURE(StartPf());
    KOR_VF_OBJECT* vf = OpenVf(1);
    ASSERT_NE(vf, nullptr);
    const size_t blocks = DmaBlocks();
    EXPECT_EQ(_KorVfInitializeAdminQ(vf, KOR_SELK_VF_AQ_ENTRIES), KOR_AQ_INIT_FAILED);
    EXPECT_EQ(_KorVfInitializeAdminQ(vf, 0), KOR_AQ_INIT_FAILED);
    EXPECT_EQ(_KorVfInitializeAdminQ(vf, 0x10000 + 8), KOR_AQ_INIT_FAILED);  // no 16-bit count
    EXPECT_EQ(_KorVfInitializeAdminQ(vf, 32), KOR_SUCCESS);
    EXPECT_EQ(Register(KOR_SELK_REG_VF_ARQ_LEN + 4), 32u | 0x80000000u);
    // The old rings and their buffers went back: two rings of 32 buffers instead of 100.
    EXPECT_EQ(DmaBlocks(), blocks - 2 * (KOR_SELK_VF_AQ_ENTRIES - 32));
    EXPECT_EQ(_KorVfShutdownAdminQ(vf), KOR_SUCCESS);
    EXPECT_EQ(Register(KOR_SELK_REG_VF_ARQ_LEN + 4), 0u);
    EXPECT_EQ(_KorVfReleaseAdapter(vf), KOR_SUCCESS);
    ExpectNothingLeft();
}

// Messages cross the mailbox both ways whole; sends the mailbox cannot carry are refused.
TEST_F(SelkVfOperations, MessagesCrossTheMailboxBothWays) {
    ASSERT_NO_FATAL_FAILURE(StartPf());
    KOR_VF_OBJECT* vf = OpenVf(3);
    ASSERT_NE(vf, nullptr);
    const uint64_t toPf = Mailbox().toPf;
    const uint64_t toVf = Mailbox().toVf;
    std::vector<uint8_t> long_(KOR_SELK_VF_MSG_MAX_PAYLOAD, 0xA5);
    long_.back() = 0x5A;
    EXPECT_EQ(_KorVfSendMessageToPf(vf, long_.data(), (uint16_t)long_.size()), KOR_SUCCESS);
    std::vector<uint8_t> got(300, 0);
    uint16_t length = (uint16_t)got.size();
    EXPECT_EQ(_KorPfReceiveMessageFromVf(Pf(), got.data(), &length), KOR_SUCCESS);
    got.resize(length);
    EXPECT_EQ(got, long_);
    EXPECT_EQ(_KorPfSendMessageToVf(Pf(), 3, kMessage.data(), (uint16_t)kMessage.size()), KOR_SUCCESS);
    got.assign(16, 0);
    length = 16;
    EXPECT_EQ(_KorVfReceiveMessageFromPf(vf, got.data(), &length), KOR_SUCCESS);
    got.resize(length);
    EXPECT_EQ(got, kMessage);
    EXPECT_EQ(Mailbox().toPf, toPf + 1);
    EXPECT_EQ(Mailbox().toVf, toVf + 1);
    // Nothing more is waiting; a message the mailbox cannot hold, or to a VF it has no slot for,
    // is not sent.
    length = 16;
    EXPECT_EQ(_KorVfReceiveMessageFromPf(vf, got.data(), &length), KOR_TIMEOUT_ERROR);
    long_.push_back(0);
    EXPECT_EQ(_KorVfSendMessageToPf(vf, long_.data(), (uint16_t)long_.size()), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorPfSendMessageToVf(Pf(), KOR_SELK_MAX_VFS, kMessage.data(), 10), KOR_INVALID_PARAMETER);
    EXPECT_EQ(Mailbox().toPf, toPf + 1);
    EXPECT_EQ(_KorVfReleaseAdapter(vf), KOR_SUCCESS);
}

// A message in a VF's slot is checked before the PF uses it: one that does not hold together
// is taken off and refused with the caller's buffer untouched, one of the protocol engine's
// stays for its owner.
TEST_F(SelkVfOperations, TheMessagesOfAVfAreCheckedBeforeUse) {
    ASSERT_NO_FATAL_FAILURE(StartPf());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint16_t buffer;
        KOR_STATUS expected;
        bool stays;
    };
    const std::vector<uint8_t> payload(kMessage);
    const std::vector<Case> cases = {
        {"a payload length the slot does not have", Message(Header(KOR_SELK_VF_MSG_TO_PF, 9, 1, 2), payload), 64,
         KOR_INVALID_PARAMETER, false},
        {"another VF's number", Message(Header(KOR_SELK_VF_MSG_TO_PF, 10, 1, 5), payload), 64, KOR_INVALID_PARAMETER,
         false},
        {"a payload longer than the buffer", Message(Header(KOR_SELK_VF_MSG_TO_PF, 10, 1, 2), payload), 9,
         KOR_NOT_ENOUGH_SPACE, false},
        {"a message toward the VF", Message(Header(KOR_SELK_VF_MSG_TO_VF, 10, 1, 2), payload), 64, KOR_TIMEOUT_ERROR,
         true},
        {"another kind", Message(Header(KOR_SELK_VF_MSG_TO_PF, 10, 2, 2), payload), 64, KOR_TIMEOUT_ERROR, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(PlaceForPf(2, c.bytes));
        std::vector<uint8_t> buffer(64, 0xEE);
        uint16_t length = c.buffer;
        EXPECT_EQ(_KorPfReceiveMessageFromVf(Pf(), buffer.data(), &length), c.expected);
        EXPECT_EQ(buffer, std::vector<uint8_t>(64, 0xEE));
        EXPECT_EQ(length, c.buffer);
        EXPECT_EQ(Register(SELKIW_REG_MBX_TO_PF_LENGTH + 8) != 0, c.stays);
        ASSERT_TRUE(Model().writeRegister(SELKIW_REG_MBX_TO_PF_LENGTH + 8, 0));
    }
    // A well-formed one behind a foreign message in a lower slot still gets through.
    ASSERT_NO_FATAL_FAILURE(PlaceForPf(1, Message(Header(0, 10, 1, 1), payload)));
    ASSERT_NO_FATAL_FAILURE(PlaceForPf(2, Message(Header(KOR_SELK_VF_MSG_TO_PF, 10, 1, 2), payload)));
    std::vector<uint8_t> buffer(64, 0);
    uint16_t length = 64;
    EXPECT_EQ(_KorPfReceiveMessageFromVf(Pf(), buffer.data(), &length), KOR_SUCCESS);
    buffer.resize(length);
    EXPECT_EQ(buffer, kMessage);
    EXPECT_NE(Register(SELKIW_REG_MBX_TO_PF_LENGTH + 4), 0u);
}

// Slot 67 passes over a clean mailbox, leaving nothing behind, and fails when a message is lost
// or spoiled, with the step that found it in the log.
TEST_F(SelkVfOperations, MailboxTestPassesCleanAndFailsUnderEachMailboxKnob) {
    ASSERT_NO_FATAL_FAILURE(StartPf());
    volatile uint32_t stop = 0;
    const uint64_t toPf = Mailbox().toPf;
    const uint64_t toVf = Mailbox().toVf;
    EXPECT_EQ(BrunTestIov(node_, &stop), KOR_SUCCESS);
    EXPECT_EQ(Mailbox().toPf, toPf + 1);
    EXPECT_EQ(Mailbox().toVf, toVf + 1);
    ExpectNothingLeft();
    const struct {
        const char* knob;
        int64_t value;
        const char* line;
    } cases[] = {
        {"pe_mbx_drop", 1, "_BrunSelkTestIovMailbox: PF failed to receive message from VF\n"},
        {"pe_mbx_drop", 2, "_BrunSelkTestIovMailbox: PF failed to receive message from VF\n"},
        {"pe_mbx_spoil", 1, "_BrunSelkTestIovMailbox: Incorrect message received from VF\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.knob) + "=" + std::to_string(c.value));
        SetFault(c.knob, c.value);
        KOR_STATUS status = KOR_SUCCESS;
        const std::string log = CaptureDebugLog([&] { status = BrunTestIov(node_, &stop); });
        EXPECT_EQ(status, BRUN_STATUS_IOV_FAILED);
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        SetFault(c.knob, 0);
        ExpectNothingLeft();
    }
    EXPECT_EQ(BrunTestIov(node_, &stop), KOR_SUCCESS);
}

// A PF without VFs fails slot 67 before any message is sent.
TEST_F(SelkVfOperations, MailboxTestFailsWithoutTrafficOnAPfWithoutVfs) {
    ASSERT_NO_FATAL_FAILURE(StartPf(0));
    volatile uint32_t stop = 0;
    const uint64_t toPf = Mailbox().toPf;
    KOR_STATUS status = KOR_SUCCESS;
    const std::string log = CaptureDebugLog([&] { status = BrunTestIov(node_, &stop); });
    EXPECT_EQ(status, BRUN_STATUS_IOV_FAILED);
    EXPECT_NE(log.find("_BrunSelkTestIovMailbox: failed to initialize virtual adapter\n"), std::string::npos) << log;
    EXPECT_EQ(Mailbox().toPf, toPf);
    EXPECT_EQ(DmaBlocks(), blocks_);
    EXPECT_EQ(Model().virtualFunctions().vsis(), 0u);
}

}  // namespace

namespace {

using namespace selktest;

// VF 1 sends eight packets through the MAC loopback that VF 2's filter steers to its queue,
// whole and in order; the VFs and the PF's rings of their queues are gone afterwards (the
// adapter stays started in MAC loopback: a second run leaves the DMA memory as the first did).
// When the VFs' filters steer nothing, no packet reaches VF 2's queue.
TEST_F(SelkVfOperations, VfToVfPacketsArriveOnTheOtherVfsQueue) {
    ASSERT_NO_FATAL_FAILURE(StartPf());
    KOR_STATUS status = KOR_SUCCESS;
    std::string log = CaptureDebugLog([&] { status = _BrunSelkTestVfToVfCommunication(node_); });
    EXPECT_EQ(status, KOR_SUCCESS) << log;
    EXPECT_EQ(Model().dataPath().report()["last_frame_loopback"], "mac");
    blocks_ = DmaBlocks();
    ExpectNothingLeft();
    EXPECT_EQ(_BrunSelkTestVfToVfCommunication(node_), KOR_SUCCESS);
    ExpectNothingLeft();

    SetFault("vf_switch_blind", 1);
    log = CaptureDebugLog([&] { status = _BrunSelkTestVfToVfCommunication(node_); });
    EXPECT_EQ(status, BRUN_STATUS_PACKET_NOT_RECEIVED);
    EXPECT_NE(log.find("_BrunSelkTestVfToVfCommunication: No packet received \n"), std::string::npos) << log;
    SetFault("vf_switch_blind", 0);
    ExpectNothingLeft();
}

// The test needs VFs 1 and 2: on a PF with two VFs the second cannot be opened, and the first
// is released again.
TEST_F(SelkVfOperations, VfToVfFailsWhenTheSecondVfCannotBeOpened) {
    ASSERT_NO_FATAL_FAILURE(StartPf(2));
    KOR_STATUS status = KOR_SUCCESS;
    const std::string log = CaptureDebugLog([&] { status = _BrunSelkTestVfToVfCommunication(node_); });
    EXPECT_EQ(status, BRUN_STATUS_IOV_FAILED);
    EXPECT_NE(log.find("failed to initialize virtual adapter #2\n"), std::string::npos) << log;
    const nlohmann::json vfs = Vfs();
    EXPECT_EQ(vfs["vsis"], 0) << vfs.dump();
    EXPECT_EQ(vfs["admin_queues"], 0) << vfs.dump();
}

}  // namespace

// The engine's IOV test over VFs that the host lists as PCI functions of their own: the PF
// switches two on in its SR-IOV capability and lists them at the routing ids the capability's
// offset and stride give, each opens as a node driven through the PF, runs its lock-step test on
// its own queue pair, the mailbox exchange runs between the PF and the first, and a frame goes
// from the first to the second through the port's loopback; the VFs are switched off again.
namespace {

using namespace selktest;

constexpr KOR_STATUS kNotSupported = 0xC86B8014;
constexpr uint32_t kSriov = 0x160;  // the simulated PF's SR-IOV capability

class SelkEngineIov : public SelkVfOperations {
protected:
    // The PF with its VFs, reset (started) as the test resets it: what it holds then is what
    // it must hold again afterwards.
    void StartResetPf(uint32_t vfs = kVfs) {
        ASSERT_NO_FATAL_FAILURE(StartPf(vfs));
        ASSERT_EQ(KorResetAdapter(Pf()), KOR_SUCCESS);
        blocks_ = DmaBlocks();
    }
    uint32_t Config(uint32_t offset) {
        uint32_t value = 0;
        EXPECT_EQ(_KorReadPciConfigDwordChecked(node_->Location, offset / 4, &value), KOR_SUCCESS);
        return value;
    }
    KOR_STATUS RunIov(std::string* log) {
        volatile uint32_t stop = 0;
        KOR_STATUS status = KOR_SUCCESS;
        *log = CaptureDebugLog([&] { status = _BrunGenericTestIov(node_, &stop); });
        return status;
    }
    // The VFs are off, and neither they nor their queues left anything behind.
    void ExpectSwitchedOffAndNothingLeft() {
        EXPECT_EQ(Config(kSriov + 8) & 1, 0u) << "VF Enable";
        EXPECT_EQ(Config(kSriov + 0x10) & 0xFFFF, 0u) << "NumVFs";
        EXPECT_EQ(_KorGetOpenAdapterCount(), 1u) << "only the PF stays open";
        ExpectNothingLeft();
    }
};

TEST_F(SelkEngineIov, ThePfSwitchesItsVfsOnAndListsThemWhereItsCapabilityPlacesThem) {
    ASSERT_NO_FATAL_FAILURE(StartPf());
    const KOR_ADAPTER_HANDLE pf = Pf();
    EXPECT_EQ(KorGetNumOfSupportedVfs(pf), 8u);
    for (const uint32_t refused : {0u, 9u}) {
        EXPECT_EQ(KorEnableVirtualDevices(pf, refused, true), KOR_INVALID_PARAMETER) << refused;
    }
    ASSERT_EQ(KorEnableVirtualDevices(pf, 3, true), KOR_SUCCESS);
    KOR_DEVICE_LOCATION locations[8] = {};
    uint32_t count = 8;
    ASSERT_EQ(KorScanVirtualDevices(pf, locations, &count), KOR_SUCCESS);
    ASSERT_EQ(count, 3u);
    for (uint32_t n = 0; n < count; ++n) {
        // First VF offset 0x80, stride 1: VF n of function 0 at device 0x10, function n.
        EXPECT_EQ(locations[n].Bus, node_->Location.Bus) << n;
        EXPECT_EQ(KorLocationDevice(locations[n]), 0x10u) << n;
        EXPECT_EQ(KorLocationFunction(locations[n]), n) << n;
        KOR_DEVICE device = {};
        ASSERT_EQ(KorGetDeviceInformation(locations[n], &device), KOR_SUCCESS) << n;
        EXPECT_EQ(device.DeviceId, KOR_SELK_VF_DEVICE_ID) << n;
        EXPECT_EQ(device.VendorId, KOR_MAKER_VENDOR_ID) << n;
    }
    count = 2;  // no more than asked for
    ASSERT_EQ(KorScanVirtualDevices(pf, locations, &count), KOR_SUCCESS);
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(KorEnableVirtualDevices(pf, 3, false), KOR_SUCCESS);
    count = 8;
    ASSERT_EQ(KorScanVirtualDevices(pf, locations, &count), KOR_SUCCESS);
    EXPECT_EQ(count, 0u);
}

TEST_F(SelkEngineIov, PassesOverTwoVfFunctionsAndSwitchesThemOff) {
    ASSERT_NO_FATAL_FAILURE(StartResetPf());
    const uint64_t toPf = Mailbox().toPf;
    const uint64_t toVf = Mailbox().toVf;
    std::string log;
    EXPECT_EQ(RunIov(&log), KOR_SUCCESS) << log;
    EXPECT_EQ(Mailbox().toPf, toPf + 1);
    EXPECT_EQ(Mailbox().toVf, toVf + 1);
    EXPECT_NE(log.find(" _BrunTestIovTwoVfTxRx:Packet validated correctly.\n"), std::string::npos) << log;
    EXPECT_EQ(Model().dataPath().report()["last_frame_loopback"], "mac");
    ExpectSwitchedOffAndNothingLeft();
    // A second run finds everything as the first did.
    EXPECT_EQ(RunIov(&log), KOR_SUCCESS) << log;
    ExpectSwitchedOffAndNothingLeft();
}

// Each knob breaks what one part checks: a spoiled mailbox message fails the exchange; VF
// filters that steer nothing leave the first VF's own run without its frames, so nothing after
// it runs. Either way the VFs are switched off and released.
TEST_F(SelkEngineIov, FailsUnderTheKnobThatBreaksEachPart) {
    ASSERT_NO_FATAL_FAILURE(StartResetPf());
    const struct {
        const char* knob;
        KOR_STATUS expected;
        const char* line;
        bool mailboxUsed;
    } cases[] = {
        {"pe_mbx_spoil", BRUN_STATUS_IOV_FAILED, "_BrunSelkTestIovMailbox: Incorrect message received from VF\n", true},
        {"vf_switch_blind", KOR_SUCCESS, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.knob);
        SetFault(c.knob, 1);
        const uint64_t toPf = Mailbox().toPf;
        std::string log;
        const KOR_STATUS status = RunIov(&log);
        if (c.expected != KOR_SUCCESS) {
            EXPECT_EQ(status, c.expected) << log;
        } else {
            EXPECT_NE(status, KOR_SUCCESS) << log;
        }
        if (c.line != nullptr) {
            EXPECT_NE(log.find(c.line), std::string::npos) << log;
        }
        EXPECT_EQ(Mailbox().toPf != toPf, c.mailboxUsed);
        EXPECT_EQ(log.find("Packet validated correctly"), std::string::npos) << log;
        SetFault(c.knob, 0);
        ExpectSwitchedOffAndNothingLeft();
    }
    std::string log;
    EXPECT_EQ(RunIov(&log), KOR_SUCCESS) << log;
}

// A PF whose host has one VF: the second VF of the two switched on is no function of the host,
// so the test is not supported after the first VF's run.
TEST_F(SelkEngineIov, ASecondVfTheHostDoesNotListIsNotFound) {
    ASSERT_NO_FATAL_FAILURE(StartResetPf(1));
    std::string log;
    EXPECT_EQ(RunIov(&log), kNotSupported) << log;
    EXPECT_NE(log.find(" _BrunGenericTestIov: VF[1] not found.\n"), std::string::npos) << log;
    ExpectSwitchedOffAndNothingLeft();
}

}  // namespace
