// Records and constants of the 10-gigabit shared hardware code: the status codes, the MAC
// types, the register map, the five operation tables and the hardware record `parvox_hw`
// that the module's context begins with.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kor_operations.h"
#include "parvox_aci_type.h"
#include "kor_types.h"

struct parvox_hw;

// ---- Status codes ------------------------------------------------------------------------------
constexpr int PARVOX_SUCCESS = 0;
constexpr int PARVOX_NOT_IMPLEMENTED = 0x7FFFFFFF;  // an empty operation slot
constexpr int PARVOX_ERR_EEPROM = -1;
constexpr int PARVOX_ERR_EEPROM_CHECKSUM = -2;
constexpr int PARVOX_ERR_PHY = -3;
constexpr int PARVOX_ERR_CONFIG = -4;
constexpr int PARVOX_ERR_PARAM = -5;
constexpr int PARVOX_ERR_LINK_SETUP = -8;
constexpr int PARVOX_ERR_INVALID_MAC_ADDR = -10;
constexpr int PARVOX_ERR_DEVICE_NOT_SUPPORTED = -11;
constexpr int PARVOX_ERR_PCIE_PENDING = -12;
constexpr int PARVOX_ERR_INVALID_LINK_SETTINGS = -13;
constexpr int PARVOX_ERR_AUTONEG_NOT_COMPLETE = -14;
constexpr int PARVOX_ERR_RESET_FAILED = -15;
constexpr int PARVOX_ERR_SWFW_SYNC = -16;
constexpr int PARVOX_ERR_PHY_ADDR_INVALID = -17;
constexpr int PARVOX_ERR_I2C = -18;
constexpr int PARVOX_ERR_SFP_NOT_SUPPORTED = -19;
constexpr int PARVOX_ERR_SFP_NOT_PRESENT = -20;
constexpr int PARVOX_ERR_SFP_NO_INIT_SEQ = -21;
constexpr int PARVOX_ERR_NO_SAN_ADDR_PTR = -22;
constexpr int PARVOX_ERR_FDIR_REINIT_FAILED = -23;
constexpr int PARVOX_ERR_EEPROM_VERSION = -24;
constexpr int PARVOX_ERR_NO_SPACE = -25;
constexpr int PARVOX_ERR_OVERTEMP = -26;
constexpr int PARVOX_ERR_FC_NOT_NEGOTIATED = -27;
constexpr int PARVOX_ERR_SFP_SETUP_NOT_COMPLETE = -30;
constexpr int PARVOX_ERR_PBA_SECTION = -31;
constexpr int PARVOX_ERR_INVALID_ARGUMENT = -32;
constexpr int PARVOX_ERR_HOST_INTERFACE_COMMAND = -33;
constexpr int PARVOX_ERR_OUT_OF_MEM = -34;
constexpr int PARVOX_ERR_BYPASS = -35;
constexpr int PARVOX_ERR_FEATURE_NOT_SUPPORTED = -36;
constexpr int PARVOX_ERR_FDIR_CMD_INCOMPLETE = -38;
constexpr int PARVOX_ERR_FW_RESP_INVALID = -39;
constexpr int PARVOX_ERR_TOKEN_RETRY = -40;
constexpr int PARVOX_ERR_MBX = -41;
constexpr int PARVOX_ERR_MBX_NOMSG = -42;
constexpr int PARVOX_ERR_TIMEOUT = -43;
constexpr int PARVOX_ERR_NOT_SUPPORTED = -45;
constexpr int PARVOX_ERR_OUT_OF_RANGE = -46;
constexpr int PARVOX_ERR_NVM = -50;
constexpr int PARVOX_ERR_NVM_CHECKSUM = -51;
constexpr int PARVOX_ERR_NVM_BLANK_MODE = -53;
constexpr int PARVOX_ERR_TLV_EMPTY = -54;
constexpr int PARVOX_ERR_TLV_NOT_FOUND = -55;
constexpr int PARVOX_ERR_ACI_ERROR = -100;
constexpr int PARVOX_ERR_ACI_DISABLED = -101;
constexpr int PARVOX_ERR_ACI_TIMEOUT = -102;
constexpr int PARVOX_ERR_ACI_BUSY = -103;
constexpr int PARVOX_ERR_ACI_NO_WORK = -104;
constexpr int PARVOX_ERR_ACI_NO_EVENTS = -105;

