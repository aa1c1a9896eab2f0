// Adapters of an older driver package: the character device of their interface, register
// requests with the flash-window rule of this path, NVM records by ioctl, and refusals.
#include <gtest/gtest.h>

#include <cstring>

#include "kor_os_pci.h"
#include "test_tooldriver_fixture.h"

namespace {

using ostest::Location;

constexpr const char* kLegacy = "0000:86:00.0";
constexpr uintptr_t kBase = 0xE0000000;

nlohmann::json legacyHost() {
    nlohmann::json d = ostest::defaultHost();
    d["functions"].push_back({{"location", kLegacy},
                              {"family", "10g"},
                              {"device_id", "0x10fb"},
                              {"legacy_driver", "vosk"},
                              {"interface", "vmnic5"},
                              {"in_proc", true},
                              {"memories", {{"nvm", 8192}}}});
    return d;
}

class Legacy : public ostest::OsHost {
protected:
    void SetUp() override {
        OsHost::SetUp();
        MakeHost(legacyHost());
        ASSERT_EQ(KorInitializeOsEx(0x01000001), KOR_SUCCESS);
        location_ = Location(0x86, 0, 0, false, KOR_BASE_DRIVER_ID_PROC_SCAN);
        ztest::Place(&adapter_, location_, 0x10fb);
        adapter_.RegisterBase = kBase;
    }
    void TearDown() override {
        if (adapter_.OsContext != nullptr) {
            _KorReleaseAdapterOs(&adapter_);
        }
        OsHost::TearDown();
    }
    void Connect() { ASSERT_EQ(_KorInitializeAdapterOs(location_, &device_, &adapter_, 0), KOR_SUCCESS); }
    hostsim::Function& f() { return function(kLegacy); }

    KOR_DEVICE_LOCATION location_{};
    KorAdapter adapter_{};
    KOR_DEVICE device_{};
};

TEST_F(Legacy, TheInterfacesDeviceIsOpenedAndClosed) {
    Connect();
    EXPECT_GT(adapter_.ConnectionMarker, 1);  // a descriptor, not the native marker
    EXPECT_EQ(adapter_.ConnectionKind, KOR_CONNECTION_BASE_DRIVER);
    // The device record came from the function's /proc file.
    EXPECT_EQ(device_.DeviceId, 0x10fb);
    EXPECT_EQ(device_.VendorId, KOR_MAKER_VENDOR_ID);

    const int descriptor = adapter_.ConnectionMarker;
    EXPECT_EQ(_KorOsSpecDisconnectFromLegacyBaseDriver(&adapter_), KOR_SUCCESS);
    EXPECT_EQ(adapter_.ConnectionMarker, KOR_MARKER_NONE);
    // Closed for good: the old descriptor no longer reaches the driver.
    uint32_t value = 0;
    KorAdapter stale = adapter_;
    stale.ConnectionMarker = descriptor;
    ztest::Restamp(&stale);
    EXPECT_FALSE(_KorOsSpecAccessRegisterViaLegacyBaseDriver(&stale, kBase, 9, &value, 4));
    // A second disconnect, and one of an adapter that never connected, skip quietly.
    EXPECT_EQ(_KorOsSpecDisconnectFromLegacyBaseDriver(&adapter_), KOR_SUCCESS);
    KorAdapter never;
    ztest::Place(&never, location_, 0x10fb);
    EXPECT_EQ(_KorOsSpecDisconnectFromLegacyBaseDriver(&never), KOR_SUCCESS);
}

TEST_F(Legacy, RegistersAreReadAndWrittenThroughTheDevice) {
    Connect();
    ASSERT_TRUE(f().writeRegister(0x100, 0x01020304));
    EXPECT_EQ(_KorOsSpecReadRegisterViaLegacyBaseDriver(&adapter_, kBase + 0x100, 4), 0x01020304u);
    EXPECT_EQ(KorReadRegister32Ex(&adapter_, kBase + 0x100), 0x01020304u);
    EXPECT_TRUE(_KorOsSpecWriteRegisterViaLegacyBaseDriver(&adapter_, kBase + 0x104, 0xFEEDFACE, 4));
    uint32_t v = 0;
    ASSERT_TRUE(f().readRegister(0x104, &v));
    EXPECT_EQ(v, 0xFEEDFACEu);
    EXPECT_TRUE(KorWriteRegister8Ex(&adapter_, kBase + 0x100, 0x99));
    ASSERT_TRUE(f().readRegister(0x100, &v));
    EXPECT_EQ(v, 0x01020399u);
}

TEST_F(Legacy, NarrowAccessAtTheFlashWindowEndGoesToItsLastDwordUnshifted) {
    Connect();
    adapter_.FlashWindowAddress = kBase + 0x1000;
    adapter_.FlashWindowSize = 0x100;
    ASSERT_TRUE(f().writeRegister(0x10FC, 0xAABBCCDD));
    ASSERT_TRUE(f().writeRegister(0x1110, 0x00000042));
    struct Case {
        uintptr_t address;
        uint32_t width;
        uint32_t expected;
    };
    const Case cases[] = {
        {kBase + 0x10FE, 2, 0xAABBCCDD},  // W + S - 2: the last dword, not shifted
        {kBase + 0x10FD, 1, 0xAABBCCDD},
        {kBase + 0x10FC, 2, 0xAABBCCDD},  // fits: sent as it is
        {kBase + 0x1110, 2, 0x00000042},  // beyond the window: not redirected
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address - kBase);
        EXPECT_EQ(_KorOsSpecReadRegisterViaLegacyBaseDriver(&adapter_, c.address, c.width), c.expected);
    }
}

