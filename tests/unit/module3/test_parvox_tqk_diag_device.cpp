// SPDM certificates and the URL, the alternate-RAM MAC address, one raw capability, the
// firmware-lockdown queries and the register window of the NVM-access path, on a Tqk of the
// simulated host.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shared/parvox_aci_services.h"
#include "shared/parvox_aci_spdm.h"
#include "test_parvox_tqk_diag.h"

namespace {

using namespace parvoxdiagtest;

TEST(ParvoxSpdmChecks, SlotAndPieceLimitsBeforeAnyCommand) {
    parvox_hw hw = {};  // no transport: a command would fail, not answer 0
    const uint8_t cert[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const struct {
        uint8_t slot;
        uint16_t offset, total;
        const uint8_t* data;
        uint16_t length;
    } refused[] = {
        {4, 0, 0, cert, 8}, {0, 5, 5, cert, 8}, {0, 6, 5, cert, 8}, {3, 0, 0, nullptr, 8}, {3, 0, 0, cert, 0}};
    for (const auto& c : refused) {
        EXPECT_EQ(parvox_program_spdm_cert_slot(&hw, c.slot, c.offset, c.total, c.data, c.length), PARVOX_ERR_PARAM);
    }
    uint8_t url[8];
    uint16_t returned = 0;
    EXPECT_EQ(parvox_get_distribution_point_url(&hw, 0, url, 0, &returned), PARVOX_ERR_PARAM);
    EXPECT_EQ(parvox_get_distribution_point_url(&hw, 0, nullptr, 8, &returned), PARVOX_ERR_PARAM);
    EXPECT_EQ(parvox_get_distribution_point_url(&hw, 0, url, 8, nullptr), PARVOX_ERR_PARAM);
}

class TqkDevice : public TqkDiag {};

TEST_F(TqkDevice, SpdmUrlAndCertificates) {
    ASSERT_NO_FATAL_FAILURE(StartTqk());
    uint8_t url[128] = {};
    uint16_t length = sizeof(url);
    ASSERT_EQ(_KorTqkGetSpdmUrl(handle_, url, &length), KOR_SUCCESS);
    const std::string expected = "https://pki.invalid/spdm/slot0.crt";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(url), length), expected);
    // The slot answers the same through its 32-bit length.
    char slotUrl[128] = {};
    uint32_t slotLength = sizeof(slotUrl);
    ASSERT_EQ(KorGetSpdmUrl(handle_, slotUrl, &slotLength), KOR_SUCCESS);
    EXPECT_EQ(std::string(slotUrl, slotLength), expected);
    length = 8;
    EXPECT_EQ(_KorTqkGetSpdmUrl(handle_, url, &length), KOR_AQ_COMMAND_FAILED) << "the firmware: no room";
    length = 0;
    EXPECT_EQ(_KorTqkGetSpdmUrl(handle_, url, &length), KOR_INVALID_PARAMETER);
    // A URL answer longer than the buffer is not handed on.
    gHook = [](parvox_aci_desc* d, uint8_t*, uint16_t size, int* status) {
        d->datalen = (uint16_t)(size + 10);
        *status = PARVOX_SUCCESS;
        return d->opcode == PARVOX_ACI_OPC_GET_SPDM_URL;
    };
    length = 16;
    EXPECT_EQ(_KorTqkGetSpdmUrl(handle_, url, &length), KOR_AQ_COMMAND_FAILED);
    EXPECT_EQ(length, 16);
    gHook = nullptr;

