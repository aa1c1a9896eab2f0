// Records and constants of the gigabit shared hardware code: the status codes, the shared
// MAC, PHY and NVM types, the four operation tables and the hardware record `gemlo_hw` that
// the gigabit module's adapter context begins with.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kor_operations.h"
#include "kor_types.h"

struct gemlo_hw;

// ---- Status codes ------------------------------------------------------------------------------
constexpr int32_t GEMLO_STATUS_SUCCESS = 0;
constexpr int32_t GEMLO_STATUS_NVM_ERROR = -1;
constexpr int32_t GEMLO_STATUS_PHY_ERROR = -2;
constexpr int32_t GEMLO_STATUS_CONFIG_ERROR = -3;
constexpr int32_t GEMLO_STATUS_PARAM_ERROR = -4;
constexpr int32_t GEMLO_STATUS_MAC_TYPE_ERROR = -5;
constexpr int32_t GEMLO_STATUS_NO_PHY = -6;
constexpr int32_t GEMLO_STATUS_FIFO_BUSY = -8;
constexpr int32_t GEMLO_STATUS_CYCLE_TIMEOUT = -9;
constexpr int32_t GEMLO_STATUS_PRIMARY_PENDING = -10;
constexpr int32_t GEMLO_STATUS_HOST_IF_ERROR = -11;
constexpr int32_t GEMLO_STATUS_SYNC_TIMEOUT = -13;
constexpr int32_t GEMLO_STATUS_PHY_ID_MISMATCH = 2;
constexpr int32_t GEMLO_STATUS_BLK_PHY_RESET = 12;  // PHY reset blocked by manageability
constexpr int32_t GEMLO_STATUS_I2C_SYNC_BUSY = 13;
constexpr int32_t GEMLO_STATUS_NOT_IMPLEMENTED = 14;
constexpr int32_t GEMLO_STATUS_NVM_NOT_SUPPORTED = -14;  // part number stored as a string
constexpr int32_t GEMLO_STATUS_MAILBOX_ERROR = -15;
constexpr int32_t GEMLO_STATUS_BAD_ARGUMENT = -16;
constexpr int32_t GEMLO_STATUS_FLASH_CMD_ERROR = 16;
constexpr int32_t GEMLO_STATUS_NO_SPACE = -17;
constexpr int32_t GEMLO_STATUS_PBA_BUFFER_TOO_SMALL = 17;  // packed part number, buffer of 10 bytes or less
constexpr int32_t GEMLO_STATUS_PBA_SECTION_ERROR = -18;
constexpr int32_t GEMLO_STATUS_I2C_ERROR = 19;
constexpr int32_t GEMLO_STATUS_INVM_NOT_FOUND = -20;
// A global reset that only the I/O-port window carries, which this platform does not reach:
// nothing was reset.
constexpr int32_t GEMLO_STATUS_IO_RESET_UNREACHED = -21;
// A write to a part whose only NVM is the one-time-programmable iNVM: nothing written.
constexpr int32_t GEMLO_STATUS_NVM_NOT_WRITABLE = -22;
// The flash security register blocks software flash writes: nothing written.
constexpr int32_t GEMLO_STATUS_FLASH_WRITE_BLOCKED = -23;

// ---- Debug classes --------------------------------------------------------------------------------
constexpr uint32_t GEMLO_DEBUG_ENTRY = 0x10000;  // "Entering %s\n"
constexpr uint32_t GEMLO_DEBUG_CLASS = 0x40;     // failures and progress

