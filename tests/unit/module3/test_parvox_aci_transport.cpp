// The admin command interface transport on a scripted firmware: buffers and flags, the
// waits, the answer checks, both retry layers, the send entry's hooks and the event fetch.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shared/parvox_aci.h"
#include "shared/parvox_aci_caps.h"
#include "shared/parvox_registers.h"
#include "test_parvox_aci_firmware.h"

namespace parvoxtest {
namespace {

using AciTransport = ParvoxAciTest;

// Buffer sizes and what goes out: datalen, the large-buffer flag, the words written into the
// window (only with flag 0x0400) and the 0xFF padding.
TEST_F(AciTransport, BufferPaddingAndFlags) {
    struct Case {
        uint16_t size;
        bool toFirmware;
        bool large;
    };
    const Case cases[] = {
        {3, true, false}, {512, true, false}, {513, true, true}, {4096, true, true}, {8, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        fw.log.clear();
        fw.bufferWrites = 0;
        std::vector<uint8_t> data(c.size, 0x5A);
        parvox_aci_desc desc;
        parvox_aci_init_desc(&desc, 0x0703);
        if (c.toFirmware) {
            desc.flags |= PARVOX_ACI_FLAG_RD;
        }
        ASSERT_EQ(parvox_aci_send_cmd_execute(&hw, &desc, data.data(), c.size), PARVOX_SUCCESS);
        ASSERT_EQ(fw.log.size(), 1u);
        const AciCommand& sent = fw.log[0];
        EXPECT_EQ(sent.sent.datalen, c.size);
        EXPECT_EQ((sent.sent.flags & PARVOX_ACI_FLAG_LB) != 0, c.large);
        EXPECT_NE(sent.sent.flags & PARVOX_ACI_FLAG_BUF, 0);
        EXPECT_EQ(fw.bufferWrites, c.toFirmware ? (c.size + 3u) / 4 : 0u);
        if (c.toFirmware) {
            const uint32_t padded = (c.size + 3u) & ~3u;
            for (uint32_t i = 0; i < padded; i++) {
                ASSERT_EQ(sent.window[i], i < c.size ? 0x5A : 0xFF) << i;
            }
        }
    }
}

TEST_F(AciTransport, RefusesBadBufferArgumentsBeforeAnyRegisterWrite) {
    std::vector<uint8_t> big(4097);
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, 0x0701);
    EXPECT_EQ(parvox_aci_send_cmd_execute(&hw, &desc, big.data(), 4097), PARVOX_ERR_PARAM);
    EXPECT_EQ(parvox_aci_send_cmd_execute(&hw, &desc, big.data(), 0), PARVOX_ERR_PARAM);
    parvox_aci_init_desc(&desc, 0x0701);
    desc.flags |= PARVOX_ACI_FLAG_BUF;
    EXPECT_EQ(parvox_aci_send_cmd_execute(&hw, &desc, nullptr, 16), PARVOX_ERR_PARAM);
    EXPECT_TRUE(fw.log.empty());
    EXPECT_EQ(fw.regs[PARVOX_ACI_DESCRIPTOR], 0u);
}

// The answer is read back only while the firmware keeps flag 0x1000, and never more than
// the caller's buffer holds, whatever datalen the firmware claims.
TEST_F(AciTransport, ReadsBackTheAnswerOnlyWithTheBufferFlagAndWithinTheBuffer) {
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        fw.handlers[0x0701] = [keep](AciCommand& c) {
            c.data.assign(64, 0xC3);
            c.reply.datalen = 5000;
            if (!keep) {
                c.reply.flags &= ~PARVOX_ACI_FLAG_BUF;
            }
        };
        uint8_t area[32];
        memset(area, 0x11, sizeof(area));
        parvox_aci_desc desc;
        parvox_aci_init_desc(&desc, 0x0701);
        ASSERT_EQ(parvox_aci_send_cmd_execute(&hw, &desc, area, 16), PARVOX_SUCCESS);
        for (uint32_t i = 0; i < sizeof(area); i++) {
            ASSERT_EQ(area[i], keep && i < 16 ? 0xC3 : 0x11) << i;
        }
    }
}

// Each HICR state the firmware may leave and the status, last ACI status and time it costs.
TEST_F(AciTransport, AnswerStates) {
    struct Case {
        const char* name;
        uint32_t hicrAtEntry;
        Answer answer;
        uint16_t replyOpcode;  // 0: echoed
        uint16_t retval;
        int status;
        uint32_t lastStatus;
        uint64_t minMs;
        uint64_t maxMs;
    };
    const Case cases[] = {
        {"sync", 1, Answer::Sync, 0, 0, PARVOX_SUCCESS, 0, 0, 1},
        {"async", 1, Answer::Async, 0, 0, PARVOX_SUCCESS, 0, 1, 5},
        {"no answer", 1, Answer::Never, 0, 0, PARVOX_ERR_ACI_TIMEOUT, 0, 99999, 100100},
        {"no response bit", 1, Answer::NoBits, 0, 0, PARVOX_ERR_ACI_ERROR, 0, 0, 1},
        {"bad opcode", 1, Answer::Sync, 0x0702, 0, PARVOX_ERR_ACI_ERROR, 0, 0, 1},
        {"firmware error", 1, Answer::Sync, 0, 14, PARVOX_ERR_ACI_ERROR, 14, 0, 1},
        {"disabled", 0, Answer::Sync, 0, 0, PARVOX_ERR_ACI_DISABLED, 0, 0, 0},
        {"busy", 3, Answer::Sync, 0, 0, PARVOX_ERR_ACI_BUSY, 12, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fw.log.clear();
        fw.regs[PARVOX_ACI_HICR] = c.hicrAtEntry;
        fw.handlers[0x0701] = [&c](AciCommand& command) {
            command.answer = c.answer;
            command.reply.retval = c.retval;
            command.reply.cookie_low = 0xFEEDF00D;
            if (c.replyOpcode != 0) {
                command.reply.opcode = c.replyOpcode;
            }
        };
        hw.aci.last_status = 99;
        parvox_aci_desc desc;
        parvox_aci_init_desc(&desc, 0x0701);
        // The waits are counted in polls 1 ms apart, so the virtual time they add is exact
        // whatever real time a loaded machine spends around them.
        const uint64_t start = VirtualUs();
        EXPECT_EQ(parvox_aci_send_cmd_execute(&hw, &desc, nullptr, 0), c.status);
        const uint64_t ms = (VirtualUs() - start) / 1000;
        EXPECT_GE(ms, c.minMs);
        EXPECT_LE(ms, c.maxMs);
        EXPECT_EQ(hw.aci.last_status, c.lastStatus);
        EXPECT_EQ(fw.log.size(), c.hicrAtEntry == 1 ? 1u : 0u);
        if (c.status == PARVOX_SUCCESS) {
            EXPECT_EQ(desc.cookie_low, 0xFEEDF00Du);  // the answer replaced the descriptor
        }
    }
}

// An acknowledged command that never finishes: the first wait ends at the acknowledgement,
// the second runs its 150000 polls.
TEST_F(AciTransport, AcknowledgedCommandTimesOutAfterBothWaits) {
    fw.asyncPolls = 0xFFFFFFFF;
    fw.handlers[0x0702] = [](AciCommand& c) { c.answer = Answer::Async; };
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, 0x0702);
    const uint64_t start = NowUs();
    const uint64_t virtualStart = VirtualUs();
    EXPECT_EQ(parvox_aci_send_cmd_execute(&hw, &desc, nullptr, 0), PARVOX_ERR_ACI_TIMEOUT);
    EXPECT_GE((NowUs() - start) / 1000000, 149u);
    // The polls' own real time (seconds of it in a loaded sanitizer build) is not a wait.
    EXPECT_LE((VirtualUs() - virtualStart) / 1000000, 150u);
}

// Busy answers: the retried opcodes get three attempts inside the transport, the send entry
// ten for any opcode; the caller's descriptor and buffer are as built after the last one.
TEST_F(AciTransport, BusyRetriesOfBothLayers) {
    struct Case {
        uint16_t opcode;
        bool throughSendEntry;
        uint32_t attempts;
    };
    const Case cases[] = {
        {0x0600, false, 3}, {0x0701, false, 1}, {0x0701, true, 10}, {0x0607, true, 30}, {0x06E0, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.opcode << " entry " << c.throughSendEntry);
        fw.log.clear();
        fw.handlers[c.opcode] = [](AciCommand& command) {
            command.reply.retval = 12;
            command.reply.flags = 0x0003;
            command.data.assign(8, 0xEE);
        };
        uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        parvox_aci_desc desc;
        parvox_aci_init_desc(&desc, c.opcode);
        parvox_desc_set16(&desc, 16, 0x1234);
        const parvox_aci_desc built = desc;
        const int status = c.throughSendEntry ? parvox_aci_send_cmd(&hw, &desc, buffer, sizeof(buffer))
                                              : parvox_aci_send_cmd_sc(&hw, &desc, buffer, sizeof(buffer));
        EXPECT_EQ(status, PARVOX_ERR_ACI_ERROR);
        EXPECT_EQ(fw.log.size(), c.attempts);
        EXPECT_EQ(hw.aci.last_status, 12u);
        EXPECT_EQ(desc.opcode, built.opcode);
        EXPECT_EQ(parvox_desc_get16(&desc, 16), 0x1234);
        if (c.throughSendEntry || parvox_should_retry_aci_send_cmd_execute(c.opcode)) {
            EXPECT_EQ(desc.retval, 0);
        }
        if (parvox_should_retry_aci_send_cmd_execute(c.opcode)) {
            EXPECT_EQ(memcmp(&desc, &built, sizeof(desc)), 0);
            EXPECT_EQ(buffer[0], 1);
        }
    }
}

TEST_F(AciTransport, RetryStopsOnSuccessAndOnOtherFailures) {
    int answers = 0;
    fw.handlers[0x0600] = [&answers](AciCommand& c) { c.reply.retval = ++answers < 3 ? 12 : 0; };
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, 0x0600);
    EXPECT_EQ(parvox_aci_send_cmd_sc(&hw, &desc, nullptr, 0), PARVOX_SUCCESS);
    EXPECT_EQ(fw.log.size(), 3u);