    // Certificates: the limits are checked before anything is sent; a good one goes to the
    // slot with the flash ownership held around it, and the caller's bytes stay as they are.
    std::vector<uint8_t> cert(4097, 0x5C);
    gSent.clear();
    EXPECT_EQ(_KorTqkProgramSpdmCert(handle_, cert.data(), 4097, 0), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorTqkProgramSpdmCert(handle_, cert.data(), 16, 4), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorTqkProgramSpdmCert(handle_, cert.data(), 0, 1), KOR_INVALID_PARAMETER);
    EXPECT_TRUE(gSent.empty());
    cert.resize(4096);
    for (size_t i = 0; i < cert.size(); i++) {
        cert[i] = (uint8_t)(i * 7);
    }
    const std::vector<uint8_t> copy = cert;
    std::vector<uint8_t> carried;
    gHook = [&carried](parvox_aci_desc* d, uint8_t* buffer, uint16_t size, int*) {
        if (d->opcode == PARVOX_ACI_OPC_PROGRAM_SPDM_CERT) {
            carried.assign(buffer, buffer + size);
            EXPECT_EQ(parvox_desc_get8(d, 16), 3);
            EXPECT_EQ(parvox_desc_get16(d, 18), 0);
            EXPECT_EQ(parvox_desc_get16(d, 20), 0);
        }
        return false;
    };
    ASSERT_EQ(_KorTqkProgramSpdmCert(handle_, cert.data(), 4096, 3), KOR_SUCCESS);
    EXPECT_EQ(carried, copy);
    EXPECT_EQ(cert, copy);
    EXPECT_EQ(CountSent(0x0008), 1u) << "the NVM resource was requested";
    EXPECT_EQ(CountSent(0x0009), 1u) << "and released";
    EXPECT_EQ(Context(handle_)->ToolsAciRefCount, 0);
}

