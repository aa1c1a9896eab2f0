// The simulated 40-gigabit adapter's NVM: the factory layout a new chip is made with (banks,
// module pointers and sizes, free areas, signed headers, MAC addresses of every kind found
// the way the module's readers find them), and the firmware's NVM engine on the rings and on
// the base driver's NVM path: reads, staged module writes with their pointer swap and
// commit, the EMP restart after module 21, shadow-RAM writes and the checksum commit, the
// flat layout and the transition firmware, and the knobs that break them. Everything runs on
// the host's virtual clock.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/virtual_clock.h"
#include "model/device_model.h"
#include "model/flash_store.h"
#include "model/function.h"
#include "model/selk/selk_firmware.h"
#include "model/selk/selk_flash_layout.h"
#include "model/selk/selk_model.h"
#include "model/selk/selk_nvm_engine.h"
#include "model/selk/selk_registers.h"
#include "support.h"

namespace {

namespace sk = hostsim::selk;
using hostsim::admin::Descriptor;

constexpr char kLocation[] = "0000:5e:00.0";

uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return (uint16_t)(b[at] | b[at + 1] << 8); }
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return (uint32_t)Le16(b, at) | (uint32_t)Le16(b, at + 2) << 16;
}

std::string MacText(const uint16_t w[3]) {
    char text[18];
    snprintf(text, sizeof(text), "%02x:%02x:%02x:%02x:%02x:%02x", w[0] & 0xFF, w[0] >> 8, w[1] & 0xFF, w[1] >> 8,
             w[2] & 0xFF, w[2] >> 8);
    return text;
}

class SelkSimFlash : public ::testing::Test {
protected:
    void SetUp() override { MakeHost({}); }

    // A host whose 40-gigabit function has these knobs (and device id) before its chip is made.
    void MakeHost(const std::map<std::string, int64_t>& knobs, uint16_t deviceId = 0) {
        sk::registerSelkModel();
        host_.reset();
        dir_ = tmp_.str() + "/host" + std::to_string(++hosts_);
        nlohmann::json d = hostsim::Host::preset("default");
        d["settings"]["time_mode"] = "virtual";
        for (auto& f : d["functions"]) {
            if (f["location"] == kLocation) {
                for (const auto& [k, v] : knobs) {
                    f["faults"][k] = v;
                }
                if (deviceId != 0) {
                    char id[8];
                    snprintf(id, sizeof(id), "0x%04X", deviceId);
                    f["device_id"] = id;
                }
            }
        }
        hostsim::Host::create(dir_, d);
        host_ = hostsim::Host::open(dir_);
        function_ = host_->function(*hostsim::PciLocation::parse(kLocation));
        ASSERT_NE(function_, nullptr);
        clock_ = std::make_unique<hostsim::VirtualClock>(dir_);
    }
    sk::SelkModel& Model() { return dynamic_cast<sk::SelkModel&>(function_->model()); }
    void SetKnob(const std::string& knob, int64_t value) {
        function_->update([&](hostsim::FunctionDescription& d) {
            if (value == 0) {
                d.faults.erase(knob);
            } else {
                d.faults[knob] = value;
            }
        });
    }

