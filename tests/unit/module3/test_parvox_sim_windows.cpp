// The command windows of the simulated Tqk/Vqh firmware and its short commands: the answer
// bits and areas, the owner stamp no answer touches, datalen and the buffer write-back,
// versions, resources, capabilities, events and the window knobs.
#include <cstring>

#include "model/parvox/parvox_firmware.h"
#include "test_parvox_sim_support.h"

namespace parvoxsim {
namespace {

using namespace hostsim::parvox;

class ParvoxSimWindows : public ParvoxSimTest {};

TEST_F(ParvoxSimWindows, VersionsAnswerAtOnceInEitherWindowAndTheStampStays) {
    Make();
    Wr(kToolsOwnerStamp, 0x12345678);
    for (const CommandWindowLayout* w : {&kNormalWindow, &kToolsWindow}) {
        const Reply r = Start(*w, Command(kOpGetVersion));
        EXPECT_EQ(r.control & 0xE, kControlFirstArea) << std::hex << w->control;
        EXPECT_EQ(r.answer.opcode(), kOpGetVersion);
        EXPECT_EQ(r.answer.retval(), 0);
        EXPECT_EQ(r.answer.flags() & (hostsim::admin::kFlagDone | hostsim::admin::kFlagBuffer),
                  hostsim::admin::kFlagDone);
        EXPECT_EQ(r.answer.u32(20), kFirmwareBuild);
        EXPECT_EQ(r.answer.u8(25), kFirmwareMajor);
        EXPECT_EQ(r.answer.u8(26), kFirmwareMinor);
        EXPECT_EQ(r.answer.u8(29), 1);
        EXPECT_EQ(r.answer.u8(30), 7);
        EXPECT_EQ(r.answer.u8(31), 0);
    }
    // The tools window's dword 3 is the owner's: no answer writes it, not even one that
    // replaces the whole descriptor (an event's).
    EXPECT_EQ(Rd(kToolsOwnerStamp), 0x12345678u);
    Firmware::Event e;
    e.descriptor.set16(2, 0x0607);
    e.descriptor.set32(12, 0xCAFE0000);
    model().aci()->firmware().queueEvent(e);
    EXPECT_EQ(Start(kToolsWindow, Command(kOpGetEvent, 16)).answer.opcode(), 0x0607);
    EXPECT_EQ(Rd(kToolsOwnerStamp), 0x12345678u);

    Knob("fw_api", 1 << 16 | 10 << 8 | 3);
    const Reply r = Start(kToolsWindow, Command(kOpGetVersion));
    EXPECT_EQ(r.answer.u8(29), 1);
    EXPECT_EQ(r.answer.u8(30), 10);
    EXPECT_EQ(r.answer.u8(31), 3);
}

TEST_F(ParvoxSimWindows, BufferGoesBackOnlyForCommandsThatReturnData) {
    Make();
    // Data to the firmware: taken, nothing handed back, 0x1000 cleared, the buffer as sent.
    const std::vector<uint8_t> name = {'a', 'b', 'c', 'd', 'e', 'f'};
    Reply r = Start(kToolsWindow, Command(kOpDriverVersion, (uint16_t)name.size(), true), name);
    EXPECT_EQ(r.answer.retval(), 0);
    EXPECT_EQ(r.answer.flags() & hostsim::admin::kFlagBuffer, 0);
    EXPECT_EQ(std::vector<uint8_t>(r.buffer.begin(), r.buffer.begin() + 6), name);
    EXPECT_EQ(r.buffer[6], 0xFF);  // the host's padding stays

    // A read without a buffer has nowhere to go: refused, the buffer registers untouched.
    Descriptor noBuffer = ReadNvm(0, 0, 2);
    noBuffer.set16(0, 0x2000);
    noBuffer.set16(4, 0);
    r = Start(kToolsWindow, noBuffer);
    EXPECT_EQ(r.answer.retval(), hostsim::admin::kRcInvalid);
    EXPECT_EQ(Rd(kToolsWindow.buffer), 0x64636261u);

    // With a buffer the data comes back, 0x1000 kept and datalen the bytes returned.
    r = Start(kNormalWindow, ReadNvm(0, 0, 6));
    EXPECT_EQ(r.answer.retval(), 0);
    EXPECT_NE(r.answer.flags() & hostsim::admin::kFlagBuffer, 0);
    EXPECT_EQ(r.answer.dataLength(), 6);
    EXPECT_EQ(Word(r.buffer, 0), kBankValid);

    // More than the window holds is refused before the firmware sees it.
    Descriptor big = Command(kOpDeviceCaps, 4096);
    big.set16(4, 4100);
    r = Start(kNormalWindow, big);
    EXPECT_EQ(r.answer.retval(), hostsim::admin::kRcInvalid);
}

TEST_F(ParvoxSimWindows, CapabilityListsCountElementsAndRefuseShortBuffers) {
    Make();
    for (uint16_t op : {kOpDeviceCaps, kOpFunctionCaps}) {
        Reply r = Start(kToolsWindow, Command(op, 4096));
        ASSERT_EQ(r.answer.retval(), 0) << op;
        const uint32_t count = r.answer.u32(20);
        ASSERT_GT(count, 4u);
        EXPECT_EQ(r.answer.dataLength(), count * 32);
        bool sawSecurity = false;
        for (uint32_t i = 0; i < count; ++i) {
            const uint16_t id = Word(r.buffer, i * 32);
            uint32_t number = 0;
            memcpy(&number, &r.buffer[i * 32 + 4], 4);
            if (id == 0x0080) {
                sawSecurity = true;
                EXPECT_EQ(number, 0x08u);  // unified update, checks on
            }
            if (id == 0x0005) {
                EXPECT_EQ(number, 0x3u);
            }
        }
        EXPECT_TRUE(sawSecurity) << op;

        // Too short a buffer: no space, the count and the size needed told.
        r = Start(kToolsWindow, Command(op, 64));
        EXPECT_EQ(r.answer.retval(), hostsim::admin::kRcNoSpace);
        EXPECT_EQ(r.answer.u32(20), count);
        EXPECT_EQ(r.answer.dataLength(), count * 32);
        EXPECT_EQ(r.answer.flags() & hostsim::admin::kFlagBuffer, 0);
    }
    Knob("caps_fail", 1);
    EXPECT_EQ(Start(kNormalWindow, Command(kOpDeviceCaps, 4096)).answer.retval(), kRcIoError);
}

Descriptor RequestNvm(uint16_t id, uint32_t holdMs) {
    Descriptor d = ParvoxSimTest::Command(kOpRequestResource);
    d.set16(16, id);
    d.set16(18, 1);
    d.set32(20, holdMs);
    return d;
}

TEST_F(ParvoxSimWindows, NvmResourceWaitsOutAnotherHolderAndHonoursDenial) {
    Make();
    // Another agent holds the NVM for 25 s from the firmware's first look, on the host's
    // clock: real time plus the virtual waits. The time left it answers (whole ms, rounded
    // up) is bounded by the host time read around each request, whatever real time a loaded
    // machine adds between them.
    constexpr int64_t kHoldMs = 25000;
    constexpr int64_t kMs = 1000000;
    auto now = [this] { return (int64_t)model().nowNs(); };
    auto left = [](const Reply& r) { return (int64_t)r.answer.u32(20); };
    Knob("nvm_lock_held", kHoldMs);
    const int64_t firstFrom = now();
    Reply r = Start(kToolsWindow, RequestNvm(kResourceNvm, 360000));
    const int64_t firstTo = now();
    EXPECT_EQ(r.answer.retval(), hostsim::admin::kRcBusy);
    EXPECT_LE(left(r), kHoldMs);
    EXPECT_GE(left(r) * kMs, kHoldMs * kMs - (firstTo - firstFrom));
    AdvanceMs(10000);
    const int64_t secondFrom = now();
    r = Start(kToolsWindow, RequestNvm(kResourceNvm, 360000));
    const int64_t secondTo = now();
    EXPECT_EQ(r.answer.retval(), hostsim::admin::kRcBusy);
    // At most what is left of a hold that began at the end of the first request, at least
    // what is left of one that began at its start.
    EXPECT_LE(left(r), kHoldMs - 10000);
    EXPECT_LE(left(r) * kMs, firstTo + kHoldMs * kMs - secondFrom + kMs - 1);
    EXPECT_GE(left(r) * kMs, firstFrom + kHoldMs * kMs - secondTo);
    AdvanceMs(kHoldMs - 10000);
    r = Start(kToolsWindow, RequestNvm(kResourceNvm, 360000));
    EXPECT_EQ(r.answer.retval(), 0);
    EXPECT_EQ(r.answer.u32(20), 360000u);

    Descriptor release = Command(kOpReleaseResource);
    release.set16(16, kResourceNvm);
    EXPECT_EQ(Start(kToolsWindow, release).answer.retval(), 0);
    EXPECT_EQ(Start(kToolsWindow, RequestNvm(7, 1000)).answer.retval(), 6);  // no such resource
    Knob("nvm_denied", 1);
    EXPECT_EQ(Start(kToolsWindow, RequestNvm(kResourceNvm, 1000)).answer.retval(), hostsim::admin::kRcNotPermitted);
}

TEST_F(ParvoxSimWindows, UnknownOpcodeAnswersBadOpcodeWithTheOpcodeEchoed) {
    Make();
    const Reply r = Start(kNormalWindow, Command(0x0999));
    EXPECT_EQ(r.answer.opcode(), 0x0999);
    EXPECT_EQ(r.answer.retval(), kRcBadOpcode);
    EXPECT_NE(r.answer.flags() & hostsim::admin::kFlagError, 0);
}

TEST_F(ParvoxSimWindows, EventsShowPendingAndAFetchCarriesTheEventsOpcode) {
    Make();
    Reply r = Start(kNormalWindow, Command(kOpGetEvent, 64));
    EXPECT_EQ(r.answer.opcode(), kOpGetEvent);  // nothing to deliver
    EXPECT_EQ(r.answer.retval(), 0);
    EXPECT_EQ(r.answer.flags() & hostsim::admin::kFlagBuffer, 0);
    EXPECT_EQ(Rd(kRegFirmwareState) & (kEventPendingFunction0 | kEventPendingOther), 0u);

    Firmware::Event e;
    e.descriptor.set16(2, 0x0607);
    e.data = {1, 2, 3, 4, 5, 6, 7, 8};
    model().aci()->firmware().queueEvent(e);
    EXPECT_EQ(Rd(kRegFirmwareState) & (kEventPendingFunction0 | kEventPendingOther), kEventPendingFunction0);
    r = Start(kNormalWindow, Command(kOpGetEvent, 4));
    EXPECT_EQ(r.answer.opcode(), 0x0607);
    EXPECT_EQ(r.answer.dataLength(), 4);  // as much as the buffer holds
    EXPECT_EQ(r.buffer, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(Rd(kRegFirmwareState) & kEventPendingFunction0, 0u);
}

TEST_F(ParvoxSimWindows, KnobsDisableBusyOrSilenceTheWindows) {
    Make();
    EXPECT_EQ(Rd(kToolsWindow.enable) & kControlEnabled, kControlEnabled);
    EXPECT_EQ(Rd(kNormalWindow.control) & kControlEnabled, kControlEnabled);
    Knob("tools_disabled", 1);
    EXPECT_EQ(Rd(kToolsWindow.enable) & kControlEnabled, 0u);
    EXPECT_EQ(Rd(kNormalWindow.control) & kControlEnabled, kControlEnabled);
    EXPECT_EQ(Start(kToolsWindow, Command(kOpGetVersion)).control & 0xE, kControlPending);  // not taken
    Knob("aci_disabled", 1);
    EXPECT_EQ(Rd(kNormalWindow.control) & kControlEnabled, 0u);

    Make();
    Knob("aci_busy", 2);
    EXPECT_EQ(Rd(kToolsWindow.control) & kControlPending, kControlPending);
    EXPECT_EQ(Rd(kNormalWindow.control) & kControlPending, kControlPending);
    EXPECT_EQ(Rd(kToolsWindow.control) & kControlPending, 0u);

    Knob("aci_no_answer", 1);
    EXPECT_EQ(Start(kToolsWindow, Command(kOpGetVersion)).control & 0xE, kControlPending);
    AdvanceMs(1000);
    EXPECT_EQ(Rd(kToolsWindow.control) & 0xE, kControlPending);
}

}  // namespace
}  // namespace parvoxsim
