// PCI device locations and configuration space in driverless mode: the listing from
// /proc/bus/pci and the native base drivers, and configuration reads by file and by driver.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kor_os_pci.h"
#include "test_os_fixture.h"

namespace {

namespace fs = std::filesystem;
using ostest::Location;

constexpr uint32_t kProgramFlags = 0x01000001;

// Buses 00 and 3b with the functions 00.0 and 00.1 each under /proc/bus/pci; 3b:00.0 is
// also owned by the native driver selkn (interface-table index 0).
nlohmann::json twoBusHost() {
    nlohmann::json functions = nlohmann::json::array();
    const char* locations[] = {"0000:00:00.0", "0000:00:00.1", "0000:3b:00.0", "0000:3b:00.1"};
    uint32_t n = 0;
    for (const char* l : locations) {
        nlohmann::json f = {{"location", l},         {"family", "40g"},
                            {"device_id", "0x1572"}, {"subsystem_id", "0x00" + std::to_string(10 + n)},
                            {"in_proc", true},       {"interface", "vmnic" + std::to_string(n)}};
        if (std::string(l) == "0000:3b:00.0") {
            f["driver"] = "selkn";
        } else {
            f["legacy_driver"] = "vosk";
        }
        functions.push_back(f);
        ++n;
    }
    return {{"settings", {{"loaded_drivers", {"selkn"}}}}, {"functions", functions}};
}

class Pci : public ostest::OsHost {
protected:
    void SetUp() override {
        OsHost::SetUp();
        MakeHost(twoBusHost());
        ASSERT_EQ(KorInitializeOsEx(kProgramFlags), KOR_SUCCESS);
        // The scan also lets the base drivers' per-device calls find their devices.
        uint16_t count = 0;
        ASSERT_EQ(_KorOsSpecReadDeviceLocations(nullptr, &count), KOR_SUCCESS);
    }

    std::string procDir() const { return dir() + "/proc/bus/pci"; }

    // The /proc functions in the order the directories yield them.
    std::vector<std::pair<uint8_t, uint8_t>> procOrder() const {
        std::vector<std::pair<uint8_t, uint8_t>> out;
        for (const auto& bus : fs::directory_iterator(procDir())) {
            const std::string b = bus.path().filename();
            if (!bus.is_directory() || b[0] == '.') {
                continue;
            }
            for (const auto& f : fs::directory_iterator(bus.path())) {
                const std::string name = f.path().filename();
                if (name[0] == '.') {
                    continue;
                }
                const uint32_t device = std::stoul(name.substr(0, 2), nullptr, 16);
                const uint32_t function = std::stoul(name.substr(3), nullptr, 16);
                out.push_back({(uint8_t)std::stoul(b, nullptr, 16), KorMakeDeviceFunction(device, function)});
            }
        }
        return out;
    }

    std::vector<uint32_t> hostConfig(const char* location, uint32_t dwords) {
        std::vector<uint32_t> v(dwords);
        EXPECT_TRUE(function(location).readConfig(0, v.data(), dwords * 4));
        return v;
    }
};

TEST_F(Pci, ListHoldsProcFunctionsInDirectoryOrderThenTheNativeOnes) {
    KOR_DEVICE_LOCATION list[16];
    memset(list, 0xEE, sizeof(list));
    uint16_t count = 16;
    ASSERT_EQ(_KorOsSpecReadDeviceLocations(list, &count), KOR_SUCCESS);
    ASSERT_EQ(count, 5);

    const auto order = procOrder();
    ASSERT_EQ(order.size(), 4u);
    for (size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i].Bus, order[i].first);
        EXPECT_EQ(list[i].DeviceFunction, order[i].second);
        EXPECT_EQ(list[i].Reserved0, 0);
        EXPECT_EQ(list[i].Segment, 0);
        EXPECT_EQ(list[i].Signature, 0u);
        EXPECT_EQ(list[i].BaseDriverId, KOR_BASE_DRIVER_ID_PROC_SCAN);
        EXPECT_EQ(list[i].Native, 0);
    }
    // 3b:00.0 comes again, now as the native driver's function.
    EXPECT_EQ(list[4].Bus, 0x3b);
    EXPECT_EQ(list[4].DeviceFunction, KorMakeDeviceFunction(0, 0));
    EXPECT_EQ(list[4].BaseDriverId, 0u);
    EXPECT_EQ(list[4].Native, 1);

    // The counting calls see the same five functions.
    uint16_t counted = 0;
    EXPECT_EQ(_KorOsSpecReadDeviceLocations(nullptr, &counted), KOR_SUCCESS);
    EXPECT_EQ(counted, 5);
    EXPECT_EQ(KorOsGetDeviceLocationsCount(), 5u);
    EXPECT_EQ(KorGetDeviceCount(), 5u);
    counted = 0;
    EXPECT_EQ(KorScanForDevices(nullptr, &counted), KOR_SUCCESS);
    EXPECT_EQ(counted, 5);
    EXPECT_EQ(KorScanForDevices(list, nullptr), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorOsSpecReadDeviceLocations(list, nullptr), KOR_INVALID_PARAMETER);
}

