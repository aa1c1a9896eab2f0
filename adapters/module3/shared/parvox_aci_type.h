// Records of the generations driven through the firmware's admin command interface (Tqk,
// Vqh): the 32-byte command descriptor, the event record, the admin-command state, the
// capability records, the firmware identity and the flash, NVM and netlist information that
// the hardware record carries for them.
#pragma once

#include <cstddef>
#include <cstdint>

struct parvox_hw;

// ---- Command descriptor ---------------------------------------------------------------------------
// Exchanged with the firmware as eight little-endian 32-bit words, word 0 first. Parameter
// offsets are descriptor byte offsets (16 to 31); `parvox_desc_*` reads and writes them.
struct parvox_aci_desc {
    uint16_t flags;
    uint16_t opcode;
    uint16_t datalen;
    uint16_t retval;
    uint32_t cookie_high;
    uint32_t cookie_low;
    uint8_t params[16];
};
static_assert(sizeof(parvox_aci_desc) == 32, "the descriptor is 32 bytes");
static_assert(offsetof(parvox_aci_desc, params) == 16, "parameters start at byte 16");
constexpr uint32_t PARVOX_ACI_DESC_WORDS = 8;

// A firmware event as fetched: its descriptor, the message bytes delivered and the caller's
// message buffer with its capacity.
struct parvox_aci_event {
    parvox_aci_desc desc;
    uint16_t msg_len;
    uint16_t buf_len;
    uint8_t* msg_buf;
};

// The admin-command lock: the programs are single-threaded and the hooks are empty.
struct parvox_aci_lock {
    uint8_t unused;
};

// A sender of one command over another mailbox (the module's tools window); same arguments
// and statuses as `parvox_aci_send_cmd_sc`.
using parvox_aci_sender = int (*)(parvox_hw* hw, parvox_aci_desc* desc, void* buffer, uint16_t size);
// The module's reset-level check after the last piece of an NVM update or an activation
// that selects the NVM: 0, or non-zero when the level cannot be determined.
using parvox_aci_reset_check = int (*)(parvox_hw* hw, const parvox_aci_desc* desc);

struct parvox_aci_info {
    uint32_t last_status;  // firmware return value of the last command; 12 when found busy
    parvox_aci_lock lock;
    uint8_t use_tools;                         // 1: commands go through `tools_send`
    parvox_aci_sender tools_send;              // set by the module with the switch
    parvox_aci_reset_check check_reset_level;  // set by the module; may stay empty
};

// ---- Capabilities --------------------------------------------------------------------------------
constexpr uint32_t PARVOX_EXT_TOPO_DEV_IMG_COUNT = 4;

struct parvox_hw_common_caps {
    uint32_t valid_functions;
    uint32_t active_tc_bitmap;
    uint32_t maxtc;
    uint32_t rss_table_size;
    uint32_t rss_table_entry_width;
    uint32_t num_rxq;
    uint32_t rxq_first_id;
    uint32_t num_txq;
    uint32_t txq_first_id;
    uint32_t num_msix_vectors;
    uint32_t msix_vector_first_id;
    uint32_t max_mtu;
    bool sr_iov_1_1;
    bool vmdq;
    bool dcb;
    bool ieee_1588;
    uint8_t eee_support;
    bool update_pending_nvm;
    bool update_pending_orom;
    bool update_pending_netlist;
    bool sec_rev_disabled;
    bool update_disabled;
    bool nvm_unified_update;
    bool netlist_auth;
    bool pcie_reset_avoidance;
    bool reset_restrict_support;
    uint32_t ext_topo_dev_img_ver_high[PARVOX_EXT_TOPO_DEV_IMG_COUNT];
    uint32_t ext_topo_dev_img_ver_low[PARVOX_EXT_TOPO_DEV_IMG_COUNT];
    uint8_t ext_topo_dev_img_part_num[PARVOX_EXT_TOPO_DEV_IMG_COUNT];
    bool ext_topo_dev_img_load_en[PARVOX_EXT_TOPO_DEV_IMG_COUNT];
    bool ext_topo_dev_img_prog_en[PARVOX_EXT_TOPO_DEV_IMG_COUNT];
    bool orom_recovery_update;
    bool next_cluster_id_support;
    uint8_t ptp_by_phy_support : 1;
    uint8_t low_latency : 1;
};

struct parvox_ts_dev_info {
    uint32_t ena_ports;
    uint32_t tmr_own_map;
    uint32_t tmr0_owner;
    uint32_t tmr1_owner;
    bool tmr0_owned;
    bool tmr1_owned;
    bool ena;  // ieee_1588
    bool tmr0_ena;
    bool tmr1_ena;
};

struct parvox_hw_dev_caps {
    parvox_hw_common_caps common_cap;
    uint32_t num_vfs_exposed;
    uint32_t num_vsi_allocd_to_host;
    uint32_t num_flow_director_fltr;
    parvox_ts_dev_info ts_dev_info;
    uint32_t num_funcs;
};

struct parvox_ts_func_info {
    uint32_t clk_freq;
    bool clk_src;
    bool ena;  // ieee_1588
    bool src_tmr_owned;
    bool tmr_ena;
    bool tmr_index_owned;
    bool tmr_index_assoc;
    uint32_t time_ref_freq;  // clk_freq when it is a known frequency (at most 5), else 0
};

