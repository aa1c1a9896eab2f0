// MAC security on a frame as the simulated MACs' LinkSec engines apply it: the standard's
// GCM-AES-128 integrity example gives the published bytes, encryption is the block cipher's
// counter mode under the SCI and packet number, the tag reads back as the independent
// dissector reads it, and the check refuses a wrong key or any changed byte while leaving the
// frame as it arrived.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dissector.h"
#include "wire/macsec_frame.h"

namespace {

using namespace hostsim::wire;

// Takes two digits at a time, so "D609" gives D6 and 09. The bound i + 1 keeps substr on whole
// pairs, and an odd last digit is dropped.
std::vector<uint8_t> Hex(const std::string& text) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back((uint8_t)std::stoul(text.substr(i, 2), nullptr, 16));
    }
    return out;
}

// The text must decode to at least N bytes, because the copy takes N without looking at the
// vector's size. Anything beyond N is ignored.
template <size_t N>
std::array<uint8_t, N> Array(const std::string& text) {
    const std::vector<uint8_t> bytes = Hex(text);
    std::array<uint8_t, N> out{};
    std::copy(bytes.begin(), bytes.begin() + (std::ptrdiff_t)N, out.begin());
    return out;
}

// The 54-byte example frame: addresses, then the secure data (EtherType 0x0800 and payload).
const char* kExampleAddresses = "D609B1F056637A0D46DF998D";
// These are 42 bytes, which the tag's short length later carries as 0x2A.
const char* kExampleData = "08000F101112131415161718191A1B1C1D1E1F202122232425262728292A2B2C2D2E2F30313233340001";
const char* kExampleKey = "AD7A2BD03EAC835A6F620FDCB506B345";

// includeSci keeps its default here, and both example tests rely on that default putting the SCI
// into the tag.
MacSecTransmit ExampleChannel(bool encrypt) {
    MacSecTransmit t;
    t.sci = Array<8>("12153524C0895E81");
    t.encrypt = encrypt;
    t.association = 2;
    t.packetNumber = 0xB2C28465;
    return t;
}

TEST(MacSecFrame, TheStandardsIntegrityExampleGivesThePublishedFrame) {
    const std::vector<uint8_t> plain = Hex(std::string(kExampleAddresses) + kExampleData);
    std::vector<uint8_t> frame = plain;
    ASSERT_TRUE(protectMacSec(frame, Array<16>(kExampleKey), ExampleChannel(false)));
    // The inserted 16 bytes are the EtherType 88E5, then 22 (SCI present 0x20 plus association 2),
    // 2A (42 bytes of secure data, stated because it is below 48), the packet number and the SCI.
    // The last 16 bytes are the ICV.
    EXPECT_EQ(frame, Hex(std::string(kExampleAddresses) + "88E5222AB2C2846512153524C0895E81" + kExampleData +
                         "F09478A9B09007D06F46E9B6A1DA25DD"));
    MacSecTag tag;
    // The check works in place: on success it strips tag and ICV, so the frame shrinks from 86
    // bytes back to 54, and the tag's fields come out through the pointer.
    ASSERT_TRUE(checkMacSec(frame, Array<16>(kExampleKey), &tag));
    EXPECT_EQ(frame, plain);
    EXPECT_EQ(tag.packetNumber, 0xB2C28465u);
    EXPECT_EQ(tag.association(), 2);
}

// Encrypted, the secure data is the counter mode of the block cipher under the nonce SCI and
// packet number, counting from 2 (block 1 masks the ICV).
TEST(MacSecFrame, EncryptionIsTheCounterModeOfTheSciAndPacketNumber) {
    const AesKey key = Array<16>(kExampleKey);
    const std::vector<uint8_t> plain = Hex(std::string(kExampleAddresses) + kExampleData);
    std::vector<uint8_t> frame = plain;
    ASSERT_TRUE(protectMacSec(frame, key, ExampleChannel(true)));
    ASSERT_EQ(frame.size(), plain.size() + kMacSecTagBytes + kMacSecIcvBytes);
    // Byte 14 follows the 12 address bytes and the tag's EtherType. 0x2E is 0x20 + 0x08 + 0x04 +
    // 2.
    EXPECT_EQ(frame[14], 0x2E) << "SC, E, C and association 2";
    const std::vector<uint8_t> nonce = Hex("12153524C0895E81B2C28465");
    // Starts at 12 because the addresses travel in the clear. The original EtherType is part of
    // the encrypted data.
    for (size_t i = 12; i < plain.size(); ++i) {
        AesBlock counter{};
        std::copy(nonce.begin(), nonce.end(), counter.begin());
        // The 12 nonce bytes fill the front of the block and the counter is its last four, of
        // which only the lowest is needed here: offsets 0 to 15 use block 2, 16 to 31 block 3, and
        // 32 to 41 block 4.
        counter[15] = (uint8_t)(2 + (i - 12) / 16);
        const AesBlock stream = aesEncryptBlock(key, counter);
        ASSERT_EQ(frame[i + kMacSecTagBytes], plain[i] ^ stream[(i - 12) % 16]) << "byte " << i;
    }
    ASSERT_TRUE(checkMacSec(frame, key));
    EXPECT_EQ(frame, plain);
}