TEST_F(Legacy, NvmRecordsTravelByIoctl) {
    Connect();
    uint8_t pattern[64];
    for (uint32_t i = 0; i < sizeof(pattern); ++i) {
        pattern[i] = (uint8_t)(0xA0 + i);
    }
    ASSERT_TRUE(f().writeMemory("nvm", 0x200, pattern, sizeof(pattern)));
    uint8_t read[64] = {};
    ASSERT_EQ(_KorBaseDriverReadNvm(&adapter_, 0, 0x200, read, sizeof(read)), KOR_SUCCESS);
    EXPECT_EQ(memcmp(read, pattern, sizeof(read)), 0);

    // A failing driver answer maps to a status, the read default otherwise.
    f().update([](hostsim::FunctionDescription& d) { d.faults["nvm_errno"] = 5; });
    EXPECT_NE(_KorBaseDriverReadNvm(&adapter_, 0, 0x200, read, sizeof(read)), KOR_SUCCESS);
    EXPECT_EQ(_KorOsSpecLegacyNvmIoctl(-1, nullptr), -1);
}

TEST_F(Legacy, RequestsAreRefusedWithoutALegacyConnection) {
    EXPECT_EQ(_KorOsSpecReadRegisterViaLegacyBaseDriver(nullptr, kBase, 4), 0u);
    EXPECT_EQ(_KorOsSpecReadRegisterViaLegacyBaseDriver(&adapter_, kBase, 4), 0u);  // no descriptor
    EXPECT_FALSE(_KorOsSpecWriteRegisterViaLegacyBaseDriver(&adapter_, kBase, 1, 4));
    KorAdapter native = adapter_;
    native.Location.Native = 1;
    native.ConnectionMarker = 7;
    ztest::Restamp(&native);
    EXPECT_EQ(_KorOsSpecReadRegisterViaLegacyBaseDriver(&native, kBase, 4), 0u);
    EXPECT_FALSE(_KorOsSpecWriteRegisterViaLegacyBaseDriver(&native, kBase, 1, 4));

    KorAdapter invalid = adapter_;
    invalid.ValidStamp = 0;
    EXPECT_EQ(_KorOsSpecConnectToLegacyBaseDriver(&invalid), 0xC86A2001u);
    EXPECT_EQ(_KorOsSpecConnectToLegacyBaseDriver(nullptr), 0xC86A2001u);

    // A function the host's tools do not name has no device to open.
    KorAdapter unnamed;
    ztest::Place(&unnamed, Location(0x99, 0, 0, false, 6), 0x10fb);
    EXPECT_EQ(_KorOsSpecConnectToLegacyBaseDriver(&unnamed), 0xC86A8023u);
    EXPECT_EQ(unnamed.ConnectionMarker, KOR_MARKER_NONE);

    // An interface whose device node is missing.
    f().update([](hostsim::FunctionDescription& d) { d.legacyDriver = ""; });
    EXPECT_EQ(_KorOsSpecConnectToLegacyBaseDriver(&adapter_), 0xC86A8024u);
}

}  // namespace
