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
#include <fstream>
#include <iterator>
#include <sstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/host.h"
#include "commands/image_command.h"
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

// Each PF's chip holds the adapter's table: the function's own address is the LAN entry of
// its PF, the entries before it count down across a byte carry.
TEST(SelkSimLayout, LanTableFollowsThePf) {
    for (uint32_t pf : {0u, 1u, 3u}) {
        sk::FactorySpec spec;
        spec.pf = pf;
        spec.mac = {0x00, 0x1B, 0x21, 0x00, 0x01, 0x01};
        const std::vector<uint16_t> w = sk::buildFactoryShadowRam(spec);
        const uint32_t base = w[0x48] + 24u;
        const uint32_t lan = base + w[base] + 1;
        EXPECT_EQ(MacText(&w[lan + 4 * pf]), "00:1b:21:00:01:01") << pf;
        const uint16_t first[3] = {w[lan], w[lan + 1], w[lan + 2]};
        const char* expected[] = {"00:1b:21:00:01:01", "00:1b:21:00:01:00", "", "00:1b:21:00:00:fe"};
        EXPECT_EQ(MacText(first), expected[pf]) << pf;
    }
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

namespace {

// A module image of `size` bytes: a pattern, with a signed header where `header` says.
std::vector<uint8_t> ModuleImage(uint32_t size, uint8_t seed, int64_t headerAt = -1, uint32_t headerSize = 0,
                                 uint16_t deviceId = 0x1572) {
    std::vector<uint8_t> m(size);
    for (uint32_t i = 0; i < size; ++i) {
        m[i] = (uint8_t)(seed + i * 13);
    }
    if (headerAt >= 0) {
        std::fill(m.begin() + headerAt, m.begin() + headerAt + 660, 0);
        memcpy(&m[headerAt + 24], &headerSize, 4);
        memcpy(&m[headerAt + 644], &deviceId, 2);
    }
    return m;
}

class SelkSimWrite : public SelkSimFlash {
protected:
    // Erases the FPA and writes the module in 4 KB chunks on the rings, the last one marked;
    // the retval of the last command that failed (0 when all went through).
    uint16_t WriteModule(uint8_t pointer, uint8_t fpa, const std::vector<uint8_t>& module, uint8_t flags = 0) {
        std::vector<uint8_t> none;
        uint16_t rc = Aq(0x0702, 1, fpa, 0xFFFF, 0, none);
        if (rc != 0) {
            return rc;
        }
        for (uint32_t at = 0; at < module.size(); at += 4096) {
            const uint32_t n = std::min<uint32_t>(4096, (uint32_t)module.size() - at);
            std::vector<uint8_t> chunk(module.begin() + at, module.begin() + at + n);
            const bool last = at + n == module.size();
            rc = Aq(0x0703, (uint8_t)(flags | (last ? 1 : 0)), pointer, (uint16_t)n, at, chunk);
            if (rc != 0) {
                return rc;
            }
        }
        return 0;
    }
    std::vector<uint8_t> ReadModule(uint8_t pointer, uint32_t size) {
        std::vector<uint8_t> out;
        for (uint32_t at = 0; at < size; at += 4096) {
            std::vector<uint8_t> b = Read(pointer, at, (uint16_t)std::min<uint32_t>(4096, size - at));
            out.insert(out.end(), b.begin(), b.end());
        }
        return out;
    }
    uint32_t Register(uint32_t offset) {
        uint32_t v = 0;
        EXPECT_TRUE(function_->readRegister(offset, &v));
        return v;
    }
    uint16_t BankWord(uint32_t bank, uint32_t word) {
        uint16_t v = 0;
        Model().flash().read(bank + 2 * word, &v, 2);
        return v;
    }
};

// A module write staged in its free area: the erase of the FPA posts event 0x0702, every chunk
// event 0x0703 against the FPA's pointer; after the last chunk the module's and the FPA's
// pointers have swapped and the shadow RAM is committed into the other bank, which becomes the
// valid one while the old one is retired.
TEST_F(SelkSimWrite, ModuleStagedInItsFreeAreaThenSwapped) {
    const uint16_t modulePointer = Word(0x09);
    const uint16_t fpaPointer = Word(0x46);
    const uint32_t stepsBefore = Model().firmware().nvm().flashSteps();
    const std::vector<uint8_t> module = ModuleImage(0x2000, 3);
    ASSERT_EQ(WriteModule(0x09, 0x46, module), 0);
    const std::vector<Descriptor> events = TakeEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].opcode(), 0x0702);
    EXPECT_EQ(events[0].u8(17), 0x46);
    for (int i = 1; i <= 2; ++i) {
        EXPECT_EQ(events[i].opcode(), 0x0703);
        EXPECT_EQ(events[i].u8(16), sk::kResetIndicatorNone);
        EXPECT_EQ(events[i].u8(17), 0x46) << "the completion names the FPA";
        EXPECT_EQ(events[i].u16(18), 4096);
        EXPECT_EQ(events[i].u32(20), (uint32_t)(i - 1) * 4096);
    }
    EXPECT_EQ(Word(0x09), fpaPointer);
    EXPECT_EQ(Word(0x46), modulePointer);
    EXPECT_EQ(ReadModule(0x09, 0x2000), module);
    // Committed: bank 1 valid with the swapped pointers, bank 0 retired.
    EXPECT_EQ(BankWord(0x10000, 0) & 0xC0, 0x40);
    EXPECT_EQ(BankWord(0, 0) & 0xC0, 0);
    EXPECT_EQ(BankWord(0x10000, 0x09), fpaPointer);
    // One erase, two programs, and the commit's four steps.
    EXPECT_EQ(Model().firmware().nvm().flashSteps() - stepsBefore, 1u + 2u + 4u);
    const auto journal = Model().firmware().nvm().eraseJournal();
    ASSERT_GE(journal.size(), 2u);
    uint32_t fpaBytes = 0;
    sk::pointerToBytes(fpaPointer, &fpaBytes);
    EXPECT_EQ(journal[journal.size() - 2].offset, fpaBytes);
    // A second write goes back into the first area.
    ASSERT_EQ(WriteModule(0x09, 0x46, ModuleImage(0x2000, 9)), 0);
    EXPECT_EQ(Word(0x09), modulePointer);
}

