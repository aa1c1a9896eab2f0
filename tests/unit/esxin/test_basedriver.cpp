// Management-interface connections to the native base drivers of a simulated host.
#include <gtest/gtest.h>

#include <cstring>

#include "kernel/base_driver.h"
#include "test_os_fixture.h"

namespace {

using ostest::Location;

// Checks the layer that talks to the host's native base drivers through a table of interfaces.
// Start creates the host and opens the connections. Reading the device lists then fills each table
// entry's devices, which the handle lookup and the configuration reads rely on, so tests of those
// call ReadLists after Start. An entry's position in the table is also the driver id reported in a
// location. The tests cover listing, lookup, configuration reads and version text, with the status
// given for each kind of failure.
class BaseDriver : public ostest::OsHost {
protected:
    void Start(const nlohmann::json& description = ostest::defaultHost()) {
        MakeHost(description);
        ASSERT_EQ(_KorOsSpecOpenBaseDriverInterfaces(), KOR_SUCCESS);
    }
    // Reads the device lists so that per-device handles can be found.
    void ReadLists() {
        uint16_t count = 0;
        // Passing no array asks only for the count, yet it still fills the device lists kept in
        // the table entries.
        ASSERT_EQ(_KorOsSpecReadDeviceLocationsFromBaseDrivers(nullptr, &count), KOR_SUCCESS);
    }
};

TEST_F(BaseDriver, OpeningTwiceOpensNothingNew) {
    Start();
    // The status says that no connection was added. The existing ones stay, as the name in entry 3
    // shows.
    EXPECT_EQ(_KorOsSpecOpenBaseDriverInterfaces(), 0xC86A2050u);
    EXPECT_STREQ(_KorOsSpecGetBaseDriverInterfaces()[3].Name, "vexan");
}

TEST_F(BaseDriver, NoDriverLoaded) {
    nlohmann::json d = ostest::defaultHost();
    // With no driver loaded there is nothing to connect to, and opening gives the same status as a
    // second open.
    d["settings"]["loaded_drivers"] = nlohmann::json::array();
    MakeHost(d);
    EXPECT_EQ(_KorOsSpecOpenBaseDriverInterfaces(), 0xC86A2050u);
    // Starts at 9 to show that the failed read sets it to 0 and does not leave it alone.
    uint16_t count = 9;
    EXPECT_EQ(_KorOsSpecReadDeviceLocationsFromBaseDrivers(nullptr, &count), 0xC86A4013u);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(_KorOsSpecReadDeviceLocationsFromBaseDrivers(nullptr, nullptr), KOR_INVALID_PARAMETER);
}

TEST_F(BaseDriver, DeviceListsInTableOrderWithTheirDriverIds) {
    Start();
    uint16_t count = 0;
    ASSERT_EQ(_KorOsSpecReadDeviceLocationsFromBaseDrivers(nullptr, &count), KOR_SUCCESS);
    EXPECT_EQ(count, 4);

    KOR_DEVICE_LOCATION list[4];
    // Filled with 0xEE so that a field the call does not write fails the checks below.
    memset(list, 0xEE, sizeof(list));
    // The count goes in as the array's capacity and comes back as the number of devices found.
    count = 4;
    ASSERT_EQ(_KorOsSpecReadDeviceLocationsFromBaseDrivers(list, &count), KOR_SUCCESS);
    ASSERT_EQ(count, 4);
    // selkn (0) owns 5e:00.0, voskn (1) 18:00.0, parvoxn (2) 3b:00.0, vexan (3) af:00.0.
    const uint8_t buses[4] = {0x5e, 0x18, 0x3b, 0xaf};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(list[i].Bus, buses[i]);
        EXPECT_EQ(list[i].DeviceFunction, 0);
        // The order follows the driver table and not the bus number, so bus 0x5e comes before
        // 0x18.
        EXPECT_EQ(list[i].BaseDriverId, i);
        EXPECT_EQ(list[i].Native, 1);
    }