// ---- Shared-code MAC types --------------------------------------------------------------------------
// Operations compare these by range, so the numbering is fixed.
typedef uint32_t gemlo_mac_type;
constexpr gemlo_mac_type GEMLO_MAC_UNDEFINED = 0;
constexpr gemlo_mac_type GEMLO_MAC_GQC = 1;
constexpr gemlo_mac_type GEMLO_MAC_GQD = 2;
constexpr gemlo_mac_type GEMLO_MAC_GQE = 3;
constexpr gemlo_mac_type GEMLO_MAC_GQA_FIRST = 4;  // 4 to 8: the gqa-class groups
constexpr gemlo_mac_type GEMLO_MAC_GQA_LAST = 8;
constexpr gemlo_mac_type GEMLO_MAC_GQB_FIRST = 9;  // 9 to 12: gqb and gqh groups
constexpr gemlo_mac_type GEMLO_MAC_GQB_LAST = 12;
constexpr gemlo_mac_type GEMLO_MAC_GQI_FIRST = 13;  // 13 to 17: gqi, gqj, gqk, gql, gqt
constexpr gemlo_mac_type GEMLO_MAC_GQI = 13;
constexpr gemlo_mac_type GEMLO_MAC_GQJ = 14;
constexpr gemlo_mac_type GEMLO_MAC_GQK = 15;
constexpr gemlo_mac_type GEMLO_MAC_GQL = 16;
constexpr gemlo_mac_type GEMLO_MAC_GQT = 17;
constexpr gemlo_mac_type GEMLO_MAC_GQI_LAST = 17;
constexpr gemlo_mac_type GEMLO_MAC_GQU = 18;
constexpr gemlo_mac_type GEMLO_MAC_GQY_FIRST = 19;  // 19 to 30: the chipset- and platform-hub generations
constexpr gemlo_mac_type GEMLO_MAC_GQHBLAN = 22;
constexpr gemlo_mac_type GEMLO_MAC_GQHB2LAN = 23;
constexpr gemlo_mac_type GEMLO_MAC_GQHL = 24;
constexpr gemlo_mac_type GEMLO_MAC_GQY_LAST = 30;
constexpr gemlo_mac_type GEMLO_MAC_GQM = 31;
constexpr gemlo_mac_type GEMLO_MAC_GQN = 32;
constexpr gemlo_mac_type GEMLO_MAC_GQS = 33;
constexpr gemlo_mac_type GEMLO_MAC_GQAI = 34;
constexpr gemlo_mac_type GEMLO_MAC_GQAJ = 35;
constexpr gemlo_mac_type GEMLO_MAC_GQAB = 36;
constexpr gemlo_mac_type GEMLO_MAC_GQAC = 37;
constexpr gemlo_mac_type GEMLO_MAC_GQAG = 38;
constexpr gemlo_mac_type GEMLO_MAC_GQN_VF = 39;
constexpr gemlo_mac_type GEMLO_MAC_GQAI_VF = 40;
constexpr gemlo_mac_type GEMLO_MAC_LAST = 40;

// ---- PHY, NVM and media types ---------------------------------------------------------------------
typedef uint32_t gemlo_phy_type;
constexpr gemlo_phy_type GEMLO_PHY_UNKNOWN = 0;
constexpr gemlo_phy_type GEMLO_PHY_NONE = 1;
constexpr gemlo_phy_type GEMLO_PHY_M88 = 2;
constexpr gemlo_phy_type GEMLO_PHY_YQP_FIRST = 3;
constexpr gemlo_phy_type GEMLO_PHY_YQP = 4;
constexpr gemlo_phy_type GEMLO_PHY_GQGG = 5;
constexpr gemlo_phy_type GEMLO_PHY_YQP_THIRD = 6;
constexpr gemlo_phy_type GEMLO_PHY_YQF = 7;
constexpr gemlo_phy_type GEMLO_PHY_YQB = 8;
constexpr gemlo_phy_type GEMLO_PHY_YQH = 9;  // platform-hub PHY with the debug ports at 29/30
constexpr gemlo_phy_type GEMLO_PHY_HUB_A = 10;
constexpr gemlo_phy_type GEMLO_PHY_HUB_B = 11;
constexpr gemlo_phy_type GEMLO_PHY_HUB_C = 12;
constexpr gemlo_phy_type GEMLO_PHY_HUB_D = 13;
constexpr gemlo_phy_type GEMLO_PHY_VF = 14;
constexpr gemlo_phy_type GEMLO_PHY_M88_INTEGRATED = 15;
constexpr gemlo_phy_type GEMLO_PHY_YQG = 16;

typedef uint32_t gemlo_nvm_type;
constexpr gemlo_nvm_type GEMLO_NVM_UNKNOWN = 0;
constexpr gemlo_nvm_type GEMLO_NVM_NONE = 1;
constexpr gemlo_nvm_type GEMLO_NVM_EEPROM_SPI = 2;
constexpr gemlo_nvm_type GEMLO_NVM_EEPROM_MICROWIRE = 3;
constexpr gemlo_nvm_type GEMLO_NVM_FLASH_HW = 4;
constexpr gemlo_nvm_type GEMLO_NVM_INVM = 5;
constexpr gemlo_nvm_type GEMLO_NVM_FLASH_SW = 6;

