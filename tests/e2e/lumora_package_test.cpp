// Update packages that are not what hostsim image writes, run through the update tool's
// inventory (-i) and update (-u): a package or image the update cannot take is refused alike
// by both, ends with the image check's code and the cause in the log, and leaves the flash
// untouched; a package that declares its NVM image somewhere other than right after the header
// gets exactly that image written. The packages are hostsim's with bytes edited here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "lumora_exit_codes.h"
#include "package_builder.h"
#include "program_runner.h"
#include "support.h"

using namespace lumora_exit;

namespace {

using lumora_e2e::RunOptions;
using lumora_e2e::RunResult;
using Bytes = std::vector<uint8_t>;

constexpr const char* kLocation = "0000:af:00.0";
constexpr const char* kNewETrack = "0x80020000";
constexpr uint32_t kFlashSize = 16u << 20;  // the default host's 100-gigabit adapter

// Fields of a package header (little-endian) and the places of its parts.
uint16_t Le16(const Bytes& b, size_t at) { return (uint16_t)(b[at] | b[at + 1] << 8); }
uint32_t Le32(const Bytes& b, size_t at) { return (uint32_t)Le16(b, at) | (uint32_t)Le16(b, at + 2) << 16; }
void SetLe16(Bytes& b, size_t at, uint16_t v) {
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
}
void SetLe32(Bytes& b, size_t at, uint32_t v) {
    SetLe16(b, at, (uint16_t)v);
    SetLe16(b, at + 2, (uint16_t)(v >> 16));
}
using lumora_test::PackageCrc32;
struct Layout {
    uint16_t headerSize;
    size_t record;                // the one device ID record
    std::vector<size_t> entries;  // component entries
};
Layout Parse(const Bytes& b) {
    Layout l;
    l.headerSize = Le16(b, 17);
    size_t at = 36u + b[35];
    const uint8_t records = b[at++];
    l.record = at;
    for (uint8_t i = 0; i < records; ++i) {
        at += Le16(b, at);
    }
    const uint16_t components = Le16(b, at);
    at += 2;
    for (uint16_t i = 0; i < components; ++i) {
        l.entries.push_back(at);
        at += 22u + b[at + 21];
    }
    return l;
}
// The checksum over the header as it now stands.
void Refix(Bytes& b) {
    const uint16_t size = Le16(b, 17);
    SetLe32(b, size - 4u, PackageCrc32(b.data(), size - 4u));
}
size_t EntryOf(const Bytes& b, uint16_t identifier) {
    for (size_t e : Parse(b).entries) {
        if (Le16(b, e + 2) == identifier) {
            return e;
        }
    }
    ADD_FAILURE() << "no component " << identifier;
    return 0;
}
size_t NvmEntry(const Bytes& b) { return EntryOf(b, 6); }

// hostsim's package laid out again by the test's own builder: the same device record (PCI
// ids, version text, package data), the same components over the same image; `edit` changes
// the layout first.
Bytes Rebuilt(const Bytes& b, const std::function<void(lumora_test::PackageSpec&)>& edit) {
    const Layout l = Parse(b);
    lumora_test::PackageSpec s;
    s.released.assign(b.begin() + 19, b.begin() + 32);
    s.version = std::string(b.begin() + 36, b.begin() + 36 + b[35]);
    lumora_test::PackageRecordSpec r;
    const uint16_t recordLength = Le16(b, l.record);
    const uint16_t dataLength = Le16(b, l.record + 9);
    r.version = std::string(b.begin() + l.record + 12, b.begin() + l.record + 12 + b[l.record + 8]);
    r.descriptors = {{0x0000, {0x6C, 0x1E}},
                     {0x0100, {0x92, 0x15}},
                     {0x0101, {0x6C, 0x1E}},
                     {0x0102, {0x02, 0x00}},
                     {0x0103, {0x02}}};
    r.packageData.assign(b.begin() + l.record + recordLength - dataLength, b.begin() + l.record + recordLength);
    s.records = {r};
    for (size_t e : l.entries) {
        s.components.push_back({Le16(b, e + 2), Le32(b, e + 4), Le32(b, e + 12) - l.headerSize, Le32(b, e + 16),
                                std::string(b.begin() + e + 22, b.begin() + e + 22 + b[e + 21])});
    }
    s.payload.assign(b.begin() + l.headerSize, b.end());
    edit(s);
    return lumora_test::BuildPackage(s);
}

class LumoraPackageTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = tmp.str() + "/host";
        Hostsim({"create", host});
        // Virtual time: no wait of the firmware costs the test real time.
        Hostsim({"set", host, "time_mode", "virtual"});
        RunResult made = lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, {"-i"}, options());
        ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
        Hostsim({"image", host, kLocation, "--etrack", kNewETrack, "-o", tmp.str() + "/new.bin"});
        package = ReadBytes(tmp.str() + "/new.bin");
        ASSERT_GT(package.size(), kFlashSize);
        factoryFlash = Flash();
        ASSERT_EQ(factoryFlash.size(), kFlashSize);
    }

    RunOptions options() const { return lumora_e2e::HostRunOptions(tmp.str(), host); }
    void Hostsim(const std::vector<std::string>& arguments) const {
        RunResult r = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, arguments, {});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    static Bytes ReadBytes(const std::string& path) { return lumora_test::readFileBytes(path); }
    void WriteBytes(const std::string& name, const Bytes& bytes) const {
        std::ofstream out(tmp.str() + "/" + name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
        ASSERT_TRUE(out.good()) << name;
    }
    Bytes Flash() const { return ReadBytes(host + "/functions/" + std::string(kLocation) + "/memory/flash.bin"); }
    // A configuration of one device section for the adapter naming the NVM image.
    static std::string Package(const std::string& image) {
        return "CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Adapter\n\tVENDOR: 1E6C\n\tDEVICE: 1592\n"
               "\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0002\n\tNVM IMAGE: " +
               image + "\nEND DEVICE\n";
    }
    // Runs the mode (-i or -u) with a configuration naming the image; the result's `out` is
    // the log file.
    RunResult Run(const std::string& mode, const std::string& image) {
        tmp.write("package.cfg", Package(image));
        std::remove((tmp.str() + "/run.log").c_str());
        RunOptions o = options();
        // A write through the firmware takes minutes in a sanitizer build on a busy machine.
        o.guardSeconds = mode == "-u" ? 900 : 120;
        RunResult r = lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, {mode, "-c", "package.cfg", "-l", "run.log"}, o);
        r.out = lumora_test::readFile(tmp.str() + "/run.log");
        return r;
    }
    std::string ShownETrack() const {
        RunResult r = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, {"show", host, kLocation}, {});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return nlohmann::json::parse(r.out, nullptr, false)["flash"].value("etrack", "");
    }

    // One refused package: made from hostsim's, refused by both modes with the code and the
    // log lines, the flash left as it was.
    struct Refusal {
        const char* what;
        std::function<void(Bytes&)> make;  // edits a copy of hostsim's package
        int exitCode;
        std::vector<std::string> logged;
    };
    void ExpectRefusedAlike(const std::vector<Refusal>& cases) {
        for (const Refusal& c : cases) {
            SCOPED_TRACE(c.what);
            Bytes bytes = package;
            c.make(bytes);
            const std::string name = "case.bin";
            if (!bytes.empty()) {
                WriteBytes(name, bytes);
            }
            for (const char* mode : {"-i", "-u"}) {
                SCOPED_TRACE(mode);
                const RunResult r = Run(mode, name);
                EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
                for (const std::string& line : c.logged) {
                    EXPECT_NE(r.out.find(line), std::string::npos) << "missing: " << line << "\n" << r.out;
                }
                // The adapter is not lost from the run, and nothing is promised or written.
                EXPECT_EQ(r.out.find("No devices to"), std::string::npos) << r.out;
                EXPECT_EQ(r.out.find("Update Required"), std::string::npos) << r.out;
                EXPECT_EQ(r.out.find("Flash update started"), std::string::npos) << r.out;
            }
            EXPECT_TRUE(Flash() == factoryFlash) << "the flash changed";
        }
    }

    lumora_test::TempDir tmp;
    std::string host;
    Bytes package;  // hostsim's package of ETrack 0x80020000
    Bytes factoryFlash;
};

