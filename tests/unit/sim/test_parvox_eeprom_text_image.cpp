// hostsim image --eep: the EEPROM update image of a simulated tqa or tqb in the update tool's
// text form, with the versions asked for and its checksum and manageability CRCs right.
#include <gtest/gtest.h>

#include <sstream>

#include "hostsim/cli.h"
#include "model/parvox/parvox_eeprom_image.h"
#include "support.h"
#include "test_host_fixture.h"

namespace {

constexpr char kTqbLocation[] = "0000:3d:00.0";  // the tqb function of the tengig preset

class ParvoxEepromTextImage : public ::testing::Test {
protected:
    simtest::TempHost h{hostsim::Host::preset("tengig")};
    std::string out, err;

    int Run(std::vector<std::string> args) {
        std::ostringstream o, e;
        const int status = hostsim::hostsimMain(args, o, e);
        out = o.str();
        err = e.str();
        return status;
    }
    std::vector<uint16_t> Words(const std::string& path) {
        std::istringstream text(lumora_test::readFile(path));
        std::vector<uint16_t> words;
        std::string word;
        while (text >> word) {
            EXPECT_EQ(word.size(), 4u) << word;
            words.push_back((uint16_t)std::stoul(word, nullptr, 16));
        }
        return words;
    }
};

TEST_F(ParvoxEepromTextImage, CarriesTheVersionsWithChecksumAndCrcs) {
    const std::string path = h.tmp.str() + "/new.eep";
    ASSERT_EQ(Run({"image", h.dir, kTqbLocation, "--eep", "--etrack", "0x80001234", "--map-version", "0x6001",
                   "--nvm-version", "2.07", "-o", path}),
              0)
        << err;
    EXPECT_NE(out.find("EEPROM text image"), std::string::npos) << out;
    const std::vector<uint16_t> w = Words(path);
    ASSERT_EQ(w.size(), 0x2000u);
    EXPECT_EQ(w[0x2D], 0x1234);
    EXPECT_EQ(w[0x2E], 0x8000);
    EXPECT_EQ(w[0x29], 0x6001);
    EXPECT_EQ(w[0x2A], 0x2007);
    EXPECT_EQ(w[0] & 0x0F00, 0x0700);  // the size word of 0x2000 words
    EXPECT_EQ(w[0x3F], hostsim::parvox::eepromChecksum([&](uint32_t i) { return w[i]; }, (uint32_t)w.size()));
    // Every manageability section behind word 0x0F carries its CRC-8 in the block's first word.
    const uint16_t base = w[0x0F];
    ASSERT_LT(base, w.size());
    int sections = 0;
    for (uint16_t s : {0, 5, 6, 7, 8, 10}) {
        const uint16_t block = w[base + s];
        if (block == 0) {
            continue;
        }
        ++sections;
        std::vector<uint16_t> words(w.begin() + block, w.begin() + block + (w[block] & 0xFF));
        words[0] &= 0x00FF;
        EXPECT_EQ(w[block] >> 8, hostsim::parvox::manageabilityCrc8(words.data(), (uint32_t)words.size())) << s;
    }
    EXPECT_EQ(sections, 5);
}

TEST_F(ParvoxEepromTextImage, OnlyTqaAndTqbTakeIt) {
    const std::string path = h.tmp.str() + "/x.eep";
    EXPECT_EQ(Run({"image", h.dir, kTqbLocation, "-o", path}), 2);
    EXPECT_NE(err.find("--eep"), std::string::npos) << err;
    EXPECT_NE(Run({"image", h.dir, "0000:af:00.0", "--eep", "-o", path}), 0);  // the 100-gigabit function
    EXPECT_NE(err.find("--eep"), std::string::npos) << err;
}

}  // namespace
