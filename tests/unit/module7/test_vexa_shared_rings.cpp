// The control-queue send and receive paths over the DMA rings of a simulated adapter (tool
// driver connected, revision-0 function): buffer flags and size limits, a ring that is down,
// head values outside the ring, a full ring, write-back timeouts with and without the
// firmware's critical bit, written-back lengths above the caller's buffer, the busy retries
// of the dispatch against those of the submission wrapper, the admin bring-up rounds and the
// shutdown with reduced initialisation, events taken from the receive ring, and the release
// retries on a timed-out release.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/host.h"
#include "kor_os_pci.h"
#include "model/function.h"
#include "shared/vexa_common.h"
#include "shared/vexa_controlq.h"
#include "shared/vexa_osdep.h"
#include "test_vexa_bringup_fixture.h"
#include "test_vexa_register_spy.h"

namespace {

using namespace vexatest;

constexpr uint8_t kBus = 0xAE;

class VexaRings : public VexaHost {
protected:
    // A function whose tools queue runs on the rings, opened for update and with the tools
    // queue taken, so that its admin record's rings are programmed and live.
    void Open() {
        StartToolDriverHost({RingFunction(kBus, 0)});
        ASSERT_EQ(KorInitializeAdapter(Location(kBus, 0), nullptr, &handle_, kUpdateFlags), KOR_SUCCESS);
        context_ = _KorVexaGetContext(handle_);
        ASSERT_NE(context_, nullptr);
        hw_ = &context_->Hw;
        ASSERT_EQ(hw_->tools_q_in_csr, 0);
        ASSERT_EQ(_KorVexaAcquireToolsAq(handle_), KOR_SUCCESS);
        held_ = true;
        host_ = hostsim::Host::open(dir_);
        adapter_ = _KorGetAdapterFromHandle(handle_);
        scopedSpy_ = std::make_unique<ScopedSpy>(handle_);
        spy_ = &**scopedSpy_;
    }
    void TearDown() override {
        scopedSpy_.reset();
        spy_ = nullptr;
        if (host_ != nullptr) {
            for (const char* knob : {"fw_no_answer", "fw_critical", "fw_busy", "fw_fail_opcode", "nvm_lock_held"}) {
                SetKnob(knob, 0);
            }
        }
        if (held_) {
            EXPECT_EQ(_KorVexaReleaseToolsAq(handle_), KOR_SUCCESS);
        }
        if (handle_ != nullptr) {
            EXPECT_EQ(KorReleaseAdapter(handle_), KOR_SUCCESS);
            EXPECT_EQ(OutstandingAllocations(), allocations_) << "rings and buffers given back";
        }
        host_.reset();
        VexaHost::TearDown();
    }
    void SetKnob(const std::string& knob, int64_t value) {
        hostsim::PciLocation location;
        location.bus = kBus;
        hostsim::Function* f = host_->function(location);
        ASSERT_NE(f, nullptr);
        f->update([&](hostsim::FunctionDescription& d) {
            if (value == 0) {
                d.faults.erase(knob);
            } else {
                d.faults[knob] = value;
            }
        });
    }
    vexa_aq_desc* SendSlot(uint16_t index) { return static_cast<vexa_aq_desc*>(hw_->adminq.sq.ring_mem.va) + index; }
    vexa_aq_desc* RecvSlot(uint16_t index) { return static_cast<vexa_aq_desc*>(hw_->adminq.rq.ring_mem.va) + index; }
    // The send slot a tail value has just handed to the firmware.
    uint16_t PostedSlot(uint32_t tail) const {
        const uint16_t entries = hw_->adminq.sq.entries;
        return (uint16_t)((tail + entries - 1) % entries);
    }
    size_t Sends() const { return spy_->WritesOf(hw_->adminq.sq.reg_tail); }

