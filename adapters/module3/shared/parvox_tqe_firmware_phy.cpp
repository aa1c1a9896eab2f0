// The PHY that the manageability firmware of the embedded generations shares or drives: the
// PHY token that arbitrates MDIO access with the firmware, the TQF_a SW/FW sync that takes it
// beside the register bits, and the firmware PHY activity command.
#include "parvox_generations.h"
#include "parvox_host_interface.h"
#include "parvox_osdep.h"

namespace {

constexpr uint32_t kTokenBytes = 8;
constexpr uint8_t kTokenTake = 0;
constexpr uint8_t kTokenGiveBack = 1;
constexpr uint8_t kTokenGranted = 1;
constexpr uint8_t kTokenBusy = 0x80;
constexpr uint32_t kTokenAsks = 999;
constexpr uint32_t kActivityBytes = 24;
constexpr uint32_t kActivityTries = 50;
constexpr uint32_t kActivityRetryUs = 20;

uint8_t ByteOf(const uint32_t* block, uint32_t i) { return (uint8_t)(block[i / 4] >> (8 * (i % 4))); }
void SetByte(uint32_t* block, uint32_t i, uint8_t value) {
    const uint32_t shift = 8 * (i % 4);
    block[i / 4] = (block[i / 4] & ~(0xFFu << shift)) | ((uint32_t)value << shift);
}

int SendToken(parvox_hw* hw, uint8_t request, uint8_t* answer) {
    uint32_t block[kTokenBytes / 4] = {};
    SetByte(block, 0, PARVOX_HI_CMD_PHY_TOKEN);
    SetByte(block, 1, 2);
    SetByte(block, 3, PARVOX_HI_FIXED_CHECKSUM);
    SetByte(block, 4, hw->bus.lan_id);
    SetByte(block, 5, request);
    const int status = parvox_host_interface_command(hw, block, kTokenBytes, PARVOX_HI_COMMAND_TIMEOUT_MS, true);
    *answer = ByteOf(block, 2);
    return status;
}

}  // namespace

int parvox_get_phy_token(parvox_hw* hw) {
    uint8_t answer = 0;
    const int status = SendToken(hw, kTokenTake, &answer);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: Issuing host interface command failed with Status = %d\n", __func__, status);
        return status;
    }
    if (answer == kTokenGranted) {
        return PARVOX_SUCCESS;
    }
    if (answer == kTokenBusy) {
        parvox_debug("%s: Returning  PARVOX_ERR_TOKEN_RETRY\n", __func__);
        return PARVOX_ERR_TOKEN_RETRY;
    }
    parvox_debug("%s: Host interface command returned 0x%08x , returning PARVOX_ERR_FW_RESP_INVALID\n", __func__,
                 answer);
    return PARVOX_ERR_FW_RESP_INVALID;
}

int parvox_put_phy_token(parvox_hw* hw) {
    uint8_t answer = 0;
    const int status = SendToken(hw, kTokenGiveBack, &answer);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    if (answer != kTokenGranted) {
        parvox_debug("%s: Put PHY Token host interface command failed", __func__);
        return PARVOX_ERR_FW_RESP_INVALID;
    }
    return PARVOX_SUCCESS;
}

int parvox_acquire_swfw_sync_Tqg(parvox_hw* hw, uint32_t mask) {
    const uint32_t registerBits = mask & ~PARVOX_SWFW_PHY_TOKEN;
    if (registerBits != 0) {
        const int status = parvox_acquire_swfw_sync_Tqd(hw, registerBits);
        if (status != PARVOX_SUCCESS) {
            parvox_debug("%s: Could not acquire SWFW semaphore, Status = %d\n", __func__, status);
            return status;
        }
    }
    if ((mask & PARVOX_SWFW_PHY_TOKEN) == 0) {
        return PARVOX_SUCCESS;
    }
    for (uint32_t ask = 0; ask < kTokenAsks; ask++) {
        const int status = parvox_get_phy_token(hw);
        if (status == PARVOX_SUCCESS) {
            return PARVOX_SUCCESS;
        }
        if (status != PARVOX_ERR_TOKEN_RETRY) {
            parvox_debug("%s: Retry acquiring the PHY token failed, Status = %d\n", __func__, status);
            if (registerBits != 0) {
                parvox_release_swfw_sync_Tqd(hw, registerBits);
            }
            return status;
        }
        parvox_debug("%s: Could not acquire PHY token, Status = %d\n", __func__, status);
    }
    if (registerBits != 0) {
        parvox_release_swfw_sync_Tqd(hw, registerBits);
    }
    parvox_debug("%s: Semaphore acquisition retries failed!: PHY ID = 0x%08X\n", __func__, hw->phy.id);
    return PARVOX_ERR_TOKEN_RETRY;
}

void parvox_release_swfw_sync_Tqg(parvox_hw* hw, uint32_t mask) {
    if ((mask & PARVOX_SWFW_PHY_TOKEN) != 0) {
        (void)parvox_put_phy_token(hw);
    }
    const uint32_t registerBits = mask & ~PARVOX_SWFW_PHY_TOKEN;
    if (registerBits != 0) {
        parvox_release_swfw_sync_Tqd(hw, registerBits);
    }
}

int parvox_fw_phy_activity(parvox_hw* hw, uint16_t activity, uint32_t (*data)[PARVOX_FW_PHY_DATA_WORDS]) {
    for (uint32_t attempt = 0; attempt < kActivityTries; attempt++) {
        uint32_t block[kActivityBytes / 4] = {};
        SetByte(block, 0, PARVOX_HI_CMD_FW_PHY_ACTIVITY);
        SetByte(block, 1, kActivityBytes - PARVOX_HI_HEADER_BYTES);
        SetByte(block, 3, PARVOX_HI_FIXED_CHECKSUM);
        SetByte(block, 4, hw->bus.lan_id);
        SetByte(block, 6, (uint8_t)activity);
        SetByte(block, 7, (uint8_t)(activity >> 8));
        for (uint32_t w = 0; w < PARVOX_FW_PHY_DATA_WORDS; w++) {
            for (uint32_t b = 0; b < 4; b++) {
                SetByte(block, 8 + 4 * w + b, (uint8_t)((*data)[w] >> (8 * (3 - b))));
            }
        }
        const int status = parvox_host_interface_command(hw, block, kActivityBytes, PARVOX_HI_COMMAND_TIMEOUT_MS, true);
        if (status != PARVOX_SUCCESS) {
            return status;
        }
        if (ByteOf(block, 2) == PARVOX_HI_STATUS_SUCCESS) {
            for (uint32_t w = 0; w < PARVOX_FW_PHY_DATA_WORDS; w++) {
                uint32_t value = 0;
                for (uint32_t b = 0; b < 4; b++) {
                    value = value << 8 | ByteOf(block, 4 + 4 * w + b);
                }
                (*data)[w] = value;
            }
            return PARVOX_SUCCESS;
        }
        parvox_delay_us(kActivityRetryUs);
    }
    return PARVOX_ERR_HOST_INTERFACE_COMMAND;
}
