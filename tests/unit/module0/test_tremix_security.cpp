// LinkSec and IPsec on the gigabit adapters that have the engines: the caller's keys are
// required, the engine's registers take the adapter's record, frames on the wire are protected
// and come back plain to a receiver with the key (and not to one with another key), and gqn's
// IPsec tables take the adapter's security associations.
#include <gtest/gtest.h>

#include <cstddef>

#include "kor_linksec.h"
#include "kor_ops_logic.h"
#include "private/tremix_i_security.h"
#include "test_tremix_txrx_fixture.h"
#include "wire/wire_port.h"

namespace {

using namespace tremixtest;

constexpr uint16_t kGqn = 0x10C9;
constexpr uint32_t kModeLinkSec = 0x4000;
constexpr uint32_t kModeIpSec = 0x8000;
constexpr uint32_t kConfirmTries = 500;
constexpr uint32_t kStatusLinkSecGood = 0x1000;
// Covers bits 12 to 19 of the receive status word. Comparing this whole range with
// kStatusLinkSecGood also shows that no other security bit is set.
constexpr uint32_t kStatusSecurityBits = 0xFF000;

using Key = std::array<uint8_t, 16>;
// Byte i is seed + 17 * i, cut to 8 bits, which gives 16 different bytes within a key. Different
// seeds give different keys, so a swapped or misplaced key shows up.
Key MakeKey(uint8_t seed) {
    Key k{};
    for (size_t i = 0; i < k.size(); ++i) {
        k[i] = (uint8_t)(seed + 17 * i);
    }
    return k;
}
// Returns word i of the key as the host loads it from memory. On a little-endian host seed 3
// starts with bytes 03 14 25 36, so word 0 is 0x36251403. The index must stay below 4.
uint32_t KeyWord(const Key& k, size_t i) {
    uint32_t w = 0;
    memcpy(&w, k.data() + 4 * i, 4);
    return w;
}

// The length must be at least 14, since the header is written without a check. The broadcast
// destination lets any receiver take the frame, and 0x88B5 is an EtherType set aside for local
// experiments. The payload depends on seed and position, so shifted bytes are noticed.
std::vector<uint8_t> BroadcastFrame(size_t length, uint8_t seed) {
    std::vector<uint8_t> frame(length);
    memset(frame.data(), 0xFF, 6);
    const uint8_t source[6] = {0x02, 0x00, 0x18, 0x00, 0x00, 0x07};
    memcpy(frame.data() + 6, source, 6);
    frame[12] = 0x88;
    frame[13] = 0xB5;
    for (size_t i = 14; i < length; ++i) {
        frame[i] = (uint8_t)(seed * 13 + i);
    }
    return frame;
}

class TremixSecurity : public TremixTraffic {
protected:
    // Two gqn adapters joined by a cable, both with advanced rings and their units on.
    void CabledPair(KOR_ADAPTER_HANDLE* a, KOR_ADAPTER_HANDLE* b) {
        ASSERT_NO_FATAL_FAILURE(OpenTraffic({kGqn, kGqn}, a));
        ASSERT_EQ(Open(kTrafficFlags, b, Location(kBus + 1)), KOR_SUCCESS);
        // The cable is tied to fixed PCI locations, so these must be the places of the two
        // adapters opened just above.
        hostsim::wire::connectPorts(host(), *hostsim::PciLocation::parse("0000:18:00.0"),
                                    *hostsim::PciLocation::parse("0000:19:00.0"), 3);
        for (KOR_ADAPTER_HANDLE h : {*a, *b}) {
            // Both descriptor types are chosen before the link is brought up for traffic, on the
            // sender and the receiver alike.
            ASSERT_EQ(KorSetTxDescriptorType(h, 1), KOR_SUCCESS);
            ASSERT_EQ(KorSetRxDescriptorType(h, 1), KOR_SUCCESS);
            ASSERT_NO_FATAL_FAILURE(LinkForTraffic(h, KOR_TREMIX_LOOPBACK_AS_IS, 0xFFFFFFFF));
        }
    }
    void Send(KOR_ADAPTER_HANDLE from, const std::vector<uint8_t>& frame) {
        // Waits until the transmit is confirmed, so a Receive on the other adapter may follow
        // directly. The cast drops const because the call takes a plain pointer.
        ASSERT_EQ(KorTransmitDataAndConfirmOnQueue(from, 0, (void*)frame.data(), (uint32_t)frame.size(), kConfirmTries,
                                                   nullptr),
                  KOR_SUCCESS);
    }
};

TEST_F(TremixSecurity, LinkSecIsRefusedWithoutTheCallersKeysAndThenProgrammedFromTheRecord) {
    KOR_ADAPTER_HANDLE h = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartTraffic(kGqn, &h));
    // No key is built in: the engine is not switched on and nothing is written.
    EXPECT_EQ(KorSetOffloadMode(h, kModeLinkSec), KOR_CONFIGURATION_FAILED);
    EXPECT_EQ(KorGetOffloadMode(h), 0u);
    EXPECT_EQ(Reg(h, 0xB004), 0u);
    EXPECT_EQ(Reg(h, 0xB020), 0u);
    // A missing transmit key alone is enough for the call to be refused.
    EXPECT_EQ(KorSetLinkSecKeys(h, nullptr, MakeKey(1).data()), 1u);

