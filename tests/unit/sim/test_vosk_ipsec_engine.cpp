// The simulated gqn MAC's IPsec engine on single frames: a frame leaves protected under the key
// of the receive entry its transmit slot names and comes back plain with the checked bits; a
// frame of another SPI finds no association, a spoiled ICV fails the check, and an entry
// without the decrypt flag checks the frame but hands it on as it arrived.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "model/vosk/vosk_security.h"

namespace {

using namespace hostsim::vosk;

constexpr uint32_t kGqnChecked = 1u << 17;
constexpr uint32_t kGqnFailedCheck = 1u << 27;
constexpr uint32_t kGqnUnknown = 1u << 28;
constexpr uint32_t kGqnEsp = 1u << 13;
constexpr uint32_t kEncryptingEsp = 1u << 13 | 1u << 14;  // the context's dword 2

// An Ethernet/IPv4/ESP frame to 10.0.0.9 under SPI 0x77 with a 40-byte payload and its ICV.
std::vector<uint8_t> GqnEspFrame() {
    std::vector<uint8_t> f = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0x08, 0x00};
    const uint8_t ip[20] = {0x45, 0, 0, 92, 0, 1, 0, 0, 64, 50, 0, 0, 192, 68, 0, 1, 10, 0, 0, 9};
    f.insert(f.end(), ip, ip + 20);
    const uint8_t esp[16] = {0, 0, 0, 0x77, 0, 0, 0, 1, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7};
    f.insert(f.end(), esp, esp + 16);
    for (int i = 0; i < 40; ++i) {
        f.push_back((uint8_t)(i + 7));
    }
    f.insert(f.end(), 16, 0);
    return f;
}

class VoskIpSecEngine : public ::testing::Test {
protected:
    VoskIpSecEngine()
        : engine_([this](uint32_t offset) { return regs_[offset]; },
                  [this](uint32_t offset, uint32_t value) { regs_[offset] = value; },
                  [](const char*) { return false; }, 64) {}
    void Write(uint32_t offset, uint32_t value) {
        if (!engine_.write(offset, value)) {
            regs_[offset] = value;
        }
    }
    // Transmit slot 2 and one receive entry for 10.0.0.9, SPI 0x77 (encrypting ESP).
    void Program(uint32_t decrypt) {
        Write(0xB430, 3);
        Write(0xB450, 2);
        Write(0xB46C, 0x0A000009);
        Write(0xB454, 0x77);
        Write(0xB400, 0);
        Write(0xB41C, 0x0A000009);
        Write(0xB404, 0x77);
        Write(0xB40C, 0x11223344);
        for (uint32_t i = 0; i < 4; ++i) {
            Write(0xB420 + 4 * i, 0x01010101u * (i + 5));
        }
        Write(0xB408, 1u << 30 | 3u << 2 | decrypt);
    }
    std::map<uint32_t, uint32_t> regs_;
    SecurityEngine engine_;
};

TEST_F(VoskIpSecEngine, FramesAreProtectedUnderTheirSlotsAssociationAndCheckedOnArrival) {
    Program(1u << 4);
    const std::vector<uint8_t> plain = GqnEspFrame();
    const uint32_t context[4] = {0, 2, kEncryptingEsp, 0};
    std::vector<uint8_t> f = plain;
    engine_.transmitIpSec(f, 1u << 10, context);
    EXPECT_FALSE(std::equal(f.begin() + 50, f.begin() + 90, plain.begin() + 50)) << "the payload is encrypted";
    const std::vector<uint8_t> wire = f;
    SecurityEngine::Received r = engine_.receiveIpSec(f);
    EXPECT_EQ(r.statusBits, kGqnChecked);
    EXPECT_EQ(r.dword0Bits, kGqnEsp);
    EXPECT_TRUE(std::equal(f.begin(), f.end() - 16, plain.begin())) << "decrypted, the ICV as it came";

    std::vector<uint8_t> untouched = plain;
    engine_.transmitIpSec(untouched, 0, context);
    EXPECT_EQ(untouched, plain) << "no IPsec asked for in the data descriptor";

    f = wire;
    f[f.size() - 1] ^= 1;
    EXPECT_EQ(engine_.receiveIpSec(f).statusBits, kGqnChecked | kGqnFailedCheck) << "a spoiled ICV";
    f = wire;
    f[14 + 20 + 3] ^= 1;
    EXPECT_EQ(engine_.receiveIpSec(f).statusBits, kGqnChecked | kGqnUnknown) << "another SPI";
    f = wire;
    Write(0xB430, 1);
    EXPECT_EQ(engine_.receiveIpSec(f).statusBits, 0u) << "the receive engine off";
    EXPECT_EQ(f, wire);
}

TEST_F(VoskIpSecEngine, AnEntryWithoutTheDecryptFlagChecksButHandsTheFrameOnAsItArrived) {
    Program(0);
    const uint32_t context[4] = {0, 2, kEncryptingEsp, 0};
    std::vector<uint8_t> f = GqnEspFrame();
    engine_.transmitIpSec(f, 1u << 10, context);
    const std::vector<uint8_t> wire = f;
    EXPECT_EQ(engine_.receiveIpSec(f).statusBits, kGqnChecked);
    EXPECT_EQ(f, wire);
}

}  // namespace
