// The external PHY of part 0x2F on a simulated host: the helper-code download (section chain,
// header and RAM checksums, start of the code), the PHY flash written through the helper in
// buffers, the version words, and what a failure leaves behind: a helper reply other than
// "done" fails the write, and every failure takes the PHY out of its download mode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kor_ops_logic.h"
#include "model/function.h"
#include "model/vexa/vexa_external_phy.h"
#include "model/vexa/vexa_model.h"
#include "private/vexa_i_internal.h"
#include "private/vexa_i_phy_helper.h"
#include "test_vexa_bringup_fixture.h"

namespace {

namespace sim = hostsim::vexa;

struct Section {
    std::vector<uint8_t> data;
    bool start = true;
};

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = (uint8_t)(v >> (8 * i));
}

uint16_t Sum(const uint8_t* p, size_t n) {
    uint16_t s = 0;
    for (size_t i = 0; i < n; ++i)
        s = (uint16_t)(s + p[i]);
    return s;
}

// A helper image whose headers carry the checksums the PHY will compute: the RAM checksum
// runs over every byte written since the PHY last entered its download mode (header and
// data), and the stored value is that sum inverted; the header checksum covers bytes 0-15.
// The stored checksum is itself summed, so it is found by search (a spare header byte is
// varied when no value fits).
std::vector<uint8_t> HelperImage(const std::vector<Section>& sections, uint32_t ramAddress = 0x2000) {
    std::vector<uint8_t> image;
    uint16_t running = 0;
    for (size_t s = 0; s < sections.size(); ++s) {
        const size_t at = image.size();
        image.resize(at + 32 + sections[s].data.size(), 0);
        uint8_t* h = &image[at];
        Put32(image, at, (uint32_t)sections[s].data.size());
        Put32(image, at + 4, ramAddress + (uint32_t)(0x1000 * s));
        h[10] = sections[s].start ? 0 : 0x40;
        const uint32_t next = s + 1 < sections.size() ? (uint32_t)(at + 32 + sections[s].data.size()) : 0;
        Put32(image, at + 12, next);
        memcpy(h + 32, sections[s].data.data(), sections[s].data.size());
        const uint16_t dataSum = Sum(sections[s].data.data(), sections[s].data.size());
        bool found = false;
        for (uint32_t spare = 0; spare < 256 && !found; ++spare) {
            h[18] = (uint8_t)spare;
            for (uint32_t f = 0; f < 0x10000 && !found; ++f) {
                h[8] = (uint8_t)f;
                h[9] = (uint8_t)(f >> 8);
                const uint16_t headerSum = (uint16_t)~Sum(h, 16);
                h[16] = (uint8_t)headerSum;
                h[17] = (uint8_t)(headerSum >> 8);
                found = (uint16_t) ~(uint16_t)(running + Sum(h, 32) + dataSum) == f;
            }
        }
        EXPECT_TRUE(found);
        running = (uint16_t)(running + Sum(h, 32) + dataSum);
        if (sections[s].start)
            running = 0;  // the PHY entered its download mode again
    }
    return image;
}

// A PHY firmware image: one block whose next offset is 0, with the version bytes at 288.
std::vector<uint8_t> FlashImage(size_t size, const uint8_t version[4]) {
    std::vector<uint8_t> image(size);
    for (size_t i = 0; i < size; ++i)
        image[i] = (uint8_t)(i * 7 + 3);
    Put32(image, 12, 0);
    memcpy(&image[sim::kPhy2FVersionOffset], version, 4);
    return image;
}

std::vector<uint8_t> gProgress;
void RecordProgress(uint8_t percent) { gProgress.push_back(percent); }

