// The 40-gigabit admin queue transport against a fake firmware on process memory: the set-up
// check, bring-up with its version retries, NVM words and API check, register sets, the send
// path's failures (time-out, critical error, head overrun, full ring, buffer size, postpone),
// the firmware's return codes, events with and without errors, receive heads outside the
// ring, shut-down, and a DMA allocation fault at every step of the bring-up.
#include <gtest/gtest.h>

#include <vector>

#include "test_selk_shared_fixture.h"

namespace {

using namespace selktest;

class SelkTransport : public SelkShared {
protected:
    void Up() { ASSERT_EQ(selk_init_adminq(&hw), SELK_SUCCESS); }

    selk_status SendVersion() {
        selk_aq_desc desc;
        selk_fill_default_direct_desc(&desc, SELK_AQC_GET_VERSION);
        return selk_asq_send_command(&hw, &desc, nullptr, 0, nullptr);
    }
};

// A ring size or buffer size of 0 is refused before anything is allocated or written.
TEST_F(SelkTransport, UnconfiguredSizesAreRefusedBeforeAnything) {
    for (int field = 0; field < 4; ++field) {
        selk_hw saved = hw;
        uint16_t* sizes[] = {&hw.aq.num_arq_entries, &hw.aq.num_asq_entries, &hw.aq.arq_buf_size, &hw.aq.asq_buf_size};
        *sizes[field] = 0;
        EXPECT_EQ(selk_init_adminq(&hw), SELK_ERR_CONFIG) << field;
        EXPECT_TRUE(device.dma.empty());
        EXPECT_TRUE(device.writes.empty());
        hw = saved;
    }
}

// Bring-up programs both rings (receive tail at entries - 1), stores the versions, rebuilds the
// capability word, reads the NVM words under the resource and releases it twice (once for the
// reads, once as the closing release).
TEST_F(SelkTransport, BringUpProgramsRingsAndReadsVersions) {
    device.sr[0x18] = 0x0A05;
    device.sr[0x2D] = 0x1234;
    device.sr[0x2E] = 0x8000;
    device.sr[0x17] = 0x100;
    device.sr[0x183] = 0x0102;
    device.sr[0x184] = 0x0304;
    device.apiMinor = 8;
    Up();
    EXPECT_EQ(device.regs[SELK_PF_SQ_LEN], 32u | SELK_AQ_LEN_ENABLE);
    EXPECT_EQ(device.regs[SELK_PF_RQ_LEN], 32u | SELK_AQ_LEN_ENABLE);
    EXPECT_EQ(device.regs[SELK_PF_RQ_TAIL], 31u);
    EXPECT_EQ(device.regs[SELK_PF_SQ_BASE_LO], (uint32_t)hw.aq.asq.desc_mem.pa);
    EXPECT_EQ(hw.aq.asq.count, 32);
    EXPECT_EQ(hw.aq.asq_timeout_us, SELK_ASQ_TIMEOUT_US);
    EXPECT_EQ(hw.aq.fw_major, 7);
    EXPECT_EQ(hw.aq.fw_minor, 10);
    EXPECT_EQ(hw.aq.fw_build, 0x12345u);
    EXPECT_EQ(hw.aq.api_minor, 8);
    EXPECT_EQ(hw.flags, SELK_HW_FLAG_SWITCH_TAGS | SELK_HW_FLAG_PHY_BY_AQ | SELK_HW_FLAG_DCB_PARAMS |
                            SELK_HW_FLAG_LLDP_PERSISTENT | SELK_HW_FLAG_DROP_MODE);
    EXPECT_EQ(hw.nvm.version, 0x0A05);
    EXPECT_EQ(hw.nvm.etrack, 0x80001234u);
    EXPECT_EQ(hw.nvm.oem_version, 0x01020304u);
    EXPECT_EQ(device.resourceRequests, 1u);
    EXPECT_EQ(device.resourceReleases, 2u);
    // Every receive slot is posted for the firmware with its buffer and the large-buffer flag.
    const selk_aq_desc* slots = static_cast<const selk_aq_desc*>(hw.aq.arq.desc_mem.va);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(slots[i].flags, SELK_AQ_FLAG_BUF | SELK_AQ_FLAG_LB);
        EXPECT_EQ(slots[i].datalen, 4096);
        EXPECT_EQ(selk_desc_get32(&slots[i], 28), (uint32_t)hw.aq.arq.bufs[i].pa);
    }
}