// ---- Debug classes --------------------------------------------------------------------------------
constexpr uint32_t PARVOX_DEBUG_ENTRY = 0x10000;  // "Entering %s\n"
constexpr uint32_t PARVOX_DEBUG_CLASS = 0x40;     // failures and progress

// ---- MAC types ------------------------------------------------------------------------------------
enum parvox_mac_type : uint32_t {
    PARVOX_MAC_UNKNOWN = 0,
    PARVOX_MAC_TQA = 1,
    PARVOX_MAC_TQB = 2,
    PARVOX_MAC_TQB_VF = 3,
    PARVOX_MAC_TQD = 4,
    PARVOX_MAC_TQD_VF = 5,
    PARVOX_MAC_TQE = 6,
    PARVOX_MAC_TQF_X = 7,
    PARVOX_MAC_TQF_A = 8,
    PARVOX_MAC_TQE_VF = 9,
    PARVOX_MAC_TQF_X_VF = 10,
    PARVOX_MAC_TQF_A_VF = 11,
    PARVOX_MAC_TQK = 12,
    PARVOX_MAC_TQK_VF = 13,
    PARVOX_MAC_VQH = 14,
    PARVOX_MAC_VQH_VF = 15,
    PARVOX_MAC_TYPE_LAST = 15,
};

// ---- Register map ----------------------------------------------------------------------------------
// The per-generation register offsets and bit masks; `parvox_set_mac_type` points `reg_map`
// at one of the five constant maps.
enum parvox_register_map_entry : uint32_t {
    PARVOX_MAP_EEC = 0,         // EEPROM/flash control
    PARVOX_MAP_FLA = 1,         // flash access
    PARVOX_MAP_GRC = 3,         // flash-related register read by the module
    PARVOX_MAP_FACTPS = 4,      // function status (bit 30 LAN functions swapped)
    PARVOX_MAP_SWSM = 5,        // software semaphore
    PARVOX_MAP_SW_FW_SYNC = 6,  // SW/FW sync
    PARVOX_MAP_FWSM = 7,        // firmware status
    PARVOX_MAP_I2C_CLK_IN = 16,
    PARVOX_MAP_I2C_CLK_OUT = 17,
    PARVOX_MAP_I2C_DATA_IN = 18,
    PARVOX_MAP_I2C_DATA_OUT = 19,
    PARVOX_MAP_I2C_DATA_OE_N_EN = 20,
    PARVOX_MAP_I2C_BB_EN = 21,
    PARVOX_MAP_I2C_CLK_OE_N_EN = 22,
    PARVOX_MAP_I2CCTL = 23,
    PARVOX_MAP_ENTRIES = 24,
};
struct parvox_register_map {
    uint32_t entry[PARVOX_MAP_ENTRIES];
};

// ---- Caller-supplied list iterator -------------------------------------------------------------
// Gives the next 6-byte address of the caller's list, advances the cursor and reports the
// address's pool.
using parvox_addr_iterator = uint8_t* (*)(parvox_hw* hw, uint8_t** cursor, uint32_t* pool);

