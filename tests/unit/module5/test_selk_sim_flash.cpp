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
        clock_->advance(2 * 1000000ull);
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
    std::vector<uint8_t> two = {0x34, 0x12};
    EXPECT_EQ(Aq(0x0703, 0, 0, 2, 0x200 * 2, two), 0);
    EXPECT_EQ(Word(0x200), 0x1234);
    EXPECT_EQ(BankWord(0, 0x200), 0) << "not committed yet";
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
