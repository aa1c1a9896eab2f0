// Power cuts in the middle of the simulated 40-gigabit firmware's flash work: the N-th flash
// step is cut half way, the adapter answers nothing until it is power cycled, and it then
// boots from what the flash holds: never a half-committed shadow RAM, and the recovery
// firmware when the EMP image in force is not whole.
#include <cstring>

#include "model/flash_store.h"
#include "model/selk/selk_flash_layout.h"
#include "model/selk/selk_nvm_engine.h"
#include "model/selk/selk_registers.h"
#include "test_selk_support.h"

namespace {

namespace sk = hostsim::selk;
using selktest::command;
using selktest::run;
using selktest::SelkHost;

struct SelkPowerLoss : SelkHost {
    uint16_t nvmCommand(hostsim::Function& f, uint16_t opcode, uint8_t pointer, uint32_t offset,
                        std::vector<uint8_t> data, uint8_t flags = 0) {
        return selktest::nvmCommand(model(f), opcode, pointer, offset, std::move(data), flags);
    }
    uint16_t view(hostsim::Function& f, uint32_t w) { return model(f).ram().state().shadowRam[w]; }
    uint32_t bootMode(hostsim::Function& f) { return (rd(f, sk::kRegFirmwareMode) >> 16) & 0xFF; }
    // After a cut: registers read all ones; a power cycle brings the adapter back.
    void expectCutAndPowerCycle(hostsim::Function& f, const std::string& what) {
        EXPECT_EQ(rd(f, sk::kRegPfNumber), 0xFFFFFFFFu) << what;
        EXPECT_EQ(model(f).flashReport()["power_lost"], true) << what;
        setFault(f, "power_loss_after", 0);  // as `hostsim power-cycle` does
        model(f).powerCycle();
        EXPECT_NE(rd(f, sk::kRegPfNumber), 0xFFFFFFFFu) << what;
        EXPECT_EQ(model(f).flashReport()["power_lost"], false) << what;
    }
};

// A shadow-RAM commit has four steps (erase the other bank, program it, mark it valid, retire
// the old one): cut before the new bank is marked valid, the old words hold; cut at the
// retirement both banks are valid and the new one holds.
TEST_F(SelkPowerLoss, ShadowRamCommitCutAtEachStep) {
    constexpr uint32_t kWord = 0x100;
    struct Case {
        int64_t cutAt;  // 0: no cut
        bool newWords;
    } cases[] = {{1, false}, {2, false}, {3, false}, {4, true}, {0, true}};
    for (const Case& c : cases) {
        const std::string what = "cut at step " + std::to_string(c.cutAt);
        hostsim::Function& f = fn();
        const uint16_t old = view(f, kWord);
        const uint16_t value = (uint16_t)(old + 0x1111);
        std::vector<uint16_t> words(model(f).ram().state().shadowRam,
                                    model(f).ram().state().shadowRam + sk::kShadowRamWords);
        words[kWord] = value;
        const uint16_t checksum = sk::shadowRamChecksum(words);
        ASSERT_EQ(nvmCommand(f, 0x0703, 0, 2 * kWord, {(uint8_t)value, (uint8_t)(value >> 8)}), 0) << what;
        const uint32_t stepsBefore = model(f).firmware().nvm().flashSteps();
        setFault(f, "power_loss_after", c.cutAt);
        nvmCommand(f, 0x0703, 0, 2 * sk::kWordChecksum, {(uint8_t)checksum, (uint8_t)(checksum >> 8)},
                   sk::kNvmLastCommand);
        if (c.cutAt != 0) {
            EXPECT_EQ(model(f).firmware().nvm().flashSteps(), stepsBefore + (uint32_t)c.cutAt) << what;
            expectCutAndPowerCycle(f, what);
        } else {
            EXPECT_EQ(model(f).firmware().nvm().flashSteps(), stepsBefore + 4) << what;
            model(f).powerCycle();
        }
        EXPECT_EQ(view(f, kWord), c.newWords ? value : old) << what;
        uint32_t bank = 0;
        EXPECT_TRUE(model(f).firmware().nvm().validBank(&bank)) << what << ": exactly one bank";
        EXPECT_EQ(bootMode(f), 0u) << what;
        EXPECT_EQ(model(f).flashReport()["checksum_valid"], true) << what;
        if (c.newWords) {  // back to the old words for the next case
            words[kWord] = old;
            const uint16_t back = sk::shadowRamChecksum(words);
            ASSERT_EQ(nvmCommand(f, 0x0703, 0, 2 * kWord, {(uint8_t)old, (uint8_t)(old >> 8)}), 0);
            ASSERT_EQ(nvmCommand(f, 0x0703, 0, 2 * sk::kWordChecksum, {(uint8_t)back, (uint8_t)(back >> 8)},
                                 sk::kNvmLastCommand),
                      0);
        }
    }
}

// The EMP image staged in its free area: cut at its last chunk or in the commit that swaps
// the pointers, the old image stays in force; cut at the old bank's retirement, the new one
// holds. Either way the adapter boots its normal firmware. The erase journal names the free
// area's erase, the step a sweep starts counting from.
TEST_F(SelkPowerLoss, EmpImageLastChunkAndPointerSwap) {
    hostsim::Function& f = fn();
    const sk::FactorySpec spec = sk::factorySpecOf(f);
    const std::vector<uint8_t> image = sk::buildFactoryImage(spec);
    uint32_t at = 0;
    ASSERT_TRUE(sk::pointerToBytes(sk::buildFactoryShadowRam(spec)[0x0B], &at));
    constexpr uint32_t kSize = 0x122000;
    constexpr uint32_t kChunks = kSize / 4096;
    struct Case {
        int64_t cutAt;  // steps after the free area's erase
        bool swapped;
    } cases[] = {{kChunks, false}, {kChunks + 1, false}, {kChunks + 3, false}, {kChunks + 4, true}};
    for (const Case& c : cases) {
        const std::string what = "cut at step " + std::to_string(c.cutAt);
        const uint16_t running = view(f, 0x0B);
        const uint16_t fpa = view(f, 0x40);
        ASSERT_EQ(nvmCommand(f, 0x0702, 0x40, 0, {}), 0) << what;
        const nlohmann::json journal = model(f).flashReport()["erase_journal"];
        ASSERT_FALSE(journal.empty());
        uint32_t fpaBytes = 0;
        ASSERT_TRUE(sk::pointerToBytes(fpa, &fpaBytes));
        char text[16];
        snprintf(text, sizeof(text), "0x%X", fpaBytes);
        EXPECT_EQ(journal.back()["offset"], text) << what;
        setFault(f, "power_loss_after", c.cutAt);
        for (uint32_t i = 0; i < kChunks && !model(f).firmware().nvm().powerLost(); ++i) {
            std::vector<uint8_t> chunk(image.begin() + at + 4096 * i, image.begin() + at + 4096 * (i + 1));
            nvmCommand(f, 0x0703, 0x0B, 4096 * i, chunk, i + 1 == kChunks ? 1 : 0);
        }
        expectCutAndPowerCycle(f, what);
        EXPECT_EQ(view(f, 0x0B), c.swapped ? fpa : running) << what;
        EXPECT_EQ(bootMode(f), 0u) << what;
    }
}

// A flat part writes its module 14 in place; the basic banks at its start are the firmware's
// shadow RAM, which it commits bank by bank once the module is whole. A cut at any step leaves a
// valid bank with the manufacturing data's pointers: before the module is whole its old bank
// runs (with the recovery firmware when the module is torn), from the commit's last step the
// new one.
TEST(SelkPowerLossFlat, ACutAtAnyStepOfTheInPlaceWriteLeavesAValidBank) {
    hostsim::selk::registerSelkModel();
    nlohmann::json d = hostsim::Host::preset("default");
    d["settings"]["time_mode"] = "virtual";
    hostsim::FunctionDescription flat =
        sk::makeFunctionDescription(hostsim::PciLocation{0, 0x62, 0, 0}, 0x374C, "00:11:22:33:44:80");
    flat.faults["nvm_layout"] = 1;
    d["functions"].push_back(hostsim::toJson(flat));
    constexpr uint32_t kSize = 0x1F9000;
    constexpr uint32_t kBanks = 2 * sk::kShadowRamBytes;
    constexpr uint32_t kETrackLow = 0x2D;
    // Steps: 1 the erase, one per 4 KB chunk behind the banks (those of the banks are held in
    // the firmware's RAM), then the commit's four.
    constexpr int64_t kLastChunk = 1 + (kSize - kBanks) / 4096;
    struct Cut {
        int64_t at;  // 0: none
        bool recovery;
        bool newBank;
    };
    const Cut cuts[] = {
        {1, false, false},               // the erase: what it cleared was erased already
        {2, true, false},                // the first chunk behind the banks, torn
        {kLastChunk, true, false},       // the last chunk (the header) not written
        {kLastChunk + 1, false, false},  // the commit's erase of the other bank: the module whole
        {kLastChunk + 3, false, false},  // the new bank not yet marked valid
        {kLastChunk + 4, false, true},   // the old bank not yet retired: the new one holds
        {0, false, true},
    };
    for (const Cut& cut : cuts) {
        simtest::TempHost host{d};
        hostsim::Function& f = *host.host->function(hostsim::PciLocation{0, 0x62, 0, 0});
        auto& m = dynamic_cast<sk::SelkModel&>(f.model());
        ASSERT_EQ(m.flashReport()["layout"], "flat");
        std::vector<uint8_t> image = sk::buildFactoryImage(sk::factorySpecOf(f));
        // A module that differs from the running one behind the banks and in its ETrack, with
        // an integrity word of its own.
        image[kBanks + 0x10] ^= 0x5A;
        image[2 * kETrackLow] ^= 0x01;
        const uint32_t integrity = sk::empImageIntegrity(image.data(), kSize, true);
        memcpy(image.data() + kSize - sk::kSignedHeaderSize + sk::kHeaderIntegrity, &integrity, 4);
        auto command14 = [&](uint16_t opcode, uint32_t offset, std::vector<uint8_t> data, uint8_t flags) {
            sk::Descriptor c = command(opcode);
            c.set8(16, flags);
            c.set8(17, 0x42);
            c.set16(18, (uint16_t)(opcode == 0x0702 ? 0xFFFF : data.size()));
            c.set32(20, offset);
            return run(m, c, data.empty() ? nullptr : &data).retval();
        };
        auto view = [&](uint32_t w) { return m.ram().state().shadowRam[w]; };
        auto bootMode = [&] {
            uint32_t v = 0;
            EXPECT_TRUE(f.readRegister(sk::kRegFirmwareMode, &v));
            return (v >> 16) & 0xFF;
        };
        const uint16_t oldETrack = view(kETrackLow);
        const uint16_t secure = view(sk::kWordSecureSection);
        const uint16_t subIds = view(sk::kWordSubIdArea);
        const std::string what = "cut at step " + std::to_string(cut.at);
        const uint32_t steps = m.firmware().nvm().flashSteps();
        f.update([&](hostsim::FunctionDescription& fd) { fd.faults["power_loss_after"] = cut.at; });
        const uint16_t erased = command14(0x0702, 0, {}, 0);
        ASSERT_TRUE(erased == 0 || m.firmware().nvm().powerLost()) << what << ": " << erased;
        for (uint32_t offset = 0; offset < kSize && !m.firmware().nvm().powerLost(); offset += 4096) {
            std::vector<uint8_t> chunk(image.begin() + offset, image.begin() + offset + 4096);
            const uint16_t rc =
                command14(0x0703, offset, chunk, offset + 4096 == kSize ? sk::kNvmLastCommand | sk::kPreserveFull : 0);
            ASSERT_TRUE(rc == 0 || m.firmware().nvm().powerLost()) << what << " at " << offset << ": " << rc;
        }
        EXPECT_EQ(m.firmware().nvm().powerLost(), cut.at != 0) << what;
        if (cut.at == 0) {
            EXPECT_EQ(m.firmware().nvm().flashSteps() - steps, (uint32_t)kLastChunk + 4) << "the steps counted";
        }
        f.update([&](hostsim::FunctionDescription& fd) { fd.faults.erase("power_loss_after"); });
        m.powerCycle();
        EXPECT_EQ(bootMode(), cut.recovery ? 11u : 0u) << what;
        EXPECT_EQ(view(kETrackLow), cut.newBank ? image[2 * kETrackLow] | image[2 * kETrackLow + 1] << 8 : oldETrack)
            << what;
        EXPECT_EQ(view(sk::kWordSecureSection), secure) << what;
        EXPECT_EQ(view(sk::kWordSubIdArea), subIds) << what;
    }
}

}  // namespace
