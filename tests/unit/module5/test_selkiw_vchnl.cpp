// The channel between the protocol engine's PF and its VFs, end to end: the PF's engine up on
// the default host's 40-gigabit function, VF device records whose sends reach the PF's handler
// and whose answers come back through the PF's send callback. VFs get their HMC functions from
// the simulated engine and give them back with the PF's release; malformed or oversized
// messages are refused before use; every answer is bounded and checked by the VF.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "fault_sweep.h"
#include "kernel/tool_driver.h"
#include "model/selk/selk_model.h"
#include "shared/pe/selk_pe_bringup.h"
#include "shared/pe/selkiw_device.h"
#include "shared/pe/selkiw_osdep.h"
#include "shared/pe/selkiw_pble.h"
#include "shared/pe/selkiw_vchnl.h"
#include "shared/pe/selkiw_vf_pble.h"
#include "test_selk_i_fixture.h"
#include "test_selk_pe_host.h"
#include "test_selkiw_pf_engine.h"

namespace selktest {
namespace {

// One simulated VF: its channel number, its own hw record and its device record. The device
// record's channel context points back at this struct, so its address has to stay put, which is
// why the fixture holds these by unique_ptr.
struct Vf {
    uint32_t id = 0;
    selk_hw hw = {};
    selkiw_sc_dev dev = {};
};

// An answer as the PF wrote it, with the number of the VF it was meant for, copied before any
// tampering.
struct Sent {
    uint32_t vfId;
    std::vector<uint8_t> bytes;
};

class SelkiwChannel;
// The send callbacks are plain functions that receive a device record and no fixture, so they
// reach the running test through this pointer.
SelkiwChannel* g_channel = nullptr;

class SelkiwChannel : public SelkiwPfEngine {
protected:
    // The engine must be up before the channel is wired. The receive handler has to be the one the
    // bring-up installed; the test replaces only the sending side.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SelkiwPfEngine::SetUp());
        ASSERT_EQ(pf->vchnl_recv, &selkiw_vchnl_recv_pf);
        pf->vchnl_send = PfSend;
        g_channel = this;
    }
    // The pointer is cleared after the base tear-down, so a message sent while the engine goes
    // down still finds the fixture.
    void TearDown() override {
        SelkiwPfEngine::TearDown();
        g_channel = nullptr;
    }

    // A VF device record on channel number `id`: its initialisation asks the PF for the
    // channel version and its HMC function.
    Vf& MakeVf(uint32_t id) {
        // The VF has to be in the list and have its context set before the init call, because that
        // call already sends requests: the transport reads the number through the context, and the
        // answer is delivered by looking the number up in the list.
        vfs.push_back(std::make_unique<Vf>());
        Vf& vf = *vfs.back();
        vf.id = id;
        vf.dev.vchnl_context = &vf;
        selkiw_device_init_info info = {};
        info.hw = &vf.hw;
        info.is_pf = false;
        info.vchnl_send = VfSend;
        // Initialisation succeeds even when the PF refuses the VF an HMC function; the function id
        // then stays 0. A test that needs one has to check the id.
        EXPECT_EQ(selkiw_device_init(&vf.dev, &info), SELKIW_SUCCESS);
        return vf;
    }
    // Returns null for a number that no test VF has, which PfSend turns into an error.
    Vf* FindVf(uint32_t id) {
        for (auto& vf : vfs) {
            if (vf->id == id) {
                return vf.get();
            }
        }
        return nullptr;
    }

    // The transport: a VF's request goes to the PF's handler under the VF's number, the PF's
    // answer to the VF of that number, through `tamper` when one is set.
    static selkiw_status VfSend(selkiw_sc_dev* dev, uint32_t, const uint8_t* msg, uint16_t len) {
        const Vf* vf = static_cast<const Vf*>(dev->vchnl_context);
        // A dropped request is reported as sent, so the VF goes on to wait for an answer and ends
        // in its timeout path, not in a send error.
        if (g_channel->dropRequests) {
            return SELKIW_SUCCESS;
        }
        // The call is synchronous: the PF handles the request and its answer is delivered to the
        // VF before this returns. The answer therefore arrives while the VF is still inside its
        // own send.
        return g_channel->pf->vchnl_recv(g_channel->pf, vf->id, msg, len);
    }
    static selkiw_status PfSend(selkiw_sc_dev*, uint32_t vf_id, const uint8_t* msg, uint16_t len) {
        // Recorded before the tampering and before the VF is looked up, so `answers` holds what
        // the PF produced, including answers to numbers without a VF.
        g_channel->answers.push_back({vf_id, std::vector<uint8_t>(msg, msg + len)});
        std::vector<uint8_t> copy(msg, msg + len);
        if (g_channel->tamper) {
            g_channel->tamper(copy);
        }
        Vf* vf = g_channel->FindVf(vf_id);
        if (vf == nullptr) {
            return SELKIW_ERR_INVALID_VF_ID;
        }
        // The VF gets the copy, at its size after tampering, so a shortened or lengthened answer
        // is seen with its changed length.
        return vf->dev.vchnl_recv(&vf->dev, vf_id, copy.data(), (uint16_t)copy.size());
    }

    // Reads a little-endian 16-bit field. In an answer, offset 8 holds the length and offset 10
    // the status code.
    static uint16_t Get16(const std::vector<uint8_t>& m, size_t at) { return (uint16_t)(m[at] | m[at + 1] << 8); }
    // Builds a zeroed request with the opcode in bytes 0 to 3 and the header's length in bytes 4
    // and 5, both little-endian. `len` is the real size and `header_len` the claimed one; they are
    // separate so that a test can make them disagree. The bounds checks allow requests too short
    // for these fields.
    static std::vector<uint8_t> Request(uint32_t op, uint16_t len, uint16_t header_len) {
        std::vector<uint8_t> m(len, 0);
        for (int i = 0; i < 4 && i < len; ++i) {
            m[i] = (uint8_t)(op >> (8 * i));
        }
        if (len >= 6) {
            m[4] = (uint8_t)header_len;
            m[5] = (uint8_t)(header_len >> 8);
        }
        return m;
    }

