// The engine's SCTP CRC, MacSec, IPsec and receive-side coalescing tests over the loopback
// wire, with the packet builder's frames. The wire plays the adapter's offloads: it inserts and
// checks the SCTP CRC-32C, marks MacSec and IPsec frames as processed and writes an IPsec
// integrity value at the frame's end, and with coalescing on merges the segments of each TCP
// flow waiting in the receive queue. Each test passes over the clean wire and fails when the
// offload it checks is broken.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "brun_packet_builder.h"
#include "diagnostics_fixture.h"
#include "offload_wire_checks.h"

namespace {

using diagnostics_test::DiagnosticsHost;
using loopback_family::Frame;
using offload_wire::Be16;
using offload_wire::Crc32c;
using offload_wire::OnesComplement;
using offload_wire::PutBe16;

constexpr uint64_t kDescriptorSctpCrcBad = 1ull << 40;  // the wire's mark in the descriptor's low word
constexpr uint32_t kSaEntries = 8;
constexpr uint32_t kIcvBytes = 16;

// The IPv4 header's offset and the L4 protocol of an untagged frame; 0 when it is not IPv4.
size_t Ipv4At(const std::vector<uint8_t>& f, uint8_t* protocol) {
    if (f.size() < 34 || Be16(f, 12) != 0x0800) {
        return 0;
    }
    *protocol = f[23];
    return 14;
}

size_t L4At(const std::vector<uint8_t>& f, uint8_t want) {
    uint8_t protocol = 0;
    const size_t ip = Ipv4At(f, &protocol);
    if (ip == 0 || protocol != want) {
        return 0;
    }
    const size_t l4 = ip + (size_t)(f[ip] & 0x0F) * 4;
    return l4 + 12 <= f.size() ? l4 : 0;
}

// The CRC-32C over the SCTP packet with its CRC field zero, stored as the builder stores it.
uint32_t SctpCrcOf(std::vector<uint8_t> f, size_t sctp) {
    memset(f.data() + sctp + 8, 0, 4);
    return Crc32c(f.data() + sctp, f.size() - sctp);
}

// The CRC field as the wire carries it: the CRC's low byte first.
uint32_t StoredCrc(const uint8_t* field) {
    return (uint32_t)field[0] | (uint32_t)field[1] << 8 | (uint32_t)field[2] << 16 | (uint32_t)field[3] << 24;
}
// The same four bytes read as the engine's expected value reads them (most significant first).
uint32_t FieldAsRead(const uint8_t* field) {
    return (uint32_t)field[0] << 24 | (uint32_t)field[1] << 16 | (uint32_t)field[2] << 8 | field[3];
}

// What the adapter's segmentation offload fills in: the IPv4 header checksum and the TCP
// checksum (past an authentication header).
void InsertChecksums(std::vector<uint8_t>& f) {
    uint8_t protocol = 0;
    const size_t ip = Ipv4At(f, &protocol);
    if (ip == 0) {
        return;
    }
    const size_t ipLength = (size_t)(f[ip] & 0x0F) * 4;
    PutBe16(f, ip + 10, 0);
    PutBe16(f, ip + 10, OnesComplement(f.data() + ip, ipLength, 0));
    size_t l4 = ip + ipLength;
    if (protocol == 51 && l4 + 2 <= f.size()) {
        protocol = f[l4];
        l4 += ((size_t)f[l4 + 1] + 2) * 4;
    }
    const size_t end = std::min(f.size(), ip + Be16(f, ip + 2));
    if (protocol != 6 || l4 + 20 > end) {
        return;
    }
    uint32_t pseudo = 0;
    for (size_t i = 0; i < 8; i += 2) {
        pseudo += (uint32_t)(f[ip + 12 + i] << 8 | f[ip + 13 + i]);
    }
    pseudo += 6 + (uint32_t)(end - l4);
    PutBe16(f, l4 + 16, 0);
    PutBe16(f, l4 + 16, OnesComplement(f.data() + l4, end - l4, pseudo));
}

class OffloadWire : public DiagnosticsHost {
protected:
    void SetUp() override {
        DiagnosticsHost::SetUp();
        previousSteps_ = BrunSetPacketSteps(&BRUN_BUILDER_PACKET_STEPS);
        current_ = this;
        KorAdapter* adapter = _KorGetAdapterFromHandle(node_->AdapterHandle);
        adapter->OffloadCapabilities = 0xFFFFFFFF;
        KOR_ADAPTER_OPERATIONS& o = adapter->Operations;
        o.SetOffloadMode = [](KOR_ADAPTER_HANDLE, uint32_t, uint32_t) { return KOR_SUCCESS; };
        o.GetIpSecSaTableSize = [](KOR_ADAPTER_HANDLE) { return kSaEntries; };
        o.GetIpSecUsedSaCount = [](KOR_ADAPTER_HANDLE) { return kSaEntries; };
        o.ConfigureRsc = [](KOR_ADAPTER_HANDLE, uint32_t, uint32_t value) {
            current_->rscCalls_.push_back(value);
            if (value != 0 && current_->coalesce_) {
                current_->Coalesce();
            }
            return KOR_SUCCESS;
        };
        node_->Diagnostics.BrunFuncSetupSctpCrcOffload = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(CheckSctp);
        device_.onWire = [this](KOR_ADAPTER_HANDLE h, Frame& frame) { Offloads(h, frame); };
        p_.PacketSize = 256;
        p_.PacketVerifyPercentage = 100;
        p_.ConfirmEveryTransmit = true;
        p_.AcceptBroadcastPackets = true;
    }
    void TearDown() override {
        BrunSetPacketSteps(previousSteps_);
        current_ = nullptr;
        DiagnosticsHost::TearDown();
    }

