// The tools command interface of Tqk: the transport (padding, the large-buffer flag, the
// 4 KB limit, the two waits, the time-out, firmware errors) against the simulated firmware,
// and the ownership of the mailbox (nesting, a foreign owner by its stamp's age, a stamp
// written over, the 200-second hold, an agent that writes at the same time as we do, a busy
// mailbox that the send entry waits out).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shared/parvox_aci.h"
#include "test_parvox_i_fixture.h"

namespace {

using namespace parvoxitest;

// The mailbox's owner marker and the first dword of a command's descriptor share this register. An
// upper half of 0xFFFF means that nobody holds the mailbox.
constexpr uint32_t kOwnerWord = 0x82000;
constexpr uint32_t kStamp = 0x8200C;
// The tests read two bits here: 0x2 is set while a command is pending, which also makes the
// mailbox busy, and 0x8 says that the answer lies in the second area.
constexpr uint32_t kControl = 0x82040;
constexpr uint32_t kBuffer = 0x81000;

class ParvoxToolsAci : public ParvoxHost {
protected:
    void SetUp() override {
        ParvoxHost::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartTqk(nlohmann::json::object()));
    }
    // Also fills handle_ and hw_. hw_ points into the module context of the open adapter, so it
    // must not be used once handle_ has been released.
    void StartTqk(const nlohmann::json& faults) {
        ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(kTqk, 0x41, 0, faults)}));
        ASSERT_EQ(Open(kNvmFlags, &handle_), KOR_SUCCESS);
        hw_ = &Context(handle_)->Hw;
    }
    // The time stamp counts nanoseconds. This clock also takes in the real time spent polling, so
    // it suits lower bounds; an upper bound on waiting needs VirtualMs.
    uint64_t NowMs() { return KorGetTimeStamp() / 1000000ull; }
    // The virtual waits alone, free of the real time the polls take.
    uint64_t VirtualMs() { return hostsim::VirtualClock(dir()).offsetNs() / 1000000ull; }

    KOR_ADAPTER_HANDLE handle_ = nullptr;
    parvox_hw* hw_ = nullptr;
};

// The driver-version command carries its buffer to the firmware and is answered at once.
parvox_aci_desc DriverVersion(uint16_t size) {
    parvox_aci_desc d;
    parvox_aci_init_desc(&d, PARVOX_ACI_OPC_DRIVER_VER);
    d.flags |= PARVOX_ACI_FLAG_RD;
    (void)size;
    return d;
}

// Six bytes do not fill two dwords, so the transport rounds the length up to 8. Read
// little-endian, bytes 1 to 4 give 0x04030201, and 5, 6, 0xFF, 0xFF give 0xFFFF0605.
TEST_F(ParvoxToolsAci, ShortBufferIsPaddedWithOnesAndOnlyItsBytesCopiedBack) {
    uint8_t data[6] = {1, 2, 3, 4, 5, 6};
    parvox_aci_desc d = DriverVersion(6);
    ASSERT_EQ(parvox_tools_aci_send_cmd(hw_, &d, data, sizeof(data)), PARVOX_SUCCESS);
    EXPECT_EQ(DeviceRegister(kBuffer), 0x04030201u);
    EXPECT_EQ(DeviceRegister(kBuffer + 4), 0xFFFF0605u) << "sent as 8 bytes, filled up with 0xFF";
    EXPECT_EQ(d.opcode, PARVOX_ACI_OPC_DRIVER_VER);
    // The send takes a hold of its own and drops it before it returns, so a caller without an
    // outer hold ends at zero.
    EXPECT_EQ(Context(handle_)->ToolsAciRefCount, 0);
    EXPECT_EQ(DeviceRegister(kOwnerWord) >> 16, 0xFFFFu) << "the mailbox is given back";
}