    std::vector<std::unique_ptr<Vf>> vfs;
    std::vector<Sent> answers;
    bool dropRequests = false;
    std::function<void(std::vector<uint8_t>&)> tamper;
};

TEST_F(SelkiwChannel, VfsGetTheirVersionAndHmcFunctionsAndThePfReleaseGivesThemBack) {
    Vf& first = MakeVf(3);
    Vf& second = MakeVf(9);
    EXPECT_EQ(first.dev.vchnl_recv, &selkiw_vchnl_recv_vf);
    // Functions are given out in the order of asking, not by VF number: VF 3 gets the first one
    // and VF 9 the next.
    EXPECT_EQ(first.dev.hmc_fn_id, SELKIW_HMC_FIRST_VF_FN_ID);
    EXPECT_EQ(second.dev.hmc_fn_id, SELKIW_HMC_FIRST_VF_FN_ID + 1);
    EXPECT_EQ(Engine().counts().vfFunctions, 2u);
    ASSERT_NE(selkiw_find_vf_dev(pf, SELKIW_HMC_FIRST_VF_FN_ID), nullptr);
    EXPECT_EQ(selkiw_find_vf_dev(pf, SELKIW_HMC_FIRST_VF_FN_ID)->vf_id, 3u);
    EXPECT_EQ(selkiw_find_vf_dev(pf, SELKIW_HMC_FIRST_VF_FN_ID + 2), nullptr);

    // Asked again, the record answers without a new function.
    uint16_t fcn = 0;
    // Starts at a value that is not the expected version, so a call that returns success without
    // writing is noticed.
    uint32_t version = 0xFFFFFFFF;
    EXPECT_EQ(selkiw_vchnl_vf_get_hmc_fcn(&first.dev, &fcn), SELKIW_SUCCESS);
    EXPECT_EQ(fcn, SELKIW_HMC_FIRST_VF_FN_ID);
    EXPECT_EQ(selkiw_vchnl_vf_get_ver(&second.dev, &version), SELKIW_SUCCESS);
    EXPECT_EQ(version, SELKIW_VCHNL_VERSION);
    EXPECT_EQ(Engine().counts().vfFunctions, 2u);

    // Every answer's length is one of the formats, its header says so, and it went to the
    // VF that asked.
    ASSERT_FALSE(answers.empty());
    // This covers the answers from the VFs' initialisation as well as the two repeated queries
    // above.
    for (const Sent& a : answers) {
        ASSERT_GE(a.bytes.size(), SELKIW_VCHNL_BARE_BYTES);
        ASSERT_LE(a.bytes.size(), SELKIW_VCHNL_MAX_MSG_BYTES);
        EXPECT_EQ(Get16(a.bytes, 8), a.bytes.size());
        EXPECT_NE(FindVf(a.vfId), nullptr);
    }

    // The VF device records still exist at this point; the PF's release alone has to return the
    // functions and free the PF's records of the VFs.
    ASSERT_EQ(_KorSelkReleaseProtocolEngine(handle), KOR_SUCCESS);
    EXPECT_EQ(Engine().counts().objects(), 0u) << "the VFs' functions given back";
    EXPECT_EQ(DmaBlocks(), dmaBefore);
    EXPECT_EQ(OutstandingAllocations(), blocksBefore) << "the VF records freed";
}

TEST_F(SelkiwChannel, RequestsOfKnownAndUnknownVfsAreAnsweredAsTheirOpcodeSays) {
    MakeVf(1);
    struct Case {
        const char* name;
        uint32_t vf;  // 1 is known, 5 is not
        uint32_t op;
        uint16_t len;
        bool answered;
        // The status as the raw 16-bit field: 0xFFD2 is -46 in two's complement.
        uint16_t code;
    };
    // A VF the PF has no record of still gets an answer to a version request and to an unknown
    // opcode, while its add and statistics requests are dropped without one. The handler returns
    // success in each of these cases, even when the answer cannot be delivered because VF 5 does
    // not exist.
    const Case cases[] = {
        {"unknown opcode, known VF", 1, 7, SELKIW_VCHNL_BARE_BYTES, true, 0xFFD2},
        {"unknown opcode, unknown VF", 5, 7, SELKIW_VCHNL_BARE_BYTES, true, 0xFFD2},
        {"version, unknown VF", 5, SELKIW_VCHNL_OP_GET_VER, SELKIW_VCHNL_BARE_BYTES, true, 0},
        {"add, unknown VF (ignored)", 5, SELKIW_VCHNL_OP_ADD_HMC_OBJ_RANGE, SELKIW_VCHNL_RANGE_BYTES, false, 0},
        {"statistics, unknown VF (ignored)", 5, SELKIW_VCHNL_OP_GET_PE_STATS, SELKIW_VCHNL_STATS_BYTES, false, 0},
        {"delete before any HMC", 1, SELKIW_VCHNL_OP_DEL_HMC_OBJ_RANGE, SELKIW_VCHNL_RANGE_BYTES, true, 0},
    };
    for (const Case& c : cases) {
        // The VF's own initialisation, and the row before, have left answers in the list.
        answers.clear();
        const std::vector<uint8_t> m = Request(c.op, c.len, c.len);
        EXPECT_EQ(selkiw_vchnl_recv_pf(pf, c.vf, m.data(), c.len), SELKIW_SUCCESS) << c.name;
        ASSERT_EQ(answers.size(), c.answered ? 1u : 0u) << c.name;
        if (c.answered) {
            EXPECT_EQ(answers[0].vfId, c.vf) << c.name;
            EXPECT_EQ(Get16(answers[0].bytes, 10), c.code) << c.name;
            // An error answer is cut to the bare format, with its one byte behind the header zero.
            if (c.code != 0) {
                EXPECT_EQ(answers[0].bytes.size(), SELKIW_VCHNL_BARE_BYTES) << c.name;
                EXPECT_EQ(answers[0].bytes[16], 0) << c.name;
            }
        }
    }
    EXPECT_EQ(selkiw_find_vf_dev(pf, SELKIW_HMC_FIRST_VF_FN_ID)->msg_in_progress, 0u) << "each message ended";
}

TEST_F(SelkiwChannel, MalformedAndOversizedMessagesAreRefusedBeforeUse) {
    MakeVf(1);
    selkiw_vfdev* record = selkiw_find_vf_dev(pf, SELKIW_HMC_FIRST_VF_FN_ID);
    ASSERT_NE(record, nullptr);
    struct Case {
        const char* name;
        std::vector<uint8_t> msg;
        selkiw_status status;
        bool answered;  // with -16
    };
    // The first two rows miss the bounds on any message, a 16-byte header and at most 264 bytes,
    // and are refused to the caller without an answer. The other three pass those bounds but not
    // the check for their opcode; the PF then returns success and tells the VF of the error in an
    // answer.
    const Case cases[] = {
        {"shorter than a header", Request(SELKIW_VCHNL_OP_GET_HMC_FCN, 15, 15), SELKIW_ERR_INVALID_SIZE, false},
        {"longer than any message", Request(SELKIW_VCHNL_OP_GET_PE_STATS, 265, 265), SELKIW_ERR_INVALID_SIZE, false},
        {"a range request without its range", Request(SELKIW_VCHNL_OP_ADD_HMC_OBJ_RANGE, 17, 17), SELKIW_SUCCESS, true},
        {"a header disagreeing with the length", Request(SELKIW_VCHNL_OP_DEL_HMC_OBJ_RANGE, 28, 264), SELKIW_SUCCESS,
         true},
        {"a short statistics request", Request(SELKIW_VCHNL_OP_GET_PE_STATS, 28, 28), SELKIW_SUCCESS, true},
    };
    for (const Case& c : cases) {
        answers.clear();
        EXPECT_EQ(selkiw_vchnl_recv_pf(pf, 1, c.msg.data(), (uint16_t)c.msg.size()), c.status) << c.name;
        ASSERT_EQ(answers.size(), c.answered ? 1u : 0u) << c.name;
        if (c.answered) {
            EXPECT_EQ(answers[0].bytes.size(), SELKIW_VCHNL_BARE_BYTES) << c.name;
            // The code travels as 16 bits, so it needs the signed cast before it can be compared
            // with a negative status.
            EXPECT_EQ((int16_t)Get16(answers[0].bytes, 10), SELKIW_ERR_INVALID_SIZE) << c.name;
        }
        EXPECT_EQ(record->msg_in_progress, 0u) << c.name;
        // The last request the record took was the one for the HMC function during the VF's
        // initialisation, so its opcode still stands there. A range or statistics request copied
        // in too early would have replaced it.
        EXPECT_EQ(record->msg[0], SELKIW_VCHNL_OP_GET_HMC_FCN) << c.name << ": nothing copied into the record";
    }
    // A well-formed request, so the refusals below come from the one argument that is wrong in
    // each call.
    const std::vector<uint8_t> fine = Request(SELKIW_VCHNL_OP_GET_VER, 17, 17);
    EXPECT_EQ(selkiw_vchnl_recv_pf(nullptr, 1, fine.data(), 17), SELKIW_ERR_MEMORY);
    EXPECT_EQ(selkiw_vchnl_recv_pf(pf, 1, nullptr, 17), SELKIW_ERR_MEMORY);
    EXPECT_EQ(selkiw_vchnl_recv_pf(pf, 1, fine.data(), 0), SELKIW_ERR_MEMORY);
    // Without a send callback the PF could not answer, so it refuses the message at the start.
    // This comes last because the callback is not put back.
    pf->vchnl_send = nullptr;
    EXPECT_EQ(selkiw_vchnl_recv_pf(pf, 1, fine.data(), 17), SELKIW_ERR_NOT_READY);
}

TEST_F(SelkiwChannel, TheVfTakesOnlyTheAnswerItAwaitsAndOfTheLengthItAwaits) {
    Vf& vf = MakeVf(2);
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> tamper;
        selkiw_status status;
    };
    // A wrong length is an error the VF reports at once, but an answer with another context is not
    // the awaited one: it is ignored and the request times out. An answer with an error code may
    // be shorter than the awaited format; its code, 0xFFF7 or -9, becomes the result.
    const Case cases[] = {
        {"one byte short", [](std::vector<uint8_t>& m) { m.pop_back(); }, SELKIW_ERR_INVALID_SIZE},
        {"one byte long", [](std::vector<uint8_t>& m) { m.push_back(0x77); }, SELKIW_ERR_INVALID_SIZE},
        {"another request's context", [](std::vector<uint8_t>& m) { m[0] ^= 0x40; }, SELKIW_ERR_TIMEOUT},
        {"an error code on a short answer",
         [](std::vector<uint8_t>& m) {
             m.resize(SELKIW_VCHNL_BARE_BYTES);
             m[10] = 0xF7;  // -9
             m[11] = 0xFF;
         },
         SELKIW_ERR_NO_MEMORY},
    };
    for (const Case& c : cases) {
        tamper = c.tamper;
        // The pattern shows any write to the caller's buffer, including a partial one.
        uint32_t version = 0xA5A5A5A5;
        EXPECT_EQ(selkiw_vchnl_vf_get_ver(&vf.dev, &version), c.status) << c.name;
        EXPECT_EQ(version, 0xA5A5A5A5u) << c.name << ": the caller's buffer untouched";
        // The wait has to be closed after a failure too, or a late answer would be written to a
        // buffer the caller has already left.
        EXPECT_EQ(vf.dev.vchnl_vf_msg.pending, nullptr) << c.name;
    }
    tamper = nullptr;
    // With the PF out of reach the request goes unanswered, and the untouched 0xBEEF shows that
    // the VF made up no result.
    dropRequests = true;
    uint16_t fcn = 0xBEEF;
    EXPECT_EQ(selkiw_vchnl_vf_get_hmc_fcn(&vf.dev, &fcn), SELKIW_ERR_TIMEOUT) << "no answer is no success";
    EXPECT_EQ(fcn, 0xBEEF);
    dropRequests = false;
    // A late answer to the request given up on is dropped.
    const std::vector<uint8_t> late = answers.back().bytes;
    // No request is pending now, so the answer is swallowed with success and has nowhere to be
    // written. The query that follows must still work.
    EXPECT_EQ(selkiw_vchnl_recv_vf(&vf.dev, 2, late.data(), (uint16_t)late.size()), SELKIW_SUCCESS);
    EXPECT_EQ(selkiw_vchnl_vf_get_hmc_fcn(&vf.dev, &fcn), SELKIW_SUCCESS);
    EXPECT_EQ(fcn, SELKIW_HMC_FIRST_VF_FN_ID);
}