    // A short array gets what fits, the full count and "Not enough space".
    KOR_DEVICE_LOCATION small[2] = {};
    count = 2;
    EXPECT_EQ(_KorOsSpecReadDeviceLocationsFromBaseDrivers(small, &count), 0xC86A0002u);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(small[0].Bus, 0x5e);
    EXPECT_EQ(small[1].Bus, 0x18);
}

TEST_F(BaseDriver, HandleLookupComparesBusDeviceFunctionAndLaterEntriesWin) {
    Start();
    ReadLists();
    KOR_BASE_DRIVER_INTERFACE* entry = nullptr;
    uint64_t handle = 0;
    KOR_DEVICE_LOCATION l = Location(0x3b, 0, 0, true, 2);
    l.Segment = 7;  // not compared
    ASSERT_EQ(_KorOsSpecFindNativeBaseDriverDeviceHandle(l, &entry, &handle), KOR_SUCCESS);
    EXPECT_EQ(handle, hostsim::kernel::BaseDriverDeviceHandle(*hostsim::PciLocation::parse("0000:3b:00.0")));
    EXPECT_EQ(entry, &_KorOsSpecGetBaseDriverInterfaces()[2]);

    // Function 1 of the same device is not in any list, so the lookup fails. The entry pointer may
    // be null, but the handle pointer may not.
    EXPECT_EQ(_KorOsSpecFindNativeBaseDriverDeviceHandle(Location(0x3b, 0, 1, true, 2), nullptr, &handle), 0xC86A2050u);
    EXPECT_EQ(_KorOsSpecFindNativeBaseDriverDeviceHandle(l, nullptr, nullptr), KOR_INVALID_PARAMETER);

    // vexan (entry 3) also claiming 3b:00.0 wins over parvoxn (entry 2).
    KOR_BASE_DRIVER_INTERFACE& vexan = _KorOsSpecGetBaseDriverInterfaces()[3];
    // The entry is added by hand behind vexan's own device: bus 0x3b, device and function 0,
    // handle 0x1234.
    vexan.Devices[vexan.DeviceCount] = {0x3b, 0, 0x1234};
    vexan.DeviceCount++;
    ASSERT_EQ(_KorOsSpecFindNativeBaseDriverDeviceHandle(l, &entry, &handle), KOR_SUCCESS);
    EXPECT_EQ(handle, 0x1234u);
    // The location still names driver 2, so the lookup goes through all entries and does not trust
    // that id.
    EXPECT_EQ(entry, &vexan);
}

TEST_F(BaseDriver, ConfigurationReadsReturnTheHostsDwords) {
    Start();
    ReadLists();
    const KOR_DEVICE_LOCATION l = Location(0x5e, 0, 0, true, 0);
    hostsim::Function& f = function("0000:5e:00.0");

    uint32_t header[16] = {};
    ASSERT_EQ(_KorOsSpecReadPciDeviceFromBaseDriver(&l, header, 16), KOR_SUCCESS);
    // Dword 0 holds the device id in its upper 16 bits and the vendor id in the lower.
    EXPECT_EQ(header[0], (0x1572u << 16) | KOR_MAKER_VENDOR_ID);
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(header[i], f.readConfig32(4 * i)) << "dword " << i;
    }

    // Dword 5 lands at index 5; the rest of the array is untouched.
    uint32_t config[64];
    memset(config, 0xAB, sizeof(config));
    // The range is given in dwords with the end left out: 5 to 6 reads one dword, at byte 4 * 5 =
    // 20.
    ASSERT_EQ(_KorOsSpecReadPciConfigFromNativeBaseDriver(&l, 5, 6, config), KOR_SUCCESS);
    EXPECT_EQ(config[5], f.readConfig32(20));
    EXPECT_EQ(config[4], 0xABABABABu);
    EXPECT_EQ(config[6], 0xABABABABu);
    // An empty range succeeds and writes nothing; out-of-range indexes are refused.
    EXPECT_EQ(_KorOsSpecReadPciConfigFromNativeBaseDriver(&l, 3, 3, config), KOR_SUCCESS);
    EXPECT_EQ(config[3], 0xABABABABu);
    // Configuration space here is 64 dwords, so an end of 65 is too far. A start of 64 is refused
    // even though 64 to 64 is empty, unlike 3 to 3.
    EXPECT_EQ(_KorOsSpecReadPciConfigFromNativeBaseDriver(&l, 0, 65, config), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorOsSpecReadPciConfigFromNativeBaseDriver(&l, 64, 64, config), KOR_INVALID_PARAMETER);

    uint32_t data[24] = {};
    // This call takes a byte offset and a number of dwords, and fills the array from index 0:
    // offset 8 with 2 dwords gives bytes 8 and 12.
    ASSERT_EQ(_KorOsSpecReadPciDataFromNativeBaseDriver(&l, 8, 2, data), KOR_SUCCESS);
    EXPECT_EQ(data[0], f.readConfig32(8));
    EXPECT_EQ(data[1], f.readConfig32(12));
    EXPECT_EQ(_KorOsSpecReadPciDataFromNativeBaseDriver(&l, 0, 25, data), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorOsSpecReadPciDataFromNativeBaseDriver(&l, 0, 1, nullptr), KOR_INVALID_PARAMETER);
}