// Three refusals: one byte over the 4 KB limit, a buffer pointer with length 0, and a length of 16
// with no pointer.
TEST_F(ParvoxToolsAci, OversizedOrInconsistentBuffersAreRefusedWithoutACommand) {
    std::vector<uint8_t> big(4097, 0);
    const uint32_t ownerBefore = DeviceRegister(kOwnerWord);
    parvox_aci_desc d = DriverVersion(4097);
    EXPECT_EQ(parvox_tools_aci_send_cmd(hw_, &d, big.data(), 4097), PARVOX_ERR_PARAM);
    parvox_aci_desc zero = DriverVersion(0);
    EXPECT_EQ(parvox_tools_aci_send_cmd(hw_, &zero, big.data(), 0), PARVOX_ERR_PARAM);
    parvox_aci_desc noBuffer;
    parvox_aci_init_desc(&noBuffer, PARVOX_ACI_OPC_GET_VER);
    // Set by hand, so that the descriptor announces a buffer while the pointer passed with it is
    // null.
    noBuffer.flags |= PARVOX_ACI_FLAG_BUF;
    EXPECT_EQ(parvox_tools_aci_send_cmd(hw_, &noBuffer, nullptr, 16), PARVOX_ERR_PARAM);
    EXPECT_EQ(DeviceRegister(kOwnerWord), ownerBefore) << "nothing was written to the descriptor";
    EXPECT_EQ(Context(handle_)->ToolsAciRefCount, 0);
}

// The send itself answers only the general PARVOX_ERR_ACI_ERROR. The firmware's own code, 3 here,
// stays in last_status, from which the text is looked up through the handle.
TEST_F(ParvoxToolsAci, FirmwareErrorBecomesTheLastStatus) {
    parvox_aci_desc d;
    parvox_aci_init_desc(&d, 0x0ABC);  // no such command
    EXPECT_EQ(parvox_tools_aci_send_cmd(hw_, &d, nullptr, 0), PARVOX_ERR_ACI_ERROR);
    EXPECT_EQ(hw_->aci.last_status, 3u);
    EXPECT_STREQ(_KorParvoxGetLastAciErrorString(handle_), "Bad opcode");
    // This lookup takes the code directly; 30 has no text of its own and gets the fallback instead
    // of a null pointer.
    EXPECT_STREQ(_KorParvoxGetAciErrorString(30), "Unknown PARVOX ACI error");
    // The next command clears it.
    parvox_aci_init_desc(&d, PARVOX_ACI_OPC_GET_VER);
    EXPECT_EQ(parvox_tools_aci_send_cmd(hw_, &d, nullptr, 0), PARVOX_SUCCESS);
    EXPECT_EQ(hw_->aci.last_status, 0u);
    EXPECT_EQ(parvox_desc_get8(&d, 29), 1) << "the version answer came back";
}

TEST_F(ParvoxToolsAci, AcknowledgedCommandAnswersInTheSecondArea) {
    // Activation with the commit flag is acknowledged first and answers after its cost.
    parvox_aci_desc d;
    parvox_aci_init_desc(&d, PARVOX_ACI_OPC_NVM_WRITE_ACTIVATE);
    parvox_desc_set8(&d, 18, 0x01);  // 0x0100: commit
    const uint64_t before = NowMs();
    ASSERT_EQ(parvox_tools_aci_send_cmd(hw_, &d, nullptr, 0), PARVOX_SUCCESS);
    EXPECT_EQ(d.opcode, PARVOX_ACI_OPC_NVM_WRITE_ACTIVATE);
    EXPECT_EQ(d.retval, 0);
    // The mask 0xA keeps bits 0x2 and 0x8. A result of exactly 0x8 therefore says both that the
    // second area was used and that no command is pending any more.
    EXPECT_EQ(DeviceRegister(kControl) & 0xA, 0x8u) << "answered in the second area";
    EXPECT_GT(NowMs(), before) << "the second wait ran";
}

// Records the descriptor's first dword as the transport writes it.
KOR_SLOT_WriteMacRegister32 gRecordForward = nullptr;
uint32_t gWrittenFlags = 0;
KOR_STATUS _RecordDescriptorWrite(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    // A release writes 0xFFFFFFFF to this same register after the command, which would wipe out
    // the recorded flags. The owner marker written by the acquire is recorded too, but the
    // descriptor's first dword follows and replaces it.
    if (offset == kOwnerWord && value != 0xFFFFFFFF) {
        gWrittenFlags = value & 0xFFFF;
    }
    return gRecordForward(handle, offset, value);
}

