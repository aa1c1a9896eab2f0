// The Tqk/Vqh update side against the simulated firmware on virtual time: the fuse read and
// both end-of-manufacturing tests, the revert of a pending activation, and the update
// preparation (image sizes, the package data and component table with their transfer flags,
// the firmware's answers per component, the entries the update flags drop).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "kor_ops_logic.h"
#include "kor_update_package.h"
#include "model/flash_store.h"
#include "parvox_i_tqk_nvm.h"
#include "private/parvox_i_tqk_update.h"
#include "shared/parvox_aci.h"
#include "shared/parvox_aci_services.h"
#include "shared/parvox_type.h"
#include "test_parvox_i_fixture.h"

namespace tqkupdatetest {

using namespace parvoxitest;

// Records what the module sends and can fail one opcode with a firmware status.
struct Recorder {
    // Transport that was in place before the hook. Open stores it here, and RecordingSend forwards
    // to it whatever it does not answer itself, so it must be set before the first command goes
    // out.
    parvox_aci_sender next = nullptr;
    // Zero means that no failure is injected. Unlike the busy count, a set opcode goes on failing
    // until the test clears it.
    uint16_t failOpcode = 0;
    uint16_t failStatus = 0;
    uint16_t busyOpcode = 0;  // answered busy (12) while busyLeft lasts
    uint32_t busyLeft = 0;
    // Copies of the requests in the order sent. Sent hands out pointers into this vector, so a
    // further command or a clear() makes those pointers stale.
    std::vector<parvox_aci_desc> sent;
};
// The transport hook is a plain function without a context argument, so it finds its recorder
// here. Open sets the pointer, and one recorder is active at a time.
Recorder* gRecorder = nullptr;

// Stands in for the tools transport. A command is recorded first, then answered busy, failed, or
// passed on, in that order of precedence. Refused commands are therefore in the record too, and
// each repeat of a busy command counts as a separate entry.
int RecordingSend(parvox_hw* hw, parvox_aci_desc* desc, void* buffer, uint16_t size) {
    Recorder& r = *gRecorder;
    // Copied before the forward, because the transport gets the same descriptor by pointer and can
    // write the answer into it. The record has to hold the request.
    r.sent.push_back(*desc);
    if (r.busyLeft > 0 && desc->opcode == r.busyOpcode) {
        r.busyLeft--;
        // Busy and failed commands give the same return code. Only last_status tells the caller
        // which it was, so it must be set before returning.
        hw->aci.last_status = 12;
        return PARVOX_ERR_ACI_ERROR;
    }
    // The test for zero keeps the default state neutral. Without it a descriptor with opcode 0
    // would be failed although no test asked for a failure.
    if (r.failOpcode != 0 && desc->opcode == r.failOpcode) {
        hw->aci.last_status = r.failStatus;
        return PARVOX_ERR_ACI_ERROR;
    }
    return r.next(hw, desc, buffer, size);
}

// Component identifiers of a package entry.
constexpr uint16_t kComponentNvm = 6;
constexpr uint16_t kComponentOrom = 5;
constexpr uint16_t kComponentNetlist = 8;

// A component-table entry: identifier at bytes 2-3, the version stamp at 5-8, the length of
// the version text at 10, then the text.
std::vector<uint8_t> Entry(uint16_t component, uint32_t stamp) {
    // Eleven fixed bytes and four of text make 15. Bytes 0, 1, 4 and 9 are not set below and stay
    // zero.
    std::vector<uint8_t> e(11 + 4, 0);
    memcpy(&e[2], &component, 2);
    // Byte 5 is not aligned for a 32-bit store, hence the memcpy. On a little-endian host a stamp
    // of 0x01020304 becomes 04 03 02 01 in bytes 5 to 8.
    memcpy(&e[5], &stamp, 4);
    e[10] = 4;
    memcpy(&e[11], "1.00", 4);
    return e;
}

// Fixture with one simulated function whose firmware commands run through a Recorder. A test calls
// Open first, then drives the module through handle_ and judges it by return codes, by the
// recorded commands and by the adapter's context.
class ParvoxTqkUpdate : public ParvoxHost {
protected:
    void TearDown() override {
        // The recorder is a member of this fixture, so the global pointer must not outlive it.
        gRecorder = nullptr;
        ParvoxHost::TearDown();
    }
    // Starts the host with one function, opens it and puts RecordingSend in front of its
    // transport. A failed ASSERT leaves only this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE; otherwise the test would go on with a null handle.
    void Open(uint16_t id = kTqk) {
        ASSERT_NO_FATAL_FAILURE(Start({ParvoxFunction(id)}));
        ASSERT_EQ(ParvoxHost::Open(kNvmFlags, &handle_), KOR_SUCCESS);
        hw_ = &Context(handle_)->Hw;
        // The hook is placed in tools_send. The test insists on the tools route here, since an
        // empty record is taken as proof that nothing was sent.
        ASSERT_TRUE(hw_->aci.use_tools);
        // The old sender is saved before it is replaced. The other way round, next would be
        // RecordingSend itself and each forwarded command would recurse without end.
        recorder_.next = hw_->aci.tools_send;
        hw_->aci.tools_send = RecordingSend;
        gRecorder = &recorder_;
    }
    // Picks the recorded requests with one opcode, keeping their order. The pointers refer to
    // recorder_.sent, so they have to be used before the next command is sent or the record is
    // cleared.
    std::vector<const parvox_aci_desc*> Sent(uint16_t opcode) const {
        std::vector<const parvox_aci_desc*> out;
        for (const parvox_aci_desc& d : recorder_.sent) {
            if (d.opcode == opcode) {
                out.push_back(&d);
            }
        }
        return out;
    }
    // Byte 19 of each component-table command, in the order sent. The expected values below use 1
    // for the first entry, 2 for one in between and 4 for the last; a single entry is both first
    // and last and carries 1 | 4 = 5.
    std::vector<uint8_t> TransferFlags() const {
        std::vector<uint8_t> flags;
        for (const parvox_aci_desc* d : Sent(PARVOX_ACI_OPC_NVM_PASS_COMP_TBL)) {
            flags.push_back(parvox_desc_get8(d, 19));
        }
        return flags;
    }
    // Gives the stamp that the package tests build on: one more is a newer NVM, the same value an
    // equal one, one less an older one. It uses EXPECT because a function that returns a value
    // cannot use ASSERT; a failed read is reported and the test goes on.
    uint32_t RunningEtrack() {
        uint32_t id = 0;
        EXPECT_EQ(_KorTqkReadETrackId(handle_, &id), KOR_SUCCESS);
        return id;
    }

