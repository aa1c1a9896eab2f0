// MDIO access, PHY identification, reset and link set-up of the 10-gigabit family.
#include "parvox_phy.h"

#include <iterator>

#include "parvox_api.h"
#include "parvox_i2c.h"
#include "parvox_mac.h"
#include "parvox_osdep.h"
#include "parvox_registers.h"

namespace {

constexpr parvox_phy_id_entry kPhyIds[] = {
    {0x00A19410, PARVOX_PHY_TNX},
    {0x01540200, PARVOX_PHY_COPPER_TQD_TQE},
    {0x01540220, PARVOX_PHY_COPPER_TQD_TQE},
    {0x03A1B420, PARVOX_PHY_COPPER_TQD_TQE},
    {0x01540240, PARVOX_PHY_EXT_COPPER_TQF},
    {0x01540250, PARVOX_PHY_EXT_COPPER_TQF},
    {0x01410DD0, PARVOX_PHY_EXT_1G_COPPER},
    {0x01410EA0, PARVOX_PHY_EXT_1G_COPPER},
    {0x0043A400, PARVOX_PHY_ID_0043A400},
    {0x03429050, PARVOX_PHY_NL},
};

// PMA/PMD registers.
constexpr uint32_t kPhyIdHigh = 2;
constexpr uint32_t kPhyIdLow = 3;
constexpr uint32_t kPhySpeedAbility = 4;
constexpr uint32_t kPhyExtAbility = 11;
constexpr uint16_t kPhyExtAbility10GBaseT = 0x4;
constexpr uint16_t kPhyExtAbility1000BaseT = 0x20;
constexpr uint32_t kPhyOvertemp = 0x9005;
constexpr uint16_t kPhyOvertempBit = 0x8;
constexpr uint32_t kPhyTqfResetStatus = 0xCC02;
// PHY XS and autonegotiation registers.
constexpr uint32_t kPhyControl = 0;
constexpr uint16_t kPhyReset = 0x8000;
constexpr uint16_t kAnRestart = 0x200;
constexpr uint32_t kAn10GControl = 0x20;
constexpr uint16_t kAn10GAdvertise = 0x1000;
constexpr uint32_t kAnVendorControl = 0xC400;
constexpr uint16_t kAnVendor1G = 0x8000;
constexpr uint16_t kAnVendor5G = 0x800;
constexpr uint16_t kAnVendor2_5G = 0x400;
constexpr uint32_t kAnAdvertisement = 0x10;
constexpr uint16_t kAnAdvertise100M = 0x100;
constexpr uint16_t kAnAdvertise10M = 0x80;
constexpr uint32_t kAnTnx1GControl = 0x17;
constexpr uint16_t kAnTnx1GAdvertise = 0x4000;
// Vendor registers.
constexpr uint32_t kVendorLinkStatus = 1;
constexpr uint16_t kVendorLinkUp = 0x8;
constexpr uint16_t kVendorLink1G = 0x10;
constexpr uint32_t kVendorFirmwareTnx = 0x0B;
constexpr uint32_t kVendorFirmware = 0x20;
constexpr uint16_t kVendorPowerDown = 0x800;

constexpr uint16_t kTnxOvertempDevice = 0x151C;

uint32_t _parvox_mdio_address(parvox_hw* hw, uint32_t reg, uint32_t device) {
    return reg | (device << PARVOX_MDIO_DEVICE_SHIFT) | (hw->phy.addr << PARVOX_MDIO_PHY_ADDR_SHIFT);
}

// Starts one MDIO cycle and waits for the busy bit to clear.
bool _parvox_mdio_cycle(parvox_hw* hw, uint32_t command) {
    parvox_write_reg(hw, PARVOX_MDIO_COMMAND, command);
    for (uint32_t i = 0; i < PARVOX_MDIO_POLLS; ++i) {
        parvox_delay_us(10);
        if ((parvox_read_reg(hw, PARVOX_MDIO_COMMAND) & PARVOX_MDIO_BUSY) == 0) {
            return true;
        }
    }
    return false;
}

// The speeds the PHY may advertise: asked for and present in its abilities.
bool _parvox_wanted(parvox_hw* hw, uint32_t abilities, uint32_t speed) {
    return (hw->phy.autoneg_advertised & speed) != 0 && (abilities & speed) != 0;
}

// Read-modify-write of one PHY register through the PHY slots.
void _parvox_phy_update(parvox_hw* hw, uint32_t reg, uint32_t device, uint16_t clear, uint16_t set) {
    uint16_t value = 0;
    parvox_read_phy_reg(hw, reg, device, &value);
    value = (uint16_t)((value & ~clear) | set);
    parvox_write_phy_reg(hw, reg, device, value);
}

}  // namespace

