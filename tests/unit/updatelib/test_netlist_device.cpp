// The netlist operations of the dual-bank devices on a flash laid out as the simulated adapter
// lays it out: the device identifier of the running and the pending bank, the inventory's
// decision by versions and bytes, the write into the free bank with its verification, the
// firmware's signature answers, the backup, the post-update inventory and the configuration
// check.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "config/vem_config.h"
#include "core/vem_options.h"
#include "match/vem_match.h"
#include "model/vexa/vexa_netlist_image.h"
#include "modules/vem_netlist.h"
#include "fault_sweep.h"
#include "support.h"
#include "test_netlist_flash_fixture.h"

namespace {

using namespace netlisttest;
using hostsim::vexa::buildNetlistModule;
using hostsim::vexa::netlistIdentity;
using hostsim::vexa::NetlistIdentity;

class NetlistDevice : public NetlistFlashTest {
protected:
    void SetUp() override {
        NetlistFlashTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(Open());
    }
    // The identity the factory image carries.
    NetlistIdentity Factory() const { return netlistIdentity(options_.versions.netlistVersion); }
    // Names a netlist image file of the identity (with or without the module header).
    std::vector<uint8_t> UseImage(const NetlistIdentity& identity, bool header = true) {
        std::vector<uint8_t> bytes = buildNetlistModule(identity);
        if (!header) {
            bytes.erase(bytes.begin(), bytes.begin() + 4);
        }
        SetImage(bytes);
        return bytes;
    }
    void SetImage(const std::vector<uint8_t>& bytes) {
        const std::string path = WriteFile("netlist.bin", bytes);
        snprintf(device()->NetlistModule.ImagePath, VEM_PATH_SIZE, "%s", path.c_str());
    }
    void PutFreeBank(const std::vector<uint8_t>& module) {
        std::copy(module.begin(), module.end(), adapter().flash.begin() + FreeBank());
    }
    const VEM_MODULE_STATE& State() { return device()->NetlistModule.ModuleState; }
};

TEST_F(NetlistDevice, IdentifierOfTheRunningOrThePendingBank) {
    ASSERT_EQ(_VemReadNetlistVersion(device()), 0u);
    const VEM_DEVICE_NETLIST_ID& id = device()->NetlistModule.NetlistId;
    EXPECT_EQ(id.Major, options_.versions.netlistVersion[0]);
    EXPECT_EQ(id.Minor, options_.versions.netlistVersion[1]);
    EXPECT_EQ(id.Type, options_.versions.netlistVersion[2]);
    EXPECT_EQ(id.Revision, options_.versions.netlistVersion[3]);
    EXPECT_EQ(id.CustVersion, Factory().custVersion);
    EXPECT_EQ(id.Iana, Factory().iana);
    EXPECT_TRUE(_VemDoesNetlistMapSupportVersion(&id));

    NetlistIdentity next = Factory();
    next.minor = 9;
    next.blockPosition = 5;
    PutFreeBank(buildNetlistModule(next));
    device()->NetlistModule.PendingUpdate = 1;
    ASSERT_EQ(_VemReadNetlistVersion(device()), 0u);
    EXPECT_EQ(id.Minor, 9u);
    device()->NetlistModule.PendingUpdate = 0;
    ASSERT_EQ(_VemReadNetlistVersion(device()), 0u);
    EXPECT_EQ(id.Minor, options_.versions.netlistVersion[1]);

    // The running bank's header, and its bank offsets.
    uint8_t header[4] = {};
    ASSERT_EQ(_VemDoubleBankDeviceCopyNetlistHeaderFromActiveBank(device(), header), 0u);
    EXPECT_EQ(header[0] | header[1] << 8, 0x011B);
    uint32_t running = 0, free = 0;
    ASSERT_EQ(_VemGetNetlistBankOffsets(device(), &running, &free), 0u);
    EXPECT_EQ(running, RunningBank());
    EXPECT_EQ(free, FreeBank());
    // With the netlist bank bit set the second bank runs.
    SetShadowRamWord(0, (uint16_t)(Word(adapter().flash, 0) | 0x10));
    ASSERT_EQ(_VemGetNetlistBankOffsets(device(), &running, &free), 0u);
    EXPECT_EQ(free + 0x40000, running);
}

TEST_F(NetlistDevice, ReadFailuresAndOldMapsAfterAnUpdate) {
    adapter().failReadsAt = RunningBank() + 4 + 5;  // the map version byte
    EXPECT_EQ(_VemReadNetlistVersion(device()), 8u);
    EXPECT_EQ(_VemInventoryNetlistPostUpdate(device()), 3u);
    adapter().failReadsAt = 0;
    // A map without an identifier block is no failure after an update.
    adapter().flash[RunningBank() + 4 + 5] = 1;
    EXPECT_EQ(_VemInventoryNetlistPostUpdate(device()), 0u);
    EXPECT_EQ(device()->NetlistModule.NetlistId.MapVersion, 1u);
    EXPECT_EQ(device()->NetlistModule.NetlistId.Major, 0u);
}

// Boards that keep the netlist in the PHY identity NVM: the same identifier, read a byte at a
// time (16-bit values joined low byte first).
TEST_F(NetlistDevice, IdentifierFromThePhyIdentityNvm) {
    NetlistIdentity identity = Factory();
    identity.blockPosition = 0x103;  // low byte 3, high byte 1: N = 259 only when joined right
    identity.major = 4321;
    const std::vector<uint8_t> module = buildNetlistModule(identity);
    adapter().phyIdNvm.assign(0x20, 0xEE);
    adapter().phyIdNvm.insert(adapter().phyIdNvm.end(), module.begin() + 4, module.end());
    VEM_DEVICE_NETLIST_ID id = {};
    ASSERT_EQ(_VemReadNetlistIdentifier(device(), VEM_NETLIST_SOURCE_PHY_ID_NVM, 0x20, &id), 0u);
    EXPECT_EQ(id.Major, 4321u);
    EXPECT_EQ(id.Minor, identity.minor);
    EXPECT_EQ(id.CustVersion, identity.custVersion);
    // A block past the end of the NVM, another source, no device.
    adapter().phyIdNvm.resize(adapter().phyIdNvm.size() - 1);
    EXPECT_EQ(_VemReadNetlistIdentifier(device(), VEM_NETLIST_SOURCE_PHY_ID_NVM, 0x20, &id), 8u);
    EXPECT_EQ(_VemReadNetlistIdentifier(device(), 2, 0x20, &id), 101u);
    EXPECT_EQ(_VemReadNetlistIdentifier(nullptr, VEM_NETLIST_SOURCE_FLASH, 0, &id), 101u);
    uint8_t byte = 0;
    EXPECT_EQ(_VemReadNetlist8(device(), VEM_NETLIST_SOURCE_PHY_ID_NVM, 0x20 + 5, &byte), 0u);
    EXPECT_EQ(byte, identity.mapVersion);
}

// The inventory's decision for an image against the running netlist.
TEST_F(NetlistDevice, InventoryDecidesByVersionsThenBytes) {
    using Change = void (*)(NetlistIdentity&, VEM_DEVICE&);
    struct Case {
        const char* Name;
        Change Apply;
        bool FlipByte;  // one byte of the netlist after the identifier block differs
        uint32_t State;
        uint32_t Reason;
        const char* Logged;
    };
    const Case cases[] = {
        {"identical", [](NetlistIdentity&, VEM_DEVICE&) {}, false, VEM_MODULE_SKIPPED, VEM_SKIP_SAME_VERSION,
         "\tNetlist is up to date.\n"},
        {"same version, one byte differs", [](NetlistIdentity&, VEM_DEVICE&) {}, true, VEM_MODULE_UPDATE_REQUIRED, 0,
         "Difference found at offset 0x92"},
        {"newer minor", [](NetlistIdentity& i, VEM_DEVICE&) { i.minor++; }, false, VEM_MODULE_UPDATE_REQUIRED, 0,
         nullptr},
        {"higher major, lower minor",
         [](NetlistIdentity& i, VEM_DEVICE&) {
             i.major++;
             i.minor--;
         },
         false, VEM_MODULE_UPDATE_REQUIRED, 0, nullptr},
        {"newer customer version, lower revision",
         [](NetlistIdentity& i, VEM_DEVICE&) {
             i.custVersion++;
             i.revision--;
         },
         false, VEM_MODULE_UPDATE_REQUIRED, 0, nullptr},
        {"older minor", [](NetlistIdentity& i, VEM_DEVICE&) { i.minor--; }, false, VEM_MODULE_SKIPPED,
         VEM_SKIP_OLDER_VERSION, nullptr},
        {"older minor, downgrade allowed",
         [](NetlistIdentity& i, VEM_DEVICE& d) {
             i.minor--;
             d.NetlistModule.Downgrade = 1;
         },
         false, VEM_MODULE_UPDATE_REQUIRED, 0, nullptr},
        {"configured type differs from the device's",
         [](NetlistIdentity&, VEM_DEVICE& d) {
             d.NetlistModule.TypeGiven = 1;
             d.NetlistModule.ConfigNetlistId.Type = 9;
         },
         false, VEM_MODULE_SKIPPED, VEM_SKIP_NOT_COMPATIBLE, nullptr},
        {"IANA differs", [](NetlistIdentity& i, VEM_DEVICE&) { i.iana++; }, false, VEM_MODULE_SKIPPED,
         VEM_SKIP_NOT_COMPATIBLE, nullptr},
        {"IANA differs with -f",
         [](NetlistIdentity& i, VEM_DEVICE&) {
             i.iana++;
             VemSetOptionFlags(VEM_OPTION_SKIP_BINARY_COMPARE);
         },
         false, VEM_MODULE_UPDATE_REQUIRED, 0, nullptr},
        {"older with -f",
         [](NetlistIdentity& i, VEM_DEVICE&) {
             i.minor--;
             VemSetOptionFlags(VEM_OPTION_SKIP_BINARY_COMPARE);
         },
         false, VEM_MODULE_UPDATE_REQUIRED, 0, nullptr},
        {"newer while an NVM update waits",
         [](NetlistIdentity& i, VEM_DEVICE& d) {
             i.minor++;
             d.EepromModule.PendingUpdate = 1;
         },
         false, VEM_MODULE_SKIPPED, VEM_SKIP_PENDING_REBOOT, nullptr},
        {"newer while an NVM update waits, FORCE UPDATE",
         [](NetlistIdentity& i, VEM_DEVICE& d) {
             i.minor++;
             d.EepromModule.PendingUpdate = 1;
             d.ForceUpdate = 1;
         },
         false, VEM_MODULE_UPDATE_REQUIRED, 0, nullptr},
        {"newer while an NVM update waits, recovery mode",
         [](NetlistIdentity& i, VEM_DEVICE& d) {
             i.minor++;
             d.EepromModule.PendingUpdate = 1;
             d.State |= VEM_STATE_RECOVERY_MODE;
         },
         false, VEM_MODULE_NONE, 0, nullptr},
        {"SKIP NETLIST", [](NetlistIdentity&, VEM_DEVICE& d) { d.NetlistModule.Skip = 1; }, false, VEM_MODULE_SKIPPED,
         VEM_SKIP_NOT_REQUESTED, nullptr},
        {"image map without a version", [](NetlistIdentity& i, VEM_DEVICE&) { i.mapVersion = 1; }, false,
         VEM_MODULE_NONE, 0, nullptr},
    };
    for (const Case& c : cases) {
        VemClearOptionFlags(0xFFFFFFFFu);
        VEM_DEVICE& d = *device();
        d.NetlistModule = {};
        d.EepromModule.PendingUpdate = 0;
        d.ForceUpdate = 0;
        d.State = 0;
        NetlistIdentity identity = Factory();
        c.Apply(identity, d);
        std::vector<uint8_t> bytes = buildNetlistModule(identity);
        if (c.FlipByte) {
            bytes[4 + 0x92] ^= 0x01;
        }
        SetImage(bytes);
        Log();
        EXPECT_EQ(_VemDoubleBankDeviceInventoryNetlist(&d), 0u) << c.Name;
        EXPECT_EQ(State().State, c.State) << c.Name;
        if (c.State == VEM_MODULE_SKIPPED) {
            EXPECT_EQ(State().Reason, c.Reason) << c.Name;
        }
        if (c.Logged != nullptr) {
            EXPECT_NE(Log().find(c.Logged), std::string::npos) << c.Name;
        }
        // The previous identifier is the device's, whatever was decided.
        EXPECT_EQ(d.NetlistModule.PreviousNetlistId.Minor, options_.versions.netlistVersion[1]) << c.Name;
    }
    // Without an image there is nothing to decide; an unreadable device identifier is an
    // inventory failure.
    device()->NetlistModule = {};
    EXPECT_EQ(_VemDoubleBankDeviceInventoryNetlist(device()), 0u);
    EXPECT_EQ(State().State, VEM_MODULE_NONE);
    adapter().failReadsAt = RunningBank() + 4 + 5;
    EXPECT_EQ(_VemDoubleBankDeviceInventoryNetlist(device()), 3u);
}

// With -f and a netlist waiting for activation whose identifier is the image's, the bytes are
// compared with the free bank, where the pending netlist lies.
TEST_F(NetlistDevice, APendingNetlistLikeTheImageIsComparedWithTheFreeBank) {
    NetlistIdentity next = Factory();
    next.minor += 1;
    const std::vector<uint8_t> image = UseImage(next);
    PutFreeBank(image);
    VEM_NETLIST_MODULE& n = device()->NetlistModule;
    n.PendingUpdate = 1;
    device()->ForceUpdate = 1;
    VemSetOptionFlags(VEM_OPTION_SKIP_BINARY_COMPARE);
    ASSERT_EQ(_VemReadNetlistVersion(device()), 0u);
    n.PendingNetlistId = n.NetlistId;
    EXPECT_EQ(_VemDoubleBankDeviceInventoryNetlist(device()), 0u);
    EXPECT_EQ(State().State, VEM_MODULE_SKIPPED);
    EXPECT_EQ(State().Reason, VEM_SKIP_SAME_VERSION);
    // The running bank holds the older netlist: compared there it differs.
    EXPECT_EQ(_VemDoubleBankDeviceVerifyNetlist(device(), image.data(), (uint32_t)image.size(), false), 115u);
    EXPECT_EQ(_VemDoubleBankDeviceVerifyNetlist(device(), image.data(), (uint32_t)image.size(), true), 0u);
}

TEST_F(NetlistDevice, VerificationChecksTheLengthFirst) {
    const std::vector<uint8_t> module = buildNetlistModule(Factory());
    // Shorter than the netlist length the device keeps (4 x 48 + 4 bytes after the header).
    std::vector<uint8_t> shorter(module.begin(), module.end() - 8);
    Log();
    EXPECT_EQ(_VemDoubleBankDeviceVerifyNetlist(device(), shorter.data(), (uint32_t)shorter.size(), false), 115u);
    EXPECT_NE(Log().find("Netlist and buffer image size verification error (Device=196, Buffer=192)."),
              std::string::npos);
    // With a minimum security revision for the netlist the image must fill the bank.
    device()->SrevModule.MinSrevValid[13] = 1;
    EXPECT_EQ(_VemDoubleBankDeviceVerifyNetlist(device(), module.data(), (uint32_t)module.size(), false), 115u);
    std::vector<uint8_t> bank(adapter().flash.begin() + RunningBank(),
                              adapter().flash.begin() + RunningBank() + 0x40000);
    EXPECT_EQ(_VemDoubleBankDeviceVerifyNetlist(device(), bank.data(), (uint32_t)bank.size(), false), 0u);
    EXPECT_EQ(_VemDoubleBankDeviceVerifyNetlist(device(), nullptr, 4, false), 101u);
    const std::string log = Log();
    EXPECT_NE(log.find("\tNetlist verification started.\n"), std::string::npos);
    EXPECT_NE(log.find("\tNetlist verification finished.\n"), std::string::npos);
}

TEST_F(NetlistDevice, WriteGoesToTheFreeBankAndIsVerifiedThere) {
    struct Case {
        const char* Name;
        bool Header;
        KOR_STATUS UpdateAnswer;
        uint32_t Options;
        VEM_STATUS Status;
        const char* Logged;
    };
    const Case cases[] = {
        {"file with the module header", true, 0, 0, 0, "\tNetlist verification finished.\n"},
        {"file without the module header", false, 0, 0, 0, "\tNetlist verification finished.\n"},
        {"verification skipped", true, 0, VEM_OPTION_SKIP_VERIFICATION, 0, "\tNetlist verification skipped.\n"},
        {"the firmware finds the image bad", true, KOR_FLASH_IMAGE_BAD, 0, 23, nullptr},
        {"another write failure", true, KOR_FLASH_WRITE_FAILED, 0, 6, nullptr},
    };
    const uint32_t running = RunningBank();
    const std::vector<uint8_t> runningBytes(adapter().flash.begin() + running,
                                            adapter().flash.begin() + running + 0x1000);
    for (const Case& c : cases) {
        VemClearOptionFlags(0xFFFFFFFFu);
        VemSetOptionFlags(c.Options);
        adapter().updateAnswer = c.UpdateAnswer;
        device()->ActivationState = {};
        NetlistIdentity next = Factory();
        next.minor += 7;
        const std::vector<uint8_t> file = UseImage(next, c.Header);
        Log();
        EXPECT_EQ(_VemDoubleBankDeviceUpdateNetlist(device()), c.Status) << c.Name;
        EXPECT_EQ(State().State, VEM_MODULE_DONE) << c.Name;
        EXPECT_EQ(State().Result, c.Status) << c.Name;
        EXPECT_EQ(device()->ActivationState.State, c.Status == 0 ? VEM_MODULE_UPDATE_REQUIRED : 0u) << c.Name;
        // What the firmware got: the file, with the running bank's header in front when it had none.
        std::vector<uint8_t> expected = file;
        if (!c.Header) {
            expected.insert(expected.begin(), runningBytes.begin(), runningBytes.begin() + 4);
        }
        EXPECT_EQ(adapter().written, expected) << c.Name;
        if (c.Logged != nullptr) {
            EXPECT_NE(Log().find(c.Logged), std::string::npos) << c.Name;
        }
        // The running bank is never touched.
        EXPECT_TRUE(std::equal(runningBytes.begin(), runningBytes.end(), adapter().flash.begin() + running)) << c.Name;
        EXPECT_EQ(adapter().updateFlags, 0u) << c.Name;
    }
    // A write that may replace a pending update says so; SKIP NETLIST writes nothing.
    adapter().updateAnswer = 0;
    device()->EepromModule.PendingUpdate = 1;
    device()->ForceUpdate = 1;
    EXPECT_EQ(_VemDoubleBankDeviceUpdateNetlist(device()), 0u);
    EXPECT_EQ(adapter().updateFlags, 0x40000u);
    adapter().written.clear();
    device()->NetlistModule.Skip = 1;
    Log();
    EXPECT_EQ(_VemDoubleBankDeviceUpdateNetlist(device()), 0u);
    EXPECT_TRUE(adapter().written.empty());
    EXPECT_NE(Log().find("\tSkip Netlist update.\n"), std::string::npos);
}

TEST_F(NetlistDevice, AnImageLargerThanTheBankIsRefused) {
    std::vector<uint8_t> file = buildNetlistModule(Factory());
    file.resize(0x40000 + 1, 0);
    SetImage(file);
    Log();
    EXPECT_EQ(_VemDoubleBankDeviceUpdateNetlist(device()), 106u);
    EXPECT_EQ(State().Result, 6u);
    EXPECT_TRUE(adapter().written.empty());
    EXPECT_NE(Log().find("\tNetlist image size exceeds Flash size.\n"), std::string::npos);
    // Without its header the file is 4 bytes longer once the running header is put in front.
    file.resize(0x40000 - 3);
    file[0] = 0;
    SetImage(file);
    EXPECT_EQ(_VemDoubleBankDeviceUpdateNetlist(device()), 106u);
}

TEST_F(NetlistDevice, SignatureAnswersOfTheFirmware) {
    struct Case {
        KOR_STATUS Answer;
        bool MinSrev;
        VEM_STATUS Status;
    };
    const Case cases[] = {
        {0, false, 0},          {0xC86A205A, false, 25}, {0xC86A205F, false, 25}, {0xC86A2FFF, false, 25},
        {0x886A2060, false, 0}, {0x886A2060, true, 25},  {0xC86A2051, false, 23},
    };
    const std::vector<uint8_t> file = UseImage(Factory(), false);
    for (const Case& c : cases) {
        adapter().validateAnswer = c.Answer;
        device()->SrevModule.MinSrevValid[13] = c.MinSrev ? 1 : 0;
        EXPECT_EQ(_VemDoubleBankDeviceValidateNetlistSignature(device()), c.Status) << std::hex << c.Answer;
        // The length of the file alone, without the header put in front.
        EXPECT_EQ(adapter().validatedLength, file.size());
    }
    device()->NetlistModule.ImagePath[0] = 0;
    EXPECT_EQ(_VemDoubleBankDeviceValidateNetlistSignature(device()), 101u);
}

// A required update on a device with a netlist minimum security revision asks the firmware.
TEST_F(NetlistDevice, RequiredUpdateWithAMinimumSecurityRevision) {
    struct Case {
        KOR_STATUS Answer;
        uint32_t State;
        uint32_t Reason;
        VEM_STATUS Status;
    };
    const Case cases[] = {
        {0, VEM_MODULE_UPDATE_REQUIRED, 0, 0},
        {0xC86A205A, VEM_MODULE_SKIPPED, VEM_SKIP_ROLLBACK_BLOCKED, 0},
        {0xC86A2051, VEM_MODULE_SKIPPED, VEM_SKIP_VALIDATION_FAILED, 23},
    };
    for (const Case& c : cases) {
        device()->NetlistModule = {};
        device()->SrevModule.MinSrevValid[13] = 1;
        adapter().validateAnswer = c.Answer;
        NetlistIdentity next = Factory();
        next.minor++;
        UseImage(next);
        EXPECT_EQ(_VemDoubleBankDeviceInventoryNetlist(device()), c.Status) << std::hex << c.Answer;
        EXPECT_EQ(State().State, c.State);
        EXPECT_EQ(State().Reason, c.Reason);
    }
}

TEST_F(NetlistDevice, BackupWritesTheRunningBank) {
    const std::string path = tmp_.str() + "/netlist_backup.bin";
    ASSERT_EQ(_VemBackupDeviceNetlist(device(), path.c_str(), nullptr), 0u);
    const std::string saved = lumora_test::readFile(path);
    ASSERT_EQ(saved.size(), 0x40000u);
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), adapter().flash.begin() + RunningBank(),
                           [](char a, uint8_t b) { return (uint8_t)a == b; }));
    // A module too small to be one, a failed read, and no adapter.
    SetShadowRamWord(0x47, 0);
    EXPECT_EQ(_VemBackupDeviceNetlist(device(), (path + "2").c_str(), nullptr), 22u);
    SetShadowRamWord(0x47, 0x40);
    adapter().failReadsAt = RunningBank() + 10;
    EXPECT_EQ(_VemBackupDeviceNetlist(device(), (path + "3").c_str(), nullptr), 8u);
    EXPECT_EQ(_VemBackupDeviceNetlist(nullptr, path.c_str(), nullptr), 8u);
}

