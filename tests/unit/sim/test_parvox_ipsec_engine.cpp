// The simulated 10-gigabit MAC's IPsec engine on single frames: a frame protected under the
// transmit table's entry differs from its plain text on the wire, comes back plain under the
// matching receive association, and reports a failed check for a spoiled ICV or another key and
// an unknown association for another SPI or address.
#include <gtest/gtest.h>

#include <vector>

#include "model/parvox/parvox_ipsec.h"

namespace {

using namespace hostsim::parvox;

constexpr uint32_t kStore = 1u << 31;
constexpr uint32_t kSpi = 0x1234;
constexpr uint32_t kDestination = 0x0A000009;

// An Ethernet/IPv4/ESP frame to 10.0.0.9 under SPI 0x1234 with a 40-byte payload and room for
// the ICV.
std::vector<uint8_t> EspFrame() {
    std::vector<uint8_t> f = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0x08, 0x00};
    const uint8_t ip[20] = {0x45, 0, 0, 92, 0, 1, 0, 0, 64, 50, 0, 0, 192, 68, 0, 1, 10, 0, 0, 9};
    f.insert(f.end(), ip, ip + 20);
    const uint8_t esp[16] = {0, 0, 0x12, 0x34, 0, 0, 0, 1, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
    f.insert(f.end(), esp, esp + 16);
    for (int i = 0; i < 40; ++i) {
        f.push_back((uint8_t)(i * 3));
    }
    f.insert(f.end(), 16, 0);
    return f;
}

class ParvoxIpSecEngine : public ::testing::Test {
protected:
    ParvoxIpSecEngine() : tables_([this](const char* knob) { return std::string(knob) == knob_; }) {}
    void Write(uint32_t offset, uint32_t value) { ASSERT_TRUE(tables_.write(offset, value)); }
    // Transmit entry 3 and one receive association (IP entry 0, SPI entry 5), both encrypting.
    void Program(uint32_t receiveKeyWord) {
        for (uint32_t i = 0; i < 4; ++i) {
            Write(kIpSecTxKey + 4 * i, 0x01020304u * (i + 1));
        }
        Write(kIpSecTxSalt, 0xCAFE0001);
        Write(kIpSecTxIndex, 3u << 3 | kStore | 1);
        Write(kIpSecRxAddress + 12, __builtin_bswap32(kDestination));
        Write(kIpSecRxIndex, 0u << 3 | 2 | kStore | 1);
        Write(kIpSecRxSpi, __builtin_bswap32(kSpi));
        Write(kIpSecRxIpIndex, 0);
        Write(kIpSecRxIndex, 5u << 3 | 4 | kStore | 1);
        for (uint32_t i = 0; i < 4; ++i) {
            Write(kIpSecRxKey + 4 * i, i == 0 ? receiveKeyWord : 0x01020304u * (i + 1));
        }
        Write(kIpSecRxSalt, 0xCAFE0001);
        Write(kIpSecRxMode, 1 | 3u << 2);
        Write(kIpSecRxIndex, 5u << 3 | 6 | kStore | 1);
    }
    IpSecTables::Received RoundTrip(std::vector<uint8_t>& f) {
        tables_.transmit(f, kIpSecTxDescriptorBit, 3, kIpSecContextEsp | kIpSecContextEncrypt);
        return tables_.receive(f);
    }

    std::string knob_;
    IpSecTables tables_;
};

TEST_F(ParvoxIpSecEngine, FramesAreProtectedOnTheWireAndCheckedByTheirAssociation) {
    Program(0x01020304u);
    const std::vector<uint8_t> plain = EspFrame();
    std::vector<uint8_t> f = plain;
    tables_.transmit(f, kIpSecTxDescriptorBit, 3, kIpSecContextEsp | kIpSecContextEncrypt);
    EXPECT_FALSE(std::equal(f.begin() + 50, f.begin() + 90, plain.begin() + 50)) << "the payload is encrypted";
    const IpSecTables::Received good = tables_.receive(f);
    EXPECT_EQ(good.dword0, kIpSecRxEsp);
    EXPECT_EQ(good.dword2, kIpSecRxChecked);
    EXPECT_TRUE(std::equal(f.begin(), f.end() - 16, plain.begin())) << "decrypted, the ICV as it came";

    std::vector<uint8_t> untouched = plain;
    tables_.transmit(untouched, 0, 3, kIpSecContextEsp | kIpSecContextEncrypt);
    EXPECT_EQ(untouched, plain) << "no IPsec asked for in the descriptor";

    const struct {
        const char* what;
        size_t byte;  // flipped on the wire (0: none)
        const char* knob;
        uint32_t expected;
    } cases[] = {
        {"a spoiled ICV", 14 + 92 - 1, "", kIpSecRxChecked | kIpSecRxFailed},
        {"a changed payload byte", 60, "", kIpSecRxChecked | kIpSecRxFailed},
        {"the transmit side's key is wrong", 0, hostsim::wire::kKnobIpSecWrongKey, kIpSecRxChecked | kIpSecRxFailed},
        {"another SPI", 14 + 20 + 3, "", kIpSecRxChecked | kIpSecRxUnknown},
        {"another address", 14 + 19, "", kIpSecRxChecked | kIpSecRxUnknown},
    };
    for (const auto& c : cases) {
        knob_ = c.knob;
        f = plain;
        tables_.transmit(f, kIpSecTxDescriptorBit, 3, kIpSecContextEsp | kIpSecContextEncrypt);
        if (c.byte != 0) {
            f[c.byte] ^= 0x10;
        }
        const std::vector<uint8_t> arrived = f;
        EXPECT_EQ(tables_.receive(f).dword2, c.expected) << c.what;
        EXPECT_EQ(f, arrived) << c.what << ": a refused frame comes as it arrived";
    }
    knob_.clear();
    Program(0x0BADBEEF);
    f = plain;
    EXPECT_EQ(RoundTrip(f).dword2, kIpSecRxChecked | kIpSecRxFailed) << "the receiver holds another key";
    Write(kIpSecRxIndex, 0);
    f = plain;
    EXPECT_EQ(RoundTrip(f).dword2, 0u) << "the receive engine off";
}

}  // namespace