// ---- Operation tables ----------------------------------------------------------------------------
struct parvox_mac_operations {
    int (*init_hw)(parvox_hw*);
    int (*reset_hw)(parvox_hw*);
    int (*start_hw)(parvox_hw*);
    int (*clear_hw_cntrs)(parvox_hw*);
    void (*enable_relaxed_ordering)(parvox_hw*);
    uint32_t (*get_media_type)(parvox_hw*);
    uint64_t (*get_supported_physical_layer)(parvox_hw*);
    int (*get_mac_addr)(parvox_hw*, uint8_t* addr);
    int (*get_san_mac_addr)(parvox_hw*, uint8_t* addr);
    int (*set_san_mac_addr)(parvox_hw*, const uint8_t* addr);
    int (*get_device_caps)(parvox_hw*, uint16_t* caps);
    int (*get_wwn_prefix)(parvox_hw*, uint16_t* node, uint16_t* port);
    int (*get_fcoe_boot_status)(parvox_hw*, uint16_t* status);
    int (*stop_adapter)(parvox_hw*);
    int (*get_bus_info)(parvox_hw*);
    void (*set_lan_id)(parvox_hw*);
    int (*read_analog_reg8)(parvox_hw*, uint32_t reg, uint8_t* value);
    int (*write_analog_reg8)(parvox_hw*, uint32_t reg, uint8_t value);
    int (*setup_sfp)(parvox_hw*);
    int (*enable_rx_dma)(parvox_hw*, uint32_t rxctrl);
    int (*disable_sec_rx_path)(parvox_hw*);
    int (*enable_sec_rx_path)(parvox_hw*);
    int (*acquire_swfw_sync)(parvox_hw*, uint32_t mask);
    void (*release_swfw_sync)(parvox_hw*, uint32_t mask);
    void (*init_swfw_sync)(parvox_hw*);
    int (*read_autoc)(parvox_hw*, bool* locked, uint32_t* value);
    int (*write_autoc)(parvox_hw*, uint32_t value, bool locked);
    void (*disable_tx_laser)(parvox_hw*);
    void (*enable_tx_laser)(parvox_hw*);
    void (*flap_tx_laser)(parvox_hw*);
    int (*setup_link)(parvox_hw*, uint32_t speed, bool wait);
    int (*setup_mac_link)(parvox_hw*, uint32_t speed, bool wait);
    int (*check_link)(parvox_hw*, uint32_t* speed, bool* link_up, bool wait);
    int (*get_link_capabilities)(parvox_hw*, uint32_t* speed, bool* autoneg);
    void (*set_rate_select_speed)(parvox_hw*, uint32_t speed);
    void (*setup_rx_packet_buffers)(parvox_hw*, uint32_t buffers, uint32_t headroom_kb, int strategy);
    int (*led_on)(parvox_hw*, uint32_t index);
    int (*led_off)(parvox_hw*, uint32_t index);
    int (*blink_led_start)(parvox_hw*, uint32_t index);
    int (*blink_led_stop)(parvox_hw*, uint32_t index);
    int (*init_led_link_activity)(parvox_hw*);
    int (*set_rar)(parvox_hw*, uint32_t index, const uint8_t* addr, uint32_t pool, uint32_t enable);
    int (*set_uc_addr)(parvox_hw*, uint32_t index, const uint8_t* addr);
    int (*clear_rar)(parvox_hw*, uint32_t index);
    int (*insert_mac_addr)(parvox_hw*, const uint8_t* addr, uint32_t pool);
    int (*set_vmdq)(parvox_hw*, uint32_t rar, uint32_t pool);
    int (*set_vmdq_san_mac)(parvox_hw*, uint32_t pool);
    int (*clear_vmdq)(parvox_hw*, uint32_t rar, uint32_t pool);
    int (*init_rx_addrs)(parvox_hw*);
    int (*update_uc_addr_list)(parvox_hw*, uint8_t* list, uint32_t count, parvox_addr_iterator next);
    int (*update_mc_addr_list)(parvox_hw*, uint8_t* list, uint32_t count, parvox_addr_iterator next, bool clear);
    int (*enable_mc)(parvox_hw*);
    int (*disable_mc)(parvox_hw*);
    int (*clear_vfta)(parvox_hw*);
    int (*set_vfta)(parvox_hw*, uint32_t vlan, uint32_t pool, bool on, bool bypass);
    int (*set_vlvf)(parvox_hw*, uint32_t vlan, uint32_t pool, bool on, uint32_t* vfta_change, uint32_t new_vfta,
                    bool bypass);
    int (*init_uta_tables)(parvox_hw*);
    void (*set_mac_anti_spoofing)(parvox_hw*, bool enable, uint32_t pool);
    void (*set_vlan_anti_spoofing)(parvox_hw*, bool enable, uint32_t pool);
    int (*flush_pool_tx_queues)(parvox_hw*, uint32_t pool);
    int (*fc_enable)(parvox_hw*);
    int (*setup_fc)(parvox_hw*);
    void (*fc_autoneg)(parvox_hw*);
    int (*set_fw_drv_ver)(parvox_hw*, uint8_t major, uint8_t minor, uint8_t build, uint8_t sub, uint16_t length,
                          const char* text);
    int (*get_thermal_sensor_data)(parvox_hw*);
    int (*init_thermal_sensor_thresh)(parvox_hw*);
    int (*bypass_rw)(parvox_hw*, uint32_t cmd, uint32_t* status);
    bool (*bypass_check_read)(uint32_t in, uint32_t out);  // the one slot without the record
    int (*bypass_set)(parvox_hw*, uint32_t cmd, uint32_t event, uint32_t action);
    int (*bypass_rd_eep)(parvox_hw*, uint32_t address, uint8_t* value);
    void (*get_rx_priority_tc_map)(parvox_hw*, uint8_t* map);
    void (*disable_rx)(parvox_hw*);
    void (*enable_rx)(parvox_hw*);
    void (*set_pool_mask_bit)(parvox_hw*, bool on, uint32_t pool);
    void (*set_ethertype_anti_spoofing)(parvox_hw*, bool on, uint32_t vf);
    int (*dmac_update_tcs)(parvox_hw*);
    int (*dmac_config_tcs)(parvox_hw*);
    int (*dmac_config)(parvox_hw*);
    int (*setup_eee)(parvox_hw*, bool on);
    int (*read_qrhb_sb_reg)(parvox_hw*, uint32_t reg, uint32_t target, uint32_t* value);
    int (*write_qrhb_sb_reg)(parvox_hw*, uint32_t reg, uint32_t target, uint32_t value);
    void (*disable_mdd)(parvox_hw*);
    void (*enable_mdd)(parvox_hw*);
    void (*mdd_event)(parvox_hw*, uint32_t* vf_bitmap);
    void (*restore_mdd_vf)(parvox_hw*, uint32_t vf);
    uint32_t (*get_fw_mode_flag)(parvox_hw*);
    int (*get_fw_version)(parvox_hw*);
    int (*get_nvm_version)(parvox_hw*, void* version);
};
static_assert(sizeof(parvox_mac_operations) == 88 * sizeof(void*), "88 MAC slots");