TEST_F(TqkDevice, AltRamMacCapabilitiesLockdownAndRegisterWindow) {
    ASSERT_NO_FATAL_FAILURE(StartTqk({{"altram_mac", 0x10A0B0C0D0E0Fll}}));
    // The board's words without the valid bit: the bytes come, with the invalid status.
    uint8_t mac[6] = {};
    EXPECT_EQ(_KorTqkReadAltRamMacAddress(handle_, mac), KOR_ALTRAM_MAC_INVALID);
    const uint8_t board[6] = {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
    EXPECT_EQ(memcmp(mac, board, 6), 0);
    // Written by the module: valid, and read back as written; also through the by-index slot.
    const uint8_t written[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    ASSERT_EQ(_KorTqkWriteAltRamMacAddress(handle_, written), KOR_SUCCESS);
    ASSERT_EQ(_KorTqkReadAltRamMacAddress(handle_, mac), KOR_SUCCESS);
    EXPECT_EQ(memcmp(mac, written, 6), 0);
    uint32_t low = 0;
    ASSERT_EQ(_KorTqkReadAltRam32(handle_, 1, &low), KOR_SUCCESS);
    EXPECT_EQ(low, 0x80000211u) << "bytes 0-1 and the valid bit";
    uint8_t byIndex[6] = {};
    EXPECT_EQ(KorReadMacAddressFromEepromByIndex(handle_, 6, byIndex, 0), KOR_SUCCESS);
    EXPECT_EQ(memcmp(byIndex, written, 6), 0);
    EXPECT_EQ(_KorTqkReadAltRamMacAddress(handle_, nullptr), KOR_INVALID_PARAMETER);

    // One raw capability element of the function's list.
    uint8_t element[32] = {};
    ASSERT_EQ(_KorTqkGetDeviceCapability(handle_, 0x0047, element, 32), KOR_SUCCESS);
    EXPECT_EQ(element[0] | element[1] << 8, 0x0047);
    uint32_t number = 0;
    memcpy(&number, element + 4, 4);
    EXPECT_EQ(number, 9728u);
    EXPECT_EQ(_KorTqkGetDeviceCapability(handle_, 0x1234, element, 32), KOR_STATUS_NOT_SET);
    EXPECT_EQ(CountSent(PARVOX_ACI_OPC_LIST_FUNC_CAPS), 3u) << "one list, then two for the missing id";
    EXPECT_EQ(_KorTqkGetDeviceCapability(handle_, 0x0047, element, 16), KOR_INVALID_PARAMETER);
    // The slot takes the element size by its word.
    uint32_t elementSize = 32;
    memset(element, 0, sizeof(element));
    ASSERT_EQ(KorGetDeviceCapability(handle_, 0x0047, element, &elementSize), KOR_SUCCESS);
    EXPECT_EQ(element[0], 0x47);
    elementSize = 16;
    EXPECT_EQ(KorGetDeviceCapability(handle_, 0x0047, element, &elementSize), KOR_INVALID_PARAMETER);
    // A count beyond the buffer only looks at what the buffer holds.
    gHook = [](parvox_aci_desc* d, uint8_t* buffer, uint16_t size, int* status) {
        if (d->opcode != PARVOX_ACI_OPC_LIST_FUNC_CAPS) {
            return false;
        }
        memset(buffer, 0, size);
        parvox_desc_set32(d, 20, 100000);
        *status = PARVOX_SUCCESS;
        return true;
    };
    EXPECT_EQ(_KorTqkGetDeviceCapability(handle_, 0x0047, element, 32), KOR_STATUS_NOT_SET);
    gHook = nullptr;

    // Lockdown: not supported until its capability is known; refused in recovery mode.
    bool flag = true;
    EXPECT_EQ(_KorTqkGetFwLockdownSupport(handle_, &flag), KOR_SUCCESS);
    EXPECT_FALSE(flag);
    flag = true;
    EXPECT_EQ(KorGetFwLockdownSupport(handle_, &flag), KOR_SUCCESS) << "the slot is filled";
    EXPECT_FALSE(flag);
    flag = true;
    EXPECT_EQ(_KorTqkGetFwLockdownStatus(handle_, &flag), KOR_FEATURE_UNSUPPORTED_BY_ADAPTER);
    EXPECT_FALSE(flag);
    EXPECT_EQ(_KorTqkGetFwLockdownStatus(handle_, nullptr), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorTqkGetFwLockdownSupport(nullptr, &flag), KOR_INVALID_ADAPTER_HANDLE);
    SetFault("fw_recovery", 0x0B);
    EXPECT_EQ(_KorTqkGetFwLockdownSupport(handle_, &flag), KOR_INVALID_PARAMETER);
    EXPECT_EQ(_KorTqkGetFwLockdownStatus(handle_, &flag), KOR_INVALID_PARAMETER);
    SetFault("fw_recovery", 0);

    // The register window of the NVM-access commands.
    const struct {
        uint32_t command, offset;
        int status;
    } access[] = {
        {PARVOX_NVM_ACCESS_READ_REG, 0x82044, PARVOX_SUCCESS},
        {PARVOX_NVM_ACCESS_WRITE_REG, 0x82044, PARVOX_ERR_OUT_OF_RANGE},
        {PARVOX_NVM_ACCESS_READ_REG, 0x81FFC, PARVOX_SUCCESS},
        {PARVOX_NVM_ACCESS_READ_REG, 0x82000 + 4 * 15, PARVOX_SUCCESS},
        {PARVOX_NVM_ACCESS_READ_REG, 0x82000 + 4 * 16, PARVOX_SUCCESS},  // 0x82040, open on its own
        {PARVOX_NVM_ACCESS_READ_REG, 0x82048, PARVOX_ERR_OUT_OF_RANGE},
        {PARVOX_NVM_ACCESS_READ_REG, 0x81002, PARVOX_ERR_OUT_OF_RANGE},
        {PARVOX_NVM_ACCESS_READ_REG, 0x00008, PARVOX_ERR_OUT_OF_RANGE},
        {PARVOX_NVM_ACCESS_WRITE_REG, 0x00008, PARVOX_ERR_OUT_OF_RANGE},
        {13, 0xB6100, PARVOX_ERR_PARAM},
    };
    for (const auto& c : access) {
        SCOPED_TRACE(c.offset);
        const parvox_nvm_access_cmd cmd = {c.command, c.offset, 64};  // a length past the word is not cleared
        uint32_t data[2] = {0, 0x12345678};
        EXPECT_EQ(parvox_handle_nvm_access(hw_, &cmd, data), c.status);
        EXPECT_EQ(data[1], 0x12345678u);
    }
    uint32_t enable = 0;
    const parvox_nvm_access_cmd read = {PARVOX_NVM_ACCESS_READ_REG, 0x82044, 4};
    ASSERT_EQ(parvox_handle_nvm_access(hw_, &read, &enable), PARVOX_SUCCESS);
    EXPECT_EQ(enable, DeviceRegister(0x82044));
}

}  // namespace