    // The two seeds differ, so keys written to the wrong direction's registers would fail the loop
    // below.
    const Key tx = MakeKey(3);
    const Key rx = MakeKey(9);
    ASSERT_EQ(KorSetLinkSecKeys(h, tx.data(), rx.data()), KOR_SUCCESS);
    ASSERT_EQ(KorSetOffloadMode(h, kModeLinkSec), KOR_SUCCESS);
    // The parts add up to 0xFFFFFF22.
    EXPECT_EQ(Reg(h, 0xB004), 0xFFFFFFu << 8 | 0x20 | 2) << "threshold, protection, encrypting mode";
    EXPECT_EQ(Reg(h, 0xB010) & 0x18, 0x8u) << "association 0";
    EXPECT_EQ(Reg(h, 0xB018), 0x01000000u) << "packet number 1, byte-swapped";
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Reg(h, 0xB020 + 4 * i), KeyWord(tx, i)) << i;
        EXPECT_EQ(Reg(h, 0xB350 + 4 * i), KeyWord(rx, i)) << i;
    }
    // The expected bits come to 0xB8; the mask leaves out the two lowest bits.
    EXPECT_EQ(Reg(h, 0xB304) & 0xFC, 0x30u | 2u << 2 | 0x80) << "strict validation, receive flag";
    uint8_t mac[6] = {};
    ASSERT_EQ(KorReadAdapterMacAddress(h, mac), KOR_SUCCESS);
    EXPECT_EQ(Reg(h, 0xB008), (uint32_t)mac[0] | mac[1] << 8 | mac[2] << 16 | (uint32_t)mac[3] << 24);
    EXPECT_EQ(Reg(h, 0xB3D0), Reg(h, 0xB008)) << "the receive SCI is the adapter's address";
    EXPECT_EQ(Reg(h, 0xB310), 4u);
    EXPECT_EQ(Reg(h, 0xB330), 0x1000000u);
}

// Calls the set-up function directly. Its second argument installs the defaults and its third
// switches the engine on or off.
TEST_F(TremixSecurity, LinkSecOnTwiceProgramsOnceAndOffThenOnProgramsAgain) {
    KOR_ADAPTER_HANDLE h = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartTraffic(kGqn, &h));
    ASSERT_EQ(KorSetLinkSecKeys(h, MakeKey(1).data(), MakeKey(2).data()), KOR_SUCCESS);
    ASSERT_EQ(_KorTremixSetupLinkSec(h, false, true), KOR_SUCCESS);
    // Plants a marker in the first transmit key register. If the second switch-on programmed the
    // record again, the key would overwrite it.
    SetReg(h, 0xB020, 0x5555);
    ASSERT_EQ(_KorTremixSetupLinkSec(h, false, true), KOR_SUCCESS);
    EXPECT_EQ(Reg(h, 0xB020), 0x5555u) << "the record was programmed already";
    ASSERT_EQ(_KorTremixSetupLinkSec(h, false, false), KOR_SUCCESS);
    // Off clears the two mode bits on the transmit side and the validation bits on the receive
    // side.
    EXPECT_EQ(Reg(h, 0xB004) & 0x3, 0u);
    EXPECT_EQ(Reg(h, 0xB304) & 0xC, 0u);
    ASSERT_EQ(_KorTremixSetupLinkSec(h, false, true), KOR_SUCCESS);
    EXPECT_EQ(Reg(h, 0xB004), 0xFFFFFFu << 8 | 0x22) << "on again is on, with the same threshold";
    // The marker is gone, which shows that off followed by on does write the keys again.
    EXPECT_EQ(Reg(h, 0xB020), KeyWord(MakeKey(1), 0));
    // Defaults installed again keep the caller's keys.
    ASSERT_EQ(_KorTremixSetupLinkSec(h, true, true), KOR_SUCCESS);
    KOR_LINKSEC_CONFIGURATION c = {};
    ASSERT_EQ(KorGetLinkSecConfiguration(h, &c), KOR_SUCCESS);
    EXPECT_EQ(c.KeysSupplied, 1);
    EXPECT_EQ(memcmp(c.ReceiveKey, MakeKey(2).data(), 16), 0);
}