struct parvox_phy_operations {
    int (*identify)(parvox_hw*);
    int (*identify_module)(parvox_hw*);
    int (*init)(parvox_hw*);
    int (*reset)(parvox_hw*);
    int (*read_reg)(parvox_hw*, uint32_t reg, uint32_t device, uint16_t* value);
    int (*write_reg)(parvox_hw*, uint32_t reg, uint32_t device, uint16_t value);
    int (*read_reg_mdi)(parvox_hw*, uint32_t reg, uint32_t device, uint16_t* value);
    int (*write_reg_mdi)(parvox_hw*, uint32_t reg, uint32_t device, uint16_t value);
    int (*setup_link)(parvox_hw*);
    int (*setup_internal_link)(parvox_hw*);
    int (*setup_link_speed)(parvox_hw*, uint32_t speed, bool wait);
    int (*check_link)(parvox_hw*, uint32_t* speed, bool* link_up);
    int (*get_firmware_version)(parvox_hw*, uint16_t* version);
    int (*read_i2c_byte)(parvox_hw*, uint8_t offset, uint8_t address, uint8_t* value);
    int (*write_i2c_byte)(parvox_hw*, uint8_t offset, uint8_t address, uint8_t value);
    int (*read_i2c_sff8472)(parvox_hw*, uint8_t offset, uint8_t* value);
    int (*read_i2c_eeprom)(parvox_hw*, uint8_t offset, uint8_t* value);
    int (*write_i2c_eeprom)(parvox_hw*, uint8_t offset, uint8_t value);
    void (*i2c_bus_clear)(parvox_hw*);
    int (*check_overtemp)(parvox_hw*);
    int (*set_phy_power)(parvox_hw*, bool on);
    int (*apply_phy_cfg_flag)(parvox_hw*);
    int (*handle_link_alarm)(parvox_hw*);
    int (*read_i2c_byte_unlocked)(parvox_hw*, uint8_t offset, uint8_t address, uint8_t* value);
    int (*write_i2c_byte_unlocked)(parvox_hw*, uint8_t offset, uint8_t address, uint8_t value);
};
static_assert(sizeof(parvox_phy_operations) == 25 * sizeof(void*), "25 PHY slots");