    KOR_ADAPTER_HANDLE handle_ = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context_ = nullptr;
    vexa_hw* hw_ = nullptr;
    KorAdapter* adapter_ = nullptr;
    bool held_ = false;
    std::unique_ptr<hostsim::Host> host_;
    std::unique_ptr<ScopedSpy> scopedSpy_;
    RegisterSpy* spy_ = nullptr;
};

// Buffers up to 512 bytes go with the indirect-buffer flag only; from 513 bytes the large-
// buffer flag joins it; the slot descriptor carries the size and the slot buffer's address.
// A buffer above the queue's buffer size, or a buffer of size 0, is refused before anything
// is posted.
TEST_F(VexaRings, BufferSizeDecidesTheFlagsAndTheLimit) {
    Open();
    const uint16_t limit = hw_->adminq.send_buf_size;
    ASSERT_GT(limit, 513);
    struct Case {
        uint16_t size;
        int expected;
        uint16_t flags;  // buffer flags of the posted descriptor
    } cases[] = {
        {512, VEXA_SUCCESS, VEXA_AQ_FLAG_BUF},
        {513, VEXA_SUCCESS, VEXA_AQ_FLAG_BUF | VEXA_AQ_FLAG_LB},
        {limit, VEXA_SUCCESS, VEXA_AQ_FLAG_BUF | VEXA_AQ_FLAG_LB},
        {(uint16_t)(limit + 1), VEXA_ERR_INVAL_SIZE, 0},
        {0, VEXA_ERR_PARAM, 0},
    };
    vexa_aq_desc posted = {};
    uint64_t postedBuffer = 0;
    spy_->beforeWrite = [&](uint32_t offset, uint32_t value) {
        if (offset == hw_->adminq.sq.reg_tail) {
            const uint16_t slot = PostedSlot(value);
            posted = *SendSlot(slot);
            postedBuffer = hw_->adminq.sq.slot_bufs[slot].pa;
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size);
        const size_t before = Sends();
        std::vector<uint8_t> buf((size_t)c.size + 1, 0xA5);
        vexa_aq_desc desc;
        vexa_fill_default_direct_desc(&desc, VEXA_AQC_LIST_FUNC_CAPS);
        hw_->adminq.last_fw_status = 12;
        EXPECT_EQ(vexa_aq_send_cmd(hw_, &desc, buf.data(), c.size, nullptr), c.expected);
        EXPECT_EQ(hw_->adminq.last_fw_status, 0u);
        if (c.expected != VEXA_SUCCESS) {
            EXPECT_EQ(Sends(), before) << "nothing posted";
            continue;
        }
        ASSERT_EQ(Sends(), before + 1);
        EXPECT_EQ(posted.flags & (VEXA_AQ_FLAG_BUF | VEXA_AQ_FLAG_LB), c.flags);
        EXPECT_EQ(posted.datalen, c.size);
        EXPECT_EQ(vexa_desc_get32(&posted, 24), (uint32_t)(postedBuffer >> 32));
        EXPECT_EQ(vexa_desc_get32(&posted, 28), (uint32_t)postedBuffer);
        EXPECT_EQ(desc.flags & (VEXA_AQ_FLAG_BUF | VEXA_AQ_FLAG_LB), c.flags) << "the caller's descriptor too";
        // The firmware's capability list came back into the caller's buffer, no further.
        ASSERT_GT(desc.datalen, 0);
        ASSERT_LE(desc.datalen, c.size);
        EXPECT_EQ(vexa_le16(buf.data()), 1) << "first element: capability 1";
        EXPECT_EQ(buf[c.size], 0xA5);
    }
}

// A queue whose ring is down refuses with -104 and clears the firmware status of an earlier
// command; a head register at or beyond the ring length is a head overrun (-102); a reclaim
// that reads such a head finds no free slot.
TEST_F(VexaRings, RingDownAndHeadOutsideTheRingAreRefused) {
    Open();
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, 0x0001);
    ASSERT_EQ(hw_->mailboxq.sq.entries, 0);
    hw_->mailboxq.last_fw_status = 12;
    EXPECT_EQ(vexa_sq_send_cmd(hw_, &hw_->mailboxq, &desc, nullptr, 0, nullptr), VEXA_ERR_AQ_EMPTY);
    EXPECT_EQ(hw_->mailboxq.last_fw_status, 0u);
    vexa_cq_event event = {};
    EXPECT_EQ(vexa_receive_cq_event(hw_, &hw_->mailboxq, &event, nullptr), VEXA_ERR_AQ_EMPTY);
    EXPECT_TRUE(spy_->writes.empty());