uint32_t parvox_phy_kind_of_id(uint32_t id) {
    for (const parvox_phy_id_entry& entry : kPhyIds) {
        if (entry.id == id) {
            return entry.kind;
        }
    }
    return PARVOX_PHY_UNKNOWN;
}

const parvox_phy_id_entry* parvox_phy_id_table(uint32_t* count) {
    if (count != nullptr) {
        *count = (uint32_t)std::size(kPhyIds);
    }
    return kPhyIds;
}

int parvox_init_phy_ops_generic(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    parvox_phy_operations& ops = hw->phy.ops;
    ops.identify = parvox_identify_phy_generic;
    // The module-identification slot stays empty: the shared code has no module identification.
    ops.reset = parvox_reset_phy_generic;
    ops.read_reg = parvox_read_phy_reg_generic;
    ops.write_reg = parvox_write_phy_reg_generic;
    ops.read_reg_mdi = parvox_read_phy_reg_mdi;
    ops.write_reg_mdi = parvox_write_phy_reg_mdi;
    ops.setup_link = parvox_setup_phy_link_generic;
    ops.setup_link_speed = parvox_setup_phy_link_speed_generic;
    ops.check_link = nullptr;
    ops.get_firmware_version = parvox_get_phy_firmware_version_generic;
    ops.read_i2c_byte = parvox_read_i2c_byte_generic;
    ops.write_i2c_byte = parvox_write_i2c_byte_generic;
    ops.read_i2c_sff8472 = parvox_read_i2c_sff8472_generic;
    ops.read_i2c_eeprom = parvox_read_i2c_eeprom_generic;
    ops.write_i2c_eeprom = parvox_write_i2c_eeprom_generic;
    ops.i2c_bus_clear = parvox_i2c_bus_clear;
    ops.check_overtemp = parvox_tn_check_overtemp;
    ops.read_i2c_byte_unlocked = parvox_read_i2c_byte_generic_unlocked;
    ops.write_i2c_byte_unlocked = parvox_write_i2c_byte_generic_unlocked;
    hw->phy.sfp_type = PARVOX_SFP_TYPE_UNKNOWN;
    return PARVOX_SUCCESS;
}

// ---- MDIO ------------------------------------------------------------------------------------------------------
int parvox_read_phy_reg_mdi(parvox_hw* hw, uint32_t reg, uint32_t device, uint16_t* value) {
    const uint32_t address = _parvox_mdio_address(hw, reg, device);
    if (!_parvox_mdio_cycle(hw, address | PARVOX_MDIO_ADDRESS_CYCLE)) {
        parvox_debug("%s: PHY address command did not complete.\n\n", __func__);
        parvox_debug("%s: PHY address command did not complete, returning PARVOX_ERR_PHY\n", __func__);
        return PARVOX_ERR_PHY;
    }
    if (!_parvox_mdio_cycle(hw, address | PARVOX_MDIO_READ_CYCLE)) {
        parvox_debug("%s: PHY read command didn't complete\n\n", __func__);
        parvox_debug("%s: PHY read command didn't complete, returning PARVOX_ERR_PHY\n", __func__);
        return PARVOX_ERR_PHY;
    }
    *value = (uint16_t)(parvox_read_reg(hw, PARVOX_MDIO_DATA) >> PARVOX_MDIO_READ_SHIFT);
    return PARVOX_SUCCESS;
}

int parvox_write_phy_reg_mdi(parvox_hw* hw, uint32_t reg, uint32_t device, uint16_t value) {
    parvox_write_reg(hw, PARVOX_MDIO_DATA, value);
    const uint32_t address = _parvox_mdio_address(hw, reg, device);
    if (!_parvox_mdio_cycle(hw, address | PARVOX_MDIO_ADDRESS_CYCLE)) {
        parvox_debug("%s: PHY address cmd didn't complete\n\n", __func__);
        return PARVOX_ERR_PHY;
    }
    if (!_parvox_mdio_cycle(hw, address | PARVOX_MDIO_WRITE_CYCLE)) {
        parvox_debug("%s: PHY write cmd didn't complete\n\n", __func__);
        return PARVOX_ERR_PHY;
    }
    return PARVOX_SUCCESS;
}

