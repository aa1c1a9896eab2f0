// Test names by id and the library's status texts as the status registry holds them.
#include <gtest/gtest.h>

#include <cstring>

#include "brun_diagnostics.h"

namespace {

TEST(TestNames, EveryIdHasItsNameAndOthersAreUnknown) {
    struct Case {
        uint64_t id;
        const char* name;
    };
    const Case cases[] = {
        {1, "EEPROM"},
        {3, "Register"},
        {7, "Tranceiver Loopback"},
        {9, "Unknown"},
        {10, "Unknown"},
        {16, "Ostra(R) QRP"},
        {17, "Loopback"},
        {56, "Switch Loopback"},
        {65, "PCS PHY Loopback"},
        {66, "Port VLAN"},
        {67, "Unknown"},
        {0, "Unknown"},
        {(uint64_t)-1, "Unknown"},
        {0x100000001ull, "Unknown"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(BrunGetTestName(c.id), c.name) << c.id;
    }
    int named = 0;
    for (uint64_t id = 0; id < 100; id++) {
        named += strcmp(BrunGetTestName(id), "Unknown") != 0;
    }
    EXPECT_EQ(named, 64);
}

TEST(StatusTexts, TheLibrarysStatusesHaveTheirTexts) {
    struct Case {
        KOR_STATUS status;
        const char* text;
    };
    const Case cases[] = {
        {BRUN_STATUS_REGISTER_TEST_FAILED, "Register test failed"},
        {BRUN_STATUS_FIFO_TEST_FAILED, "FIFO test failed"},
        {BRUN_STATUS_LINK_TEST_FAILED, "Link test failed"},
        {BRUN_STATUS_SCRIPT_SYNTAX_ERROR, "The script had a syntax error."},
        {BRUN_STATUS_PACKET_NOT_RECEIVED, "Expected packet was not received"},
        {BRUN_STATUS_PACKET_FAILED_VALIDATION, "Packet failed validation"},
        {BRUN_STATUS_VLAN_VALIDATION_FAILED, "Packet failed validation with VLAN tag"},
        {BRUN_STATUS_TOO_MANY_MISSING_PACKETS, "Too many missing packets"},
        {BRUN_STATUS_ADAPTER_NOT_READY, "Adapter not ready"},
        {BRUN_STATUS_PACKET_NOT_SENT, "Packet was not sent"},
        {BRUN_STATUS_RESPONDER_FOUND, "Responder was found"},
        // Listed twice with two texts; one is kept, and a lookup gives it.
        {0xC86B6012, "Correlation analysis invalid speed or duplex"},
    };
    for (const Case& c : cases) {
        uint32_t length = 0;
        EXPECT_STREQ(BrunGetStatusText(c.status, &length), c.text) << std::hex << c.status;
        EXPECT_EQ(length, strlen(c.text));
    }
    uint32_t length = 77;
    EXPECT_EQ(BrunGetStatusText(0xC86BFFFF, &length), nullptr);
    EXPECT_EQ(length, 77u) << "no text, no length";
}

TEST(StatusTexts, CopyTruncatesInsideTheBufferAndTellsTheSizeNeeded) {
    char buffer[10];
    memset(buffer, '#', sizeof(buffer));
    uint32_t size = sizeof(buffer);
    EXPECT_EQ(BrunCopyStatusText(BRUN_STATUS_ADAPTER_LIST_NOT_GENERATED, buffer, &size), KOR_NOT_ENOUGH_SPACE);
    EXPECT_STREQ(buffer, "Adapter l");
    EXPECT_EQ(size, 31u);

    char big[64];
    size = sizeof(big);
    EXPECT_EQ(BrunCopyStatusText(BRUN_STATUS_ADAPTER_LIST_NOT_GENERATED, big, &size), KOR_SUCCESS);
    EXPECT_STREQ(big, "Adapter list was not generated");
    EXPECT_EQ(size, 31u);

    memset(buffer, '#', sizeof(buffer));
    size = 0;
    EXPECT_EQ(BrunCopyStatusText(BRUN_STATUS_ADAPTER_LIST_NOT_GENERATED, buffer, &size), KOR_NOT_ENOUGH_SPACE);
    EXPECT_EQ(buffer[0], '#') << "a size of 0 writes nothing";
    EXPECT_EQ(size, 31u);

    size = 31;
    EXPECT_EQ(BrunCopyStatusText(BRUN_STATUS_ADAPTER_LIST_NOT_GENERATED, nullptr, &size), KOR_SUCCESS);
    EXPECT_EQ(BrunCopyStatusText(BRUN_STATUS_ADAPTER_LIST_NOT_GENERATED, buffer, nullptr), KOR_INVALID_PARAMETER);
    size = sizeof(big);
    EXPECT_EQ(BrunCopyStatusText(0xC86BFFFF, big, &size), BRUN_STATUS_STRING_NOT_FOUND);
}

}  // namespace