TEST_F(SelkiwChannel, OneMessageAtATimePerVf) {
    Vf& vf = MakeVf(4);
    selkiw_vfdev* record = selkiw_find_vf_dev(pf, SELKIW_HMC_FIRST_VF_FN_ID);
    ASSERT_NE(record, nullptr);
    // Set by hand to stand for a message the PF is still working on. The PF keeps one message
    // buffer per VF record, so a second request taken now would overwrite the first.
    record->msg_in_progress = 1;
    answers.clear();
    uint16_t fcn = 0;
    EXPECT_EQ(selkiw_vchnl_vf_get_hmc_fcn(&vf.dev, &fcn), SELKIW_ERR_TIMEOUT) << "dropped while one is in progress";
    // The PF does not answer a request it drops, so the VF learns of it only through its timeout.
    EXPECT_TRUE(answers.empty());
    record->msg_in_progress = 0;
    EXPECT_EQ(selkiw_vchnl_vf_get_hmc_fcn(&vf.dev, &fcn), SELKIW_SUCCESS);
}

TEST_F(SelkiwChannel, StatisticsComeBackWholeAndAddIsAnsweredWithThePfsStatus) {
    Vf& vf = MakeVf(6);
    selkiw_vfdev* record = selkiw_find_vf_dev(pf, SELKIW_HMC_FIRST_VF_FN_ID);
    ASSERT_NE(record, nullptr);
    selkiw_stats_record expected = {};
    // The expected figures are read through the PF record's own statistics, the same source the
    // answer is made from.
    record->pestat.ops.read_all(&record->pestat, &expected);
    selkiw_stats_record got;
    // Filling the buffer first makes bytes the answer failed to cover differ from the expected
    // record.
    memset(&got, 0xCC, sizeof(got));
    EXPECT_EQ(selkiw_vchnl_vf_get_pe_stats(&vf.dev, &got), SELKIW_SUCCESS);
    EXPECT_EQ(memcmp(&got, &expected, sizeof(got)), 0);
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(answers.back().bytes.size(), SELKIW_VCHNL_STATS_BYTES);

    // The PF lays out the VF's host memory cache on its first add and answers with the status.
    answers.clear();
    // Asks for 4 objects of type 0 from index 5. The checks on the record's message below show
    // what travels: the count at byte 24, and 0 in place of the start index at byte 20.
    EXPECT_EQ(selkiw_vchnl_vf_add_hmc_objs(&vf.dev, 0, 5, 4), SELKIW_SUCCESS);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(Get16(answers[0].bytes, 10), 0);
    EXPECT_TRUE(record->hmc_initialized);
    EXPECT_EQ(record->hmc_obj[0].cnt, 4u);
    EXPECT_EQ(record->msg_in_progress, 0u);
    EXPECT_EQ(record->msg[20], 0) << "the VF's start index is sent as 0";
    EXPECT_EQ(record->msg[24], 4) << "the count travels";
}