class VexaPhy2F : public vexatest::VexaHost {
protected:
    static nlohmann::json Phy(uint8_t bus, std::map<std::string, int64_t> faults = {}) {
        faults["netlist_phy_part"] = sim::kPartPhy2F;
        return vexatest::VexaFunction(bus, 0, 0x1592, faults);
    }
    KOR_ADAPTER_HANDLE Open(uint8_t bus) {
        KOR_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(KorInitializeAdapter(vexatest::Location(bus, 0), nullptr, &handle, vexatest::kUpdateFlags),
                  KOR_SUCCESS);
        return handle;
    }
    sim::Phy2F& Model(uint8_t bus) {
        hostsim::PciLocation location;
        location.bus = bus;
        hostsim::Function* f = host().function(location);
        EXPECT_NE(f, nullptr);
        return *dynamic_cast<sim::VexaModel&>(f->model()).firmware().phy2F();
    }
    void SetUp() override {
        VexaHost::SetUp();
        gProgress.clear();
    }
};

const std::vector<uint8_t> kCode(64, 0x5A);

TEST_F(VexaPhy2F, InstallsItsSlotsAndReadsItsVersion) {
    StartHost({Phy(0xA0)});
    KOR_ADAPTER_HANDLE handle = Open(0xA0);
    ASSERT_NE(handle, nullptr);
    const KOR_ADAPTER_OPERATIONS& ops = _KorGetAdapterFromHandle(handle)->Operations;
    EXPECT_EQ(ops.ProgramPhyHelperImage, &_KorVexaPhy2FProgramHelperImage);
    EXPECT_EQ(ops.WritePhyFlashImage, &_KorVexaPhy2FWritePhyFlashImage);
    EXPECT_EQ(ops.GetPhyFirmwareVersionEx, &_KorVexaPhy2FGetPhyFwVersionEx);
    uint32_t size = 0;
    ASSERT_EQ(KorGetPhyFlashSize(handle, &size), KOR_SUCCESS);
    EXPECT_EQ(size, KOR_VEXA_PHY2F_FLASH_SIZE);
    uint32_t record[4] = {0x80000000u, 0, 0x80000000u, 0};
    ASSERT_EQ(KorGetPhyFirmwareVersionEx(handle, 0, record), KOR_SUCCESS);
    EXPECT_EQ(record[0], 0x80000001u) << "bit 31 keeps its value";
    EXPECT_EQ(record[1], 2u);
    EXPECT_EQ(record[2], 0x80000003u);
    EXPECT_EQ(record[3], 4u);
    EXPECT_EQ(KorGetPhyFirmwareVersionEx(handle, 1, record), KOR_INVALID_PARAMETER);
    uint16_t word = 0;
    ASSERT_EQ(KorGetPhyFirmwareVersion(handle, &word), KOR_SUCCESS);
    EXPECT_EQ(word, sim::kPhy2FVersionHigh);
    EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
}

TEST_F(VexaPhy2F, HelperDownloadRunsTheChainAndStartsTheCode) {
    StartHost({Phy(0xA0), Phy(0xA1), Phy(0xA2)});
    std::vector<Section> eight(8, Section{std::vector<uint8_t>(4, 0x33), false});
    eight.back().start = true;
    struct Case {
        uint8_t bus;
        std::vector<Section> sections;
    };
    const Case cases[] = {
        {0xA0, {{kCode, true}}},
        {0xA1, {{kCode, false}, {std::vector<uint8_t>(30, 0x11), true}, {std::vector<uint8_t>(8, 0x22), true}}},
        {0xA2, eight},  // the longest chain
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sections.size());
        KOR_ADAPTER_HANDLE handle = Open(c.bus);
        ASSERT_NE(handle, nullptr);
        const std::vector<uint8_t> image = HelperImage(c.sections);
        EXPECT_EQ(KorProgramPhyHelperImage(handle, image.data(), (uint32_t)image.size(), nullptr), KOR_SUCCESS);
        EXPECT_EQ(Model(c.bus).state(), sim::Phy2F::State::Helper);
        EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
    }
}

