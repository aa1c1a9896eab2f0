// The QSFP link mode of the simulated 40-gigabit QSFP parts: the metadata module describes
// the modes, the feature record 0xFFF1 holds the current one, a new value takes effect at the
// next power cycle; and the knobs of that write (feature write, checksum commit) and of the
// firmware's capabilities (lockdown, security-revision check).
#include "model/flash_store.h"
#include "model/selk/selk_flash_layout.h"
#include "model/selk/selk_nvm_engine.h"
#include "test_selk_support.h"

namespace {

namespace sk = hostsim::selk;
using selktest::command;
using selktest::run;

// Must name the same place as the PciLocation that qsfpHost() fills in, bus 0x61, device 0,
// function 0, because the tests dereference the result of looking this string up.
constexpr char kQsfpLocation[] = "0000:61:00.0";

// Appends the QSFP part to the shared description instead of replacing its functions, so the
// device ID alone decides which part a test gets.
nlohmann::json qsfpHost(uint16_t deviceId) {
    nlohmann::json d = selktest::selkHostDescription();
    d["functions"].push_back(hostsim::toJson(
        sk::makeFunctionDescription(hostsim::PciLocation{0, 0x61, 0, 0}, deviceId, "00:11:22:33:44:90")));
    return d;
}

// One selectable link mode as decoded from the metadata, in the order the module lists it.
struct QsfpOption {
    uint16_t value;
    std::string name;
};

// The metadata read as the port tool reads it: pointers below 0x8000 as they stand, others in
// 4 KB units; the options of the super-feature 0xFFF1, names two characters a word, low first.
struct QsfpReader {
    // Held by reference and read again on every call, so one reader made before a write or a power
    // cycle sees the state after it.
    sk::SelkModel& m;
    // Takes a word index, not a byte offset. Words inside the shadow RAM come from the firmware's
    // RAM view, which can be ahead of the flash; words beyond it are read from the flash at byte 2
    // * w. A failed flash read fails the test and yields 0xFFFF.
    uint16_t word(uint64_t w) {
        if (w < sk::kShadowRamWords) {
            return m.ram().state().shadowRam[w];
        }
        uint16_t v = 0xFFFF;
        EXPECT_TRUE(m.flash().read((uint32_t)(2 * w), &v, 2));
        return v;
    }
    // The result counts words, so a 4 KB unit is 2048: 0x8003 gives 3 * 2048 = 6144, which is byte
    // 12288. 0xFFFF passes through unchanged.
    static uint64_t pointer(uint16_t v) { return v == 0xFFFF || v < 0x8000 ? v : (uint64_t)(v - 0x8000) * 2048; }
    std::vector<QsfpOption> options() {
        const uint64_t mp = pointer(word(0x4D));
        // Offsets inside the module count words from its start at mp, not from the word that holds
        // them.
        const uint64_t sfo = mp + word(mp + 1);
        std::vector<QsfpOption> out;
        for (uint32_t i = 0; i < word(sfo); ++i) {
            // Entries of six words follow the count word: entry 2 starts at sfo + 13.
            const uint64_t sf = sfo + 1 + 6 * i;
            if (word(sf) != 0xFFF1) {
                continue;
            }
            // Word 3 of the entry is its number of options and word 5 the offset of their table,
            // whose rows are three words: the value first, then the offset of the name.
            for (uint32_t j = 0; j < word(sf + 3); ++j) {
                const uint64_t option = mp + word(sf + 5) + 3 * j;
                const uint64_t name = mp + word(option + 1);
                std::string text;
                for (uint32_t k = 0; k < word(name); ++k) {
                    const uint16_t w = word(name + 1 + k);
                    // "1x40" is stored as 0x7831, 0x3034. A name of odd length leaves a zero byte
                    // in its last word, which must not end up in the text.
                    for (char c : {(char)w, (char)(w >> 8)}) {
                        if (c != 0) {
                            text += c;
                        }
                    }
                }
                out.push_back({word(option), text});
            }
        }
        return out;
    }
    // The value of the feature record 0xFFF1 (0xFFFF when none).
    uint16_t current() {
        const uint64_t fcp = pointer(word(0x49));
        // The first word counts the words that follow, not the records: 6 means three pairs of ID
        // and value.
        for (uint32_t i = 0; i < word(fcp) / 2u; ++i) {
            if (word(fcp + 1 + 2 * i) == 0xFFF1) {
                return word(fcp + 2 + 2 * i);
            }
        }
        return 0xFFFF;
    }
};

// Runs a second host with a 0x1583 part beside the one of SelkHost; both use the fixture's dma
// memory.
struct SelkQsfp : selktest::SelkHost {
    simtest::TempHost qsfp{qsfpHost(0x1583)};
    void SetUp() override {
        SelkHost::SetUp();
        qsfp.host->setPhysicalMemory(&dma);
    }
    hostsim::Function& qf() { return *qsfp.host->function(*hostsim::PciLocation::parse(kQsfpLocation)); }
    // Sends a single record, ID then value, both low byte first: 0xFFF1 with 0x0103 goes out as F1
    // FF 03 01. Returns the firmware's code, so a test can expect a refusal.
    uint16_t writeRecord(hostsim::Function& f, uint16_t id, uint16_t value) {
        sk::Descriptor d = command(0x0705);
        d.set16(18, 1);
        std::vector<uint8_t> record = {(uint8_t)id, (uint8_t)(id >> 8), (uint8_t)value, (uint8_t)(value >> 8)};
        return run(model(f), d, &record).retval();
    }
    // Sums the RAM view as it stands, so it has to come after the writes it should cover. The
    // last-command flag on this two-byte write is what makes the firmware commit the shadow RAM to
    // flash.
    uint16_t updateChecksum(hostsim::Function& f) {
        uint16_t* view = model(f).ram().state().shadowRam;
        const uint16_t sum = sk::shadowRamChecksum(view, sk::kShadowRamWords);
        sk::Descriptor d = command(0x0703);
        d.set8(16, sk::kNvmLastCommand);
        d.set16(18, 2);
        d.set32(20, 2 * sk::kWordChecksum);
        std::vector<uint8_t> bytes = {(uint8_t)sum, (uint8_t)(sum >> 8)};
        return run(model(f), d, &bytes).retval();
    }
};

TEST(SelkQsfpParts, EveryQsfpPartDescribesItsModes) {
    for (uint16_t id : {0x1583, 0x1584, 0x1585, 0x0D58}) {
        hostsim::selk::registerSelkModel();
        simtest::TempHost h{qsfpHost(id)};
        hostsim::Function& f = *h.host->function(*hostsim::PciLocation::parse(kQsfpLocation));
        auto& m = dynamic_cast<sk::SelkModel&>(f.model());
        QsfpReader r{m};
        EXPECT_GE(r.word(sk::kWordStructureVersion), 0x3000) << std::hex << id;
        const std::vector<QsfpOption> options = r.options();
        ASSERT_EQ(options.size(), std::size(sk::kQsfpModes)) << std::hex << id;
        // Compared by index, so the order of the modes counts as well as their values and names.
        for (size_t i = 0; i < options.size(); ++i) {
            EXPECT_EQ(options[i].value, sk::kQsfpModes[i].value) << std::hex << id;
            EXPECT_EQ(options[i].name, sk::kQsfpModes[i].name) << std::hex << id;
        }
        EXPECT_EQ(r.current(), sk::kFactoryQsfpMode) << std::hex << id;
        EXPECT_EQ(m.report()["qsfp_mode"]["name"], "1x40") << std::hex << id;
    }
    // The default host's 0x1572 has neither.
    hostsim::selk::registerSelkModel();
    simtest::TempHost h{hostsim::Host::preset("default")};
    auto& m = dynamic_cast<sk::SelkModel&>(h.host->function(*hostsim::PciLocation::parse("0000:5e:00.0"))->model());
    EXPECT_EQ(m.ram().state().shadowRam[0x4D], 0xFFFF);
    EXPECT_FALSE(m.report().contains("qsfp_mode"));
}

// The port tool's set: the record, then the checksum; the firmware runs the new mode from the
// next power cycle on.
TEST_F(SelkQsfp, NewModeTakesEffectAtTheNextPowerCycle) {
    hostsim::Function& f = qf();
    QsfpReader r{model(f)};
    ASSERT_EQ(writeRecord(f, 0xFFF1, 0x0103), 0);
    ASSERT_EQ(updateChecksum(f), 0);
    EXPECT_EQ(r.current(), 0x0103);
    EXPECT_EQ(model(f).flashReport()["checksum_valid"], true);
    EXPECT_EQ(model(f).report()["qsfp_mode"]["name"], "1x40") << "until the next power cycle";
    // The RAM view is loaded from the flash again here, so the next check proves the commit and
    // not just the write to RAM.
    model(f).powerCycle();
    EXPECT_EQ(r.current(), 0x0103) << "committed";
    EXPECT_EQ(model(f).report()["qsfp_mode"]["name"], "4x10 (breakout)");
    EXPECT_EQ(model(f).report()["qsfp_mode"]["value"], "0x103");
}

TEST_F(SelkQsfp, KnobsOfTheWriteAndTheCapabilities) {
    hostsim::Function& f = qf();
    QsfpReader r{model(f)};
    setFault(f, "feature_write_fail", 1);
    EXPECT_EQ(writeRecord(f, 0xFFF1, 0x0201), sk::kRcIoError);
    EXPECT_EQ(r.current(), sk::kFactoryQsfpMode) << "nothing written";
    EXPECT_EQ(writeRecord(f, 0xFFF1, 0x0201), 0) << "counted: the next one goes through";
    uint32_t bank = 0;
    // A commit moves to the other bank, so an unchanged bank number after the failed attempt shows
    // that the flash was left alone.
    ASSERT_TRUE(model(f).firmware().nvm().validBank(&bank));
    setFault(f, "checksum_commit_fail", 1);
    model(f).ram().state().shadowRam[0x100] ^= 1;  // a change the checksum must follow
    const uint16_t stored = model(f).ram().state().shadowRam[sk::kWordChecksum];
    EXPECT_EQ(updateChecksum(f), sk::kRcIoError);
    // The refused command must not leave the new checksum in the RAM view either.
    EXPECT_EQ(model(f).ram().state().shadowRam[sk::kWordChecksum], stored);
    uint32_t after = 0;
    ASSERT_TRUE(model(f).firmware().nvm().validBank(&after));
    EXPECT_EQ(after, bank) << "nothing committed";
    EXPECT_EQ(updateChecksum(f), 0);
    EXPECT_EQ(model(f).flashReport()["checksum_valid"], true);

    // Capabilities: 128 (bit 0: security-revision check disabled) and 242 (lockdown).
    auto capability = [&](uint16_t id) {
        std::vector<uint8_t> buffer(4096);
        sk::Descriptor d = run(model(f), command(0x000B), &buffer);
        EXPECT_EQ(d.retval(), 0);
        for (uint32_t i = 0; i < d.u32(20); ++i) {
            const uint8_t* e = &buffer[32 * i];
            if ((e[0] | e[1] << 8) == id) {
                return std::array<uint32_t, 2>{(uint32_t)(e[4] | e[5] << 8), (uint32_t)(e[8] | e[9] << 8)};
            }
        }
        ADD_FAILURE() << "no capability " << id;
        return std::array<uint32_t, 2>{};
    };
    // Read before the knob is set, so the bit seen next is known to come from the knob.
    EXPECT_EQ(capability(128)[0] & 1, 0u);
    setFault(f, "srev_check_disabled", 1);
    EXPECT_EQ(capability(128)[0] & 1, 1u);
    setFault(f, "fw_lockdown", 2);
    EXPECT_EQ(capability(242)[1], 3u);
    // Lockdown has to act as well as be reported: command 0x0706 is refused while the knob is set.
    sk::Descriptor start = command(0x0706);
    start.set8(16, 1);
    EXPECT_EQ(run(model(f), start).retval(), sk::kRcRefused);
}

}  // namespace
