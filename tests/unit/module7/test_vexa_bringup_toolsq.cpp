// Tools-queue ownership on simulated hosts. In the CSR mailbox mode: the holder refreshes its
// stamp on every nested acquisition (refused when another agent overwrote the stamp or after
// more than 200 seconds), and a first acquisition takes the owner word only when it is free
// or its owner has been silent for more than 205 seconds. In the ring mode: another agent's
// ring is left alone, a reset queue is programmed again in order with a read-back check, and
// the last release clears the receive and then the send registers. Also the descriptor the
// module I2C byte read puts in the mailbox.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os_pci.h"
#include "test_vexa_bringup_fixture.h"
#include "test_vexa_register_spy.h"

namespace {

using namespace vexatest;

// Collects the module's trace lines between Start and Stop.
class TraceLog {
public:
    void Start() {
        path_ = dir_.str() + "/trace.log";
        ASSERT_EQ(KorOpenDebugLogFile(path_.c_str()), 0u);
        KorSetDebugPrintMask(0x10000 | 0x80000);
    }
    std::string Stop() {
        KorSetDebugPrintMask(0);
        KorCloseDebugLogFile();
        return lumora_test::readFile(path_);
    }

private:
    lumora_test::TempDir dir_;
    std::string path_;
};

std::string ExitLine(KOR_STATUS status) {
    char line[96];
    snprintf(line, sizeof line, "Exiting _KorVexaAcquireToolsAq with status 0x%X", status);
    return line;
}

class VexaToolsQueueRefresh : public VexaHost {
protected:
    void Open() {
        StartHost({VexaFunction(0xAE, 0, 0x1592)});
        ASSERT_EQ(KorInitializeAdapter(Location(0xAE, 0), nullptr, &handle_, kUpdateFlags), KOR_SUCCESS);
        context_ = _KorVexaGetContext(handle_);
        ASSERT_NE(context_, nullptr);
        ASSERT_EQ(context_->Hw.tools_q_in_csr, 1);
        ASSERT_EQ(context_->ToolsQRefCount, 0);
    }
    uint32_t Register(uint32_t offset) {
        uint32_t value = 0;
        EXPECT_EQ(KorReadMacRegister32(handle_, offset, &value), KOR_SUCCESS);
        return value;
    }
    void Close() {
        ASSERT_EQ(KorReleaseAdapter(handle_), KOR_SUCCESS);
        EXPECT_EQ(OutstandingAllocations(), allocations_);
    }
    KOR_ADAPTER_HANDLE handle_ = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context_ = nullptr;
};

using VexaToolsQueueCsrTake = VexaToolsQueueRefresh;

// What happens between the first acquisition and the nested one decides the refresh.
TEST_F(VexaToolsQueueRefresh, NestedAcquireRefreshesOrRefusesTheStamp) {
    struct Case {
        const char* name;
        int64_t stampOffset;  // added to the holder's stamp by another agent; 0 = untouched
        bool zeroStamp;       // another agent cleared the stamp
        uint32_t waitSeconds;
        KOR_STATUS expected;
    };
    const Case cases[] = {
        {"untouched, at once", 0, false, 0, KOR_SUCCESS},
        // The clock reads whole seconds and commands take time of their own, so the waits
        // stay a second clear of the 200-second limit on either side.
        {"untouched, 199 s later", 0, false, 199, KOR_SUCCESS},
        {"untouched, 202 s later", 0, false, 202, KOR_RESOURCE_UNAVAILABLE},
        {"overwritten by another agent", 7, false, 0, KOR_RESOURCE_UNAVAILABLE},
        {"overwritten with an older stamp", -1, false, 0, KOR_RESOURCE_UNAVAILABLE},
        {"cleared", 0, true, 300, KOR_SUCCESS},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(_KorVexaAcquireToolsAq(handle_), KOR_SUCCESS);
        ASSERT_EQ(context_->ToolsQRefCount, 1);
        const uint32_t taken = Register(kOwnerStamp);
        EXPECT_EQ(taken, context_->ToolsQCsrTimestamp);
        EXPECT_NE(taken, 0u);
        const uint32_t owner = Register(kOwnerWord) >> 16;
        EXPECT_TRUE(owner != 0 && owner != 0xFFFF) << "the mailbox is held: " << std::hex << owner;
        if (c.stampOffset != 0 || c.zeroStamp) {
            const uint32_t other = c.zeroStamp ? 0u : (uint32_t)(taken + c.stampOffset);
            ASSERT_EQ(KorWriteMacRegister32(handle_, kOwnerStamp, other), KOR_SUCCESS);
        }
        KorDelayMilliseconds(c.waitSeconds * 1000);

        const KOR_STATUS status = _KorVexaAcquireToolsAq(handle_);
        EXPECT_EQ(status, c.expected) << std::hex << status;
        if (status == KOR_SUCCESS) {
            EXPECT_EQ(context_->ToolsQRefCount, 2);
            const uint32_t refreshed = Register(kOwnerStamp);
            EXPECT_EQ(refreshed, context_->ToolsQCsrTimestamp);
            EXPECT_GE(refreshed - taken, c.waitSeconds) << "the stamp moved to now";
            EXPECT_LE(refreshed - taken, c.waitSeconds + 1);
            EXPECT_EQ(_KorVexaReleaseToolsAq(handle_), KOR_SUCCESS);
        } else {
            EXPECT_EQ(context_->ToolsQRefCount, 1) << "a refused refresh counts nothing";
            EXPECT_EQ(context_->ToolsQCsrTimestamp, taken) << "and keeps the holder's stamp";
        }
        // The last release gives the mailbox back.
        EXPECT_EQ(_KorVexaReleaseToolsAq(handle_), KOR_SUCCESS);
        EXPECT_EQ(context_->ToolsQRefCount, 0);
        EXPECT_EQ(Register(kOwnerWord), 0xFFFFFFFFu);
    }
    Close();
}

// A first acquisition in the mailbox mode against what another agent left in the registers.
// Each case traces its exit with the status it returns.
TEST_F(VexaToolsQueueCsrTake, FirstTakeNeedsAFreeOrAbandonedOwnerWord) {
    constexpr uint32_t kForeign = 0x5A5A0001;
    constexpr int64_t kNoStamp = -1;
    struct Case {
        const char* name;
        uint32_t owner;
        int64_t silentSeconds;  // age of the other owner's stamp; kNoStamp: stamp 0
        std::map<uint32_t, uint32_t> answers;
        std::set<uint32_t> failing;
        KOR_STATUS expected;
    };
    const Case cases[] = {
        {"free word", 0xFFFFFFFF, kNoStamp, {}, {}, KOR_SUCCESS},
        {"upper half 0", 0x0000BEEF, kNoStamp, {}, {}, KOR_SUCCESS},
        {"owner silent 205 s", kForeign, 205, {}, {}, KOR_RESOURCE_UNAVAILABLE},
        {"owner silent 206 s", kForeign, 206, {}, {}, KOR_SUCCESS},
        {"owner with stamp 0", kForeign, kNoStamp, {}, {}, KOR_RESOURCE_UNAVAILABLE},
        {"mechanism not enabled", 0xFFFFFFFF, kNoStamp, {{0x82044, 0}}, {}, KOR_RESOURCE_UNAVAILABLE},
        {"command in flight", 0xFFFFFFFF, kNoStamp, {{0x82040, 0x2}}, {}, KOR_RESOURCE_UNAVAILABLE},
        {"owner word unreadable", 0xFFFFFFFF, kNoStamp, {}, {kOwnerWord}, KOR_RESOURCE_UNAVAILABLE},
        {"control word unreadable", 0xFFFFFFFF, kNoStamp, {}, {0x82040}, KOR_RESOURCE_UNAVAILABLE},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KOR_STATUS status = 0;
        uint32_t stamp = 0;
        std::vector<std::pair<uint32_t, uint32_t>> ownerWrites;
        std::string log;
        // The stamp is set against the clock's current second; a case that saw the second
        // change under it is run again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            ASSERT_EQ(KorWriteMacRegister32(handle_, kOwnerWord, c.owner), KOR_SUCCESS);
            const uint32_t now = (uint32_t)KorGetTime();
            stamp = c.silentSeconds == kNoStamp ? 0u : (uint32_t)(now - c.silentSeconds);
            ASSERT_EQ(KorWriteMacRegister32(handle_, kOwnerStamp, stamp), KOR_SUCCESS);
            TraceLog trace;
            trace.Start();
            {
                ScopedSpy spy(handle_);
                spy->answers = c.answers;
                spy->failing = c.failing;
                status = _KorVexaAcquireToolsAq(handle_);
                ownerWrites = spy.WritesTo({kOwnerWord, kOwnerStamp});
            }
            log = trace.Stop();
            if ((uint32_t)KorGetTime() == now) {
                break;
            }
            if (status == KOR_SUCCESS) {
                ASSERT_EQ(_KorVexaReleaseToolsAq(handle_), KOR_SUCCESS);
            }
        }
        EXPECT_EQ(status, c.expected) << std::hex << status;
        EXPECT_NE(log.find(ExitLine(c.expected)), std::string::npos) << log;
        if (c.expected == KOR_SUCCESS) {
            EXPECT_EQ(context_->ToolsQRefCount, 1);
            ASSERT_GE(ownerWrites.size(), 2u);
            EXPECT_EQ(ownerWrites[0], std::make_pair(kOwnerWord, KOR_VEXA_CSR_OWNER_MARKER));
            EXPECT_EQ(ownerWrites[1], std::make_pair(kOwnerStamp, context_->ToolsQCsrTimestamp));
            EXPECT_EQ(Register(kOwnerStamp), context_->ToolsQCsrTimestamp);
            EXPECT_EQ(_KorVexaReleaseToolsAq(handle_), KOR_SUCCESS);
            EXPECT_EQ(Register(kOwnerWord), 0xFFFFFFFFu);
        } else {
            EXPECT_EQ(context_->ToolsQRefCount, 0) << "a refused take counts nothing";
            EXPECT_TRUE(ownerWrites.empty()) << "and writes neither the owner word nor the stamp";
            EXPECT_EQ(Register(kOwnerWord), c.owner);
            EXPECT_EQ(Register(kOwnerStamp), stamp);
        }
        ASSERT_EQ(KorWriteMacRegister32(handle_, kOwnerWord, 0xFFFFFFFF), KOR_SUCCESS);
        ASSERT_EQ(KorWriteMacRegister32(handle_, kOwnerStamp, 0), KOR_SUCCESS);
    }
    Close();
}