int parvox_read_phy_reg_generic(parvox_hw* hw, uint32_t reg, uint32_t device, uint16_t* value) {
    parvox_trace_entry(__func__);
    const uint32_t mask = hw->phy.phy_sync_mask;
    if (parvox_acquire_swfw_semaphore(hw, mask) != PARVOX_SUCCESS) {
        return PARVOX_ERR_SWFW_SYNC;
    }
    const int status =
        hw->phy.ops.read_reg_mdi != nullptr ? hw->phy.ops.read_reg_mdi(hw, reg, device, value) : PARVOX_NOT_IMPLEMENTED;
    parvox_release_swfw_semaphore(hw, mask);
    return status;
}

int parvox_write_phy_reg_generic(parvox_hw* hw, uint32_t reg, uint32_t device, uint16_t value) {
    parvox_trace_entry(__func__);
    const uint32_t mask = hw->phy.phy_sync_mask;
    if (parvox_acquire_swfw_semaphore(hw, mask) != PARVOX_SUCCESS) {
        return PARVOX_ERR_SWFW_SYNC;
    }
    const int status = hw->phy.ops.write_reg_mdi != nullptr ? hw->phy.ops.write_reg_mdi(hw, reg, device, value)
                                                            : PARVOX_NOT_IMPLEMENTED;
    parvox_release_swfw_semaphore(hw, mask);
    return status;
}

bool parvox_check_reset_blocked(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    if (hw->mac.type == PARVOX_MAC_TQA) {
        return false;
    }
    if ((parvox_read_reg(hw, PARVOX_MNG_VETO) & PARVOX_MNG_VETO_BIT) != 0) {
        parvox_debug("%s: MNG_VETO bit detected.\n\n", __func__);
        return true;
    }
    return false;
}

// ---- Identification ---------------------------------------------------------------------------------------------
bool parvox_validate_phy_addr(parvox_hw* hw, uint32_t address) {
    parvox_trace_entry(__func__);
    hw->phy.addr = address;
    uint16_t high = 0;
    if (hw->phy.ops.read_reg == nullptr ||
        hw->phy.ops.read_reg(hw, kPhyIdHigh, PARVOX_MDIO_PMA_PMD, &high) != PARVOX_SUCCESS) {
        return false;
    }
    parvox_debug("%s: PHY ID HIGH is 0x%04X\n", __func__, high);
    return high != 0 && high != 0xFFFF;
}

int parvox_get_phy_id(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    uint16_t high = 0;
    uint16_t low = 0;
    if (hw->phy.ops.read_reg == nullptr) {
        return PARVOX_NOT_IMPLEMENTED;
    }
    int status = hw->phy.ops.read_reg(hw, kPhyIdHigh, PARVOX_MDIO_PMA_PMD, &high);
    if (status == PARVOX_SUCCESS) {
        status = hw->phy.ops.read_reg(hw, kPhyIdLow, PARVOX_MDIO_PMA_PMD, &low);
    }
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    hw->phy.id = ((uint32_t)high << 16) | (low & 0xFFF0);
    hw->phy.revision = low & 0xF;
    parvox_debug("%s: PHY_ID_HIGH 0x%04X, PHY_ID_LOW 0x%04X\n", __func__, high, low);
    return PARVOX_SUCCESS;
}

uint32_t parvox_get_phy_type_from_id(uint32_t id) {
    parvox_trace_entry(__func__);
    const uint32_t kind = parvox_phy_kind_of_id(id);
    parvox_debug("%s: phy type found is %d\n", __func__, kind);
    return kind;
}

bool parvox_probe_phy(parvox_hw* hw, uint32_t address) {
    parvox_trace_entry(__func__);
    if (!parvox_validate_phy_addr(hw, address)) {
        parvox_debug("%s: Unable to validate PHY address 0x%04X\n", __func__, address);
        return false;
    }
    if (parvox_get_phy_id(hw) != PARVOX_SUCCESS) {
        return false;
    }
    hw->phy.type = parvox_get_phy_type_from_id(hw->phy.id);
    if (hw->phy.type == PARVOX_PHY_UNKNOWN) {
        uint16_t ability = 0;
        if (hw->phy.ops.read_reg != nullptr) {
            hw->phy.ops.read_reg(hw, kPhyExtAbility, PARVOX_MDIO_PMA_PMD, &ability);
        }
        hw->phy.type = (ability & (kPhyExtAbility10GBaseT | kPhyExtAbility1000BaseT)) != 0 ? PARVOX_PHY_UNKNOWN_COPPER
                                                                                           : PARVOX_PHY_GENERIC;
    }
    return true;
}

