// The firmware version text and the firmware API check against the version the module was
// written for (1.15 on shared-code MAC type 1, 1.12 otherwise).
#include <gtest/gtest.h>

#include "private/selk_i_internal.h"
#include "test_selk_i_fixture.h"

namespace {

using namespace selktest;

// Every test here that needs an adapter starts a tool-driver host with one simulated function and
// opens it; the status mapping is called directly, without a host. The text test alters the device
// between two reads, and the table test overwrites the version numbers held in the adapter's
// context between checks. Both therefore depend on the answer being worked out again at each call
// rather than kept from bring-up.
class SelkFirmwareTexts : public SelkHost {};

TEST_F(SelkFirmwareTexts, VersionTextCarriesTheDebugMark) {
    // The major number sits above bit 16 and the minor below it, so (7 << 16) | 20 must come out
    // as 7.20.
    ASSERT_NO_FATAL_FAILURE(StartToolDriverHost({SelkFunction({{"fw_version", (7 << 16) | 20}})}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
    char text[KOR_SELK_FW_VERSION_TEXT_SIZE] = {};
    ASSERT_EQ(_KorSelkGetFirmwareVersion(handle, text), KOR_SUCCESS);
    EXPECT_STREQ(text, "FW:7.20 API:1.15 ");
    // Setting bit 0 alone keeps the register's other bits. The mark takes the place after the
    // trailing space, which stays in the text when the bit is clear.
    SetDeviceRegister(SELK_REG_FW_DEBUG, DeviceRegister(SELK_REG_FW_DEBUG) | 1);
    ASSERT_EQ(_KorSelkGetFirmwareVersion(handle, text), KOR_SUCCESS);
    EXPECT_STREQ(text, "FW:7.20 API:1.15 DBG");
}

struct ApiCase {
    uint32_t macType;  // shared code's
    uint16_t major;
    uint16_t minor;
    KOR_STATUS expected;
};

TEST_F(SelkFirmwareTexts, ApiCheckTable) {
    ASSERT_NO_FATAL_FAILURE(StartToolDriverHost({SelkFunction()}));
    KOR_ADAPTER_HANDLE handle = nullptr;
    ASSERT_EQ(Open(0, &handle), KOR_SUCCESS);
    // The major number decides first: 2.0 is newer although its minor is below 15. Within major 1
    // a somewhat older minor still passes: for type 3, written for 1.12, 1.4 is accepted and 1.3
    // is too old.
    const ApiCase cases[] = {
        {1, 1, 15, KOR_SUCCESS},
        {1, 1, 14, KOR_SUCCESS},
        {1, 1, 16, KOR_SELK_FW_API_NEWER_MINOR},
        {1, 2, 0, KOR_FW_API_NEWER},
        {1, 0, 9, KOR_SELK_FW_API_OLDER_MAJOR},
        {3, 1, 3, KOR_SELK_FW_API_OLDER_MINOR},
        {3, 1, 12, KOR_SUCCESS},
        {3, 1, 13, KOR_SELK_FW_API_NEWER_MINOR},
        {3, 1, 4, KOR_SUCCESS},
    };
    selk_hw& hw = Context(handle)->Hw;
    for (const ApiCase& c : cases) {
        hw.mac_type = c.macType;
        hw.aq.api_major = c.major;
        hw.aq.api_minor = c.minor;
        EXPECT_EQ(_KorSelkCheckFwApiSupport(handle), c.expected) << c.macType << " " << c.major << "." << c.minor;
    }
}

// The flag tells a send from other commands. Its effect shows in SELK_ERR_PARAM, which becomes a
// send failure with true and a command failure with false.
TEST_F(SelkFirmwareTexts, StatusMappingOfSendsAndOtherCommands) {
    EXPECT_EQ(_KorSelkMapStatus(SELK_SUCCESS, true), KOR_SUCCESS);
    EXPECT_EQ(_KorSelkMapStatus(SELK_ERR_AQ_TIMEOUT, false), KOR_AQ_TIMEOUT);
    EXPECT_EQ(_KorSelkMapStatus(SELK_ERR_AQ_ERROR, true), KOR_AQ_COMMAND_FAILED);
    EXPECT_EQ(_KorSelkMapStatus(SELK_ERR_AQ_CRITICAL, true), KOR_SELK_AQ_CRITICAL);
    EXPECT_EQ(_KorSelkMapStatus(SELK_ERR_AQ_NO_WORK, false), KOR_NO_RECEIVE_PENDING);
    EXPECT_EQ(_KorSelkMapStatus(SELK_ERR_PARAM, true), KOR_AQ_SEND_FAILED);
    EXPECT_EQ(_KorSelkMapStatus(SELK_ERR_PARAM, false), KOR_AQ_COMMAND_FAILED);
}

}  // namespace
