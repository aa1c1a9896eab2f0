// hostsim image for a simulated 40-gigabit function: the layout options put what they name
// into the raw image (structure version, EMP versions, security revisions, device id of the
// headers, the rules and metadata modules, the flat layout), and nothing else changes.
#include <gtest/gtest.h>

#include <sstream>

#include "hostsim/cli.h"
#include "model/selk/selk_flash_layout.h"
#include "model/selk/selk_identity.h"
#include "support.h"
#include "test_host_fixture.h"

namespace {

namespace sk = hostsim::selk;
using Bytes = std::vector<uint8_t>;

// Three simulated functions with different layouts to build from. The first comes with the default
// preset; imageHost adds the other two, so a location changed here must change there too.
constexpr char k1572[] = "0000:5e:00.0";
constexpr char kQsfp[] = "0000:61:00.0";
constexpr char kMacType3[] = "0000:60:00.0";

// Appends to the preset's function list instead of replacing it, so the preset's own functions
// stay reachable. The refusal cases rely on that for 0000:af:00.0.
nlohmann::json imageHost() {
    nlohmann::json d = hostsim::Host::preset("default");
    d["functions"].push_back(
        hostsim::toJson(sk::makeFunctionDescription(hostsim::PciLocation{0, 0x60, 0, 0}, 0x37D0, "00:11:22:33:44:70")));
    d["functions"].push_back(
        hostsim::toJson(sk::makeFunctionDescription(hostsim::PciLocation{0, 0x61, 0, 0}, 0x1583, "00:11:22:33:44:90")));
    return d;
}

// Each test gets its own temporary host. Image builds a file through Run and hands back its bytes,
// which the tests decode with Word, Dword and HeaderAt.
struct SelkImageOptions : ::testing::Test {
    simtest::TempHost h{imageHost()};
    std::string err;