// A Tqe PHY that does not answer is taken to be the generation's own copper PHY: its default
// identifier is split as a read one is (identifier and revision), so that it has a kind and
// later accesses do not probe the bus again.
int parvox_identify_phy_generic(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    if (hw->phy.phy_sync_mask == 0) {
        hw->phy.phy_sync_mask = hw->bus.lan_id != 0 ? PARVOX_SWFW_PHY1 : PARVOX_SWFW_PHY0;
    }
    if (hw->phy.type != PARVOX_PHY_UNKNOWN) {
        return PARVOX_SUCCESS;
    }
    if (hw->phy.mng_if_select != 0) {
        return parvox_probe_phy(hw, (hw->phy.mng_if_select >> 3) & 0x1F) ? PARVOX_SUCCESS : PARVOX_ERR_PHY_ADDR_INVALID;
    }
    bool found = false;
    for (uint32_t address = 0; address < PARVOX_PHY_ADDRESSES && !found; ++address) {
        found = parvox_probe_phy(hw, address);
    }
    if ((!found || hw->phy.type == PARVOX_PHY_UNKNOWN) && hw->mac.type == PARVOX_MAC_TQE) {
        parvox_debug("%s: Unable to read PHY dev ID from HW, assuming default.\n", __func__);
        hw->phy.addr = 0;
        hw->phy.id = PARVOX_TQE_DEFAULT_PHY_ID & 0xFFFFFFF0;
        hw->phy.revision = PARVOX_TQE_DEFAULT_PHY_ID & 0xF;
        hw->phy.type = parvox_get_phy_type_from_id(hw->phy.id);
        return PARVOX_SUCCESS;
    }
    if (!found) {
        hw->phy.addr = 0;
        return PARVOX_ERR_PHY_ADDR_INVALID;
    }
    return PARVOX_SUCCESS;
}

// ---- Reset and link -------------------------------------------------------------------------------------------
int parvox_reset_phy_generic(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    if (hw->phy.type == PARVOX_PHY_UNKNOWN) {
        const int status = parvox_identify_phy_generic(hw);
        if (status != PARVOX_SUCCESS) {
            return status;
        }
    }
    if (hw->phy.type == PARVOX_PHY_NONE) {
        return PARVOX_SUCCESS;
    }
    if (hw->phy.reset_after_overtemp == 0 && hw->phy.ops.check_overtemp != nullptr &&
        hw->phy.ops.check_overtemp(hw) == PARVOX_ERR_OVERTEMP) {
        return PARVOX_SUCCESS;
    }
    if (parvox_check_reset_blocked(hw)) {
        return PARVOX_SUCCESS;
    }
    if (hw->phy.ops.write_reg == nullptr || hw->phy.ops.read_reg == nullptr) {
        return PARVOX_NOT_IMPLEMENTED;
    }
    hw->phy.ops.write_reg(hw, kPhyControl, PARVOX_MDIO_PHY_XS, kPhyReset);
    uint16_t value = kPhyReset;
    for (uint32_t i = 0; i < PARVOX_PHY_RESET_POLLS; ++i) {
        parvox_delay_ms(100);
        int status = PARVOX_SUCCESS;
        if (hw->phy.type == PARVOX_PHY_EXT_COPPER_TQF) {
            status = hw->phy.ops.read_reg(hw, kPhyTqfResetStatus, PARVOX_MDIO_PMA_PMD, &value);
            if (status != PARVOX_SUCCESS) {
                return status;
            }
            if ((value & 0x3) != 0) {
                parvox_delay_us(2);
                break;
            }
        } else {
            status = hw->phy.ops.read_reg(hw, kPhyControl, PARVOX_MDIO_PHY_XS, &value);
            if (status != PARVOX_SUCCESS) {
                return status;
            }
            if ((value & kPhyReset) == 0) {
                parvox_delay_us(2);
                break;
            }
        }
    }
    if ((value & kPhyReset) != 0) {
        parvox_debug("%s: PHY reset polling failed to complete.\n\n", __func__);
        return PARVOX_ERR_RESET_FAILED;
    }
    return PARVOX_SUCCESS;
}