constexpr uint32_t GEMLO_MEDIA_UNKNOWN = 0;
constexpr uint32_t GEMLO_MEDIA_COPPER = 1;
constexpr uint32_t GEMLO_MEDIA_FIBER = 2;
constexpr uint32_t GEMLO_MEDIA_SERDES = 3;

constexpr uint32_t GEMLO_BUS_PCI = 1;
constexpr uint32_t GEMLO_BUS_PCIX = 2;
constexpr uint32_t GEMLO_BUS_PCIE = 3;

constexpr uint32_t GEMLO_FC_NONE = 0;
constexpr uint32_t GEMLO_FC_RX_PAUSE = 1;
constexpr uint32_t GEMLO_FC_TX_PAUSE = 2;
constexpr uint32_t GEMLO_FC_FULL = 3;
constexpr uint32_t GEMLO_FC_DEFAULT = 0xFF;  // not configured: taken from the NVM

constexpr uint32_t GEMLO_RAR_ENTRIES_MAX = 32;
constexpr uint32_t GEMLO_MTA_REGISTERS = 128;
constexpr uint32_t GEMLO_VFTA_REGISTERS = 128;
constexpr uint32_t GEMLO_MBX_WORDS = 16;           // message buffer of one function, 32-bit words
constexpr uint32_t GEMLO_MBX_FUNCTIONS = 8;        // virtual functions a physical function serves
constexpr uint32_t GEMLO_NVM_SHADOW_WORDS = 2048;  // chipset-hub class

// ---- Operation tables ----------------------------------------------------------------------------
struct gemlo_mac_ops {
    int32_t (*init_params)(gemlo_hw*);
    int32_t (*id_led_init)(gemlo_hw*);
    int32_t (*blink_led)(gemlo_hw*);
    bool (*check_mng_mode)(gemlo_hw*);
    int32_t (*check_for_link)(gemlo_hw*);
    int32_t (*cleanup_led)(gemlo_hw*);
    void (*clear_hw_cntrs)(gemlo_hw*);
    void (*clear_vfta)(gemlo_hw*);
    int32_t (*get_bus_info)(gemlo_hw*);
    void (*set_lan_id)(gemlo_hw*);
    int32_t (*get_link_up_info)(gemlo_hw*, uint16_t* speed, uint16_t* duplex);
    int32_t (*led_on)(gemlo_hw*);
    int32_t (*led_off)(gemlo_hw*);
    void (*update_mc_addr_list)(gemlo_hw*, const uint8_t* list, uint32_t count);
    int32_t (*reset_hw)(gemlo_hw*);
    int32_t (*init_hw)(gemlo_hw*);
    int32_t (*set_eee)(gemlo_hw*, bool adv2p5g, bool adv1g, bool adv100m);
    void (*shutdown_serdes)(gemlo_hw*);
    void (*power_up_serdes)(gemlo_hw*);
    int32_t (*setup_link)(gemlo_hw*);
    int32_t (*setup_physical_link)(gemlo_hw*);
    int32_t (*setup_led)(gemlo_hw*);
    void (*write_vfta)(gemlo_hw*, uint32_t offset, uint32_t value);
    void (*config_collision_dist)(gemlo_hw*);
    int32_t (*rar_set)(gemlo_hw*, const uint8_t* addr, uint32_t index);
    int32_t (*read_mac_addr)(gemlo_hw*);
    int32_t (*validate_mdi_setting)(gemlo_hw*);
    void (*get_mac_addr)(gemlo_hw*, uint8_t* addr);
    int32_t (*set_obff_timer)(gemlo_hw*, uint32_t timer);
    int32_t (*get_thermal_sensor_data)(gemlo_hw*);
    int32_t (*init_thermal_sensor_thresh)(gemlo_hw*);
    int32_t (*acquire_swfw_sync)(gemlo_hw*, uint16_t mask);
    void (*release_swfw_sync)(gemlo_hw*, uint16_t mask);
};
static_assert(sizeof(gemlo_mac_ops) == 33 * sizeof(void*), "33 MAC slots");