TEST_F(VexaPhy2F, BadHelperImagesAreRefusedAndLeaveThePhyOutOfDownloadMode) {
    std::vector<Section> nine(9, Section{std::vector<uint8_t>(4, 0x33), false});
    std::vector<uint8_t> corrupted = HelperImage({{kCode, true}});
    corrupted[16] ^= 1;
    std::vector<uint8_t> wrongRamChecksum = HelperImage({{kCode, true}});
    wrongRamChecksum[40] ^= 1;  // data changed, header checksums kept
    std::vector<uint8_t> pastEnd = HelperImage({{kCode, false}, {kCode, true}});
    pastEnd.resize(pastEnd.size() - 40);
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        KOR_STATUS status;
        std::map<std::string, int64_t> faults;
    };
    const Case cases[] = {
        {"nine sections", HelperImage(nine), KOR_INVALID_PARAMETER, {}},
        {"header checksum", corrupted, KOR_INVALID_PARAMETER, {}},
        {"RAM checksum", wrongRamChecksum, KOR_HARDWARE_FAILURE, {}},
        {"past the end", pastEnd, KOR_INVALID_PARAMETER, {}},
        {"odd size", std::vector<uint8_t>(33, 0), KOR_INVALID_PARAMETER, {}},
        {"too large", std::vector<uint8_t>(KOR_VEXA_PHY2F_HELPER_MAX + 2, 0), KOR_INVALID_PARAMETER, {}},
        {"code does not start", HelperImage({{kCode, true}}), KOR_HARDWARE_FAILURE, {{"phy2f_no_start", 1}}},
    };
    std::vector<nlohmann::json> functions;
    uint8_t bus = 0xA0;
    for (const Case& c : cases)
        functions.push_back(Phy(bus++, c.faults));
    StartHost(functions);
    bus = 0xA0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KOR_ADAPTER_HANDLE handle = Open(bus);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(KorProgramPhyHelperImage(handle, c.image.data(), (uint32_t)c.image.size(), nullptr), c.status);
        sim::Phy2F& phy = Model(bus);
        EXPECT_EQ(phy.state(), sim::Phy2F::State::Normal);
        EXPECT_FALSE(phy.downloadBit());
        EXPECT_EQ(phy.ramWordsWritten(), 0u) << "reset after the download";
        EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        ++bus;
    }
}

TEST_F(VexaPhy2F, FlashImageGoesOutInHelperBuffersAndThePhyStartsFromIt) {
    StartHost({Phy(0xA0, {{"phy2f_max_buffer", 128}})});
    KOR_ADAPTER_HANDLE handle = Open(0xA0);
    ASSERT_NE(handle, nullptr);
    const std::vector<uint8_t> helper = HelperImage({{kCode, true}});
    ASSERT_EQ(KorProgramPhyHelperImage(handle, helper.data(), (uint32_t)helper.size(), nullptr), KOR_SUCCESS);
    const uint8_t version[4] = {0x02, 0x05, 0x01, 0x07};
    const std::vector<uint8_t> image = FlashImage(1000, version);
    ASSERT_EQ(KorWritePhyFlashImage(handle, image.data(), (uint32_t)image.size(), 0, RecordProgress), KOR_SUCCESS);
    // Three buffers of 256 bytes and a last one of 232.
    EXPECT_EQ(gProgress, (std::vector<uint8_t>{10, 26, 42, 59, 60, 90, 95, 98, 100}));
    sim::Phy2F& phy = Model(0xA0);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), phy.flash().begin()));
    EXPECT_EQ(phy.flash()[image.size()], 0xFF);
    EXPECT_EQ(phy.state(), sim::Phy2F::State::Normal);
    EXPECT_FALSE(phy.downloadBit());
    uint32_t record[4] = {};
    ASSERT_EQ(KorGetPhyFirmwareVersionEx(handle, 0, record), KOR_SUCCESS);
    EXPECT_EQ(record[0], 2u);
    EXPECT_EQ(record[1], 5u);
    EXPECT_EQ(record[2], 1u);
    EXPECT_EQ(record[3], 7u);
    EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
}