    // Calls the command line's entry point in this process. Standard output is dropped; err is
    // replaced on every call, so it describes the latest run only.
    int Run(std::vector<std::string> args) {
        std::ostringstream o, e;
        const int status = hostsim::hostsimMain(args, o, e);
        err = e.str();
        return status;
    }
    Bytes Image(const char* location, std::vector<std::string> options) {
        // Every call writes to the same path, so the bytes are copied out before the next build
        // replaces them. That is what lets a test hold two images and compare them.
        const std::string file = h.tmp.str() + "/image.bin";
        std::vector<std::string> args = {"image", h.dir, location, "-o", file};
        args.insert(args.end(), options.begin(), options.end());
        EXPECT_EQ(Run(args), 0) << err;
        const std::string s = lumora_test::readFile(file);
        return Bytes(s.begin(), s.end());
    }
};

// Takes a word index, while Dword below takes a byte offset. Both read little-endian: bytes 02 40
// at word w give 0x4002.
uint16_t Word(const Bytes& b, uint32_t w) { return (uint16_t)(b[2 * w] | b[2 * w + 1] << 8); }
uint32_t Dword(const Bytes& b, uint32_t at) {
    return (uint32_t)(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
}

// The signed header of the module behind `pointerWord` (module 21's at its start).
uint32_t HeaderAt(const Bytes& b, uint16_t pointerWord, uint32_t size) {
    uint32_t at = 0;
    EXPECT_TRUE(sk::pointerToBytes(Word(b, pointerWord), &at)) << std::hex << pointerWord;
    // For the modules other than 0x0B the header is the last kSignedHeaderSize bytes, so size has
    // to be the module's exact length; for 0x0B it is ignored. The result is a byte offset, to be
    // halved before it goes to Word.
    return pointerWord == 0x0B ? at : at + size - sk::kSignedHeaderSize;
}

TEST_F(SelkImageOptions, VersionsAndRevisionsGoWhereTheFirmwareReadsThem) {
    const Bytes plain = Image(k1572, {});
    const Bytes image = Image(k1572, {"--fw-version", "9.1", "--api-version", "1.9", "--srev", "3", "--emp-srev", "5",
                                      "--orom-srev", "4", "--struct-version", "0x4002"});
    ASSERT_EQ(image.size(), plain.size());
    const uint32_t emp = HeaderAt(image, 0x0B, 0x122000);
    const uint32_t version = Dword(image, emp + sk::kEmpFirmwareVersion);
    // 9.1 is stored as 0x00010009, minor in the upper half; swapping the halves gives 0x00090001.
    EXPECT_EQ(version << 16 | version >> 16, 9u << 16 | 1u);  // halves swapped
    EXPECT_EQ(Word(image, emp / 2 + 0x1E6), 1);               // the API behind pointer 0x0B + 0x1E6
    EXPECT_EQ(Word(image, emp / 2 + 0x1E7), 9);
    // The three revision options get different values, 3, 4 and 5, so one written into another
    // option's module shows up. --srev covers both 0x03 and 0x04.
    struct Header {
        uint16_t pointerWord;
        uint32_t size, srev;
    } headers[] = {{0x0B, 0x122000, 5}, {0x05, 0x122000, 4}, {0x03, 0x2000, 3}, {0x04, 0x2000, 3}};
    for (const Header& hd : headers) {
        EXPECT_EQ(Dword(image, HeaderAt(image, hd.pointerWord, hd.size) + sk::kHeaderSrev), hd.srev)
            << std::hex << hd.pointerWord;
        // With no options every one of these revisions is 1, so the values above can only come
        // from the options.
        EXPECT_EQ(Dword(plain, HeaderAt(plain, hd.pointerWord, hd.size) + sk::kHeaderSrev), 1u);
    }
    // The EMP image stays whole: its integrity word follows its new bytes.
    EXPECT_EQ(Dword(image, emp + sk::kHeaderIntegrity), sk::empImageIntegrity(image.data() + emp, 0x122000, false));
    // Matching its own bytes is not enough to show the word was renewed; it must also differ from
    // the image built without options.
    EXPECT_NE(Dword(image, emp + sk::kHeaderIntegrity), Dword(plain, emp + sk::kHeaderIntegrity));
}

// Without options the NVM's ETrack id and version and the EMP firmware's version each differ
// from the factory's; --same-as-factory keeps them, and an option sets what it names.
TEST_F(SelkImageOptions, DefaultImageDiffersFromTheFactoryInEveryVersion) {
    // The id spans two shadow RAM words: 0x80001234 is 0x1234 in the low word and 0x8000 in the
    // high one.
    const auto etrack = [](const Bytes& b) {
        return Word(b, sk::kWordEtrackLow) | (uint32_t)Word(b, sk::kWordEtrackHigh) << 16;
    };
    const auto firmware = [](const Bytes& b) {
        return Dword(b, HeaderAt(b, 0x0B, 0x122000) + sk::kEmpFirmwareVersion);
    };
    const Bytes factory = Image(k1572, {"--same-as-factory"});
    EXPECT_EQ(etrack(factory), sk::kFactoryEtrack);
    EXPECT_EQ(Word(factory, sk::kWordNvmVersion), sk::kFactoryNvmVersion);
    EXPECT_EQ(firmware(factory), 30u << 16 | 8u) << "8.30, halves swapped";
    const Bytes image = Image(k1572, {});
    ASSERT_EQ(image.size(), factory.size());
    EXPECT_NE(etrack(image), etrack(factory));
    EXPECT_NE(Word(image, sk::kWordNvmVersion), Word(factory, sk::kWordNvmVersion));
    EXPECT_NE(firmware(image), firmware(factory));
    const Bytes named = Image(k1572, {"--etrack", "0x80001234"});
    EXPECT_EQ(etrack(named), 0x80001234u);
    // Naming the ETrack id leaves the NVM version at the default image's value, not the factory's.
    EXPECT_EQ(Word(named, sk::kWordNvmVersion), Word(image, sk::kWordNvmVersion));
}

TEST_F(SelkImageOptions, StructureRulesMetadataAndDeviceId) {
    // The rules module appears with structure version 0x4003 unless --no-rules is given, and
    // metadata depends on the function, not on the structure version: the 0x2FFF row still has it.
    // The header's device id is the function's own unless --device-id replaces it.
    struct Case {
        const char* location;
        std::vector<std::string> options;
        uint16_t structure;
        bool rules, metadata;
        uint16_t headerDevice;
    } cases[] = {
        {k1572, {}, 0x4002, false, false, 0x1572},
        {k1572, {"--struct-version", "0x4003"}, 0x4003, true, false, 0x1572},
        {k1572, {"--struct-version", "0x4003", "--no-rules"}, 0x4003, false, false, 0x1572},
        {k1572, {"--device-id", "0x1583"}, 0x4002, false, false, 0x1583},
        {kQsfp, {}, 0x4002, false, true, 0x1583},
        {kQsfp, {"--no-metadata"}, 0x4002, false, false, 0x1583},
        {kQsfp, {"--struct-version", "0x2FFF"}, 0x2FFF, false, true, 0x1583},
    };
    for (const Case& c : cases) {
        std::string what = c.location;
        for (const std::string& o : c.options) {
            what += " " + o;
        }
        const Bytes image = Image(c.location, c.options);
        EXPECT_EQ(Word(image, sk::kWordStructureVersion), c.structure) << what;
        // A pointer word of 0xFFFF names no module, so presence is read from words 0x70 and 0x4D
        // alone.
        EXPECT_EQ(Word(image, 0x70) != 0xFFFF, c.rules) << what;
        EXPECT_EQ(Word(image, 0x4D) != 0xFFFF, c.metadata) << what;
        // One header sits at its module's start and the other at its module's end, so the device
        // id is checked in both placements.
        EXPECT_EQ(Word(image, HeaderAt(image, 0x0B, 0x122000) / 2 + sk::kHeaderDeviceId / 2), c.headerDevice) << what;
        EXPECT_EQ(Word(image, HeaderAt(image, 0x03, 0x2000) / 2 + sk::kHeaderDeviceId / 2), c.headerDevice) << what;
        // The shadow RAM is the start of the image. Its checksum is recomputed from the built
        // words, because an option that changes one of them must renew the checksum too. The copy
        // needs kShadowRamBytes to be twice kShadowRamWords.
        std::vector<uint16_t> sr(sk::kShadowRamWords);
        memcpy(sr.data(), image.data(), sk::kShadowRamBytes);
        EXPECT_EQ(sr[sk::kWordChecksum], sk::shadowRamChecksum(sr)) << what;
    }
}

TEST_F(SelkImageOptions, FlatLayoutOfMacType3AndRefusals) {
    const Bytes flat = Image(kMacType3, {"--flat"});
    EXPECT_NE(Word(flat, sk::kWordControl) & sk::kControlFlat, 0);
    EXPECT_EQ(Word(flat, 0x42), 0x8000);  // module 14 from byte 0
    // The same function without --flat has the control bit clear, so the option sets it and not
    // the MAC type.
    const Bytes structured = Image(kMacType3, {});
    EXPECT_EQ(Word(structured, sk::kWordControl) & sk::kControlFlat, 0);
    struct Refused {
        const char* location;
        std::vector<std::string> options;
    } refused[] = {
        {k1572, {"--flat"}},                    // MAC type 0x50001
        {k1572, {"--fw-version", "9"}},         // MAJOR.MINOR
        {k1572, {"--api-version", "1.70000"}},  // parts up to 65535
        {k1572, {"--struct-version", "0x10000"}},
        {k1572, {"--device-id", "-1"}},
        {k1572, {"--nvm-srev", "2"}},           // a package option
        {"0000:af:00.0", {"--emp-srev", "2"}},  // a 100-gigabit function
    };
    // A refusal needs both a nonzero status and a message. Run replaces err each time, so an
    // earlier row's message cannot satisfy a later one. Each row needs at least one option, since
    // options[0] labels the failure.
    for (const Refused& r : refused) {
        std::vector<std::string> args = {"image", h.dir, r.location, "-o", h.tmp.str() + "/refused.bin"};
        args.insert(args.end(), r.options.begin(), r.options.end());
        EXPECT_NE(Run(args), 0) << r.options[0];
        EXPECT_FALSE(err.empty()) << r.options[0];
    }
}

}  // namespace