// Every component entry of a hostsim package carries a comparison stamp and says that it is
// meant (ComponentOptions bit 1); the NVM component's stamp is the image's ETrack id.
TEST_F(LumoraPackageTest, HostsimPackagesMarkTheirComparisonStamps) {
    const Layout l = Parse(package);
    ASSERT_EQ(l.entries.size(), 3u);
    for (size_t e : l.entries) {
        SCOPED_TRACE("component " + std::to_string(Le16(package, e + 2)));
        EXPECT_NE(Le32(package, e + 4), 0u);
        EXPECT_EQ(Le16(package, e + 8) & 0x0002, 0x0002);
    }
    EXPECT_EQ(Le32(package, NvmEntry(package) + 4), 0x80020000u);
    EXPECT_EQ(Le32(package, l.headerSize - 4u), PackageCrc32(package.data(), l.headerSize - 4u));
}

// Headers the update cannot use: each named by its cause, in both modes.
TEST_F(LumoraPackageTest, PackageHeadersTheUpdateCannotUseAreRefusedByInventoryAndUpdate) {
    Hostsim({"image", host, kLocation, "--etrack", kNewETrack, "--device-records", "2", "-o", tmp.str() + "/two.bin"});
    const Bytes twoRecords = ReadBytes(tmp.str() + "/two.bin");
    const std::string header = "Error:   Incorrect PLDM header.\n";
    const std::string image = "Error:   Incorrect image case.bin.\n";
    ExpectRefusedAlike({
        {"no package data in the device record",
         [](Bytes& b) {
             // What an independent creator may write: the record without its package data,
             // the header and every component moved up by that many bytes.
             const Layout l = Parse(b);
             const uint16_t recordLength = Le16(b, l.record);
             const uint16_t dataLength = Le16(b, l.record + 9);
             b.erase(b.begin() + l.record + recordLength - dataLength, b.begin() + l.record + recordLength);
             SetLe16(b, l.record, (uint16_t)(recordLength - dataLength));
             SetLe16(b, l.record + 9, 0);
             SetLe16(b, 17, (uint16_t)(l.headerSize - dataLength));
             for (size_t e : Parse(b).entries) {
                 SetLe32(b, e + 12, Le32(b, e + 12) - dataLength);
             }
             Refix(b);
         },
         kFlashBadImage,
         {header, "Error:   The package carries no package data.\n", image}},
        {"a header longer than the file",
         [](Bytes& b) {
             SetLe16(b, 17, 0xFFF0);
             b.resize(4096);
         },
         kFlashBadImage,
         {"Error:   PLDM header size (65520) exceeds image size (4096).\n", image}},
        {"another header format revision",
         [](Bytes& b) {
             b[16] = 2;
             Refix(b);
         },
         kFlashBadImage,
         {header, "Error:   The package header has format revision 2; revision 1 is supported.\n", image}},
        {"two device records",
         [&](Bytes& b) { b = twoRecords; },
         kFlashBadImage,
         {header, "Error:   The package has 2 device records; 1 is supported.\n", image}},
        {"a header checksum that does not match",
         [](Bytes& b) { b[40] ^= 0xFF; },
         kFlashBadImage,
         {header, "Error:   The package header's checksum does not match its bytes.\n", image}},
    });
}

