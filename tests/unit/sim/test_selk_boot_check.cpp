// The boot check of the simulated 40-gigabit adapter: at power-up and after an EMP reset the
// normal firmware runs only from a valid shadow RAM and a whole EMP image; otherwise the
// recovery firmware runs, shows its mode in 0x83048 and answers only what an NVM repair needs.
#include "model/flash_store.h"
#include "model/selk/selk_flash_layout.h"
#include "model/selk/selk_nvm_engine.h"
#include "model/selk/selk_registers.h"
#include "test_selk_support.h"

namespace {

namespace sk = hostsim::selk;
using sk::Descriptor;
using selktest::command;
using selktest::run;
using selktest::SelkHost;

struct SelkBootCheck : SelkHost {
    uint32_t mode(hostsim::Function& f) { return (rd(f, sk::kRegFirmwareMode) >> 16) & 0xFF; }
    uint32_t bank(hostsim::Function& f) {
        uint32_t at = 0;
        EXPECT_TRUE(model(f).firmware().nvm().validBank(&at));
        return at;
    }
    uint32_t empOffset(hostsim::Function& f) {
        uint32_t at = 0;
        EXPECT_TRUE(sk::pointerToBytes(model(f).ram().state().shadowRam[0x0B], &at));
        return at;
    }
    void flip(hostsim::Function& f, uint32_t at) {
        uint8_t b = 0;
        ASSERT_TRUE(model(f).flash().read(at, &b, 1));
        b = (uint8_t)~b;
        ASSERT_TRUE(model(f).flash().replace(at, &b, 1));
    }
    // A word of the valid bank changed in the flash, with the checksum that goes with it.
    void rewriteBankWord(hostsim::Function& f, uint32_t word, uint16_t value) {
        const uint32_t at = bank(f);
        std::vector<uint16_t> words(sk::kShadowRamWords);
        ASSERT_TRUE(model(f).flash().read(at, words.data(), sk::kShadowRamBytes));
        words[word] = value;
        words[sk::kWordChecksum] = sk::shadowRamChecksum(words);
        ASSERT_TRUE(model(f).flash().replace(at, words.data(), sk::kShadowRamBytes));
    }
    uint16_t nvm(hostsim::Function& f, uint16_t opcode, uint8_t pointer, uint32_t offset, std::vector<uint8_t>& data,
                 uint8_t flags = 0) {
        Descriptor d = command(opcode);
        d.set8(16, flags);
        d.set8(17, pointer);
        d.set16(18, (uint16_t)data.size());
        d.set32(20, offset);
        return run(model(f), d, data.empty() ? nullptr : &data).retval();
    }
};

// What spoils the boot, and the mode the recovery firmware shows for it.
TEST_F(SelkBootCheck, PowerUpChoosesTheFirmware) {
    struct Case {
        const char* what;
        std::function<void(SelkBootCheck&, hostsim::Function&)> spoil;
        uint32_t mode;
    } cases[] = {
        {"factory image", [](SelkBootCheck&, hostsim::Function&) {}, 0},
        {"EMP integrity word (knob)",
         [](SelkBootCheck& t, hostsim::Function& f) { t.setFault(f, "emp_image_damaged", 1); }, 11},
        {"a byte of the EMP image's code",
         [](SelkBootCheck& t, hostsim::Function& f) { t.flip(f, t.empOffset(f) + 0x8000); }, 11},
        {"the EMP image's last byte (the check reads it in pieces)",
         [](SelkBootCheck& t, hostsim::Function& f) { t.flip(f, t.empOffset(f) + 0x122000 - 1); }, 11},
        {"the EMP image's first byte after the header",
         [](SelkBootCheck& t, hostsim::Function& f) { t.flip(f, t.empOffset(f) + sk::kSignedHeaderSize); }, 11},
        {"the EMP header's device id",
         [](SelkBootCheck& t, hostsim::Function& f) { t.flip(f, t.empOffset(f) + sk::kHeaderDeviceId); }, 11},
        {"the EMP header's size",
         [](SelkBootCheck& t, hostsim::Function& f) { t.flip(f, t.empOffset(f) + sk::kHeaderModuleSize + 2); }, 11},
        {"a word of the valid bank (checksum)",
         [](SelkBootCheck& t, hostsim::Function& f) { t.flip(f, t.bank(f) + 2 * 0x100); }, 12},
        {"no free area 33 (a structured layout's size words do not matter)",
         [](SelkBootCheck& t, hostsim::Function& f) {
             t.rewriteBankWord(f, 0x42, 0xFFFF);
             t.rewriteBankWord(f, 0x43, 0xFFFF);
         },
         0},
        {"an EMP image from before integrity words (0) is taken on its header",
         [](SelkBootCheck& t, hostsim::Function& f) {
             const uint32_t none = 0;
             ASSERT_TRUE(t.model(f).flash().replace(t.empOffset(f) + sk::kHeaderIntegrity, &none, 4));
         },
         0},
        {"module 21's pointer word names nothing",
         [](SelkBootCheck& t, hostsim::Function& f) { t.rewriteBankWord(f, 0x0B, 0xFFFF); }, 11},
        {"the valid bank's valid bits",
         [](SelkBootCheck& t, hostsim::Function& f) {
             const uint16_t retired = 0;
             ASSERT_TRUE(t.model(f).flash().program(t.bank(f), &retired, 2));
         },
         12},
    };
    for (const Case& c : cases) {
        simtest::TempHost fresh{selktest::selkHostDescription()};
        fresh.host->setPhysicalMemory(&dma);
        hostsim::Function& f = *fresh.host->function(*hostsim::PciLocation::parse("0000:5e:00.0"));
        ASSERT_EQ(mode(f), 0u) << c.what;
        c.spoil(*this, f);
        EXPECT_EQ(mode(f), 0u) << c.what << ": the running firmware goes on until it restarts";
        model(f).powerCycle();
        EXPECT_EQ(mode(f), c.mode) << c.what;
        EXPECT_EQ(model(f).report()["firmware_mode"], c.mode == 0 ? "normal" : "recovery firmware") << c.what;
    }
}

// The recovery firmware answers versions, PF context, capabilities, the NVM resource and the
// NVM commands, and refuses the rest; an EMP reset checks again.
TEST_F(SelkBootCheck, RecoveryFirmwareAnswersWhatARepairNeeds) {
    hostsim::Function& f = fn();
    setFault(f, "emp_image_damaged", 1);
    EXPECT_EQ(mode(f), 0u);
    wr(f, sk::kRegResetTrigger, sk::kTriggerEmpReset);  // the check runs again after an EMPR
    advanceMs(2000);
    ASSERT_EQ(mode(f), 11u);
    struct Case {
        uint16_t opcode;
        uint16_t param16;  // bytes 16-17
        bool answered;
    } cases[] = {{0x0001, 0, true},  {0x0004, 0, true},  {0x000A, 0, true},  {0x000B, 0, true},
                 {0x0008, 1, true},  {0x0009, 1, true},  {0x0008, 2, false}, {0x0107, 0, false},
                 {0x0200, 0, false}, {0x0704, 0, false}, {0x0707, 0, false}, {0x0720, 0, false}};
    for (const Case& c : cases) {
        Descriptor d = command(c.opcode);
        d.set16(16, c.param16);
        d.set16(18, 1);  // read access for the resource commands
        std::vector<uint8_t> buffer(c.opcode == 0x000A || c.opcode == 0x000B || c.opcode == 0x0107 ? 512 : 0);
        d = run(model(f), d, buffer.empty() ? nullptr : &buffer);
        if (c.answered) {
            EXPECT_NE(d.retval(), sk::kRcNotSupported) << std::hex << c.opcode;
        } else {
            EXPECT_EQ(d.retval(), sk::kRcNotSupported) << std::hex << c.opcode;
        }
    }
    std::vector<uint8_t> read(2);
    EXPECT_EQ(nvm(f, 0x0701, 0, 2 * sk::kWordEtrackLow, read, 1), 0);
}

// Writing a whole EMP image again repairs the adapter: after the last chunk the firmware
// swaps it in and restarts, the boot check then finds it whole, and the firmware reports the
// versions of the image it runs.
TEST_F(SelkBootCheck, ANewEmpImageEndsTheRecovery) {
    hostsim::Function& f = fn();
    setFault(f, "emp_image_damaged", 1);
    model(f).powerCycle();
    ASSERT_EQ(mode(f), 11u);
    sk::FactorySpec spec = sk::factorySpecOf(f);
    spec.firmwareMajor = 9;  // the new image's firmware and API: reported once it runs
    spec.firmwareMinor = 1;
    spec.apiMinor = 17;
    const std::vector<uint8_t> image = sk::buildFactoryImage(spec);
    EXPECT_EQ(model(f).report()["firmware_version"], "8.30");
    uint32_t at = 0;
    ASSERT_TRUE(sk::pointerToBytes(sk::buildFactoryShadowRam(spec)[0x0B], &at));
    std::vector<uint8_t> none;
    ASSERT_EQ(nvm(f, 0x0702, 0x40, 0, none), 0);  // the EMP image's free area
    const uint32_t size = 0x122000;
    for (uint32_t offset = 0; offset < size; offset += 4096) {
        std::vector<uint8_t> chunk(image.begin() + at + offset, image.begin() + at + offset + 4096);
        ASSERT_EQ(nvm(f, 0x0703, 0x0B, offset, chunk, offset + 4096 == size ? 1 : 0), 0) << offset;
    }
    advanceMs(2000);
    EXPECT_EQ(mode(f), 0u);
    EXPECT_EQ(model(f).report()["firmware_version"], "9.1");
    EXPECT_EQ(model(f).report()["api_version"], "1.17");
    // A spoiled copy staged the same way is taken (the header fits) but fails the next check.
    setFault(f, "emp_image_damaged", 0);
    ASSERT_EQ(nvm(f, 0x0702, 0x40, 0, none), 0);
    for (uint32_t offset = 0; offset < size; offset += 4096) {
        std::vector<uint8_t> chunk(image.begin() + at + offset, image.begin() + at + offset + 4096);
        if (offset == 0x10000) {
            chunk[7] ^= 0x10;
        }
        ASSERT_EQ(nvm(f, 0x0703, 0x0B, offset, chunk, offset + 4096 == size ? 1 : 0), 0) << offset;
    }
    advanceMs(2000);
    EXPECT_EQ(mode(f), 11u);
}

}  // namespace