// Receive buffers of 512 bytes are posted without the large-buffer flag.
TEST_F(SelkTransport, SmallReceiveBuffersCarryNoLargeFlag) {
    hw.aq.arq_buf_size = 512;
    Up();
    const selk_aq_desc* slots = static_cast<const selk_aq_desc*>(hw.aq.arq.desc_mem.va);
    EXPECT_EQ(slots[0].flags, SELK_AQ_FLAG_BUF);
    EXPECT_EQ(slots[0].datalen, 512);
}

// The register set follows the MAC type and the tools-queue flag; the slow devices get the
// long time-out; the tools set is left programmed at shut-down and no queue shutdown is sent.
TEST_F(SelkTransport, RegisterSetsAndTimeouts) {
    hw.use_tools_queue = true;
    hw.device_id = SELK_DEV_ID_EMU_XL;
    Up();
    EXPECT_EQ(hw.aq.asq.tail, SELK_TOOLS_SQ_TAIL);
    EXPECT_EQ(hw.aq.arq.head, SELK_TOOLS_RQ_HEAD);
    EXPECT_EQ(device.regs[SELK_TOOLS_SQ_LEN], 32u | SELK_AQ_LEN_ENABLE);
    EXPECT_EQ(device.WritesTo(SELK_PF_SQ_LEN), 0u);
    EXPECT_EQ(hw.aq.asq_timeout_us, SELK_ASQ_TIMEOUT_SLOW_US);
    const size_t commands = device.commands.size();
    EXPECT_EQ(selk_shutdown_adminq(&hw), SELK_SUCCESS);
    EXPECT_EQ(device.commands.size(), commands);
    EXPECT_EQ(device.regs[SELK_TOOLS_SQ_LEN], 32u | SELK_AQ_LEN_ENABLE);

    selk_hw vf = {};
    vf.mac_type = SELK_MAC_VF_AQ_NVM;
    vf.use_tools_queue = true;
    selk_adminq_init_regs(&vf);
    EXPECT_EQ(vf.aq.asq.tail, SELK_VF_SQ_TAIL);
    EXPECT_EQ(vf.aq.arq.len, SELK_VF_RQ_LEN);
}

// On the PF set shut-down sends the queue shutdown with the unloading bit and clears the rings'
// registers; a second shut-down of a ring is refused with -63, a second bring-up likewise.
TEST_F(SelkTransport, ShutdownAndDoubleTransitions) {
    Up();
    EXPECT_EQ(selk_init_asq(&hw), SELK_ERR_NOT_READY);
    EXPECT_EQ(selk_init_arq(&hw), SELK_ERR_NOT_READY);
    EXPECT_EQ(selk_shutdown_adminq(&hw), SELK_SUCCESS);
    ASSERT_FALSE(device.commands.empty());
    EXPECT_EQ(device.commands.back().opcode, SELK_AQC_QUEUE_SHUTDOWN);
    EXPECT_EQ(selk_desc_get32(&device.commands.back(), 16), 1u);
    EXPECT_EQ(device.regs[SELK_PF_SQ_LEN], 0u);
    EXPECT_EQ(device.regs[SELK_PF_RQ_BASE_LO], 0u);
    EXPECT_EQ(selk_shutdown_asq(&hw), SELK_ERR_NOT_READY);
    EXPECT_EQ(selk_shutdown_arq(&hw), SELK_ERR_NOT_READY);
    EXPECT_EQ(SendVersion(), SELK_ERR_AQ_DOWN);
}

// A base register that does not read back fails the ring with -53 and frees it.
TEST_F(SelkTransport, BaseReadBackMismatchFailsTheRing) {
    device.forcedReads[SELK_PF_SQ_BASE_LO] = 0xDEAD0000;
    EXPECT_EQ(selk_init_adminq(&hw), SELK_ERR_AQ_ERROR);
    EXPECT_EQ(hw.aq.asq.count, 0);
    EXPECT_TRUE(device.dma.empty());
}