// The section's NETLIST VERSION a.b.c.d and NETLIST TYPE both reach the device record: the
// fourth part is the customer version, the type a field of its own.
TEST_F(NetlistDevice, MatchedSectionGivesVersionAndType) {
    auto section = std::make_unique<VEM_CONFIG_DEVICE>();
    VemListInitialize(&section->PhyList);
    VemListInitialize(&section->IdEepromList);
    section->NetlistVersion = {1, 4, 3, 5};
    section->NetlistType = {2, 1};
    section->NetlistDowngrade = 1;
    ASSERT_EQ(_VemUpdateDeviceStruct(device(), section.get(), 0), 0u);
    const VEM_DEVICE_NETLIST_ID& id = device()->NetlistModule.ConfigNetlistId;
    EXPECT_EQ(id.Major, 1u);
    EXPECT_EQ(id.Minor, 4u);
    EXPECT_EQ(id.Revision, 3u);
    EXPECT_EQ(id.CustVersion, 5u);
    EXPECT_EQ(id.Type, 2u);
    EXPECT_EQ(device()->NetlistModule.TypeGiven, 1u);
    EXPECT_EQ(device()->NetlistModule.Downgrade, 1u);
}

// NETLIST IMAGE against NETLIST TYPE and NETLIST VERSION.
TEST_F(NetlistDevice, ConfigurationCheck) {
    auto section = std::make_unique<VEM_CONFIG_DEVICE>();
    const NetlistIdentity identity = Factory();
    const std::string path = WriteFile("cfg_netlist.bin", buildNetlistModule(identity));
    struct Case {
        const char* Name;
        const char* Image;
        bool TypeGiven;
        int32_t Type;
        VEM_NETLIST_ID Version;
        VEM_STATUS Status;
        const char* Logged;
    };
    const std::string missing = tmp_.str() + "/none.bin";
    const Case cases[] = {
        {"no image", "", false, 0, {}, 0, nullptr},
        {"missing file", missing.c_str(), true, 2, {}, 2, "Can't open Netlist file ["},
        {"no type", path.c_str(), false, 0, {}, 2, "Missing keyword NETLIST TYPE required by keyword NETLIST IMAGE.\n"},
        {"other type",
         path.c_str(),
         true,
         3,
         {},
         2,
         "Config file Netlist Type doesn't match Netlist image version [config: 3, image: 2].\n"},
        {"no version", path.c_str(), true, 2, {0, 0, 0, 0}, 0, nullptr},
        {"same version", path.c_str(), true, 2, {1, 4, 3, 5}, 0, nullptr},
        {"other version",
         path.c_str(),
         true,
         2,
         {1, 4, 3, 6},
         2,
         "Config file Netlist version doesn't match Netlist image version [config: 1.4.3.6, image: 1.4.3.5].\n"},
    };
    for (const Case& c : cases) {
        snprintf(section->NetlistImage, sizeof(section->NetlistImage), "%s", c.Image);
        section->NetlistType = {c.Type, (uint8_t)(c.TypeGiven ? 1 : 0)};
        section->NetlistVersion = c.Version;
        Log();
        EXPECT_EQ(_VemValidateNetlistConfigDevice(device(), section.get()), c.Status) << c.Name;
        if (c.Logged != nullptr) {
            EXPECT_NE(Log().find(c.Logged), std::string::npos) << c.Name;
        }
    }
    // A file that is nothing but the module header holds no netlist.
    snprintf(section->NetlistImage, sizeof(section->NetlistImage), "%s",
             WriteFile("header_only.bin", {0x1B, 0x01, 0, 0}).c_str());
    EXPECT_EQ(_VemValidateNetlistConfigDevice(device(), section.get()), 101u);
}