struct parvox_link_operations {
    int (*read_link)(parvox_hw*, uint8_t address, uint16_t reg, uint16_t* value);
    int (*read_link_unlocked)(parvox_hw*, uint8_t address, uint16_t reg, uint16_t* value);
    int (*write_link)(parvox_hw*, uint8_t address, uint16_t reg, uint16_t value);
    int (*write_link_unlocked)(parvox_hw*, uint8_t address, uint16_t reg, uint16_t value);
};
static_assert(sizeof(parvox_link_operations) == 4 * sizeof(void*), "4 link slots");

// One block of the EEPROM that an image write carries over from the device.
struct parvox_protected_block {
    uint32_t word_offset;  // of the block, or of its pointer word when is_pointer
    uint32_t kind;         // 128, 512 or 4096; also the bit a table search selects by
    uint8_t is_pointer;
    uint32_t displacement;  // added to the pointer value
    uint32_t word_count;    // 0: worked out from the block
    uint16_t merge_mask;    // bits of each word taken from the saved block
    uint16_t* buffer;       // saved contents
};
constexpr uint32_t PARVOX_PROTECTED_KIND_128 = 128;
constexpr uint32_t PARVOX_PROTECTED_KIND_512 = 512;
constexpr uint32_t PARVOX_PROTECTED_KIND_4096 = 4096;

struct parvox_eeprom_operations {
    int (*init_params)(parvox_hw*);
    int (*read)(parvox_hw*, uint16_t offset, uint16_t* data);
    int (*read_buffer)(parvox_hw*, uint16_t offset, uint16_t count, uint16_t* data);
    int (*write)(parvox_hw*, uint16_t offset, uint16_t data);
    int (*write_buffer)(parvox_hw*, uint16_t offset, uint16_t count, uint16_t* data);
    int (*validate_checksum)(parvox_hw*, uint16_t* checksum);
    int (*update_checksum)(parvox_hw*);
    int (*calc_checksum)(parvox_hw*);
    int (*get_protected_block_size)(parvox_hw*, parvox_protected_block* block, const uint16_t* image,
                                    uint32_t image_words);
    int (*get_protected_blocks)(parvox_hw*, parvox_protected_block* blocks, uint16_t* count, uint32_t kind_mask,
                                const uint16_t* image, uint32_t image_words);
    int (*read_protected_blocks)(parvox_hw*, parvox_protected_block* blocks, uint16_t count, const uint16_t* image,
                                 uint32_t image_words);
    int (*write_protected_blocks)(parvox_hw*, parvox_protected_block* blocks, uint16_t count, uint16_t* image,
                                  uint32_t image_words);
    int (*read_pba_string)(parvox_hw*, uint8_t* text, uint32_t size);
};
static_assert(sizeof(parvox_eeprom_operations) == 13 * sizeof(void*), "13 EEPROM slots");