TEST_F(SelkiwChannel, AVfAsksItsPfForItsObjectsAfterCheckingTheRange) {
    Vf& vf = MakeVf(8);
    selkiw_vfdev* record = selkiw_find_vf_dev(pf, SELKIW_HMC_FIRST_VF_FN_ID);
    ASSERT_NE(record, nullptr);
    // The VF's own view of its cache, against which its side checks a range: type 2 has 16 objects
    // and the other types none.
    selkiw_hmc_obj_info obj[SELKIW_HMC_OBJ_TYPES] = {};
    obj[2].cnt = 16;
    selkiw_hmc_sd_entry sd[1] = {};
    selkiw_hmc_info hmc = {};
    hmc.signature = SELKIW_TAG_HMC;
    hmc.hmc_obj = obj;
    hmc.sd_table.sd_entry = sd;
    hmc.sd_table.sd_cnt = 1;

    // Five objects of type 2 from index 3.
    selkiw_hmc_create_obj_info add = {&hmc, 2, 3, 5, 0, SELKIW_SD_TYPE_DIRECT, false};
    answers.clear();
    const selkiw_status added = selkiw_sc_create_hmc_obj(&vf.dev, &add);
    ASSERT_EQ(answers.size(), 1u);
    // The VF returns the code from the answer, so a failure in the PF would reach the VF's caller
    // unchanged.
    EXPECT_EQ(added, (int16_t)Get16(answers[0].bytes, 10)) << "the PF's answer is the VF's status";
    EXPECT_EQ(added, SELKIW_SUCCESS);
    EXPECT_EQ(record->msg[0], SELKIW_VCHNL_OP_ADD_HMC_OBJ_RANGE);
    EXPECT_EQ(record->msg[16], 2) << "type";
    EXPECT_EQ(record->msg[20], 0) << "start index 0";
    EXPECT_EQ(record->msg[24], 5) << "count";

    selkiw_hmc_del_obj_info del = {&hmc, 2, 3, 5, 0, false};
    answers.clear();
    EXPECT_EQ(selkiw_sc_del_hmc_obj(&vf.dev, &del), SELKIW_SUCCESS);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(record->msg[0], SELKIW_VCHNL_OP_DEL_HMC_OBJ_RANGE);
    EXPECT_TRUE(Engine().vfSegments(SELKIW_HMC_FIRST_VF_FN_ID).empty()) << "the PF cleared the VF's segment";

    // A range beyond the VF's own count is refused before anything is sent.
    add.start_idx = 12;
    answers.clear();
    EXPECT_EQ(selkiw_sc_create_hmc_obj(&vf.dev, &add), SELKIW_ERR_INVALID_HMC_OBJ_COUNT);
    EXPECT_TRUE(answers.empty());
}