// Packages the update cannot take as their format defines them: the later header formats,
// fields outside the format's values, and a package without the components the update offers
// the firmware. Inventory refuses them as the update does, with the cause in the log.
TEST_F(LumoraPackageTest, PackagesOfOtherFormatsOrWithoutTheOfferedComponentsAreRefusedAlike) {
    const std::string header = "Error:   Incorrect PLDM header.\n";
    const std::string image = "Error:   Incorrect image case.bin.\n";
    // The builder's layout of hostsim's package is what the update takes.
    ASSERT_TRUE(Rebuilt(package, [](lumora_test::PackageSpec&) {}) == package);
    std::vector<Refusal> cases;
    const char* formats[] = {"1.0", "1.1", "1.2", "1.3"};
    for (int format : {1, 2, 3}) {
        cases.push_back(
            {formats[format],
             [format](Bytes& b) { b = Rebuilt(b, [format](lumora_test::PackageSpec& s) { s.format = format; }); },
             kFlashBadImage,
             {header, "Error:   The package header is of format " + std::string(formats[format]) +
                          "; only format 1.0 packages are read.\n"}});
    }
    cases.push_back({"a package version string of type 6",
                     [](Bytes& b) { b = Rebuilt(b, [](lumora_test::PackageSpec& s) { s.versionType = 6; }); },
                     kFlashBadImage,
                     {header,
                      "Error:   The package header's PackageVersionStringType is 6, which the package format does not "
                      "define (the string types run from 0 to 5).\n",
                      image}});
    cases.push_back(
        {"only the NVM component, with package data",
         [&](Bytes& b) { b = Rebuilt(b, [](lumora_test::PackageSpec& s) { s.components.resize(1); }); },
         kFlashBadImage,
         {"Error:   The package carries no option ROM component (id 5), which the update of this adapter needs.\n",
          image}});
    ExpectRefusedAlike(cases);
}