// The firmware checks a signed module's staged header before it takes the module: a header of
// another size or for another device refuses the last chunk and leaves the pointers alone.
TEST_F(SelkSimWrite, SignedHeaderIsCheckedBeforeTheSwap) {
    struct Case {
        const char* name;
        uint32_t headerSize;
        uint16_t deviceId;
        uint16_t rc;
    };
    const Case cases[] = {
        {"matching", 0x2000, 0x1572, 0}, {"another size", 0x1000, 0x1572, 14}, {"another device", 0x2000, 0x1583, 14}};
    for (const Case& c : cases) {
        const uint16_t before = Word(0x03);
        const std::vector<uint8_t> m = ModuleImage(0x2000, 5, 0x2000 - 660, c.headerSize, c.deviceId);
        EXPECT_EQ(WriteModule(0x03, 0x46, m), c.rc) << c.name;
        EXPECT_EQ(Word(0x03) != before, c.rc == 0) << c.name;
    }
}

// Module 21: after its last chunk (whose completion goes out first) the firmware restarts the
// EMP: the reset state reads EMP at once, the reset runs for the delay and its own time, and
// the firmware comes back on the new image. A transition firmware image makes the progress
// query and the rearrangement answer; the normal one does not.
TEST_F(SelkSimWrite, EmpImageRestartsTheEmp) {
    for (bool transition : {false, true}) {
        std::vector<uint8_t> emp = ModuleImage(0x122000, 1, 0, 0x122000);
        const uint32_t mark = transition ? sk::kTransitionMarkValue : 0;
        memcpy(&emp[sk::kEmpTransitionMark], &mark, 4);
        ASSERT_EQ(WriteModule(0x0B, 0x40, emp), 0) << transition;
        const std::vector<Descriptor> events = TakeEvents();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().opcode(), 0x0703);
        EXPECT_EQ(Register(sk::kRegResetState) & 3, 3u) << "the EMP reset is due";
        clock_->advance(60 * 1000000ull);
        EXPECT_EQ(Register(sk::kRegResetState) & 3, 3u) << "and runs";
        clock_->advance(5000 * 1000000ull);
        EXPECT_EQ(Register(sk::kRegResetState) & 3, 0u);
        EXPECT_EQ(Register(sk::kRegLoadDone) & 0x18, 0x18u);
        EXPECT_EQ(ReadModule(0x0B, 4096), std::vector<uint8_t>(emp.begin(), emp.begin() + 4096));
        std::vector<uint8_t> none;
        EXPECT_EQ(Aq(0x0706, 0, 0, 0, 0, none), transition ? 0 : sk::kRcNotSupported);
        if (transition) {
            EXPECT_EQ(last_.u8(16), 100);
        }
        EXPECT_EQ(Aq(0x0703, sk::kRearrangeToFlat, 0, 0, 0, none), sk::kRcNotSupported)
            << "MAC type 0x50001 has no flat layout";
    }
}

// Shadow-RAM writes change the view; a read-only word refuses the change (1) but not the
// same value; the last-command flag commits the view into the other bank.
TEST_F(SelkSimWrite, ShadowRamWritesAndTheCommit) {
    SetKnob("nvm_ro_word", 0x120);
    const uint16_t factory = BankWord(0, 0x200);
    ASSERT_NE(factory, 0x1234);
    std::vector<uint8_t> two = {0x34, 0x12};
    EXPECT_EQ(Aq(0x0703, 0, 0, 2, 0x200 * 2, two), 0);
    EXPECT_EQ(Word(0x200), 0x1234);
    EXPECT_EQ(BankWord(0, 0x200), factory) << "not committed yet";
    std::vector<uint8_t> ro = {0x00, 0x00};
    EXPECT_EQ(Aq(0x0703, 0, 0, 2, 0x120 * 2, ro), hostsim::admin::kRcNotPermitted);
    std::vector<uint8_t> same = {(uint8_t)Word(0x120), (uint8_t)(Word(0x120) >> 8)};
    EXPECT_EQ(Aq(0x0703, 0, 0, 2, 0x120 * 2, same), 0);
    std::vector<uint8_t> checksum = {0x00, 0x00};
    EXPECT_EQ(Aq(0x0703, 1, 0, 2, 0x3F * 2, checksum), 0);
    EXPECT_EQ(BankWord(0x10000, 0x200), 0x1234);
    EXPECT_EQ(BankWord(0x10000, 0) & 0xC0, 0x40);
    EXPECT_EQ(BankWord(0, 0) & 0xC0, 0);
    // An EMP reset reloads the view from the committed bank.
    Model().ram().state().shadowRam[0x200] = 0x5555;
    ASSERT_TRUE(function_->writeRegister(sk::kRegResetTrigger, sk::kTriggerEmpReset));
    clock_->advance(5000 * 1000000ull);
    EXPECT_EQ(Word(0x200), 0x1234);
}