struct gemlo_phy_ops {
    int32_t (*init_params)(gemlo_hw*);
    int32_t (*acquire)(gemlo_hw*);
    int32_t (*cfg_on_link_up)(gemlo_hw*);
    int32_t (*check_polarity)(gemlo_hw*);
    int32_t (*check_reset_block)(gemlo_hw*);
    int32_t (*sw_reset)(gemlo_hw*);
    int32_t (*force_speed_duplex)(gemlo_hw*);
    int32_t (*get_cfg_done)(gemlo_hw*);
    int32_t (*get_cable_length)(gemlo_hw*);
    int32_t (*get_info)(gemlo_hw*);
    int32_t (*set_page)(gemlo_hw*, uint16_t page);
    int32_t (*read_reg)(gemlo_hw*, uint32_t offset, uint16_t* data);
    int32_t (*read_reg_locked)(gemlo_hw*, uint32_t offset, uint16_t* data);
    int32_t (*read_reg_page)(gemlo_hw*, uint32_t offset, uint16_t* data);
    void (*release)(gemlo_hw*);
    int32_t (*hw_reset)(gemlo_hw*);
    int32_t (*set_d0_lplu_state)(gemlo_hw*, bool active);
    int32_t (*set_d3_lplu_state)(gemlo_hw*, bool active);
    int32_t (*write_reg)(gemlo_hw*, uint32_t offset, uint16_t data);
    int32_t (*write_reg_locked)(gemlo_hw*, uint32_t offset, uint16_t data);
    int32_t (*write_reg_page)(gemlo_hw*, uint32_t offset, uint16_t data);
    void (*power_up)(gemlo_hw*);
    void (*power_down)(gemlo_hw*);
    int32_t (*read_i2c_byte)(gemlo_hw*, uint8_t offset, uint8_t dev_addr, uint8_t* data);
    int32_t (*write_i2c_byte)(gemlo_hw*, uint8_t offset, uint8_t dev_addr, uint8_t data);
};
static_assert(sizeof(gemlo_phy_ops) == 25 * sizeof(void*), "25 PHY slots");

// One protected block of the NVM: device settings an image write carries over (the slots 9 to
// 12 take arrays of these).
struct gemlo_protected_block {
    uint32_t word;            // first word of the block, or the pointer word that locates it
    uint32_t type;            // one bit naming the kind of block; callers select kinds by mask
    uint8_t is_pointer;       // `word` holds a pointer to the block
    uint32_t pointer_offset;  // added to the pointer value
    uint32_t size;            // words; 0: read from the device or image
    uint16_t keep_mask;       // bits taken from the saved copy when merging
    uint16_t* buffer;         // caller-owned, `size` words
};
typedef gemlo_protected_block gemlo_nvm_protected_block;

struct gemlo_nvm_ops {
    int32_t (*init_params)(gemlo_hw*);
    int32_t (*acquire)(gemlo_hw*);
    int32_t (*read)(gemlo_hw*, uint16_t offset, uint16_t words, uint16_t* data);
    void (*release)(gemlo_hw*);
    void (*reload)(gemlo_hw*);
    int32_t (*update)(gemlo_hw*);
    int32_t (*valid_led_default)(gemlo_hw*, uint16_t* data);
    int32_t (*validate)(gemlo_hw*);
    int32_t (*write)(gemlo_hw*, uint16_t offset, uint16_t words, uint16_t* data);
    int32_t (*get_protected_block_size)(gemlo_hw*, gemlo_nvm_protected_block* block, uint16_t* image,
                                        uint32_t image_words);
    int32_t (*get_protected_blocks)(gemlo_hw*, gemlo_nvm_protected_block* blocks, uint16_t* count, uint32_t mask,
                                    uint16_t* image, uint32_t image_words);
    int32_t (*read_protected_blocks)(gemlo_hw*, gemlo_nvm_protected_block* blocks, uint16_t count, uint16_t* buffer,
                                     uint32_t buffer_words);
    int32_t (*write_protected_blocks)(gemlo_hw*, gemlo_nvm_protected_block* blocks, uint16_t count, uint16_t* buffer,
                                      uint32_t buffer_words);
};
static_assert(sizeof(gemlo_nvm_ops) == 13 * sizeof(void*), "13 NVM slots");