struct parvox_mbx_operations {
    int (*init_params)(parvox_hw*);
    void (*release)(parvox_hw*, uint16_t id);
    int (*read)(parvox_hw*, uint32_t* message, uint16_t length, uint16_t id);
    int (*write)(parvox_hw*, uint32_t* message, uint16_t length, uint16_t id);
    int (*check_for_msg)(parvox_hw*, uint16_t id);
    int (*check_for_ack)(parvox_hw*, uint16_t id);
    int (*check_for_rst)(parvox_hw*, uint16_t id);
    int (*clear)(parvox_hw*, uint16_t id);
};
static_assert(sizeof(parvox_mbx_operations) == 8 * sizeof(void*), "8 mailbox slots");
constexpr uint32_t PARVOX_MBX_IDS = 64;

// ---- The hardware record --------------------------------------------------------------------------
constexpr uint32_t PARVOX_MC_TABLE_WORDS = 128;
constexpr uint32_t PARVOX_THERMAL_SENSORS = 3;

struct parvox_thermal_sensor {
    uint8_t location;
    uint8_t temp;
    uint8_t threshold;
    uint8_t threshold_less_margin;
};

// DMA-coalescing settings of the Tqe generation (read by its operations).
struct parvox_dmac_config {
    uint16_t watchdog_timer;
    uint8_t fcoe_en;
    uint32_t link_speed;
    uint8_t fcoe_tc;
    uint8_t num_tcs;
};

struct parvox_mac_info {
    parvox_mac_operations ops;
    uint32_t type;
    uint8_t addr[6];
    uint8_t perm_addr[6];
    uint8_t san_addr[6];
    uint16_t wwn_node_prefix;
    uint16_t wwn_port_prefix;
    uint32_t mc_table_copy[PARVOX_MC_TABLE_WORDS];
    uint32_t mc_select_mode;
    uint32_t mc_table_size;
    uint32_t vlan_table_size;
    uint32_t rar_count;
    uint32_t rar_top_index;
    uint32_t rx_pb_size;
    uint32_t tx_queue_count;
    uint32_t rx_queue_count;
    uint32_t saved_link_control;
    uint8_t san_mac_rar_index;
    uint8_t link_check_needed;
    uint32_t saved_link_control2;
    uint16_t msix_vector_count;
    uint8_t mng_fw_present;
    uint8_t link_settings_saved;
    uint8_t laser_flap_pending;
    uint8_t flags;
    parvox_thermal_sensor thermal_sensors[PARVOX_THERMAL_SENSORS];
    uint8_t thermal_sensor_enabled;
    uint8_t skip_eeprom_semaphore;
    uint8_t special_device;
    parvox_dmac_config dmac_config;
    uint8_t rx_loopback_was_on;
    uint32_t max_link_up_time;
    uint8_t led_link_act;
};
constexpr uint8_t PARVOX_MAC_FLAG_RESET_REQUESTED = 0x1;  // `mac.flags` bit 0

struct parvox_addr_filter_info {
    uint32_t mc_addr_count;
    uint32_t rar_used_count;
    uint32_t mta_in_use;
    uint32_t overflow_address_count;
    uint8_t caller_set_promisc;
};

// Flow-control modes.
enum parvox_fc_mode : uint32_t {
    PARVOX_FC_NONE = 0,
    PARVOX_FC_RX_PAUSE = 1,
    PARVOX_FC_TX_PAUSE = 2,
    PARVOX_FC_FULL = 3,
    PARVOX_FC_DEFAULT = 6,
};