// The length must be at least 14, since addresses and EtherType are written without a check. The
// payload pattern repeats only after 256 bytes, so data shifted by a tag's length does not compare
// equal by chance.
std::vector<uint8_t> PlainFrame(size_t length) {
    std::vector<uint8_t> f(length);
    const uint8_t addresses[12] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x18, 0x00, 0x00, 0x07};
    std::copy(addresses, addresses + 12, f.begin());
    f[12] = 0x88;
    f[13] = 0xB5;
    for (size_t i = 14; i < length; ++i) {
        f[i] = (uint8_t)(i * 7 + 3);
    }
    return f;
}

TEST(MacSecFrame, OnlyTheKeyAndTheUnchangedBytesGiveTheFrameBack) {
    const AesKey key = Array<16>("00CF3BA3E3CC6CC2887CA4115725F521");
    struct Case {
        const char* name;
        bool encrypt;
        bool includeSci;
        size_t length;
    };
    // The lengths fall on both sides of the 48-byte limit for the short length field: 200 leaves
    // 188 bytes of secure data and 40 leaves 28.
    const Case cases[] = {
        {"encrypted with the SCI", true, true, 200},
        {"integrity only with the SCI", false, true, 200},
        {"encrypted, SCI implied, short", true, false, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> plain = PlainFrame(c.length);
        MacSecTransmit t;
        // Built from the frame's own source address (offset 6) and port 1. The case without an SCI
        // in its tag depends on this, because the reader can then derive the SCI only from that
        // address.
        t.sci = macSecSci(plain.data() + 6, 1);
        t.encrypt = c.encrypt;
        t.includeSci = c.includeSci;
        t.association = 1;
        t.packetNumber = 77;
        std::vector<uint8_t> wire = plain;
        ASSERT_TRUE(protectMacSec(wire, key, t));
        const size_t tagBytes = c.includeSci ? kMacSecTagBytes : kMacSecShortTagBytes;
        ASSERT_EQ(wire.size(), plain.size() + tagBytes + kMacSecIcvBytes);
        EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 12, wire.begin())) << "the addresses stay";
        // Skips the tag to compare the secure data, which must be readable exactly when encryption
        // is off.
        const bool secureDataPlain = std::equal(plain.begin() + 12, plain.end(), wire.begin() + 12 + (long)tagBytes);
        EXPECT_EQ(secureDataPlain, !c.encrypt);
        MacSecTag tag;
        // Needs no key: the tag is in the clear even when the data is encrypted.
        ASSERT_TRUE(findMacSecTag(wire, &tag));
        EXPECT_EQ(tag.length, tagBytes);
        EXPECT_EQ(tag.sci, t.sci) << "carried or implied";
        // The field holds the length only below 48 bytes, so the 40-byte frame gives 28 and the
        // 200-byte frames give 0.
        EXPECT_EQ(tag.shortLength, c.length - 12 < 48 ? c.length - 12 : 0u);

        // A wrong key and a changed byte anywhere (address, tag, data, ICV) fail and leave the
        // frame as it arrived.
        std::vector<uint8_t> copy = wire;
        AesKey other = key;
        // One flipped bit is enough: the last key byte goes from 0x0F to 0x8F.
        other[15] ^= 0x80;
        EXPECT_FALSE(checkMacSec(copy, other));
        EXPECT_EQ(copy, wire);
        // Byte 3 lies in the destination address. Byte 19 is the low byte of the packet number
        // with either tag length, so 77 becomes 76. The third position is the sixth byte of secure
        // data, and the last one belongs to the ICV.
        for (size_t at : {size_t{3}, size_t{19}, 12 + tagBytes + 5, wire.size() - 1}) {
            copy = wire;
            copy[at] ^= 0x01;
            // The comparison must be against the altered frame, not against wire, to show that a
            // failed check writes nothing.
            const std::vector<uint8_t> changed = copy;
            EXPECT_FALSE(checkMacSec(copy, key)) << "byte " << at;
            EXPECT_EQ(copy, changed);
        }
        // The untouched frame still passes, so the refusals above come from the changes and not
        // from a frame that was bad to begin with.
        copy = wire;
        ASSERT_TRUE(checkMacSec(copy, key));
        EXPECT_EQ(copy, plain);
    }
    // One byte short of addresses plus EtherType, so there is nothing to protect and the frame
    // must keep its size.
    std::vector<uint8_t> runt(13, 0);
    EXPECT_FALSE(protectMacSec(runt, key, MacSecTransmit{}));
    EXPECT_EQ(runt.size(), 13u);
    EXPECT_FALSE(checkMacSec(runt, key)) << "no tag";
}