TEST_F(TremixSecurity, AProtectedFrameDiffersOnTheWireAndOnlyTheRightKeyGivesItBack) {
    KOR_ADAPTER_HANDLE a = nullptr;
    KOR_ADAPTER_HANDLE b = nullptr;
    ASSERT_NO_FATAL_FAILURE(CabledPair(&a, &b));
    const Key key = MakeKey(5);
    // Only the first key matters here, since this adapter just sends; the receiver needs the same
    // 16 bytes as its receive key.
    ASSERT_EQ(KorSetLinkSecKeys(a, key.data(), MakeKey(6).data()), KOR_SUCCESS);
    ASSERT_EQ(KorSetOffloadMode(a, kModeLinkSec), KOR_SUCCESS);
    const std::vector<uint8_t> frame = BroadcastFrame(200, 4);

    // A receiver without LinkSec sees the frame as the wire carries it.
    ASSERT_NO_FATAL_FAILURE(Send(a, frame));
    Received r = Receive(b);
    ASSERT_EQ(r.status, KOR_SUCCESS);
    // 200 bytes become 232: a 16-byte tag after the addresses and a 16-byte check value at the
    // end.
    ASSERT_EQ(r.bytes.size(), frame.size() + 32) << "the tag and the check value";
    EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + 12, r.bytes.begin())) << "the addresses stay";
    EXPECT_EQ(r.bytes[12], 0x88);
    // Together with the byte before it this is 0x88E5, the MACsec EtherType, in place of the
    // frame's own 0x88B5.
    EXPECT_EQ(r.bytes[13], 0xE5);
    EXPECT_EQ(r.bytes[14] & 0x0C, 0x0C) << "encrypted";
    // The protected data starts at byte 28, after 12 address bytes and the 16-byte tag.
    EXPECT_FALSE(std::equal(frame.begin() + 12, frame.end(), r.bytes.begin() + 28)) << "not the plain text";
    EXPECT_EQ(r.word & kStatusSecurityBits, 0u);

    struct Case {
        const char* name;
        uint8_t receiveKeySeed;
        bool delivered;
    };
    const Case cases[] = {{"the sender's key", 5, true}, {"another key", 7, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Switching on an engine that is already on does not program it again, so it goes off
        // first; otherwise the second case would still run with the first case's key.
        ASSERT_EQ(KorSetOffloadMode(b, 0), KOR_SUCCESS);
        // The first key is a filler: both have to be supplied, but this adapter sends nothing.
        ASSERT_EQ(KorSetLinkSecKeys(b, MakeKey(8).data(), MakeKey(c.receiveKeySeed).data()), KOR_SUCCESS);
        ASSERT_EQ(KorSetOffloadMode(b, kModeLinkSec), KOR_SUCCESS);
        ASSERT_NO_FATAL_FAILURE(Send(a, frame));
        r = Receive(b);
        if (!c.delivered) {
            EXPECT_EQ(r.status, KOR_RESOURCE_UNAVAILABLE) << "strict validation drops what fails the check";
            continue;
        }
        ASSERT_EQ(r.status, KOR_SUCCESS);
        // Equality of the whole vector shows that the tag and the check value were removed as well
        // as the data decrypted.
        EXPECT_EQ(r.bytes, frame);
        EXPECT_EQ(r.word & kStatusSecurityBits, kStatusLinkSecGood);
    }
}