int parvox_get_copper_link_capabilities_generic(parvox_hw* hw, uint32_t* speed, bool* autoneg) {
    parvox_trace_entry(__func__);
    *autoneg = true;
    if (hw->phy.speeds_supported != 0) {
        *speed = hw->phy.speeds_supported;
        return PARVOX_SUCCESS;
    }
    *speed = 0;
    uint16_t ability = 0;
    const int status = hw->phy.ops.read_reg != nullptr
                           ? hw->phy.ops.read_reg(hw, kPhySpeedAbility, PARVOX_MDIO_PMA_PMD, &ability)
                           : PARVOX_NOT_IMPLEMENTED;
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    uint32_t speeds = 0;
    if ((ability & 0x1) != 0) {
        speeds |= PARVOX_LINK_SPEED_10GB_FULL;
    }
    if ((ability & 0x10) != 0) {
        speeds |= PARVOX_LINK_SPEED_1GB_FULL;
    }
    if ((ability & 0x20) != 0) {
        speeds |= PARVOX_LINK_SPEED_100_FULL;
    }
    const uint32_t type = hw->mac.type;
    if (type == PARVOX_MAC_TQF_X || type == PARVOX_MAC_TQF_A) {
        speeds &= ~PARVOX_LINK_SPEED_100_FULL;
    }
    if (type == PARVOX_MAC_TQE || type == PARVOX_MAC_TQK || type == PARVOX_MAC_VQH) {
        speeds |= PARVOX_LINK_SPEED_2_5GB_FULL | PARVOX_LINK_SPEED_5GB_FULL;
    }
    hw->phy.speeds_supported = speeds;
    *speed = speeds;
    return PARVOX_SUCCESS;
}

int parvox_setup_phy_link_generic(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    uint32_t abilities = 0;
    bool autoneg = false;
    parvox_get_copper_link_capabilities_generic(hw, &abilities, &autoneg);
    _parvox_phy_update(hw, kAn10GControl, PARVOX_MDIO_AUTO_NEG, kAn10GAdvertise,
                       _parvox_wanted(hw, abilities, PARVOX_LINK_SPEED_10GB_FULL) ? kAn10GAdvertise : 0);
    const uint32_t type = hw->mac.type;
    uint16_t clear = kAnVendor1G;
    uint16_t set = _parvox_wanted(hw, abilities, PARVOX_LINK_SPEED_1GB_FULL) ? kAnVendor1G : 0;
    if (type == PARVOX_MAC_TQE || type == PARVOX_MAC_TQK || type == PARVOX_MAC_VQH) {
        clear |= kAnVendor5G | kAnVendor2_5G;
        if (_parvox_wanted(hw, abilities, PARVOX_LINK_SPEED_5GB_FULL)) {
            set |= kAnVendor5G;
        }
        if (_parvox_wanted(hw, abilities, PARVOX_LINK_SPEED_2_5GB_FULL)) {
            set |= kAnVendor2_5G;
        }
    }
    _parvox_phy_update(hw, kAnVendorControl, PARVOX_MDIO_AUTO_NEG, clear, set);
    _parvox_phy_update(hw, kAnAdvertisement, PARVOX_MDIO_AUTO_NEG, kAnAdvertise100M | kAnAdvertise10M,
                       _parvox_wanted(hw, abilities, PARVOX_LINK_SPEED_100_FULL) ? kAnAdvertise100M : 0);
    parvox_restart_phy_autoneg(hw);
    return PARVOX_SUCCESS;
}

int parvox_setup_phy_link_tnx(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    uint32_t abilities = 0;
    bool autoneg = false;
    parvox_get_copper_link_capabilities_generic(hw, &abilities, &autoneg);
    if ((abilities & PARVOX_LINK_SPEED_10GB_FULL) != 0) {
        _parvox_phy_update(hw, kAn10GControl, PARVOX_MDIO_AUTO_NEG, kAn10GAdvertise,
                           _parvox_wanted(hw, abilities, PARVOX_LINK_SPEED_10GB_FULL) ? kAn10GAdvertise : 0);
    }
    if ((abilities & PARVOX_LINK_SPEED_1GB_FULL) != 0) {
        _parvox_phy_update(hw, kAnTnx1GControl, PARVOX_MDIO_AUTO_NEG, kAnTnx1GAdvertise,
                           _parvox_wanted(hw, abilities, PARVOX_LINK_SPEED_1GB_FULL) ? kAnTnx1GAdvertise : 0);
    }
    if ((abilities & PARVOX_LINK_SPEED_100_FULL) != 0) {
        _parvox_phy_update(hw, kAnAdvertisement, PARVOX_MDIO_AUTO_NEG, kAnAdvertise100M,
                           _parvox_wanted(hw, abilities, PARVOX_LINK_SPEED_100_FULL) ? kAnAdvertise100M : 0);
    }
    parvox_restart_phy_autoneg(hw);
    return PARVOX_SUCCESS;
}