TEST(MacSecFrame, TheDissectorReadsTheTagAsWritten) {
    std::string why;
    // A missing dissector fails this test; it does not skip it.
    ASSERT_TRUE(dissector::Available(&why)) << why;
    const AesKey key = Array<16>("00CF3BA3E3CC6CC2887CA4115725F521");
    dissector::Request request;
    // The order matters: the encrypted frame goes in first, and the checks below tell the two
    // apart by index.
    for (bool encrypt : {true, false}) {
        std::vector<uint8_t> frame = PlainFrame(120);
        MacSecTransmit t;
        t.sci = Array<8>("0200180000070001");
        t.encrypt = encrypt;
        t.association = encrypt ? 3 : 0;
        // Four different bytes would expose a wrong byte order: 0x01020304 must read as 16909060.
        t.packetNumber = encrypt ? 0x01020304 : 9;
        ASSERT_TRUE(protectMacSec(frame, key, t));
        request.frames.push_back(frame);
    }
    request.fields = {"macsec.TCI.SC", "macsec.TCI.E",  "macsec.TCI.C",
                      "macsec.AN",     "macsec.SL",     "macsec.PN",
                      "macsec.SCI.system_identifier",   "macsec.SCI.port_identifier",
                      "macsec.ICV",    "macsec.etype"};
    std::vector<dissector::DissectedFrame> out;
    ASSERT_TRUE(dissector::Dissect(request, &out, &why)) << why;
    ASSERT_EQ(out.size(), 2u);
    for (size_t i = 0; i < out.size(); ++i) {
        SCOPED_TRACE(i);
        const dissector::DissectedFrame& d = out[i];
        // Relies on the dissector answering the frames in the order they were pushed.
        const bool encrypted = i == 0;
        EXPECT_FALSE(d.malformed);
        EXPECT_EQ(d.First("macsec.TCI.SC"), "1");
        EXPECT_EQ(d.First("macsec.TCI.E"), encrypted ? "1" : "0");
        EXPECT_EQ(d.First("macsec.TCI.C"), encrypted ? "1" : "0");
        EXPECT_EQ(d.First("macsec.AN"), encrypted ? "0x03" : "0x00");
        // Both frames carry 108 bytes of secure data, which is not below 48, so the short length
        // is 0.
        EXPECT_EQ(d.First("macsec.SL"), "0");
        EXPECT_EQ(d.First("macsec.PN"), encrypted ? "16909060" : "9");
        EXPECT_EQ(d.First("macsec.SCI.system_identifier"), "02:00:18:00:00:07");
        EXPECT_EQ(d.First("macsec.SCI.port_identifier"), "1");
        // The dissector shows the ICV of an encrypted frame and the EtherType of a plain one.
        EXPECT_EQ(d.First("macsec.ICV").size(), encrypted ? 2 * kMacSecIcvBytes : 0u) << d.First("macsec.ICV");
        EXPECT_EQ(d.First("macsec.etype"), encrypted ? "" : "0x88b5");
    }
}

}  // namespace
