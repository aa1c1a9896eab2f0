// Alternate RAM words and the alternate MAC address, health status and the DPLL lock status,
// firmware-log registration, the PCIe serial number and the clock unit's input names.
#include <gtest/gtest.h>

#include <cstring>

#include "kor_ops_logic.h"
#include "private/vexa_i_events.h"
#include "shared/vexa_fwlog.h"
#include "test_vexa_bringup_fixture.h"
#include "test_vexa_flash_fixture.h"

namespace {

using namespace vexatest;

class VexaEventsHost : public VexaHost {
protected:
    void Open(const std::vector<nlohmann::json>& functions, uint8_t bus = 0xAF) {
        ASSERT_NO_FATAL_FAILURE(StartHost(functions));
        ASSERT_EQ(KorInitializeAdapter(Location(bus, 0), nullptr, &handle, kUpdateFlags), KOR_SUCCESS);
    }
    void TearDown() override {
        if (handle != nullptr) {
            EXPECT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
        }
        VexaHost::TearDown();
    }
    KOR_ADAPTER_HANDLE handle = nullptr;
};

TEST_F(VexaEventsHost, AltRamWordsAndTheirBounds) {
    ASSERT_NO_FATAL_FAILURE(Open({VexaFunction(0xAF, 0, 0x1592)}));
    uint32_t size = 0;
    ASSERT_EQ(KorGetAltRamSize(handle, &size), KOR_SUCCESS);
    EXPECT_EQ(KorWriteAltRam32(handle, 5, 0xA5A50001), KOR_SUCCESS);
    EXPECT_EQ(KorWriteAltRam32(handle, size - 1, 0x12345678), KOR_SUCCESS);
    uint32_t value = 0;
    EXPECT_EQ(KorReadAltRam32(handle, 5, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0xA5A50001u);
    EXPECT_EQ(KorReadAltRam32(handle, size - 1, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 0x12345678u);
    // The module refuses an index beyond the size itself (the access layer checks it first too).
    value = 0xCAFE;
    EXPECT_EQ(_KorVexaReadAltRam32(handle, size, &value), KOR_ALTRAM_READ_FAILED);
    EXPECT_EQ(value, 0xCAFEu) << "a refused read leaves the output as it was";
    EXPECT_EQ(_KorVexaWriteAltRam32(handle, size, 1), KOR_ALTRAM_WRITE_FAILED);
    EXPECT_EQ(KorReadAltRam32(handle, size, &value), KOR_INVALID_PARAMETER);
}

TEST_F(VexaEventsHost, AlternateMacAddressComesFromAltRam) {
    ASSERT_NO_FATAL_FAILURE(
        Open({VexaFunction(0xAE, 0, 0x1592, {{"altram_mac", 1}}), VexaFunction(0xAF, 0, 0x1592)}, 0xAE));
    uint8_t mac[6] = {};
    ASSERT_EQ(KorReadMacAddressFromEepromByIndex(handle, 6, mac, 0), KOR_SUCCESS);
    const uint8_t expected[6] = {0x00, 0x1E, 0x6C, 0x00, 0x04, 0x00};  // the function's address + 0x400
    EXPECT_EQ(memcmp(mac, expected, 6), 0);

    // Without an alternate address the firmware's words carry no valid mark.
    ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
    handle = nullptr;
    ASSERT_EQ(KorInitializeAdapter(Location(0xAF, 0), nullptr, &handle, kUpdateFlags), KOR_SUCCESS);
    EXPECT_EQ(KorReadMacAddressFromEepromByIndex(handle, 6, mac, 0), KOR_ALTRAM_MAC_INVALID);
    // A written valid address is read back.
    EXPECT_EQ(KorWriteAltRam32(handle, 0, 0x44332211), KOR_SUCCESS);
    EXPECT_EQ(KorWriteAltRam32(handle, 1, 0x80006655), KOR_SUCCESS);
    ASSERT_EQ(KorReadMacAddressFromEepromByIndex(handle, 6, mac, 0), KOR_SUCCESS);
    const uint8_t written[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    EXPECT_EQ(memcmp(mac, written, 6), 0);
}

TEST_F(VexaEventsHost, DpllLockStatusSupportFollowsTheFirmwaresCodes) {
    ASSERT_NO_FATAL_FAILURE(
        Open({VexaFunction(0xAE, 0, 0x1593, {{"dpll_lock", 1}}), VexaFunction(0xAF, 0, 0x1593)}, 0xAE));
    bool supported = false;
    ASSERT_EQ(KorIsDpllLockStatusSupported(handle, &supported), KOR_SUCCESS);
    EXPECT_TRUE(supported);
    EXPECT_EQ(KorSetHealthStatusConfig(handle, 0xE), KOR_SUCCESS);
    EXPECT_EQ(KorClearHealthStatus(handle), KOR_SUCCESS);
    uint32_t status = 7;
    EXPECT_EQ(KorGetLastDpllLockStatus(handle, &status), KOR_FEATURE_NOT_ENABLED)
        << "health events do not reach the tools queue";

    ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
    handle = nullptr;
    ASSERT_EQ(KorInitializeAdapter(Location(0xAF, 0), nullptr, &handle, kUpdateFlags), KOR_SUCCESS);
    ASSERT_EQ(KorIsDpllLockStatusSupported(handle, &supported), KOR_SUCCESS);
    EXPECT_FALSE(supported);
}

TEST_F(VexaEventsHost, SerialNumberFromTheDeviceSerialCapability) {
    ASSERT_NO_FATAL_FAILURE(Open({VexaFunction(0xAF, 0, 0x1592)}));
    uint64_t serial = 0;
    ASSERT_EQ(KorReadSerialNumber(handle, &serial), KOR_SUCCESS);
    EXPECT_EQ(serial, 0x001E6CFFFE000000ull);  // the MAC address with ff:fe in the middle
}

TEST_F(VexaEventsHost, CguInputNamesByDevice) {
    ASSERT_NO_FATAL_FAILURE(
        StartHost({VexaFunction(0xAD, 0, 0x1592), VexaFunction(0xAE, 0, 0x1593), VexaFunction(0xAF, 0, 0x12D3)}));
    struct Case {
        uint8_t bus;
        uint32_t input;
        const char* name;  // null: refused, output untouched
    };
    const Case cases[] = {
        {0xAD, 0, "QRC-SDP22"}, {0xAD, 9, "OCXO"},  {0xAD, 10, nullptr}, {0xAE, 3, "Vqi_0-RCLKB"}, {0xAE, 4, "SMA1"},
        {0xAE, 7, "OCXO"},      {0xAE, 8, nullptr}, {0xAF, 3, "Pin 3"},  {0xAF, 42, "Pin 42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << (int)c.bus << " input " << std::dec << c.input);
        KOR_ADAPTER_HANDLE h = nullptr;
        ASSERT_EQ(KorInitializeAdapter(Location(c.bus, 0), nullptr, &h, kUpdateFlags), KOR_SUCCESS);
        char name[32] = "untouched";
        EXPECT_EQ(KorGetCguInputName(h, c.input, sizeof(name), name), KOR_SUCCESS);
        EXPECT_STREQ(name, c.name != nullptr ? c.name : "untouched");
        EXPECT_EQ(KorGetCguInputName(h, c.input, 0, name), KOR_INVALID_PARAMETER);
        EXPECT_EQ(KorReleaseAdapter(h), KOR_SUCCESS);
    }
}

// On the fake function: the registration retries and the health event's element count.
class VexaEventsFake : public VexaFlashTest {};

TEST_F(VexaEventsFake, FwLogRegistrationRetriesOnlyWhileTheFirmwareAnswers21) {
    context->Hw.fwlog_supported = 1;
    for (uint16_t answer : {21, 5, 0}) {
        SCOPED_TRACE(answer);
        device.commands.clear();
        device.firmware = [answer](vexa_aq_desc& d, std::vector<uint8_t>&) {
            if (d.opcode == VEXA_AQC_FWLOG_REGISTER && answer != 0) {
                d.retval = answer;
                d.flags |= VEXA_AQ_FLAG_ERR;
            }
        };
        const uint64_t before = g_virtualNs;
        const KOR_STATUS status = _KorVexaStartFwLogAcquisition(handle);
        const uint64_t waitedMs = (g_virtualNs - before) / 1000000;
        EXPECT_EQ(status, answer == 0 ? KOR_SUCCESS : KOR_AQ_COMMAND_FAILED);
        EXPECT_EQ(device.commands.size(), answer == 21 ? 3u : 1u);
        if (answer == 21) {
            EXPECT_GE(waitedMs, 1500u) << "500 ms after each of the three attempts";
        } else {
            EXPECT_LT(waitedMs, 500u);
        }
    }
    context->FwLogAcquisitionMode = 1;
    device.commands.clear();
    EXPECT_EQ(_KorVexaStartFwLogAcquisition(handle), KOR_SUCCESS);
    EXPECT_EQ(_KorVexaStopFwLogAcquisition(handle), KOR_SUCCESS);
    EXPECT_TRUE(device.commands.empty()) << "polling needs no registration";
    context->FwLogAcquisitionMode = 2;
    EXPECT_EQ(_KorVexaStartFwLogAcquisition(handle), KOR_INVALID_PARAMETER);
}

TEST_F(VexaEventsFake, SupportedHealthCodesCountIsBoundedByTheBuffer) {
    // A firmware that claims far more codes than its buffer holds: the list is read within
    // the buffer, and a 0x0601 at the end of the buffer still counts.
    device.firmware = [](vexa_aq_desc& d, std::vector<uint8_t>& data) {
        if (d.opcode == 0xFF21) {
            vexa_desc_put16(&d, 16, 0xFFFF);
            std::fill(data.begin(), data.end(), 0);
            vexa_put_le16(&data[4094], 0x0601);
        }
    };
    bool supported = false;
    ASSERT_EQ(_KorVexaIsDpllLockStatusSupported(handle, &supported), KOR_SUCCESS);
    EXPECT_TRUE(supported);
    EXPECT_EQ(_KorVexaIsDpllLockStatusSupported(handle, nullptr), KOR_INVALID_PARAMETER);
}

TEST_F(VexaEventsFake, OffloadModeSendsTheMacConfigurationOnlyForNewBits) {
    struct Case {
        uint32_t current;
        uint32_t asked;
        bool sends;
    };
    const Case cases[] = {
        {0, 0x1, true},
        {0x1, 0x1, false},
        {0, 0x10, false},
        {0x01202000, 0x0120200D, true},
        {0x0120200D, 0x0120200D, false},
    };
    for (const Case& c : cases) {
        device.commands.clear();
        adapter->OffloadMode = c.current;
        EXPECT_EQ(_KorVexaSetOffloadMode(handle, c.asked), KOR_SUCCESS);
        EXPECT_EQ(!device.commands.empty(), c.sends) << std::hex << c.current << " " << c.asked;
    }
}

}  // namespace