struct gemlo_mbx_ops {
    int32_t (*init_params)(gemlo_hw*);
    int32_t (*read)(gemlo_hw*, uint32_t* msg, uint16_t size, uint16_t id);
    int32_t (*write)(gemlo_hw*, uint32_t* msg, uint16_t size, uint16_t id);
    int32_t (*read_posted)(gemlo_hw*, uint32_t* msg, uint16_t size, uint16_t id);
    int32_t (*write_posted)(gemlo_hw*, uint32_t* msg, uint16_t size, uint16_t id);
    int32_t (*check_for_msg)(gemlo_hw*, uint16_t id);
    int32_t (*check_for_ack)(gemlo_hw*, uint16_t id);
    int32_t (*check_for_rst)(gemlo_hw*, uint16_t id);
};
static_assert(sizeof(gemlo_mbx_ops) == 8 * sizeof(void*), "8 mailbox slots");

// ---- The parts of the hardware record ------------------------------------------------------------
struct gemlo_thermal_sensor {
    uint8_t location;
    uint8_t temp;
    uint8_t caution_thresh;
    uint8_t max_op_thresh;
};

struct gemlo_mac_info {
    gemlo_mac_ops ops;
    uint8_t addr[6];       // current MAC address
    uint8_t perm_addr[6];  // as read from the device
    gemlo_mac_type type;
    // Adaptive inter-frame spacing.
    uint32_t collision_delta;
    uint32_t tx_packet_delta;
    uint16_t current_ifs_val;
    uint16_t ifs_max_val;
    uint16_t ifs_min_val;
    uint16_t ifs_ratio;
    uint16_t ifs_step_size;
    uint32_t ledctl_default;
    uint32_t ledctl_mode1;
    uint32_t ledctl_mode2;
    uint32_t mc_filter_type;  // 0 to 3: which address bits the multicast hash takes
    uint32_t tx_config_word;
    uint32_t mta_shadow[GEMLO_MTA_REGISTERS];
    uint16_t mc_table_size;
    uint16_t uc_table_size;
    uint16_t rar_count;
    uint8_t forced_speed_duplex;
    uint8_t adaptive_ifs;
    uint8_t fw_semaphore_present;
    uint8_t mng_subsystem_present;
    uint8_t mng_firmware_present;
    uint8_t autoneg;
    uint8_t autoneg_failed;
    uint8_t get_link_status;
    uint8_t in_ifs_mode;
    uint8_t arc_subsystem_valid;
    uint32_t serdes_link_state;
    uint8_t serdes_link_up;
    uint8_t tx_pkt_filtering;
    uint8_t emulation_platform;
    uint32_t max_frame_size;
    gemlo_thermal_sensor thermal[3];
    uint8_t special_device;  // set by some MAC initialisers for particular device ids
};

struct gemlo_fc_info {
    uint32_t high_water;
    uint32_t low_water;
    uint16_t pause_time;
    uint16_t refresh_time;
    uint8_t send_xon;
    uint32_t current_mode;
    uint32_t requested_mode;
};

struct gemlo_phy_info {
    gemlo_phy_ops ops;
    gemlo_phy_type type;
    uint32_t local_rx;
    uint32_t remote_rx;
    uint32_t ms_type;
    uint32_t original_ms_type;
    uint32_t cable_polarity;
    uint32_t smart_speed;
    uint32_t addr;  // MDIO address, or the I2C address 1 to 7
    uint32_t id;    // identifier with the revision bits masked off
    uint32_t reset_delay_us;
    uint32_t revision;
    int32_t mdic_retries;  // extra attempts of a failed MDIC transaction
    uint32_t media_type;
    uint16_t autoneg_advertised;
    uint16_t autoneg_mask;
    uint16_t cable_length_min;
    uint16_t cable_length_max;
    uint16_t cable_length;
    uint8_t mdix;  // 0 and 3 automatic, 1 MDI, 2 MDI-X
    uint8_t disable_polarity_correction;
    uint8_t is_mdix;
    uint8_t polarity_correction;
    uint8_t reset_disable;
    uint8_t speed_downgraded;
    uint8_t autoneg_wait_to_complete;
};

struct gemlo_nvm_info {
    gemlo_nvm_ops ops;
    gemlo_nvm_type type;
    uint32_t override;
    uint32_t flash_bank_size;
    uint32_t flash_base_addr;
    uint32_t write_delay_ms;  // waited after each SPI page
    uint16_t word_size;
    uint16_t clock_delay_us;
    uint16_t address_bits;
    uint16_t opcode_bits;
    uint16_t page_size;
};

