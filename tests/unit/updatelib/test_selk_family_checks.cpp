// The 40-gigabit family's checks and device queries: base-driver versions compared as whole
// numbers, minimum security revisions and their masks, reset support, the firmware API, NPAR,
// PHY sharing and PHY register reads.
#include <string>

#include "families/selk/vem_selk_family.h"
#include "log/vem_log.h"
#include "modules/vem_phy_nvm.h"
#include "messages/vem_messages.h"
#include "test_selk_family_fixture.h"

namespace selk_checks_test {

using selkfamily::adapter;
using selkfamily::SelkFamilyTest;

class SelkChecks : public SelkFamilyTest {};

struct DriverCase {
    const char* driver;
    const char* minimum;
    VEM_STATUS status;
    const char* warning;  // the tool-log line, or NULL
};
TEST_F(SelkChecks, BaseDriverVersionAgainstTheMinimum) {
    const DriverCase cases[] = {
        {"1.3.20.9", "1.3.21", VEM_BASE_DRIVER_ERROR,
         "Unsupported base driver version 1.3.20.9 (min required 1.3.21.0)."},
        {"1.2.99", "1.3.21", VEM_BASE_DRIVER_ERROR, "Unsupported base driver version 1.2.99 (min required 1.3.21)."},
        {"2.0.6", "2.0.6", 0, nullptr},
        {"2.0.6.1", "2.0.6", 0, nullptr},
        {"1.3.21", "1.3.21", 0, nullptr},
        // Whole numbers: newer drivers are newer, even past 255.
        {"1.259.0", "1.3.21", 0, nullptr},
        {"1.3.277", "1.3.21", 0, nullptr},
        {"1.3.256", "1.3.257", VEM_BASE_DRIVER_ERROR, "(min required 1.3.257)"},
        // Texts that are no version.
        {"1.3", "1.3.21", VEM_BASE_DRIVER_ERROR, nullptr},
        {"1.-3.21", "1.3.21", VEM_BASE_DRIVER_ERROR, nullptr},
        {"-1.3.21", "1.3.21", VEM_BASE_DRIVER_ERROR, nullptr},
        {"1.3.21.0.1", "1.3.21", VEM_BASE_DRIVER_ERROR, nullptr},
        {"1.3.x", "1.3.21", VEM_BASE_DRIVER_ERROR, nullptr},
        {"1..21", "1.3.21", VEM_BASE_DRIVER_ERROR, nullptr},
        {"1.3.99999999999", "1.3.21", VEM_BASE_DRIVER_ERROR, nullptr},
        {"", "1.3.21", VEM_BASE_DRIVER_ERROR, nullptr},
    };
    for (const DriverCase& c : cases) {
        EXPECT_EQ(_VemSelkCheckBaseDriverVersionText(c.driver, c.minimum), c.status) << c.driver;
        const std::string log = Log();
        if (c.warning != nullptr) {
            EXPECT_NE(log.find(c.warning), std::string::npos) << c.driver << ": " << log;
        } else {
            EXPECT_EQ(log.find("Unsupported base driver version"), std::string::npos) << c.driver << ": " << log;
        }
    }
    EXPECT_STREQ(_VemSelkMinimumBaseDriverVersion(0x50001), "1.3.21");
    EXPECT_STREQ(_VemSelkMinimumBaseDriverVersion(0x50003), "2.0.6");
    EXPECT_EQ(_VemSelkMinimumBaseDriverVersion(0x50002), nullptr);
}

TEST_F(SelkChecks, MinimumSecurityRevisionWords) {
    adapter().words = {{0x60, 0x0001}, {0x61, 0x0002}, {0x62, 0x0033}, {0x63, 0x0044},
                       {0x66, 0x00AA}, {0x67, 0x00BB}, {0x6E, 0x0005}, {0x6F, 0x0000}};
    ASSERT_NO_FATAL_FAILURE(Open());
    const struct {
        uint32_t module;
        VEM_STATUS status;
        uint32_t revision;
    } cases[] = {
        {1, 0, 0x00020001},
        {2, 0, 0x00440033},
        {8, 0, 0x00440033},
        {21, 0, 0x00BB00AA},
        {19, 0, 0x00000005},
        {3, VEM_STATUS_NOT_AVAILABLE, 0},
        {0, VEM_STATUS_NOT_AVAILABLE, 0},
        {22, VEM_STATUS_NOT_AVAILABLE, 0},
    };
    for (const auto& c : cases) {
        uint8_t present = 0;
        uint32_t revision = 0xDEADBEEF;
        EXPECT_EQ(_VemSelkReadMinSrev(device_, c.module, &present, &revision), c.status) << c.module;
        EXPECT_EQ(present, c.status == 0 ? 1u : 0u) << c.module;
        EXPECT_EQ(revision, c.status == 0 ? c.revision : 0xDEADBEEF) << c.module;
    }
}

TEST_F(SelkChecks, ExtendedSecurityMasks) {
    for (uint32_t module = 0; module < 64; ++module) {
        const bool selk = module == 1 || module == 2 || module == 7 || module == 21;
        EXPECT_EQ(_VemSelkGetMaskForExtendedSecurityModule(nullptr, module), selk ? 1ull << module : 0) << module;
    }
    const struct {
        uint32_t module;
        bool known;
        uint16_t major;
        uint16_t minor;
        uint64_t mask;
    } cases[] = {
        {7, false, 0, 0, 1ull << 7},
        {8, false, 0, 0, 1ull << 8},
        {21, false, 0, 0, 1ull << 21},
        {17, true, 1, 11, 0},
        {17, true, 1, 12, 1ull << 17},
        {16, true, 2, 0, 1ull << 16},
        {19, false, 9, 9, 0},
        {1, true, 9, 9, 0},
        {2, true, 9, 9, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_VemQrnExtendedSecurityMask(c.module, c.known, c.major, c.minor), c.mask) << c.module;
    }
    // Through the adapter's firmware version text.
    adapter().firmwareVersion = "FW:5.1 API:1.11 ";
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(_VemQrnGetMaskForExtendedSecurityModule(device_, 17), 0u);
    adapter().firmwareVersion = "FW:5.1 API:1.12 ";
    EXPECT_EQ(_VemQrnGetMaskForExtendedSecurityModule(device_, 17), 1ull << 17);
    adapter().firmwareAnswer = 0xC86A2000;
    EXPECT_EQ(_VemQrnGetMaskForExtendedSecurityModule(device_, 17), 0u);
}

TEST_F(SelkChecks, FirmwareApiText) {
    uint16_t major = 0;
    uint16_t minor = 0;
    EXPECT_TRUE(_VemSelkParseFirmwareApi("FW:4.40 API:1.9 DBG", &major, &minor));
    EXPECT_EQ(major, 1u);
    EXPECT_EQ(minor, 9u);
    EXPECT_FALSE(_VemSelkParseFirmwareApi("4.40 1.9", &major, &minor));
    EXPECT_FALSE(_VemSelkParseFirmwareApi(nullptr, &major, &minor));
    const struct {
        const char* text;
        VEM_STATUS possible;
    } cases[] = {{"FW:4.40 API:1.9 ", 1},
                 {"FW:4.40 API:1.8 ", 0},
                 {"FW:4.40 API:0.15 ", 0},
                 {"FW:4.40 API:2.0 ", 1},
                 {"garbage", 0}};
    ASSERT_NO_FATAL_FAILURE(Open());
    for (const auto& c : cases) {
        adapter().firmwareVersion = c.text;
        EXPECT_EQ(_VemSelkCheckPhyAccessPossibility(device_), c.possible) << c.text;
    }
}

TEST_F(SelkChecks, ResetSupportByKindAndDeviceId) {
    const struct {
        uint16_t deviceId;
        uint32_t kinds;
        bool supported;
    } cases[] = {
        {0x1572, 0x1, false}, {0x1589, 0x1, true},  {0x1586, 0x1, true},   {0x37D3, 0x1, true},
        {0x1572, 0x2, false}, {0x1589, 0x11, true}, {0x1572, 0x12, false}, {0x1572, 0x22, true},
        {0x1572, 0x4, true},  {0x1572, 0x8, true},  {0x1572, 0x10, false}, {0x1572, 0, false},
    };
    ASSERT_NO_FATAL_FAILURE(Open());
    for (const auto& c : cases) {
        function()->Node->Device.DeviceId = c.deviceId;
        EXPECT_EQ(_VemSelkIsResetSupported(function(), c.kinds), c.supported)
            << std::hex << c.deviceId << " " << c.kinds;
    }
    EXPECT_FALSE(_VemSelkIsResetSupported(nullptr, 0x8));
}

TEST_F(SelkChecks, RollbackRequiredReset) {
    ASSERT_NO_FATAL_FAILURE(Open(0x1589));
    device_->KfoFunctions.VemFuncIsResetSupported = _VemSelkIsResetSupported;
    uint32_t kinds = 0xFF;
    ASSERT_EQ(_VemSelkGetRollbackRequiredReset(device_, &kinds), 0u);
    EXPECT_EQ(kinds, 0x1u) << "only the PHY reset of this device";
    device_->NvmModule.ModuleState = {VEM_MODULE_DONE, 0, 0};
    ASSERT_EQ(_VemSelkGetRollbackRequiredReset(device_, &kinds), 0u);
    EXPECT_EQ(kinds, 0x9u);
    device_->NvmModule.ModuleState = {VEM_MODULE_DONE, 0, 6};
    function()->Node->Device.DeviceId = 0x1572;
    ASSERT_EQ(_VemSelkGetRollbackRequiredReset(device_, &kinds), 0u);
    EXPECT_EQ(kinds, 0u) << "a failed NVM write needs no reboot";
    EXPECT_EQ(_VemSelkGetRollbackRequiredReset(device_, nullptr), VEM_STATUS_BAD_PARAMETER);
}

// NPAR: the word at pointer 0x48 + 4 (pointer 0x0900 here), MAC type 0x50001 only.
TEST_F(SelkChecks, NParStatus) {
    const struct {
        KOR_MAC_TYPE macType;
        uint16_t word;
        uint32_t status;
    } cases[] = {
        {0x50001, 0x0044, 2}, {0x50001, 0x0004, 1}, {0x50001, 0x0040, 0}, {0x50001, 0x0000, 0}, {0x50003, 0x0044, 0},
    };
    ASSERT_NO_FATAL_FAILURE(Open());
    for (const auto& c : cases) {
        _KorGetAdapterFromHandle(handle())->MacType = c.macType;
        adapter().words = {{0x48, 0x0900}, {0x904, c.word}, {0x2B, 0x4001}};
        uint32_t npar = 9;
        ASSERT_EQ(_VemSelkReadNParStatus(function(), &npar), 0u);
        EXPECT_EQ(npar, c.status) << std::hex << c.word;
        bool enabled = false;
        ASSERT_EQ(_VemSelkGetNParStatus(function(), &enabled), 0u);
        EXPECT_EQ(enabled, c.status == 2) << "only status 2 changes the function numbers";
    }
    function()->State |= VEM_STATE_NOT_INITIALIZED;
    adapter().words[0x904] = 0x44;
    uint32_t npar = 9;
    ASSERT_EQ(_VemSelkReadNParStatus(function(), &npar), 0u);
    EXPECT_EQ(npar, 0u) << "a function skipped at initialisation";
}

uint32_t TwoPhys(VEM_FUNCTION*) { return 2; }
uint32_t OnePhy(VEM_FUNCTION*) { return 1; }
TEST_F(SelkChecks, SamePhyOfOddFunctions) {
    ASSERT_NO_FATAL_FAILURE(Open());
    device_->KfoFunctions.VemFuncCheckNumberOfPhys = TwoPhys;
    BRUN_ADAPTER_NODE previousNode = node_;
    VEM_FUNCTION previous = *function();
    previous.Node = &previousNode;
    const struct {
        uint8_t function;
        uint8_t previousFunction;
        uint16_t previousId;
        bool needsNew;
    } cases[] = {
        {3, 2, 0x1572, false},
        {2, 1, 0x1572, true},
        {3, 2, 0x1583, true},
    };
    for (const auto& c : cases) {
        node_.Location.DeviceFunction = c.function;
        previousNode.Location.DeviceFunction = c.previousFunction;
        previousNode.Device.DeviceId = c.previousId;
        bool needsNew = !c.needsNew;
        ASSERT_EQ(_VemSelkIsSamePhy(function(), &previous, &needsNew), 0u);
        EXPECT_EQ(needsNew, c.needsNew) << (int)c.function << " after " << (int)c.previousFunction;
    }
    device_->KfoFunctions.VemFuncCheckNumberOfPhys = OnePhy;
    node_.Location.DeviceFunction = 2;
    bool needsNew = true;
    ASSERT_EQ(_VemSelkIsSamePhy(function(), &previous, &needsNew), 0u);
    EXPECT_FALSE(needsNew) << "one PHY image for the adapter";
    EXPECT_EQ(_VemSelkIsSamePhy(function(), nullptr, &needsNew), VEM_STATUS_BAD_PARAMETER);
}

// A PHY of type 0 is read until two reads agree; each read that finds no pair waits 500 ms.
TEST_F(SelkChecks, PhyRegisterReadUntilTwoAgree) {
    const struct {
        std::vector<uint16_t> reads;
        VEM_STATUS status;
        uint16_t value;
        uint32_t readsMade;
        uint64_t waitedMs;
    } cases[] = {
        {{7, 7}, 0, 7, 2, 500},
        {{5, 7, 7}, 0, 7, 3, 1000},
        {{5, 7, 5}, 0, 5, 3, 1000},
        {{5, 6, 7}, VEM_DEVICE_ERROR, 0, 3, 1500},
        {{5}, VEM_DEVICE_ERROR, 0, 2, 500},  // the second read fails
    };
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(_VemGetPhyType(function()), 0u) << "the PHY's registers are read";
    for (const auto& c : cases) {
        adapter().phyReads = c.reads;
        adapter().phyReadCount = 0;
        uint16_t value = 0;
        const uint64_t before = KorGetTimeStamp();
        EXPECT_EQ(_VemSelkReadPhyRegister(function(), 1, 0x20, &value), c.status);
        EXPECT_EQ(adapter().phyReadCount, c.readsMade);
        // The clock also runs in real time: the waits are whole 500 ms steps, a slow machine
        // adds a little.
        const uint64_t waitedMs = (KorGetTimeStamp() - before) / 1000000;
        EXPECT_GE(waitedMs, c.waitedMs);
        EXPECT_LT(waitedMs, c.waitedMs + 400);
        if (c.status == 0) {
            EXPECT_EQ(value, c.value);
        }
    }
    // Another PHY type: one read.
    adapter().phyType = 1;
    adapter().phyReads = {9};
    adapter().phyReadCount = 0;
    uint16_t value = 0;
    EXPECT_EQ(_VemSelkReadPhyRegister(function(), 1, 0x20, &value), 0u);
    EXPECT_EQ(value, 9u);
    EXPECT_EQ(adapter().phyReadCount, 1u);
}

}  // namespace selk_checks_test