// NVM components and images that do not fit: named with the sizes that did not fit.
TEST_F(LumoraPackageTest, ImagesThatDoNotFitAreRefusedByInventoryAndUpdate) {
    const uint32_t headerSize = Parse(package).headerSize;
    const std::string image = "Error:   Incorrect image case.bin.\n";
    ExpectRefusedAlike({
        {"a package cut in half",
         [](Bytes& b) { b.resize(b.size() / 2); },
         kFlashBadImage,
         {"Error:   The package's component 1 (id 6, offset " + std::to_string(headerSize) + ", size 16777216) " +
              "does not fit the package (" + std::to_string(package.size() / 2) + " bytes",
          image}},
        {"an empty NVM component",
         [](Bytes& b) {
             SetLe32(b, NvmEntry(b) + 16, 0);
             Refix(b);
         },
         kFlashBadImage,
         {"Error:   The NVM component (offset " + std::to_string(headerSize) + ", size 0) holds no image.\n", image}},
        {"an NVM component 4096 bytes later than the image",
         [](Bytes& b) {
             SetLe32(b, NvmEntry(b) + 12, Le32(b, NvmEntry(b) + 12) + 4096);
             Refix(b);
         },
         kFlashBadImage,
         {"Error:   The package's component 1 (id 6, offset " + std::to_string(headerSize + 4096) +
              ", size 16777216) does not fit the package",
          image}},
        {"an NVM component larger than the flash",
         [](Bytes& b) {
             b.insert(b.end(), 4096, 0xFF);
             SetLe32(b, NvmEntry(b) + 16, kFlashSize + 4096);
             Refix(b);
         },
         kFlashBadImage,
         {"Error:   The NVM component (16781312 bytes) does not fit the adapter's flash (16777216 bytes).\n", image}},
        {"an option ROM component larger than the adapter's bank",
         [](Bytes& b) {
             SetLe32(b, EntryOf(b, 5) + 16, (1u << 20) + 4096);
             Refix(b);
         },
         kFlashBadImage,
         {"Error:   The package's option ROM component (id 5, 1052672 bytes) does not fit the adapter's option ROM "
          "bank (1048576 bytes).\n",
          image}},
        {"bytes that are no image",
         [](Bytes& b) {
             // Neither shadow-RAM bank carries a valid signature byte.
             b.assign(1u << 20, 0);
             uint32_t x = 12345;
             for (uint8_t& byte : b) {
                 x = x * 1103515245u + 12345u;
                 byte = (uint8_t)(x >> 16);
             }
             b[0] = b[0x10000] = 0xFF;
         },
         kGenericError,
         {"Error:   No valid Shadow RAM bank found in image!\n", image}},
        {"a raw image cut to 1,000,000 bytes",
         [](Bytes& b) {
             b.erase(b.begin(), b.begin() + Parse(b).headerSize);
             b.resize(1000000);
         },
         kFlashBadImage,
         {"Error:   The adapter refused the NVM image (1000000 bytes, the flash holds 16777216): "}},
        {"a file of 2 GB",
         [&](Bytes& b) {
             // Sparse: the size is there, the bytes are never written.
             b.clear();
             const int fd = open((tmp.str() + "/case.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
             ASSERT_GE(fd, 0);
             EXPECT_EQ(ftruncate(fd, 2147483648LL), 0);
             close(fd);
         },
         kGenericError,
         {"Error:   Image file case.bin holds 2147483648 bytes; the adapter's flash holds 16777216.\n",
          "Error:   Failed to load case.bin. Please verify if the file is valid.\n"}},
    });
}

// A file that is there but cannot be opened says why, after the configuration's own line
// (a link to itself: the one such file the superuser cannot open either).
TEST_F(LumoraPackageTest, AnImageThatCannotBeOpenedSaysWhy) {
    ASSERT_EQ(symlink("loop.bin", (tmp.str() + "/loop.bin").c_str()), 0);
    for (const char* mode : {"-i", "-u"}) {
        SCOPED_TRACE(mode);
        const RunResult r = Run(mode, "loop.bin");
        EXPECT_EQ(r.exitCode, kConfigFileError);
        EXPECT_NE(r.out.find("File does not exist: 'loop.bin'\nError:   Cannot read 'loop.bin': Too many levels of "
                             "symbolic links.\n"),
                  std::string::npos)
            << r.out;
    }
    EXPECT_TRUE(Flash() == factoryFlash) << "the flash changed";
}

// Without read permission the same, with the system's reason; the superuser opens any file,
// so the case cannot be made there.
TEST_F(LumoraPackageTest, AnImageWithoutReadPermissionSaysWhy) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "running as root: the permission cannot be denied";
    }
    WriteBytes("locked.bin", package);
    ASSERT_EQ(chmod((tmp.str() + "/locked.bin").c_str(), 0), 0);
    const RunResult r = Run("-i", "locked.bin");
    EXPECT_EQ(r.exitCode, kConfigFileError);
    EXPECT_NE(r.out.find("File does not exist: 'locked.bin'\nError:   Cannot read 'locked.bin': Permission denied.\n"),
              std::string::npos)
        << r.out;
}