    // What the adapter's offloads do to a frame on the wire.
    void Offloads(KOR_ADAPTER_HANDLE h, Frame& frame) {
        const uint32_t mode = KorGetOffloadMode(h);
        std::vector<uint8_t>& f = frame.bytes;
        if (const size_t sctp = L4At(f, 132); sctp != 0) {
            if (sctpInsert_) {
                const uint32_t crc = SctpCrcOf(f, sctp);
                for (int i = 0; i < 4; i++) {
                    f[sctp + 8 + i] = (uint8_t)(crc >> (8 * i));
                }
            }
            if (sctpCheck_ && SctpCrcOf(f, sctp) != StoredCrc(f.data() + sctp + 8)) {
                frame.descriptor[0] |= kDescriptorSctpCrcBad;
            }
        }
        if ((mode & BRUN_OFFLOAD_SEGMENTATION) != 0) {
            InsertChecksums(f);
        }
        if ((mode & BRUN_OFFLOAD_MACSEC) != 0 && macsecMarks_) {
            frame.status |= BRUN_RX_STATUS_MACSEC;
        }
        if ((mode & BRUN_OFFLOAD_IPSEC) != 0) {
            if (ipsecMarks_) {
                frame.status |= BRUN_RX_STATUS_IPSEC;
            }
            uint32_t entry[14] = {};
            (void)KorGetIpSecSaEntry(h, entry);
            ipsecModes_[entry[10]]++;
            if (entry[10] != 0 && f.size() >= kIcvBytes + icvShift_) {
                for (uint32_t i = 0; i < kIcvBytes; i++) {
                    f[f.size() - kIcvBytes - icvShift_ + i] ^= (uint8_t)(0x5A + i);
                }
            }
        }
    }

