// The simulated MACs' IPsec cipher: AES-128 on the block cipher standard's published examples,
// GCM on the mode's published test cases, and ESP and AH frames protected and checked as the
// engines do it (a wrong key, a spoiled ICV or a changed byte fails; mutable IPv4 fields do not
// count for AH).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "wire/aes_gcm.h"
#include "wire/frame_checksums.h"
#include "wire/ipsec_frame.h"

namespace {

using namespace hostsim::wire;

// Two digits make one byte. An empty text gives an empty vector: the condition adds to i rather
// than subtracting from size(), which is unsigned and would wrap at 0. An odd last digit is
// dropped, and a pair that doesn't start with a hex digit makes std::stoul throw.
std::vector<uint8_t> Hex(const std::string& text) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back((uint8_t)std::stoul(text.substr(i, 2), nullptr, 16));
    }
    return out;
}

// The text must hold at least N bytes, since the copy takes N from the vector without looking at
// its size; bytes beyond N are ignored.
template <size_t N>
std::array<uint8_t, N> Array(const std::string& text) {
    const std::vector<uint8_t> bytes = Hex(text);
    std::array<uint8_t, N> out{};
    std::copy(bytes.begin(), bytes.begin() + (std::ptrdiff_t)N, out.begin());
    return out;
}

TEST(IpSecCipher, AesBlockMatchesTheStandardsExamples) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Case cases[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
        {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(aesEncryptBlock(Array<16>(c.key), Array<16>(c.plain)), Array<16>(c.cipher)) << c.key;
    }
}

TEST(IpSecCipher, GcmMatchesThePublishedTestCasesAndRefusesAChangedTag) {
    struct Case {
        std::string key, nonce, aad, plain, cipher, tag;
    };
    // 128 digits, so 64 bytes or four whole AES blocks. The last case cuts this to 120 digits, 60
    // bytes, which leaves a final block of 12 bytes and so covers a partial block, together with
    // 20 bytes of additional data.
    const char* plain64 =
        "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525"
        "b16aedf5aa0de657ba637b391aafd255";
    const char* cipher64 =
        "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e21d514b25466931c7d8f6a5aac84aa05"
        "1ba30b396a0aac973d58e091473f5985";
    const Case cases[] = {
        {"00000000000000000000000000000000", "000000000000000000000000", "", "", "",
         "58e2fccefa7e3061367f1d57a4e7455a"},
        {"00000000000000000000000000000000", "000000000000000000000000", "", "00000000000000000000000000000000",
         "0388dace60b6a392f328c2b971b2fe78", "ab6e47d42cec13bdf53a67b21257bddf"},
        {"feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888", "", plain64, cipher64,
         "4d5c2af327cd64a62cf35abd2ba6fab4"},
        {"feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888", "feedfacedeadbeeffeedfacedeadbeefabaddad2",
         std::string(plain64).substr(0, 120), std::string(cipher64).substr(0, 120),
         "5bc94fbc3221a5db94fae95ae7121a47"},
    };
    for (const Case& c : cases) {
        const AesKey key = Array<16>(c.key);
        const GcmNonce nonce = Array<12>(c.nonce);
        const std::vector<uint8_t> aad = Hex(c.aad);
        // The buffer is worked on in place: plaintext before gcmSeal, ciphertext after it,
        // plaintext again after a successful gcmOpen. The first case passes no data at all, so the
        // tag alone is compared there.
        std::vector<uint8_t> data = Hex(c.plain);
        const AesBlock tag = gcmSeal(key, nonce, aad.data(), aad.size(), data.data(), data.size());
        EXPECT_EQ(data, Hex(c.cipher)) << c.tag;
        EXPECT_EQ(tag, Array<16>(c.tag));
        AesBlock spoiled = tag;
        // One bit in the last byte, so a comparison that stops short of the full 16 bytes would
        // let this tag through.
        spoiled[15] ^= 1;
        EXPECT_FALSE(gcmOpen(key, nonce, aad.data(), aad.size(), data.data(), data.size(), spoiled.data()));
        EXPECT_EQ(data, Hex(c.cipher)) << "a refused frame stays as it was";
        // Runs on the same buffer as the refused call, so it can succeed only if that call left
        // the ciphertext alone.
        EXPECT_TRUE(gcmOpen(key, nonce, aad.data(), aad.size(), data.data(), data.size(), tag.data()));
        EXPECT_EQ(data, Hex(c.plain));
    }
}