// A package whose NVM component lies 4096 bytes after the header, with bytes after it that
// no component declares: inventory offers the update, and the update writes the component.
// (Everything after the header taken as the image would be 4196 bytes too long.)
TEST_F(LumoraPackageTest, TheUpdateWritesTheNvmComponentItDeclares) {
    Bytes b = package;
    const Layout l = Parse(b);
    b.insert(b.begin() + l.headerSize, 4096, 0xEE);
    for (size_t e : l.entries) {
        SetLe32(b, e + 12, Le32(b, e + 12) + 4096);
    }
    b.insert(b.end(), 100, 0xA5);
    Refix(b);
    WriteBytes("moved.bin", b);

    const RunResult inventory = Run("-i", "moved.bin");
    EXPECT_EQ(inventory.exitCode, kUpdateAvailable) << inventory.out;
    EXPECT_NE(inventory.out.find("NVM update             : Update Required"), std::string::npos) << inventory.out;

    const RunResult update = Run("-u", "moved.bin");
    EXPECT_EQ(update.exitCode, kSuccess) << update.out;
    EXPECT_NE(update.out.find("\tDevice update successful."), std::string::npos) << update.out;
    EXPECT_EQ(update.out.find("Error:"), std::string::npos) << update.out;
    EXPECT_EQ(ShownETrack(), kNewETrack);
}

}  // namespace