// The N-th failures and the broken completions, each on a module write of two chunks.
TEST_F(SelkSimWrite, KnobsBreakTheWriteWhereTheySay) {
    struct Case {
        const char* knob;
        int64_t value;
        uint16_t rc;      // of the write
        bool swapped;     // the module took the new image
        bool eventsFine;  // every completion names the chunk it completes
    };
    const Case cases[] = {
        {"nvm_erase_fail_at", 1, sk::kRcIoError, false, true},
        {"nvm_write_fail_at", 2, sk::kRcIoError, false, true},
        {"completion_mismatch", 1, 0, true, false},
        {"update_no_completion", 1, 0, true, false},
    };
    for (const Case& c : cases) {
        SetKnob(c.knob, c.value);
        const uint16_t before = Word(0x0E);
        EXPECT_EQ(WriteModule(0x0E, 0x46, ModuleImage(0x2000, 7)), c.rc) << c.knob;
        EXPECT_EQ(Word(0x0E) != before, c.swapped) << c.knob;
        bool fine = true;
        uint32_t chunks = 0;
        for (const Descriptor& e : TakeEvents()) {
            if (e.opcode() == 0x0703) {
                fine = fine && e.u32(20) == chunks * 4096;
                ++chunks;
            }
        }
        EXPECT_EQ(fine && chunks == (c.swapped ? 2u : chunks), c.eventsFine) << c.knob;
        SetKnob(c.knob, 0);
    }
}

// Staging keeps the running module: a write that fails at its N-th chunk (a sample of N over
// module 21's 290 chunks) leaves the module's pointer and bytes as they were, and the next
// write of the same image goes through.
TEST_F(SelkSimWrite, FailedChunkLeavesTheRunningModule) {
    const std::vector<uint8_t> running = ReadModule(0x0B, 8192);
    const uint16_t pointer = Word(0x0B);
    const std::vector<uint8_t> emp = ModuleImage(0x122000, 4, 0, 0x122000);
    for (int64_t n : {1, 2, 145, 290}) {
        SetKnob("nvm_write_fail_at", n);
        EXPECT_EQ(WriteModule(0x0B, 0x40, emp), sk::kRcIoError) << n;
        EXPECT_EQ(Word(0x0B), pointer) << n;
        EXPECT_EQ(ReadModule(0x0B, 8192), running) << n;
        EXPECT_EQ(Register(sk::kRegResetState) & 3, 0u) << "no restart after a failed write, " << n;
        SetKnob("nvm_write_fail_at", 0);
    }
    ASSERT_EQ(WriteModule(0x0B, 0x40, emp), 0);
    EXPECT_NE(Word(0x0B), pointer);
}

// The base driver's write protocol: a module in pieces (open, continue, close) becomes update
// commands whose last completion the driver keeps for its event read; the status byte says
// "writing" for as long as the knob says; a read-only word answers EPERM; the checksum commit
// recomputes word 0x3F; an erase names its pages; a stop closes a write without the swap.
TEST_F(SelkSimWrite, BaseDriverWriteProtocol) {
    SetKnob("bd_write_busy_ms", 300);
    const uint16_t before = Word(0x0F);
    const std::vector<uint8_t> module = ModuleImage(0x2000, 11);
    std::vector<uint8_t> pages(2);
    ASSERT_EQ(Driver(12, hostsim::kNvmErase, 0x46, 0, pages), 0);
    std::vector<uint8_t> first(module.begin(), module.begin() + 4096);
    std::vector<uint8_t> second(module.begin() + 4096, module.end());
    ASSERT_EQ(Driver(12, hostsim::kNvmOpen, 0x0F, 0, first, 2), 0);
    std::vector<uint8_t> status(1);
    ASSERT_EQ(Driver(11, hostsim::kNvmAqExecute, sk::kDriverModuleStatus, 0, status), 0);
    EXPECT_EQ(status[0], sk::kDriverWriting);
    ASSERT_EQ(Driver(12, hostsim::kNvmClose, 0x0F, 4096, second, 2), 0);
    EXPECT_NE(Word(0x0F), before);
    EXPECT_EQ(ReadModule(0x0F, 0x2000), module);
    clock_->advance(301 * 1000000ull);
    ASSERT_EQ(Driver(11, hostsim::kNvmAqExecute, sk::kDriverModuleStatus, 0, status), 0);
    EXPECT_EQ(status[0], sk::kDriverReady);
    std::vector<uint8_t> event(32);
    ASSERT_EQ(Driver(11, hostsim::kNvmAqEvent, 0, 0x0703, event), 0);
    EXPECT_EQ(event[17], 0x46);
    EXPECT_EQ(Le32(event, 20), 4096u);

    // A stopped write: one piece, then the one-byte close at offset 0.
    const uint16_t now = Word(0x0F);
    ASSERT_EQ(Driver(12, hostsim::kNvmErase, 0x46, 0, pages), 0);
    ASSERT_EQ(Driver(12, hostsim::kNvmOpen, 0x0F, 0, first), 0);
    std::vector<uint8_t> stop(1);
    ASSERT_EQ(Driver(12, hostsim::kNvmClose, 0x0F, 0, stop), 0);
    EXPECT_EQ(Word(0x0F), now);

    // Shadow-RAM words, a read-only one, and the checksum commit.
    SetKnob("nvm_ro_word", 0x121);
    std::vector<uint8_t> word = {0x78, 0x56};
    ASSERT_EQ(Driver(12, hostsim::kNvmSingle, 0, 0x300 * 2, word), 0);
    EXPECT_EQ(Driver(12, hostsim::kNvmSingle, 0, 0x121 * 2, word), -EPERM);
    std::vector<uint8_t> baba = {0xBA, 0xBA};
    ASSERT_EQ(Driver(12, hostsim::kNvmSingle, 0, 0x3F * 2, baba), 0);
    std::vector<uint8_t> one(1);
    ASSERT_EQ(Driver(12, hostsim::kNvmLastChecksum, 0, 0, one), 0);
    std::vector<uint16_t> committed(sk::kShadowRamWords);
    uint32_t bank = 0;
    ASSERT_TRUE(Model().firmware().validBank(&bank));
    Model().flash().read(bank, committed.data(), sk::kShadowRamBytes);
    EXPECT_EQ(committed[0x300], 0x5678);
    EXPECT_EQ(committed[0x3F], sk::shadowRamChecksum(committed));
    EXPECT_NE(committed[0x3F], 0xBABA);
}

}  // namespace