// Tests both sides of the boundary: 512 bytes still go without the large-buffer flag, while 513
// are rounded up past 512 and need it. The buffer flag is expected for both.
TEST_F(ParvoxToolsAci, TheLargeBufferFlagFollowsTheRoundedSize) {
    KorAdapter* adapter = Adapter(handle_);
    // The original slot has to be saved before the hook goes in, because the hook forwards each
    // write through this pointer.
    gRecordForward = adapter->Operations.WriteMacRegister32;
    adapter->Operations.WriteMacRegister32 = _RecordDescriptorWrite;
    for (uint16_t size : {512, 513}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> data(size, 0x5A);
        parvox_aci_desc d = DriverVersion(size);
        // Cleared for each size, so that flags left from the 512-byte pass cannot satisfy the
        // checks of the next one.
        gWrittenFlags = 0;
        EXPECT_EQ(parvox_tools_aci_send_cmd(hw_, &d, data.data(), size), PARVOX_SUCCESS);
        EXPECT_EQ((gWrittenFlags & PARVOX_ACI_FLAG_LB) != 0, size > 512) << std::hex << gWrittenFlags;
        EXPECT_NE(gWrittenFlags & PARVOX_ACI_FLAG_BUF, 0u);
    }
    adapter->Operations.WriteMacRegister32 = gRecordForward;
}

TEST_F(ParvoxToolsAci, UnansweredCommandTimesOutAndKeepsTheMailbox) {
    // Set only after SetUp has opened the adapter, since bring-up itself needs answers from the
    // firmware.
    SetFault("aci_no_answer", 1);
    parvox_aci_desc d;
    parvox_aci_init_desc(&d, PARVOX_ACI_OPC_GET_VER);
    const uint64_t before = NowMs();
    const uint64_t virtualBefore = VirtualMs();
    // The command is still pending when the wait runs out, so the mailbox cannot be given
    // back either: the failed release is what the transport answers.
    EXPECT_EQ(parvox_tools_aci_send_cmd(hw_, &d, nullptr, 0), PARVOX_ERR_ACI_ERROR);
    EXPECT_GE(NowMs() - before, 100000u) << "the first wait ran out";
    // The first wait is 100 s, which leaves 1 s of room. Only virtual waits are counted, so slow
    // polling on a loaded machine cannot break this bound.
    EXPECT_LT(VirtualMs() - virtualBefore, 101000u) << "and only the first: nothing was acknowledged";
    EXPECT_EQ(Context(handle_)->ToolsAciRefCount, 1) << "a busy mailbox keeps its hold";
    EXPECT_NE(DeviceRegister(kControl) & 0x2, 0u);
}

// ---- Ownership ------------------------------------------------------------------------------------------

TEST_F(ParvoxToolsAci, HoldsNestAndTheLastReleaseFreesTheMailbox) {
    ASSERT_EQ(_KorParvoxAcquireToolsAci(handle_), KOR_SUCCESS);
    const uint32_t marker = DeviceRegister(kOwnerWord);
    // A marker's upper half must be neither 0 nor 0xFFFF; with 0xFFFF a held mailbox would read as
    // free.
    EXPECT_NE(marker >> 16, 0u);
    EXPECT_NE(marker >> 16, 0xFFFFu);
    EXPECT_EQ(DeviceRegister(kStamp), Context(handle_)->ToolsAciLastStamp);
    ASSERT_EQ(_KorParvoxAcquireToolsAci(handle_), KOR_SUCCESS);
    EXPECT_EQ(Context(handle_)->ToolsAciRefCount, 2);
    ASSERT_EQ(_KorParvoxReleaseToolsAci(handle_), KOR_SUCCESS);
    EXPECT_EQ(DeviceRegister(kOwnerWord), marker) << "still held by the outer bracket";
    ASSERT_EQ(_KorParvoxReleaseToolsAci(handle_), KOR_SUCCESS);
    EXPECT_EQ(DeviceRegister(kOwnerWord), 0xFFFFFFFFu);
    EXPECT_EQ(Context(handle_)->ToolsAciRefCount, 0);
    EXPECT_EQ(_KorParvoxReleaseToolsAci(handle_), KOR_SUCCESS) << "a release too many does nothing";
    EXPECT_EQ(Context(handle_)->ToolsAciRefCount, 0);
}