// On legacy firmware the module I2C byte read goes to the module cage with the I2C command;
// otherwise a device address below 5 is a page of the module EEPROM at 0xA0. Both slot
// names reach the same operation, which traces the logical port.
TEST_F(VexaToolsQueueCsrTake, I2CByteReadPutsItsCommandInTheMailbox) {
    Open();
    ASSERT_NE(context_->AdminQReady, 0) << "the read uses the admin queue as it is";
    const uint8_t lport = context_->Hw.port_info->lport;
    struct Case {
        const char* name;
        uint8_t legacy;
        uint8_t device;
        uint16_t opcode;
        std::vector<std::pair<uint32_t, uint8_t>> bytes;  // descriptor byte offset, value
    };
    const Case cases[] = {
        {"legacy firmware",
         1,
         0xA2,
         0x06E2,
         {{16, lport}, {17, 1}, {18, 0x26}, {19, 0}, {22, 0x14}, {24, 0xA1}, {26, 0xA2}}},
        {"module EEPROM page 2", 0, 2, 0x06EE, {}},
    };
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle_);
    for (const Case& c : cases) {
        for (bool publicSlot : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (publicSlot ? ", slot" : ", direct"));
            context_->LegacyFirmware = c.legacy;
            uint8_t value = 0;
            TraceLog trace;
            trace.Start();
            std::vector<std::pair<uint32_t, uint32_t>> descriptor;
            {
                ScopedSpy spy(handle_);
                // The simulated firmware knows neither command; the answer does not matter here.
                if (publicSlot) {
                    adapter->Operations.ReadI2CByte(handle_, 0x14, c.device, &value);
                } else {
                    _KorVexaReadI2CByte(handle_, 0x14, c.device, &value);
                }
                descriptor = spy.WritesTo({0x82000, 0x82010, 0x82014, 0x82018, 0x8201C});
            }
            const std::string log = trace.Stop();
            char line[64];
            snprintf(line, sizeof line, "_KorVexaReadI2CByte lport:%X\n", lport);
            EXPECT_NE(log.find(line), std::string::npos) << log;
            uint8_t bytes[32] = {};
            bool sent = false;
            for (const auto& w : descriptor) {
                for (int i = 0; i < 4; ++i) {
                    bytes[w.first - 0x82000 + i] = (uint8_t)(w.second >> (8 * i));
                }
                sent = sent || (w.first == 0x82000 && (w.second >> 16) == c.opcode);
            }
            EXPECT_TRUE(sent) << "command 0x" << std::hex << c.opcode << " written to the mailbox";
            for (const auto& b : c.bytes) {
                EXPECT_EQ(bytes[b.first], b.second) << "byte " << b.first;
            }
        }
    }
    context_->LegacyFirmware = 0;
    Close();
}