    KOR_ADAPTER_HANDLE handle_ = nullptr;
    // Points into the context of handle_, so it is usable only while that adapter is open. Each
    // Open sets it anew.
    parvox_hw* hw_ = nullptr;
    Recorder recorder_;
};

// Reads the same fuse in two ways. The yes-or-no query and the raw read take their results from
// different places in the answer, which is why the first says true while the second gives a value
// of 0.
TEST_F(ParvoxTqkUpdate, FuseReadsGiveTheValueAndTheEndOfManufacturingState) {
    ASSERT_NO_FATAL_FAILURE(Open(kTqk));
    // Starts as false so that the true expected below can only come from the call.
    bool done = false;
    ASSERT_EQ(_KorTqkIsFuseEomDone(handle_, &done), KOR_SUCCESS);
    EXPECT_TRUE(done) << "the firmware answers the end-of-manufacturing fuse as blown";
    auto reads = Sent(PARVOX_ACI_OPC_READ_FUSE_BITS);
    ASSERT_EQ(reads.size(), 1u);
    // Bytes 16 to 19 of the request carry the fuse address.
    EXPECT_EQ(parvox_desc_get32(reads[0], 16), KOR_TQK_FUSE_EOM_ADDRESS);

    // Buffer and value start with patterns that differ from the expected 1 and 0, so a call that
    // leaves them unwritten is noticed.
    uint8_t buffer[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    uint32_t value = 0xFFFFFFFF;
    ASSERT_EQ(_KorTqkReadFuseBits(handle_, KOR_TQK_FUSE_EOM_ADDRESS, &value, buffer, sizeof(buffer)), KOR_SUCCESS);
    EXPECT_EQ(value, 0u) << "the value is the answer's 16-bit word at byte 22, not its state byte";
    EXPECT_EQ(buffer[0], 1) << "the buffer carries the firmware's fuse bytes";

    // An address the firmware does not know, and missing arguments.
    EXPECT_EQ(_KorTqkReadFuseBits(handle_, 0x2000, &value, buffer, sizeof(buffer)), KOR_AQ_COMMAND_FAILED);
    // One argument is wrong at a time while the others stay valid, so the code returned belongs to
    // that argument. A null handle has a code of its own.
    EXPECT_EQ(_KorTqkReadFuseBits(handle_, 0x1001, nullptr, buffer, 4), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorTqkReadFuseBits(handle_, 0x1001, &value, nullptr, 4), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorTqkReadFuseBits(handle_, 0x1001, &value, buffer, 0), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorTqkIsFuseEomDone(handle_, nullptr), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorTqkReadFuseBits(nullptr, 0x1001, &value, buffer, 4), KOR_INVALID_ADAPTER_HANDLE);
    recorder_.failOpcode = PARVOX_ACI_OPC_READ_FUSE_BITS;
    recorder_.failStatus = 5;
    // True is also what a successful read gives here, so the return code and the unchanged value
    // are checked together: the first proves the failure, the second that it did not clear the
    // result.
    done = true;
    EXPECT_EQ(_KorTqkIsFuseEomDone(handle_, &done), KOR_AQ_COMMAND_FAILED);
    EXPECT_TRUE(done) << "a failed read leaves the answer alone";
    // The count is looked at after successes, refused arguments and failed commands, so one path
    // that kept its hold would leave it above zero.
    EXPECT_EQ(Context(handle_)->ToolsAciRefCount, 0) << "the tools ACI is given back on every path";
}

// Needs no simulated host: the hardware structure is all zero and has no transport, so the refusal
// must come before the send. The first call has a length without a buffer, the second a buffer
// without a length.
TEST(ParvoxFuseCommand, RefusesAMissingBufferBeforeSending) {
    parvox_hw hw = {};
    uint16_t value = 0;
    uint8_t byte = 0;
    EXPECT_EQ(parvox_aci_read_fuse_bits(&hw, 0x1001, nullptr, nullptr, &value, nullptr, 1), PARVOX_ERR_PARAM);
    EXPECT_EQ(parvox_aci_read_fuse_bits(&hw, 0x1001, nullptr, nullptr, &value, &byte, 0), PARVOX_ERR_PARAM);
}

// Runs the marker query on the flash as delivered, then writes the marker into the flash file and
// asks again through the same open handle.
TEST_F(ParvoxTqkUpdate, EndOfManufacturingMarkerInTheFactorySettings) {
    ASSERT_NO_FATAL_FAILURE(Open(kTqk));
    uint16_t pointer = 0;
    ASSERT_EQ(_KorTqkReadShadowRam16(handle_, 0x61, &pointer), KOR_SUCCESS);
    // Bit 15 of the pointer word is masked off and the rest counts 4096-byte sectors; the marker
    // sits 4 bytes into the area. A word of 0x8010 gives 0x10 * 4096 + 4 = 65540.
    const uint32_t markerAt = (pointer & 0x7FFFu) * 4096 + 4;
    // Starts as true so that the false expected next has to be written by the call.
    bool done = true;
    ASSERT_EQ(_KorTqkIsEomDone(handle_, &done), KOR_SUCCESS);
    EXPECT_FALSE(done) << "a factory flash without the marker";
    {
        // Works on the file behind the simulated device, past the module. The inner scope ends the
        // store object before the module reads the flash again.
        hostsim::FlashStore flash(Function().folder() + "/memory/flash.bin", 0);
        // A 16-bit variable, because exactly two bytes are written from its address.
        const uint16_t marker = KOR_TQK_EOM_MARKER;
        ASSERT_TRUE(flash.replace(markerAt, &marker, 2));
    }
    ASSERT_EQ(_KorTqkIsEomDone(handle_, &done), KOR_SUCCESS);
    EXPECT_TRUE(done);
    EXPECT_EQ(_KorTqkIsEomDone(handle_, nullptr), KOR_INVALID_PARAMETER);
}

// Covers the four outcomes in turn: pending without the flag, pending with it, a revert the
// firmware refuses, and a pending state that cannot be queried.
TEST_F(ParvoxTqkUpdate, RollbackRevertsAPendingActivationOnlyWhenAsked) {
    ASSERT_NO_FATAL_FAILURE(Open(kTqk));
    // An activation of the NVM leaves it pending.
    ASSERT_EQ(_KorTqkWriteActivate(handle_, 0x1000), KOR_SUCCESS);
    uint32_t pending = 0;
    ASSERT_EQ(_KorTqkIsPendingUpdate(handle_, &pending), KOR_SUCCESS);
    ASSERT_EQ(pending & KOR_TQK_PENDING_NVM, KOR_TQK_PENDING_NVM);
    // Drops the activation sent by the setup above, so the counts below cover the rollback calls
    // alone.
    recorder_.sent.clear();
    ASSERT_EQ(_KorTqkCheckAndPerformRollback(handle_, 0), KOR_SUCCESS);
    EXPECT_TRUE(Sent(PARVOX_ACI_OPC_NVM_WRITE_ACTIVATE).empty()) << "pending but not asked";
    ASSERT_EQ(_KorTqkCheckAndPerformRollback(handle_, KOR_TQK_UPDATE_REVERT_FIRST), KOR_SUCCESS);
    auto activations = Sent(PARVOX_ACI_OPC_NVM_WRITE_ACTIVATE);
    ASSERT_EQ(activations.size(), 1u);
    // Byte 19 holds the low activation flags, and bit 0x40 is the one that asks for a revert.
    EXPECT_NE(parvox_desc_get8(activations[0], 19) & 0x40, 0) << "the activation reverts";
    // The firmware refusing the revert, and a pending query that fails, both stop it.
    ASSERT_EQ(_KorTqkWriteActivate(handle_, 0x1000), KOR_SUCCESS);
    // The revert above used up the first pending activation, hence the new one before this.
    // Without it no activation would be sent and the injected failure would not be reached.
    recorder_.failOpcode = PARVOX_ACI_OPC_NVM_WRITE_ACTIVATE;
    recorder_.failStatus = 5;
    EXPECT_NE(_KorTqkCheckAndPerformRollback(handle_, KOR_TQK_UPDATE_REVERT_FIRST), KOR_SUCCESS);
    // Cleared first, so that the next failure can only come from the capability query.
    recorder_.failOpcode = 0;
    SetFault("caps_fail", 1);
    recorder_.sent.clear();
    // When the query fails the pending state is unknown. The rollback has to report that and send
    // no activation on a guess.
    EXPECT_EQ(_KorTqkCheckAndPerformRollback(handle_, KOR_TQK_UPDATE_REVERT_FIRST), KOR_AQ_COMMAND_FAILED);
    EXPECT_TRUE(Sent(PARVOX_ACI_OPC_NVM_WRITE_ACTIVATE).empty());
    EXPECT_EQ(Context(handle_)->ToolsAciRefCount, 0);
}

// A component table of the entries given (a null entry is absent) and a package data block.
struct Package {
    // Owns the bytes that table points at. The pointers refer to this very object, so it must live
    // through the update call and be used in place; a copied Package would still point into its
    // source.
    std::vector<uint8_t> entries[KOR_PACKAGE_SLOTS];
    // The remaining twelve bytes are zero.
    uint8_t data[16] = {1, 2, 3, 4};
    KOR_PASS_COMPONENT_TABLE table = {};
    // Takes one vector per slot and indexes without a bounds check, so the caller must pass at
    // least KOR_PACKAGE_SLOTS of them. The tests put the NVM in slot 0, the option ROM in slot 1
    // and the netlist in slot 2.
    explicit Package(std::vector<std::vector<uint8_t>> given) {
        for (uint32_t i = 0; i < KOR_PACKAGE_SLOTS; i++) {
            entries[i] = given[i];
            // An empty vector leaves the slot as the zero-initialised table has it, without data
            // and without length. That is how an absent entry looks.
            if (!entries[i].empty()) {
                table.Component[i] = {entries[i].data(), (uint16_t)entries[i].size(), 1};
            }
            // A marker for "not written". The answers expected in these tests are 0, 1, 2 and 7,
            // so 0xEE cannot be mistaken for one.
            table.Answer[i][0] = table.Answer[i][1] = 0xEE;
        }
        table.PackageData = data;
        table.PackageDataLength = sizeof(data);
    }
};

// Checks which entries reach the firmware and how they are marked. The transfer flags have to be
// worked out after the update flags have dropped entries; otherwise the last entry sent could lack
// the end mark.
TEST_F(ParvoxTqkUpdate, PreparationSendsThePresentEntriesWithTheirTransferFlags) {
    ASSERT_NO_FATAL_FAILURE(Open(kTqk));
    const uint32_t running = RunningEtrack();
    const std::vector<uint8_t> none;
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> entries;
        uint32_t flags;
        // Expected byte 19 of each table command. Its length is also the number of entries that
        // must be sent.
        std::vector<uint8_t> transfer;
    };
    // Dropping the option ROM from three entries turns 1, 2, 4 into 1, 4, since the one in between
    // goes. Dropping the netlist gives the same list for another reason: the option ROM is now
    // last and changes from 2 to 4. With both dropped, the NVM alone gets 5.
    const Case cases[] = {
        {"one entry is first and last", {Entry(kComponentNvm, running + 1), none, none}, 0, {5}},
        {"two entries", {Entry(kComponentNvm, running + 1), none, Entry(kComponentNetlist, 1)}, 0, {1, 4}},
        {"three entries",
         {Entry(kComponentNvm, running + 1), Entry(kComponentOrom, 1), Entry(kComponentNetlist, 1)},
         0,
         {1, 2, 4}},
        {"skip-OROM drops the option ROM entry",
         {Entry(kComponentNvm, running + 1), Entry(kComponentOrom, 1), Entry(kComponentNetlist, 1)},
         KOR_TQK_UPDATE_SKIP_OROM,
         {1, 4}},
        {"skip-netlist drops the last entry and the last flag moves up",
         {Entry(kComponentNvm, running + 1), Entry(kComponentOrom, 1), Entry(kComponentNetlist, 1)},
         KOR_TQK_UPDATE_SKIP_NETLIST,
         {1, 4}},
        {"both skipped leave the NVM alone",
         {Entry(kComponentNvm, running + 1), Entry(kComponentOrom, 1), Entry(kComponentNetlist, 1)},
         KOR_TQK_UPDATE_SKIP_OROM | KOR_TQK_UPDATE_SKIP_NETLIST,
         {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Package p(c.entries);
        // The recorder lives through the whole loop, so each case starts with an empty record.
        recorder_.sent.clear();
        // No image is passed and image checking is off, so the result depends on the package
        // alone.
        ASSERT_EQ(_KorTqkPrepareUpdate(handle_, &p.table, sizeof(p.table), nullptr, 0, false,
                                       KOR_TQK_UPDATE_UNIFIED_FLOW | c.flags),
                  KOR_SUCCESS);
        // The package data goes out once, however many entries follow.
        EXPECT_EQ(Sent(PARVOX_ACI_OPC_NVM_PKG_DATA).size(), 1u);
        EXPECT_EQ(TransferFlags(), c.transfer);
        // Slot 0 is the one checked, because the NVM entry is present in each of the six cases and
        // keeps a stamp one above the running one.
        EXPECT_EQ(p.table.Answer[0][0], 0) << "a newer NVM";
        EXPECT_EQ(p.table.Answer[0][1], 0);
        EXPECT_EQ(Context(handle_)->NvmHeld, 0) << "the flash ownership is given back";
    }
}

// Compares the two answer bytes for an equal stamp, an older stamp and a forced answer. A newer
// stamp gives 0 and 0, as the transfer-flag test shows.
TEST_F(ParvoxTqkUpdate, PreparationKeepsTheFirmwareAnswerPerComponent) {
    ASSERT_NO_FATAL_FAILURE(Open(kTqk));
    const uint32_t running = RunningEtrack();
    Package same({Entry(kComponentNvm, running), std::vector<uint8_t>(), std::vector<uint8_t>()});
    ASSERT_EQ(
        _KorTqkPrepareUpdate(handle_, &same.table, sizeof(same.table), nullptr, 0, false, KOR_TQK_UPDATE_UNIFIED_FLOW),
        KOR_SUCCESS);
    EXPECT_EQ(same.table.Answer[0][0], 1);
    EXPECT_EQ(same.table.Answer[0][1], 1);
    EXPECT_EQ(same.table.Answer[1][0], 0xEE) << "an absent entry's answer is left alone";
    Package older({Entry(kComponentNvm, running - 1), std::vector<uint8_t>(), std::vector<uint8_t>()});
    ASSERT_EQ(_KorTqkPrepareUpdate(handle_, &older.table, sizeof(older.table), nullptr, 0, false,
                                   KOR_TQK_UPDATE_UNIFIED_FLOW),
              KOR_SUCCESS);
    EXPECT_EQ(older.table.Answer[0][0], 1);
    EXPECT_EQ(older.table.Answer[0][1], 2);
    // The fault value carries both bytes: the high one, 2, is expected in Answer[0][0] and the low
    // one, 7, in Answer[0][1].
    SetFault("component_answer", 0x0207);
    // This stamp would normally be answered with 0 and 0, so a 2 and a 7 show that the firmware's
    // bytes are passed through unchanged.
    Package forced({Entry(kComponentNvm, running + 1), std::vector<uint8_t>(), std::vector<uint8_t>()});
    ASSERT_EQ(_KorTqkPrepareUpdate(handle_, &forced.table, sizeof(forced.table), nullptr, 0, false,
                                   KOR_TQK_UPDATE_UNIFIED_FLOW),
              KOR_SUCCESS);
    EXPECT_EQ(forced.table.Answer[0][0], 2);
    EXPECT_EQ(forced.table.Answer[0][1], 7);
}

// Goes through the refusals in turn: image size, table size and pointers, empty and half-filled
// slots, then failing commands. Package p is valid and reused, so each refusal is due to the one
// argument that was changed.
TEST_F(ParvoxTqkUpdate, PreparationRefusesBadRecordsAndImagesAndSkipsWhatIsNotAsked) {
    ASSERT_NO_FATAL_FAILURE(Open(kTqk));
    const std::vector<uint8_t> none;
    Package p({Entry(kComponentNvm, 1), none, none});
    const uint32_t unified = KOR_TQK_UPDATE_UNIFIED_FLOW;
    // Image sizes, checked before anything is sent.
    std::vector<uint8_t> image(KOR_TQK_IMAGE_MIN_SIZE - 1, 0xFF);
    // The flag that skips the image check does not cover the size. One byte below the minimum is
    // refused even with it set.
    EXPECT_EQ(_KorTqkPrepareUpdate(handle_, &p.table, sizeof(p.table), image.data(), (uint32_t)image.size(), true,
                                   unified | KOR_TQK_UPDATE_SKIP_IMAGE_CHECK),
              KOR_FLASH_IMAGE_BAD);
    // The length given is far greater than the buffer behind it. That works only because the size
    // is refused before any image byte is read.
    EXPECT_EQ(_KorTqkPrepareUpdate(handle_, &p.table, sizeof(p.table), image.data(), KOR_TQK_IMAGE_MAX_SIZE + 1, true,
                                   unified | KOR_TQK_UPDATE_SKIP_IMAGE_CHECK),
              KOR_FLASH_IMAGE_BAD);
    EXPECT_TRUE(recorder_.sent.empty());
    // Exactly the minimum size is accepted, so the lower limit is inclusive. The filler bytes pass
    // since the check of the contents is skipped.
    image.resize(KOR_TQK_IMAGE_MIN_SIZE);
    EXPECT_EQ(_KorTqkPrepareUpdate(handle_, &p.table, sizeof(p.table), image.data(), (uint32_t)image.size(), true,
                                   unified | KOR_TQK_UPDATE_SKIP_IMAGE_CHECK),
              KOR_SUCCESS);

    // Records the firmware cannot be given.
    EXPECT_EQ(_KorTqkPrepareUpdate(handle_, &p.table, sizeof(p.table) - 1, nullptr, 0, false, unified),
              KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorTqkPrepareUpdate(handle_, nullptr, sizeof(p.table), nullptr, 0, false, unified),
              KOR_INVALID_PARAMETER);
    // A table that has an entry but no package data is refused.
    Package noData({Entry(kComponentNvm, 1), none, none});
    noData.table.PackageData = nullptr;
    EXPECT_EQ(_KorTqkPrepareUpdate(handle_, &noData.table, sizeof(noData.table), nullptr, 0, false, unified),
              KOR_INVALID_PARAMETER);
    // Here the package data is present but no slot holds an entry.
    Package empty({none, none, none});
    EXPECT_EQ(_KorTqkPrepareUpdate(handle_, &empty.table, sizeof(empty.table), nullptr, 0, false, unified),
              KOR_INVALID_PARAMETER);
    Package hollow({Entry(kComponentNvm, 1), none, none});
    // A length without a data pointer. Such a slot counts as present, unlike the all-zero slot of
    // an absent entry, and makes the whole table invalid even though slot 0 is good.
    hollow.table.Component[2] = {nullptr, 8, 1};
    recorder_.sent.clear();
    EXPECT_EQ(_KorTqkPrepareUpdate(handle_, &hollow.table, sizeof(hollow.table), nullptr, 0, false, unified),
              KOR_INVALID_PARAMETER);
    EXPECT_TRUE(Sent(PARVOX_ACI_OPC_NVM_PKG_DATA).empty()) << "a present entry without data stops it first";

    // Without the unified flow flag nothing goes to the firmware.
    recorder_.sent.clear();
    // The same null table was refused above under the unified flow. Without that flag the table is
    // not looked at, so null and a size of 0 are fine.
    EXPECT_EQ(_KorTqkPrepareUpdate(handle_, nullptr, 0, nullptr, 0, false, 0), KOR_SUCCESS);
    EXPECT_TRUE(Sent(PARVOX_ACI_OPC_NVM_PASS_COMP_TBL).empty());

    // A failing command.
    recorder_.failOpcode = PARVOX_ACI_OPC_NVM_PASS_COMP_TBL;
    recorder_.failStatus = 5;
    // Fails the table command, then the package data command below, so both steps of the
    // preparation are seen to report their error.
    EXPECT_EQ(_KorTqkPrepareUpdate(handle_, &p.table, sizeof(p.table), nullptr, 0, false, unified),
              KOR_AQ_COMMAND_FAILED);
    recorder_.failOpcode = PARVOX_ACI_OPC_NVM_PKG_DATA;
    EXPECT_EQ(_KorTqkPrepareUpdate(handle_, &p.table, sizeof(p.table), nullptr, 0, false, unified),
              KOR_AQ_COMMAND_FAILED);
    // Both failures came after the flash had been claimed for the update, so these counts show
    // that the error paths release it.
    EXPECT_EQ(Context(handle_)->NvmHeld, 0);
    EXPECT_EQ(Context(handle_)->ToolsAciRefCount, 0);
    EXPECT_TRUE(_KorTqkIsOptInSupported(handle_));
    // The query returns a plain bool, so a null handle gives false and no error code.
    EXPECT_FALSE(_KorTqkIsOptInSupported(nullptr));
}

}  // namespace tqkupdatetest

namespace tqkupdatetest {

// The running copy of a module as the image would carry it.
class ParvoxTqkValidate : public ParvoxTqkUpdate {
protected:
    // Asks the module for size and offset but reads the bytes straight from the flash file. The
    // copy is thus an image that matches the device, and a test changes single fields in it.
    std::vector<uint8_t> RunningModule(KOR_FLASH_MODULE_ID module) {
        uint32_t size = 0;
        EXPECT_EQ(_KorTqkGetFlashModuleSize(handle_, module, &size), KOR_SUCCESS);
        uint32_t offset = 0;
        EXPECT_EQ(_KorTqkGetFlashModuleOffset(handle_, module, &offset), KOR_SUCCESS);
        hostsim::FlashStore flash(Function().folder() + "/memory/flash.bin", 0);
        std::vector<uint8_t> bytes(size, 0);
        EXPECT_TRUE(flash.read(offset, bytes.data(), size));
        return bytes;
    }
    // A complete image taken from the device itself, starting at flash offset 0. It passes
    // validation until a test alters it.
    std::vector<uint8_t> WholeFlash() {
        hostsim::FlashStore flash(Function().folder() + "/memory/flash.bin", 0);
        std::vector<uint8_t> bytes(KOR_TQK_IMAGE_MAX_SIZE, 0);
        EXPECT_TRUE(flash.read(0, bytes.data(), (uint32_t)bytes.size()));
        return bytes;
    }
    // Offset of the signature header: the flat NVM begins with it, other modules carry it in their
    // last 0x694 bytes. A module of 0x10000 bytes has it at 0xF96C. The buffer must be at least
    // 0x694 bytes long, or the unsigned subtraction wraps.
    static uint32_t HeaderAt(KOR_FLASH_MODULE_ID module, const std::vector<uint8_t>& m) {
        return module == KOR_TQK_MODULE_FLAT_NVM ? 0 : (uint32_t)m.size() - 0x694;
    }
    // Stores in host byte order and does not check bounds; four bytes from the offset on must lie
    // inside the vector.
    static void Put32(std::vector<uint8_t>& m, uint32_t at, uint32_t value) { memcpy(&m[at], &value, 4); }
};

// Uses the device's own modules with a changed revision field. The stored minimum is 1, so 1 is
// the lowest value that passes and 0 the one that fails.
TEST_F(ParvoxTqkValidate, SecurityRevisionAgainstTheStoredMinimum) {
    ASSERT_NO_FATAL_FAILURE(Open(kTqk));
    for (KOR_FLASH_MODULE_ID module : {KOR_TQK_MODULE_FLAT_NVM, KOR_TQK_MODULE_OPTION_ROM}) {
        SCOPED_TRACE(module);
        std::vector<uint8_t> m = RunningModule(module);
        // The revision is a 32-bit field 0x28 bytes into the header.
        const uint32_t srevAt = HeaderAt(module, m) + 0x28;
        Put32(m, srevAt, 1);
        EXPECT_EQ(_KorTqkCheckSecurityRevision(handle_, module, m.data(), (uint32_t)m.size()), KOR_SUCCESS)
            << "equal to the minimum";
        Put32(m, srevAt, 0);
        EXPECT_EQ(_KorTqkCheckSecurityRevision(handle_, module, m.data(), (uint32_t)m.size()),
                  KOR_LOWER_SECURITY_REVISION);
        // The full validation reaches the same verdict, but only with the check bit set; with a
        // mask of 0 the same low revision passes.
        EXPECT_EQ(_KorTqkValidateModuleForUpdate(handle_, module, KOR_TQK_CHECK_SREV, m.data(), (uint32_t)m.size()),
                  KOR_LOWER_SECURITY_REVISION);
        EXPECT_EQ(_KorTqkValidateModuleForUpdate(handle_, module, 0, m.data(), (uint32_t)m.size()), KOR_SUCCESS)
            << "not asked";
        // The revision is still too low here, yet the answer is the bad-image code. The length is
        // therefore judged before the revision.
        EXPECT_EQ(_KorTqkCheckSecurityRevision(handle_, module, m.data(), (uint32_t)m.size() - 1), KOR_FLASH_IMAGE_BAD);
    }
    std::vector<uint8_t> nvm = RunningModule(KOR_TQK_MODULE_FLAT_NVM);
    // Revision 0 was refused in the loop above, so the success below is due to the fault alone.
    Put32(nvm, 0x28, 0);
    SetFault("srev_disabled", 1);
    EXPECT_EQ(_KorTqkCheckSecurityRevision(handle_, KOR_TQK_MODULE_FLAT_NVM, nvm.data(), (uint32_t)nvm.size()),
              KOR_SUCCESS)
        << "the firmware does not enforce security revisions";
    EXPECT_EQ(_KorTqkCheckSecurityRevision(handle_, KOR_TQK_MODULE_SHADOW_RAM, nvm.data(), 4), KOR_INVALID_PARAMETER)
        << "the shadow RAM is not signed";
    EXPECT_EQ(Context(handle_)->NvmHeld, 0);
    EXPECT_EQ(Context(handle_)->ToolsAciRefCount, 0);
}

// For both modules and each of three header fields: the untouched copy passes, a changed field
// fails its own check, and the other two checks do not notice it.
TEST_F(ParvoxTqkValidate, IdentityFieldsOfTheSignatureHeaderMustMatchTheRunningModule) {
    ASSERT_NO_FATAL_FAILURE(Open(kTqk));
    struct Case {
        uint32_t check;
        // Relative to the start of the signature header, so HeaderAt is added before use.
        uint32_t at;
    };
    for (const Case& c : {Case{KOR_TQK_CHECK_LAD_ID, 0x3C}, Case{KOR_TQK_CHECK_MODULE_SIZE, 0x18},
                          Case{KOR_TQK_CHECK_DEVICE_ID, 0x684}}) {
        for (KOR_FLASH_MODULE_ID module : {KOR_TQK_MODULE_FLAT_NVM, KOR_TQK_MODULE_OPTION_ROM}) {
            SCOPED_TRACE(testing::Message() << "check 0x" << std::hex << c.check << " module " << module);
            std::vector<uint8_t> m = RunningModule(module);
            const uint32_t checks = KOR_TQK_CHECK_LAD_ID | KOR_TQK_CHECK_MODULE_SIZE | KOR_TQK_CHECK_DEVICE_ID;
            // Baseline with all three checks on. It ties the failure below to the one bit that is
            // flipped.
            EXPECT_EQ(_KorTqkValidateModuleForUpdate(handle_, module, checks, m.data(), (uint32_t)m.size()),
                      KOR_SUCCESS);
            // An XOR changes the byte whatever it held, and a single differing bit must be enough.
            m[HeaderAt(module, m) + c.at] ^= 0x01;
            EXPECT_EQ(_KorTqkValidateModuleForUpdate(handle_, module, c.check, m.data(), (uint32_t)m.size()),
                      KOR_FLASH_IMAGE_BAD);
            EXPECT_EQ(_KorTqkValidateModuleForUpdate(handle_, module, checks & ~c.check, m.data(), (uint32_t)m.size()),
                      KOR_SUCCESS)
                << "only the field asked for is compared";
        }
    }
    // Shorter than the 0x694-byte header region, so the header could not even be located. The
    // length has to be refused first.
    std::vector<uint8_t> tiny(16, 0);
    EXPECT_EQ(_KorTqkValidateModuleForUpdate(handle_, KOR_TQK_MODULE_OPTION_ROM, KOR_TQK_CHECK_LAD_ID, tiny.data(),
                                             (uint32_t)tiny.size()),
              KOR_FLASH_IMAGE_BAD)
        << "a buffer that is not the module's size";
}

// Validates the same bytes twice. Revision 0 is below the minimum both times; what changes in
// between is whether the firmware reports that it signs netlists.
TEST_F(ParvoxTqkValidate, NetlistIsCheckedOnlyWhenTheFirmwareSignsIt) {
    ASSERT_NO_FATAL_FAILURE(Open(kTqk));
    std::vector<uint8_t> netlist = RunningModule(KOR_TQK_MODULE_NETLIST);
    Put32(netlist, HeaderAt(KOR_TQK_MODULE_NETLIST, netlist) + 0x28, 0);
    const uint32_t size = (uint32_t)netlist.size();
    EXPECT_EQ(_KorTqkValidateModuleForUpdate(handle_, KOR_TQK_MODULE_NETLIST, KOR_TQK_CHECK_SREV, netlist.data(), size),
              KOR_SUCCESS);
    SetFault("netlist_signed", 1);
    EXPECT_EQ(_KorTqkValidateModuleForUpdate(handle_, KOR_TQK_MODULE_NETLIST, KOR_TQK_CHECK_SREV, netlist.data(), size),
              KOR_LOWER_SECURITY_REVISION);
}

// Bits of the check mask also choose modules. Clearing bit 6 (0x7FFFFFBF) leaves the option ROM
// out, and setting bit 31 (0xFFFFFFFF) asks for the recovery bank.
TEST_F(ParvoxTqkValidate, ImageValidationTakesTheOptionRomOnlyWhenAsked) {
    ASSERT_NO_FATAL_FAILURE(Open(kTqk));
    std::vector<uint8_t> image = WholeFlash();
    const uint32_t size = (uint32_t)image.size();
    EXPECT_EQ(_KorTqkValidateImageForUpdate(handle_, 0x7FFFFFFF, image.data(), size), KOR_SUCCESS);
    uint8_t* orom = nullptr;
    uint32_t oromSize = 0;
    // The pointer returned refers into image itself, so the write below changes the image that is
    // validated next.
    ASSERT_EQ(_KorTqkGetModuleFromComboImage(handle_, KOR_TQK_MODULE_OPTION_ROM, image.data(), size, &orom, &oromSize),
              KOR_SUCCESS);
    const uint32_t zero = 0;
    // The header starts 0x694 bytes before the end and the revision lies 0x28 into it, which is
    // 0x66C bytes before the end.
    memcpy(orom + oromSize - 0x694 + 0x28, &zero, 4);
    EXPECT_EQ(_KorTqkValidateImageForUpdate(handle_, 0x7FFFFFBF, image.data(), size), KOR_SUCCESS) << "OROM skipped";
    EXPECT_EQ(_KorTqkValidateImageForUpdate(handle_, 0x7FFFFFFF, image.data(), size), KOR_LOWER_SECURITY_REVISION);
    EXPECT_EQ(_KorTqkValidateImageForUpdate(handle_, 0xFFFFFFFF, image.data(), size), KOR_INVALID_PARAMETER)
        << "Tqk has no recovery bank";
    // The preparation runs the same check.
    EXPECT_EQ(_KorTqkPrepareUpdate(handle_, nullptr, 0, image.data(), size, true, 0), KOR_LOWER_SECURITY_REVISION);
    // The update flag must reach the check mask: with the option ROM skipped, its low revision no
    // longer matters.
    EXPECT_EQ(_KorTqkPrepareUpdate(handle_, nullptr, 0, image.data(), size, true, KOR_TQK_UPDATE_SKIP_OROM),
              KOR_SUCCESS);
}

}  // namespace tqkupdatetest

namespace tqkupdatetest {

// Counterpart of the Tqk test above: on a Vqh, bit 31 of the check mask is accepted and moves the
// examination to the recovery bank.
TEST_F(ParvoxTqkValidate, VqhRecoveryImageChecksTheRecoveryBankModules) {
    ASSERT_NO_FATAL_FAILURE(Open(kVqh));
    std::vector<uint8_t> image = WholeFlash();
    const uint32_t size = (uint32_t)image.size();
    EXPECT_EQ(_KorTqkValidateImageForUpdate(handle_, 0xFFFFFFFF, image.data(), size), KOR_SUCCESS);
    uint8_t* nvm = nullptr;
    uint32_t nvmSize = 0;
    ASSERT_EQ(
        _KorTqkGetModuleFromComboImage(handle_, KOR_TQK_MODULE_RECOVERY_FLAT_NVM, image.data(), size, &nvm, &nvmSize),
        KOR_SUCCESS);
    const uint32_t zero = 0;
    // The recovery flat NVM also begins with its header, so 0x28 counts from its first byte. Only
    // the recovery copy in the image is changed.
    memcpy(nvm + 0x28, &zero, 4);
    EXPECT_EQ(_KorTqkValidateImageForUpdate(handle_, 0xFFFFFFFF, image.data(), size), KOR_LOWER_SECURITY_REVISION)
        << "the recovery NVM is examined";
    EXPECT_EQ(_KorTqkValidateImageForUpdate(handle_, 0x7FFFFFFF, image.data(), size), KOR_SUCCESS)
        << "the normal bank is untouched";
}

}  // namespace tqkupdatetest

namespace tqkupdatetest {

// Reads and writes minimum-revision records through the module's own shadow RAM calls. The first
// word of a record holds validity bits. Each minimum then takes two words, low word first, so a
// minimum of 1 reads 1, 0.
class ParvoxTqkMinSrev : public ParvoxTqkUpdate {
protected:
    // The words of a minimum-SREV record as the device holds it.
    std::vector<uint16_t> Tlv(uint16_t id, uint16_t words) {
        // Counted in 16-bit words, not bytes; SetTlv adds one per word on the same scale.
        uint32_t offset = 0;
        EXPECT_EQ(_KorTqkGetTlvOffset(handle_, id, nullptr, 0, &offset), KOR_SUCCESS);
        std::vector<uint16_t> data(words, 0);
        EXPECT_EQ(_KorTqkReadShadowRamBuffer16(handle_, offset, words, data.data()), KOR_SUCCESS);
        return data;
    }
    // Sets up a record word by word. This sends commands of its own, so a test that counts writes
    // clears the recorder afterwards.
    void SetTlv(uint16_t id, const std::vector<uint16_t>& data) {
        uint32_t offset = 0;
        ASSERT_EQ(_KorTqkGetTlvOffset(handle_, id, nullptr, 0, &offset), KOR_SUCCESS);
        for (size_t i = 0; i < data.size(); i++) {
            ASSERT_EQ(_KorTqkWriteShadowRam16(handle_, offset + (uint32_t)i, data[i]), KOR_SUCCESS);
        }
    }
    // Bytes 20 and 21 of each NVM write, in order. Nothing is filtered out, so comparing the whole
    // list also shows that no other write took place.
    std::vector<uint16_t> TlvWrites() const {
        std::vector<uint16_t> ids;
        for (const parvox_aci_desc* d : Sent(PARVOX_ACI_OPC_NVM_WRITE)) {
            ids.push_back(parvox_desc_get16(d, 20));
        }
        return ids;
    }
};

// The mask chooses the modules: 0x4000 raises the NVM minimum and 0x80 the option ROM one. Both
// share one record, so the first call must leave the option ROM words and its validity bit alone.
TEST_F(ParvoxTqkMinSrev, RaisesTheStoredMinimumToTheRunningRevision) {
    ASSERT_NO_FATAL_FAILURE(Open(kTqk));
    // The factory modules run SREV 1; a record with both minimums invalid and 0.
    SetTlv(KOR_TQK_TLV_MIN_SREV, {0, 0, 0, 0, 0});
    recorder_.sent.clear();
    ASSERT_EQ(_KorTqkUpdateMinimalSecurityRevision(handle_, 0x4000), KOR_SUCCESS);
    EXPECT_EQ(Tlv(KOR_TQK_TLV_MIN_SREV, 5), (std::vector<uint16_t>{0x1, 1, 0, 0, 0})) << "the NVM only";
    EXPECT_EQ(TlvWrites(), (std::vector<uint16_t>{KOR_TQK_TLV_MIN_SREV}));
    ASSERT_EQ(_KorTqkUpdateMinimalSecurityRevision(handle_, 0x4000 | 0x80), KOR_SUCCESS);
    // The validity word goes from 0x1 to 0x3 as the second minimum joins. The NVM minimum is
    // already 1 from the first call and remains so.
    EXPECT_EQ(Tlv(KOR_TQK_TLV_MIN_SREV, 5), (std::vector<uint16_t>{0x3, 1, 0, 1, 0}))
        << "an equal minimum is written again";
    EXPECT_EQ(_KorTqkVerifyShadowRamSwChecksum(handle_), KOR_SUCCESS) << "the checksum follows";
    EXPECT_EQ(Context(handle_)->NvmHeld, 0);
    EXPECT_EQ(Context(handle_)->ToolsAciRefCount, 0);
}

// A minimum may be raised but not lowered. The netlist runs revision 1, so a stored minimum of 5
// must survive, alone or together with an NVM that is due.
TEST_F(ParvoxTqkMinSrev, ANetlistBelowItsMinimumIsLeftAndNeverWritten) {
    ASSERT_NO_FATAL_FAILURE(Open(kTqk));
    SetTlv(KOR_TQK_TLV_NETLIST_MIN_SREV, {0x1, 5, 0});
    SetTlv(KOR_TQK_TLV_MIN_SREV, {0, 0, 0, 0, 0});
    recorder_.sent.clear();
    // With nothing due at all the call says so by its own code. As soon as one of the requested
    // modules is written, as in the next call, the result is success.
    EXPECT_EQ(_KorTqkUpdateMinimalSecurityRevision(handle_, 0x2000), KOR_MIN_SEC_REV_NOT_UPDATED);
    EXPECT_TRUE(TlvWrites().empty());
    ASSERT_EQ(_KorTqkUpdateMinimalSecurityRevision(handle_, 0x2000 | 0x4000), KOR_SUCCESS);
    EXPECT_EQ(TlvWrites(), (std::vector<uint16_t>{KOR_TQK_TLV_MIN_SREV})) << "the NVM is due, the netlist is not";
    EXPECT_EQ(Tlv(KOR_TQK_TLV_NETLIST_MIN_SREV, 3), (std::vector<uint16_t>{0x1, 5, 0}));

    // A netlist that is due needs the firmware to sign netlists; then it goes first.
    SetTlv(KOR_TQK_TLV_NETLIST_MIN_SREV, {0, 0, 0});
    EXPECT_EQ(_KorTqkUpdateMinimalSecurityRevision(handle_, 0x2000), KOR_MIN_SEC_REV_NOT_UPDATED);
    // The module keeps a copy of the firmware's capabilities, so it is refreshed after the fault
    // is set.
    SetFault("netlist_signed", 1);
    ASSERT_EQ(_KorTqkRefreshCapabilities(handle_), KOR_SUCCESS);
    recorder_.sent.clear();
    ASSERT_EQ(_KorTqkUpdateMinimalSecurityRevision(handle_, 0x2000 | 0x4000), KOR_SUCCESS);
    EXPECT_EQ(TlvWrites(), (std::vector<uint16_t>{KOR_TQK_TLV_NETLIST_MIN_SREV, KOR_TQK_TLV_MIN_SREV}));
    EXPECT_EQ(Tlv(KOR_TQK_TLV_NETLIST_MIN_SREV, 3), (std::vector<uint16_t>{0x1, 1, 0}));

    // Masks with other modules or none.
    EXPECT_EQ(_KorTqkUpdateMinimalSecurityRevision(handle_, 0x4000 | 0x2), KOR_INVALID_PARAMETER);
    // An empty mask is refused as an error and not treated as nothing to do.
    EXPECT_EQ(_KorTqkUpdateMinimalSecurityRevision(handle_, 0), KOR_INVALID_PARAMETER);
}

}  // namespace tqkupdatetest

namespace tqkupdatetest {

// A firmware answer to a module page (0x0703) or an activation (0x0707).
parvox_aci_desc Answer(uint16_t opcode, uint8_t flags, uint16_t moduleType = 0) {
    parvox_aci_desc d = {};
    d.opcode = opcode;
    // Bytes 0x13 and 0x14 are 19 and 20 in decimal, the same places where the tests read the flags
    // and the module type of a recorded request.
    parvox_desc_set8(&d, 0x13, flags);
    parvox_desc_set16(&d, 0x14, moduleType);
    return d;
}

// Feeds handmade answers into the reset bookkeeping, without sending a command. Page answers set
// the level needed; activation answers then say whether the EMP reset is on offer and may raise a
// pending EMPR to PERST.
TEST_F(ParvoxTqkUpdate, ResetLevelFollowsTheFirmwareAnswers) {
    ASSERT_NO_FATAL_FAILURE(Open(kTqk));
    uint32_t nvmPointer = 0;
    // The module type in a page answer is the offset of the module's pointer word, so the test
    // asks for it.
    ASSERT_EQ(_KorTqkGetFlashModulePointerOffset(handle_, KOR_TQK_MODULE_FLAT_NVM, &nvmPointer), KOR_SUCCESS);
    KOR_PARVOX_ADAPTER_INTERFACE* c = Context(handle_);
    struct Case {
        const char* what;
        // Stands for a write that kept all settings. Only then may an answer of 2 end in an EMP
        // reset.
        uint8_t eligible;
        uint16_t type;
        uint8_t bits;
        KOR_RESET_LEVEL level;
    };
    const uint16_t nvm = (uint16_t)nvmPointer;
    const uint16_t recoveryNvm = (uint16_t)(nvmPointer + KOR_TQK_RECOVERY_MODULE_TYPE);
    // The low bits of the answer read 0 for POR, 1 for PERST and 2 for EMPR. With a 2 but eligible
    // at 0, the level falls back to PERST.
    const Case cases[] = {
        {"POR", 0, nvm, 0, KOR_TQK_RESET_POR},
        {"PERST", 1, nvm, 1, KOR_TQK_RESET_PERST},
        {"EMPR after a write that kept all settings", 1, nvm, 2, KOR_TQK_RESET_EMPR},
        {"EMPR asked but the write did not keep all settings", 0, nvm, 2, KOR_TQK_RESET_PERST},
        {"the recovery-bank NVM counts too", 1, recoveryNvm, 2, KOR_TQK_RESET_EMPR},
        {"another module leaves the level alone", 1, 0x44, 0, KOR_TQK_RESET_NONE},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The level is kept in the context from one answer to the next, so it is cleared for each
        // case. The last case relies on this to show that nothing was written.
        c->RequiredResetLevel = KOR_TQK_RESET_NONE;
        c->EmprEligible = k.eligible;
        const parvox_aci_desc d = Answer(PARVOX_ACI_OPC_NVM_WRITE, k.bits, k.type);
        ASSERT_EQ(_KorTqkCheckResetLevel(handle_, &d), KOR_SUCCESS);
        // A value outside the levels used here, so an unwritten result is noticed.
        KOR_RESET_LEVEL level = 99;
        ASSERT_EQ(_KorTqkGetRequiredResetLevel(handle_, &level), KOR_SUCCESS);
        EXPECT_EQ(level, k.level);
    }
    // 3 is none of the three known answers and must come back as an error, not as a level.
    const parvox_aci_desc invalid = Answer(PARVOX_ACI_OPC_NVM_WRITE, 3, nvm);
    EXPECT_EQ(_KorTqkCheckResetLevel(handle_, &invalid), KOR_AQ_COMMAND_FAILED);

    // The activation's answer: EMPR available or not, turning a pending EMPR into PERST.
    ASSERT_TRUE(c->Hw.dev_caps.common_cap.reset_restrict_support);
    c->EmprEligible = 1;
    c->RequiredResetLevel = KOR_TQK_RESET_EMPR;
    const parvox_aci_desc offered = Answer(PARVOX_ACI_OPC_NVM_WRITE_ACTIVATE, 1);
    ASSERT_EQ(_KorTqkCheckResetLevel(handle_, &offered), KOR_SUCCESS);
    EXPECT_EQ(c->EmprAvailable, 1);
    EXPECT_EQ(c->RequiredResetLevel, KOR_TQK_RESET_EMPR);
    const parvox_aci_desc withheld = Answer(PARVOX_ACI_OPC_NVM_WRITE_ACTIVATE, 0);
    // Bit 0 is clear, so the EMP reset is not offered, and a level that counted on it has to move
    // to PERST.
    ASSERT_EQ(_KorTqkCheckResetLevel(handle_, &withheld), KOR_SUCCESS);
    EXPECT_EQ(c->EmprAvailable, 0);
    EXPECT_EQ(c->RequiredResetLevel, KOR_TQK_RESET_PERST);
    c->RequiredResetLevel = KOR_TQK_RESET_POR;
    // Set by hand so that the 0 expected below has to be written, although the answer itself
    // offers the reset.
    c->EmprAvailable = 1;
    ASSERT_EQ(_KorTqkCheckResetLevel(handle_, &offered), KOR_SUCCESS);
    EXPECT_EQ(c->EmprAvailable, 0) << "a power-on reset rules the EMP reset out";
    EXPECT_EQ(c->RequiredResetLevel, KOR_TQK_RESET_POR);
    // Without the restriction the activation's answer is not taken.
    c->Hw.dev_caps.common_cap.reset_restrict_support = false;
    // The answer used next would clear this flag if it were taken, so a 1 that stays proves it was
    // ignored.
    c->EmprAvailable = 1;
    ASSERT_EQ(_KorTqkCheckResetLevel(handle_, &withheld), KOR_SUCCESS);
    EXPECT_EQ(c->EmprAvailable, 1);
    bool supported = true;
    ASSERT_EQ(_KorTqkIsResetRestrictionSupported(handle_, &supported), KOR_SUCCESS);
    EXPECT_FALSE(supported);
    ASSERT_EQ(_KorTqkIsNvmUnifiedUpdateSupported(handle_, &supported), KOR_SUCCESS);
    EXPECT_TRUE(supported);
    EXPECT_EQ(_KorTqkGetRequiredResetLevel(nullptr, nullptr), KOR_INVALID_PARAMETER);
}

}  // namespace tqkupdatetest

namespace tqkupdatetest {

// Checks the same bookkeeping through real activations: the answer to the sent command must reach
// the context without the test passing it on.
TEST_F(ParvoxTqkUpdate, AnNvmActivationTakesTheEmpResetOfferFromTheFirmware) {
    ASSERT_NO_FATAL_FAILURE(Open(kTqk));
    KOR_PARVOX_ADAPTER_INTERFACE* c = Context(handle_);
    ASSERT_EQ(_KorTqkWriteActivate(handle_, 0x1000 | 0x80), KOR_SUCCESS);
    EXPECT_EQ(c->EmprAvailable, 1);
    SetFault("activation_no_empr", 1);
    // Set by hand so that the fall to PERST becomes visible.
    c->RequiredResetLevel = KOR_TQK_RESET_EMPR;
    ASSERT_EQ(_KorTqkWriteActivate(handle_, 0x1000 | 0x80), KOR_SUCCESS);
    EXPECT_EQ(c->EmprAvailable, 0);
    EXPECT_EQ(c->RequiredResetLevel, KOR_TQK_RESET_PERST);
    // The fault is still on, so an activation that looked at the offer would clear this flag.
    c->EmprAvailable = 1;
    ASSERT_EQ(_KorTqkWriteActivate(handle_, 0x4000), KOR_SUCCESS);
    EXPECT_EQ(c->EmprAvailable, 1) << "an activation without the NVM is not asked about the EMP reset";
}

}  // namespace tqkupdatetest

namespace tqkupdatetest {

// The netlist exists twice in the flash, one copy running and one spare. The test checks the
// commands first, then the flash contents: the write must go to the spare and leave the running
// copy as it was.
TEST_F(ParvoxTqkValidate, ModuleWriteErasesTheSpareCopyAndProgramsItInPages) {
    ASSERT_NO_FATAL_FAILURE(Open(kTqk));
    uint32_t running = 0, size = 0;
    ASSERT_EQ(_KorTqkGetFlashModuleOffset(handle_, KOR_TQK_MODULE_NETLIST, &running), KOR_SUCCESS);
    ASSERT_EQ(_KorTqkGetFlashModuleSize(handle_, KOR_TQK_MODULE_NETLIST, &size), KOR_SUCCESS);
    const std::vector<uint8_t> before = RunningModule(KOR_TQK_MODULE_NETLIST);
    std::vector<uint8_t> next = before;
    // One changed byte makes the new module differ from the running one, so the two copies can be
    // told apart afterwards.
    next[100] ^= 0xFF;
    next.resize(next.size() - 100);  // a short image: the last page is short
    recorder_.sent.clear();
    ASSERT_EQ(_KorTqkUpdateFlashModuleEx(handle_, KOR_TQK_MODULE_NETLIST, 0, next.data(), (uint32_t)next.size(), 0),
              KOR_SUCCESS);
    // The erase comes first, then the pages in order, only the last with the last-command flag.
    ASSERT_FALSE(recorder_.sent.empty());
    // These pointers refer to the recorder, so they are used up before the shadow RAM read further
    // down sends another command.
    std::vector<const parvox_aci_desc*> nvm;
    for (const parvox_aci_desc& d : recorder_.sent) {
        if (d.opcode == PARVOX_ACI_OPC_NVM_ERASE || d.opcode == PARVOX_ACI_OPC_NVM_WRITE) {
            nvm.push_back(&d);
        }
    }
    // Rounded up to whole pages: 10000 bytes give (10000 + 4095) / 4096 = 3.
    const uint32_t pages = ((uint32_t)next.size() + 4095) / 4096;
    ASSERT_EQ(nvm.size(), 1u + pages);
    EXPECT_EQ(nvm[0]->opcode, PARVOX_ACI_OPC_NVM_ERASE);
    for (uint32_t i = 0; i < pages; i++) {
        const parvox_aci_desc* d = nvm[1 + i];
        EXPECT_EQ(parvox_desc_get16(d, 20), 0x46) << "addressed by the netlist's pointer word";
        // The page offset takes 24 bits; the top byte of this word is byte 19 with the flags,
        // hence the mask.
        EXPECT_EQ(parvox_desc_get32(d, 16) & 0xFFFFFF, i * 4096u);
        EXPECT_EQ((parvox_desc_get8(d, 19) & 1) != 0, i + 1 == pages) << "page " << i;
    }
    hostsim::FlashStore flash(Function().folder() + "/memory/flash.bin", 0);
    uint32_t first = 0;
    {
        uint16_t word = 0;
        ASSERT_EQ(_KorTqkReadShadowRam16(handle_, 0x46, &word), KOR_SUCCESS);
        // With bit 15 set the pointer counts 4096-byte sectors, otherwise 2-byte words: 0x8020
        // means byte 131072, 0x0020 means byte 64.
        first = (word & 0x8000) != 0 ? (word & 0x7FFFu) * 4096 : word * 2u;
    }
    // The pointer word names the first copy and the second follows directly after it. Whichever is
    // not running is the spare.
    const uint32_t spare = running == first ? first + size : first;
    std::vector<uint8_t> written(size, 0);
    ASSERT_TRUE(flash.read(spare, written.data(), size));
    EXPECT_TRUE(std::equal(next.begin(), next.end(), written.begin())) << "the spare copy holds the new module";
    EXPECT_EQ(written[size - 1], 0xFF) << "what the image does not cover stays erased";
    EXPECT_EQ(RunningModule(KOR_TQK_MODULE_NETLIST), before) << "the running copy stays";
    EXPECT_EQ(Context(handle_)->NvmHeld, 0);
    EXPECT_EQ(Context(handle_)->ToolsAciRefCount, 0);
}

// Separates two layers of repetition. The transport uses up ten busy answers per attempt, so the
// module's attempts are counted in tens.
TEST_F(ParvoxTqkValidate, ABusyPageIsSentAgainAtMostThreeTimes) {
    ASSERT_NO_FATAL_FAILURE(Open(kTqk));
    std::vector<uint8_t> nvm = RunningModule(KOR_TQK_MODULE_FLAT_NVM);
    // Cut down to a single page, so the busy answers all fall on one page and its attempts can be
    // counted.
    nvm.resize(4096);
    // The transport sends a command ten times while the firmware is busy before the module
    // sees the busy answer.
    recorder_.busyOpcode = PARVOX_ACI_OPC_NVM_WRITE;
    // Three attempts use up the 30 busy answers and the fourth goes through.
    recorder_.busyLeft = 3 * 10;
    const uint64_t start = KorGetTimeStamp();
    ASSERT_EQ(_KorTqkUpdateFlashModuleEx(handle_, KOR_TQK_MODULE_FLAT_NVM, 0, nvm.data(), 4096, 0), KOR_SUCCESS);
    // Time stamps are in nanoseconds: three pauses of 50 ms make 150000000.
    EXPECT_GE(KorGetTimeStamp() - start, 3 * 50 * 1000000ull) << "50 ms between the attempts";
    // 40 busy answers cover the first attempt and all three repeats, so the module gives up.
    recorder_.busyLeft = 4 * 10;
    EXPECT_EQ(_KorTqkUpdateFlashModuleEx(handle_, KOR_TQK_MODULE_FLAT_NVM, 0, nvm.data(), 4096, 0), 0xC86A2F0Eu);
    // The two refusals below concern the offset and the module itself, so the busy answers are
    // switched off first.
    recorder_.busyLeft = 0;
    EXPECT_EQ(_KorTqkUpdateFlashModuleEx(handle_, KOR_TQK_MODULE_FLAT_NVM, 0x1000000, nvm.data(), 4096, 0), 0xC86A2F0Eu)
        << "an offset past the module";
    EXPECT_EQ(_KorTqkUpdateFlashModuleEx(handle_, KOR_TQK_MODULE_SHADOW_RAM, 0, nvm.data(), 4096, 0),
              KOR_INVALID_PARAMETER);
    EXPECT_EQ(Context(handle_)->NvmHeld, 0);
    EXPECT_EQ(Context(handle_)->ToolsAciRefCount, 0);
}

}  // namespace tqkupdatetest

namespace tqkupdatetest {

// The whole-image write, its activation and the EMP reset that starts the written firmware.
class ParvoxTqkImageWrite : public ParvoxTqkValidate {
protected:
    // The module types of the pages sent marked last, in the order sent.
    std::vector<uint16_t> LastPageTypes() const {
        std::vector<uint16_t> types;
        for (const parvox_aci_desc* d : Sent(PARVOX_ACI_OPC_NVM_WRITE)) {
            // Bit 0 marks the last page of a module, so each written module appears once, however
            // many pages it had.
            if ((parvox_desc_get8(d, 19) & 1) != 0) {
                types.push_back(parvox_desc_get16(d, 20));
            }
        }
        return types;
    }
    // The activation flags of the 0x0707 requests sent (bytes 18 high, 19 low).
    std::vector<uint16_t> Activations() const {
        std::vector<uint16_t> flags;
        for (const parvox_aci_desc* d : Sent(PARVOX_ACI_OPC_NVM_WRITE_ACTIVATE)) {
            // Byte 19 with 0x3A and an empty byte 18 give 0x003A, the value for NVM, option ROM
            // and netlist together.
            flags.push_back((uint16_t)(parvox_desc_get8(d, 18) << 8 | parvox_desc_get8(d, 19)));
        }
        return flags;
    }
    // The progress callback is a plain function without a context argument, so it collects into a
    // static list.
    static void Progress(uint8_t percent) { gProgress.push_back(percent); }
    // Outlives a single test, so it has to be cleared before a write whose progress is examined.
    static std::vector<uint8_t> gProgress;
};
std::vector<uint8_t> ParvoxTqkImageWrite::gProgress;

// Runs the whole update for four flag sets: pages, one activation, the reset and the wait for it.
// The NVM is written last in each case. The activation bits follow the modules written: 0x08 NVM,
// 0x10 option ROM, 0x20 netlist, which add up to 0x38.
TEST_F(ParvoxTqkImageWrite, WritesTheModulesInOrderActivatesThemAndWaitsForTheEmpReset) {
    struct Case {
        const char* what;
        uint16_t device;
        uint32_t flags;
        // Recovery-bank modules show here as the normal types plus 0x200, for example 0x242 for
        // 0x42.
        std::vector<uint16_t> types;  // module types of the modules written, in order
        uint16_t activation;          // the 0x0707 flags sent
        bool empReset;
    };
    const Case cases[] = {
        {"all modules, all settings kept", kTqk, 0x80, {0x44, 0x46, 0x42}, 0x02 | 0x08 | 0x10 | 0x20, true},
        {"option ROM and netlist skipped", kTqk, 0x80 | 0x4 | 0x800, {0x42}, 0x02 | 0x08, true},
        {"no reset after the activation", kTqk, 0x80 | 0x20000, {0x44, 0x46, 0x42}, 0x02 | 0x38, false},
        {"Vqh recovery image: the recovery bank's modules",
         kVqh,
         0x80 | 0x800000,
         {0x244, 0x246, 0x242},
         0x02 | 0x38,
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_NO_FATAL_FAILURE(Open(k.device));
        std::vector<uint8_t> image = WholeFlash();
        // This register counts resets. It is read before the write, so the comparison below holds
        // whatever number it started from.
        const uint32_t resets = DeviceRegister(0x83100);
        recorder_.sent.clear();
        gProgress.clear();
        const uint64_t start = KorGetTimeStamp();
        ASSERT_EQ(KorWriteSharedFlashImageEx(handle_, image.data(), (uint32_t)image.size(), k.flags, Progress),
                  KOR_SUCCESS);
        EXPECT_EQ(LastPageTypes(), k.types);
        EXPECT_EQ(Activations(), std::vector<uint16_t>{k.activation}) << "one activation of what the image holds";
        EXPECT_EQ(Sent(PARVOX_ACI_OPC_NVM_UPDATE_EMPR).size(), k.empReset ? 1u : 0u);
        EXPECT_EQ(DeviceRegister(0x83100), resets + (k.empReset ? 1 : 0));
        if (k.empReset) {
            // A 500 ms poll and a 10000 ms pause make 10500 ms, given in nanoseconds.
            EXPECT_GE(KorGetTimeStamp() - start, 10500ull * 1000000) << "one poll and the settling pause at least";
            EXPECT_EQ(Context(handle_)->EmprAvailable, 0) << "an EMP reset is spent";
        }
        EXPECT_EQ(gProgress.back(), 100);
        EXPECT_TRUE(std::is_sorted(gProgress.begin(), gProgress.end()));
        EXPECT_EQ(Context(handle_)->NvmHeld, 0);
        EXPECT_EQ(Context(handle_)->ToolsAciRefCount, 0);
        KOR_RESET_LEVEL level = 0;
        ASSERT_EQ(_KorTqkGetRequiredResetLevel(handle_, &level), KOR_SUCCESS);
        EXPECT_EQ(level, KOR_TQK_RESET_EMPR) << "the firmware's default answer, all settings kept";
        // The device has just been written and perhaps reset, so the next case gets a fresh host.
        // The adapter is released before the host under it is torn down. gRecorder stays set
        // through this, and the next Open points it at the same recorder.
        KorReleaseAdapter(handle_);
        open_.clear();
        Finish();
        SimulatedHostTest::TearDown();
        SimulatedHostTest::SetUp();
    }
}

TEST_F(ParvoxTqkImageWrite, AFailedModuleStopsTheWriteBeforeAnyActivation) {
    ASSERT_NO_FATAL_FAILURE(Open(kTqk));
    std::vector<uint8_t> image = WholeFlash();
    recorder_.busyOpcode = PARVOX_ACI_OPC_NVM_WRITE;
    // Giving up on one page takes 40 busy answers, so 1000 are enough to fail the first module for
    // good.
    recorder_.busyLeft = 1000;
    EXPECT_EQ(KorWriteSharedFlashImageEx(handle_, image.data(), (uint32_t)image.size(), 0x80, nullptr), 0xC86A2F07u)
        << "the option ROM, written first, fails";
    EXPECT_TRUE(Sent(PARVOX_ACI_OPC_NVM_WRITE_ACTIVATE).empty());
    EXPECT_TRUE(Sent(PARVOX_ACI_OPC_NVM_UPDATE_EMPR).empty());
    // Switched off so that the refusal below comes from the short image of 0x1000 bytes and not
    // from a busy firmware.
    recorder_.busyLeft = 0;
    // Nothing left to write: both optional modules skipped leaves the NVM; an image too short
    // for its modules is refused by the cut.
    EXPECT_NE(KorWriteSharedFlashImageEx(handle_, image.data(), 0x1000, 0x80, nullptr), KOR_SUCCESS);
    EXPECT_EQ(Context(handle_)->NvmHeld, 0);
    EXPECT_EQ(Context(handle_)->ToolsAciRefCount, 0);
}

// Runs the same write twice in recovery mode, once without and once with the firmware accepting an
// option ROM. The option ROM must appear in both the pages and the activation, or in neither.
TEST_F(ParvoxTqkImageWrite, ATqkInRecoveryModeWritesItsOptionRomOnlyWhenTheFirmwareTakesIt) {
    ASSERT_NO_FATAL_FAILURE(Open(kTqk));
    std::vector<uint8_t> image = WholeFlash();
    SetFault("fw_recovery", 0x0B);
    for (int takes : {0, 1}) {
        SCOPED_TRACE(takes);
        SetFault("orom_recovery_update", takes);
        recorder_.sent.clear();
        // The new firmware is written and activated, but a Tqk in recovery mode is not reset.
        EXPECT_EQ(KorWriteSharedFlashImageEx(handle_, image.data(), (uint32_t)image.size(), 0x80, nullptr),
                  KOR_FW_NOT_ACTIVATED_IN_RECOVERY);
        const std::vector<uint16_t> written =
            takes != 0 ? std::vector<uint16_t>{0x44, 0x46, 0x42} : std::vector<uint16_t>{0x46, 0x42};
        EXPECT_EQ(LastPageTypes(), written);
        // 0x2A without the option ROM and 0x3A with it, so the activation names exactly what was
        // written.
        EXPECT_EQ(Activations(), std::vector<uint16_t>{(uint16_t)(0x02 | 0x08 | 0x20 | (takes != 0 ? 0x10 : 0))});
        EXPECT_TRUE(Sent(PARVOX_ACI_OPC_NVM_UPDATE_EMPR).empty());
        EXPECT_EQ(Context(handle_)->NvmHeld, 0);
        EXPECT_EQ(Context(handle_)->ToolsAciRefCount, 0);
    }
}

// Two separate reasons to refuse: the offer was withdrawn, or a Tqk is in recovery mode. The first
// counts only while the firmware supports the reset restriction, which is why the test switches
// that capability off halfway.
TEST_F(ParvoxTqkImageWrite, TheEmpResetIsRefusedWhenTheFirmwareWithdrewItOrRunsItsRecoveryImage) {
    ASSERT_NO_FATAL_FAILURE(Open(kTqk));
    KOR_PARVOX_ADAPTER_INTERFACE* c = Context(handle_);
    ASSERT_TRUE(c->Hw.dev_caps.common_cap.reset_restrict_support);
    // Withdraws the offer by hand, as an activation answer without it would.
    c->EmprAvailable = 0;
    recorder_.sent.clear();
    EXPECT_EQ(KorActivateNewFirmware(handle_), KOR_EMPR_NOT_AVAILABLE);
    EXPECT_TRUE(recorder_.sent.empty()) << "the device is not touched";
    // The general reset call with level 9 goes through the same guard.
    EXPECT_EQ(KorResetAdapterEx(handle_, 9), KOR_EMPR_NOT_AVAILABLE);

    // Without the restriction the firmware is asked regardless; in recovery mode a Tqk refuses.
    c->Hw.dev_caps.common_cap.reset_restrict_support = false;
    SetFault("fw_recovery", 0x0B);
    EXPECT_EQ(KorActivateNewFirmware(handle_), KOR_FW_NOT_ACTIVATED_IN_RECOVERY);
    EXPECT_TRUE(Sent(PARVOX_ACI_OPC_NVM_UPDATE_EMPR).empty());
    // EmprAvailable is still 0 at this point. The reset below succeeds all the same, which shows
    // that the flag is ignored without the restriction.
    SetFault("fw_recovery", 0);
    const uint32_t resets = DeviceRegister(0x83100);
    EXPECT_EQ(KorResetAdapterEx(handle_, 9), KOR_SUCCESS) << "an open without packet moving just resets";
    EXPECT_EQ(DeviceRegister(0x83100), resets + 1);
    EXPECT_EQ(c->NvmHeld, 0);
    EXPECT_EQ(c->ToolsAciRefCount, 0);
    EXPECT_EQ(_KorTqkActivateNewFirmware(nullptr), KOR_INVALID_ADAPTER_HANDLE);
}

// Measures the wait on virtual time in three situations: the counter never moves, it has already
// moved, and it has moved while the interface stays disabled.
TEST_F(ParvoxTqkImageWrite, TheResetWaitGivesUpAfterSixtyOnePolls) {
    ASSERT_NO_FATAL_FAILURE(Open(kTqk));
    // Nanoseconds in a millisecond, the unit of KorGetTimeStamp.
    constexpr uint64_t kMs = 1000000;
    // No reset was asked for: the counter never passes the value read before.
    const uint32_t resets = DeviceRegister(0x83100);
    uint64_t start = KorGetTimeStamp();
    EXPECT_EQ(_KorTqkWaitForResetCompletion(handle_, resets), KOR_ADAPTER_RESET_FAILED);
    uint64_t spent = KorGetTimeStamp() - start;
    // 61 polls of 500 ms and the pause of 10000 ms make 40500 ms. The upper bound is one poll
    // more, so the count of polls is pinned exactly. The pause is spent on failure too.
    EXPECT_GE(spent, (61 * 500 + 10000) * kMs);
    EXPECT_LT(spent, (62 * 500 + 10000) * kMs);
    // A counter that passed it, with the interface ready: one poll and the pause.
    Context(handle_)->EmprAvailable = 1;
    ASSERT_EQ(KorResetAdapterEx(handle_, 9), KOR_SUCCESS);
    // resets still holds the value from before this reset. The waits below reuse it, so for them
    // the counter is past it from the first poll.
    ASSERT_GT(DeviceRegister(0x83100), resets);
    start = KorGetTimeStamp();
    EXPECT_EQ(_KorTqkWaitForResetCompletion(handle_, resets), KOR_SUCCESS);
    spent = KorGetTimeStamp() - start;
    EXPECT_GE(spent, (500 + 10000) * kMs);
    // Below 11000 ms there is no room for a second poll.
    EXPECT_LT(spent, (1000 + 10000) * kMs);
    // The counter passed but the interface stays disabled: not done.
    SetFault("tools_disabled", 1);
    // The counter is as far ahead as in the successful wait, so the disabled interface alone
    // causes this failure.
    EXPECT_EQ(_KorTqkWaitForResetCompletion(handle_, resets), KOR_ADAPTER_RESET_FAILED);
    SetFault("tools_disabled", 0);
    EXPECT_EQ(_KorTqkWaitForResetCompletion(nullptr, 0), KOR_INVALID_ADAPTER_HANDLE);
}

}  // namespace tqkupdatetest
