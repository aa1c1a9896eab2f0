// The shared MAC type of a device, the table set-up and installer dispatch, the parameter
// initialisers and the API wrappers over the four operation tables.
#include "gemlo_api.h"

#include "gemlo_gqa.h"
#include "gemlo_gqab.h"
#include "gemlo_gqag.h"
#include "gemlo_gqb.h"
#include "gemlo_gqc.h"
#include "gemlo_gqd.h"
#include "gemlo_gqi.h"
#include "gemlo_gqu.h"
#include "gemlo_gqy.h"
#include "gemlo_gqm.h"
#include "gemlo_mac.h"
#include "gemlo_mbx.h"
#include "gemlo_nvm.h"
#include "gemlo_nvm_content.h"
#include "gemlo_nvm_protected.h"
#include "gemlo_osdep.h"
#include "gemlo_phy.h"
#include "gemlo_vf.h"

namespace {

struct GemloDeviceMacType {
    uint16_t device_id;
    gemlo_mac_type type;
};

// Every device id of the family and its shared MAC type.
constexpr GemloDeviceMacType kGemloDevices[] = {
    {0x1000, 1},  {0x1001, 2},  {0x1004, 2},  {0x1008, 3},  {0x1009, 3},  {0x100C, 3},  {0x100D, 3},  {0x100E, 4},
    {0x1015, 4},  {0x1016, 4},  {0x1017, 4},  {0x101E, 4},  {0x100F, 5},  {0x1011, 5},  {0x1026, 6},  {0x1027, 6},
    {0x1028, 6},  {0x1010, 7},  {0x1012, 7},  {0x101D, 7},  {0x1079, 8},  {0x107A, 8},  {0x107B, 8},  {0x108A, 8},
    {0x1099, 8},  {0x109B, 8},  {0x10B5, 8},  {0x1013, 9},  {0x1014, 9},  {0x1018, 9},  {0x1076, 10}, {0x1077, 10},
    {0x1078, 10}, {0x107C, 10}, {0x1019, 11}, {0x101A, 11}, {0x1075, 12}, {0x105E, 13}, {0x105F, 13}, {0x1060, 13},
    {0x10A0, 13}, {0x10A1, 13}, {0x10A4, 13}, {0x10A5, 13}, {0x10BC, 13}, {0x10C1, 13}, {0x10D5, 13}, {0x10D9, 13},
    {0x10DA, 13}, {0x107D, 14}, {0x107E, 14}, {0x107F, 14}, {0x10B9, 14}, {0x108B, 15}, {0x108C, 15}, {0x109A, 15},
    {0x10D3, 16}, {0x10F6, 16}, {0xF0F3, 16}, {0x150C, 17}, {0x1096, 18}, {0x1098, 18}, {0x10BA, 18}, {0x10BB, 18},
    {0x1049, 19}, {0x104A, 19}, {0x104B, 19}, {0x104C, 19}, {0x104D, 19}, {0x10C4, 19}, {0x10C5, 19}, {0x1501, 19},
    {0x10BD, 20}, {0x10BF, 20}, {0x10C0, 20}, {0x10C2, 20}, {0x10C3, 20}, {0x10CB, 20}, {0x10CC, 20}, {0x10CD, 20},
    {0x10CE, 20}, {0x10E5, 20}, {0x10F5, 20}, {0x294C, 20}, {0x10DE, 21}, {0x10DF, 21}, {0x1525, 21}, {0xF0FC, 21},
    {0xF0FD, 21}, {0xF0FE, 21}, {0x10EA, 22}, {0x10EB, 22}, {0x10EF, 22}, {0x10F0, 22}, {0x1506, 22}, {0x1519, 22},
    {0x1502, 23}, {0x1503, 23}, {0x153A, 24}, {0x153B, 24}, {0x1559, 24}, {0x155A, 24}, {0x15A0, 24}, {0x15A1, 24},
    {0x15A2, 24}, {0x15A3, 24}, {0x0D53, 25}, {0x0D55, 25}, {0x156F, 25}, {0x1570, 25}, {0x15B7, 25}, {0x15B8, 25},
    {0x15B9, 25}, {0x15D6, 25}, {0x15D7, 25}, {0x15D8, 25}, {0x15E3, 25}, {0x0D4C, 26}, {0x0D4D, 26}, {0x0D4E, 26},
    {0x0D4F, 26}, {0x15BB, 26}, {0x15BC, 26}, {0x15BD, 26}, {0x15BE, 26}, {0x15DF, 26}, {0x15E0, 26}, {0x15E1, 26},
    {0x15E2, 26}, {0x0DC5, 27}, {0x0DC6, 27}, {0x15F4, 27}, {0x15F5, 27}, {0x15F9, 27}, {0x15FA, 27}, {0x15FB, 27},
    {0x15FC, 27}, {0x1A1E, 27}, {0x1A1F, 27}, {0x0DC7, 28}, {0x0DC8, 28}, {0x1A1C, 28}, {0x1A1D, 28}, {0x550C, 28},
    {0x550D, 28}, {0x550A, 29}, {0x550B, 29}, {0x550E, 29}, {0x550F, 29}, {0x57A0, 29}, {0x57A1, 29}, {0x5510, 30},
    {0x5511, 30}, {0x57B3, 30}, {0x57B4, 30}, {0x57B7, 30}, {0x57B8, 30}, {0x57B9, 30}, {0x57BA, 30}, {0x6748, 30},
    {0x6749, 30}, {0x10A7, 31}, {0x10A9, 31}, {0x10AA, 31}, {0x10AC, 31}, {0x10D6, 31}, {0x10E2, 31}, {0xF0E0, 31},
    {0x10C9, 32}, {0x10E6, 32}, {0x10E7, 32}, {0x10E8, 32}, {0x150A, 32}, {0x150D, 32}, {0x1518, 32}, {0x1526, 32},
    {0xF0E1, 32}, {0x0436, 33}, {0x0438, 33}, {0x043A, 33}, {0x043C, 33}, {0x0440, 33}, {0x1509, 33}, {0x150E, 33},
    {0x150F, 33}, {0x1510, 33}, {0x1511, 33}, {0x1516, 33}, {0x1527, 33}, {0xF0E2, 33}, {0x151F, 34}, {0x1521, 34},
    {0x1522, 34}, {0x1523, 34}, {0x1524, 34}, {0x1546, 34}, {0xF0F8, 34}, {0xF0F9, 34}, {0x1F40, 35}, {0x1F41, 35},
    {0x1F43, 35}, {0x1F45, 35}, {0x1531, 36}, {0x1533, 36}, {0x1534, 36}, {0x1535, 36}, {0x1536, 36}, {0x1537, 36},
    {0x1538, 36}, {0x157B, 36}, {0x157C, 36}, {0x15F6, 36}, {0xF0F0, 36}, {0x1532, 37}, {0x1539, 37}, {0xF0F1, 37},
    {0x0D9F, 38}, {0x125B, 38}, {0x125C, 38}, {0x125D, 38}, {0x125E, 38}, {0x125F, 38}, {0x15F2, 38}, {0x15F3, 38},
    {0x15F7, 38}, {0x15F8, 38}, {0x15FD, 38}, {0x3100, 38}, {0x3101, 38}, {0x3102, 38}, {0x5502, 38}, {0x5503, 38},
    {0x10CA, 39}, {0x152D, 39}, {0x1520, 40}, {0x152F, 40},
};
static_assert(sizeof(kGemloDevices) / sizeof(kGemloDevices[0]) == 236, "236 device ids");

typedef void (*GemloInstaller)(gemlo_hw*);

// The table installer of each shared MAC type (index = type); a type without one (0, which the
// set-up refuses first) leaves its initialiser slots empty.
constexpr GemloInstaller kGemloInstallers[GEMLO_MAC_LAST + 1] = {
    nullptr,  // 0: not set
    gemlo_init_function_pointers_gqc,
    gemlo_init_function_pointers_gqd,  // 2-3: gqd and gqe
    gemlo_init_function_pointers_gqd,
    gemlo_init_function_pointers_gqa,  // 4-8: gqa, gqf and gqg
    gemlo_init_function_pointers_gqa,
    gemlo_init_function_pointers_gqa,
    gemlo_init_function_pointers_gqa,
    gemlo_init_function_pointers_gqa,
    gemlo_init_function_pointers_gqb,  // 9-12: gqb and gqh
    gemlo_init_function_pointers_gqb,
    gemlo_init_function_pointers_gqb,
    gemlo_init_function_pointers_gqb,
    gemlo_init_function_pointers_gqi,  // 13-17: the gqi class
    gemlo_init_function_pointers_gqi,
    gemlo_init_function_pointers_gqi,
    gemlo_init_function_pointers_gqi,
    gemlo_init_function_pointers_gqi,
    gemlo_init_function_pointers_gqu,  // 18: gqu
    gemlo_init_function_pointers_gqy,  // 19-30: the chipset-hub class
    gemlo_init_function_pointers_gqy,
    gemlo_init_function_pointers_gqy,
    gemlo_init_function_pointers_gqy,
    gemlo_init_function_pointers_gqy,
    gemlo_init_function_pointers_gqy,
    gemlo_init_function_pointers_gqy,
    gemlo_init_function_pointers_gqy,
    gemlo_init_function_pointers_gqy,
    gemlo_init_function_pointers_gqy,
    gemlo_init_function_pointers_gqy,
    gemlo_init_function_pointers_gqy,
    gemlo_init_function_pointers_gqm,  // 31-35: the gqm class
    gemlo_init_function_pointers_gqm,
    gemlo_init_function_pointers_gqm,
    gemlo_init_function_pointers_gqm,
    gemlo_init_function_pointers_gqm,
    gemlo_init_function_pointers_gqab,  // 36-37: gqab and gqac
    gemlo_init_function_pointers_gqab,
    gemlo_init_function_pointers_gqag,  // 38: gqag
    gemlo_init_function_pointers_vf,    // 39-40: the virtual functions of gqn and gqai
    gemlo_init_function_pointers_vf,
};

const char* const kSetup = "gemlo_setup_init_funcs";

}  // namespace

