// The flash layout behind the NVM commands: bank offsets and reads from a chosen bank, the
// NVM bank's own shadow-RAM copy, the NVM version and netlist information, the flash size
// probe, the active banks, and `parvox_init_nvm` that fills them into the hardware record.
#include <cstring>

#include "parvox_aci_caps.h"
#include "parvox_aci_nvm.h"
#include "parvox_osdep.h"
#include "parvox_registers.h"

namespace {

const parvox_bank_info* _parvox_bank_of(const parvox_hw* hw, uint16_t module) {
    switch (module) {
    case PARVOX_SR_NVM_BANK_PTR: return &hw->flash_info.nvm;
    case PARVOX_SR_OROM_BANK_PTR: return &hw->flash_info.orom;
    case PARVOX_SR_NETLIST_BANK_PTR: return &hw->flash_info.netlist;
    default: return nullptr;
    }
}

// The byte offset of the chosen bank of an area, or 0 when it cannot be worked out.
uint32_t _parvox_get_flash_bank_offset(const parvox_hw* hw, uint32_t bank, uint16_t module) {
    static const char* const kName = "parvox_get_flash_bank_offset";
    const parvox_bank_info* info = _parvox_bank_of(hw, module);
    if (info == nullptr) {
        parvox_debug("%s: Unexpected value for flash module\n", kName);
        parvox_debug("%s: Unable to calculate flash bank offset\n", kName);
        return 0;
    }
    uint32_t start = 0;
    if (info->active_bank == 1) {
        start = bank == PARVOX_ACTIVE_FLASH_BANK ? info->offset : info->offset + info->size;
    } else if (info->active_bank == 2) {
        start = bank == PARVOX_ACTIVE_FLASH_BANK ? info->offset + info->size : info->offset;
    } else {
        parvox_debug("%s: Unexpected value for active flash bank\n", kName);
        parvox_debug("%s: Unable to calculate flash bank offset\n", kName);
        return 0;
    }
    if (start == 0) {
        parvox_debug("%s: Unable to calculate flash bank offset\n", kName);
    }
    return start;
}

int _parvox_read_bank_word(parvox_hw* hw, uint32_t bank, uint16_t module, uint32_t offset, uint16_t* value) {
    uint8_t raw[2] = {};
    const int status = parvox_read_flash_module(hw, bank, module, offset, raw, sizeof(raw));
    if (status == PARVOX_SUCCESS) {
        *value = (uint16_t)(raw[0] | (raw[1] << 8));
    }
    return status;
}

uint32_t _parvox_le32(const uint8_t* bytes) {
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | ((uint32_t)bytes[3] << 24);
}

}  // namespace

int parvox_read_flash_module(parvox_hw* hw, uint32_t bank, uint16_t module, uint32_t offset, uint8_t* data,
                             uint32_t length) {
    const uint32_t start = _parvox_get_flash_bank_offset(hw, bank, module);
    if (start == 0) {
        return PARVOX_ERR_PARAM;
    }
    int status = parvox_acquire_nvm(hw, PARVOX_RES_READ);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    status = parvox_read_flat_nvm(hw, start + offset, &length, data, false);
    parvox_release_nvm(hw);
    return status;
}

int parvox_read_nvm_bank_sr_word(parvox_hw* hw, uint32_t bank, uint32_t index, uint16_t* data) {
    uint16_t low = 0;
    uint16_t high = 0;
    int status = _parvox_read_bank_word(hw, bank, PARVOX_SR_NVM_BANK_PTR, 4, &low);
    if (status == PARVOX_SUCCESS) {
        status = _parvox_read_bank_word(hw, bank, PARVOX_SR_NVM_BANK_PTR, 6, &high);
    }
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    // The header length is one 16-bit word in practice; a high word that is not 0 would be
    // read differently by the update library (shifted by 8, kept to 16 bits): such a bank is
    // taken as bad rather than as two different copy offsets.
    if (high != 0) {
        parvox_debug("%s: NVM bank header length 0x%04X%04X is not a 16-bit value\n", __func__, high, low);
        return PARVOX_ERR_NVM;
    }
    const uint64_t header_words = low;
    const uint64_t copy_start = (2 * header_words + 39) & ~0x1Full;
    const uint64_t byte = 2 * (copy_start + index);
    if (byte + 2 > hw->flash_info.nvm.size) {
        parvox_debug("%s: NVM bank header points past the bank\n", __func__);
        return PARVOX_ERR_NVM;
    }
    return _parvox_read_bank_word(hw, bank, PARVOX_SR_NVM_BANK_PTR, (uint32_t)byte, data);
}