    fw.log.clear();
    fw.handlers[0x0600] = [](AciCommand& c) { c.answer = Answer::NoBits; };  // -100, last status 0
    parvox_aci_init_desc(&desc, 0x0600);
    EXPECT_EQ(parvox_aci_send_cmd_sc(&hw, &desc, nullptr, 0), PARVOX_ERR_ACI_ERROR);
    EXPECT_EQ(fw.log.size(), 3u);  // -100 is retried whatever the last status

    fw.log.clear();
    fw.regs[PARVOX_ACI_HICR] = 0;
    EXPECT_EQ(parvox_aci_send_cmd(&hw, &desc, nullptr, 0), PARVOX_ERR_ACI_DISABLED);
    EXPECT_TRUE(fw.log.empty());
}

// An interface found busy at entry (another agent's command) is waited for by the send
// entry, 100 ms a refusal, up to ten attempts.
TEST_F(AciTransport, SendEntryWaitsForABusyInterface) {
    struct Case {
        uint32_t busyReads;
        int status;
        size_t sent;
    };
    const Case cases[] = {{4, PARVOX_SUCCESS, 1}, {10, PARVOX_ERR_ACI_BUSY, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.busyReads);
        fw.log.clear();
        fw.busyReads = c.busyReads;
        parvox_aci_desc desc;
        parvox_aci_init_desc(&desc, 0x0009);
        const uint64_t start = VirtualUs();
        EXPECT_EQ(parvox_aci_send_cmd(&hw, &desc, nullptr, 0), c.status);
        EXPECT_EQ(fw.log.size(), c.sent);
        EXPECT_EQ((VirtualUs() - start) / 100000, c.busyReads);
    }
}