    const uint16_t entries = hw_->adminq.sq.entries;
    for (uint32_t head : {(uint32_t)entries, (uint32_t)entries + 1, 0x3FFu, 0xFFFFFC00u | entries}) {
        SCOPED_TRACE(testing::Message() << "head " << std::hex << head);
        spy_->answers[hw_->adminq.sq.reg_head] = head;
        const size_t before = Sends();
        EXPECT_EQ(vexa_aq_send_cmd(hw_, &desc, nullptr, 0, nullptr), VEXA_ERR_AQ_FULL);
        EXPECT_EQ(Sends(), before);
        EXPECT_EQ(vexa_clean_sq(hw_, &hw_->adminq), 0);
    }
    spy_->answers.clear();
    EXPECT_EQ(vexa_aq_send_cmd(hw_, &desc, nullptr, 0, nullptr), VEXA_SUCCESS) << "the real head is fine";
}

// A firmware that takes commands but never moves the head fills the ring: every send times
// out and keeps its slot, until the one after the last free slot reports a full ring.
TEST_F(VexaRings, UnansweredCommandsFillTheRing) {
    Open();
    SetKnob("fw_no_answer", 1);
    hw_->adminq.send_poll_limit = 3;
    const uint16_t entries = hw_->adminq.sq.entries;
    ASSERT_GT(entries, 1);
    for (uint16_t i = 0; i + 1 < entries; ++i) {
        vexa_aq_desc desc;
        vexa_fill_default_direct_desc(&desc, 0x0001);
        ASSERT_EQ(vexa_aq_send_cmd(hw_, &desc, nullptr, 0, nullptr), VEXA_ERR_AQ_TIMEOUT) << "send " << i;
    }
    EXPECT_EQ(vexa_clean_sq(hw_, &hw_->adminq), 0);
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, 0x0001);
    EXPECT_EQ(vexa_aq_send_cmd(hw_, &desc, nullptr, 0, nullptr), VEXA_ERR_AQ_FULL);
    EXPECT_EQ(Sends(), (size_t)entries - 1);

    // Once the firmware answers again it works off the whole ring and the slots come back.
    SetKnob("fw_no_answer", 0);
    hw_->adminq.send_poll_limit = 100000;
    const uint32_t tail = hw_->adminq.sq.next_post;
    EXPECT_EQ(KorWriteMacRegister32(handle_, hw_->adminq.sq.reg_tail, tail), KOR_SUCCESS);
    EXPECT_EQ(vexa_clean_sq(hw_, &hw_->adminq), entries - 1);
}

// A write-back that does not come within the poll limit is a timeout (-101), or a critical
// firmware error (-105) when a length register shows the critical bit; the out-descriptor
// gets the last image of the slot, and the firmware status stays 0. The wrapper does not
// retry either.
TEST_F(VexaRings, MissingWriteBackIsATimeoutOrACriticalError) {
    Open();
    struct Case {
        const char* knob;
        int expected;
    } cases[] = {
        {"fw_no_answer", VEXA_ERR_AQ_TIMEOUT},
        {"fw_critical", VEXA_ERR_AQ_FW_CRITICAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.knob);
        SetKnob(c.knob, 1);
        hw_->adminq.send_poll_limit = 5;
        const size_t before = Sends();
        vexa_aq_desc desc;
        vexa_fill_default_direct_desc(&desc, 0x0001);
        vexa_desc_put32(&desc, 16, 0x11223344);
        vexa_aq_desc out = {};
        EXPECT_EQ(vexa_osdep_send_aq_cmd(hw_, &desc, nullptr, 0, &out), c.expected);
        EXPECT_EQ(Sends(), before + 1) << "sent once";
        EXPECT_EQ(out.opcode, 0x0001);
        EXPECT_EQ(vexa_desc_get32(&out, 16), 0x11223344u) << "the unanswered slot as posted";
        EXPECT_EQ(out.flags & (VEXA_AQ_FLAG_DD | VEXA_AQ_FLAG_CMP), 0);
        EXPECT_EQ(hw_->adminq.last_fw_status, 0u);
        SetKnob(c.knob, 0);
    }
}