TEST_F(VexaPhy2F, AnyHelperReplyButDoneFailsTheWriteAndTheDownloadModeIsLeft) {
    struct Case {
        const char* name;
        std::map<std::string, int64_t> faults;
        size_t size;
        KOR_STATUS status;
        std::vector<uint8_t> progress;
    };
    const Case cases[] = {
        {"erase", {{"phy2f_fail_command", 10}}, 1000, KOR_HARDWARE_FAILURE, {}},
        {"prepare", {{"phy2f_fail_command", 2}}, 1000, KOR_HARDWARE_FAILURE, {10}},
        {"write and verify", {{"phy2f_fail_command", 6}}, 1000, KOR_HARDWARE_FAILURE, {10}},
        {"image verification", {{"phy2f_fail_command", 7}}, 1000, KOR_HARDWARE_FAILURE, {10, 26, 42, 59, 60, 90}},
        {"odd size", {}, 999, KOR_INVALID_PARAMETER, {}},
    };
    std::vector<nlohmann::json> functions;
    uint8_t bus = 0xA0;
    for (const Case& c : cases) {
        auto faults = c.faults;
        faults["phy2f_max_buffer"] = 128;
        functions.push_back(Phy(bus++, faults));
    }
    StartHost(functions);
    bus = 0xA0;
    const uint8_t version[4] = {1, 1, 1, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gProgress.clear();
        KOR_ADAPTER_HANDLE handle = Open(bus);
        ASSERT_NE(handle, nullptr);
        const std::vector<uint8_t> helper = HelperImage({{kCode, true}});
        ASSERT_EQ(KorProgramPhyHelperImage(handle, helper.data(), (uint32_t)helper.size(), nullptr), KOR_SUCCESS);
        const std::vector<uint8_t> image = FlashImage(c.size, version);
        EXPECT_EQ(KorWritePhyFlashImage(handle, image.data(), (uint32_t)image.size(), 0, RecordProgress), c.status);
        EXPECT_EQ(gProgress, c.progress);
        sim::Phy2F& phy = Model(bus);
        EXPECT_EQ(phy.state(), sim::Phy2F::State::Normal);
        EXPECT_FALSE(phy.downloadBit());
        EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        ++bus;
    }
}

TEST_F(VexaPhy2F, FlashImageLimitsAreCheckedBeforeTheHelperIsAsked) {
    StartHost({Phy(0xA0)});
    KOR_ADAPTER_HANDLE handle = Open(0xA0);
    ASSERT_NE(handle, nullptr);
    const std::vector<uint8_t> factory = Model(0xA0).flash();
    std::vector<uint8_t> big(KOR_VEXA_PHY2F_FLASH_SIZE + 2, 0);
    EXPECT_EQ(_KorVexaPhy2FWritePhyFlashImage(handle, big.data(), (uint32_t)big.size(), 0, nullptr),
              KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorVexaPhy2FWritePhyFlashImage(handle, nullptr, 16, 0, nullptr), KOR_INVALID_PARAMETER);
    EXPECT_TRUE(Model(0xA0).flash() == factory) << "the PHY's flash keeps its factory image";
    EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
}

TEST(VexaPhy2FFields, WordFieldsAndSectionHeaders) {
    struct Case {
        uint16_t word;
        uint32_t offset, length;
        uint16_t get;
        uint16_t set;  // the word with the field set to 1
    };
    const Case cases[] = {
        {0x0006, 1, 2, 3, 0x0002},    {0x0020, 5, 1, 1, 0x0020},      {0xF000, 12, 1, 1, 0xF000},
        {0xF000, 12, 8, 0xF, 0x1000}, {0x0BFF, 0, 12, 0xBFF, 0x0001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(_KorVexaPhy2FGetWordField(c.word, c.offset, c.length), c.get);
        EXPECT_EQ(_KorVexaPhy2FSetWordField(c.word, c.offset, c.length, 1), c.set);
    }
    const std::vector<uint8_t> image = HelperImage({{kCode, false}, {kCode, true}});
    KOR_VEXA_PHY2F_SECTION section = {};
    ASSERT_TRUE(_KorVexaPhy2FParseSectionHeader(image.data(), (uint32_t)image.size(), 0, &section));
    EXPECT_EQ(section.DataLength, kCode.size());
    EXPECT_EQ(section.RamAddress, 0x2000u);
    EXPECT_FALSE(section.Start);
    EXPECT_EQ(section.NextOffset, 32 + kCode.size());
    EXPECT_FALSE(_KorVexaPhy2FParseSectionHeader(image.data(), 31, 0, &section));
}

}  // namespace