int parvox_get_nvm_ver_info(parvox_hw* hw, uint32_t bank, parvox_nvm_info* info) {
    static const char* const kName = "parvox_get_nvm_ver_info";
    uint16_t version = 0;
    int status = parvox_read_nvm_bank_sr_word(hw, bank, PARVOX_NVM_BANK_SR_DEV_STARTER, &version);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: Failed to read DEV starter version.\n", kName);
        return status;
    }
    info->major = (uint8_t)(version >> 12);
    info->minor = (uint8_t)version;
    uint16_t lo = 0;
    uint16_t hi = 0;
    status = parvox_read_nvm_bank_sr_word(hw, bank, PARVOX_NVM_BANK_SR_EETRACK_LO, &lo);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: Failed to read EETRACK lo.\n", kName);
        return status;
    }
    status = parvox_read_nvm_bank_sr_word(hw, bank, PARVOX_NVM_BANK_SR_EETRACK_HI, &hi);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: Failed to read EETRACK hi.\n", kName);
        return status;
    }
    info->eetrack = ((uint32_t)hi << 16) | lo;
    status = _parvox_read_bank_word(hw, bank, PARVOX_SR_NVM_BANK_PTR, PARVOX_NVM_BANK_SREV_LO, &lo);
    if (status == PARVOX_SUCCESS) {
        status = _parvox_read_bank_word(hw, bank, PARVOX_SR_NVM_BANK_PTR, PARVOX_NVM_BANK_SREV_HI, &hi);
    }
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: Failed to read NVM security revision.\n", kName);
        return status;
    }
    info->srev = ((uint32_t)hi << 16) | lo;
    return PARVOX_SUCCESS;
}

int parvox_get_nvm_ver_active(parvox_hw* hw, void* info) {
    return parvox_get_nvm_ver_info(hw, PARVOX_ACTIVE_FLASH_BANK, static_cast<parvox_nvm_info*>(info));
}

int parvox_get_nvm_ver_inactive(parvox_hw* hw, parvox_nvm_info* info) {
    return parvox_get_nvm_ver_info(hw, PARVOX_INACTIVE_FLASH_BANK, info);
}

int parvox_get_netlist_info(parvox_hw* hw, uint32_t bank, parvox_netlist_info* info) {
    static const char* const kName = "parvox_get_netlist_info";
    uint16_t module_id = 0;
    int status = _parvox_read_bank_word(hw, bank, PARVOX_SR_NETLIST_BANK_PTR, 0, &module_id);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    if (module_id != PARVOX_NETLIST_MODULE_ID) {
        parvox_debug("%s: Expected netlist module_id\n", kName);
        return PARVOX_ERR_NVM;
    }
    uint16_t module_words = 0;
    status = _parvox_read_bank_word(hw, bank, PARVOX_SR_NETLIST_BANK_PTR, 4, &module_words);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    if (module_words < PARVOX_NETLIST_MIN_LENGTH) {
        parvox_debug("%s: Netlist Link Topology module too small.\n", kName);
        return PARVOX_ERR_NVM;
    }
    uint16_t nodes = 0;
    status = _parvox_read_bank_word(hw, bank, PARVOX_SR_NETLIST_BANK_PTR, 6, &nodes);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    // The node count is outside input: the identification block after the nodes must lie
    // inside the module as its length word gives it.
    const uint32_t block = 12 + 4 * (nodes & PARVOX_NETLIST_NODE_COUNT_MASK);
    if (block + PARVOX_NETLIST_ID_BLOCK_SIZE > 2u * module_words) {
        parvox_debug("%s: Netlist Link Topology module too small.\n", kName);
        return PARVOX_ERR_NVM;
    }
    uint8_t* id_block = static_cast<uint8_t*>(parvox_alloc(PARVOX_NETLIST_ID_BLOCK_SIZE));
    if (id_block == nullptr) {
        return PARVOX_ERR_NO_SPACE;
    }
    status =
        parvox_read_flash_module(hw, bank, PARVOX_SR_NETLIST_BANK_PTR, block, id_block, PARVOX_NETLIST_ID_BLOCK_SIZE);
    if (status == PARVOX_SUCCESS) {
        info->major = _parvox_le32(id_block + 4);
        info->minor = _parvox_le32(id_block + 8);
        info->type = _parvox_le32(id_block + 12);
        info->rev = _parvox_le32(id_block + 16);
        info->hash = _parvox_le32(id_block + 48);
        info->cust_ver = (uint16_t)(id_block[94] | (id_block[95] << 8));
    }
    parvox_free(id_block);
    return status;
}

int parvox_get_netlist_info_inactive(parvox_hw* hw, parvox_netlist_info* info) {
    return parvox_get_netlist_info(hw, PARVOX_INACTIVE_FLASH_BANK, info);
}