// The firmware's data length is checked against the caller's buffer: equal is copied, one
// byte more is refused (-100) and nothing lands in the caller's buffer.
TEST_F(VexaRings, WrittenBackLengthAboveTheBufferIsRefused) {
    Open();
    constexpr uint16_t kSize = 512;
    struct Case {
        uint16_t claimed;
        int expected;
    } cases[] = {{kSize, VEXA_SUCCESS}, {kSize + 1, VEXA_ERR_AQ_ERROR}, {0xFFFF, VEXA_ERR_AQ_ERROR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "claimed " << c.claimed);
        // The firmware answers, then its write-back is given the claimed length.
        spy_->afterWrite = [&](uint32_t offset, uint32_t value) {
            if (offset == hw_->adminq.sq.reg_tail) {
                SendSlot(PostedSlot(value))->datalen = c.claimed;
            }
        };
        std::vector<uint8_t> buf(kSize, 0xA5);
        vexa_aq_desc desc;
        vexa_fill_default_direct_desc(&desc, VEXA_AQC_LIST_FUNC_CAPS);
        EXPECT_EQ(vexa_aq_send_cmd(hw_, &desc, buf.data(), kSize, nullptr), c.expected);
        EXPECT_EQ(desc.datalen, c.claimed);
        EXPECT_EQ(hw_->adminq.last_fw_status, 0u) << "the firmware itself reported success";
        EXPECT_EQ(buf[0] == 0xA5, c.expected != VEXA_SUCCESS);
    }
}

// The listed opcodes are tried at most three times by the dispatch while the firmware is
// busy, each try going out as the caller built it (descriptor and buffer restored after a
// busy answer that overwrote them); other opcodes are sent once there. The wrapper repeats
// any busy result up to ten times on top.
TEST_F(VexaRings, BusyRetriesOfDispatchAndWrapper) {
    Open();
    struct Case {
        const char* name;
        uint16_t opcode;
        int64_t busy;
        bool wrapper;
        int expected;
        size_t sends;
    } cases[] = {
        {"listed, busy twice", 0x0A05, 2, false, VEXA_SUCCESS, 3},
        {"listed, busy throughout", 0x0A05, 5, false, VEXA_ERR_AQ_ERROR, 3},
        {"other, busy", 0x0001, 5, false, VEXA_ERR_AQ_ERROR, 1},
        {"other through the wrapper", 0x0001, 5, true, VEXA_SUCCESS, 6},
        {"listed through the wrapper", 0x0A05, 5, true, VEXA_SUCCESS, 6},
        {"listed, wrapper gives up", 0x0A05, 100, true, VEXA_ERR_AQ_ERROR, 30},
    };
    std::vector<uint8_t> pattern(64);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = (uint8_t)(i * 7 + 1);
    std::vector<vexa_aq_desc> postedDescs;
    std::vector<std::vector<uint8_t>> postedBufs;
    spy_->beforeWrite = [&](uint32_t offset, uint32_t value) {
        if (offset == hw_->adminq.sq.reg_tail) {
            const uint16_t slot = PostedSlot(value);
            postedDescs.push_back(*SendSlot(slot));
            const uint8_t* data = static_cast<const uint8_t*>(hw_->adminq.sq.slot_bufs[slot].va);
            postedBufs.emplace_back(data, data + pattern.size());
        }
    };
    // A busy answer that also scribbles over the slot buffer, which the send copies back
    // (only for the listed opcodes: the wrapper restores the descriptor, not the buffer).
    bool scribble = false;
    spy_->afterWrite = [&](uint32_t offset, uint32_t value) {
        if (scribble && offset == hw_->adminq.sq.reg_tail) {
            const uint16_t slot = PostedSlot(value);
            if (SendSlot(slot)->retval == VEXA_AQ_RC_EBUSY) {
                memset(hw_->adminq.sq.slot_bufs[slot].va, 0xEE, pattern.size());
            }
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetKnob("fw_busy", c.busy);
        scribble = c.opcode == 0x0A05;
        postedDescs.clear();
        postedBufs.clear();
        std::vector<uint8_t> buf = pattern;
        vexa_aq_desc desc;
        vexa_fill_default_direct_desc(&desc, c.opcode);
        desc.flags |= VEXA_AQ_FLAG_RD;
        vexa_desc_put32(&desc, 16, 0xCAFE0001);
        const vexa_aq_desc original = desc;
        const int result = c.wrapper ? vexa_osdep_send_aq_cmd(hw_, &desc, buf.data(), (uint16_t)buf.size(), nullptr)
                                     : vexa_aq_send_cmd(hw_, &desc, buf.data(), (uint16_t)buf.size(), nullptr);
        EXPECT_EQ(result, c.expected);
        ASSERT_EQ(postedDescs.size(), c.sends);
        for (size_t i = 0; i < postedDescs.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "send " << i);
            EXPECT_EQ(postedDescs[i].opcode, c.opcode);
            EXPECT_EQ(postedDescs[i].flags, original.flags | VEXA_AQ_FLAG_BUF) << "no answer bits carried over";
            EXPECT_EQ(postedDescs[i].retval, 0);
            EXPECT_EQ(vexa_desc_get32(&postedDescs[i], 16), 0xCAFE0001u);
            EXPECT_EQ(postedBufs[i], pattern) << "the caller's data, not the busy answer's";
        }
        if (c.expected != VEXA_SUCCESS) {
            EXPECT_EQ(hw_->adminq.last_fw_status, VEXA_AQ_RC_EBUSY);
        }
        if (c.expected != VEXA_SUCCESS && c.opcode == 0x0A05 && !c.wrapper) {
            EXPECT_EQ(buf, pattern) << "restored after the last busy answer too";
            EXPECT_EQ(desc.retval, 0);
        }
        SetKnob("fw_busy", 0);
    }
}