// Get-version time-outs are retried 100 ms apart after re-programming the rings; the tenth
// ends the bring-up with both rings down. A different failure ends it at once.
TEST_F(SelkTransport, VersionRetriesOnTimeoutOnly) {
    struct Case {
        uint32_t timeouts;  // unanswered get-version commands before an answer
        uint16_t retval;    // firmware code of the answer
        selk_status expected;
        uint32_t versionCommands;
    } cases[] = {
        {0, 0, SELK_SUCCESS, 1},          {3, 0, SELK_SUCCESS, 4},      {9, 0, SELK_SUCCESS, 10},
        {10, 0, SELK_ERR_AQ_TIMEOUT, 10}, {0, 5, SELK_ERR_AQ_ERROR, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeouts);
        FakeDevice fresh;
        device = fresh;
        device.regs[SELK_REG_FLASH_CTL] = SELK_FLASH_NORMAL_MODE;
        uint32_t versions = 0;
        uint32_t left = c.timeouts;
        device.firmware = [&](selk_aq_desc& d, std::vector<uint8_t>& data) {
            if (d.opcode == SELK_AQC_GET_VERSION) {
                ++versions;
                if (left > 0) {
                    --left;
                    return false;
                }
                d.retval = c.retval;
            }
            return device.DefaultAnswer(d, data);
        };
        const uint64_t before = ElapsedMs();
        EXPECT_EQ(selk_init_adminq(&hw), c.expected);
        EXPECT_EQ(versions, c.versionCommands);
        if (c.timeouts > 0) {
            // Each time-out waits 500 ms, each retry 100 ms more.
            EXPECT_GE(ElapsedMs() - before, std::min(c.timeouts, 9u) * 600ull);
        }
        if (c.expected != SELK_SUCCESS) {
            EXPECT_EQ(hw.aq.asq.count, 0);
            EXPECT_EQ(hw.aq.arq.count, 0);
            EXPECT_TRUE(device.dma.empty());
        } else {
            selk_shutdown_adminq(&hw);
        }
    }
}

// API major 2 fails the bring-up with -65 and both rings down, unless the check is skipped;
// firmware 4.2 reporting API 1.1 counts as 1.2.
TEST_F(SelkTransport, ApiVersionCheck) {
    device.apiMajor = 2;
    device.apiMinor = 0;
    EXPECT_EQ(selk_init_adminq(&hw), SELK_ERR_FW_API_VERSION);
    EXPECT_EQ(hw.aq.asq.count, 0);
    EXPECT_EQ(hw.aq.arq.count, 0);
    EXPECT_TRUE(device.dma.empty());

    hw.skip_api_check = true;
    EXPECT_EQ(selk_init_adminq(&hw), SELK_SUCCESS);
    selk_shutdown_adminq(&hw);

    struct Case {
        uint16_t fwMajor, fwMinor, apiMinor, reported;
    } cases[] = {{4, 2, 1, 2}, {4, 1, 1, 1}, {5, 0, 1, 2}, {4, 2, 3, 3}};
    for (const Case& c : cases) {
        device.fwMajor = c.fwMajor;
        device.fwMinor = c.fwMinor;
        device.apiMajor = 1;
        device.apiMinor = c.apiMinor;
        uint16_t major = 0, minor = 0;
        Up();
        EXPECT_EQ(selk_aq_get_firmware_version(&hw, nullptr, nullptr, nullptr, &major, &minor, nullptr), SELK_SUCCESS);
        EXPECT_EQ(minor, c.reported) << c.fwMajor << "." << c.fwMinor;
        EXPECT_EQ(hw.aq.api_minor, c.reported);
        selk_shutdown_adminq(&hw);
    }
}