TEST_F(Pci, SmallCapacityKeepsTheProcEntriesAndDropsTheNativeOnes) {
    KOR_DEVICE_LOCATION list[3];
    uint16_t count = 3;
    ASSERT_EQ(_KorOsSpecReadDeviceLocations(list, &count), KOR_SUCCESS);
    ASSERT_EQ(count, 3);
    for (const auto& l : list) {
        EXPECT_EQ(l.Native, 0);
        EXPECT_EQ(l.BaseDriverId, KOR_BASE_DRIVER_ID_PROC_SCAN);
    }
    // Room for the /proc functions and the native one: all five.
    KOR_DEVICE_LOCATION five[5];
    count = 5;
    ASSERT_EQ(KorScanForDevices(five, &count), KOR_SUCCESS);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(five[4].Native, 1);
}

TEST_F(Pci, HiddenEntriesAndForeignNamesAreNeverTakenAsFunctions) {
    fs::create_directories(procDir() + "/.cache");
    std::ofstream(procDir() + "/.cache/00.0") << "x";
    std::ofstream(procDir() + "/3b/.00.2") << "x";
    std::ofstream(procDir() + "/3b/garbage") << "x";
    std::ofstream(procDir() + "/3b/40.0") << "x";  // device 0x40 does not exist
    fs::create_directories(procDir() + "/zz");
    std::ofstream(procDir() + "/zz/00.0") << "x";
    ASSERT_TRUE(fs::exists(procDir() + "/devices"));

    KOR_DEVICE_LOCATION list[16];
    uint16_t count = 16;
    ASSERT_EQ(_KorOsSpecReadDeviceLocationsFromProcBus(list, &count), KOR_SUCCESS);
    EXPECT_EQ(count, 4);
    for (uint16_t i = 0; i < count; ++i) {
        EXPECT_TRUE(list[i].Bus == 0x00 || list[i].Bus == 0x3b) << (int)list[i].Bus;
        EXPECT_LE(KorLocationFunction(list[i]), 1u);
    }
    count = 0;
    ASSERT_EQ(_KorOsSpecReadDeviceLocationsFromProcBus(nullptr, &count), KOR_SUCCESS);
    EXPECT_EQ(count, 4);
}

TEST_F(Pci, OneSourceFailingOnlyRemovesItsOwnEntries) {
    fs::remove_all(procDir());
    uint16_t count = 0;
    EXPECT_EQ(_KorOsSpecReadDeviceLocationsFromProcBus(nullptr, &count), 0xC86A8001u);
    EXPECT_EQ(count, 0);

    KOR_DEVICE_LOCATION list[8];
    count = 8;
    ASSERT_EQ(_KorOsSpecReadDeviceLocations(list, &count), KOR_SUCCESS);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(list[0].Native, 1);

    // Neither source: the base drivers' status comes back and nothing is listed.
    _KorOsSpecCloseBaseDriverInterfaces();
    for (uint32_t i = 0; i < KOR_BASE_DRIVER_COUNT; ++i) {
        _KorOsSpecGetBaseDriverInterfaces()[i].Handle = 0;
    }
    count = 8;
    EXPECT_NE(_KorOsSpecReadDeviceLocations(list, &count), KOR_SUCCESS);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(KorGetDeviceCount(), 0u);
}

TEST_F(Pci, ConfigurationReadsMatchTheHostByEveryPath) {
    // Native location: through the base driver; /proc location: through the file.
    const auto native = Location(0x3b, 0, 0, true, 0);
    const auto proc = Location(0x00, 0, 1, false, KOR_BASE_DRIVER_ID_PROC_SCAN);
    for (const auto& [location, name] : {std::pair{native, "0000:3b:00.0"}, std::pair{proc, "0000:00:00.1"}}) {
        SCOPED_TRACE(name);
        uint32_t dwords[64] = {};
        ASSERT_EQ(_KorFillPciConfigSpec(&location, dwords, 64), KOR_SUCCESS);
        const auto expected = hostConfig(name, 64);
        EXPECT_EQ(std::vector<uint32_t>(dwords, dwords + 64), expected);

        KOR_DEVICE device{};
        ASSERT_EQ(_KorOsSpecGetDeviceInformation(location, &device), KOR_SUCCESS);
        EXPECT_TRUE(KorIsKorDevice(&device));
        PCI_DEVICE header{};
        ASSERT_EQ(KorGetPciDeviceFromKorDevice(&device, &header), KOR_SUCCESS);
        EXPECT_EQ(header.VendorId, KOR_MAKER_VENDOR_ID);
        EXPECT_EQ(header.DeviceId, 0x1572);
        EXPECT_EQ(header.SubsystemId, expected[11] >> 16);
        EXPECT_EQ(header.BaseAddresses[0], expected[4]);
    }

    // Single dwords of a native location come from the dword asked for, not dword 0.
    const auto expected = hostConfig("0000:3b:00.0", 64);
    uint32_t value = 0;
    ASSERT_EQ(_KorOsSpecReadPciConfigDword(&native, 5, &value), KOR_SUCCESS);
    EXPECT_EQ(value, expected[5]);
    value = 0;
    ASSERT_EQ(KorOsReadPciConfigDword(native, 11, &value), KOR_SUCCESS);
    EXPECT_EQ(value, expected[11]);
    // The driver's data command reaches the extended space as well.
    ASSERT_EQ(KorOsReadPciConfigDword(native, 0x140 / 4, &value), KOR_SUCCESS);
    EXPECT_EQ(value, function("0000:3b:00.0").readConfig32(0x140));
    // A function no native driver owns has no single-dword path in driverless mode.
    EXPECT_EQ(_KorOsSpecReadPciConfigDword(&proc, 5, &value), 0xC86A2050u);
}