// Covers the two ways to lose a hold while the count is still above zero: its age passes 200 s, or
// the stamp in the device no longer equals ToolsAciLastStamp. Nesting is thus not just a matter of
// counting.
TEST_F(ParvoxToolsAci, ANestedHoldFailsWhenTheStampWasWrittenOverOrHasRunOut) {
    ASSERT_EQ(_KorParvoxAcquireToolsAci(handle_), KOR_SUCCESS);
    AdvanceSeconds(200);
    EXPECT_EQ(_KorParvoxAcquireToolsAci(handle_), KOR_SUCCESS) << "200 s is still within the hold";
    AdvanceSeconds(201);
    EXPECT_EQ(_KorParvoxAcquireToolsAci(handle_), KOR_RESOURCE_UNAVAILABLE) << "201 s without a refresh";
    // The refused attempt adds nothing: the count still stands for the first hold and the one
    // taken at 200 s.
    EXPECT_EQ(Context(handle_)->ToolsAciRefCount, 2);
    AdvanceSeconds(0);
    // Someone else wrote the stamp.
    SetDeviceRegister(kStamp, Context(handle_)->ToolsAciLastStamp + 7);
    EXPECT_EQ(_KorParvoxUpdateCsrTimestamp(handle_), KOR_RESOURCE_UNAVAILABLE);
    EXPECT_EQ(_KorParvoxAcquireToolsAci(handle_), KOR_RESOURCE_UNAVAILABLE);
}

// A foreign stamp is respected through 205 s and given up at 206 s, while our own hold already
// ends after 200 s. The gap lets an owner that keeps to the shorter limit stop before another
// agent takes over.
TEST_F(ParvoxToolsAci, AForeignOwnerIsTakenOverOnlyOnceItsStampIsStale) {
    struct Case {
        // A zero stamp is not taken for a very old one: the owner counts as live and the acquire
        // is refused.
        int64_t age;  // 0: a zero stamp
        KOR_STATUS expected;
    };
    for (const Case& c : {Case{0, KOR_RESOURCE_UNAVAILABLE}, Case{30, KOR_RESOURCE_UNAVAILABLE},
                          Case{205, KOR_RESOURCE_UNAVAILABLE}, Case{206, KOR_SUCCESS}}) {
        SCOPED_TRACE(c.age);
        SetFault("tools_owner", c.age);
        const uint32_t foreign = DeviceRegister(kOwnerWord);
        ASSERT_NE(foreign >> 16, 0xFFFFu) << "the other agent holds the mailbox";
        EXPECT_EQ(_KorParvoxAcquireToolsAci(handle_), c.expected);
        if (c.expected == KOR_SUCCESS) {
            EXPECT_NE(DeviceRegister(kOwnerWord), foreign) << "our marker stands there now";
            EXPECT_EQ(_KorParvoxReleaseToolsAci(handle_), KOR_SUCCESS);
        } else {
            EXPECT_EQ(DeviceRegister(kOwnerWord), foreign) << "a live owner is left alone";
            EXPECT_EQ(Context(handle_)->ToolsAciRefCount, 0);
        }
        // A refused case leaves the foreign marker standing, so both the fault and the owner word
        // are cleared to start the next case with a free mailbox.
        Function().update([](hostsim::FunctionDescription& f) { f.faults.erase("tools_owner"); });
        SetDeviceRegister(kOwnerWord, 0xFFFFFFFF);
    }
}

// A second agent that writes its marker into the owner word right after our stamp write:
// there is no atomic test-and-set, so the read-back must find the other marker.
KOR_SLOT_WriteMacRegister32 gForwardWrite = nullptr;
// The upper half, 0x1234, is neither 0 nor 0xFFFF, so the word reads as a valid marker of another
// holder.
constexpr uint32_t kRacingMarker = 0x12345678;
KOR_STATUS _RacingAgentWrite(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    const KOR_STATUS status = gForwardWrite(handle, offset, value);
    if (offset == kStamp) {
        (void)gForwardWrite(handle, kOwnerWord, kRacingMarker);
    }
    return status;
}

