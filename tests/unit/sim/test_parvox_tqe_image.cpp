// hostsim image for the Tqe function of the default host: the raw NVM image is the factory
// flash, with the ids the options choose stamped where the tools read them.
#include <gtest/gtest.h>

#include <sstream>

#include "hostsim/cli.h"
#include "model/flash_store.h"
#include "model/function.h"
#include "model/parvox/parvox_tqe_nvm.h"
#include "support.h"
#include "test_host_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace sim = hostsim::parvox;

constexpr char kTqe[] = "0000:3b:00.0";

uint16_t Word(const Bytes& b, uint32_t word) { return (uint16_t)(b[2 * word] | b[2 * word + 1] << 8); }
uint32_t Le32(const Bytes& b, uint32_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

class ParvoxTqeImage : public ::testing::Test {
protected:
    simtest::TempHost h;
    std::string out, err;
    int Run(std::vector<std::string> args) {
        std::ostringstream o, e;
        const int status = hostsim::hostsimMain(args, o, e);
        out = o.str();
        err = e.str();
        return status;
    }
    Bytes Image(std::vector<std::string> options) {
        const std::string path = h.tmp.str() + "/new.bin";
        std::vector<std::string> args = {"image", h.dir, kTqe, "-o", path};
        args.insert(args.end(), options.begin(), options.end());
        EXPECT_EQ(Run(args), 0) << err;
        const std::string s = lumora_test::readFile(path);
        return Bytes(s.begin(), s.end());
    }
};

TEST_F(ParvoxTqeImage, RawImageIsTheFactoryFlash) {
    const Bytes image = Image({"--same-as-factory"});
    EXPECT_NE(out.find("raw NVM image"), std::string::npos) << out;
    ASSERT_EQ(image.size(), sim::kTqeFlashBytes);
    hostsim::Function* f = h.host->function(*hostsim::PciLocation::parse(kTqe));
    f->model();  // makes the flash with its factory contents
    hostsim::FlashStore chip(f->folder() + "/memory/flash.bin", sim::kTqeFlashBytes);
    Bytes flash(chip.size());
    ASSERT_TRUE(chip.read(0, flash.data(), chip.size()));
    EXPECT_TRUE(image == flash) << "the raw image differs from the factory flash";
}

TEST_F(ParvoxTqeImage, OptionsStampTheIdsAndKeepTheChecksum) {
    const Bytes image =
        Image({"--etrack", "0x80020000", "--nvm-version", "4.50", "--srev", "3", "--fw-version", "2.7"});
    ASSERT_EQ(image.size(), sim::kTqeFlashBytes);
    EXPECT_EQ((uint32_t)Word(image, 0x2E) << 16 | Word(image, 0x2D), 0x80020000u);
    EXPECT_EQ(Word(image, 0x18), 0x4050);
    std::vector<uint16_t> bank(sim::kTqeBankBytes / 2);
    for (uint32_t i = 0; i < bank.size(); i++) {
        bank[i] = Word(image, i);
    }
    EXPECT_EQ(bank[0x3F], sim::tqeChecksum(bank));
    for (const sim::TqeModule& m : sim::tqeModules(sim::Generation::Tqe)) {
        if (!m.isSigned) {
            continue;
        }
        const uint32_t slot = sim::kTqeModuleUnits * 0x1000u;
        const uint32_t header = m.id == 7 ? m.offset + slot - sim::kTqeSignedHeaderBytes : m.offset;
        EXPECT_EQ(Le32(image, header + sim::kTqeHeaderSrev), 3u) << m.id;
        EXPECT_EQ(Le32(image, header + sim::kTqeHeaderSize), slot) << m.id;
    }
    EXPECT_EQ(Word(image, sim::kTqeWordMinSrev), 3);
    EXPECT_EQ(
        (uint16_t)(image[0x90000 + sim::kTqeFirmwareVersionAt] | image[0x90000 + sim::kTqeFirmwareVersionAt + 1] << 8),
        0x0207);
    // A version that does not fit the firmware's bytes is refused.
    const std::string path = h.tmp.str() + "/bad.bin";
    EXPECT_NE(Run({"image", h.dir, kTqe, "-o", path, "--fw-version", "256.1"}), 0);
}

}  // namespace
