// The gigabit module opens the gqi-class and gqu generations with their own operations, in
// base-driver and tool-driver mode: their shared MAC type, NVM kind and size, media and PHY,
// the station address from their NVM, and everything given back at release; and the module's
// host-interface command to the manageability firmware.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "private/tremix_i_internal.h"
#include "shared/gemlo_api.h"
#include "support.h"
#include "test_tremix_fixture.h"

namespace {

using namespace tremixtest;

struct Row {
    const char* name;
    uint16_t deviceId;
    gemlo_mac_type type;
    gemlo_nvm_type nvm;
    uint16_t words;
    uint32_t media;
    uint32_t phyId;  // 0: no PHY
};

const Row kRows[] = {
    {"gqi", 0x105E, GEMLO_MAC_GQI, GEMLO_NVM_EEPROM_SPI, 4096, GEMLO_MEDIA_COPPER, 0x02A80380},
    {"gqk", 0x108C, GEMLO_MAC_GQK, GEMLO_NVM_FLASH_HW, 2048, GEMLO_MEDIA_COPPER, 0x01410CC0},
    {"gql", 0x10D3, GEMLO_MAC_GQL, GEMLO_NVM_FLASH_HW, 2048, GEMLO_MEDIA_COPPER, 0x01410CB1},
    {"gqu copper", 0x1096, GEMLO_MAC_GQU, GEMLO_NVM_EEPROM_SPI, 4096, GEMLO_MEDIA_COPPER, 0x01410CA0},
    {"gqu SerDes", 0x1098, GEMLO_MAC_GQU, GEMLO_NVM_EEPROM_SPI, 4096, GEMLO_MEDIA_SERDES, 0},
};

class TremixServerGenerations : public TremixHost {};

TEST_F(TremixServerGenerations, EachOpensWithItsOwnParametersInBothModes) {
    for (const bool toolDriver : {false, true}) {
        for (const Row& r : kRows) {
            SCOPED_TRACE(testing::Message() << r.name << (toolDriver ? " tool driver" : " base driver"));
            ASSERT_NO_FATAL_FAILURE(Start(toolDriver, {TremixFunction(kBus, r.deviceId)}));
            const int64_t before = OutstandingAllocations();
            KOR_ADAPTER_HANDLE handle = nullptr;
            ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
            gemlo_hw& hw = Context(handle)->Hw;
            // The PHY's initialiser (run by the module when it opens for traffic) identifies the
            // PHY through the module's register path.
            EXPECT_EQ(gemlo_init_phy_params(&hw), GEMLO_STATUS_SUCCESS);
            EXPECT_EQ(hw.mac.type, r.type);
            EXPECT_EQ(hw.nvm.type, r.nvm);
            EXPECT_EQ(hw.nvm.word_size, r.words);
            EXPECT_EQ(hw.phy.media_type, r.media);
            if (r.phyId != 0) {
                EXPECT_EQ(hw.phy.id, r.phyId);
            } else {
                EXPECT_EQ(hw.phy.type, GEMLO_PHY_NONE);
            }
            uint8_t mac[6] = {};
            ASSERT_EQ(KorReadAdapterMacAddress(handle, mac), KOR_SUCCESS);
            const uint8_t expected[6] = {0x02, 0x00, kBus, 0x00, 0x00, 0x00};
            EXPECT_EQ(memcmp(mac, expected, 6), 0);
            ASSERT_EQ(KorReleaseAdapter(handle), KOR_SUCCESS);
            open_.clear();
            EXPECT_EQ(OutstandingAllocations(), before);
            Finish();
        }
    }
}

TEST_F(TremixServerGenerations, HostInterfaceCommandReachesTheFirmware) {
    struct Case {
        const char* name;
        nlohmann::json faults;
        KOR_STATUS status;
    };
    const Case cases[] = {
        {"firmware answers", {{"mng_mode", 3}}, KOR_SUCCESS},
        {"no manageability subsystem", nlohmann::json::object(), KOR_TREMIX_HOST_INTERFACE_FAILED},
        {"answer without status", {{"mng_mode", 3}, {"hi_no_status", 1}}, KOR_TREMIX_HOST_INTERFACE_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Start(false, {TremixFunction(kBus, 0x108C, c.faults)}));
        KOR_ADAPTER_HANDLE handle = nullptr;
        ASSERT_EQ(Open(kNvmFlags, &handle), KOR_SUCCESS);
        EXPECT_EQ(_KorTremixHostInterfaceCommand(Adapter(handle), 0x31), c.status);
        if (c.status == KOR_SUCCESS) {
            uint32_t head = 0;
            ASSERT_EQ(KorReadMacRegister32(handle, 0x8800, &head), KOR_SUCCESS);
            // Byte 0 the command, byte 2 the firmware's "taken", byte 3 the balance of the
            // four bytes the driver wrote (0x31 + 0xCF = 0x100).
            EXPECT_EQ(head & 0xFF, 0x31u);
            EXPECT_EQ(head >> 16 & 0xFF, 1u);
            EXPECT_EQ(head >> 24, 0xCFu);
        }
        Finish();
    }
}

}  // namespace