struct parvox_fc_info {
    uint32_t high_water[8];
    uint32_t low_water[8];
    uint16_t pause_time;
    uint8_t strict_pause_rules;
    uint8_t fc_autoneg_off;
    uint8_t fc_from_autoneg;
    uint32_t current_mode;
    uint32_t requested_mode;
};

struct parvox_phy_info {
    parvox_phy_operations ops;
    uint32_t type;
    uint32_t addr;
    uint32_t id;
    uint32_t sfp_type;
    uint8_t sfp_setup_needed;
    uint32_t revision;
    uint32_t media_type;
    uint32_t phy_sync_mask;
    uint8_t reset_disable;
    uint32_t autoneg_advertised;
    uint32_t speeds_supported;
    uint32_t eee_speeds_supported;
    uint32_t eee_speeds_advertised;
    uint32_t smart_speed;
    uint8_t smart_speed_active;
    uint8_t multispeed_fiber;
    uint8_t reset_after_overtemp;
    uint8_t qsfp_i2c_shared;
    uint32_t mng_if_select;
    // The external copper PHY's internal link (TQF_x): PARVOX_PHY_INTERNAL_LINK_SET_UP once
    // its set-up succeeded.
    uint8_t internal_link_status;
};
constexpr uint8_t PARVOX_PHY_INTERNAL_LINK_SET_UP = 0x1;

struct parvox_link_info {
    parvox_link_operations ops;
    uint8_t addr;
};

// EEPROM kinds.
enum parvox_eeprom_type : uint32_t {
    PARVOX_EEPROM_UNINITIALIZED = 0,
    PARVOX_EEPROM_SPI = 1,
    PARVOX_EEPROM_FLASH = 2,
    PARVOX_EEPROM_NONE = 3,
};

struct parvox_eeprom_info {
    parvox_eeprom_operations ops;
    uint32_t type;
    uint32_t semaphore_delay;
    uint32_t word_size;
    uint16_t address_bits;
    uint16_t word_page_size;
    uint16_t control_word_0x38;
};

struct parvox_bus_info {
    uint32_t speed;
    uint32_t width;
    uint32_t type;
    uint16_t func;
    uint8_t lan_id;
    uint16_t instance_id;
};
constexpr uint32_t PARVOX_BUS_TYPE_PCI_EXPRESS = 3;

struct parvox_mbx_info {
    parvox_mbx_operations ops[PARVOX_MBX_IDS];
    uint32_t stats[5];  // sent, received, acknowledgements, requests, resets
    uint32_t timeout;
    uint32_t usec_delay;
    uint32_t vf_mailbox_bits;
    uint16_t size;
};

struct parvox_hw {
    uintptr_t reg_base;
    KOR_ADAPTER_HANDLE adapter;
    parvox_mac_info mac;
    parvox_addr_filter_info addr_filter;
    parvox_fc_info fc;
    parvox_phy_info phy;
    parvox_link_info link;
    parvox_eeprom_info eeprom;
    parvox_bus_info bus;
    parvox_mbx_info mbx;
    const parvox_register_map* reg_map;
    uint16_t device_id;
    uint16_t vendor_id;
    uint16_t subsystem_device_id;
    uint16_t subsystem_vendor_id;
    uint8_t revision_id;
    uint8_t adapter_stopped;
    uint8_t force_full_reset;
    uint8_t allow_unsupported_sfp;
    uint8_t wol_enabled;
    uint8_t need_crosstalk_fix;
    // Set while the adapter reset runs the hardware reset; and whether the device wants a pause
    // (1000 ms) after that reset before it is used again.
    uint8_t reset_in_progress;
    uint8_t post_reset_delay;
    // The generations driven through the firmware's admin command interface (Tqk, Vqh).
    parvox_aci_info aci;
    parvox_fw_identity fw;
    parvox_hw_dev_caps dev_caps;
    parvox_hw_func_caps func_caps;
    parvox_flash_info flash_info;
    parvox_nvm_info nvm_info;
    parvox_netlist_info netlist_info;
    parvox_aci_link aci_link;
    parvox_fwlog_cfg fwlog_cfg;
    uint8_t fwlog_supported;
    // The clock unit's part number once found (0: not found), and the handle of the GNSS
    // receiver's I2C node (0: not looked up yet).
    uint8_t cgu_part_number;
    uint16_t gnss_i2c_handle;
    uint8_t pf_id;  // the port's function id given to the firmware as PF context
};