// Whether the image is newer than the adapter's netlist 3.10 (customer version 0x11, revision 7).
class NetlistAvailability : public NetlistFlashTest {
protected:
    void SetUp() override {
        NetlistFlashTest::SetUp();
        hostsim::vexa::FactoryImageOptions options;
        options.versions.netlistVersion = {3, 10, 2, 7};
        ASSERT_NO_FATAL_FAILURE(Open(options));
        // The factory netlist's customer version is 5; make it 0x11.
        const uint32_t block = RunningBank() + 4 + 8;
        PutWord(adapter().flash, block + 94, 0x11);
    }
};

TEST_F(NetlistAvailability, ImageAgainstAdapterPartByPart) {
    struct Case {
        const char* Name;
        VEM_DEVICE_NETLIST_ID Image;
        bool TypeGiven, Downgrade, Available;
    };
    const Case cases[] = {
        {"equal", {3, 10, 7, 0x11, 2, 0, 3}, true, false, false},
        {"minor 2 against 10", {3, 2, 7, 0x11, 2, 0, 3}, true, false, false},
        {"minor 2 against 10, downgrade", {3, 2, 7, 0x11, 2, 0, 3}, true, true, true},
        {"newer customer version, older revision", {3, 10, 1, 0x12, 2, 0, 3}, true, false, true},
        {"newer revision", {3, 10, 8, 0x11, 2, 0, 3}, true, false, true},
        {"newer major", {4, 0, 0, 0, 2, 0, 3}, true, false, true},
        {"other type", {4, 0, 0, 0, 9, 0, 3}, true, true, false},
        {"NETLIST TYPE not given", {4, 0, 0, 0, 2, 0, 3}, false, false, false},
    };
    for (const Case& c : cases) {
        VEM_NETLIST_MODULE& n = device()->NetlistModule;
        n.ImageNetlistId = c.Image;
        n.TypeGiven = c.TypeGiven ? 1 : 0;
        n.Downgrade = c.Downgrade ? 1 : 0;
        n.ModuleState.State = VEM_MODULE_UPDATE_REQUIRED;
        bool available = !c.Available;
        EXPECT_EQ(_VemCheckNetlistUpdateAvailability(device(), &available), 0u) << c.Name;
        EXPECT_EQ(available, c.Available) << c.Name;
        EXPECT_EQ(n.ModuleState.State, VEM_MODULE_NONE) << c.Name;
        EXPECT_EQ(n.NetlistId.Minor, 10u) << c.Name;
    }
    // A failing read of the adapter is the answer; a devlink function has nothing to offer.
    bool available = true;
    adapter().failReadsAt = RunningBank() + 4 + 5;
    EXPECT_EQ(_VemCheckNetlistUpdateAvailability(device(), &available), 8u);
    EXPECT_FALSE(available);
    function_.UsesDevlink = 1;
    EXPECT_EQ(_VemCheckNetlistUpdateAvailability(device(), &available), 0u);
    EXPECT_EQ(_VemCheckNetlistUpdateAvailability(device(), nullptr), 101u);
}