namespace {

// The PCI subsystem ids come from the NVM (the auto-generated area's subsystem id blocks) at
// power-up: a new value shows in configuration space after the next power cycle.
TEST_F(SelkBootCheck, SubsystemIdsFollowTheNvmAtBoot) {
    hostsim::Function& f = fn("0000:5e:00.1");
    const uint32_t dword = (uint32_t)f.description().subsystemId << 16 | f.description().subsystemVendorId;
    EXPECT_EQ(f.readConfig32(0x2C), dword);
    const uint16_t* view = model(f).ram().state().shadowRam;
    const uint32_t p = view[sk::kWordAutoGenPointers];
    const uint32_t ids = (uint32_t)view[p + sk::kAutoGenSubsystemIds] + view[p + sk::kAutoGenSubsystemIds + 1];
    const uint32_t vendor =
        (uint32_t)view[p + sk::kAutoGenSubsystemVendorIds] + view[p + sk::kAutoGenSubsystemVendorIds + 1];
    rewriteBankWord(f, ids + 2 * 1, 0x0A0B);  // PF 1's pair
    rewriteBankWord(f, ids, 0x0C0D);          // PF 0's: not this function's
    rewriteBankWord(f, vendor, 0x1234);
    EXPECT_EQ(f.readConfig32(0x2C), dword) << "until the firmware boots again";
    model(f).powerCycle();
    EXPECT_EQ(f.readConfig32(0x2C), 0x0A0B1234u);
    EXPECT_EQ(f.description().subsystemId, 0x0A0B);
    EXPECT_EQ(f.description().subsystemVendorId, 0x1234);
    EXPECT_EQ(mode(f), 0u);
}

}  // namespace