    // One admin command on the PF rings' route; the answer's retval.
    uint16_t Aq(uint16_t opcode, uint8_t b16, uint8_t pointer, uint16_t length, uint32_t offset,
                std::vector<uint8_t>& buffer) {
        Descriptor d;
        d.set16(0, buffer.empty() ? 0 : hostsim::admin::kFlagBuffer);
        d.set16(2, opcode);
        d.set16(4, (uint16_t)buffer.size());
        d.set8(16, b16);
        d.set8(17, pointer);
        d.set16(18, length);
        d.set32(20, offset);
        Model().firmware().execute(d, buffer, sk::EventRoute::PfQueue);
        last_ = d;
        return d.retval();
    }
    std::vector<uint8_t> Read(uint8_t pointer, uint32_t offset, uint16_t length, uint16_t* rc = nullptr) {
        std::vector<uint8_t> b(length);
        const uint16_t r = Aq(0x0701, 1, pointer, length, offset, b);
        if (rc != nullptr) {
            *rc = r;
        } else {
            EXPECT_EQ(r, 0) << "read of pointer " << (int)pointer << " at " << offset;
        }
        return b;
    }
    uint16_t Word(uint32_t word) {
        const std::vector<uint8_t> b = Read(0, word * 2, 2);
        return Le16(b, 0);
    }
    uint32_t PointerBytes(uint32_t word) {
        uint32_t bytes = 0;
        EXPECT_TRUE(sk::pointerToBytes(Word(word), &bytes)) << "word " << word;
        return bytes;
    }
    // One base-driver NVM transfer (command 11 read, 12 write) with a transaction code.
    int Driver(uint32_t command, uint32_t code, uint8_t module, uint32_t offset, std::vector<uint8_t>& data,
               uint32_t preservation = 0) {
        hostsim::NvmRequest r;
        r.command = command;
        r.config = (uint32_t)0x1572 << 16 | preservation << 12 | code | module;
        r.offset = offset;
        r.data = data;
        const int rc = Model().nvmAccess(r);
        data = r.data;
        return rc;
    }
    // The events the firmware posted for the rings, taken off.
    std::vector<Descriptor> TakeEvents() {
        std::vector<Descriptor> out;
        auto& events = Model().firmware().events();
        for (const sk::Event& e : events) {
            out.push_back(e.descriptor);
        }
        events.clear();
        return out;
    }

    lumora_test::TempDir tmp_;
    int hosts_ = 0;
    std::string dir_;
    std::unique_ptr<hostsim::Host> host_;
    hostsim::Function* function_ = nullptr;
    std::unique_ptr<hostsim::VirtualClock> clock_;
    Descriptor last_;
};

// The factory image: bank 0 valid and bank 1 erased, a valid software checksum, every module of
// the device behind its pointer word with a signed header where the module is signed, module
// 21's firmware version (halves swapped) and API, and the third free area at sector 0x3B4.
TEST_F(SelkSimFlash, FactoryLayoutOfAStructuredPart) {
    EXPECT_EQ(Word(0) & 0xC0, 0x40);
    EXPECT_EQ(Word(0) & 0x1000, 0);
    std::vector<uint8_t> bank1 = Read(0, 0x10000, 2);
    EXPECT_EQ(Le16(bank1, 0), 0xFFFF);  // the other bank is erased

    // The checksum as the readers compute it: 0xBABA minus the words but 0x3F and two areas.
    std::vector<uint16_t> words(sk::kShadowRamWords);
    for (uint32_t at = 0; at < sk::kShadowRamBytes; at += 4096) {
        std::vector<uint8_t> b = Read(0, at, 4096);
        memcpy(&words[at / 2], b.data(), 4096);
    }
    uint16_t sum = 0;
    for (uint32_t i = 0; i < words.size(); ++i) {
        const bool skipped =
            i == 0x3F || (i >= words[0x2F] && i < words[0x2F] + 512u) || (i >= words[0x3E] && i < words[0x3E] + 512u);
        sum = (uint16_t)(sum + (skipped ? 0 : words[i]));
    }
    EXPECT_EQ((uint16_t)(sum + words[0x3F]), 0xBABA);

    struct Case {
        const char* name;
        uint16_t pointerWord;
        uint32_t size;  // 0: not signed
        uint32_t ladId;
    };
    const Case signedModules[] = {
        {"PCIe analog", 0x03, 0x2000, 1}, {"PHY analog", 0x04, 0x2000, 2}, {"option ROM", 0x05, 0x122000, 7}};
    for (const Case& c : signedModules) {
        const uint32_t start = PointerBytes(c.pointerWord);
        EXPECT_EQ(start % 4096, 0u) << c.name;
        const std::vector<uint8_t> h = Read(c.pointerWord, c.size - 4096, 4096);
        const size_t at = 4096 - 660;
        EXPECT_EQ(Le32(h, at + 24), c.size) << c.name;
        EXPECT_EQ(Le32(h, at + 60), c.ladId) << c.name;
        EXPECT_EQ(Le16(h, at + 644), 0x1572) << c.name;
    }
    const std::vector<uint8_t> emp = Read(0x0B, 0, 4096);
    EXPECT_EQ(Le32(emp, 24), 0x122000u);
    EXPECT_EQ(Le32(emp, 60), 1u);
    EXPECT_EQ(Le16(emp, 644), 0x1572);
    const uint32_t stored = Le32(emp, 0x3C8);
    EXPECT_EQ(stored << 16 | stored >> 16, (uint32_t)sk::kFirmwareMajor << 16 | sk::kFirmwareMinor);
    EXPECT_EQ(Le16(emp, 0x3CC), 1);
    EXPECT_EQ(Le16(emp, 0x3CE), 15);

    // Free areas: 30 holds a module 21, 31 the small modules; 32 lies at sector 0x3B4.
    EXPECT_EQ(Word(0x41) * 4096u, 0x122000u);
    EXPECT_EQ(Word(0x47) * 4096u, 0x2000u);
    EXPECT_EQ(Word(0x44), 0x83B4);
    // No module overlaps another or a free area.
    std::vector<std::pair<uint32_t, uint32_t>> areas = {{0, 0x20000}};
    for (uint16_t w : {0x03, 0x04, 0x09, 0x0E, 0x0F, 0x3D}) {
        areas.push_back({PointerBytes(w), 0x2000});
    }
    areas.push_back({PointerBytes(0x0B), 0x122000});
    areas.push_back({PointerBytes(0x05), 0x122000});
    for (uint16_t w : {0x40, 0x46, 0x44, 0x42}) {
        areas.push_back({PointerBytes(w), Word((uint16_t)(w + 1)) * 4096u});
    }
    std::sort(areas.begin(), areas.end());
    for (size_t i = 1; i < areas.size(); ++i) {
        EXPECT_LE(areas[i - 1].first + areas[i - 1].second, areas[i].first) << "area " << i;
    }
    EXPECT_LE(areas.back().first + areas.back().second, 0x400000u);
    // Versions: structure 0x4002 (no preservation rules module), map 2.48, ETrack, NVM 8.50.
    EXPECT_EQ(Word(0x2B), 0x4002);
    EXPECT_EQ(Word(0x70), 0xFFFF);
    EXPECT_EQ(Word(0x29), 0x2048);
    EXPECT_EQ((uint32_t)Word(0x2E) << 16 | Word(0x2D), sk::kFactoryEtrack);
    EXPECT_EQ(Word(0x18), sk::kFactoryNvmVersion);
}

