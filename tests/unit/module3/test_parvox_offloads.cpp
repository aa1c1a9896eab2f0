// The 10-gigabit offload model: the capability word, the mode change, the packet context, the
// descriptor bits of a send, and the checksum and SCTP CRC tests on the simulated adapter,
// which inserts and checks those checksums on the frames its data path moves.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "debug_log_capture.h"
#include "diag/parvox_diag_offloads.h"
#include "kor_generic_services.h"
#include "private/parvox_i_offloads.h"
#include "private/parvox_i_txrx.h"
#include "test_parvox_offload_fixture.h"

namespace parvoxitest {
namespace {

// Each row pairs a MAC type and a revision with the exact capability word. The two tqb rows differ
// only in bits 28 to 30 (0x7FFFE05D at revision 2, 0x0FFFE05D at revision 1), while Tqd at
// revision 2 has none of the three, so a high revision alone does not add them. The unknown type
// gets the same word as tqa.
TEST(ParvoxOffloadWord, FollowsTheMacTypeAndTheTqbRevision) {
    struct Row {
        KOR_MAC_TYPE mac;
        uint8_t revision;
        uint32_t word;
    };
    const Row rows[] = {
        {KOR_MAC_TYPE_PARVOX_TQA, 0, 0x0010205D}, {KOR_MAC_TYPE_PARVOX_TQB, 2, 0x7FFFE05D},
        {KOR_MAC_TYPE_PARVOX_TQB, 1, 0x0FFFE05D}, {KOR_MAC_TYPE_PARVOX_TQD, 2, 0x0FFFE05D},
        {KOR_MAC_TYPE_PARVOX_TQE, 0, 0x5FFFE05D}, {KOR_MAC_TYPE_PARVOX_TQF_A, 0, 0x0FFFE05D},
        {KOR_MAC_TYPE_PARVOX_VQH, 0, 0x0FFFE05D}, {KOR_MAC_TYPE_PARVOX_OTHER, 0, 0x0010205D},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(_KorParvoxOffloadCapabilityWord(r.mac, r.revision), r.word) << std::hex << r.mac;
    }
}

// A bare adapter record for the descriptor set-up.
class ParvoxDescriptorOffloads : public ::testing::Test {
protected:
    // No device is opened: the descriptor set-up needs only the record's fields. The MAC type is
    // tqb because tqa refuses the SCTP branch, and the settings are zeroed so that no packet
    // context exists until a test stores one.
    void SetUp() override {
        adapter_ = std::make_unique<KorAdapter>();
        memset(adapter_->AdapterSettings, 0, sizeof(adapter_->AdapterSettings));
        adapter_->MacType = KOR_MAC_TYPE_PARVOX_TQB;
        adapter_->OffloadMode = 0;
        adapter_->LinkSec.Initialized = 0;
    }
    // Copies a context to the start of AdapterSettings, where the set-up looks when it is given no
    // frame. The payload length, segment size and layer 4 header length stay zero, so a
    // segmentation test has to build its own context.
    void Context(uint8_t flags, uint16_t mac, uint8_t ip, uint16_t l4Type) {
        KOR_PARVOX_PACKET_CONTEXT c = {};
        c.Flags = flags;
        c.MacHeaderLength = mac;
        c.IpHeaderLength = ip;
        c.IpVersion = 1;
        c.L4Type = l4Type;
        memcpy(adapter_->AdapterSettings, &c, sizeof(c));
    }
    // Both word arrays are cleared first, so the bits a test reads come from this call and not
    // from an earlier one. The null frame with length 0 makes the set-up use the stored context.
    KOR_STATUS SetUpOffloads(uint32_t type = KOR_PARVOX_DESCRIPTOR_ADVANCED) {
        memset(d_, 0, sizeof(d_));
        memset(c_, 0, sizeof(c_));
        return _KorParvoxSetupOffloadsInDescriptor(adapter_.get(), type, nullptr, 0, d_, c_, &needed_);
    }
    std::unique_ptr<KorAdapter> adapter_;
    uint32_t d_[4] = {};
    uint32_t c_[4] = {};
    // Not cleared by SetUpOffloads(), so it holds the last value a set-up call wrote; the fixture
    // is new for each test and starts it at false.
    bool needed_ = false;
};

TEST_F(ParvoxDescriptorOffloads, IpChecksumAsksForTheContextWithTheHeaderLengths) {
    adapter_->OffloadMode = KOR_PARVOX_OFFLOAD_IP_CHECKSUM;
    Context(0x01, 14, 20, 0);
    ASSERT_EQ(SetUpOffloads(), KOR_SUCCESS);
    EXPECT_TRUE(needed_);
    EXPECT_EQ(d_[3], 0x100u);
    EXPECT_EQ(d_[2], 0x2000000u);
    // The MAC header length sits from bit 9 up and the IP header length below it: 14 * 512 + 20 =
    // 0x1C14.
    EXPECT_EQ(c_[0], 14u << 9 | 20u);
    // With L4Type 0 only the context kind and the IPv4 bit 0x400 are set. The other tests add the
    // type from bit 11 up: type 1 gives 0x800 and type 2 gives 0x1000.
    EXPECT_EQ(c_[2], 0x20200400u);
}

TEST_F(ParvoxDescriptorOffloads, SctpAndSegmentationBranches) {
    adapter_->OffloadMode = KOR_PARVOX_OFFLOAD_SCTP;
    // A VLAN tag makes the MAC header 18 bytes instead of 14, which moves the first context word
    // to 18 * 512 + 20 = 0x2414.
    Context(0x31, 18, 20, 2);
    ASSERT_EQ(SetUpOffloads(), KOR_SUCCESS);
    EXPECT_EQ(c_[2], 0x20201400u) << "context kind, SCTP and IPv4";
    EXPECT_EQ(c_[0], 18u << 9 | 20u);
    // Only the SCTP bit 0x200 is expected, without the 0x100 of the IP checksum, although the
    // context describes an IPv4 frame: the offload mode decides which checksums are asked for, and
    // the context only describes the frame.
    EXPECT_EQ(d_[3], 0x200u);
    // On tqa the SCTP offload is refused.
    adapter_->MacType = KOR_MAC_TYPE_PARVOX_TQA;
    // The mode and the stored context are the ones that just succeeded, so the refusal comes from
    // the MAC type alone. The type goes back to tqb before the segmentation branch is tried.
    EXPECT_EQ(SetUpOffloads(), KOR_NOT_IMPLEMENTED);
    adapter_->MacType = KOR_MAC_TYPE_PARVOX_TQB;
    adapter_->OffloadMode = KOR_PARVOX_OFFLOAD_SEGMENTATION;
    KOR_PARVOX_PACKET_CONTEXT c = {};
    c.Flags = 0x11;
    c.MacHeaderLength = 14;
    c.IpHeaderLength = 20;
    c.IpVersion = 1;
    c.L4Type = 1;
    c.L4HeaderLength = 20;
    c.SegmentSize = 1448;
    c.PayloadLength = 4000;
    memcpy(adapter_->AdapterSettings, &c, sizeof(c));
    ASSERT_EQ(SetUpOffloads(), KOR_SUCCESS);
    // Segmentation adds bit 31 to the 0x2000000 that the plain checksum request also sets.
    EXPECT_EQ(d_[2], 0x82000000u);
    // Segmentation asks for both checksums, 0x100 and 0x200, though the mode names neither, and
    // puts the payload length from bit 14 up: 4000 * 16384 = 0x3E80000.
    EXPECT_EQ(d_[3], 0x300u | 4000u << 14);
    // The segment size fills the upper half and the layer 4 header length starts at bit 8: 1448 is
    // 0x5A8 and 20 is 0x14, which gives 0x05A81400.
    EXPECT_EQ(c_[3], 1448u << 16 | 20u << 8);
    EXPECT_EQ(c_[2], 0x20200C00u);
}

TEST_F(ParvoxDescriptorOffloads, LegacyQueueAndNoBranchChangeNothing) {
    adapter_->OffloadMode = KOR_PARVOX_OFFLOAD_IP_CHECKSUM;
    Context(0x01, 14, 20, 0);
    EXPECT_EQ(SetUpOffloads(KOR_PARVOX_DESCRIPTOR_LEGACY), KOR_NOT_IMPLEMENTED);
    // The OR is zero only if all four words are zero, so a refused call must leave the cleared
    // words untouched.
    EXPECT_EQ(d_[2] | d_[3] | c_[0] | c_[2], 0u);
    // A TCP checksum asked for a UDP frame: no branch applies.
    adapter_->OffloadMode = KOR_PARVOX_OFFLOAD_TCP_CHECKSUM;
    Context(0x21, 14, 20, 0);
    EXPECT_EQ(SetUpOffloads(), KOR_NOT_IMPLEMENTED);
    EXPECT_EQ(d_[3], 0u);
}

TEST_F(ParvoxDescriptorOffloads, TimeStampSendsNoContextAhead) {
    adapter_->OffloadMode = KOR_PARVOX_OFFLOAD_IP_CHECKSUM | KOR_PARVOX_OFFLOAD_TIME_STAMP;
    Context(0x01, 14, 20, 0);
    ASSERT_EQ(SetUpOffloads(), KOR_SUCCESS);
    EXPECT_FALSE(needed_);
    // Masked because only the time stamp bit matters here; the checksum request sets other bits in
    // the same word.
    EXPECT_EQ(d_[2] & 0x80000u, 0x80000u);
}

TEST_F(ParvoxDescriptorOffloads, WithoutAContextTheFrameHeadersAreRead) {
    // Ethernet with a VLAN tag, IPv4 with options (24 bytes), SCTP.
    uint8_t frame[96] = {};
    // Bytes 12 and 13 read 0x8100, a VLAN tag, so the real type 0x0800 follows at byte 16 and the
    // IP header starts at 18. Its first byte 0x46 is version 4 with 6 words of 4 bytes, hence 24,
    // and protocol 132 at offset 9 is SCTP.
    frame[12] = 0x81;
    frame[16] = 0x08;
    frame[18] = 0x46;
    frame[18 + 9] = 132;
    KOR_PARVOX_PACKET_CONTEXT c = {};
    ASSERT_TRUE(_KorParvoxContextFromFrame(frame, sizeof(frame), &c));
    EXPECT_EQ(c.MacHeaderLength, 18);
    EXPECT_EQ(c.IpHeaderLength, 24);
    EXPECT_EQ(c.Flags, 0x31);
    EXPECT_EQ(c.L4Type, 2);
    adapter_->OffloadMode = KOR_PARVOX_OFFLOAD_SCTP;
    // Called directly, not through SetUpOffloads(), because this time the frame has to be passed.
    // AdapterSettings is still all zero, so the lengths expected below can only come from the
    // frame's own headers.
    EXPECT_EQ(_KorParvoxSetupOffloadsInDescriptor(adapter_.get(), KOR_PARVOX_DESCRIPTOR_ADVANCED, frame, sizeof(frame),
                                                  d_, c_, &needed_),
              KOR_SUCCESS);
    EXPECT_EQ(c_[0], 18u << 9 | 24u);
    // An ARP frame is nothing the offloads know.
    frame[12] = 0x08;
    // Together with byte 12 this makes the type 0x0806 where the VLAN tag was, so the IPv4 and
    // SCTP bytes left further on must not be taken for headers.
    frame[13] = 0x06;
    EXPECT_FALSE(_KorParvoxContextFromFrame(frame, sizeof(frame), &c));
}

TEST(ParvoxRxSctpStatus, AddsTheResultOfTheAdaptersCheck) {
    struct Row {
        uint32_t dword2;
        KOR_STATUS status;
        uint32_t word;
    };
    // Without the checked bit there is no result and the word stays zero. A bad CRC is still
    // KOR_SUCCESS, since the status says only that a result exists and the word says which. With
    // both error bits set the combined FCoE value is expected, not the plain bad one.
    const Row rows[] = {
        {0, KOR_FEATURE_NOT_ENABLED, 0},
        {KOR_PARVOX_RX_SCTP_CHECKED, KOR_SUCCESS, KOR_PARVOX_STATUS_SCTP_GOOD},
        {KOR_PARVOX_RX_SCTP_CHECKED | KOR_PARVOX_RX_L4_ERROR, KOR_SUCCESS, KOR_PARVOX_STATUS_SCTP_BAD},
        {KOR_PARVOX_RX_SCTP_CHECKED | KOR_PARVOX_RX_FCOE_ERROR | KOR_PARVOX_RX_L4_ERROR, KOR_SUCCESS,
         KOR_PARVOX_STATUS_SCTP_FCOE_BAD},
    };
    for (const Row& r : rows) {
        const uint32_t d[4] = {0, 0, r.dword2, 0};
        uint32_t word = 0;
        EXPECT_EQ(_KorParvoxGetRxSctpStatus(KOR_MAC_TYPE_PARVOX_TQD, d, &word), r.status) << std::hex << r.dword2;
        EXPECT_EQ(word, r.word) << std::hex << r.dword2;
    }
    // The descriptor that gives a good result on Tqd gives none on tqa: the MAC type is judged as
    // well as the checked bit.
    const uint32_t d[4] = {0, 0, KOR_PARVOX_RX_SCTP_CHECKED, 0};
    uint32_t word = 0;
    EXPECT_EQ(_KorParvoxGetRxSctpStatus(KOR_MAC_TYPE_PARVOX_TQA, d, &word), KOR_FEATURE_NOT_ENABLED);
}

struct OffloadCase {
    // Becomes the last part of the test's name, so it must be unique within the suite and hold
    // only letters, digits and underscores.
    const char* name;
    uint16_t deviceId;
};
class ParvoxOffloadGenerations : public ParvoxOffloadTests, public ::testing::WithParamInterface<OffloadCase> {};

TEST_P(ParvoxOffloadGenerations, SctpCrcIsInsertedAndCheckedAndTheKnobsBreakIt) {
    ASSERT_NO_FATAL_FAILURE(Open(GetParam().deviceId));
    // Open() resets the parameters, so the offload has to be chosen again after every reopening.
    // The transmit test runs with the SCTP offload on, the receive test with no offload enabled.
    p_.EnableOffloads = (int32_t)KOR_PARVOX_OFFLOAD_SCTP;
    EXPECT_EQ(Run(node_->Diagnostics.BrunFuncTestSctpTxCrcOffload), KOR_SUCCESS);
    p_.EnableOffloads = 0;
    EXPECT_EQ(Run(node_->Diagnostics.BrunFuncTestSctpRxCrcOffload), KOR_SUCCESS);
    Close();
    // The knob is part of the simulated function's description, so it takes a fresh start of the
    // host and not just another run. With the insertion ignored, the transmit test has to notice
    // the wrong CRC.
    ASSERT_NO_FATAL_FAILURE(Open(GetParam().deviceId, {{"tx_offload_ignored", 1}}));
    p_.EnableOffloads = (int32_t)KOR_PARVOX_OFFLOAD_SCTP;
    EXPECT_EQ(Run(node_->Diagnostics.BrunFuncTestSctpTxCrcOffload), BRUN_STATUS_PACKET_FAILED_VALIDATION);
    Close();
    ASSERT_NO_FATAL_FAILURE(Open(GetParam().deviceId, {{"rx_checksum_unchecked", 1}}));
    p_.EnableOffloads = 0;
    EXPECT_EQ(Run(node_->Diagnostics.BrunFuncTestSctpRxCrcOffload), BRUN_STATUS_PACKET_FAILED_VALIDATION);
}

TEST_P(ParvoxOffloadGenerations, ChecksumsAreInsertedAndCheckedAndTheKnobsBreakThem) {
    ASSERT_NO_FATAL_FAILURE(Open(GetParam().deviceId));
    EXPECT_EQ(Run(node_->Diagnostics.BrunFuncTestTxChecksumOffload), KOR_SUCCESS);
    EXPECT_EQ(Run(node_->Diagnostics.BrunFuncTestRxChecksumOffload), KOR_SUCCESS);
    Close();
    ASSERT_NO_FATAL_FAILURE(Open(GetParam().deviceId, {{"tx_offload_ignored", 1}}));
    // Any failure will do here, while the receive side below must fail with the validation status.
    EXPECT_NE(Run(node_->Diagnostics.BrunFuncTestTxChecksumOffload), KOR_SUCCESS);
    Close();
    ASSERT_NO_FATAL_FAILURE(Open(GetParam().deviceId, {{"rx_checksum_unchecked", 1}}));
    EXPECT_EQ(Run(node_->Diagnostics.BrunFuncTestRxChecksumOffload), BRUN_STATUS_PACKET_FAILED_VALIDATION);
}

INSTANTIATE_TEST_SUITE_P(Generations, ParvoxOffloadGenerations,
                         ::testing::Values(OffloadCase{"tqb", 0x10FB}, OffloadCase{"Tqe", 0x1563},
                                           OffloadCase{"Vqh", 0x126F}),
                         [](const ::testing::TestParamInfo<OffloadCase>& info) { return info.param.name; });

TEST_F(ParvoxOffloadTests, TqaHasNoSctpTestsAndTheModeChangeFollowsItsSteps) {
    ASSERT_NO_FATAL_FAILURE(Open(0x10C8));
    EXPECT_EQ(node_->Diagnostics.BrunFuncSetupSctpCrcOffload, nullptr);
    // Run() itself answers KOR_NOT_IMPLEMENTED for an empty slot, so nothing is sent.
    EXPECT_EQ(Run(node_->Diagnostics.BrunFuncTestSctpTxCrcOffload), KOR_NOT_IMPLEMENTED);
    const KOR_ADAPTER_HANDLE h = node_->AdapterHandle;
    // An idle bit alone is taken; the checksum bit sets the MAC core's checksum enable.
    EXPECT_EQ(KorSetOffloadMode(h, 0x40), KOR_SUCCESS);
    EXPECT_EQ(KorSetOffloadMode(h, 0x41), KOR_SUCCESS);
    uint32_t core = 0;
    ASSERT_EQ(KorReadMacRegister32(h, KOR_PARVOX_MAC_CORE_CONTROL, &core), KOR_SUCCESS);
    EXPECT_EQ(core & 1u, 1u);
    // A bit outside the capability word is refused by the access layer.
    EXPECT_NE(KorSetOffloadMode(h, KOR_PARVOX_OFFLOAD_SCTP), KOR_SUCCESS);
}

TEST_F(ParvoxOffloadTests, OnlyTheOffloadsWithASetUpAreOfferedAndTheStepsDecideTheResult) {
    // Bit 28 lies outside 0x0FFFE05D, the word of the tqb revision 1 that Open() sets up, but
    // inside the revision 2 word 0x7FFFE05D.
    constexpr uint32_t kRandomFilter = 0x10000000;
    ASSERT_NO_FATAL_FAILURE(Open(0x10FB));
    const KOR_ADAPTER_HANDLE h = node_->AdapterHandle;
    // What is offered is the generation's word cut down to the offloads that have a set-up.
    EXPECT_EQ(KorGetAdapterCapabilities(h), 0x0FFFE05Du & KOR_PARVOX_BUILT_OFFLOADS);
    EXPECT_EQ(KorSetOffloadMode(h, 0x41), KOR_SUCCESS);
    // The random filters have no set-up here: the access layer refuses them and keeps the mode.
    EXPECT_NE(KorSetOffloadMode(h, 0x41 | kRandomFilter), KOR_SUCCESS);
    EXPECT_EQ(KorGetOffloadMode(h), 0x41u);
    // The slot itself, step by step.
    const auto slot = _KorGetAdapterFromHandle(h)->Operations.SetOffloadMode;
    ASSERT_NE(slot, nullptr);
    // The slot works on the change from the stored mode, so the test sets that mode by hand before
    // a call whose result depends on it. From 0 to 0 nothing changes, and that counts as
    // unsupported, not as success.
    _KorGetAdapterFromHandle(h)->OffloadMode = 0;
    EXPECT_EQ(slot(h, 0, 0), KOR_FEATURE_UNSUPPORTED_BY_ADAPTER) << "no step runs";
    EXPECT_EQ(slot(h, 0x40, 0), KOR_SUCCESS);
    EXPECT_EQ(slot(h, kRandomFilter, 0), KOR_NOT_IMPLEMENTED);
    _KorGetAdapterFromHandle(h)->OffloadMode = 0;
    // The filter set-ups need the tables the engine installs first.
    EXPECT_EQ(slot(h, 0x4000000, 0), KOR_INITIALIZATION_FAILED) << "5-tuple filters without a table";
    _KorGetAdapterFromHandle(h)->OffloadMode = 0;
    EXPECT_EQ(slot(h, 0x2000000, 0), KOR_INITIALIZATION_FAILED) << "flow director without a table";
    _KorGetAdapterFromHandle(h)->OffloadMode = 0;
    EXPECT_EQ(slot(h, KOR_PARVOX_OFFLOAD_MACSEC | KOR_PARVOX_OFFLOAD_IPSEC, 0), KOR_INITIALIZATION_FAILED);
    // The packet-type filter: on sets the low byte of 0x4A90, off clears it.
    EXPECT_EQ(slot(h, KOR_PARVOX_OFFLOAD_CONTEXT_CHECK, 0), KOR_SUCCESS);
    uint32_t filter = 0;
    ASSERT_EQ(KorReadMacRegister32(h, 0x4A90, &filter), KOR_SUCCESS);
    EXPECT_EQ(filter & 0xFFu, 0xFFu);
    // Marks the filter as already on, so that asking for mode 0 is a change that turns it off.
    _KorGetAdapterFromHandle(h)->OffloadMode = KOR_PARVOX_OFFLOAD_CONTEXT_CHECK;
    EXPECT_EQ(slot(h, 0, 0), KOR_SUCCESS);
    ASSERT_EQ(KorReadMacRegister32(h, 0x4A90, &filter), KOR_SUCCESS);
    // Turning the filter off must leave bit 31 clear as well as the low byte.
    EXPECT_EQ(filter & 0x800000FFu, 0u);
}

TEST_F(ParvoxOffloadTests, PacketContextChangedFlagIgnoresThePayloadLength) {
    ASSERT_NO_FATAL_FAILURE(Open(0x10FB));
    const KOR_ADAPTER_HANDLE h = node_->AdapterHandle;
    KorAdapter* adapter = _KorGetAdapterFromHandle(h);
    KOR_PARVOX_PACKET_CONTEXT c = {};
    c.Flags = 0x11;
    c.MacHeaderLength = 14;
    ASSERT_EQ(KorUpdatePacketContextInfo(h, &c), KOR_SUCCESS);
    // Cleared by hand through its offset, since the context lies at the start of AdapterSettings;
    // otherwise the mark of the first update could hide what the next one does.
    adapter->AdapterSettings[offsetof(KOR_PARVOX_PACKET_CONTEXT, Changed)] = 0;
    c.PayloadLength = 999;
    // The flags change together with the payload length, and neither may raise the mark. Only the
    // new MAC header length further down does, going from 14 to 18.
    c.Flags = 0x21;
    ASSERT_EQ(KorUpdatePacketContextInfo(h, &c), KOR_SUCCESS);
    EXPECT_EQ(adapter->AdapterSettings[offsetof(KOR_PARVOX_PACKET_CONTEXT, Changed)], 0);
    c.MacHeaderLength = 18;
    ASSERT_EQ(KorUpdatePacketContextInfo(h, &c), KOR_SUCCESS);
    EXPECT_EQ(adapter->AdapterSettings[offsetof(KOR_PARVOX_PACKET_CONTEXT, Changed)], 1);
    EXPECT_EQ(adapter->AdapterSettings[offsetof(KOR_PARVOX_PACKET_CONTEXT, MacHeaderLength)], 18);
}

// Virtual function 0's shared mailbox buffer in the physical function's space.
constexpr uint32_t kMailboxBuffer = 0x13000;
constexpr uint32_t kMailboxBufferBytes = 64;
// Holds the real write routine at file scope because the replacement must be a plain function
// pointer, and a lambda converts to one only when it captures nothing. It has to be set before the
// replacement is installed.
KOR_STATUS (*s_write)(KOR_ADAPTER_HANDLE, uint32_t, uint32_t) = nullptr;

TEST_F(ParvoxOffloadTests, MailboxWordReadsBackAndADeadBufferFailsIt) {
    ASSERT_NO_FATAL_FAILURE(Open(0x10FB));
    // This slot takes other arguments than the feature tests, so Run() cannot call it.
    const auto test = reinterpret_cast<BRUN_IOV_MAILBOX_SLOT>(node_->Diagnostics.BrunFuncTestIovMailbox);
    ASSERT_NE(test, nullptr);
    const std::string log =
        lumora_test::CaptureDebugLog([&] { EXPECT_EQ(test(node_, nullptr, nullptr, 1), KOR_SUCCESS); });
    // The trace names this family's routine.
    EXPECT_NE(log.find("_BrunParvoxTestIovMailbox Testing VF Mailbox"), std::string::npos) << log;
    // A mailbox memory that stores zeros: the word written is not read back.
    KorAdapter* adapter = _KorGetAdapterFromHandle(node_->AdapterHandle);
    const auto write = adapter->Operations.WriteMacRegister32;
    s_write = write;
    adapter->Operations.WriteMacRegister32 = [](KOR_ADAPTER_HANDLE h, uint32_t offset, uint32_t value) {
        // Covers 0x13000 up to but not including 0x13040, the 64 bytes of one buffer. Writes to
        // other registers keep their value, so only the stored message is lost.
        const bool buffer = offset >= kMailboxBuffer && offset < kMailboxBuffer + kMailboxBufferBytes;
        return s_write(h, offset, buffer ? 0 : value);
    };
    EXPECT_EQ(test(node_, nullptr, nullptr, 1), BRUN_STATUS_PACKET_NOT_RECEIVED);
    // Puts the real routine back so that later writes on this adapter no longer go through the
    // replacement.
    adapter->Operations.WriteMacRegister32 = write;
}

}  // namespace
}  // namespace parvoxitest