// A command without an answer waits the send time-out on the virtual clock and answers -54;
// with the critical bit in the send length register it answers -66.
TEST_F(SelkTransport, TimeoutAndCriticalError) {
    Up();
    device.answer = false;
    uint64_t before = ElapsedMs();
    EXPECT_EQ(SendVersion(), SELK_ERR_AQ_TIMEOUT);
    EXPECT_GE(ElapsedMs() - before, 500u);
    EXPECT_LT(ElapsedMs() - before, 700u);

    selk_resume_aq(&hw);
    device.critical = true;
    EXPECT_EQ(SendVersion(), SELK_ERR_AQ_CRITICAL);

    // The rings survive: once re-programmed and answered again the next command succeeds.
    device.answer = true;
    device.critical = false;
    EXPECT_EQ(selk_resume_aq(&hw), SELK_SUCCESS);
    EXPECT_EQ(device.regs[SELK_PF_SQ_LEN], 32u | SELK_AQ_LEN_ENABLE);
    EXPECT_EQ(SendVersion(), SELK_SUCCESS);
}

// The firmware's return code: its low byte decides (0 success, 12 busy -63, others -53) and
// becomes the last send return code; the completed descriptor and buffer come back.
TEST_F(SelkTransport, FirmwareReturnCodes) {
    Up();
    struct Case {
        uint16_t retval;
        selk_status expected;
        uint32_t last;
    } cases[] = {{0x0000, SELK_SUCCESS, 0},
                 {0x0100, SELK_SUCCESS, 0},
                 {12, SELK_ERR_NOT_READY, 12},
                 {5, SELK_ERR_AQ_ERROR, 5},
                 {0x0210, SELK_ERR_AQ_ERROR, 0x10}};
    for (const Case& c : cases) {
        device.firmware = [&](selk_aq_desc& d, std::vector<uint8_t>& data) {
            d.retval = c.retval;
            selk_desc_put32(&d, 20, 0xCAFE);
            if (!data.empty()) {
                data[0] = 0x5A;
            }
            return true;
        };
        selk_aq_desc desc;
        selk_fill_default_direct_desc(&desc, 0x0123);
        desc.flags |= SELK_AQ_FLAG_BUF;
        uint8_t buffer[8] = {1, 2, 3};
        uint32_t last = 99;
        EXPECT_EQ(selk_asq_send_command_status(&hw, &desc, buffer, sizeof(buffer), nullptr, &last), c.expected);
        EXPECT_EQ(last, c.last);
        EXPECT_EQ(desc.retval, c.retval);
        EXPECT_EQ(selk_desc_get32(&desc, 20), 0xCAFEu);
        EXPECT_EQ(buffer[0], 0x5A);
        // The firmware saw the buffer's length and contents.
        EXPECT_EQ(device.commands.back().datalen, sizeof(buffer));
        EXPECT_EQ(device.buffers.back()[1], 2);
    }
}

// A send head at or beyond the entries is an overrun (-56) and nothing is placed; a buffer
// above the send buffer size (-26) and postpone without async (-5) leave the ring untouched.
TEST_F(SelkTransport, RefusalsBeforeAnythingIsPlaced) {
    Up();
    const size_t tails = device.WritesTo(SELK_PF_SQ_TAIL);
    const uint16_t ntu = hw.aq.asq.next_to_use;

    device.forcedReads[SELK_PF_SQ_HEAD] = 32;
    EXPECT_EQ(SendVersion(), SELK_ERR_AQ_FULL);
    device.forcedReads.clear();

    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, 0x0123);
    std::vector<uint8_t> big(4097);
    EXPECT_EQ(selk_asq_send_command(&hw, &desc, big.data(), (uint16_t)big.size(), nullptr), SELK_ERR_SIZE);

    selk_asq_cmd_details details = {};
    details.postpone = true;
    selk_fill_default_direct_desc(&desc, 0x0123);
    EXPECT_EQ(selk_asq_send_command(&hw, &desc, nullptr, 0, &details), SELK_ERR_PARAM);

    EXPECT_EQ(device.WritesTo(SELK_PF_SQ_TAIL), tails);
    EXPECT_EQ(hw.aq.asq.next_to_use, ntu);
}