gemlo_mac_type gemlo_mac_type_for_device_id(uint16_t device_id) {
    for (const GemloDeviceMacType& entry : kGemloDevices) {
        if (entry.device_id == device_id) {
            return entry.type;
        }
    }
    return GEMLO_MAC_UNDEFINED;
}

bool gemlo_has_installer(gemlo_mac_type type) { return type <= GEMLO_MAC_LAST && kGemloInstallers[type] != nullptr; }

int32_t gemlo_set_mac_type(gemlo_hw* hw) {
    gemlo_trace_entry("gemlo_set_mac_type");
    const gemlo_mac_type type = gemlo_mac_type_for_device_id(hw->device_id);
    if (type == GEMLO_MAC_UNDEFINED) {
        return GEMLO_STATUS_MAC_TYPE_ERROR;
    }
    hw->mac.type = type;
    return GEMLO_STATUS_SUCCESS;
}

int32_t gemlo_setup_init_funcs(gemlo_hw* hw, bool init_device) {
    int32_t status = gemlo_set_mac_type(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug("%s: ERROR: MAC type could not be set properly.\n", kSetup);
        return status;
    }
    if (hw->reg_base == nullptr) {
        gemlo_debug("%s: ERROR: Registers not mapped\n", kSetup);
        return GEMLO_STATUS_CONFIG_ERROR;
    }
    gemlo_init_mac_ops_generic(hw);
    gemlo_init_phy_ops_generic(hw);
    gemlo_init_nvm_ops_generic(hw);
    gemlo_init_nvm_ops_protected(hw);
    gemlo_init_mbx_ops_generic(hw);
    if (hw->mac.type == GEMLO_MAC_UNDEFINED || hw->mac.type > GEMLO_MAC_LAST) {
        gemlo_debug("%s: Hardware not supported\n", kSetup);
        return GEMLO_STATUS_CONFIG_ERROR;
    }
    const GemloInstaller installer = kGemloInstallers[hw->mac.type];
    if (installer != nullptr) {
        installer(hw);
    } else {
        // A type without an installer: the parameter initialisers report it.
        hw->mac.ops.init_params = nullptr;
        hw->nvm.ops.init_params = nullptr;
        hw->phy.ops.init_params = nullptr;
    }
    if (!init_device) {
        return GEMLO_STATUS_SUCCESS;
    }
    status = gemlo_init_mac_params(hw);
    if (status == GEMLO_STATUS_SUCCESS) {
        status = gemlo_init_nvm_params(hw);
    }
    if (status == GEMLO_STATUS_SUCCESS) {
        status = gemlo_init_phy_params(hw);
    }
    if (status == GEMLO_STATUS_SUCCESS) {
        status = gemlo_init_mbx_params(hw);
    }
    return status;
}