// Speed flags.
constexpr uint32_t PARVOX_LINK_SPEED_UNKNOWN = 0;
constexpr uint32_t PARVOX_LINK_SPEED_10_FULL = 0x0002;
constexpr uint32_t PARVOX_LINK_SPEED_100_FULL = 0x0008;
constexpr uint32_t PARVOX_LINK_SPEED_1GB_FULL = 0x0020;
constexpr uint32_t PARVOX_LINK_SPEED_10GB_FULL = 0x0080;
constexpr uint32_t PARVOX_LINK_SPEED_2_5GB_FULL = 0x0400;
constexpr uint32_t PARVOX_LINK_SPEED_5GB_FULL = 0x0800;
constexpr uint32_t PARVOX_LINK_SPEED_25GB_FULL = 0x4000;

// Media types.
enum parvox_media_type : uint32_t {
    PARVOX_MEDIA_UNKNOWN = 0,
    PARVOX_MEDIA_FIBER = 1,
    PARVOX_MEDIA_FIBER_FIXED = 2,
    PARVOX_MEDIA_FIBER_QSFP = 3,
    PARVOX_MEDIA_COPPER = 4,
    PARVOX_MEDIA_BACKPLANE = 5,
    PARVOX_MEDIA_DA = 8,   // direct-attach copper
    PARVOX_MEDIA_AUI = 9,  // attachment-unit interface
};

// PHY kinds this code assigns.
enum parvox_phy_type : uint32_t {
    PARVOX_PHY_UNKNOWN = 0,
    PARVOX_PHY_NONE = 1,
    PARVOX_PHY_TNX = 2,
    PARVOX_PHY_COPPER_TQD_TQE = 3,
    PARVOX_PHY_INTERNAL_KR = 4,
    PARVOX_PHY_INTERNAL_KX4 = 5,
    PARVOX_PHY_INTERNAL_XFI = 6,
    PARVOX_PHY_EXT_COPPER_TQF = 7,
    PARVOX_PHY_EXT_1G_COPPER = 8,
    PARVOX_PHY_UNKNOWN_COPPER = 9,
    PARVOX_PHY_ID_0043A400 = 10,
    PARVOX_PHY_NL = 12,
    PARVOX_PHY_SFP_UNSUPPORTED = 25,
    PARVOX_PHY_SFP_IDENTIFY_FAILED = 26,
    PARVOX_PHY_SGMII = 27,
    PARVOX_PHY_FW = 28,  // managed by the firmware behind the admin command interface
    PARVOX_PHY_GENERIC = 29,
};
constexpr uint32_t PARVOX_SFP_TYPE_UNKNOWN = 0xFFFF;
constexpr uint32_t PARVOX_SFP_TYPE_NOT_PRESENT = 0xFFFE;

// The NVM version record (zeroed before filling).
struct parvox_nvm_version {
    uint32_t etrack_id;
    uint8_t nvm_major;
    uint16_t nvm_minor;
    uint8_t nvm_id;
    uint8_t orom_valid;
    uint16_t orom_word2;
    uint16_t orom_word3;
    uint8_t oem_valid;
    uint8_t oem_major;
    uint16_t oem_minor;
    uint8_t oem_release;
    uint8_t ver2_major;
    uint16_t ver2_minor;
    uint8_t ver2_id;
    uint8_t w29_high;
    uint8_t w29_low;
    uint16_t w2a_raw;
    uint8_t phy_fw_high;
    uint8_t phy_fw_low;
};