// With the firmware silent, asynchronous commands fill the ring: 31 are placed, the 32nd is
// refused as full. A postponed one is placed without ringing the tail.
TEST_F(SelkTransport, FullRingAndPostponedCommands) {
    Up();
    device.answer = false;
    selk_asq_cmd_details details = {};
    details.async = true;
    details.postpone = true;
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, 0x0123);
    const size_t tails = device.WritesTo(SELK_PF_SQ_TAIL);
    EXPECT_EQ(selk_asq_send_command(&hw, &desc, nullptr, 0, &details), SELK_SUCCESS);
    EXPECT_EQ(device.WritesTo(SELK_PF_SQ_TAIL), tails);
    const uint16_t placed = (uint16_t)((hw.aq.asq.next_to_use + 31) % 32);
    EXPECT_EQ(static_cast<selk_aq_desc*>(hw.aq.asq.desc_mem.va)[placed].opcode, 0x0123);

    details.postpone = false;
    int accepted = 1;
    selk_status status = SELK_SUCCESS;
    while ((status = selk_asq_send_command(&hw, &desc, nullptr, 0, &details)) == SELK_SUCCESS && accepted < 64) {
        ++accepted;
    }
    EXPECT_EQ(status, SELK_ERR_AQ_FULL);
    EXPECT_EQ(accepted, 31);
}

// Details: the cookie is written into the descriptor, flags are cleared then set, the callback
// sees each retired slot, and the write-back copy receives the completed descriptor.
TEST_F(SelkTransport, CommandDetails) {
    Up();
    static int callbacks = 0;
    callbacks = 0;
    selk_aq_desc writeback = {};
    selk_asq_cmd_details details = {};
    details.cookie = 0x1122334455667788ull;
    details.flags_clear = SELK_AQ_FLAG_SI;
    details.flags_set = 0x0100;
    details.writeback = &writeback;
    details.callback = [](selk_hw*, selk_aq_desc* d) { callbacks += d->opcode == 0x0777 ? 1 : 0; };
    device.firmware = [](selk_aq_desc& d, std::vector<uint8_t>&) {
        d.retval = 0;
        selk_desc_put32(&d, 16, 0xABCD);
        return true;
    };
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, 0x0777);
    EXPECT_EQ(selk_asq_send_command(&hw, &desc, nullptr, 0, &details), SELK_SUCCESS);
    EXPECT_EQ(device.commands.back().cookie_high, 0x11223344u);
    EXPECT_EQ(device.commands.back().cookie_low, 0x55667788u);
    EXPECT_EQ(device.commands.back().flags, 0x0100);
    EXPECT_EQ(selk_desc_get32(&writeback, 16), 0xABCDu);
    // The slot is retired by the next send, which calls the callback once.
    EXPECT_EQ(SendVersion(), SELK_SUCCESS);
    EXPECT_EQ(callbacks, 1);
}