// The adapter's SA table: 56-byte entries of the access layer's layout.
struct SaEntry {
    uint32_t key[4];
    uint32_t salt;
    uint32_t address[4];
    uint32_t spi;
    uint32_t mode;
    uint32_t sequence;
    uint32_t tcpSequence;
    uint8_t remove;
    uint8_t ipv6;
    // Fills the entry up to 56 bytes: 13 words take 52, the two flags 2 more.
    uint8_t pad[2];
};
// Ties the layout to the access layer's constants, so a change there stops the build instead of
// filling the wrong fields. Here spi is word 9 and remove is byte 52.
static_assert(offsetof(SaEntry, spi) == 4 * KOR_IPSEC_SA_WORD_SPI && offsetof(SaEntry, remove) == KOR_IPSEC_SA_BYTE_ACTION,
              "the test's entries are the access layer's");
static_assert(sizeof(SaEntry) == 56, "an SA entry is 56 bytes");

// Derives each field from n, so entries cannot be confused with each other. For n = 1 the spi is
// 0x101 and key word 0 is 0x22446688. With n = 0 the entry is still not all zero, which matters
// because a zero entry counts as empty.
SaEntry MakeSa(uint32_t n, uint32_t mode) {
    SaEntry e = {};
    e.address[0] = 0x0A000000 + n;
    e.address[3] = n;
    e.spi = 0x100 + n;
    for (uint32_t i = 0; i < 4; ++i) {
        e.key[i] = 0x11223344u * (n + 1) + i;
    }
    e.salt = 0xA0B0C0D0u + n;
    e.mode = mode;
    return e;
}

class TremixIpSec : public TremixSecurity {
protected:
    void Load(KOR_ADAPTER_HANDLE h, std::vector<SaEntry> entries) {
        // The vector is passed by value so it can grow to the adapter's full table size; resize
        // fills the added entries with zeros, so the whole table has defined contents.
        entries.resize(KorGetIpSecSaTableSize(h));
        KOR_IPSEC_SA_DESCRIPTOR d = {};
        d.Table = entries.data();
        d.Count = 1;
        d.Flag0 = 1;
        d.Flag1 = 1;
        ASSERT_EQ(KorIpSecLoadSaTable(h, &d), KOR_SUCCESS);
    }
    // The receive entry `j` as the table gives it back.
    SaEntry RxEntry(KOR_ADAPTER_HANDLE h, uint32_t j, uint32_t* flags) {
        // Writing the index with bit 31 set asks for a read of that entry, after which the data
        // registers show it. This must come before the reads below.
        SetReg(h, 0xB400, j | 0x80000000);
        SaEntry e = {};
        e.spi = Reg(h, 0xB404);
        e.salt = Reg(h, 0xB40C);
        for (uint32_t i = 0; i < 4; ++i) {
            e.address[i] = Reg(h, 0xB410 + 4 * i);
            e.key[i] = Reg(h, 0xB420 + 4 * i);
        }
        *flags = Reg(h, 0xB408);
        // Takes the read request back, so the command register is idle before the next use.
        SetReg(h, 0xB400, 0);
        return e;
    }
};