TEST_F(Pci, ProcLocationIsReadFromItsFileEvenWhenANativeDriverOwnsTheFunction) {
    // Mark the /proc copy of 3b:00.0, which the native driver also serves.
    const std::string file = procDir() + "/3b/00.0";
    {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        const uint32_t marker = 0x5A5A1234;
        f.seekp(0x2C);
        f.write(reinterpret_cast<const char*>(&marker), 4);
    }
    const auto viaProc = Location(0x3b, 0, 0, false, KOR_BASE_DRIVER_ID_PROC_SCAN);
    uint32_t dwords[16] = {};
    ASSERT_EQ(_KorFillPciConfigSpec(&viaProc, dwords, 16), KOR_SUCCESS);
    EXPECT_EQ(dwords[11], 0x5A5A1234u);

    const auto viaDriver = Location(0x3b, 0, 0, true, 0);
    ASSERT_EQ(_KorFillPciConfigSpec(&viaDriver, dwords, 16), KOR_SUCCESS);
    EXPECT_EQ(dwords[11], hostConfig("0000:3b:00.0", 16)[11]);
}

TEST_F(Pci, ConfigurationErrors) {
    const auto proc = Location(0x00, 0, 0, false, KOR_BASE_DRIVER_ID_PROC_SCAN);
    const auto native = Location(0x3b, 0, 0, true, 0);
    const auto absent = Location(0x77, 3, 0, false, KOR_BASE_DRIVER_ID_PROC_SCAN);
    uint32_t dwords[64] = {};

    EXPECT_EQ(_KorFillPciConfigSpec(nullptr, dwords, 4), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorFillPciConfigSpec(&proc, nullptr, 4), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorFillPciConfigSpec(&proc, dwords, 0), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorOsSpecReadPciDeviceFromSysFs(&native, dwords, 4), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorFillPciConfigSpec(&absent, dwords, 4), 0xC86A4002u);

    // A configuration file shorter than the read.
    fs::resize_file(procDir() + "/00/00.0", 16 * 4);
    EXPECT_EQ(_KorFillPciConfigSpec(&proc, dwords, 16), KOR_SUCCESS);
    EXPECT_EQ(_KorFillPciConfigSpec(&proc, dwords, 17), 0xC86A2014u);

    // A record without the signature.
    KOR_DEVICE device{};
    device.Location = proc;
    PCI_DEVICE header{};
    EXPECT_EQ(KorGetPciDeviceFromKorDevice(&device, &header), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorGetPciDeviceFromKorDevice(nullptr, &header), KOR_INVALID_PARAMETER);
    EXPECT_FALSE(KorIsKorDevice(nullptr));

    // Writes need the tool driver (the extended space's refusal is the access layer's).
    EXPECT_EQ(_KorOsSpecWritePciConfigDword(&native, 1, 0), 0xC86A4003u);
    EXPECT_EQ(KorOsWritePciConfigDword(native, 1, 0), 0xC86A4003u);
    EXPECT_EQ(_KorOsSpecWritePciConfigMasked(&native, 1, 0x3, 0), 0xC86A4003u);
    EXPECT_EQ(_KorOsSpecWritePciConfigDword(nullptr, 1, 0), KOR_INVALID_PARAMETER);
}

TEST(PciLocation, SignatureMarksAccessLayerLocations) {
    KOR_DEVICE_LOCATION l{};
    EXPECT_FALSE(KorIsKorDeviceLocation(nullptr));
    EXPECT_FALSE(KorIsKorDeviceLocation(&l));
    l.Signature = KOR_RECORD_SIGNATURE;
    EXPECT_TRUE(KorIsKorDeviceLocation(&l));
    KOR_DEVICE d{};
    d.Signature = KOR_RECORD_SIGNATURE - 1;
    EXPECT_FALSE(KorIsKorDevice(&d));
}

}  // namespace