// A release that times out is sent again, 1 ms apart, up to the queue's poll limit; other
// failures and successes end it at once.
TEST_F(VexaRings, ReleaseIsRepeatedOnlyWhileItTimesOut) {
    Open();
    struct Case {
        const char* knob;
        int64_t value;
        uint32_t pollLimit;
        size_t sends;
    } cases[] = {
        {"fw_no_answer", 1, 4, 5},
        {"fw_fail_opcode", VEXA_AQC_RELEASE_RES, 4, 1},
        {"", 0, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.knob);
        if (*c.knob != 0)
            SetKnob(c.knob, c.value);
        hw_->adminq.send_poll_limit = c.pollLimit;
        spy_->writes.clear();
        vexa_release_res(hw_, VEXA_RES_NVM);
        EXPECT_EQ(Sends(), c.sends);
        if (*c.knob != 0)
            SetKnob(c.knob, 0);
        // Let the firmware work off what it left unanswered.
        hw_->adminq.send_poll_limit = 100000;
        vexa_aq_desc desc;
        vexa_fill_default_direct_desc(&desc, 0x0001);
        EXPECT_EQ(vexa_aq_send_cmd(hw_, &desc, nullptr, 0, nullptr), VEXA_SUCCESS);
    }
}

// Another agent holds the NVM for 2 s: each request is answered busy with the time the holder
// has left; the wrapper's ten busy tries (100 ms apart) run out first, then the acquire keeps
// requesting within the firmware's time and takes the resource once the holder's time is
// over. The caller's own, shorter timeout does not cut the wait.
TEST_F(VexaRings, NvmAcquireWaitsOutAnotherHolder) {
    Open();
    SetKnob("nvm_lock_held", 2000);
    size_t requests = 0;
    spy_->beforeWrite = [&](uint32_t offset, uint32_t value) {
        if (offset == hw_->adminq.sq.reg_tail && SendSlot(PostedSlot(value))->opcode == VEXA_AQC_REQ_RES) {
            ++requests;
        }
    };
    EXPECT_EQ(vexa_acquire_res(hw_, VEXA_RES_NVM, VEXA_RES_READ, 30), VEXA_SUCCESS);
    EXPECT_GT(requests, 10u) << "more than the wrapper's tries";
    EXPECT_LT(requests, 40u);
    SetKnob("nvm_lock_held", 0);
    vexa_release_res(hw_, VEXA_RES_NVM);
}