int parvox_setup_phy_link_speed_generic(parvox_hw* hw, uint32_t speed, bool) {
    parvox_trace_entry(__func__);
    const uint32_t allowed = PARVOX_LINK_SPEED_10GB_FULL | PARVOX_LINK_SPEED_5GB_FULL | PARVOX_LINK_SPEED_2_5GB_FULL |
                             PARVOX_LINK_SPEED_1GB_FULL | PARVOX_LINK_SPEED_100_FULL | PARVOX_LINK_SPEED_10_FULL;
    hw->phy.autoneg_advertised = speed & allowed;
    parvox_setup_phy_link(hw);
    return PARVOX_SUCCESS;
}

void parvox_restart_phy_autoneg(parvox_hw* hw) {
    if (parvox_check_reset_blocked(hw)) {
        return;
    }
    _parvox_phy_update(hw, kPhyControl, PARVOX_MDIO_AUTO_NEG, 0, kAnRestart);
}

int parvox_check_phy_link_tnx(parvox_hw* hw, uint32_t* speed, bool* link_up) {
    parvox_trace_entry(__func__);
    *link_up = false;
    *speed = PARVOX_LINK_SPEED_10GB_FULL;
    int status = PARVOX_SUCCESS;
    for (uint32_t i = 0; i < 10; ++i) {
        parvox_delay_us(10);
        uint16_t value = 0;
        status = hw->phy.ops.read_reg != nullptr
                     ? hw->phy.ops.read_reg(hw, kVendorLinkStatus, PARVOX_MDIO_VENDOR, &value)
                     : PARVOX_NOT_IMPLEMENTED;
        if (status == PARVOX_SUCCESS && (value & kVendorLinkUp) != 0) {
            *link_up = true;
            if ((value & kVendorLink1G) != 0) {
                *speed = PARVOX_LINK_SPEED_1GB_FULL;
            }
            break;
        }
    }
    return status;
}

int parvox_get_phy_firmware_version_generic(parvox_hw* hw, uint16_t* version) {
    parvox_trace_entry(__func__);
    return hw->phy.ops.read_reg != nullptr ? hw->phy.ops.read_reg(hw, kVendorFirmware, PARVOX_MDIO_VENDOR, version)
                                           : PARVOX_NOT_IMPLEMENTED;
}

int parvox_get_phy_firmware_version_tnx(parvox_hw* hw, uint16_t* version) {
    parvox_trace_entry(__func__);
    return hw->phy.ops.read_reg != nullptr ? hw->phy.ops.read_reg(hw, kVendorFirmwareTnx, PARVOX_MDIO_VENDOR, version)
                                           : PARVOX_NOT_IMPLEMENTED;
}

int parvox_tn_check_overtemp(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    if (hw->device_id != kTnxOvertempDevice) {
        return PARVOX_SUCCESS;
    }
    uint16_t value = 0;
    if (hw->phy.ops.read_reg != nullptr) {
        hw->phy.ops.read_reg(hw, kPhyOvertemp, PARVOX_MDIO_PMA_PMD, &value);
    }
    if ((value & kPhyOvertempBit) != 0) {
        parvox_debug("%s: Device over temperature\n", __func__);
        return PARVOX_ERR_OVERTEMP;
    }
    return PARVOX_SUCCESS;
}

int parvox_switch_copper_phy_power(parvox_hw* hw, bool on) {
    parvox_trace_entry(__func__);
    uint16_t value = 0;
    const int status = hw->phy.ops.read_reg != nullptr
                           ? hw->phy.ops.read_reg(hw, kPhyControl, PARVOX_MDIO_VENDOR, &value)
                           : PARVOX_NOT_IMPLEMENTED;
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    if (on) {
        value &= (uint16_t)~kVendorPowerDown;
    } else {
        if (parvox_mng_present(hw) || parvox_check_reset_blocked(hw)) {
            return PARVOX_SUCCESS;
        }
        value |= kVendorPowerDown;
    }
    return hw->phy.ops.write_reg(hw, kPhyControl, PARVOX_MDIO_VENDOR, value);
}