// The tools queue on the DMA rings (a revision-0 function with the tool driver).
class VexaToolsQueueRings : public VexaHost {
protected:
    void Open() {
        StartToolDriverHost({RingFunction(0xAE, 0)});
        ASSERT_EQ(KorInitializeAdapter(Location(0xAE, 0), nullptr, &handle_, kUpdateFlags), KOR_SUCCESS);
        context_ = _KorVexaGetContext(handle_);
        ASSERT_NE(context_, nullptr);
        ASSERT_EQ(context_->Hw.tools_q_in_csr, 0);
        ASSERT_EQ(context_->ToolsQRefCount, 0);
    }
    void TearDown() override {
        if (handle_ != nullptr) {
            EXPECT_EQ(KorReleaseAdapter(handle_), KOR_SUCCESS);
        }
        VexaHost::TearDown();
    }
    const std::set<uint32_t> kToolsRegisters = {0x80040, 0x80140, 0x80240, 0x80340, 0x80440,
                                                0x800C0, 0x801C0, 0x802C0, 0x803C0, 0x804C0};
    KOR_ADAPTER_HANDLE handle_ = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context_ = nullptr;
};

// The bring-up's last release cleared the queue: the next acquisition programs the send ring
// and then the receive ring (head, tail, length with enable, base low, base high), and only
// then hands the receive slots over. A nested acquisition and the first of two releases touch
// nothing; the last release clears the receive and then the send registers.
TEST_F(VexaToolsQueueRings, ReprogramsInOrderAndTheLastReleaseClears) {
    Open();
    const vexa_cq_ring& sq = context_->Hw.adminq.sq;
    const vexa_cq_ring& rq = context_->Hw.adminq.rq;
    ASSERT_GT(sq.entries, 0);
    ASSERT_GT(rq.entries, 0);
    using Writes = std::vector<std::pair<uint32_t, uint32_t>>;
    const Writes programming = {
        {0x80340, 0},
        {0x80440, 0},
        {0x80240, sq.entries | 0x80000000u},
        {0x80040, (uint32_t)sq.ring_mem.pa},
        {0x80140, (uint32_t)(sq.ring_mem.pa >> 32)},
        {0x803C0, 0},
        {0x804C0, 0},
        {0x802C0, rq.entries | 0x80000000u},
        {0x800C0, (uint32_t)rq.ring_mem.pa},
        {0x801C0, (uint32_t)(rq.ring_mem.pa >> 32)},
        {0x804C0, rq.entries - 1u},
    };
    const Writes clearing = {{0x802C0, 0}, {0x804C0, 0}, {0x803C0, 0}, {0x80240, 0}, {0x80440, 0}, {0x80340, 0}};
    {
        ScopedSpy spy(handle_);
        ASSERT_EQ(_KorVexaAcquireToolsAq(handle_), KOR_SUCCESS);
        const Writes seen = spy.WritesTo(kToolsRegisters);
        ASSERT_GE(seen.size(), programming.size());
        EXPECT_EQ(Writes(seen.begin(), seen.begin() + (long)programming.size()), programming);
    }
    {
        ScopedSpy spy(handle_);
        ASSERT_EQ(_KorVexaAcquireToolsAq(handle_), KOR_SUCCESS);
        EXPECT_EQ(context_->ToolsQRefCount, 2);
        ASSERT_EQ(_KorVexaReleaseToolsAq(handle_), KOR_SUCCESS);
        EXPECT_EQ(context_->ToolsQRefCount, 1);
        EXPECT_TRUE(spy.WritesTo(kToolsRegisters).empty()) << "the live queue is left as it is";
        ASSERT_EQ(_KorVexaReleaseToolsAq(handle_), KOR_SUCCESS);
        EXPECT_EQ(context_->ToolsQRefCount, 0);
        EXPECT_EQ(spy.WritesTo(kToolsRegisters), clearing);
    }
}