struct parvox_hw_func_caps {
    parvox_hw_common_caps common_cap;
    uint32_t num_allocd_vfs;
    uint32_t vf_base_id;
    uint32_t guar_num_vsi;
    parvox_ts_func_info ts_func_info;
};

// ---- Firmware identity (the version response's last three words) ------------------------------------
struct parvox_fw_identity {
    uint32_t fw_build;
    uint8_t fw_branch;
    uint8_t fw_major;
    uint8_t fw_minor;
    uint8_t fw_patch;
    uint8_t api_branch;
    uint8_t api_major;
    uint8_t api_minor;
    uint8_t api_patch;
};

// ---- Flash, NVM and netlist information -----------------------------------------------------------
struct parvox_bank_info {
    uint32_t offset;       // byte offset of bank 1
    uint32_t size;         // bank size in bytes
    uint32_t active_bank;  // 1 or 2; 0 until the banks were found
};

struct parvox_flash_info {
    parvox_bank_info nvm;
    parvox_bank_info orom;
    parvox_bank_info netlist;
    uint32_t sr_words;
    uint32_t flash_size;
    uint8_t blank_nvm_mode;
};

struct parvox_nvm_info {
    uint32_t eetrack;
    uint32_t srev;
    uint8_t major;
    uint8_t minor;
};

struct parvox_netlist_info {
    uint32_t major;
    uint32_t minor;
    uint32_t type;
    uint32_t rev;
    uint32_t hash;
    uint16_t cust_ver;
};

// ---- PHY abilities, PHY configuration and link status ------------------------------------------------
#pragma pack(push, 1)
// The answer of the PHY abilities query (560 bytes).
struct parvox_aci_get_phy_caps_data {
    uint64_t phy_type_low;
    uint64_t phy_type_high;
    uint8_t caps;
    uint8_t low_power_ctrl_an;
    uint16_t eee_cap;
    uint16_t eeer_value;
    uint8_t phy_id_oui[4];  // bytes 22-25
    uint8_t phy_fw_ver[2];  // bytes 26-27
    uint8_t reserved_28[6];
    uint8_t link_fec_options;
    uint8_t module_compliance_enforcement;
    uint8_t extended_compliance_code;
    uint8_t module_type[3];
    uint8_t reserved_40[2];
    uint16_t eee_entry_delay;  // byte 42
    uint8_t reserved_44[516];
};
// The PHY configuration sent (26 bytes; 24 without the entry delay).
struct parvox_aci_set_phy_cfg_data {
    uint64_t phy_type_low;
    uint64_t phy_type_high;
    uint8_t caps;
    uint8_t low_power_ctrl_an;
    uint16_t eee_cap;
    uint16_t eeer_value;
    uint8_t link_fec_opt;
    uint8_t module_compliance_enforcement;
    uint16_t eee_entry_delay;
};
#pragma pack(pop)
static_assert(sizeof(parvox_aci_get_phy_caps_data) == 560, "the abilities answer is 560 bytes");
static_assert(offsetof(parvox_aci_get_phy_caps_data, link_fec_options) == 34, "FEC options at byte 34");
static_assert(offsetof(parvox_aci_get_phy_caps_data, module_type) == 37, "module type at byte 37");
static_assert(offsetof(parvox_aci_get_phy_caps_data, eee_entry_delay) == 42, "entry delay at byte 42");
static_assert(sizeof(parvox_aci_set_phy_cfg_data) == 26, "the configuration is 26 bytes");
constexpr uint16_t PARVOX_PHY_CFG_SIZE_NO_EEE_DELAY = 24;

struct parvox_link_status {
    uint64_t phy_type_low;
    uint64_t phy_type_high;
    uint8_t topo_media_conflict;  // answer byte 0
    uint16_t max_frame_size;
    uint16_t link_speed;  // the firmware's speed code
    uint8_t link_cfg_err;
    uint8_t lse_ena;
    uint8_t link_info;
    uint8_t an_info;
    uint8_t ext_info;
    uint8_t fec_info;
    uint8_t pacing;
    uint8_t module_type[3];
    uint8_t link_cfg;  // answer byte 5
    uint8_t cfg;       // answer byte 14
};

// What the hardware record keeps of the PHY and the link of these generations.
struct parvox_aci_link {
    parvox_link_status link_info;
    parvox_link_status link_info_old;
    bool get_link_info;  // the link information must be refreshed before use
    uint64_t media_phy_type_low;
    uint64_t media_phy_type_high;
    uint8_t media_module_type[3];
    parvox_aci_set_phy_cfg_data curr_user_phy_cfg;
};

// ---- Firmware log --------------------------------------------------------------------------------
constexpr uint32_t PARVOX_FWLOG_MODULE_COUNT = 32;
struct parvox_fwlog_module_entry {
    uint16_t module_id;
    uint8_t log_level;
};
struct parvox_fwlog_cfg {
    parvox_fwlog_module_entry module_entries[PARVOX_FWLOG_MODULE_COUNT];
    uint16_t options;
    uint8_t log_resolution;
    uint16_t module_count;  // entries a configuration query filled (from the first)
};