#if defined(KOR_TRACK_ALLOCATIONS)
// Every allocation of a netlist run failing in turn (once, and from then on): the inventory,
// the write, the signature check, the configuration check and the backup give back what they
// took, and a write that reports success has put the image into the free bank.
class NetlistSweep : public NetlistDevice, public ::testing::WithParamInterface<bool> {};

TEST_P(NetlistSweep, EveryAllocationFailingInTurn) {
    NetlistIdentity next = Factory();
    next.minor++;
    const std::vector<uint8_t> image = UseImage(next, false);
    const std::string imagePath = device()->NetlistModule.ImagePath;
    auto section = std::make_unique<VEM_CONFIG_DEVICE>();
    snprintf(section->NetlistImage, sizeof(section->NetlistImage), "%s", imagePath.c_str());
    section->NetlistType = {(int32_t)next.type, 1};
    const std::string backup = tmp_.str() + "/sweep_backup.bin";
    lumora_test::SweepScenario scenario;
    scenario.prepare = [&] {
        device()->NetlistModule = {};
        snprintf(device()->NetlistModule.ImagePath, VEM_PATH_SIZE, "%s", imagePath.c_str());
        std::fill(adapter().flash.begin() + FreeBank(), adapter().flash.begin() + FreeBank() + 0x1000, 0xFF);
        remove(backup.c_str());
    };
    scenario.run = [&]() -> KOR_STATUS {
        VEM_STATUS status = _VemDoubleBankDeviceInventoryNetlist(device());
        const VEM_STATUS update = _VemDoubleBankDeviceUpdateNetlist(device());
        if (update == 0) {
            EXPECT_TRUE(std::equal(image.begin(), image.end(), adapter().flash.begin() + FreeBank() + 4));
        }
        for (VEM_STATUS s : {update, _VemDoubleBankDeviceValidateNetlistSignature(device()),
                             _VemValidateNetlistConfigDevice(device(), section.get()),
                             _VemBackupDeviceNetlist(device(), backup.c_str(), nullptr)}) {
            if (status == 0) {
                status = s;
            }
        }
        return status;
    };
    const lumora_test::SweepReport report =
        lumora_test::SweepFaults(*std::make_unique<lumora_test::AllocationFault>(GetParam()), scenario);
    EXPECT_GT(report.statuses.count(103u), 0u) << "a step that cannot allocate says so";
}

INSTANTIATE_TEST_SUITE_P(Faults, NetlistSweep, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "FromThenOn" : "Once");
});
#endif

}  // namespace