// Events: an empty ring answers -57 with nothing pending; an event is copied (no more than
// the caller's buffer), its slot posted again and the tail moved; the ERR flag delivers the
// event and answers -53; the pending count follows the head.
TEST_F(SelkTransport, ReceiveEvents) {
    Up();
    uint8_t buffer[16] = {};
    selk_arq_event_info event = {};
    event.buf_len = 8;
    event.msg_buf = buffer;
    uint16_t pending = 77;
    EXPECT_EQ(selk_receive_arq_event(&hw, &event, &pending), SELK_ERR_AQ_NO_WORK);
    EXPECT_EQ(pending, 0);

    ASSERT_TRUE(device.PostEvent(kPfRecv, 0x0703, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    ASSERT_TRUE(device.PostEvent(kPfRecv, 0x0702, 7, SELK_AQ_FLAG_ERR, {0xEE}));
    EXPECT_EQ(selk_receive_arq_event(&hw, &event, &pending), SELK_SUCCESS);
    EXPECT_EQ(event.desc.opcode, 0x0703);
    EXPECT_EQ(event.msg_len, 8);
    EXPECT_EQ(buffer[7], 8);
    EXPECT_EQ(buffer[8], 0) << "nothing beyond the caller's buffer length";
    EXPECT_EQ(pending, 1);
    EXPECT_EQ(device.regs[SELK_PF_RQ_TAIL], 0u);
    const selk_aq_desc* slots = static_cast<const selk_aq_desc*>(hw.aq.arq.desc_mem.va);
    EXPECT_EQ(slots[0].opcode, 0);
    EXPECT_EQ(slots[0].datalen, 4096);

    EXPECT_EQ(selk_receive_arq_event(&hw, &event, &pending), SELK_ERR_AQ_ERROR);
    EXPECT_EQ(event.desc.opcode, 0x0702);
    EXPECT_EQ(hw.aq.arq_last_status, 7u);
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_EQ(pending, 0);
    EXPECT_EQ(selk_receive_arq_event(&hw, &event, nullptr), SELK_ERR_AQ_NO_WORK);
}

// The receive head register is outside input: a head at or beyond the ring's entries is no
// event, never an index, and the ring keeps its place.
TEST_F(SelkTransport, ReceiveHeadOutsideTheRingIsNoEvent) {
    Up();
    selk_arq_event_info event = {};
    for (uint32_t head : {32u, 33u, 0x3FFu, 0xFFFFFFFFu}) {
        device.forcedReads[SELK_PF_RQ_HEAD] = head;
        uint16_t pending = 5;
        EXPECT_EQ(selk_receive_arq_event(&hw, &event, &pending), SELK_ERR_AQ_NO_WORK) << head;
        EXPECT_EQ(pending, 0);
        EXPECT_EQ(hw.aq.arq.next_to_clean, 0);
    }
    // Bits above the index are not part of it.
    device.forcedReads.clear();
    ASSERT_TRUE(device.PostEvent(kPfRecv, 0x0001, 0, 0, {}));
    device.forcedReads[SELK_PF_RQ_HEAD] = 0x400 | 1;
    EXPECT_EQ(selk_receive_arq_event(&hw, &event, nullptr), SELK_SUCCESS);
    EXPECT_EQ(event.desc.opcode, 0x0001);
}

// An event whose data length claims more than the slot buffer copies no more than the slot
// holds (a caller buffer larger than the ring's buffers cannot be overrun either).
TEST_F(SelkTransport, EventLengthAboveTheSlotBuffer) {
    hw.aq.arq_buf_size = 64;
    Up();
    std::vector<uint8_t> big(4096, 0);
    selk_arq_event_info event = {};
    event.buf_len = (uint16_t)big.size();
    event.msg_buf = big.data();
    ASSERT_TRUE(device.PostEvent(kPfRecv, 0x0703, 0, 0, std::vector<uint8_t>(64, 0x11), (uint16_t)4000));
    EXPECT_EQ(selk_receive_arq_event(&hw, &event, nullptr), SELK_SUCCESS);
    EXPECT_EQ(event.msg_len, 64);
    EXPECT_EQ(big[63], 0x11);
    EXPECT_EQ(big[64], 0);
}

// The capability word by MAC type and API version.
TEST_F(SelkTransport, CapabilityFlagsByApi) {
    constexpr uint64_t kSwitch = SELK_HW_FLAG_SWITCH_TAGS, kPhy = SELK_HW_FLAG_PHY_BY_AQ,
                       kDcb = SELK_HW_FLAG_DCB_PARAMS, kLldp = SELK_HW_FLAG_LLDP_PERSISTENT,
                       kMdio = SELK_HW_FLAG_MDIO_SELECT, kDrop = SELK_HW_FLAG_DROP_MODE, kNvm = SELK_HW_FLAG_NVM_BY_AQ;
    struct Case {
        uint32_t mac;
        uint16_t major, minor;
        uint64_t flags;
    } cases[] = {
        {SELK_MAC_PF, 0, 9, 0},
        {SELK_MAC_PF, 1, 6, 0},
        {SELK_MAC_PF, 1, 7, kSwitch | kPhy | kDcb},
        {SELK_MAC_PF, 1, 8, kSwitch | kPhy | kDcb | kLldp | kDrop},
        {SELK_MAC_PF, 1, 9, kSwitch | kPhy | kDcb | kLldp | kDrop | kMdio},
        {SELK_MAC_PF, 2, 0, kSwitch | kPhy | kDcb | kLldp | kDrop | kMdio},
        {SELK_MAC_PF_AQ_NVM, 0, 9, kNvm},
        {SELK_MAC_PF_AQ_NVM, 1, 5, kNvm},
        {SELK_MAC_PF_AQ_NVM, 1, 6, kNvm | kDcb},
        {SELK_MAC_PF_AQ_NVM, 1, 8, kNvm | kDcb | kLldp | kDrop},
        {SELK_MAC_PF_AQ_NVM, 1, 9, kNvm | kDcb | kPhy | kLldp | kDrop | kMdio},
        {SELK_MAC_VF, 1, 9, kLldp | kDrop | kMdio},
    };
    for (const Case& c : cases) {
        hw.mac_type = c.mac;
        hw.aq.api_major = c.major;
        hw.aq.api_minor = c.minor;
        selk_set_hw_flags(&hw);
        EXPECT_EQ(hw.flags, c.flags) << c.mac << " " << c.major << "." << c.minor;
    }
}

// A DMA allocation refused at any step of the bring-up fails it with -18 and leaves nothing
// allocated (the heap blocks are counted in the counting build).
TEST_F(SelkTransport, DmaFaultAtEveryBringUpStep) {
    // 1 send descriptor block + 32 send buffers + 1 receive block + 32 receive buffers.
    for (uint64_t nth = 1; nth <= 66; ++nth) {
        device.dmaAllocations = 0;
        device.failDmaAt = nth;
#if defined(KOR_TRACK_ALLOCATIONS)
        const int64_t before = KorGetOutstandingAllocations();
#endif
        EXPECT_EQ(selk_init_adminq(&hw), SELK_ERR_NO_MEMORY) << nth;
        EXPECT_TRUE(device.dma.empty()) << nth;
        EXPECT_EQ(hw.aq.asq.count, 0);
#if defined(KOR_TRACK_ALLOCATIONS)
        EXPECT_EQ(KorGetOutstandingAllocations(), before) << nth;
#endif
    }
    device.failDmaAt = 67;
    device.dmaAllocations = 0;
    EXPECT_EQ(selk_init_adminq(&hw), SELK_SUCCESS);
}

#if defined(KOR_TRACK_ALLOCATIONS)
// A heap allocation refused at any step of the bring-up (the details array and the two
// buffer-record arrays) fails it with -18 and leaves nothing allocated.
TEST_F(SelkTransport, HeapFaultAtEveryBringUpStep) {
    for (uint64_t nth = 1;; ++nth) {
        const int64_t before = KorGetOutstandingAllocations();
        KorSetAllocationFault(nth, false);
        const selk_status status = selk_init_adminq(&hw);
        const uint64_t fired = KorGetAllocationFaultsFired();
        KorSetAllocationFault(0, false);
        if (fired == 0) {
            EXPECT_EQ(status, SELK_SUCCESS);
            EXPECT_GE(nth, 4u) << "details and two record arrays come first";
            break;
        }
        EXPECT_EQ(status, SELK_ERR_NO_MEMORY) << nth;
        EXPECT_EQ(KorGetOutstandingAllocations(), before) << nth;
        EXPECT_TRUE(device.dma.empty()) << nth;
        ASSERT_LT(nth, 20u);
    }
}
#endif

// Status texts of the shared code.
TEST(SelkStatusText, TextsAndUnknown) {
    EXPECT_STREQ(selk_status_text(SELK_SUCCESS), "Success");
    EXPECT_STREQ(selk_status_text(SELK_ERR_AQ_TIMEOUT), "Admin Queue timeout");
    EXPECT_STREQ(selk_status_text(SELK_ERR_FW_API_VERSION), "Wrong FW API ver");
    EXPECT_STREQ(selk_status_text(SELK_ERR_NVM_BLANK_MODE), "NVM Blank mode");
    EXPECT_STREQ(selk_status_text(SELK_ERR_AQ_CRITICAL), "Unknown Status returned");
    EXPECT_STREQ(selk_status_text(-1000), "Unknown Status returned");
}

}  // namespace