TEST_F(BaseDriver, ConfigurationReadFailures) {
    Start();
    ReadLists();
    uint32_t buffer[16];
    // The same device marked as not native is refused with its own status, before any question of
    // a handle.
    const KOR_DEVICE_LOCATION legacy = Location(0x5e, 0, 0, false, 6);
    EXPECT_EQ(_KorOsSpecReadPciDeviceFromBaseDriver(&legacy, buffer, 16), 0xC86A0003u);
    EXPECT_EQ(_KorOsSpecReadPciDeviceFromBaseDriver(&legacy, nullptr, 16), KOR_INVALID_PARAMETER);
    // No driver lists bus 0x77, so the read fails with the status of the handle lookup.
    const KOR_DEVICE_LOCATION unknown = Location(0x77, 0, 0, true, 0);
    EXPECT_EQ(_KorOsSpecReadPciDeviceFromBaseDriver(&unknown, buffer, 16), 0xC86A2050u);

    // A callback that is not delivered.
    host().updateSettings([](hostsim::HostSettings& s) { s.faults["fail_callback"] = 17; });
    const KOR_DEVICE_LOCATION l = Location(0x5e, 0, 0, true, 0);
    EXPECT_EQ(_KorOsSpecReadPciDeviceFromBaseDriver(&l, buffer, 16), 0xC86A2017u);
}

TEST_F(BaseDriver, DriverInformationIsTheDriversVersionBounded) {
    Start();
    KOR_BASE_DRIVER_INTERFACE* selkn = _KorOsSpecFindBaseDriverInterface("selkn");
    ASSERT_NE(selkn, nullptr);
    char version[64];
    ASSERT_EQ(_KorOsSpecInvokeBaseDriverInfoMethod(selkn, version, sizeof(version)), KOR_SUCCESS);
    EXPECT_STREQ(version, "2.6.5.0-1OEM.800.1.0.20613240");

    char shortBuffer[6];
    // Six bytes hold five characters and the terminator. The text is cut to "2.6.5" and the status
    // reports the lack of space.
    EXPECT_EQ(_KorOsSpecInvokeBaseDriverInfoMethod(selkn, shortBuffer, sizeof(shortBuffer)), 0xC86A0002u);
    EXPECT_STREQ(shortBuffer, "2.6.5");

    EXPECT_EQ(_KorOsSpecInvokeBaseDriverInfoMethod(nullptr, version, 64), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorOsSpecInvokeBaseDriverInfoMethod(selkn, nullptr, 64), KOR_INVALID_PARAMETER);
    // A size of 0 leaves no room even for the terminator.
    EXPECT_EQ(_KorOsSpecInvokeBaseDriverInfoMethod(selkn, version, 0), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorOsSpecInvokeBaseDriverInfoMethod(&_KorOsSpecGetBaseDriverInterfaces()[5], version, 64), 0xC86A8024u);

    // A driver without a version text.
    host().updateSettings([](hostsim::HostSettings& s) { s.driverVersions.erase("selkn"); });
    EXPECT_EQ(_KorOsSpecInvokeBaseDriverInfoMethod(selkn, version, sizeof(version)), 0xC86A2017u);
}

}  // namespace
