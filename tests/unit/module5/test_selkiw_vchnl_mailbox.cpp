// The PF/VF channel carried through the simulated adapter's mailbox: VF device records whose
// sends go into their mailbox slot, the PF's engine up on the default host's 40-gigabit function
// taking them from the pending slots and answering through the slots toward the VFs. The VFs'
// version, HMC functions, object ranges and statistics make the whole round trip through the
// model's registers; a lost message, a slot out of range and a short message are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "model/selk/selk_model.h"
#include "shared/pe/selk_pe_bringup.h"
#include "shared/pe/selkiw_device.h"
#include "shared/pe/selkiw_hmc.h"
#include "shared/pe/selkiw_osdep.h"
#include "shared/pe/selkiw_vchnl.h"
#include "shared/pe/selkiw_vchnl_mailbox.h"
#include "test_selk_i_fixture.h"
#include "test_selk_pe_host.h"
#include "test_selkiw_pf_engine.h"

namespace selktest {
namespace {

struct MailboxVf {
    selk_hw hw = {};
    selkiw_vchnl_mailbox mbx = {};
    selkiw_sc_dev dev = {};
};

class SelkiwMailbox : public SelkiwPfEngine {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SelkiwPfEngine::SetUp());
        pf->vchnl_send = selkiw_vchnl_mailbox_pf_send;
    }
    // The PF takes its messages as its interrupt would.
    static void ServicePf(void* context) { selkiw_vchnl_mailbox_pf_poll(static_cast<selkiw_sc_dev*>(context)); }

    // A VF on mailbox slot `slot`: its initialisation asks for the version and its HMC function.
    MailboxVf& MakeVf(uint32_t slot) {
        vfs.push_back(std::make_unique<MailboxVf>());
        MailboxVf& vf = *vfs.back();
        vf.mbx = {pf->hw, slot, ServicePf, pf};
        vf.dev.vchnl_context = &vf.mbx;
        selkiw_device_init_info info = {};
        info.hw = &vf.hw;
        info.is_pf = false;
        info.vchnl_send = selkiw_vchnl_mailbox_vf_send;
        EXPECT_EQ(selkiw_device_init(&vf.dev, &info), SELKIW_SUCCESS);
        return vf;
    }

    std::vector<std::unique_ptr<MailboxVf>> vfs;
};

TEST_F(SelkiwMailbox, VfRequestsMakeTheRoundTripThroughTheAdaptersMailbox) {
    MailboxVf& first = MakeVf(3);
    MailboxVf& second = MakeVf(31);
    EXPECT_EQ(first.dev.hmc_fn_id, SELKIW_HMC_FIRST_VF_FN_ID);
    EXPECT_EQ(second.dev.hmc_fn_id, SELKIW_HMC_FIRST_VF_FN_ID + 1);
    ASSERT_NE(selkiw_find_vf_dev(pf, SELKIW_HMC_FIRST_VF_FN_ID), nullptr);
    EXPECT_EQ(selkiw_find_vf_dev(pf, SELKIW_HMC_FIRST_VF_FN_ID)->vf_id, 3u) << "the slot is the VF's number";
    const hostsim::selk::PeMailboxCounts& carried = Engine().mailboxCounts();
    EXPECT_EQ(carried.toPf, 4u) << "two versions and two HMC functions asked";
    EXPECT_EQ(carried.toVf, 4u) << "and answered";
    EXPECT_EQ(carried.refused, 0u);

    // A 264-byte statistics answer comes back whole.
    selkiw_vfdev* record = selkiw_find_vf_dev(pf, SELKIW_HMC_FIRST_VF_FN_ID + 1);
    ASSERT_NE(record, nullptr);
    selkiw_stats_record expected = {};
    record->pestat.ops.read_all(&record->pestat, &expected);
    selkiw_stats_record got;
    memset(&got, 0xCC, sizeof(got));
    EXPECT_EQ(selkiw_vchnl_vf_get_pe_stats(&second.dev, &got), SELKIW_SUCCESS);
    EXPECT_EQ(memcmp(&got, &expected, sizeof(got)), 0);

    // An object range: the PF lays out the VF's cache and programs it in the engine.
    VfSideHmc side;
    selkiw_hmc_create_obj_info add = {&side.hmc, 3, 0, 64, 0, SELKIW_SD_TYPE_DIRECT, false};
    EXPECT_EQ(selkiw_sc_create_hmc_obj(&first.dev, &add), SELKIW_SUCCESS);
    EXPECT_EQ(Engine().vfSegments(SELKIW_HMC_FIRST_VF_FN_ID).size(), 1u);
    EXPECT_EQ(selkiw_vchnl_mailbox_pf_poll(pf), 0u) << "no message left waiting";

    ASSERT_EQ(_KorSelkReleaseProtocolEngine(handle), KOR_SUCCESS);
    EXPECT_EQ(Engine().counts().objects(), 0u);
    EXPECT_EQ(DmaBlocks(), dmaBefore);
    EXPECT_EQ(OutstandingAllocations(), blocksBefore);
}