// An Ethernet/IPv4 frame to 10.0.0.9 whose protocol is ESP (SPI 0x1234, sequence 5, IV) or AH,
// with a TCP-like payload and room for the ICV.
std::vector<uint8_t> SecureFrame(bool esp) {
    std::vector<uint8_t> f(14, 0);
    // Bytes 12 and 13 are the EtherType, 0x0800 for IPv4; the MAC addresses stay zero.
    f[12] = 0x08;
    // ESP: SPI 4, sequence 4, IV 8. AH: 12 fixed bytes, IV 8, ICV 16. The ESP ICV follows the
    // payload instead, hence the extra 16 in the total: 20 + 16 + 40 + 16 = 92 for ESP, 20 + 36 +
    // 40 = 96 for AH.
    const size_t security = esp ? 16 : 36;
    const size_t payload = 40;
    const size_t total = 20 + security + payload + (esp ? 16 : 0);
    const uint8_t ip[20] = {0x45, 0, (uint8_t)(total >> 8), (uint8_t)total, 0, 1, 0, 0, 64, (uint8_t)(esp ? 50 : 51),
                            0, 0, 192, 68, 0, 1, 10, 0, 0, 9};
    f.insert(f.end(), ip, ip + 20);
    std::vector<uint8_t> s(security, 0);
    // AH puts next header, length and a reserved field before its SPI. From the SPI on, both
    // headers run alike: SPI, sequence number, IV.
    const size_t spiAt = esp ? 0 : 4;
    s[spiAt + 2] = 0x12;
    s[spiAt + 3] = 0x34;
    s[spiAt + 7] = 5;
    for (size_t i = 0; i < 8; ++i) {
        s[spiAt + 8 + i] = (uint8_t)(0xA0 + i);  // IV
    }
    if (!esp) {
        // Next header: TCP.
        s[0] = 6;
        // AH counts its length in 32-bit words less 2: 36 / 4 - 2 = 7.
        s[1] = 7;
    }
    f.insert(f.end(), s.begin(), s.end());
    for (size_t i = 0; i < payload; ++i) {
        f.push_back((uint8_t)i);
    }
    if (esp) {
        f.insert(f.end(), 16, 0);
    }
    f.insert(f.end(), 6, 0xEE);  // bytes after the datagram (padding up to the frame's size)
    return f;
}