namespace {

constexpr uint16_t kFlatPart = 0x37D0;  // MAC type 0x50003

// The TLV of `type` in the PFA of these words: its data's first word and its length.
bool FindTlv(const std::vector<uint16_t>& w, uint16_t type, uint32_t* data, uint32_t* length) {
    const uint32_t pfa = w[0x40];
    for (uint32_t at = pfa + 1; at + 1 < pfa + w[pfa] && w[at] != 0xFFFF; at += 2 + w[at + 1]) {
        if (w[at] == type) {
            *data = at + 2;
            *length = w[at + 1];
            return true;
        }
    }
    return false;
}

class SelkSimFlat : public SelkSimWrite {
protected:
    void SetUp() override { MakeHost({{"nvm_layout", 1}}, kFlatPart); }
    std::vector<uint16_t> View() {
        const uint16_t* w = Model().ram().state().shadowRam;
        return std::vector<uint16_t>(w, w + sk::kShadowRamWords);
    }
    uint16_t Config(uint16_t opcode, uint16_t flags, uint32_t id, uint16_t count, std::vector<uint8_t>& buffer) {
        Descriptor d;
        d.set16(0, hostsim::admin::kFlagBuffer);
        d.set16(2, opcode);
        d.set16(4, (uint16_t)buffer.size());
        d.set16(16, flags);
        d.set16(18, count);
        d.set16(20, (uint16_t)id);
        d.set16(22, (uint16_t)(id >> 16));
        Model().firmware().execute(d, buffer, sk::EventRoute::PfQueue);
        last_ = d;
        return d.retval();
    }
};

// The flat layout: word 0 bit 12, the flat module (14) from byte 0 holding both banks with
// room for its second copy behind it, the option ROM (7), and the PFA behind word 0x40 with
// its TLVs 0, 1, 15, 16 and 17 in that order.
TEST_F(SelkSimFlat, FlatLayoutAndItsPfa) {
    EXPECT_NE(Word(0) & 0x1000, 0);
    EXPECT_EQ(Word(0x42), 0x8000);
    EXPECT_EQ(Word(0x43) * 4096u, 0x1F9000u);
    uint32_t optionRom = 0;
    ASSERT_TRUE(sk::pointerToBytes(Word(0x44), &optionRom));
    EXPECT_GE(optionRom, 2 * 0x1F9000u);
    EXPECT_EQ(Word(0x05), Word(0x44));
    const std::vector<uint16_t> w = View();
    std::vector<uint16_t> types;
    for (uint32_t at = w[0x40] + 1; w[at] != 0xFFFF; at += 2 + w[at + 1]) {
        types.push_back(w[at]);
    }
    EXPECT_EQ(types, (std::vector<uint16_t>{0, 1, 15, 16, 17}));
    // The flat image carries the transition firmware where the second copy goes.
    const std::vector<uint8_t> image = sk::buildFactoryImage(sk::factorySpecOf(*function_));
    EXPECT_EQ(Le32(image, 0x1F9000 + sk::kEmpTransitionMark), sk::kTransitionMarkValue);
    EXPECT_EQ(Le16(image, 0x1F9000 + 644), kFlatPart);
}

// 0x0704/0x0705 on the flat layout reach the PFA's immediate fields (TLV 1) and feature
// records (TLV 0): the first element, one by id, a write that changes one and is committed,
// and an unknown id refused before anything changes.
TEST_F(SelkSimFlat, NvmConfigCommandsReachThePfa) {
    std::vector<uint8_t> b(6 * 4);
    ASSERT_EQ(Config(0x0704, 3, 0, 0, b), 0);
    EXPECT_EQ(last_.u16(18), 4);
    const uint32_t firstId = Le32(b, 0);
    EXPECT_EQ(firstId, (2u << 8) | 0x3C) << "port 0's MAC word 0";
    std::vector<uint8_t> one(6);
    ASSERT_EQ(Config(0x0704, 2, 0x5246, 0, one), 0);
    EXPECT_EQ(Le16(one, 4), sk::kFactoryBootAgentCaps);
    std::vector<uint8_t> set = {0x46, 0x52, 0, 0, 0x07, 0x00};
    ASSERT_EQ(Config(0x0705, 2, 0, 1, set), 0);
    uint32_t bank = 0;
    ASSERT_TRUE(Model().firmware().validBank(&bank));
    EXPECT_EQ(bank, 0x10000u) << "committed";
    ASSERT_EQ(Config(0x0704, 2, 0x5246, 0, one), 0);
    EXPECT_EQ(Le16(one, 4), 7);
    std::vector<uint8_t> bad = {0x46, 0x52, 0, 0, 0x09, 0x00, 0x99, 0x99, 0, 0, 0x01, 0x00};
    EXPECT_EQ(Config(0x0705, 2, 0, 2, bad), hostsim::admin::kRcNoEntry);
    ASSERT_EQ(Config(0x0704, 2, 0x5246, 0, one), 0);
    EXPECT_EQ(Le16(one, 4), 7) << "a refused write changes nothing";
    std::vector<uint8_t> feature(4);
    ASSERT_EQ(Config(0x0704, 0, 0xFFF1, 0, feature), 0);
    EXPECT_EQ(Le16(feature, 2), 1);
}

// The flat module is written in place (it is its own FPA); its completion carries the reset the
// knob asks for; the write's selector keeps the running PFA whole (full), only its MAC and
// immediate-field TLVs (partial), or nothing.
TEST_F(SelkSimFlat, FlatWriteKeepsWhatItsSelectorSays) {
    struct Case {
        const char* name;
        uint8_t flags;
        bool macsKept;
        bool featuresKept;
    };
    const Case cases[] = {{"full", sk::kPreserveFull, true, true},
                          {"partial", sk::kPreservePartial, true, false},
                          {"none", 0, false, false}};
    SetKnob("update_reset_level", 2);
    for (const Case& c : cases) {
        SetUp();
        SetKnob("update_reset_level", 2);
        // The new flat module: the factory one whose PFA has other MACs and feature values.
        std::vector<uint8_t> image = sk::buildFactoryImage(sk::factorySpecOf(*function_));
        std::vector<uint16_t> sr(sk::kShadowRamWords);
        memcpy(sr.data(), image.data(), sk::kShadowRamBytes);
        uint32_t macs = 0, macsLength = 0, features = 0, featuresLength = 0;
        ASSERT_TRUE(FindTlv(sr, 15, &macs, &macsLength));
        ASSERT_TRUE(FindTlv(sr, 0, &features, &featuresLength));
        const uint16_t runningMac = sr[macs];
        const uint16_t runningFeature = sr[features + 1];
        sr[macs] ^= 0x0101;
        sr[features + 1] ^= 0x00F0;
        sr[0x3F] = sk::shadowRamChecksum(sr);
        memcpy(image.data(), sr.data(), sk::kShadowRamBytes);
        const std::vector<uint8_t> module(image.begin(), image.begin() + 0x1F9000);
        ASSERT_EQ(WriteModule(0x42, 0x42, module, c.flags), 0) << c.name;
        const std::vector<Descriptor> events = TakeEvents();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().u8(16), sk::kResetIndicatorPcie) << c.name;
        EXPECT_EQ(events.back().u8(17), 0x42) << c.name;
        const std::vector<uint16_t> now = View();
        EXPECT_EQ(now[macs] == runningMac, c.macsKept) << c.name;
        EXPECT_EQ(now[features + 1] == runningFeature, c.featuresKept) << c.name;
        EXPECT_EQ(now[0x3F], sk::shadowRamChecksum(now)) << c.name;
    }
}