// Events the firmware posts for NVM work are taken in order with their pending count; the
// slot is re-armed for the firmware and handed back with its tail write; an empty ring
// answers -103 and a pending count of 0.
TEST_F(VexaRings, EventsAreTakenAndTheirSlotsRearmed) {
    Open();
    vexa_cq_ring& rq = hw_->adminq.rq;
    const uint16_t first = rq.next_reclaim;
    for (int i = 0; i < 2; ++i) {
        vexa_aq_desc desc;
        vexa_fill_default_direct_desc(&desc, 0x0707);  // activation, completed by an event
        ASSERT_EQ(vexa_aq_send_cmd(hw_, &desc, nullptr, 0, nullptr), VEXA_SUCCESS);
    }
    const uint16_t expectedPending[] = {1, 0};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(testing::Message() << "event " << i);
        const uint16_t slot = (uint16_t)((first + i) % rq.entries);
        spy_->writes.clear();
        uint8_t data[8] = {};
        vexa_cq_event event = {};
        event.msg_buf = data;
        event.buf_len = sizeof(data);
        uint16_t pending = 0xFFFF;
        ASSERT_EQ(vexa_receive_cq_event(hw_, &hw_->adminq, &event, &pending), VEXA_SUCCESS);
        EXPECT_EQ(event.desc.opcode, 0x0707);
        EXPECT_EQ(event.msg_len, 0);
        EXPECT_EQ(pending, expectedPending[i]);
        EXPECT_EQ(hw_->adminq.last_event_status, 0u);
        EXPECT_EQ(rq.next_reclaim, (slot + 1) % rq.entries);
        const vexa_aq_desc& armed = *RecvSlot(slot);
        EXPECT_EQ(armed.opcode, 0);
        EXPECT_EQ(armed.flags, hw_->adminq.recv_buf_size > 512 ? 0x1200 : 0x1000);
        EXPECT_EQ(armed.datalen, rq.slot_bufs[slot].size);
        EXPECT_EQ(vexa_desc_get32(&armed, 24), (uint32_t)(rq.slot_bufs[slot].pa >> 32));
        EXPECT_EQ(vexa_desc_get32(&armed, 28), (uint32_t)rq.slot_bufs[slot].pa);
        EXPECT_EQ(spy_->WritesOf(rq.reg_tail), 1u);
        EXPECT_EQ(spy_->WritesOf(rq.reg_tail, 0xFFFFFFFFu, slot), 1u) << "tail = the slot just taken";
    }
    vexa_cq_event event = {};
    uint16_t pending = 0xFFFF;
    EXPECT_EQ(vexa_receive_cq_event(hw_, &hw_->adminq, &event, &pending), VEXA_ERR_AQ_NO_WORK);
    EXPECT_EQ(pending, 0);
}

// The last release clears the tools queue's registers and the next acquire programs the
// rings again from slot 0: the events that follow are the firmware's, not slots left over
// from before.
TEST_F(VexaRings, EventsAfterTheQueueWasTakenAgainAreTheFirmwares) {
    Open();
    auto activateAndReceive = [&](uint16_t* opcode) {
        vexa_aq_desc desc;
        vexa_fill_default_direct_desc(&desc, 0x0707);
        ASSERT_EQ(vexa_aq_send_cmd(hw_, &desc, nullptr, 0, nullptr), VEXA_SUCCESS);
        vexa_cq_event event = {};
        ASSERT_EQ(vexa_receive_cq_event(hw_, &hw_->adminq, &event, nullptr), VEXA_SUCCESS);
        *opcode = event.desc.opcode;
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        uint16_t opcode = 0;
        activateAndReceive(&opcode);
        EXPECT_EQ(opcode, 0x0707);
        vexa_cq_event extra = {};
        EXPECT_EQ(vexa_receive_cq_event(hw_, &hw_->adminq, &extra, nullptr), VEXA_ERR_AQ_NO_WORK);
        ASSERT_EQ(_KorVexaReleaseToolsAq(handle_), KOR_SUCCESS);  // the last holder: registers cleared
        ASSERT_EQ(_KorVexaAcquireToolsAq(handle_), KOR_SUCCESS);  // programmed again
        EXPECT_EQ(hw_->adminq.rq.next_reclaim, 0);
    }
}