TEST(IpSecCipher, FramesComeBackOnlyUnderTheirOwnAssociation) {
    IpSecAssociation sa;
    sa.key = Array<16>("000102030405060708090a0b0c0d0e0f");
    sa.salt = {1, 2, 3, 4};
    struct Case {
        IpSecProtocol protocol;
        bool esp;
        bool payloadHidden;
    };
    const Case cases[] = {{IpSecProtocol::EspEncrypt, true, true},
                          {IpSecProtocol::EspAuthenticate, true, false},
                          {IpSecProtocol::Ah, false, false}};
    for (const Case& c : cases) {
        // Key and salt stay the same for all three cases; the protocol alone decides what is
        // encrypted and where the ICV goes.
        sa.protocol = c.protocol;
        const std::vector<uint8_t> plain = SecureFrame(c.esp);
        IpSecHeader h;
        ASSERT_TRUE(findIpSecHeader(plain, &h));
        EXPECT_EQ(h.spi, 0x1234u);
        EXPECT_EQ(h.destination, 0x0A000009u);
        std::vector<uint8_t> wire = plain;
        ASSERT_TRUE(protectIpSec(wire, sa));
        // The header starts at 14 + 20 = 34, so the payload is at 50 for ESP and at 70 for AH.
        const size_t payloadAt = h.security + (c.esp ? 16 : 36);
        EXPECT_EQ(std::equal(plain.begin() + (std::ptrdiff_t)payloadAt, plain.begin() + (std::ptrdiff_t)payloadAt + 40,
                             wire.begin() + (std::ptrdiff_t)payloadAt),
                  !c.payloadHidden);
        EXPECT_NE(wire, plain) << "the ICV is written";
        EXPECT_TRUE(std::equal(wire.end() - 6, wire.end(), plain.end() - 6)) << "nothing past the datagram";

        IpSecAssociation other = sa;
        other.key[0] ^= 0x80;
        std::vector<uint8_t> copy = wire;
        EXPECT_FALSE(checkIpSec(copy, other)) << "a wrong key";
        // A refused check must not leave a half-decrypted frame. The next step relies on this too:
        // it changes one byte of the same copy without restoring it first.
        EXPECT_EQ(copy, wire);
        copy[payloadAt + 3] ^= 1;
        EXPECT_FALSE(checkIpSec(copy, sa)) << "a changed payload byte";
        copy = wire;
        // The datagram's last byte belongs to the ICV for ESP, but to the payload for AH. AH
        // therefore starts again from the wire frame and spoils the first ICV byte, 20 bytes into
        // its header.
        copy[h.end - 1] ^= 1;
        if (!c.esp) {
            copy = wire;
            copy[h.security + 20] ^= 1;
        }
        EXPECT_FALSE(checkIpSec(copy, sa)) << "a spoiled ICV";
        IpSecAssociation wrongProtocol = sa;
        wrongProtocol.protocol = c.esp ? IpSecProtocol::Ah : IpSecProtocol::EspEncrypt;
        copy = wire;
        EXPECT_FALSE(checkIpSec(copy, wrongProtocol));

        copy = wire;
        copy[h.ip + 8] = 1;  // the time to live changed on the way: no form covers it
        EXPECT_TRUE(checkIpSec(copy, sa));
        copy = wire;
        copy[h.ip + 12] ^= 1;  // the source address: AH covers it, ESP does not
        EXPECT_EQ(checkIpSec(copy, sa), c.esp);
        copy = wire;
        // A passed check also decrypts in place. Afterwards the frame must equal the plain one,
        // padding included, except for the ICV, which keeps its wire value instead of going back
        // to zeros.
        ASSERT_TRUE(checkIpSec(copy, sa));
        const size_t icvAt = c.esp ? h.end - 16 : h.security + 20;
        for (size_t i = 0; i < copy.size(); ++i) {
            const bool inIcv = i >= icvAt && i < icvAt + 16;
            EXPECT_EQ(copy[i], inIcv ? wire[i] : plain[i]) << "byte " << i;
        }
    }
    std::vector<uint8_t> plainTcp = SecureFrame(true);
    // Byte 9 of the IP header is the protocol; 6 is TCP.
    plainTcp[14 + 9] = 6;
    EXPECT_FALSE(protectIpSec(plainTcp, sa)) << "no IPsec header";
}