// Rearrangement needs a transition firmware; with one, the flash becomes structured (word 0
// bit 12 clear, the structured module pointers) and the progress query answers.
TEST_F(SelkSimFlat, RearrangementNeedsTheTransitionFirmware) {
    std::vector<uint8_t> none;
    EXPECT_EQ(Aq(0x0703, sk::kRearrangeToStructured, 0, 0, 0, none), sk::kRcNotSupported);
    EXPECT_EQ(Aq(0x0706, 0, 0, 0, 0, none), sk::kRcNotSupported);
    SetKnob("tfw_running", 1);
    ASSERT_EQ(Aq(0x0703, sk::kRearrangeToStructured, 0, 0, 0, none), 0);
    EXPECT_EQ(Word(0) & 0x1000, 0);
    EXPECT_NE(Word(0x0B), 0xFFFF);
    EXPECT_EQ(Word(0x41) * 4096u, 0x138000u);
    EXPECT_EQ(TakeEvents().back().opcode(), 0x0703);
    ASSERT_EQ(Aq(0x0706, 0, 0, 0, 0, none), 0);
    EXPECT_EQ(last_.u8(16), 100);
    ASSERT_EQ(Aq(0x0703, sk::kRearrangeToFlat, 0, 0, 0, none), 0);
    EXPECT_NE(Word(0) & 0x1000, 0);
    EXPECT_EQ(Word(0x42), 0x8000);
}

