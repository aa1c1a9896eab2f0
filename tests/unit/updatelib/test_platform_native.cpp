// The native-driver test of the update library: an adapter opened through a native base
// driver is told apart from one reached another way, and an unreadable handle is logged.
#include <gtest/gtest.h>

#include <string>

#include "vosk_mac_types.h"
#include "host/host.h"
#include "kor_adapter.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "kor_pci.h"
#include "log/vem_log.h"
#include "platform/vem_platform.h"
#include "host_fixture.h"

namespace {

// Both functions described in SetUp carry this device id, so the module registered by the fixture
// claims both of them and the ids cannot tell the two adapters apart.
constexpr uint16_t kClaimedId = 0x1521;

// The && order matters: the ids are compared after the read has succeeded, and a failed read
// counts as not claimed.
bool Claims(KOR_DEVICE_LOCATION location) {
    KOR_DEVICE device = {};
    return KorGetDeviceInformation(location, &device) == KOR_SUCCESS && device.VendorId == KOR_MAKER_VENDOR_ID &&
           device.DeviceId == kClaimedId;
}
bool ClaimsIds(KOR_VENDOR_INFORMATION information) {
    return information.VendorId == KOR_MAKER_VENDOR_ID && information.DeviceId == kClaimedId;
}
KOR_STATUS MacType(KOR_DEVICE_LOCATION, KOR_MAC_TYPE* macType) {
    *macType = 34;
    return KOR_SUCCESS;
}
// Stores the same number that MacType reports, so the adapter agrees with the lookup made by
// location.
KOR_STATUS Initialize(KOR_DEVICE_LOCATION, KOR_DEVICE*, KOR_ADAPTER_HANDLE handle, uint32_t) {
    _KorGetAdapterFromHandle(handle)->MacType = 34;
    return KOR_SUCCESS;
}
bool Present() { return true; }
uint32_t InterfaceVersion() { return KorModuleInterfaceVersions[KOR_TREMIX_MODULE_ID]; }
// The entries are positional, so their order must follow the fields of KOR_MODULE_INTERFACE; the
// four null slots are routines this module does not supply.
const KOR_MODULE_INTERFACE kModule = {Claims,  ClaimsIds, MacType,          Initialize, nullptr,
                                      nullptr, Present,   InterfaceVersion, nullptr,    nullptr};

class NativeDriverTest : public lumora_test::SimulatedHostTest {
protected:
    // One function owned by the native base driver, one served by a legacy driver only.
    void SetUp() override {
        SimulatedHostTest::SetUp();
        const nlohmann::json description = {
            {"settings", {{"loaded_drivers", {"voskn"}}, {"driver_versions", {{"voskn", "1.14.2.0"}}}}},
            {"functions",
             {{{"location", "0000:18:00.0"},
               {"family", "gigabit"},
               {"device_id", "0x1521"},
               {"subsystem_id", "0x0001"},
               {"revision", "0x01"},
               {"mac_type", "67"},
               {"driver", "voskn"},
               {"interface", "vmnic0"}},
              {{"location", "0000:19:00.0"},
               {"family", "gigabit"},
               {"device_id", "0x1521"},
               {"subsystem_id", "0x0001"},
               {"revision", "0x01"},
               {"mac_type", "67"},
               {"legacy_driver", "vosk"},
               {"interface", "vmnic1"}}}}};
        // A fatal failure inside StartOs would not stop SetUp by itself; the macro returns here,
        // before the module table is replaced.
        ASSERT_NO_FATAL_FAILURE(StartOs(description));
        // The old table has to be fetched before the next line overwrites the registration, or
        // TearDown could not put it back.
        saved_ = _KorGetRegisteredModule(KOR_TREMIX_MODULE_ID);
        _KorRegisterModule(KOR_TREMIX_MODULE_ID, &kModule);
    }
    void TearDown() override {
        _KorRegisterModule(KOR_TREMIX_MODULE_ID, saved_);
        SimulatedHostTest::TearDown();
    }
    // Only the bus is set, so 0x18 means 0000:18:00.0 and 0x19 means 0000:19:00.0. A function
    // returning a value cannot use ASSERT, so callers check the handle for null.
    KOR_ADAPTER_HANDLE Open(uint8_t bus) {
        KOR_DEVICE_LOCATION location = {};
        location.Bus = bus;
        KOR_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(KorInitializeAdapter(location, nullptr, &handle, 0x68001020), KOR_SUCCESS);
        return handle;
    }

    const KOR_MODULE_INTERFACE* saved_ = nullptr;
};

TEST_F(NativeDriverTest, TellsNativeFromLegacyAdapters) {
    KOR_ADAPTER_HANDLE native = Open(0x18);
    KOR_ADAPTER_HANDLE legacy = Open(0x19);
    ASSERT_NE(native, nullptr);
    ASSERT_NE(legacy, nullptr);
    EXPECT_TRUE(_VemIsNativeBaseDriverDevice(native, nullptr));
    EXPECT_FALSE(_VemIsNativeBaseDriverDevice(legacy, nullptr));
    EXPECT_EQ(KorReleaseAdapter(native), KOR_SUCCESS);
    EXPECT_EQ(KorReleaseAdapter(legacy), KOR_SUCCESS);
}

TEST_F(NativeDriverTest, AnUnreadableLocationIsLoggedAndAnswersFalse) {
    const std::string path = tmp_.str() + "/run.log";
    VemSetLogPrefixes("", "Error:   ", "Warning: ", "");
    VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
    ASSERT_EQ(VemOpenLogFile(path.c_str()), 0u);
    // The address of a local int serves as a handle that is not null but was not obtained from
    // KorInitializeAdapter.
    int notAnAdapter = 0;
    EXPECT_FALSE(_VemIsNativeBaseDriverDevice(&notAnAdapter, nullptr));
    // The log is closed before it is read back, so that the text is complete in the file.
    EXPECT_EQ(VemCloseLogFile(), 0u);
    // The match is on a substring starting with the error prefix set above, so other lines in the
    // log do not disturb it.
    EXPECT_NE(lumora_test::readFile(path).find("Error:   KorGetAdapterLocation error [0xC86A2001]."), std::string::npos)
        << lumora_test::readFile(path);
}

}  // namespace