TEST_F(SelkiwMailbox, ALostMessageIsNoAnswerAndTheNextOneGoesThrough) {
    MailboxVf& vf = MakeVf(7);
    SetFault("pe_mbx_drop", 1);
    uint16_t fcn = 0xBEEF;
    EXPECT_EQ(selkiw_vchnl_vf_get_hmc_fcn(&vf.dev, &fcn), SELKIW_ERR_TIMEOUT);
    EXPECT_EQ(fcn, 0xBEEF);
    EXPECT_EQ(Engine().mailboxCounts().dropped, 1u);
    SetFault("pe_mbx_drop", 0);
    EXPECT_EQ(selkiw_vchnl_vf_get_hmc_fcn(&vf.dev, &fcn), SELKIW_SUCCESS);
    EXPECT_EQ(fcn, SELKIW_HMC_FIRST_VF_FN_ID);
}

TEST_F(SelkiwMailbox, MessagesTheMailboxCannotCarryAreRefusedBeforeAnyWrite) {
    MailboxVf& vf = MakeVf(2);
    const uint64_t before = Engine().mailboxCounts().toVf;
    uint8_t msg[SELKIW_VCHNL_MAX_MSG_BYTES + 1] = {};
    struct Case {
        const char* name;
        uint32_t vf;
        uint16_t len;
        selkiw_status status;
    };
    const Case cases[] = {
        {"a VF number beyond the slots", SELKIW_MBX_SLOTS, SELKIW_VCHNL_BARE_BYTES, SELKIW_ERR_INVALID_VF_ID},
        {"shorter than a header", 2, SELKIW_VCHNL_HEADER_BYTES - 1, SELKIW_ERR_INVALID_SIZE},
        {"longer than any message", 2, SELKIW_VCHNL_MAX_MSG_BYTES + 1, SELKIW_ERR_INVALID_SIZE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(selkiw_vchnl_mailbox_pf_send(pf, c.vf, msg, c.len), c.status) << c.name;
    }
    EXPECT_EQ(Engine().mailboxCounts().toVf, before);
    EXPECT_EQ(Engine().mailboxCounts().refused, 0u);
    vf.mbx.slot = SELKIW_MBX_SLOTS;
    uint32_t version = 0;
    EXPECT_EQ(selkiw_vchnl_vf_get_ver(&vf.dev, &version), SELKIW_ERR_BAD_PTR);
}

// A VF whose PF never takes its message gets no answer; its next send finds the slot still
// held and gives up on the clock, without writing over the held message; when the PF runs it
// finds that message and its answer stands in the VF's slot.
TEST_F(SelkiwMailbox, AHeldSlotIsWaitedForOnTheClockAndNotOverwritten) {
    MailboxVf& vf = MakeVf(5);
    vf.mbx.service = nullptr;
    uint32_t version = 0xA5A5A5A5;
    EXPECT_EQ(selkiw_vchnl_vf_get_ver(&vf.dev, &version), SELKIW_ERR_TIMEOUT);
    EXPECT_EQ(selkiw_vchnl_vf_get_ver(&vf.dev, &version), SELKIW_ERR_TIMEOUT) << "the slot is still held";
    EXPECT_EQ(version, 0xA5A5A5A5u);
    EXPECT_EQ(Engine().mailboxCounts().refused, 0u) << "the held message was not written over";
    EXPECT_EQ(selkiw_vchnl_mailbox_pf_poll(pf), 1u) << "the first request is there";
    EXPECT_EQ(selkiw_vchnl_mailbox_pf_poll(pf), 0u) << "and taken";
    EXPECT_EQ(selkiw_rd32(pf->hw, SELKIW_REG_MBX_TO_VF_LENGTH + 4 * 5), SELKIW_VCHNL_VER_RESP_BYTES);
}

}  // namespace
}  // namespace selktest