TEST_F(ParvoxToolsAci, AnAgentWritingAtTheSameTimeKeepsTheMailbox) {
    KorAdapter* adapter = Adapter(handle_);
    gForwardWrite = adapter->Operations.WriteMacRegister32;
    adapter->Operations.WriteMacRegister32 = _RacingAgentWrite;
    EXPECT_EQ(_KorParvoxAcquireToolsAci(handle_), KOR_RESOURCE_UNAVAILABLE);
    adapter->Operations.WriteMacRegister32 = gForwardWrite;
    // Losing the race must leave no hold counted; otherwise a later release would free a mailbox
    // that belongs to the other agent.
    EXPECT_EQ(Context(handle_)->ToolsAciRefCount, 0);
    EXPECT_EQ(DeviceRegister(kOwnerWord), kRacingMarker) << "the other agent's marker is left standing";
}

// The mailbox reads busy for the first reads of the control register.
KOR_SLOT_ReadMacRegister32 gForwardRead = nullptr;
int gBusyReads = 0;
// Only the value handed to the caller is changed. The simulated register keeps its real state, so
// the mailbox turns free as soon as gBusyReads reaches 0.
KOR_STATUS _BusyMailboxRead(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    const KOR_STATUS status = gForwardRead(handle, offset, value);
    if (offset == kControl && gBusyReads > 0) {
        gBusyReads--;
        *value |= 0x2;
    }
    return status;
}

TEST_F(ParvoxToolsAci, ABusyMailboxIsWaitedOutByTheSendEntry) {
    KorAdapter* adapter = Adapter(handle_);
    gForwardRead = adapter->Operations.ReadMacRegister32;
    adapter->Operations.ReadMacRegister32 = _BusyMailboxRead;
    gBusyReads = 2;
    parvox_aci_desc d;
    parvox_aci_init_desc(&d, PARVOX_ACI_OPC_GET_VER);
    const uint64_t before = NowMs();
    EXPECT_EQ(parvox_aci_send_cmd(hw_, &d, nullptr, 0), PARVOX_SUCCESS);
    EXPECT_GE(NowMs() - before, 200u) << "two busy findings, 100 ms apart";
    // Both faked findings were used up, so the command went through on a later try and not by
    // skipping the busy check.
    EXPECT_EQ(gBusyReads, 0);
    // Found busy more often than the send entry tries: its last failure is answered.
    gBusyReads = 1000;
    parvox_aci_init_desc(&d, PARVOX_ACI_OPC_GET_VER);
    EXPECT_NE(parvox_aci_send_cmd(hw_, &d, nullptr, 0), PARVOX_SUCCESS);
    EXPECT_EQ(hw_->aci.last_status, 12u);
    // Put back before the test ends, as busy findings left over from the 1000 would otherwise show
    // up in later reads of the control register.
    adapter->Operations.ReadMacRegister32 = gForwardRead;
    EXPECT_EQ(Context(handle_)->ToolsAciRefCount, 0);
}

// A descriptor size of 16 is refused before anything is sent, and the same descriptor then
// succeeds with its true size. A firmware error gets a status of its own, KOR_AQ_COMMAND_FAILED,
// so callers can tell it from a bad argument.
TEST_F(ParvoxToolsAci, SendAdminQCommandChecksTheDescriptorSizeFirst) {
    parvox_aci_desc d;
    parvox_aci_init_desc(&d, PARVOX_ACI_OPC_GET_VER);
    EXPECT_EQ(_KorTqkSendAdminQCommand(handle_, &d, 16, nullptr, 0, 0), KOR_INVALID_PARAMETER);
    EXPECT_EQ(d.retval, 0);
    EXPECT_EQ(_KorTqkSendAdminQCommand(handle_, &d, sizeof(d), nullptr, 0, 0), KOR_SUCCESS);
    parvox_aci_init_desc(&d, 0x0ABC);
    EXPECT_EQ(_KorTqkSendAdminQCommand(handle_, &d, sizeof(d), nullptr, 0, 0), KOR_AQ_COMMAND_FAILED);
    // The call takes no length, so the buffer must have the size this constant gives.
    char text[KOR_PARVOX_FW_VERSION_TEXT_SIZE] = {};
    ASSERT_EQ(_KorTqkGetFirmwareVersion(handle_, text), KOR_SUCCESS);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix check.
    EXPECT_EQ(std::string(text).rfind("FW:", 0), 0u) << text;
    EXPECT_NE(std::string(text).find(" API:1.7."), std::string::npos) << text;
}

}  // namespace