// Refusals of the ring mode leave the count at 0 and trace their exit: another agent's ring
// in the base registers (nothing is written), and a base address that does not read back.
TEST_F(VexaToolsQueueRings, ForeignRingAndFailedReadBackAreRefused) {
    Open();
    const uint64_t pa = context_->Hw.adminq.sq.ring_mem.pa;
    struct Case {
        const char* name;
        std::map<uint32_t, uint32_t> answers;
        bool writesNothing;
    };
    const Case cases[] = {
        {"another agent's ring",
         {{0x80240, 0x80000000u | 64}, {0x80040, (uint32_t)pa ^ 0x10000u}, {0x80140, (uint32_t)(pa >> 32)}},
         true},
        {"base low does not read back", {{0x80040, (uint32_t)pa ^ 0x10000u}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraceLog trace;
        trace.Start();
        {
            ScopedSpy spy(handle_);
            spy->answers = c.answers;
            EXPECT_EQ(_KorVexaAcquireToolsAq(handle_), KOR_RESOURCE_UNAVAILABLE);
            if (c.writesNothing) {
                EXPECT_TRUE(spy->writes.empty());
            }
        }
        const std::string log = trace.Stop();
        EXPECT_NE(log.find(ExitLine(KOR_RESOURCE_UNAVAILABLE)), std::string::npos) << log;
        EXPECT_EQ(context_->ToolsQRefCount, 0);
    }
    // With the registers as they really are the queue is taken again.
    ASSERT_EQ(_KorVexaAcquireToolsAq(handle_), KOR_SUCCESS);
    EXPECT_EQ(_KorVexaReleaseToolsAq(handle_), KOR_SUCCESS);
}

}  // namespace