// A structured MAC type 0x50003 part changes to the flat layout as the transition asks: the
// flat image's transition firmware written as module 21 runs after the EMP restart, the flash
// is rearranged, and the flat module and option ROM are written in place; the flat image's own
// firmware then runs (no transition firmware any more) with the image's ETrack id.
TEST_F(SelkSimFlat, TransitionFromStructuredToFlat) {
    MakeHost({{"nvm_layout", 1}}, kFlatPart);
    const std::vector<uint8_t> flat = sk::buildFactoryImage(sk::factorySpecOf(*function_));
    MakeHost({}, kFlatPart);
    ASSERT_EQ(Word(0) & 0x1000, 0);
    const std::vector<uint8_t> tfw(flat.begin() + 0x1F9000, flat.begin() + 0x1F9000 + 0x138000);
    ASSERT_EQ(WriteModule(0x0B, 0x40, tfw), 0);
    clock_->advance(5000 * 1000000ull);
    EXPECT_EQ(Register(sk::kRegResetState) & 3, 0u);
    std::vector<uint8_t> none;
    ASSERT_EQ(Aq(0x0706, 0, 0, 0, 0, none), 0) << "the transition firmware runs";
    ASSERT_EQ(Aq(0x0703, sk::kRearrangeToFlat, 0, 0, 0, none), 0);
    ASSERT_NE(Word(0) & 0x1000, 0);
    const std::vector<uint8_t> module14(flat.begin(), flat.begin() + 0x1F9000);
    ASSERT_EQ(WriteModule(0x42, 0x42, module14, sk::kPreserveFull), 0);
    uint32_t romAt = 0;
    ASSERT_TRUE(sk::pointerToBytes(Le16(flat, 0x44 * 2), &romAt));
    const std::vector<uint8_t> module7(flat.begin() + romAt, flat.begin() + romAt + 0x96000);
    ASSERT_EQ(WriteModule(0x44, 0x44, module7), 0);
    EXPECT_EQ((uint32_t)Word(0x2E) << 16 | Word(0x2D), Le32(flat, 0x5A));
    EXPECT_EQ(ReadModule(0x44, 0x96000), module7);
    EXPECT_EQ(Aq(0x0706, 0, 0, 0, 0, none), sk::kRcNotSupported) << "the flat image's firmware runs";
    EXPECT_EQ(Model().flashReport()["layout"], "flat");
}

// Security revisions, the update bracket and the OEM flow: the factory leaves every signed
// module's minimum at its revision, a shadow-RAM write leaves the minimums alone, 0x0707 raises
// each to the running module's revision; 0x0706 refuses to open an update under lockdown,
// 0x0720 answers what the knob says.
TEST_F(SelkSimWrite, RevisionsUpdateBracketAndOemFlow) {
    std::vector<uint8_t> none;
    for (uint32_t low : {0x60, 0x62, 0x64, 0x66}) {
        EXPECT_EQ(Word(low), 1) << "word " << low;
    }
    EXPECT_EQ(Word(0x68), 0) << "modules 16-19 are not on this part";
    std::vector<uint8_t> module1 = ModuleImage(0x2000, 5, 0x2000 - 660, 0x2000);
    const uint32_t revision = 3;
    memcpy(&module1[0x2000 - 660 + sk::kHeaderSrev], &revision, 4);
    ASSERT_EQ(WriteModule(0x03, 0x46, module1), 0);
    std::vector<uint8_t> lowered = {0x00, 0x00, 0x00, 0x00};
    ASSERT_EQ(Aq(0x0703, 1, 0, 4, 2 * 0x60, lowered), 0);
    EXPECT_EQ(Word(0x60), 1) << "a shadow-RAM write moved the minimum";
    ASSERT_EQ(Aq(0x0707, 0, 0, 0, 0, none), 0);
    EXPECT_EQ(Word(0x60), revision) << "module 1's minimum rises to its running revision";
    for (uint32_t low : {0x62, 0x64, 0x66}) {
        EXPECT_EQ(Word(low), 1) << "word " << low;
    }
    EXPECT_EQ(Aq(0x0706, 1, 0, 0, 0, none), 0);
    SetKnob("fw_lockdown", 2);
    EXPECT_EQ(Aq(0x0706, 1, 0, 0, 0, none), sk::kRcRefused);
    struct Case {
        int64_t knob;
        uint16_t rc;
    };
    for (const Case& c : {Case{0, sk::kRcNotSupported}, Case{1, 0}, Case{7, 7}}) {
        SetKnob("oem_post_update", c.knob);
        EXPECT_EQ(Aq(0x0720, 0, 0, 0, 0, none), c.rc) << c.knob;
    }
}

// The feature records of an adaptive-NVM part through 0x0704/0x0705 on the structured layout.
TEST_F(SelkSimFlat, FeatureRecordsOfAStructuredPart) {
    MakeHost({}, 0x1583);
    std::vector<uint8_t> all(4 * 8);
    ASSERT_EQ(Config(0x0704, 1, 0, 0, all), 0);
    ASSERT_EQ(last_.u16(18), 3);
    EXPECT_EQ(Le16(all, 8), 0xFFF1);
    std::vector<uint8_t> set = {0x07, 0x00, 0x34, 0x12};
    ASSERT_EQ(Config(0x0705, 0, 0, 1, set), 0);
    std::vector<uint8_t> one(4);
    ASSERT_EQ(Config(0x0704, 0, 7, 0, one), 0);
    EXPECT_EQ(Le16(one, 2), 0x1234);
    EXPECT_EQ(Config(0x0704, 0, 0x4242, 0, one), hostsim::admin::kRcNoEntry);
}