struct gemlo_bus_info {
    uint32_t type;
    uint32_t speed;
    uint32_t width;
    uint16_t func;  // LAN function number 0..3
    uint16_t pci_cmd_word;
};

struct gemlo_mbx_stats {
    uint32_t msgs_tx;
    uint32_t msgs_rx;
    uint32_t acks;
    uint32_t reqs;
    uint32_t rsts;
};

struct gemlo_mbx_info {
    gemlo_mbx_ops ops;
    gemlo_mbx_stats stats;
    uint32_t timeout;  // attempts of a posted wait; 0 disables posted operations
    uint32_t usec_delay;
    uint16_t size;  // message buffer in 32-bit words
};

struct gemlo_nvm_shadow_word {
    uint16_t value;
    uint8_t modified;
};

// The generation classes share one area; each uses its own layout.
union gemlo_gen_specific {
    struct {
        uint8_t sgmii_active;
        uint8_t spare;
        uint8_t eee_disable;
        uint8_t module_plugged;
        uint8_t clear_semaphore_once;
        uint32_t mtu;
        uint8_t sfp_flags;
        uint8_t media_port;     // 1 copper, 2 fibre: the medium the last media-swap check saw
        uint8_t media_changed;  // the media-swap check saw the medium change
    } gqm;
    struct {
        gemlo_nvm_shadow_word shadow_ram[GEMLO_NVM_SHADOW_WORDS];
        uint8_t k1_enable;                  // NVM word 0x1B bit 0 (gqhblan)
        uint8_t ostl_lock_loss_workaround;  // gqy: the MAC-PHY lock-loss check is on
        uint16_t eee_lp_ability;            // the link partner's EEE abilities as last read
    } hub;
    struct {
        uint32_t mailbox_sticky;  // read-to-clear control bits collected between reads
    } vf;
    struct {
        uint32_t dsp_config_state;  // 0 disabled, 1 enabled, 2 activated
        uint32_t ffe_config_state;  // 0 enabled, 1 active
        uint32_t tx_fifo_head;      // bytes
        uint32_t tx_fifo_start;
        uint32_t tx_fifo_size;
        uint16_t ttl_counter;
        uint16_t saved_led_reg;
        uint8_t init_script_enabled;
        uint8_t ttl_workaround_enabled;
    } gqb;
    struct {
        uint32_t tbi_compatibility;  // bit 0 on, bit 1 store-bad-packets on
        uint8_t init_phy_disabled;
    } gqd;
    struct {
        uint8_t variant_flag;    // device 0xF0F3: gql/gqt take the m88 PHY routines
        uint8_t laa_active;      // gqi: a locally administered address in the last RAR entry
        uint8_t repair_pending;  // flash parts: word 0x23 wants bit 15 at the next write
        uint32_t smbi_timeouts;  // SMBI waits that timed out since the MAC set-up
    } gqi;
    struct {
        uint8_t verify_page_select;  // read the gqgg page register back after each select
    } gqu;
    struct {
        uint8_t spare;
        uint8_t eee_disable;
        uint8_t phy_flag;  // cleared by the PHY initialiser
        uint8_t clear_semaphore_once;
    } gqag;
};

// What the shared code keeps of the manageability firmware's state.
constexpr uint32_t GEMLO_DHCP_COOKIE_BYTES = 16;
struct gemlo_mng_info {
    uint8_t dhcp_cookie[GEMLO_DHCP_COOKIE_BYTES];  // the cookie as last read from the command RAM
};

// The gigabit shared code's hardware record: one per adapter function, at the start of the
// module's adapter context; zeroed when allocated.
struct gemlo_hw {
    KOR_ADAPTER_HANDLE adapter;
    void* unused_word;
    uint8_t* reg_base;
    uint8_t* flash_base;

    gemlo_mac_info mac;
    gemlo_fc_info fc;
    gemlo_phy_info phy;
    gemlo_nvm_info nvm;
    gemlo_bus_info bus;
    gemlo_mbx_info mbx;
    gemlo_gen_specific dev_spec;
    gemlo_mng_info mng;

    uint16_t device_id;
    uint16_t subsystem_vendor_id;
    uint16_t subsystem_device_id;
    uint16_t vendor_id;
    uint8_t revision_id;
    uint8_t module_flags[7];
};