TEST(IpSecCipher, EachSegmentOfACutFrameGetsItsOwnSequenceNumberAndIv) {
    // The IV's low bytes are A6 A7 here, so adding 0x5A carries into the byte before them.
    struct Case {
        bool esp;
        uint32_t index;
        uint8_t sequence;           // the low byte of the sequence number (5 in the frame)
        std::array<uint8_t, 8> iv;  // the IV A0..A7 plus the index, big-endian
    };
    // The sequence number grows by the index as the IV does: 5 + 0x5A = 0x5F. In the IV, 0xA7 +
    // 0x5A = 0x101 leaves 01 and turns A6 into A7.
    const Case cases[] = {
        {true, 0, 5, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}},
        {true, 3, 8, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xAA}},
        {false, 1, 6, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA8}},
        {false, 0x5A, 0x5F, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA7, 0x01}},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> plain = SecureFrame(c.esp);
        std::vector<uint8_t> segment = plain;
        ASSERT_TRUE(advanceIpSecSegment(segment, c.index));
        IpSecHeader h;
        ASSERT_TRUE(findIpSecHeader(segment, &h));
        const size_t sequenceAt = h.security + (c.esp ? 4 : 8);
        // Goes through the whole frame, so a change outside the sequence number's low byte and the
        // IV fails, the ICV and the number's upper three bytes included.
        for (size_t i = 0; i < segment.size(); ++i) {
            uint8_t expected = plain[i];
            if (i == sequenceAt + 3) {
                expected = c.sequence;
            } else if (i >= sequenceAt + 4 && i < sequenceAt + 12) {
                expected = c.iv[i - sequenceAt - 4];
            }
            EXPECT_EQ(segment[i], expected) << (c.esp ? "ESP" : "AH") << " segment " << c.index << ", byte " << i;
        }
    }
    std::vector<uint8_t> plainTcp = SecureFrame(true);
    plainTcp[14 + 9] = 6;
    const std::vector<uint8_t> before = plainTcp;
    EXPECT_FALSE(advanceIpSecSegment(plainTcp, 2)) << "no IPsec header";
    // A refused frame is left untouched.
    EXPECT_EQ(plainTcp, before);
}

TEST(IpSecCipher, ATcpHeaderBehindAnIpSecHeaderIsFoundWhereTheContextPlacesIt) {
    // The AH frame's payload (40 bytes behind the 36-byte AH header) taken as a TCP header and data.
    const size_t tcpAt = 14 + 20 + 36;
    struct Case {
        const char* what;
        size_t offset;
        uint8_t protocol;  // the IP header's
        bool fragment;
        size_t l4Offset;  // 0: none found
    };
    // The ESP case reuses the AH-shaped frame with another protocol number, as the position comes
    // from the offset passed in. Offset 24 lies before the IP header's end at 34. Offset 91 leaves
    // 110 - 91 = 19 bytes, one short of the smallest TCP header.
    const Case cases[] = {
        {"behind AH", tcpAt, 51, false, tcpAt},
        {"behind ESP", tcpAt, 50, false, tcpAt},
        {"inside the IP header", 14 + 10, 51, false, 0},
        {"too close to the datagram's end", tcpAt + 21, 51, false, 0},
        {"a fragment", tcpAt, 51, true, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> f = SecureFrame(false);
        f[14 + 9] = c.protocol;
        if (c.fragment) {
            // The low byte of the fragment offset, counted in units of 8 bytes: 16 * 8 = 128, so
            // this datagram would not carry the start of the payload.
            f[14 + 7] = 0x10;
        }
        const FrameLayout l = tcpLayoutBehindIpSec(f.data(), f.size(), c.offset);
        EXPECT_EQ(l.l4Offset, c.l4Offset) << c.what;
        if (c.l4Offset != 0) {
            EXPECT_EQ(l.protocol, kProtocolTcp) << c.what;
            EXPECT_EQ(l.l4Length, 40u) << c.what << ": up to the datagram's end, not the frame's";
        }
    }
    // A plain TCP frame keeps its own layout whatever the offset says.
    std::vector<uint8_t> plainTcp = SecureFrame(false);
    plainTcp[14 + 9] = kProtocolTcp;
    const FrameLayout own = layoutOf(plainTcp.data(), plainTcp.size());
    // Here tcpAt would point 36 bytes past the real TCP header, so an offset wrongly obeyed shows
    // up as 70 instead of 34.
    const FrameLayout l = tcpLayoutBehindIpSec(plainTcp.data(), plainTcp.size(), tcpAt);
    EXPECT_EQ(l.l4Offset, own.l4Offset);
    EXPECT_EQ(l.l4Length, own.l4Length);
    EXPECT_EQ(l.l4Offset, 14u + 20u);
}

}  // namespace