// MAC addresses of every kind, found the way the module's readers find them: PF 0's LAN entry
// is the function's own address, and every kind holds addresses of its own.
TEST_F(SelkSimFlash, MacAddressesOfEveryKind) {
    auto mac = [&](uint32_t at) {
        const uint16_t w[3] = {Word(at), Word(at + 1), Word(at + 2)};
        return MacText(w);
    };
    const uint32_t area = Word(0x48);
    const uint32_t lanBase = area + 24;
    const uint32_t bmcBase = area + 23;
    const uint32_t lan0 = lanBase + Word(lanBase) + 1;
    EXPECT_EQ(mac(lan0), function_->description().macAddress);
    const uint32_t lan1 = lan0 + 4;
    const uint32_t bmc0 = bmcBase + Word(bmcBase) + 1;
    const uint32_t san0 = Word(0x28) + 1u;
    const uint32_t p = Word(0x07);
    const uint32_t serial = Word(p + 7) + Word(p + 8);
    const uint32_t portA = Word(p + 11) + Word(p + 12);
    const uint32_t portB = Word(p + 13) + Word(p + 14);
    const uint16_t port0[3] = {Word(portA), Word(portA + 1), Word(portB)};
    std::set<std::string> seen = {mac(lan0), mac(lan1), mac(bmc0), mac(san0), mac(serial)};
    EXPECT_EQ(seen.size(), 5u) << "each kind has its own address";
    EXPECT_EQ(MacText(port0), mac(lan0)) << "port 0's address is PF 0's";
    // The PF-to-port map and the four 40-gigabit areas (length in bits 15:5 before each).
    const uint32_t map = Word(p + 22) + Word(p + 21);
    EXPECT_EQ(Word(map + 2 * 1), 1);
    for (uint32_t k : {0x2F, 0x31, 0x33, 0x35}) {
        const uint32_t start = Word(p + k) + Word(p + k + 1);
        EXPECT_EQ((Word(start - 1) >> 5) * 2u, 4u) << "area " << k;
    }
    // The PF allocation block and the OEM field.
    const uint32_t block = area + 5 + Word(area + 5);
    EXPECT_EQ(Word(block), 16);
    EXPECT_EQ(Word(area + 4), sk::kFactoryOemField);
}