namespace {
int32_t _gemlo_run_initializer(gemlo_hw* hw, int32_t (*slot)(gemlo_hw*), const char* name, const char* null_text,
                               const char* error_text) {
    if (slot == nullptr) {
        gemlo_debug(null_text, name);
        return GEMLO_STATUS_CONFIG_ERROR;
    }
    const int32_t status = slot(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        gemlo_debug(error_text, name);
    }
    return status;
}
}  // namespace

int32_t gemlo_init_mac_params(gemlo_hw* hw) {
    return _gemlo_run_initializer(hw, hw->mac.ops.init_params, "gemlo_init_mac_params",
                                  "%s: mac.init_mac_params was NULL\n", "%s: MAC Initialization Error\n");
}

int32_t gemlo_init_nvm_params(gemlo_hw* hw) {
    hw->nvm.write_delay_ms = 10;
    return _gemlo_run_initializer(hw, hw->nvm.ops.init_params, "gemlo_init_nvm_params",
                                  "%s: nvm.init_nvm_params was NULL\n", "%s: NVM Initialization Error\n");
}

int32_t gemlo_init_phy_params(gemlo_hw* hw) {
    return _gemlo_run_initializer(hw, hw->phy.ops.init_params, "gemlo_init_phy_params",
                                  "%s: phy.init_phy_params was NULL\n", "%s: PHY Initialization Error\n");
}