// ---- Discovery -----------------------------------------------------------------------------------
namespace {

int _parvox_discover_flash_size(parvox_hw* hw) {
    static const char* const kName = "parvox_discover_flash_size";
    int status = parvox_acquire_nvm(hw, PARVOX_RES_READ);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: NVM init error: failed to discover flash size.\n", kName);
        return status;
    }
    uint32_t lower = 0;
    uint32_t upper = PARVOX_FLASH_SEARCH_LIMIT;
    while (upper - lower > 1) {
        const uint32_t probe = (lower + upper) / 2;
        uint8_t byte = 0;
        status = parvox_aci_read_nvm(hw, 0, probe, 1, &byte, false, false);
        if (status == PARVOX_ERR_ACI_ERROR && hw->aci.last_status == PARVOX_ACI_RC_EINVAL) {
            parvox_debug("%s: New upper bound\n", kName);
            upper = probe;
        } else if (status == PARVOX_SUCCESS) {
            parvox_debug("%s: New lower bound\n", kName);
            lower = probe;
        } else {
            parvox_release_nvm(hw);
            parvox_debug("%s: NVM init error: failed to discover flash size.\n", kName);
            return status;
        }
    }
    parvox_debug("%s: Predicted flash size\n", kName);
    hw->flash_info.flash_size = upper;
    parvox_release_nvm(hw);
    return PARVOX_SUCCESS;
}

int _parvox_read_bank_area(parvox_hw* hw, uint16_t pointer_word, uint16_t size_word, parvox_bank_info* bank,
                           const char* pointer_text, const char* size_text) {
    static const char* const kName = "parvox_determine_active_flash_banks";
    int status = parvox_read_sr_pointer(hw, pointer_word, &bank->offset);
    if (status != PARVOX_SUCCESS) {
        parvox_debug(pointer_text, kName);
        return status;
    }
    uint16_t size = 0;
    status = parvox_read_ee_aci_Tqk(hw, size_word, &size);
    if (status != PARVOX_SUCCESS) {
        parvox_debug(size_text, kName);
        return status;
    }
    bank->size = (uint32_t)size * PARVOX_SR_SECTOR_BYTES;
    return PARVOX_SUCCESS;
}

int _parvox_determine_active_flash_banks(parvox_hw* hw) {
    static const char* const kName = "parvox_determine_active_flash_banks";
    uint16_t control = 0;
    int status = parvox_read_ee_aci_Tqk(hw, PARVOX_SR_CONTROL_WORD, &control);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: Failed to read the Shadow RAM control word\n", kName);
        return status;
    }
    if ((control & PARVOX_SR_CTRL_VALID_MASK) != PARVOX_SR_CTRL_VALID) {
        parvox_debug("%s: Shadow RAM control word is invalid\n", kName);
        return PARVOX_ERR_CONFIG;
    }
    parvox_flash_info* flash = &hw->flash_info;
    flash->nvm.active_bank = (control & PARVOX_SR_CTRL_NVM_BANK2) != 0 ? 2 : 1;
    flash->orom.active_bank = (control & PARVOX_SR_CTRL_OROM_BANK2) != 0 ? 2 : 1;
    flash->netlist.active_bank = (control & PARVOX_SR_CTRL_NETLIST_BANK2) != 0 ? 2 : 1;
    status = _parvox_read_bank_area(hw, PARVOX_SR_NVM_BANK_PTR, PARVOX_SR_NVM_BANK_SIZE, &flash->nvm,
                                    "%s: Failed to read NVM bank pointer\n", "%s: Failed to read NVM bank area size\n");
    if (status == PARVOX_SUCCESS) {
        status = _parvox_read_bank_area(hw, PARVOX_SR_OROM_BANK_PTR, PARVOX_SR_OROM_BANK_SIZE, &flash->orom,
                                        "%s: Failed to read OROM bank pointer\n",
                                        "%s: Failed to read OROM bank area size\n");
    }
    if (status == PARVOX_SUCCESS) {
        status = _parvox_read_bank_area(hw, PARVOX_SR_NETLIST_BANK_PTR, PARVOX_SR_NETLIST_BANK_SIZE, &flash->netlist,
                                        "%s: Failed to read Netlist bank pointer\n",
                                        "%s: Failed to read Netlist bank area size\n");
    }
    return status;
}

}  // namespace

int parvox_init_nvm(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    hw->flash_info.sr_words = parvox_sr_size_in_words(hw);
    if ((parvox_read_reg(hw, PARVOX_GL_NVM_STATUS) & PARVOX_GL_NVM_STATUS_NOT_BLANK) == 0) {
        hw->flash_info.blank_nvm_mode = 1;
        parvox_debug("%s: NVM init error: unsupported blank mode.\n", __func__);
        return PARVOX_ERR_NVM_BLANK_MODE;
    }
    hw->flash_info.blank_nvm_mode = 0;
    int status = _parvox_discover_flash_size(hw);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    status = _parvox_determine_active_flash_banks(hw);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: Failed to determine active flash banks.\n", __func__);
        return status;
    }
    status = parvox_get_nvm_ver_info(hw, PARVOX_ACTIVE_FLASH_BANK, &hw->nvm_info);
    if (status != PARVOX_SUCCESS) {
        parvox_debug("%s: Failed to read NVM info.\n", __func__);
        return status;
    }
    if (parvox_get_netlist_info(hw, PARVOX_ACTIVE_FLASH_BANK, &hw->netlist_info) != PARVOX_SUCCESS) {
        parvox_debug("%s: Failed to read netlist info.\n", __func__);
    }
    return PARVOX_SUCCESS;
}