TEST_F(SelkiwChannel, AVfsObjectsAreLaidOutInItsOwnFunctionAndProgrammedByItsPf) {
    Vf& vf = MakeVf(8);
    const uint32_t fn = SELKIW_HMC_FIRST_VF_FN_ID;
    selkiw_vfdev* record = selkiw_find_vf_dev(pf, fn);
    ASSERT_NE(record, nullptr);
    // The PF's segments, its own FPM figure and the block count are noted first, so that the work
    // for the VF can be told apart from the PF's own state.
    const auto pfSegments = Engine().segments();
    const uint32_t pfMaxSds = pf->hmc_fpm_misc.max_sds;
    const size_t dmaBeforeAdd = DmaBlocks();
    VfSideHmc side;

    selkiw_hmc_create_obj_info add = {&side.hmc, 0, 0, 64, 0, SELKIW_SD_TYPE_DIRECT, false};
    ASSERT_EQ(selkiw_sc_create_hmc_obj(&vf.dev, &add), SELKIW_SUCCESS);
    ASSERT_TRUE(record->hmc_initialized);
    // The PF queried and committed the VF's own function: its maxima, the engine's bases.
    const auto* bases = Engine().vfCommittedBases(fn);
    ASSERT_NE(bases, nullptr);
    for (uint32_t t = 0; t < SELKIW_HMC_OBJ_TYPES; ++t) {
        EXPECT_EQ(record->hmc_obj[t].base, (*bases)[t]) << "type " << t;
        // The maximum of the fixed type is not compared with the query's figure; its base is still
        // checked above.
        if (t != SELKIW_HMC_TYPE_FIXED) {
            EXPECT_EQ(record->hmc_obj[t].max_cnt, hostsim::selk::kPeVfFpmQuery.maxCount[t]) << "type " << t;
        }
    }
    EXPECT_EQ(record->hmc_obj[0].cnt, 64u);
    EXPECT_EQ(record->hmc_info.sd_table.sd_cnt, hostsim::selk::kPeVfFpmQuery.maxSds);
    EXPECT_EQ(pf->hmc_fpm_misc.max_sds, pfMaxSds) << "the VF's answer left the PF's own FPM figures alone";
    // No 2 MB page is to be had on this host: one paged segment, programmed for the VF's
    // function with its page-descriptor page and not among the PF's, and the objects' page
    // made valid through the VF's invalidate register.
    const selkiw_hmc_sd_entry& sd0 = record->hmc_info.sd_table.sd_entry[0];
    ASSERT_EQ(sd0.entry_type, SELKIW_SD_TYPE_PAGED);
    const auto sds = Engine().vfSegments(fn);
    ASSERT_EQ(sds.size(), 1u);
    // The engine holds the address of the page-descriptor page together with the two flags, not
    // the address of the objects' page, which is reached through the descriptor.
    EXPECT_EQ(sds.at(0), sd0.u.pd.pd_page.pa | SELKIW_SD_DATA_PROGRAMMED | SELKIW_SD_DATA_VALID);
    EXPECT_EQ(Engine().segments(), pfSegments);
    ASSERT_NE(sd0.u.pd.pd_entry, nullptr);
    // The base divided by the page size gives the page descriptor's index. It is used directly
    // within segment 0, which holds as long as the base lies in the first segment.
    const uint32_t pd = (uint32_t)(record->hmc_obj[0].base / SELKIW_HMC_PAGE_BYTES);
    ASSERT_TRUE(sd0.u.pd.pd_entry[pd].valid);
    uint64_t pdWord = 0;
    // A page descriptor is 8 bytes, so the entry lies at 8 * pd in the page. Its value is the
    // backing page's address with bit 0 set as the valid bit.
    memcpy(&pdWord, static_cast<const uint8_t*>(sd0.u.pd.pd_page.va) + 8 * pd, sizeof(pdWord));
    EXPECT_EQ(pdWord, sd0.u.pd.pd_entry[pd].bp.pa | 1);
    EXPECT_EQ(Engine().counts().vfPdInvalidates, 1u);
    EXPECT_EQ(DmaBlocks(), dmaBeforeAdd + 3) << "the VF's FPM buffers, the PD page, the objects' page";

    // A second type in the same page takes no new page; deleting one leaves the other's.
    selkiw_hmc_create_obj_info more = {&side.hmc, 1, 0, 100, 0, SELKIW_SD_TYPE_DIRECT, false};
    ASSERT_EQ(selkiw_sc_create_hmc_obj(&vf.dev, &more), SELKIW_SUCCESS);
    EXPECT_EQ(DmaBlocks(), dmaBeforeAdd + 3);
    // The page is shared by counting: two types use it now, so the first delete below drops the
    // count to 1 and must leave page and segment in place.
    EXPECT_EQ(sd0.u.pd.pd_entry[pd].ref_cnt, 2u);
    selkiw_hmc_del_obj_info del = {&side.hmc, 0, 0, 64, 0, false};
    ASSERT_EQ(selkiw_sc_del_hmc_obj(&vf.dev, &del), SELKIW_SUCCESS);
    EXPECT_EQ(Engine().vfSegments(fn).size(), 1u);
    EXPECT_EQ(DmaBlocks(), dmaBeforeAdd + 3);
    // The same record is reused for the second type, whose delete takes the last reference. The
    // objects' page, the descriptor page and the segment go with it, which brings the block count
    // from three above the start to one.
    del.rsrc_type = 1;
    del.count = 100;
    ASSERT_EQ(selkiw_sc_del_hmc_obj(&vf.dev, &del), SELKIW_SUCCESS);
    EXPECT_TRUE(Engine().vfSegments(fn).empty()) << "the last delete cleared the segment";
    EXPECT_EQ(DmaBlocks(), dmaBeforeAdd + 1) << "its pages freed; the FPM buffers stay with the VF";
    EXPECT_EQ(Engine().counts().errors, 0u);
}

TEST_F(SelkiwChannel, ThePfReleaseClearsAndFreesWhatItMadeForItsVfs) {
    Vf& first = MakeVf(2);
    Vf& second = MakeVf(5);
    VfSideHmc side;
    selkiw_hmc_create_obj_info add = {&side.hmc, 9, 0, 512, 0, SELKIW_SD_TYPE_DIRECT, false};
    ASSERT_EQ(selkiw_sc_create_hmc_obj(&first.dev, &add), SELKIW_SUCCESS);
    // The request is reused for the second VF with another type and count. The two VFs then have
    // one segment and one commit each, which makes the counts of 2 below.
    add.rsrc_type = SELKIW_HMC_TYPE_PBLE;
    add.count = 1024;
    ASSERT_EQ(selkiw_sc_create_hmc_obj(&second.dev, &add), SELKIW_SUCCESS);
    const hostsim::selk::PeCounts up = Engine().counts();
    EXPECT_EQ(up.vfSds, 2u);
    EXPECT_EQ(up.vfCommits, 2u);

    // Nothing is deleted by the VFs beforehand, so the release has to clear the segments, undo the
    // commits and return the functions itself, in an order the engine accepts.
    ASSERT_EQ(_KorSelkReleaseProtocolEngine(handle), KOR_SUCCESS);
    const hostsim::selk::PeCounts down = Engine().counts();
    EXPECT_EQ(down.vfSds, 0u);
    EXPECT_EQ(down.vfCommits, 0u);
    EXPECT_EQ(down.objects(), 0u);
    EXPECT_EQ(down.errors, 0u) << "every segment cleared while its function was still given";
    EXPECT_EQ(DmaBlocks(), dmaBefore);
    EXPECT_EQ(OutstandingAllocations(), blocksBefore);
}