// An event longer than the caller's buffer is cut to the buffer; the message length is what
// was copied, and nothing beyond it is written. An error event keeps its return value.
TEST_F(VexaRings, EventLongerThanTheBufferIsCut) {
    Open();
    vexa_cq_ring& rq = hw_->adminq.rq;
    struct Case {
        uint16_t eventLength;
        uint16_t bufLength;
        bool withBuffer;
        uint16_t retval;
        uint16_t msgLength;
    } cases[] = {
        {100, 16, true, 0, 16},
        {100, 200, true, 0, 100},
        {100, 100, true, 7, 100},
        {100, 50, false, 0, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.eventLength << " into " << c.bufLength);
        // The firmware's part: fill the slot at the host's next read position, move the head.
        const uint16_t slot = rq.next_reclaim;
        uint8_t* slotData = static_cast<uint8_t*>(rq.slot_bufs[slot].va);
        for (uint16_t i = 0; i < c.eventLength; ++i)
            slotData[i] = (uint8_t)(i + 1);
        vexa_aq_desc* d = RecvSlot(slot);
        d->opcode = 0x0A0B;
        d->datalen = c.eventLength;
        d->retval = c.retval;
        d->flags = (uint16_t)(d->flags | VEXA_AQ_FLAG_DD | VEXA_AQ_FLAG_CMP | (c.retval != 0 ? VEXA_AQ_FLAG_ERR : 0));
        ASSERT_EQ(KorWriteMacRegister32(handle_, rq.reg_head, (slot + 1u) % rq.entries), KOR_SUCCESS);

        std::vector<uint8_t> buf((size_t)c.bufLength + 8, 0x5A);
        vexa_cq_event event = {};
        event.msg_buf = c.withBuffer ? buf.data() : nullptr;
        event.buf_len = c.bufLength;
        uint16_t pending = 0xFFFF;
        ASSERT_EQ(vexa_receive_cq_event(hw_, &hw_->adminq, &event, &pending), VEXA_SUCCESS);
        EXPECT_EQ(event.msg_len, c.msgLength);
        EXPECT_EQ(event.desc.datalen, c.eventLength) << "the descriptor as the firmware wrote it";
        EXPECT_EQ(event.desc.retval, c.retval);
        EXPECT_EQ(hw_->adminq.last_event_status, c.retval);
        EXPECT_EQ(pending, 0);
        for (size_t i = 0; i < buf.size(); ++i) {
            const uint8_t expected = c.withBuffer && i < c.msgLength ? (uint8_t)(i + 1) : 0x5A;
            ASSERT_EQ(buf[i], expected) << "byte " << i;
        }
    }
}

// The admin bring-up on the standard register set of the same function, with a record of its
// own: get-version timing out with the critical bit repeats the whole bring-up, 11 rounds in
// all; a plain timeout or a firmware error ends it after one. Each failed round leaves the
// rings down.
TEST_F(VexaRings, AdminBringUpRepeatsOnlyOnCriticalErrors) {
    Open();
    struct Case {
        const char* knob;
        int64_t value;
        int expected;
        size_t rounds;
    } cases[] = {
        {"fw_critical", 1, VEXA_ERR_AQ_FW_CRITICAL, VEXA_ADMINQ_INIT_ROUNDS},
        {"fw_no_answer", 1, VEXA_ERR_AQ_TIMEOUT, 1},
        {"fw_fail_opcode", 0x0001, VEXA_ERR_AQ_ERROR, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.knob);
        SetKnob(c.knob, c.value);
        vexa_hw admin = {};
        admin.adapter = hw_->adapter;
        admin.mac_type = VEXA_MAC_2;  // no sideband queue
        admin.adminq.send_entry_count = admin.adminq.recv_entry_count = 8;
        admin.adminq.send_buf_size = admin.adminq.recv_buf_size = 512;
        // Each round's wait is shortened once its send ring is programmed (the bring-up sets
        // the full poll limit just before).
        spy_->afterWrite = [&](uint32_t offset, uint32_t value) {
            if (offset == 0x80200 && (value & 0x80000000u) != 0)
                admin.adminq.send_poll_limit = 5;
        };
        spy_->writes.clear();
        EXPECT_EQ(vexa_init_all_ctrlq(&admin), c.expected);
        EXPECT_EQ(spy_->WritesOf(0x80200, 0x80000000u, 0x80000000u), c.rounds) << "send rings programmed";
        EXPECT_EQ(spy_->WritesOf(0x80400, 0xFFFFFFFFu, 1), c.rounds) << "get-version posted";
        EXPECT_EQ(admin.adminq.sq.entries, 0);
        EXPECT_EQ(admin.adminq.rq.entries, 0);
        EXPECT_EQ(admin.adminq.sq.ring_mem.va, nullptr);
        spy_->afterWrite = nullptr;
        SetKnob(c.knob, 0);
    }
}