int gToolsCalls = 0;
int gResetChecks = 0;
int _ToolsSend(parvox_hw* hw, parvox_aci_desc* desc, void*, uint16_t) {
    gToolsCalls++;
    desc->retval = 0;
    hw->aci.last_status = gToolsCalls < 2 ? 12 : 0;
    return gToolsCalls < 2 ? PARVOX_ERR_ACI_BUSY : PARVOX_SUCCESS;
}
int _ResetCheck(parvox_hw*, const parvox_aci_desc*) {
    gResetChecks++;
    return 1;
}

TEST_F(AciTransport, SendEntryUsesTheToolsSenderAndChecksTheResetLevel) {
    hw.aci.use_tools = 1;
    hw.aci.tools_send = _ToolsSend;
    hw.aci.check_reset_level = _ResetCheck;
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, 0x0001);
    gToolsCalls = 0;
    EXPECT_EQ(parvox_aci_send_cmd(&hw, &desc, nullptr, 0), PARVOX_SUCCESS);
    EXPECT_EQ(gToolsCalls, 2);  // a busy refusal of the tools path is retried too
    EXPECT_TRUE(fw.log.empty());
    EXPECT_EQ(gResetChecks, 0);

    struct Case {
        uint16_t opcode;
        uint8_t byte19;
        int checks;
    };
    const Case cases[] = {
        {0x0703, 0x01, 1}, {0x0703, 0x40, 0}, {0x0707, 0x08, 1}, {0x0707, 0x00, 0}, {0x0701, 0x01, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.opcode << " " << (int)c.byte19);
        gToolsCalls = 5;
        gResetChecks = 0;
        parvox_aci_init_desc(&desc, c.opcode);
        parvox_desc_set8(&desc, 19, c.byte19);
        EXPECT_EQ(parvox_aci_send_cmd(&hw, &desc, nullptr, 0), PARVOX_SUCCESS);  // the check only logs
        EXPECT_EQ(gResetChecks, c.checks);
    }
}