TEST_F(SelkiwChannel, AFailedSetUpOfAVfsCacheIsAnsweredAndTriedAgainOnTheNextAdd) {
    Vf& vf = MakeVf(3);
    selkiw_vfdev* record = selkiw_find_vf_dev(pf, SELKIW_HMC_FIRST_VF_FN_ID);
    ASSERT_NE(record, nullptr);
    VfSideHmc side;
    const size_t dmaBeforeAdd = DmaBlocks();
    // The set-up's first command is the VF function's query, its second the commit; the third
    // programs the objects' segment (the set-up stands then, the segment and its pages go back).
    struct Case {
        uint64_t failing;
        bool setUp;
    };
    // The order of the rows matters. After the first two failures the cache is not set up, so the
    // next add begins again with the query; in the third the query and commit succeed and only the
    // segment fails. From then on the record stays set up.
    for (const Case& c : {Case{1, false}, Case{2, false}, Case{3, true}}) {
        answers.clear();
        Engine().failWqeAt(c.failing);
        selkiw_hmc_create_obj_info add = {&side.hmc, 0, 0, 8, 0, SELKIW_SD_TYPE_DIRECT, false};
        EXPECT_EQ(selkiw_sc_create_hmc_obj(&vf.dev, &add), SELKIW_ERR_CQP_COMPL_ERROR) << c.failing;
        EXPECT_TRUE(Engine().failStruck()) << c.failing;
        // Disarmed before the checks, so that no later command of the engine is struck by mistake.
        Engine().failWqeAt(0);
        ASSERT_EQ(answers.size(), 1u) << c.failing;
        EXPECT_EQ((int16_t)Get16(answers[0].bytes, 10), SELKIW_ERR_CQP_COMPL_ERROR) << c.failing;
        EXPECT_EQ(record->hmc_initialized, c.setUp) << c.failing;
        EXPECT_EQ(record->msg_in_progress, 0u) << c.failing;
        EXPECT_TRUE(Engine().vfSegments(SELKIW_HMC_FIRST_VF_FN_ID).empty()) << c.failing;
        // A failed segment must leave no use count behind, or a later delete would not see the
        // table as empty.
        EXPECT_EQ(record->hmc_info.sd_table.use_cnt, 0u) << c.failing;
        // The buffers from the first attempt are used again by the later ones: the count stays at
        // one above the start and does not grow with each failure.
        EXPECT_EQ(DmaBlocks(), dmaBeforeAdd + 1) << c.failing << ": only the FPM buffers are held";
    }
    selkiw_hmc_create_obj_info add = {&side.hmc, 0, 0, 8, 0, SELKIW_SD_TYPE_DIRECT, false};
    // With no fault armed, the add needs just its segment, since the set-up of the third row still
    // stands.
    EXPECT_EQ(selkiw_sc_create_hmc_obj(&vf.dev, &add), SELKIW_SUCCESS);
    EXPECT_TRUE(record->hmc_initialized);
    EXPECT_EQ(Engine().vfSegments(SELKIW_HMC_FIRST_VF_FN_ID).size(), 1u);
    // An add beyond what the PF gave the VF's function is refused by the PF.
    answers.clear();
    // Sent through the channel function directly, past the range check on the VF's side, so the
    // refusal has to come from the PF. The one recorded answer confirms that it did.
    EXPECT_EQ(selkiw_vchnl_vf_add_hmc_objs(&vf.dev, 0, 0, hostsim::selk::kPeVfFpmQuery.maxCount[0] + 1),
              SELKIW_ERR_INVALID_HMC_OBJ_COUNT);
    ASSERT_EQ(answers.size(), 1u);
}

// A VF's PBLE pool over its own view of its cache (PBLE range where its PF placed it), the VF's
// device record allocating its pages from the host's DMA memory.
struct VfPbleSide {
    // The number of segment entries in the VF's own table; it is separate from the table the PF
    // keeps for this VF.
    static constexpr uint32_t kSds = 4;
    selkiw_hmc_obj_info obj[SELKIW_HMC_OBJ_TYPES] = {};
    selkiw_hmc_sd_entry sd[kSds] = {};
    selkiw_hmc_info hmc = {};
    std::vector<selkiw_pble_chunk> small, large;
    selkiw_pble_rsrc pool = {};
    // Has to run after the VF's first add, because the bases and counts it copies from the PF's
    // record are filled in then. The VF's device record is left pointing into this struct, so it
    // must stay in place, and the pointers have to be cleared before it goes out of scope.
    selkiw_status Attach(selkiw_sc_dev* vf, const selkiw_vfdev* record) {
        for (uint32_t t = 0; t < SELKIW_HMC_OBJ_TYPES; ++t) {
            obj[t] = record->hmc_obj[t];
        }
        hmc.signature = SELKIW_TAG_HMC;
        hmc.hmc_obj = obj;
        hmc.sd_table.sd_entry = sd;
        hmc.sd_table.sd_cnt = kSds;
        // The same PBLE count sizes both chunk arrays, once in small and once in large chunks. The
        // pool keeps raw pointers to them, so the vectors must not be resized afterwards.
        const uint32_t pbles = obj[SELKIW_HMC_TYPE_PBLE].cnt;
        small.assign(pbles / SELKIW_PBLE_PER_256, {});
        large.assign(pbles / SELKIW_PBLE_PER_4K, {});
        pool.type[SELKIW_PBLE_CHUNK_256].chunks = small.data();
        pool.type[SELKIW_PBLE_CHUNK_4K].chunks = large.data();
        vf->hmc_info = &hmc;
        vf->pble_rsrc = &pool;
        return selkiw_sc_pf_hmc_init_pble(vf);
    }
};

