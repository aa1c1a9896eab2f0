// Base-driver names and versions on simulated hosts.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "test_os_fixture.h"

namespace {

using ostest::Location;

class DriverNames : public ostest::OsHost {
protected:
    void SetUp() override {
        OsHost::SetUp();
        nlohmann::json d = ostest::defaultHost();
        d["functions"].push_back({{"location", "0000:81:00.1"},
                                  {"family", "gigabit"},
                                  {"device_id", "0x1531"},
                                  {"legacy_driver", "vosk"},
                                  {"interface", "vmnic7"},
                                  {"in_proc", true}});
        d["settings"]["driver_versions"]["net-vosk"] = "0.9.8-2";
        MakeHost(d);
        ASSERT_EQ(KorInitializeOsEx(0x01000001), KOR_SUCCESS);
        uint16_t count = 0;
        ASSERT_EQ(_KorOsSpecReadDeviceLocationsFromBaseDrivers(nullptr, &count), KOR_SUCCESS);
    }
    void SetHostFault(const char* knob, int64_t value) {
        host().updateSettings([&](hostsim::HostSettings& s) { s.faults[knob] = value; });
    }
    // Removes every package XML of a driver.
    void RemoveXml(const std::string& driver) {
        for (const auto& e : std::filesystem::directory_iterator(dir() + "/var/db/esximg/vibs")) {
            if (e.path().filename().string().rfind(driver + "-", 0) == 0) {
                std::filesystem::remove(e.path());
            }
        }
    }
};

TEST_F(DriverNames, NamesMapToThePublicIds) {
    struct Case {
        const char* name;
        uint32_t id;
    };
    const Case cases[] = {{"voskn", 0}, {"parvoxn", 1},  {"parvoxn_ens", 2}, {"selkn", 3},    {"selkn_ens", 4},
                          {"vexan", 5}, {"net-vosk", 7}, {"net-parvox", 8},  {"net-selk", 9}, {"net-vexa", 10}};
    for (const Case& c : cases) {
        uint32_t id = 99;
        EXPECT_EQ(_KorBaseDriverNameToId(c.name, &id), KOR_SUCCESS) << c.name;
        EXPECT_EQ(id, c.id) << c.name;
    }
    uint32_t id = 0;
    EXPECT_EQ(_KorBaseDriverNameToId("parvoxn-ens", &id), 0xC86A2050u);
    EXPECT_EQ(_KorBaseDriverNameToId(nullptr, &id), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorBaseDriverNameToId("selkn", nullptr), KOR_INVALID_PARAMETER);
}

TEST_F(DriverNames, DriverNameFromTheNicListWithTheLegacyPrefix) {
    char name[32];
    ASSERT_EQ(_KorOsSpecFindBaseDriverName(Location(0x5e, 0, 0, true, 0), name, sizeof(name)), KOR_SUCCESS);
    EXPECT_STREQ(name, "selkn");
    ASSERT_EQ(_KorOsSpecFindBaseDriverName(Location(0x81, 0, 1, false, 6), name, sizeof(name)), KOR_SUCCESS);
    EXPECT_STREQ(name, "net-vosk");
    const KOR_DEVICE_LOCATION owned = Location(0x3b, 0, 0, true, 2);
    EXPECT_TRUE(_KorIsBaseDriverAvailable(&owned));

    // A short buffer gets the name cut.
    char small[5];
    EXPECT_EQ(_KorOsSpecFindBaseDriverName(Location(0x3b, 0, 0, true, 2), small, sizeof(small)), 0xC86A0002u);
    EXPECT_STREQ(small, "parv");
    EXPECT_EQ(_KorOsSpecFindBaseDriverName(Location(0x3b, 0, 0, true, 2), nullptr, 5), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorOsSpecFindBaseDriverName(Location(0x3b, 0, 0, true, 2), small, 0), KOR_INVALID_PARAMETER);
}

TEST_F(DriverNames, WithoutTheNicListTheDriverIdNamesTheDriver) {
    SetHostFault("esxcli_fail", 1);
    char name[32];
    ASSERT_EQ(_KorOsSpecFindBaseDriverName(Location(0x5e, 0, 0, true, 4), name, sizeof(name)), KOR_SUCCESS);
    EXPECT_STREQ(name, "parvoxn_ens");
    EXPECT_NE(_KorOsSpecFindBaseDriverName(Location(0x5e, 0, 0, false, 6), name, sizeof(name)), KOR_SUCCESS);
    const KOR_DEVICE_LOCATION scanned = Location(0x5e, 0, 0, false, 6);
    EXPECT_FALSE(_KorIsBaseDriverAvailable(&scanned));
    EXPECT_FALSE(_KorIsBaseDriverAvailable(nullptr));
}

TEST_F(DriverNames, VersionByIdFromThePackageElseFromTheDriver) {
    char version[64];
    ASSERT_EQ(KorGetBaseDriverVersionById(0, version, sizeof(version)), KOR_SUCCESS);
    EXPECT_STREQ(version, "1.14.2.0-1OEM.800.1.0.20613240");
    ASSERT_EQ(KorGetBaseDriverVersionById(7, version, sizeof(version)), KOR_SUCCESS);
    EXPECT_STREQ(version, "0.9.8-2");

    // Without its package the native driver answers itself; an older package has no driver
    // to ask.
    RemoveXml("selkn");
    ASSERT_EQ(KorGetBaseDriverVersionById(3, version, sizeof(version)), KOR_SUCCESS);
    EXPECT_STREQ(version, "2.6.5.0-1OEM.800.1.0.20613240");
    EXPECT_EQ(KorGetBaseDriverVersionById(9, version, sizeof(version)), KOR_INVALID_PARAMETER);
    // A driver that is neither packaged nor loaded.
    EXPECT_EQ(KorGetBaseDriverVersionById(4, version, sizeof(version)), 0xC86A8024u);
    for (uint32_t id : {6u, 11u, 0xFFFFFFFFu}) {
        EXPECT_EQ(KorGetBaseDriverVersionById(id, version, sizeof(version)), KOR_INVALID_PARAMETER) << id;
    }
}

TEST_F(DriverNames, PackageXmlIsReadOnlyInItsHeadAndBounded) {
    RemoveXml("voskn");
    const std::string file = dir() + "/var/db/esximg/vibs/voskn-0099.xml";
    auto write = [&](const std::string& text) { std::ofstream(file, std::ios::trunc) << text; };
    char version[64];
    write(std::string(1000, ' ') + "<version>9.9</version>");
    EXPECT_EQ(_KorOsSpecGetBaseDriverVersionFromSysFs("voskn", version, sizeof(version)), 0xC86A2050u);
    write("<vib><version>1.2.3");
    EXPECT_EQ(_KorOsSpecGetBaseDriverVersionFromSysFs("voskn", version, sizeof(version)), 0xC86A2050u);
    write("<vib><version>" + std::string(200, '7') + "</version></vib>");
    EXPECT_EQ(_KorOsSpecGetBaseDriverVersionFromSysFs("voskn", version, sizeof(version)), KOR_SUCCESS);
    EXPECT_EQ(strlen(version), sizeof(version) - 1);
    write("<vib><version>4.5.6</version></vib>");
    ASSERT_EQ(_KorOsSpecGetBaseDriverVersionFromSysFs("voskn", version, sizeof(version)), KOR_SUCCESS);
    EXPECT_STREQ(version, "4.5.6");

    EXPECT_EQ(_KorOsSpecGetBaseDriverVersionFromSysFs("nosuch", version, sizeof(version)), 0xC86A2050u);
    EXPECT_EQ(_KorOsSpecGetBaseDriverVersionFromSysFs("", version, sizeof(version)), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorOsSpecGetBaseDriverVersionFromSysFs("v*; reboot", version, sizeof(version)), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorOsSpecGetBaseDriverVersionFromSysFs("voskn", version, 0), KOR_INVALID_PARAMETER);
}

TEST_F(DriverNames, VersionByLocation) {
    char version[64];
    const KOR_DEVICE_LOCATION native = Location(0xaf, 0, 0, true, 3);
    ASSERT_EQ(KorGetBaseDriverVersionByLocation(&native, version, sizeof(version)), KOR_SUCCESS);
    EXPECT_STREQ(version, "1.15.4.0-1OEM.800.1.0.20613240");
    const KOR_DEVICE_LOCATION legacy = Location(0x81, 0, 1, false, 6);
    ASSERT_EQ(KorGetBaseDriverVersionByLocation(&legacy, version, sizeof(version)), KOR_SUCCESS);
    EXPECT_STREQ(version, "0.9.8-2");

    // When the driver's own answer fails, the package list is asked.
    host().updateSettings([](hostsim::HostSettings& s) { s.faults["fail_callback"] = 17; });
    ASSERT_EQ(KorGetBaseDriverVersionByLocation(&native, version, sizeof(version)), KOR_SUCCESS);
    EXPECT_STREQ(version, "1.15.4.0-1OEM.800.1.0.20613240");

    const KOR_DEVICE_LOCATION zero = Location(0, 0, 0, true, 0);
    EXPECT_EQ(KorGetNativeBaseDriverVersionByLocation(&zero, version, sizeof(version)), 0xC86A4002u);
    EXPECT_EQ(KorGetBaseDriverVersionByLocation(nullptr, version, sizeof(version)), KOR_INVALID_PARAMETER);
    EXPECT_EQ(KorGetBaseDriverVersionByLocation(&native, version, 0), KOR_INVALID_PARAMETER);
}

TEST_F(DriverNames, VersionOfAnAdapter) {
    KorAdapter adapter = ostest::Adapter(Location(0x5e, 0, 0, true, 0), 0x1572);
    adapter.ValidStamp = _KorGetAdapterStamp(&adapter);
    KOR_DEVICE device{};
    ASSERT_EQ(_KorInitializeAdapterOs(adapter.Location, &device, &adapter, 0x68001020), KOR_SUCCESS);
    char version[64];
    ASSERT_EQ(KorGetBaseDriverVersion(&adapter, version, sizeof(version)), KOR_SUCCESS);
    EXPECT_STREQ(version, "2.6.5.0-1OEM.800.1.0.20613240");
    EXPECT_EQ(KorGetBaseDriverVersion(&adapter, nullptr, 64), KOR_INVALID_PARAMETER);
    ASSERT_EQ(_KorReleaseAdapterOs(&adapter), KOR_SUCCESS);
    EXPECT_EQ(KorGetBaseDriverVersion(&adapter, version, sizeof(version)), 0xC86A2001u);
    adapter.ValidStamp = 0;
    EXPECT_EQ(KorGetBaseDriverVersion(&adapter, version, sizeof(version)), 0xC86A2001u);
    EXPECT_EQ(KorGetBaseDriverCapabilities(adapter.Location, version, 16, 0, 0), 0xC86A0003u);
}

}  // namespace