// Blank mode (a chip made erased): the flash control register shows no normal mode, SRCTL
// writes go into basic bank 0, the bit-banged lines identify the chip and read it, and the
// register erases clear it; EMP writes program bytes; the window's exposed bit follows its knob.
TEST_F(SelkSimWrite, BlankModeRegisters) {
    MakeHost({{"blank_flash", 1}});
    EXPECT_EQ(Register(sk::kRegFlashControl) & sk::kFlashNormalMode, 0u);
    ASSERT_TRUE(function_->writeRegister(sk::kRegShadowRamData, 0xABCD));
    ASSERT_TRUE(function_->writeRegister(sk::kRegShadowRamControl, 0x60000000u | 0x20u << 14));
    EXPECT_NE(Register(sk::kRegShadowRamControl) & 0x80000000u, 0u);
    EXPECT_EQ(BankWord(0, 0x20), 0xABCD);

    // EMP writes put bytes at an offset.
    for (uint32_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(function_->writeRegister(sk::kRegEmpFlashData, 0x10 + i));
        ASSERT_TRUE(function_->writeRegister(sk::kRegEmpFlashCommand, (0x3000 + i) | sk::kEmpFlashWrite));
        EXPECT_NE(Register(sk::kRegEmpFlashCommand) & sk::kEmpFlashReady, 0u);
    }
    // The lines, as the access layer drives them: clock 0x1, chip select 0x2, data out 0x4, in 0x8.
    auto lines = [&](uint32_t v) { ASSERT_TRUE(function_->writeRegister(sk::kRegFlashControl, 0x10 | v)); };
    auto dataIn = [&] { return (Register(sk::kRegFlashControl) & sk::kSpiLineDataIn) != 0 ? 1 : 0; };
    auto command = [&](std::vector<uint8_t> out, size_t answer) {
        std::vector<uint8_t> got;
        lines(0x2);
        lines(0x0);
        for (uint8_t byte : out) {
            for (int bit = 7; bit >= 0; --bit) {
                const uint32_t d = (byte >> bit) & 1 ? 0x4 : 0;
                lines(d);
                lines(d | 0x1);
                lines(d);
            }
        }
        for (size_t n = 0; n < answer; ++n) {
            uint8_t v = 0;
            for (int bit = 7; bit >= 0; --bit) {
                if (n != 0 || bit != 7) {
                    lines(0x1);
                    lines(0x0);
                }
                v = (uint8_t)(v << 1 | dataIn());
            }
            got.push_back(v);
        }
        lines(0x2);
        return got;
    };
    EXPECT_EQ(Register(sk::kRegFlashControl) & sk::kFlashAccessGranted, 0u);
    lines(0x2);  // software access asked for, the chip released
    EXPECT_EQ(Register(sk::kRegFlashControl) & sk::kFlashAccessGranted, sk::kFlashAccessGranted);
    EXPECT_EQ(command({0x9F}, 3), (std::vector<uint8_t>{0x20, 0xBB, 23}));
    EXPECT_EQ(command({0x03, 0x00, 0x30, 0x00}, 4), (std::vector<uint8_t>{0x10, 0x11, 0x12, 0x13}));
    // A sector erase through the register clears what the EMP wrote.
    ASSERT_TRUE(function_->writeRegister(sk::kRegFlashControl, sk::kFlashSectorErase | 3u << 18));
    EXPECT_EQ(command({0x03, 0x00, 0x30, 0x00}, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
    EXPECT_EQ(Register(sk::kRegFlashWindow) & sk::kFlashWindowExposed, 0u);
    SetKnob("flash_bar_exposed", 1);
    EXPECT_EQ(Register(sk::kRegFlashWindow) & sk::kFlashWindowExposed, sk::kFlashWindowExposed);
}

// The SPI controller of MAC type 0x50003 reads the chip; its knobs end a transfer with the
// error or size-mismatch bit.
TEST_F(SelkSimFlat, SpiControllerOfTheFlatPart) {
    auto read4 = [&](uint32_t offset, uint32_t* status) {
        EXPECT_TRUE(function_->writeRegister(0xB70F4, 0x11000));
        EXPECT_TRUE(function_->writeRegister(0xB70F8, offset));
        EXPECT_TRUE(function_->writeRegister(0xB70FC, 4));
        EXPECT_TRUE(function_->writeRegister(0xB7020, 1u << 8 | 0x80000003u));
        *status = Register(0xB7024);
        return Register(0xB7300);
    };
    uint32_t status = 0;
    uint32_t onChip = 0;
    Model().flash().read(0, &onChip, 4);
    EXPECT_EQ(read4(0, &status), onChip);
    EXPECT_EQ(status & 0xC0000000u, 0u);
    SetKnob("spi_error", 1);
    read4(0, &status);
    EXPECT_NE(status & 0x80000000u, 0u);
    SetKnob("spi_size_mismatch", 1);
    read4(0, &status);
    EXPECT_NE(status & 0x40000000u, 0u);
}

// hostsim image for a 40-gigabit function: the raw flash image of its factory layout, with the
// versions the options choose and a checksum that still holds; the factory image equals the
// new chip; other options are refused.
TEST_F(SelkSimWrite, ImageCommandMakesTheFactoryImage) {
    const std::string file = tmp_.str() + "/new40.bin";
    std::ostringstream out, err;
    ASSERT_EQ(hostsim::runImageCommand({"image", dir_, kLocation, "--etrack", "0x80000200", "--nvm-version", "8.60",
                                        "--map-version", "0x2049", "--same-as-factory", "-o", file},
                                       out, err),
              0)
        << err.str();
    const std::vector<uint8_t> image = lumora_test::readFileBytes(file);
    ASSERT_EQ(image.size(), 0x400000u);
    EXPECT_EQ(Le32(image, 0x5A), 0x80000200u);
    EXPECT_EQ(Le16(image, 0x18 * 2), 0x8060);
    EXPECT_EQ(Le16(image, 0x29 * 2), 0x2049);
    std::vector<uint16_t> sr(sk::kShadowRamWords);
    memcpy(sr.data(), image.data(), sk::kShadowRamBytes);
    EXPECT_EQ(sr[0x3F], sk::shadowRamChecksum(sr));
    // Outside the shadow RAM the image is the chip the function was made with, but for the
    // manufacturing data the factory writes into the chip alone.
    std::vector<uint8_t> chip(image.size());
    ASSERT_TRUE(Model().flash().read(0, chip.data(), (uint32_t)chip.size()));
    const uint32_t manufacturing = sk::manufacturingOffset(sk::factorySpecOf(*function_));
    const uint32_t manufacturingEnd = manufacturing + sk::kManufacturingSectors * 4096;
    EXPECT_TRUE(std::equal(image.begin() + 0x10000, image.begin() + manufacturing, chip.begin() + 0x10000));
    EXPECT_TRUE(std::equal(image.begin() + manufacturingEnd, image.end(), chip.begin() + manufacturingEnd));
    EXPECT_TRUE(std::all_of(image.begin() + manufacturing, image.begin() + manufacturingEnd,
                            [](uint8_t b) { return b == 0xFF; }));
    std::ostringstream out2, err2;
    EXPECT_EQ(hostsim::runImageCommand({"image", dir_, kLocation, "--nvm-srev", "2", "-o", file}, out2, err2), 2);
    EXPECT_NE(err2.str().find("--nvm-srev"), std::string::npos);
}

// The chip's size when it is made: the JEDEC id register, the identification over the lines,
// capacity byte and the driver's size probe follow it; a 2 MB chip holds what fits of the
// layout (module 21, not the option ROM and its free area).
TEST_F(SelkSimWrite, ChipSizesWhenMade) {
    struct Case {
        int64_t mib;
        uint16_t jedec;
        bool optionRom;
    };
    for (const Case& c : {Case{2, 0x20FB, false}, Case{4, 0x20BA, true}, Case{8, 0x20BB, true}}) {
        MakeHost({{"flash_mib", c.mib}});
        const uint32_t size = (uint32_t)c.mib << 20;
        EXPECT_EQ(Model().flash().size(), size) << c.mib;
        const uint32_t id = Register(sk::kRegFlashId) & 0xFFFF;
        EXPECT_EQ((uint16_t)(id >> 8 | (id & 0xFF) << 8), c.jedec) << c.mib;
        std::vector<uint8_t> last(1);
        EXPECT_EQ(Driver(11, hostsim::kNvmSingle, 0, size - 1, last), 0) << c.mib;
        EXPECT_NE(Driver(11, hostsim::kNvmSingle, 0, size, last), 0) << c.mib;
        EXPECT_NE(Word(0x0B), 0xFFFF) << c.mib;
        EXPECT_EQ(Word(0x05) != 0xFFFF, c.optionRom) << c.mib;
    }
}

// The flash object of hostsim show follows the chip: a module write moves its pointer, counts
// its flash steps and leaves its erase in the journal.
TEST_F(SelkSimWrite, ShowReportsTheFlash) {
    nlohmann::json before = Model().flashReport();
    EXPECT_EQ(before["layout"], "structured");
    EXPECT_EQ(before["valid_bank"], "0x0");
    EXPECT_EQ(before["checksum_valid"], true);
    EXPECT_EQ(before["mac_addresses"]["lan"][0], function_->description().macAddress);
    EXPECT_EQ(before["pba"], sk::kFactoryPartNumber);
    ASSERT_EQ(WriteModule(0x09, 0x46, ModuleImage(0x2000, 2)), 0);
    nlohmann::json after = Model().flashReport();
    EXPECT_EQ(after["valid_bank"], "0x10000");
    EXPECT_GT(after["flash_steps"].get<uint32_t>(), before["flash_steps"].get<uint32_t>());
    EXPECT_FALSE(after["erase_journal"].empty());
    for (size_t i = 0; i < after["modules"].size(); ++i) {
        if (after["modules"][i]["id"] == 3) {
            EXPECT_NE(after["modules"][i]["pointer"], before["modules"][i]["pointer"]);
        }
    }
}

}  // namespace