// With reduced initialisation the shutdown still sends the queue-shutdown command but keeps
// rings, memory and registers; a full shutdown clears them. With the tools queue for the NVM
// nothing is sent and the registers are left alone, while the memory goes.
TEST_F(VexaRings, ShutdownWithReducedInitKeepsTheRings) {
    Open();
    struct Case {
        const char* name;
        bool reduced;
        bool toolsNvm;
        bool sent;
        bool kept;
        bool cleared;
    } cases[] = {
        {"reduced", true, false, true, true, false},
        {"full", false, false, true, false, true},
        {"tools queue for the NVM", false, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vexa_hw admin = {};
        admin.adapter = hw_->adapter;
        admin.mac_type = VEXA_MAC_2;
        admin.adminq.send_entry_count = admin.adminq.recv_entry_count = 8;
        admin.adminq.send_buf_size = admin.adminq.recv_buf_size = 512;
        ASSERT_EQ(vexa_init_all_ctrlq(&admin), VEXA_SUCCESS);
        const vexa_aq_desc* ring = static_cast<const vexa_aq_desc*>(admin.adminq.sq.ring_mem.va);
        vexa_aq_desc shutdown = {};
        spy_->writes.clear();
        spy_->beforeWrite = [&](uint32_t offset, uint32_t value) {
            if (offset == 0x80400 && shutdown.opcode == 0)
                shutdown = ring[(value + 7) % 8];
        };
        admin.reduced_init = c.reduced ? 1 : 0;
        admin.tools_aq_nvm = c.toolsNvm ? 1 : 0;
        vexa_shutdown_ctrlq(&admin, VEXA_CTL_Q_ADMIN);
        spy_->beforeWrite = nullptr;
        EXPECT_EQ(spy_->WritesOf(0x80400) != 0, c.sent);
        if (c.sent) {
            EXPECT_EQ(shutdown.opcode, VEXA_AQC_QUEUE_SHUTDOWN);
            EXPECT_EQ(vexa_desc_get8(&shutdown, 16), 1) << "unloading";
        }
        EXPECT_EQ(admin.adminq.sq.entries != 0, c.kept);
        EXPECT_EQ(admin.adminq.rq.entries != 0, c.kept);
        EXPECT_EQ(admin.adminq.sq.ring_mem.va != nullptr, c.kept);
        uint32_t length = 0;
        ASSERT_EQ(KorReadMacRegister32(handle_, 0x80200, &length), KOR_SUCCESS);
        EXPECT_EQ(length == 0, c.cleared);
        admin.reduced_init = 0;
        admin.tools_aq_nvm = 0;
        vexa_shutdown_ctrlq(&admin, VEXA_CTL_Q_ADMIN);
        EXPECT_EQ(admin.adminq.sq.entries, 0);
        EXPECT_EQ(KorWriteMacRegister32(handle_, 0x80200, 0), KOR_SUCCESS);
        EXPECT_EQ(KorWriteMacRegister32(handle_, 0x80280, 0), KOR_SUCCESS);
    }
}

}  // namespace

namespace {

// The ring length field holds 10 bits: a count above 0x3FF would program another length than
// the rings the host built. Such a count is refused before anything is allocated or written;
// 0x3FF itself is the largest ring.
TEST_F(VexaRings, EntryCountsAboveTheLengthFieldAreRefused) {
    Open();
    struct Case {
        uint16_t send;
        uint16_t recv;
        int expected;
    } cases[] = {
        {0x400, 8, VEXA_ERR_CFG},
        {8, 0x400, VEXA_ERR_CFG},
        {0xFFFF, 0xFFFF, VEXA_ERR_CFG},
        {VEXA_CQ_LEN_MASK, VEXA_CQ_LEN_MASK, VEXA_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.send << " " << c.recv);
        vexa_hw admin = {};
        admin.adapter = hw_->adapter;
        admin.mac_type = VEXA_MAC_2;
        admin.adminq.send_entry_count = c.send;
        admin.adminq.recv_entry_count = c.recv;
        admin.adminq.send_buf_size = admin.adminq.recv_buf_size = 32;
        const int64_t before = OutstandingAllocations();
        spy_->writes.clear();
        EXPECT_EQ(vexa_init_ctrlq(&admin, VEXA_CTL_Q_ADMIN), c.expected);
        if (c.expected != VEXA_SUCCESS) {
            EXPECT_EQ(spy_->WritesOf(0x80200), 0u) << "no send ring programmed";
            EXPECT_EQ(spy_->WritesOf(0x80280), 0u) << "no receive ring programmed";
            EXPECT_EQ(OutstandingAllocations(), before) << "nothing allocated";
            continue;
        }
        uint32_t length = 0;
        ASSERT_EQ(KorReadMacRegister32(handle_, 0x80200, &length), KOR_SUCCESS);
        EXPECT_EQ(length & 0x3FFu, 0x3FFu);
        vexa_shutdown_ctrlq(&admin, VEXA_CTL_Q_ADMIN);
        EXPECT_EQ(OutstandingAllocations(), before);
    }
}

}  // namespace