int32_t gemlo_init_mbx_params(gemlo_hw* hw) {
    return _gemlo_run_initializer(hw, hw->mbx.ops.init_params, "gemlo_init_mbx_params",
                                  "%s: mbx.init_mbx_params was NULL\n", "%s: Mailbox Initialization Error\n");
}

// ---- Wrappers: one slot each; an empty slot gives the value the module expects of it. ----
#define GEMLO_CALL(slot, empty, ...) ((slot) != nullptr ? (slot)(__VA_ARGS__) : (empty))
#define GEMLO_CALL_VOID(slot, ...) \
    do {                           \
        if ((slot) != nullptr) {   \
            (slot)(__VA_ARGS__);   \
        }                          \
    } while (0)

int32_t gemlo_get_bus_info(gemlo_hw* hw) { return GEMLO_CALL(hw->mac.ops.get_bus_info, 0, hw); }
void gemlo_clear_vfta(gemlo_hw* hw) { GEMLO_CALL_VOID(hw->mac.ops.clear_vfta, hw); }
void gemlo_write_vfta(gemlo_hw* hw, uint32_t offset, uint32_t value) {
    GEMLO_CALL_VOID(hw->mac.ops.write_vfta, hw, offset, value);
}
void gemlo_update_mc_addr_list(gemlo_hw* hw, const uint8_t* list, uint32_t count) {
    GEMLO_CALL_VOID(hw->mac.ops.update_mc_addr_list, hw, list, count);
}
int32_t gemlo_check_for_link(gemlo_hw* hw) {
    return GEMLO_CALL(hw->mac.ops.check_for_link, GEMLO_STATUS_CONFIG_ERROR, hw);
}
bool gemlo_check_mng_mode(gemlo_hw* hw) { return GEMLO_CALL(hw->mac.ops.check_mng_mode, false, hw); }
int32_t gemlo_reset_hw(gemlo_hw* hw) { return GEMLO_CALL(hw->mac.ops.reset_hw, GEMLO_STATUS_CONFIG_ERROR, hw); }
int32_t gemlo_init_hw(gemlo_hw* hw) { return GEMLO_CALL(hw->mac.ops.init_hw, GEMLO_STATUS_CONFIG_ERROR, hw); }
int32_t gemlo_setup_link(gemlo_hw* hw) { return GEMLO_CALL(hw->mac.ops.setup_link, GEMLO_STATUS_CONFIG_ERROR, hw); }
int32_t gemlo_get_speed_and_duplex(gemlo_hw* hw, uint16_t* speed, uint16_t* duplex) {
    return GEMLO_CALL(hw->mac.ops.get_link_up_info, GEMLO_STATUS_CONFIG_ERROR, hw, speed, duplex);
}
int32_t gemlo_setup_led(gemlo_hw* hw) { return GEMLO_CALL(hw->mac.ops.setup_led, 0, hw); }
int32_t gemlo_cleanup_led(gemlo_hw* hw) { return GEMLO_CALL(hw->mac.ops.cleanup_led, 0, hw); }
int32_t gemlo_blink_led(gemlo_hw* hw) { return GEMLO_CALL(hw->mac.ops.blink_led, 0, hw); }
int32_t gemlo_id_led_init(gemlo_hw* hw) { return GEMLO_CALL(hw->mac.ops.id_led_init, 0, hw); }
int32_t gemlo_led_on(gemlo_hw* hw) { return GEMLO_CALL(hw->mac.ops.led_on, 0, hw); }
int32_t gemlo_led_off(gemlo_hw* hw) { return GEMLO_CALL(hw->mac.ops.led_off, 0, hw); }
void gemlo_reset_adaptive(gemlo_hw* hw) { gemlo_reset_adaptive_generic(hw); }
void gemlo_update_adaptive(gemlo_hw* hw) { gemlo_update_adaptive_generic(hw); }
int32_t gemlo_disable_pcie_primary(gemlo_hw* hw) { return gemlo_disable_pcie_primary_generic(hw); }
void gemlo_config_collision_dist(gemlo_hw* hw) { GEMLO_CALL_VOID(hw->mac.ops.config_collision_dist, hw); }
int32_t gemlo_rar_set(gemlo_hw* hw, const uint8_t* addr, uint32_t index) {
    return GEMLO_CALL(hw->mac.ops.rar_set, 0, hw, addr, index);
}
int32_t gemlo_validate_mdi_setting(gemlo_hw* hw) { return GEMLO_CALL(hw->mac.ops.validate_mdi_setting, 0, hw); }
uint32_t gemlo_hash_mc_addr(gemlo_hw* hw, const uint8_t* addr) { return gemlo_hash_mc_addr_generic(hw, addr); }
void gemlo_get_mac_addr(gemlo_hw* hw, uint8_t* addr) { GEMLO_CALL_VOID(hw->mac.ops.get_mac_addr, hw, addr); }
void gemlo_clear_hw_cntrs(gemlo_hw* hw) { GEMLO_CALL_VOID(hw->mac.ops.clear_hw_cntrs, hw); }
int32_t gemlo_check_polarity(gemlo_hw* hw) { return GEMLO_CALL(hw->phy.ops.check_polarity, 0, hw); }
int32_t gemlo_set_obff_timer(gemlo_hw* hw, uint32_t timer) {
    return GEMLO_CALL(hw->mac.ops.set_obff_timer, 0, hw, timer);
}
int32_t gemlo_check_reset_block(gemlo_hw* hw) { return GEMLO_CALL(hw->phy.ops.check_reset_block, 0, hw); }
int32_t gemlo_read_phy_reg(gemlo_hw* hw, uint32_t offset, uint16_t* data) {
    return GEMLO_CALL(hw->phy.ops.read_reg, 0, hw, offset, data);
}
int32_t gemlo_write_phy_reg(gemlo_hw* hw, uint32_t offset, uint16_t data) {
    return GEMLO_CALL(hw->phy.ops.write_reg, 0, hw, offset, data);
}
void gemlo_release_phy(gemlo_hw* hw) { GEMLO_CALL_VOID(hw->phy.ops.release, hw); }
int32_t gemlo_acquire_phy(gemlo_hw* hw) { return GEMLO_CALL(hw->phy.ops.acquire, 0, hw); }
int32_t gemlo_cfg_on_link_up(gemlo_hw* hw) { return GEMLO_CALL(hw->phy.ops.cfg_on_link_up, 0, hw); }
int32_t gemlo_read_ostl_reg(gemlo_hw* hw, uint32_t offset, uint16_t* data) {
    return gemlo_ostl_read_reg(hw, offset, data);
}
int32_t gemlo_write_ostl_reg(gemlo_hw* hw, uint32_t offset, uint16_t data) {
    return gemlo_ostl_write_reg(hw, offset, data);
}
int32_t gemlo_get_cable_length(gemlo_hw* hw) { return GEMLO_CALL(hw->phy.ops.get_cable_length, 0, hw); }
int32_t gemlo_get_phy_info(gemlo_hw* hw) { return GEMLO_CALL(hw->phy.ops.get_info, 0, hw); }
int32_t gemlo_phy_hw_reset(gemlo_hw* hw) { return GEMLO_CALL(hw->phy.ops.hw_reset, 0, hw); }
int32_t gemlo_phy_sw_reset(gemlo_hw* hw) { return GEMLO_CALL(hw->phy.ops.sw_reset, 0, hw); }
int32_t gemlo_set_d0_lplu_state(gemlo_hw* hw, uint8_t active) {
    return GEMLO_CALL(hw->phy.ops.set_d0_lplu_state, 0, hw, active != 0);
}
int32_t gemlo_set_d3_lplu_state(gemlo_hw* hw, uint8_t active) {
    return GEMLO_CALL(hw->phy.ops.set_d3_lplu_state, 0, hw, active != 0);
}
int32_t gemlo_read_mac_addr(gemlo_hw* hw) {
    return hw->mac.ops.read_mac_addr != nullptr ? hw->mac.ops.read_mac_addr(hw) : gemlo_read_mac_addr_from_rar(hw);
}
int32_t gemlo_read_pba_string(gemlo_hw* hw, uint8_t* pba, uint32_t pba_size) {
    return gemlo_read_pba_string_generic(hw, pba, pba_size);
}
int32_t gemlo_read_pba_length(gemlo_hw* hw, uint32_t* pba_size) { return gemlo_read_pba_length_generic(hw, pba_size); }
int32_t gemlo_read_pba_num(gemlo_hw* hw, uint32_t* pba_num) { return gemlo_read_pba_num_generic(hw, pba_num); }
int32_t gemlo_validate_nvm_checksum(gemlo_hw* hw) {
    return GEMLO_CALL(hw->nvm.ops.validate, GEMLO_STATUS_CONFIG_ERROR, hw);
}
int32_t gemlo_update_nvm_checksum(gemlo_hw* hw) {
    return GEMLO_CALL(hw->nvm.ops.update, GEMLO_STATUS_CONFIG_ERROR, hw);
}
void gemlo_reload_nvm(gemlo_hw* hw) { GEMLO_CALL_VOID(hw->nvm.ops.reload, hw); }
int32_t gemlo_read_nvm(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data) {
    return GEMLO_CALL(hw->nvm.ops.read, GEMLO_STATUS_CONFIG_ERROR, hw, offset, words, data);
}
// An empty write slot is a failure, as an empty read slot is: nothing was written.
int32_t gemlo_write_nvm(gemlo_hw* hw, uint16_t offset, uint16_t words, uint16_t* data) {
    return GEMLO_CALL(hw->nvm.ops.write, GEMLO_STATUS_CONFIG_ERROR, hw, offset, words, data);
}
int32_t gemlo_get_protected_block_size(gemlo_hw* hw, gemlo_nvm_protected_block* block, uint16_t* image,
                                       uint32_t image_words) {
    return GEMLO_CALL(hw->nvm.ops.get_protected_block_size, GEMLO_STATUS_CONFIG_ERROR, hw, block, image, image_words);
}
int32_t gemlo_get_protected_blocks(gemlo_hw* hw, gemlo_nvm_protected_block* blocks, uint16_t* count, uint32_t mask,
                                   uint16_t* image, uint32_t image_words) {
    return GEMLO_CALL(hw->nvm.ops.get_protected_blocks, GEMLO_STATUS_CONFIG_ERROR, hw, blocks, count, mask, image,
                      image_words);
}
int32_t gemlo_read_protected_blocks(gemlo_hw* hw, gemlo_nvm_protected_block* blocks, uint16_t count, uint16_t* buffer,
                                    uint32_t buffer_words) {
    return GEMLO_CALL(hw->nvm.ops.read_protected_blocks, GEMLO_STATUS_CONFIG_ERROR, hw, blocks, count, buffer,
                      buffer_words);
}
int32_t gemlo_write_protected_blocks(gemlo_hw* hw, gemlo_nvm_protected_block* blocks, uint16_t count, uint16_t* buffer,
                                     uint32_t buffer_words) {
    return GEMLO_CALL(hw->nvm.ops.write_protected_blocks, GEMLO_STATUS_CONFIG_ERROR, hw, blocks, count, buffer,
                      buffer_words);
}
int32_t gemlo_write_8bit_ctrl_reg(gemlo_hw* hw, uint32_t reg, uint32_t offset, uint8_t data) {
    return gemlo_write_8bit_ctrl_reg_generic(hw, reg, offset, data);
}
int32_t gemlo_power_up_phy(gemlo_hw* hw) {
    GEMLO_CALL_VOID(hw->phy.ops.power_up, hw);
    return gemlo_setup_link(hw);
}
void gemlo_power_down_phy(gemlo_hw* hw) { GEMLO_CALL_VOID(hw->phy.ops.power_down, hw); }
void gemlo_power_up_serdes(gemlo_hw* hw) { GEMLO_CALL_VOID(hw->mac.ops.power_up_serdes, hw); }
void gemlo_shutdown_serdes(gemlo_hw* hw) { GEMLO_CALL_VOID(hw->mac.ops.shutdown_serdes, hw); }
int32_t gemlo_get_thermal_sensor_data(gemlo_hw* hw) { return GEMLO_CALL(hw->mac.ops.get_thermal_sensor_data, 0, hw); }
int32_t gemlo_init_thermal_sensor_thresh(gemlo_hw* hw) {
    return GEMLO_CALL(hw->mac.ops.init_thermal_sensor_thresh, 0, hw);
}
int32_t gemlo_set_eee(gemlo_hw* hw, uint8_t adv2p5g, uint8_t adv1g, uint8_t adv100m) {
    return GEMLO_CALL(hw->mac.ops.set_eee, GEMLO_STATUS_CONFIG_ERROR, hw, adv2p5g != 0, adv1g != 0, adv100m != 0);
}