TEST_F(TremixIpSec, TheAssociationsReachBothTablesAndADeletionInvalidatesItsReceiveEntry) {
    KOR_ADAPTER_HANDLE h = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartTraffic(kGqn, &h));
    // One association for each mode, 0 to 2, of which 2 is the encrypting one.
    const std::vector<SaEntry> sas = {MakeSa(0, 0), MakeSa(1, 1), MakeSa(2, 2)};
    ASSERT_NO_FATAL_FAILURE(Load(h, sas));
    ASSERT_EQ(KorSetOffloadMode(h, kModeIpSec), KOR_SUCCESS);
    EXPECT_EQ(Reg(h, 0xB430) & 0x7, 0x3u) << "both engines, as the table's flags say";
    EXPECT_EQ(KorGetIpSecUsedSaCount(h), 3u);
    const uint32_t modeBits[] = {0x0, 0x4, 0xC};
    for (uint32_t n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        uint32_t flags = 0;
        const SaEntry e = RxEntry(h, n, &flags);
        EXPECT_EQ(e.spi, sas[n].spi);
        // Salt and key words arrive byte-swapped, spi and address as they are: salt 0xA0B0C0D0
        // reads back as 0xD0C0B0A0.
        EXPECT_EQ(e.salt, __builtin_bswap32(sas[n].salt));
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(e.address[i], sas[n].address[i]);
            EXPECT_EQ(e.key[i], __builtin_bswap32(sas[n].key[i]));
        }
        // Bit 30 marks the entry valid. Mode 1 gives 0x40000004, and mode 2 gives 0x4000001C, as
        // bit 4 for decryption joins its mode bits.
        EXPECT_EQ(flags & 0x4000001C, 0x40000000u | modeBits[n] | (sas[n].mode == 2 ? 0x10u : 0u))
            << "an encrypting association is decrypted";
        // Selects the transmit slot; the reads that follow refer to this index.
        SetReg(h, 0xB450, n);
        EXPECT_EQ(Reg(h, 0xB454), sas[n].spi) << "transmit slot";
        EXPECT_EQ(Reg(h, 0xB460), sas[n].address[0]);
    }

    // Association 1 marked for deletion (a new table: the engine is programmed again).
    std::vector<SaEntry> next = sas;
    next[1].remove = 1;
    ASSERT_NO_FATAL_FAILURE(Load(h, next));
    // The engine goes off and on again so that the new table is written to the registers.
    ASSERT_EQ(KorSetOffloadMode(h, 0), KOR_SUCCESS);
    ASSERT_EQ(KorSetOffloadMode(h, kModeIpSec), KOR_SUCCESS);
    uint32_t flags = 0;
    (void)RxEntry(h, 1, &flags);
    // Reads the flags alone: an invalid entry is recognised by bit 30.
    EXPECT_EQ(flags & 0x40000000, 0u) << "receive entry 1 is no longer valid";
    (void)RxEntry(h, 0, &flags);
    EXPECT_NE(flags & 0x40000000, 0u) << "the others stay";
    SetReg(h, 0xB450, 1);
    // The spi of the deleted association was 0x101, so zero shows that the slot was really
    // overwritten.
    EXPECT_EQ(Reg(h, 0xB454), 0u) << "transmit slot 1 cleared";
}

TEST_F(TremixIpSec, SetUpOutcomes) {
    struct Case {
        const char* name;
        bool emptyFirst;
        bool removeFirst;
        const char* knob;
        KOR_STATUS expected;
        uint32_t used;
    };
    const Case cases[] = {
        {"an empty first entry programs nothing", true, false, nullptr, KOR_SUCCESS, 0},
        {"a deletion without a receive entry", false, true, nullptr, 1, 0},
        {"a receive table that stays busy is reported", false, false, "ipsec_sa_busy", KOR_TIMEOUT_ERROR, 0},
    };
    // Each case starts its own adapter and finishes it at the end, so no table or count carries
    // over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KOR_ADAPTER_HANDLE h = nullptr;
        ASSERT_NO_FATAL_FAILURE(StartTraffic(kGqn, &h));
        if (c.knob != nullptr) {
            // Set after the start, so the fault strikes the IPsec set-up and not the bring-up.
            SetFault(c.knob, 1);
        }
        SaEntry first = c.emptyFirst ? SaEntry{} : MakeSa(0, 2);
        first.remove = c.removeFirst ? 1 : 0;
        // The second entry is a usable association in every case. A count of 0 in the first row
        // therefore shows that an empty entry ends the table, with nothing after it programmed.
        ASSERT_NO_FATAL_FAILURE(Load(h, {first, MakeSa(1, 2)}));
        EXPECT_EQ(KorSetOffloadMode(h, kModeIpSec), c.expected);
        if (c.knob != nullptr) {
            // Taken back before the adapter is finished, so the tear-down runs without the fault.
            SetFault(c.knob, 0);
        }
        EXPECT_EQ(KorGetIpSecUsedSaCount(h), c.used);
        Finish();
    }
}

TEST_F(TremixIpSec, IpSecIsGqnsOnlyAndRefusedBesideLinkSec) {
    KOR_ADAPTER_HANDLE h = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartTraffic(kGqn, &h));
    // With the keys in place, the refusal below cannot be the one for missing LinkSec keys.
    ASSERT_EQ(KorSetLinkSecKeys(h, MakeKey(1).data(), MakeKey(2).data()), KOR_SUCCESS);
    EXPECT_EQ(KorSetOffloadMode(h, kModeLinkSec | kModeIpSec), KOR_FEATURE_UNSUPPORTED_BY_ADAPTER);
    EXPECT_EQ(Reg(h, 0xB430) & 0x3, 0u) << "IPsec was not switched on";
    // Switching off an engine that was not on succeeds and is not an error.
    EXPECT_EQ(_KorTremixSetupIpSec(h, false, false), KOR_SUCCESS);
}

}  // namespace