// ---- Events ----------------------------------------------------------------------------------------
// A function gone from the bus reads all ones, busy bit among them: the send entry does not
// take it for a busy interface to wait on, and a release does not repeat either.
TEST_F(AciTransport, AnAdapterReadingAllOnesEndsACommandAtOnce) {
    fw.gone = true;
    const uint64_t virtualStart = VirtualUs();
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_NVM_ERASE);
    EXPECT_EQ(parvox_aci_send_cmd(&hw, &desc, nullptr, 0), PARVOX_ERR_ACI_ERROR);
    EXPECT_NE(hw.aci.last_status, PARVOX_ACI_RC_EBUSY);
    parvox_release_res(&hw, 1);
    EXPECT_TRUE(parvox_aci_adapter_gone(&hw));
    EXPECT_LT((VirtualUs() - virtualStart) / 1000, 5u);
    fw.gone = false;
    EXPECT_FALSE(parvox_aci_adapter_gone(&hw));
}

TEST_F(AciTransport, EventFetch) {
    uint8_t message[16] = {};
    parvox_aci_event event = {};
    event.msg_buf = message;
    event.buf_len = sizeof(message);

    // Nothing pending: nothing is sent.
    EXPECT_EQ(parvox_aci_get_event(&hw, &event, nullptr), PARVOX_ERR_ACI_NO_EVENTS);
    EXPECT_TRUE(fw.log.empty());

    // Pending, but the firmware answers with the fetch's own opcode.
    fw.regs[PARVOX_ACI_EVENT_PENDING] = PARVOX_ACI_EVENT_PENDING_FUNC0;
    EXPECT_EQ(parvox_aci_get_event(&hw, &event, nullptr), PARVOX_ERR_ACI_NO_EVENTS);
    EXPECT_EQ(fw.log.size(), 1u);

    // An event whose datalen passes the buffer delivers the buffer's worth, and says whether
    // another one waits.
    fw.handlers[0x0014] = [this](AciCommand& c) {
        c.reply.opcode = 0x0607;
        c.reply.datalen = 4000;
        c.data.assign(16, 0x77);
        fw.regs[PARVOX_ACI_EVENT_PENDING] = 0;
    };
    bool pending = true;
    EXPECT_EQ(parvox_aci_get_event(&hw, &event, &pending), PARVOX_SUCCESS);
    EXPECT_EQ(event.desc.opcode, 0x0607);
    EXPECT_EQ(event.msg_len, 16);
    EXPECT_EQ(message[15], 0x77);
    EXPECT_FALSE(pending);

    // Function 1 looks at bit 25.
    hw.bus.func = 1;
    fw.regs[PARVOX_ACI_EVENT_PENDING] = PARVOX_ACI_EVENT_PENDING_FUNC0;
    EXPECT_FALSE(parvox_aci_check_event_pending(&hw));
    fw.regs[PARVOX_ACI_EVENT_PENDING] = PARVOX_ACI_EVENT_PENDING_OTHER;
    EXPECT_TRUE(parvox_aci_check_event_pending(&hw));

    // A record whose buffer and length disagree is refused.
    event.buf_len = 0;
    EXPECT_EQ(parvox_aci_get_event(&hw, &event, nullptr), PARVOX_ERR_PARAM);
    EXPECT_EQ(parvox_aci_get_event(&hw, nullptr, nullptr), PARVOX_ERR_PARAM);
}

}  // namespace
}  // namespace parvoxtest