TEST_F(SelkiwChannel, AVfBacksItsPblesWithItsOwnPagesAndItsPfEntersThemForItsFunction) {
    Vf& vf = MakeVf(4);
    vf.hw.adapter = pf->hw->adapter;  // the VF's pages come from the host's DMA memory
    const uint32_t fn = SELKIW_HMC_FIRST_VF_FN_ID;
    selkiw_vfdev* record = selkiw_find_vf_dev(pf, fn);
    ASSERT_NE(record, nullptr);
    // The VF's PBLE objects first: the PF lays out the VF's cache and the PBLE segment.
    ASSERT_EQ(selkiw_vchnl_vf_add_hmc_objs(&vf.dev, SELKIW_HMC_TYPE_PBLE, 0, 1024), SELKIW_SUCCESS);
    VfPbleSide side;
    ASSERT_EQ(side.Attach(&vf.dev, record), SELKIW_SUCCESS);
    const selkiw_pble_chunk_type& chunks = side.pool.type[SELKIW_PBLE_CHUNK_256];
    const uint64_t pbleBase = side.obj[SELKIW_HMC_TYPE_PBLE].base;
    const size_t dmaBeforePage = DmaBlocks();

    selkiw_dma_mem page = {};
    ASSERT_EQ(selkiw_allocate_dma_mem(&vf.hw, &page, SELKIW_HMC_PAGE_BYTES, SELKIW_HMC_PAGE_BYTES), SELKIW_SUCCESS);
    uint32_t pd = 0;
    // On success the page passes to the VF's table, and selkiw_vf_free_pbl_chunk_bp frees it at
    // the end; the test does not free it itself. The call reports the page descriptor's index,
    // which the PF needs for its own entry.
    ASSERT_EQ(selkiw_vf_hmc_add_bp(&vf.dev, &page, SELKIW_SD_TYPE_PAGED, SELKIW_PBLE_CHUNK_256, &pd), SELKIW_SUCCESS);
    const uint64_t first = pbleBase + (uint64_t)chunks.first_fpm_idx * SELKIW_PBLE_BYTES;
    EXPECT_EQ(pd, (uint32_t)(first / SELKIW_HMC_PAGE_BYTES));
    // The first chunk need not start on a page boundary. A 4 KB page holds 4096 / 256 = 16 chunks,
    // and those below the first one are not part of this range: an offset of 512 would leave 16 -
    // 2 = 14.
    const uint32_t inPage = (uint32_t)(first % SELKIW_HMC_PAGE_BYTES);
    EXPECT_EQ(chunks.last_added_chunk + 1, SELKIW_HMC_PAGE_BYTES / 256 - inPage / 256) << "the chunks the page holds";
    EXPECT_EQ(chunks.chunks[1].va, (uint64_t)(uintptr_t)page.va + inPage + 256);
    EXPECT_EQ(chunks.chunks[1].fpm_idx, chunks.first_fpm_idx + SELKIW_PBLE_PER_256);

    // The PF enters the page in the VF function's PD page and makes it valid in the engine.
    const uint64_t pdInvalidates = Engine().counts().vfPdInvalidates;
    ASSERT_EQ(selkiw_pf_configure_vf_bp_for_pbles(pf, fn, SELKIW_SD_TYPE_PAGED, pd, page.pa), SELKIW_SUCCESS);
    // The index covers the whole function, so it is split here: the quotient picks the segment and
    // the remainder the descriptor within that segment's page.
    const selkiw_hmc_sd_entry& pfSd = record->hmc_info.sd_table.sd_entry[pd / SELKIW_HMC_PD_PER_SD];
    ASSERT_EQ(pfSd.entry_type, SELKIW_SD_TYPE_PAGED);
    uint64_t pdWord = 0;
    memcpy(&pdWord, static_cast<const uint8_t*>(pfSd.u.pd.pd_page.va) + 8 * (pd % SELKIW_HMC_PD_PER_SD), 8);
    EXPECT_EQ(pdWord, page.pa | 1);
    EXPECT_EQ(Engine().counts().vfPdInvalidates, pdInvalidates + 1);
    EXPECT_EQ(Engine().vfSegments(fn).count(pd / SELKIW_HMC_PD_PER_SD), 1u);
    // A second entry is refused even with the same page, so an active descriptor cannot be
    // overwritten unnoticed.
    EXPECT_EQ(selkiw_pf_configure_vf_bp_for_pbles(pf, fn, SELKIW_SD_TYPE_PAGED, pd, page.pa),
              SELKIW_ERR_INVALID_PD_INDEX)
        << "a page descriptor in use";

    // The VF hands chunks out onwards from the last one, skipping those in use, and says so
    // when the rest is not backed.
    uint32_t fpm = 0, index = 0;
    uint64_t va = 0;
    ASSERT_EQ(selkiw_vf_hmc_alloc_pble(&vf.dev, SELKIW_PBLE_CHUNK_256, &fpm, &va, &index), SELKIW_SUCCESS);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(fpm, chunks.first_fpm_idx);
    EXPECT_EQ(va, (uint64_t)(uintptr_t)page.va + inPage);
    ASSERT_EQ(selkiw_vf_hmc_alloc_pble(&vf.dev, SELKIW_PBLE_CHUNK_256, &fpm, &va, &index), SELKIW_SUCCESS);
    EXPECT_EQ(index, 1u);
    // Chunk 0 is freed while the search already stands behind it, so the next allocation goes on
    // to 2 and comes back to 0 only after reaching the end.
    ASSERT_EQ(selkiw_sc_pfvf_hmc_free_pble(&vf.dev, SELKIW_PBLE_CHUNK_256, 0), SELKIW_SUCCESS);
    ASSERT_EQ(selkiw_vf_hmc_alloc_pble(&vf.dev, SELKIW_PBLE_CHUNK_256, &fpm, &va, &index), SELKIW_SUCCESS);
    EXPECT_EQ(index, 2u) << "not the chunk freed behind it";
    const uint32_t backed = chunks.last_added_chunk + 1;
    // Chunks 0 to 2 have been handed out once; this takes the rest of the backed ones, which
    // leaves chunk 0 as the only free one.
    for (uint32_t i = 3; i < backed; ++i) {
        ASSERT_EQ(selkiw_vf_hmc_alloc_pble(&vf.dev, SELKIW_PBLE_CHUNK_256, &fpm, &va, &index), SELKIW_SUCCESS);
    }
    // Wrapped round: chunk 0 is free again; after it every chunk is in use.
    ASSERT_EQ(selkiw_vf_hmc_alloc_pble(&vf.dev, SELKIW_PBLE_CHUNK_256, &fpm, &va, &index), SELKIW_SUCCESS);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(selkiw_vf_hmc_alloc_pble(&vf.dev, SELKIW_PBLE_CHUNK_256, &fpm, &va, &index), SELKIW_ERR_NO_PBLE_CHUNK);

    // The PF takes the page out of the function (the segment leaves the engine), the VF frees it.
    ASSERT_EQ(selkiw_pf_unconfigure_vf_pble_bp(pf, fn), SELKIW_SUCCESS);
    EXPECT_TRUE(Engine().vfSegments(fn).empty());
    selkiw_vf_free_pbl_chunk_bp(&vf.dev);
    // The count was taken before the VF's page was allocated but with the PF's descriptor page
    // already there, so freeing both ends one below it.
    EXPECT_EQ(DmaBlocks(), dmaBeforePage - 1) << "the VF's page, and the PF's PD page";
    EXPECT_EQ(chunks.chunks[0].valid, 0u) << "no chunk left on a freed page";
    // The error differs from the one for a full pool: here no chunk has a page behind it.
    EXPECT_EQ(selkiw_vf_hmc_alloc_pble(&vf.dev, SELKIW_PBLE_CHUNK_256, &fpm, &va, &index), SELKIW_ERR_BACKING_PAGE);
    EXPECT_EQ(Engine().counts().errors, 0u);
    // The pool and the table are locals of this test, while the VF lives on in the fixture until
    // the tear-down.
    vf.dev.hmc_info = nullptr;
    vf.dev.pble_rsrc = nullptr;
}