    // Coalescing: the segments of each flow waiting in the queue become one frame, the first
    // segment's headers and every segment's payload in order.
    void Coalesce() {
        std::vector<Frame> out;
        std::map<std::vector<uint8_t>, size_t> flows;
        for (Frame& frame : device_.rx) {
            std::vector<uint8_t>& f = frame.bytes;
            const size_t tcp = L4At(f, 6);
            if (tcp == 0) {
                out.push_back(frame);
                continue;
            }
            const size_t headers = tcp + (size_t)(f[tcp + 12] >> 4) * 4;
            const size_t end = std::min(f.size(), 14 + (size_t)Be16(f, 16));
            std::vector<uint8_t> key(f.begin() + 26, f.begin() + (long)tcp + 4);
            auto found = flows.find(key);
            if (found == flows.end()) {
                flows[key] = out.size();
                frame.bytes.resize(end);
                frame.descriptor[0] |= 1ull << 17;
                out.push_back(frame);
                continue;
            }
            Frame& merged = out[found->second];
            merged.bytes.insert(merged.bytes.end(), f.begin() + (long)headers, f.begin() + (long)end);
            const uint64_t count = ((merged.descriptor[0] >> 17) & 0xF) + 1;
            merged.descriptor[0] = (merged.descriptor[0] & ~(uint64_t)BRUN_RX_DESCRIPTOR_RSC_COUNT) | count << 17;
            const uint16_t total = (uint16_t)(merged.bytes.size() - 14);
            merged.bytes[16] = (uint8_t)(total >> 8);
            merged.bytes[17] = (uint8_t)total;
        }
        if (dropFromCoalesced_ && !out.empty() && out[0].bytes.size() > 300) {
            out[0].bytes[300] ^= 0xFF;
        }
        device_.rx.assign(out.begin(), out.end());
    }

    // The family's SCTP check: the inserted CRC against the engine's (transmit test), or the
    // adapter's CRC verdict against the pass (receive test).
    static KOR_STATUS CheckSctp(BRUN_ADAPTER_NODE*, uint64_t low, uint64_t, uint32_t expected, const uint8_t* packet,
                                uint32_t pass) {
        current_->sctpChecks_++;
        if (expected != 0) {
            std::vector<uint8_t> f(packet, packet + 256);
            const size_t sctp = L4At(f, 132);
            return sctp != 0 && FieldAsRead(packet + sctp + 8) == expected ? KOR_SUCCESS
                                                                           : BRUN_STATUS_PACKET_FAILED_VALIDATION;
        }
        const bool bad = (low & kDescriptorSctpCrcBad) != 0;
        return bad == (pass == 1) ? KOR_SUCCESS : BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }

    static inline OffloadWire* current_ = nullptr;
    const BRUN_PACKET_STEPS* previousSteps_ = nullptr;
    BRUN_TXRX_PARAMETERS p_ = {};
    volatile uint32_t stop_ = 0;
    bool sctpInsert_ = false;
    bool sctpCheck_ = true;
    bool macsecMarks_ = true;
    bool ipsecMarks_ = true;
    uint32_t icvShift_ = 0;
    bool coalesce_ = true;
    bool dropFromCoalesced_ = false;
    uint32_t sctpChecks_ = 0;
    std::map<uint32_t, uint32_t> ipsecModes_;
    std::vector<uint32_t> rscCalls_;
};

TEST_F(OffloadWire, SctpTransmitCrcComesBackAsTheEngineComputedIt) {
    sctpInsert_ = true;
    EXPECT_EQ(_BrunGenericTestSctpTxCrcOffload(node_, &p_, nullptr, &stop_), KOR_SUCCESS);
    EXPECT_EQ(sctpChecks_, 100u);
    EXPECT_EQ(p_.PacketFormat, 0xFF0C0001u);
    // The adapter leaves the field as it was sent (zero): the first frame fails.
    sctpInsert_ = false;
    sctpChecks_ = 0;
    EXPECT_EQ(_BrunGenericTestSctpTxCrcOffload(node_, &p_, nullptr, &stop_), BRUN_STATUS_PACKET_FAILED_VALIDATION);
    EXPECT_EQ(sctpChecks_, 1u);
}

TEST_F(OffloadWire, SctpReceiveCheckMustPassIntactFramesAndFlagBrokenOnes) {
    ASSERT_EQ(KorSetCurrentRxQueue(node_->AdapterHandle, 0), KOR_SUCCESS);
    EXPECT_EQ(_BrunGenericTestSctpRxCrcOffload(node_, &p_, nullptr, &stop_), KOR_SUCCESS);
    EXPECT_EQ(sctpChecks_, 200u) << "100 intact and 100 broken frames";
    // An adapter that never finds a bad CRC fails the first broken frame.
    sctpCheck_ = false;
    sctpChecks_ = 0;
    EXPECT_EQ(_BrunGenericTestSctpRxCrcOffload(node_, &p_, nullptr, &stop_), BRUN_STATUS_PACKET_FAILED_VALIDATION);
    EXPECT_EQ(sctpChecks_, 101u);
    // Without the family's check there is no verdict.
    node_->Diagnostics.BrunFuncSetupSctpCrcOffload = nullptr;
    EXPECT_EQ(_BrunGenericTestSctpRxCrcOffload(node_, &p_, nullptr, &stop_), KOR_NOT_IMPLEMENTED);
    EXPECT_EQ(_BrunGenericTestSctpRxCrcOffload(nullptr, &p_, nullptr, &stop_), (KOR_STATUS)1);
}

TEST_F(OffloadWire, SctpTestsRefuseWhenTheReceiveQueueCannotBeChosen) {
    _KorGetAdapterFromHandle(node_->AdapterHandle)->Operations.GetRxResourceAllocationAmount =
        [](KOR_ADAPTER_HANDLE, uint32_t*) { return KOR_NOT_IMPLEMENTED; };
    EXPECT_EQ(_BrunGenericTestSctpTxCrcOffload(node_, &p_, nullptr, &stop_), (KOR_STATUS)1);
    EXPECT_EQ(device_.framesSent, 0u);
}

TEST_F(OffloadWire, MacSecFramesMustComeBackMarkedAndUnchanged) {
    p_.PacketFormat = 0xFF060001;
    ASSERT_EQ(KorSetOffloadMode(node_->AdapterHandle, BRUN_OFFLOAD_UDP_CHECKSUM), KOR_SUCCESS);
    EXPECT_EQ(_BrunGenericTestMacSecOffload(node_, &p_, nullptr, &stop_), KOR_SUCCESS);
    EXPECT_EQ(device_.framesSent, 100u);
    EXPECT_EQ(KorGetOffloadMode(node_->AdapterHandle), BRUN_OFFLOAD_UDP_CHECKSUM) << "the mode found is put back";
    const struct {
        const char* what;
        bool marks;
        uint32_t corruptFrame;
    } cases[] = {{"no MacSec mark", false, 0}, {"a byte changed on the wire", true, 7}};
    for (const auto& c : cases) {
        macsecMarks_ = c.marks;
        device_.framesSent = 0;
        device_.corruptFrame = c.corruptFrame;
        device_.corruptByte = 60;
        EXPECT_EQ(_BrunGenericTestMacSecOffload(node_, &p_, nullptr, &stop_), BRUN_STATUS_PACKET_FAILED_VALIDATION)
            << c.what;
        EXPECT_EQ(device_.framesSent, c.corruptFrame != 0 ? c.corruptFrame : 1u) << c.what;
        device_.rx.clear();
    }
}

TEST_F(OffloadWire, IpSecFramesPassWithTheIntegrityValueTheAdapterWroteAndFailWhenMore) {
    p_.PacketFormat = 0xFF060001;
    p_.PacketSize = 512;
    EXPECT_EQ(_BrunGenericTestIpSecOffload(node_, &p_, nullptr, &stop_), KOR_SUCCESS);
    EXPECT_EQ(device_.framesSent, 1500u);
    EXPECT_EQ(ipsecModes_.size(), 3u) << "the associations' modes 0, 1 and 2 all ran";
    EXPECT_EQ(p_.EnableOffloads, 0) << "the offloads found are put back";
    // The adapter wrote its integrity value one byte before the frame's last 16: it changed
    // data the comparison covers.
    icvShift_ = 1;
    device_.framesSent = 0;
    EXPECT_EQ(_BrunGenericTestIpSecOffload(node_, &p_, nullptr, &stop_), BRUN_STATUS_PACKET_FAILED_VALIDATION);
    EXPECT_LT(device_.framesSent, 3u) << "the first frame of an association with an integrity value fails";
    device_.rx.clear();
    icvShift_ = 0;
    ipsecMarks_ = false;
    EXPECT_EQ(_BrunGenericTestIpSecOffload(node_, &p_, nullptr, &stop_), BRUN_STATUS_PACKET_FAILED_VALIDATION);
}

TEST_F(OffloadWire, IpSecWithSegmentationComparesEachFrameBesideItsIntegrityField) {
    p_.PacketFormat = 0xFF060001;
    p_.PacketSize = 512;
    EXPECT_EQ(_BrunGenericTestIpSecTsoOffload(node_, &p_, nullptr, &stop_), KOR_SUCCESS);
    EXPECT_EQ(device_.framesSent, 1500u);
    EXPECT_EQ(ipsecModes_.size(), 1u) << "every association of this test leaves the L4 bytes readable";
    EXPECT_EQ(ipsecModes_.count(0), 1u);
    // A frame changed after its headers fails; so does a frame not marked as processed.
    device_.framesSent = 0;
    device_.corruptFrame = 4;
    device_.corruptByte = 200;
    EXPECT_EQ(_BrunGenericTestIpSecTsoOffload(node_, &p_, nullptr, &stop_), BRUN_STATUS_PACKET_FAILED_VALIDATION);
    EXPECT_EQ(device_.framesSent, 4u);
    device_.rx.clear();
    device_.corruptFrame = 0;
    ipsecMarks_ = false;
    EXPECT_EQ(_BrunGenericTestIpSecTsoOffload(node_, &p_, nullptr, &stop_), BRUN_STATUS_PACKET_FAILED_VALIDATION);
}

TEST_F(OffloadWire, RscCoalescedFramesMustEqualTheirSources) {
    p_.PacketSize = 1800;
    p_.PacketFormat = 0xFF060001;
    p_.EnableOffloads = 0x20000;
    EXPECT_EQ(_BrunGenericTestRscOffload(node_, &p_, nullptr, &stop_), KOR_SUCCESS);
    EXPECT_EQ(device_.framesSent, 9u) << "three flows of three 600-byte segments";
    ASSERT_EQ(rscCalls_.size(), 2u);
    EXPECT_EQ(rscCalls_[0], 5u);
    EXPECT_EQ(rscCalls_[1], 0u) << "coalescing is switched off at the end";
    const struct {
        const char* what;
        bool coalesce;
        bool corrupt;
        KOR_STATUS expected;
    } cases[] = {
        {"nothing coalesced", false, false, BRUN_STATUS_NO_RSC_PACKETS},
        {"a coalesced frame that differs from its source", true, true, BRUN_STATUS_PACKET_FAILED_VALIDATION},
    };
    for (const auto& c : cases) {
        coalesce_ = c.coalesce;
        dropFromCoalesced_ = c.corrupt;
        EXPECT_EQ(_BrunGenericTestRscOffload(node_, &p_, nullptr, &stop_), c.expected) << c.what;
        device_.rx.clear();
    }
    // Nothing waiting after the sends.
    coalesce_ = true;
    dropFromCoalesced_ = false;
    device_.dropFrame = 0;
    device_.onWire = [](KOR_ADAPTER_HANDLE, Frame& frame) { frame.bytes.clear(); };
    _KorGetAdapterFromHandle(node_->AdapterHandle)->Operations.GetReceiveResourceCountOnQueue =
        [](KOR_ADAPTER_HANDLE, uint32_t, uint32_t* count) {
            *count = 0;
            return KOR_SUCCESS;
        };
    EXPECT_EQ(_BrunGenericTestRscOffload(node_, &p_, nullptr, &stop_), BRUN_STATUS_PACKET_NOT_RECEIVED);
}

// On a transmitter that ends a frame only at bit 0 of the options word, each segment must
// still leave as a frame of its own, unconfirmed, whatever the caller's record asks.
TEST_F(OffloadWire, RscSegmentsLeaveAsWholeFramesOnAnEndOfFrameTransmitter) {
    device_.endOfFrameByOptions = true;
    p_.PacketSize = 1800;
    p_.PacketFormat = 0xFF060001;
    p_.EnableOffloads = 0x20000;
    EXPECT_EQ(_BrunGenericTestRscOffload(node_, &p_, nullptr, &stop_), KOR_SUCCESS);
    EXPECT_EQ(device_.framesSent, 9u);
    EXPECT_TRUE(device_.openFrame.empty());
    EXPECT_EQ(device_.confirmedSends, 0u);
    EXPECT_TRUE(p_.ConfirmEveryTransmit) << "the caller's setting is given back";
}

}  // namespace