// An adaptive-NVM (QSFP) part carries module 12, the feature configuration with its 0xFFF1
// record and the immediate fields; a part of MAC type 0x50001 that is not one carries none.
TEST_F(SelkSimFlash, AdaptiveNvmPartsCarryTheirModules) {
    EXPECT_EQ(Word(0x4D), 0xFFFF);
    EXPECT_EQ(Word(0x49), 0xFFFF);
    MakeHost({}, 0x1583);
    ASSERT_NE(Word(0x4D), 0xFFFF);
    EXPECT_EQ(Word(0x4D), 0x8394);  // staged in the third free area at 0x83B4, right behind it
    const uint32_t features = Word(0x49);
    bool marker = false;
    for (uint32_t i = 0; i < Word(features) / 2u; ++i) {
        marker = marker || Word(features + 1 + 2 * i) == 0xFFF1;
    }
    EXPECT_TRUE(marker);
    EXPECT_NE(Word(0x4E) & 0x7FFF, 0x7FFF);
}

// 0x0701: pointer 0 reads the firmware's view below 0x10000 (committed or not) and the flash
// above it; any read is at most 4 KB and never crosses a 4 KB boundary; a missing module
// answers "no entry"; another agent's hold answers busy. The base driver's reads give the
// same bytes (without the 4 KB rule: the driver splits its own transfers).
TEST_F(SelkSimFlash, ReadEngineOnTheRingsAndTheDriver) {
    struct Case {
        const char* name;
        uint8_t pointer;
        uint32_t offset;
        uint16_t length;
        uint16_t rc;
    };
    const Case cases[] = {
        {"a whole sector", 0, 0x1000, 4096, 0},
        {"a sector and a byte", 0, 0, 4097, 14},
        {"across a sector", 0, 4095, 2, 14},
        {"no such module", 0x52, 0, 16, 2},
        {"module 21's last sector", 0x0B, 0x121000, 4096, 0},
        {"beyond the chip", 0, 0x7FF000 + 4096, 16, 14},
    };
    for (const Case& c : cases) {
        uint16_t rc = 0xFF;
        Read(c.pointer, c.offset, c.length, &rc);
        EXPECT_EQ(rc, c.rc) << c.name;
    }
    // The view, changed in the firmware's RAM only, is what pointer 0 reads; the flash keeps
    // the bank's word, and the driver reads the view as well.
    Model().ram().state().shadowRam[0x100] = 0x1234;
    EXPECT_EQ(Word(0x100), 0x1234);
    uint16_t onFlash = 0;
    Model().flash().read(0x200, &onFlash, 2);
    EXPECT_EQ(onFlash, 0xFFFF);
    std::vector<uint8_t> d(2);
    ASSERT_EQ(Driver(11, hostsim::kNvmSingle, 0, 0x200, d), 0);
    EXPECT_EQ(Le16(d, 0), 0x1234);
    // Module 21's header through the driver equals the rings' answer.
    std::vector<uint8_t> viaDriver(6000);
    ASSERT_EQ(Driver(11, hostsim::kNvmSingle, 0x0B, 0, viaDriver), 0);
    std::vector<uint8_t> viaRings = Read(0x0B, 0, 4096);
    std::vector<uint8_t> rest = Read(0x0B, 4096, 6000 - 4096);
    viaRings.insert(viaRings.end(), rest.begin(), rest.end());
    EXPECT_EQ(viaDriver, viaRings);
    // Another agent's hold of the NVM makes both answer busy.
    SetKnob("nvm_lock_held", 5000);
    uint16_t rc = 0;
    Read(0, 0, 2, &rc);
    EXPECT_EQ(rc, hostsim::admin::kRcBusy);
    EXPECT_EQ(Driver(11, hostsim::kNvmSingle, 0, 0, d), -EBUSY);
}

}  // namespace