TEST_F(SelkiwChannel, VfPbleCallsThatCannotBeCarriedOutChangeNothing) {
    Vf& vf = MakeVf(6);
    vf.hw.adapter = pf->hw->adapter;
    const uint32_t fn = SELKIW_HMC_FIRST_VF_FN_ID;
    selkiw_vfdev* record = selkiw_find_vf_dev(pf, fn);
    ASSERT_NE(record, nullptr);
    uint32_t fpm = 0, index = 0, pd = 0;
    uint64_t va = 0;
    // Called before Attach, so the VF has no pool yet.
    EXPECT_EQ(selkiw_vf_hmc_alloc_pble(&vf.dev, SELKIW_PBLE_CHUNK_4K, &fpm, &va, &index), SELKIW_ERR_BAD_PTR)
        << "no pool";
    EXPECT_EQ(selkiw_pf_unconfigure_vf_pble_bp(pf, fn), SELKIW_ERR_BAD_PTR) << "no SD table before the first add";
    ASSERT_EQ(selkiw_vchnl_vf_add_hmc_objs(&vf.dev, SELKIW_HMC_TYPE_PBLE, 0, 1024), SELKIW_SUCCESS);
    VfPbleSide side;
    ASSERT_EQ(side.Attach(&vf.dev, record), SELKIW_SUCCESS);
    selkiw_dma_mem page = {};
    ASSERT_EQ(selkiw_allocate_dma_mem(&vf.hw, &page, SELKIW_HMC_PAGE_BYTES, SELKIW_HMC_PAGE_BYTES), SELKIW_SUCCESS);
    // A zeroed record has no address, which is how a missing page looks to the call.
    const selkiw_dma_mem none = {};
    struct Case {
        const char* name;
        const selkiw_dma_mem* page;
        uint32_t entry;
        uint32_t chunk;
        uint32_t* out;
        selkiw_status status;
    };
    // Each row changes one argument of a call that would otherwise succeed. After each the pool
    // must still show no added chunk and the table no segment in use.
    const Case cases[] = {
        {"no page", &none, SELKIW_SD_TYPE_PAGED, SELKIW_PBLE_CHUNK_256, &pd, SELKIW_ERR_BAD_PTR},
        {"nowhere to say the index", &page, SELKIW_SD_TYPE_PAGED, SELKIW_PBLE_CHUNK_256, nullptr, SELKIW_ERR_BAD_PTR},
        {"a 4 KB page as a segment", &page, SELKIW_SD_TYPE_DIRECT, SELKIW_PBLE_CHUNK_256, &pd,
         SELKIW_ERR_INVALID_PBLE_INDEX},
        {"no such entry type", &page, 3, SELKIW_PBLE_CHUNK_256, &pd, SELKIW_ERR_INVALID_SD_TYPE},
        {"no such chunk type", &page, SELKIW_SD_TYPE_PAGED, 2, &pd, SELKIW_ERR_BAD_PTR},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(selkiw_vf_hmc_add_bp(&vf.dev, c.page, c.entry, c.chunk, c.out), c.status) << c.name;
        EXPECT_EQ(side.pool.type[SELKIW_PBLE_CHUNK_256].last_added_chunk, SELKIW_PBLE_NONE) << c.name;
        EXPECT_EQ(side.hmc.sd_table.use_cnt, 0u) << c.name;
    }
    struct PfCase {
        const char* name;
        uint8_t fn;
        uint32_t entry;
        uint32_t index;
        selkiw_status status;
    };
    // The rows cover the function first and then the index. The rejected indices lie beyond the
    // PBLE range, at segment 3, or in the segment that the add above already made; the last one
    // comes from the base shifted by 21, as a segment spans 2 MB.
    const PfCase pfCases[] = {
        {"function 47", 47, SELKIW_SD_TYPE_PAGED, 0, SELKIW_ERR_INVALID_HMC_FN_ID},
        {"another PF's function", 15, SELKIW_SD_TYPE_PAGED, 0, SELKIW_ERR_INVALID_HMC_FN_ID},
        {"a VF function not given", (uint8_t)(fn + 1), SELKIW_SD_TYPE_PAGED, 0, SELKIW_ERR_INVALID_HMC_FN_ID},
        {"a PD beyond the PBLE range", (uint8_t)fn, SELKIW_SD_TYPE_PAGED, 3 * SELKIW_HMC_PD_PER_SD,
         SELKIW_ERR_INVALID_PD_INDEX},
        {"a segment beyond the PBLE range", (uint8_t)fn, SELKIW_SD_TYPE_DIRECT, 3, SELKIW_ERR_INVALID_SD_INDEX},
        {"the PBLE segment already in use", (uint8_t)fn, SELKIW_SD_TYPE_DIRECT,
         (uint32_t)(side.obj[SELKIW_HMC_TYPE_PBLE].base >> 21), SELKIW_ERR_INVALID_SD_INDEX},
    };
    const size_t segments = Engine().vfSegments(fn).size();
    for (const PfCase& c : pfCases) {
        // The engine's segment count is compared after each call, because a refusal must not have
        // programmed anything.
        EXPECT_EQ(selkiw_pf_configure_vf_bp_for_pbles(pf, c.fn, c.entry, c.index, page.pa), c.status) << c.name;
        EXPECT_EQ(Engine().vfSegments(fn).size(), segments) << c.name;
    }
    EXPECT_EQ(selkiw_pf_unconfigure_vf_pble_bp(pf, 47), SELKIW_ERR_INVALID_HMC_FN_ID);
    // The refused calls did not take the page, so it still belongs to the test and is freed here.
    selkiw_free_dma_mem(&vf.hw, &page);
    vf.dev.hmc_info = nullptr;
    vf.dev.pble_rsrc = nullptr;
}

TEST_F(SelkiwChannel, VfsBeyondTheEngineOrTheSlotsAreRefusedAndLeaveNoRecord) {
    // The engine has one HMC function for each of 31 VFs: the 32nd is refused by the CQP.
    for (uint32_t id = 0; id < SELKIW_HMC_MAX_FN_ID - SELKIW_HMC_FIRST_VF_FN_ID + 1; ++id) {
        // The VFs ask in turn with nothing given back in between, so VF number `id` gets the
        // function at that same distance from the first.
        ASSERT_EQ(MakeVf(id).dev.hmc_fn_id, SELKIW_HMC_FIRST_VF_FN_ID + id);
    }
    Vf& refused = MakeVf(100);
    EXPECT_EQ(refused.dev.hmc_fn_id, 0u);
    uint16_t fcn = 0;
    // The repeated query runs into the same refusal, which shows that the first attempt left no
    // half-made record to answer from.
    EXPECT_EQ(selkiw_vchnl_vf_get_hmc_fcn(&refused.dev, &fcn), SELKIW_ERR_CQP_COMPL_ERROR);
    size_t records = 0;
    for (selkiw_vfdev* slot : pf->vf_dev) {
        records += slot != nullptr ? 1 : 0;
    }
    EXPECT_EQ(records, 31u) << "the refused VF's record freed";
#if defined(KOR_TRACK_ALLOCATIONS)
    // A record that cannot be allocated is answered with -9.
    lumora_test::AllocationFault fault(false);
    // Counted from here, the first allocation fails. The PF has to report this through the channel
    // like any other error.
    fault.arm(1);  // the VF record
    EXPECT_EQ(selkiw_vchnl_vf_get_hmc_fcn(&refused.dev, &fcn), SELKIW_ERR_NO_MEMORY);
    // Disarmed before the release, whose own allocations must not be struck.
    fault.disarm();
#endif
    // With the engine's functions used up and two requests refused, the release still has to bring
    // the objects and allocations back to where they started.
    ASSERT_EQ(_KorSelkReleaseProtocolEngine(handle), KOR_SUCCESS);
    EXPECT_EQ(Engine().counts().objects(), 0u);
    EXPECT_EQ(OutstandingAllocations(), blocksBefore);
}

}  // namespace
}  // namespace selktest
