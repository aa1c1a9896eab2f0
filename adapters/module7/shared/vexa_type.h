// Records and constants of the 100-gigabit shared hardware code: the hardware record
// `vexa_hw`, the 32-byte admin descriptor, the control-queue records, capabilities, port
// records and the firmware-log configuration. The module's context begins with `vexa_hw`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kor_operations.h"
#include "kor_types.h"
#include "vexa_bw_info.h"

struct vexa_hw;

// ---- Shared-code status values -------------------------------------------------------------
constexpr int VEXA_SUCCESS = 0;
constexpr int VEXA_ERR_PARAM = -1;
constexpr int VEXA_ERR_NOT_IMPL = -2;
constexpr int VEXA_ERR_NOT_READY = -3;
constexpr int VEXA_ERR_NOT_SUPPORTED = -4;
constexpr int VEXA_ERR_BAD_PTR = -5;
constexpr int VEXA_ERR_INVAL_SIZE = -6;
constexpr int VEXA_ERR_TIMEOUT = -7;
constexpr int VEXA_ERR_DEVICE_NOT_SUPPORTED = -8;
constexpr int VEXA_ERR_RESET_FAILED = -9;
constexpr int VEXA_ERR_FW_API_VER = -10;
constexpr int VEXA_ERR_NO_MEMORY = -11;
constexpr int VEXA_ERR_CFG = -12;
constexpr int VEXA_ERR_OUT_OF_RANGE = -13;
constexpr int VEXA_ERR_ALREADY_EXISTS = -14;
constexpr int VEXA_ERR_DOES_NOT_EXIST = -15;
constexpr int VEXA_ERR_IN_USE = -16;
constexpr int VEXA_ERR_MAX_LIMIT = -17;
constexpr int VEXA_ERR_RESET_ONGOING = -18;
constexpr int VEXA_ERR_HW_TABLE = -19;
constexpr int VEXA_ERR_NVM = -50;
constexpr int VEXA_ERR_NVM_CHECKSUM = -51;
constexpr int VEXA_ERR_BUF_TOO_SHORT = -52;
constexpr int VEXA_ERR_NVM_BLANK_MODE = -53;
constexpr int VEXA_ERR_AQ_ERROR = -100;
constexpr int VEXA_ERR_AQ_TIMEOUT = -101;
constexpr int VEXA_ERR_AQ_FULL = -102;
constexpr int VEXA_ERR_AQ_NO_WORK = -103;
constexpr int VEXA_ERR_AQ_EMPTY = -104;
constexpr int VEXA_ERR_AQ_FW_CRITICAL = -105;
constexpr int VEXA_ERR_CSR_DISABLED = -120;  // CSR mailbox disabled or buffer above 4096 bytes

// Firmware return code that means "busy, try again".
constexpr uint32_t VEXA_AQ_RC_EBUSY = 12;

// ---- Admin descriptor (32 bytes, little-endian) ----------------------------------------------
constexpr uint16_t VEXA_AQ_FLAG_DD = 0x0001;
constexpr uint16_t VEXA_AQ_FLAG_CMP = 0x0002;
constexpr uint16_t VEXA_AQ_FLAG_ERR = 0x0004;
constexpr uint16_t VEXA_AQ_FLAG_LB = 0x0200;   // buffer longer than 512 bytes
constexpr uint16_t VEXA_AQ_FLAG_RD = 0x0400;   // buffer carries data to the firmware
constexpr uint16_t VEXA_AQ_FLAG_BUF = 0x1000;  // indirect buffer attached
constexpr uint16_t VEXA_AQ_FLAG_SI = 0x2000;   // set on every new command
constexpr uint32_t VEXA_AQ_LARGE_BUF = 512;

constexpr uint16_t VEXA_MAX_VSI = 768;  // VSI numbers at or above it are no VSI handle

struct vexa_aq_desc {
    uint16_t flags;
    uint16_t opcode;
    uint16_t datalen;
    uint16_t retval;
    uint32_t cookie_high;
    uint32_t cookie_low;
    uint8_t params[16];  // descriptor bytes 16..31
};
static_assert(sizeof(vexa_aq_desc) == 32, "the admin descriptor is 32 bytes");
static_assert(offsetof(vexa_aq_desc, params) == 16, "parameters start at byte 16");

// Little-endian field access by offset from the start of the descriptor (16..31 = params).
inline uint8_t* vexa_desc_bytes(vexa_aq_desc* desc) { return reinterpret_cast<uint8_t*>(desc); }
inline const uint8_t* vexa_desc_bytes(const vexa_aq_desc* desc) { return reinterpret_cast<const uint8_t*>(desc); }
inline uint8_t vexa_desc_get8(const vexa_aq_desc* desc, uint32_t offset) { return vexa_desc_bytes(desc)[offset]; }
inline uint16_t vexa_desc_get16(const vexa_aq_desc* desc, uint32_t offset) {
    const uint8_t* b = vexa_desc_bytes(desc) + offset;
    return (uint16_t)(b[0] | (b[1] << 8));
}
inline uint32_t vexa_desc_get32(const vexa_aq_desc* desc, uint32_t offset) {
    const uint8_t* b = vexa_desc_bytes(desc) + offset;
    return (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
}
inline void vexa_desc_put8(vexa_aq_desc* desc, uint32_t offset, uint8_t value) {
    vexa_desc_bytes(desc)[offset] = value;
}
inline void vexa_desc_put16(vexa_aq_desc* desc, uint32_t offset, uint16_t value) {
    uint8_t* b = vexa_desc_bytes(desc) + offset;
    b[0] = (uint8_t)value;
    b[1] = (uint8_t)(value >> 8);
}
inline void vexa_desc_put32(vexa_aq_desc* desc, uint32_t offset, uint32_t value) {
    uint8_t* b = vexa_desc_bytes(desc) + offset;
    b[0] = (uint8_t)value;
    b[1] = (uint8_t)(value >> 8);
    b[2] = (uint8_t)(value >> 16);
    b[3] = (uint8_t)(value >> 24);
}
// Little-endian reads and writes of plain byte buffers (answer buffers).
inline uint16_t vexa_le16(const uint8_t* b) { return (uint16_t)(b[0] | (b[1] << 8)); }
inline uint32_t vexa_le32(const uint8_t* b) {
    return (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
}
inline uint64_t vexa_le64(const uint8_t* b) { return (uint64_t)vexa_le32(b) | ((uint64_t)vexa_le32(b + 4) << 32); }
inline void vexa_put_le16(uint8_t* b, uint16_t v) {
    b[0] = (uint8_t)v;
    b[1] = (uint8_t)(v >> 8);
}
// The bytes are stored one by one in the order of their weight (not in a loop), so that the
// compiler stores them as one little-endian dword: the mailbox's answer is read back so, a dword
// a register request.
inline void vexa_put_le32(uint8_t* b, uint32_t v) {
    b[0] = (uint8_t)v;
    b[1] = (uint8_t)(v >> 8);
    b[2] = (uint8_t)(v >> 16);
    b[3] = (uint8_t)(v >> 24);
}
inline void vexa_put_le64(uint8_t* b, uint64_t v) {
    vexa_put_le32(b, (uint32_t)v);
    vexa_put_le32(b + 4, (uint32_t)(v >> 32));
}

// ---- OS-dependent records ----------------------------------------------------------------------
struct vexa_list_node {
    vexa_list_node* next;
    vexa_list_node* prev;
};

// Copy directions of the OS-dependent layer (kernel = tool-driver device memory).
enum vexa_copy_dir : uint32_t {
    VEXA_COPY_NONDMA = 0,
    VEXA_COPY_USER_TO_KERNEL = 1,
    VEXA_COPY_KERNEL_TO_KERNEL = 2,
    VEXA_COPY_KERNEL_TO_USER = 3,
};

struct vexa_dma_region {
    void* va;
    uint64_t pa;
    uint32_t size;
};

// Lock hook: this system is single-threaded, the operations are empty.
struct vexa_lock {
    uint8_t unused;
};

// ---- Control queues ---------------------------------------------------------------------------
enum vexa_ctl_q_type : uint32_t {
    VEXA_CTL_Q_UNKNOWN = 0,
    VEXA_CTL_Q_ADMIN = 1,
    VEXA_CTL_Q_MAILBOX = 2,
    VEXA_CTL_Q_SB = 3,
    VEXA_CTL_Q_QRB_FW = 4,
    VEXA_CTL_Q_QRB_SB = 5,
    VEXA_CTL_Q_DSC_FW = 6,
    VEXA_CTL_Q_HLP_FW = 7,
    VEXA_CTL_Q_HLP_SB = 8,
    VEXA_CTL_Q_IPSEC_SB = 9,
};

struct vexa_cq_ring {
    vexa_dma_region ring_mem;
    vexa_dma_region* slot_bufs;  // one region per slot (heap array)
    uint16_t entries;            // 0 while the ring is down
    uint16_t next_post;
    uint16_t next_reclaim;
    uint32_t reg_head;
    uint32_t reg_tail;
    uint32_t reg_len;
    uint32_t reg_base_hi;
    uint32_t reg_base_lo;
    uint32_t len_mask;
    uint32_t enable_bit;
    uint32_t critical_bit;
    uint32_t head_mask;
};

struct vexa_ctl_q_info {
    uint32_t kind;               // vexa_ctl_q_type
    uint32_t last_event_status;  // return value of the last event taken
    vexa_cq_ring rq;
    vexa_cq_ring sq;
    uint32_t send_poll_limit;
    uint16_t recv_entry_count;
    uint16_t send_entry_count;
    uint16_t recv_buf_size;
    uint16_t send_buf_size;
    uint32_t last_fw_status;  // firmware code of the last command (12 = busy)
    vexa_lock send_lock;
    vexa_lock recv_lock;
};

// An event taken from a receive ring.
struct vexa_cq_event {
    vexa_aq_desc desc;
    uint16_t msg_len;  // set by the receive: bytes copied into msg_buf
    uint16_t buf_len;  // the caller's buffer length
    uint8_t* msg_buf;  // the caller's buffer (may be null)
};

// ---- Capabilities --------------------------------------------------------------------------------
constexpr uint32_t VEXA_MAX_LED_PINS = 12;
constexpr uint32_t VEXA_MAX_SDP_PINS = 8;
constexpr uint32_t VEXA_EXT_TOPO_DEV_IMG_COUNT = 4;
constexpr uint32_t VEXA_CAPS_BUFFER_SIZE = 4096;
constexpr uint32_t VEXA_CAPS_ELEMENT_SIZE = 32;

struct vexa_common_caps_record {
    uint32_t switching_mode;
    uint32_t mgmt_mode;
    uint32_t mgmt_protocols_mctp;
    uint32_t os2bmc;
    uint32_t valid_functions;
    uint32_t num_wol_proxy_fltr;
    uint32_t wol_proxy_vsi_seid;
    uint8_t apm_wol_support;
    uint8_t acpi_prog_mthd;
    uint8_t proxy_support;
    uint8_t evb_802_1_qbg;
    uint8_t evb_802_1_qbh;
    uint8_t dcb;
    uint8_t iscsi;
    uint8_t inline_ipsec;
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
    uint16_t nvm_word_address[3];
    uint16_t nvm_word_value[3];
    uint8_t update_pending_nvm;
    uint8_t update_pending_orom;
    uint8_t update_pending_netlist;
    uint32_t orom_ver;
    uint32_t base_release_ver_major;
    uint32_t base_release_ver_type;
    uint32_t base_release_ver_iana;
    uint8_t led_pin_num;
    uint8_t led[VEXA_MAX_LED_PINS];
    uint8_t sdp_pin_num;
    uint8_t sdp[VEXA_MAX_SDP_PINS];
    uint64_t wr_csr_prot;
    uint8_t pcie_reset_avoidance;
    uint8_t reset_restrict_support;
    uint8_t sec_rev_disabled;
    uint8_t update_disabled;
    uint8_t nvm_unified_update;
    uint8_t netlist_auth;
    uint32_t ext_topo_dev_img_ver_high[VEXA_EXT_TOPO_DEV_IMG_COUNT];
    uint32_t ext_topo_dev_img_ver_low[VEXA_EXT_TOPO_DEV_IMG_COUNT];
    uint8_t ext_topo_dev_img_part_num[VEXA_EXT_TOPO_DEV_IMG_COUNT];
    uint8_t ext_topo_dev_img_load_en[VEXA_EXT_TOPO_DEV_IMG_COUNT];
    uint8_t ext_topo_dev_img_prog_en[VEXA_EXT_TOPO_DEV_IMG_COUNT];
    uint8_t ext_topo_dev_img_ver_schema[VEXA_EXT_TOPO_DEV_IMG_COUNT];
    uint8_t cap_133_flag;
    uint8_t dyn_flattening_en;
    uint8_t orom_recovery_update;
    uint8_t next_cluster_id_support;
    uint8_t mgmt_cem;
    uint8_t fw_lockdown_support;
    uint8_t fw_lockdown_status;
};

struct vexa_ts_dev_info {
    uint8_t tmr0_owner;
    uint8_t tmr0_owned;
    uint8_t tmr1_owner;
    uint8_t tmr1_owned;
    uint8_t ieee_1588;
    uint8_t tmr0_ena;
    uint8_t tmr1_ena;
    uint8_t ts_ll_read;
    uint8_t ts_ll_int_read;
    uint32_t tmr_own_map;
};

struct vexa_nac_topology {
    uint8_t is_primary;
    uint8_t is_dual;
    uint8_t id;
};

struct vexa_hw_dev_caps {
    vexa_common_caps_record common_cap;
    uint32_t num_funcs;
    uint32_t num_vsi_allocd_to_host;
    vexa_ts_dev_info ts_dev_info;
    uint32_t supported_sensors;
    uint32_t num_lports;
    uint32_t ena_lports;
    uint8_t lport_map8;  // bit k: any of ports 4k..4k+3 enabled (k < 5)
    vexa_nac_topology nac_topo;
};

struct vexa_ts_func_info {
    uint8_t ieee_1588;
    uint8_t src_tmr_owned;
    uint8_t tmr_ena;
    uint8_t tmr_index_owned;
    uint8_t flag_12;
    uint8_t clk_freq;
    uint8_t clk_src;
    uint8_t tmr_index_assoc;
};

struct vexa_hw_func_caps {
    vexa_common_caps_record common_cap;
    uint32_t guar_num_vsi;
    vexa_ts_func_info ts_func_info;
};

// ---- PHY and link ------------------------------------------------------------------------------
constexpr uint32_t VEXA_PHY_CAPS_SIZE = 560;
constexpr uint32_t VEXA_MAX_PORTS = 21;
constexpr uint32_t VEXA_MGMT_PORT_BIT = 20;

// Set-PHY-configuration data of command 0x0601 (24 bytes).
#pragma pack(push, 1)
struct vexa_aqc_set_phy_cfg_data {
    uint64_t phy_type_low;
    uint64_t phy_type_high;
    uint8_t caps;
    uint8_t low_power_ctrl_an;
    uint16_t eee_cap;
    uint16_t eeer_value;
    uint8_t link_fec_opt;
    uint8_t module_compliance_enforcement;
};
#pragma pack(pop)
static_assert(sizeof(vexa_aqc_set_phy_cfg_data) == 24, "PHY configuration data is 24 bytes");

struct vexa_link_status {
    uint64_t phy_type_low;
    uint64_t phy_type_high;
    uint16_t link_speed;
    uint8_t topo_byte;  // answer byte 0, kept as it is
    uint8_t link_cfg_err;
    uint8_t link_info;  // bit 0 link up, bit 6 media available
    uint8_t an_info;
    uint8_t ext_info;
    uint8_t fec_info;  // 3 bits
    uint8_t pacing;    // 5 bits
    uint16_t max_frame_size;
    uint8_t lse_ena;
    // Requested speeds: the link-information answer of this family carries none, so the
    // field stays 0 unless a caller sets it; the interface-type trace prints it.
    uint16_t req_speeds;
};

struct vexa_port_info {
    vexa_hw* hw;
    uint8_t lport_prefix;  // the byte sent with the port parameters (OR 0x04)
    uint8_t lport;
    uint8_t mode_byte;   // bits 4:3 checked by the QRKM port parameters
    uint8_t port_flags;  // bit 3: internal port (switch mode)
    uint8_t perm_addr[6];
    uint8_t curr_addr[6];
    vexa_link_status link_info;      // current
    vexa_link_status link_info_old;  // previous
    uint8_t fc_current_mode;
    uint8_t fc_req_mode;
    uint8_t get_link_info;  // link state must be refreshed
    uint8_t local_switching;
    // From the switch configuration.
    uint16_t sw_id;
    uint16_t pf_vf_num;
    uint8_t is_vf;
    uint8_t phys_lport;  // the logical port of a physical port, 0xFF otherwise
    uint8_t module_type[3];
    uint64_t phy_type_low;  // of the last media-mode PHY capability reply
    uint64_t phy_type_high;
    uint32_t media_type;
    vexa_aqc_set_phy_cfg_data phy_cfg;  // the last configuration sent
    // The logical-port pruning rule and the VSIs of its pruning list.
    uint8_t prune_rule_added;
    uint16_t prune_rule_id;
    uint16_t prune_list_id;
    uint64_t prune_vsi_map[VEXA_MAX_VSI / 64];
    // The port's transmit scheduler tree (vexa_sched.h), made when it is built.
    struct vexa_sched_port* sched;
    // The settings made on the root and on the traffic-class nodes, kept across a rebuild.
    vexa_bw_info root_bw;
    vexa_bw_info tc_bw[VEXA_MAX_TRAFFIC_CLASS];
};

// ---- Firmware log ----------------------------------------------------------------------------
constexpr uint32_t VEXA_FWLOG_MODULE_COUNT = 32;
constexpr uint32_t VEXA_FWLOG_MAX_MODULE_ID = 31;
constexpr uint32_t VEXA_FWLOG_MAX_LEVEL = 4;
constexpr uint16_t VEXA_FWLOG_MIN_RESOLUTION = 1;
constexpr uint16_t VEXA_FWLOG_MAX_RESOLUTION = 128;
constexpr uint16_t VEXA_FWLOG_OPT_ARQ_ENA = 0x0001;
constexpr uint16_t VEXA_FWLOG_OPT_UART_ENA = 0x0002;
constexpr uint16_t VEXA_FWLOG_OPT_IS_REGISTERED = 0x0008;
constexpr uint16_t VEXA_FWLOG_OPT_OPTION4 = 0x0010;

struct vexa_fwlog_module_entry {
    uint16_t module_id;
    uint8_t log_level;
    uint8_t rsvd;
};
struct vexa_fwlog_cfg {
    vexa_fwlog_module_entry module_entries[VEXA_FWLOG_MODULE_COUNT];
    uint16_t options;
    uint16_t log_resolution;
};
static_assert(sizeof(vexa_fwlog_cfg) == 132, "the firmware-log configuration is 132 bytes");

// ---- NVM bank information -----------------------------------------------------------------------
struct vexa_bank_module {
    uint32_t first_bank_offset;  // bytes
    uint32_t bank_size;          // bytes
    uint8_t active_bank;         // 1 first, 2 second
};
struct vexa_nvm_info {
    uint8_t dev_starter_major;  // word 0x18 bits 15:12
    uint8_t dev_starter_minor;  // word 0x18 bits 7:0
    uint32_t eetrack;
    uint32_t srev;
};
struct vexa_orom_info {
    uint8_t major;   // combo version bits 31:24
    uint16_t build;  // bits 23:8
    uint8_t patch;   // bits 7:0
    uint32_t srev;
};
struct vexa_netlist_info {
    uint32_t major;
    uint32_t minor;
    uint32_t type;
    uint32_t rev;
    uint32_t hash;  // the further 32-bit word of the identification block
    uint16_t cust_ver;
};
struct vexa_bank_info {
    uint32_t sr_words;
    uint32_t flash_size;
    uint8_t blank_nvm_mode;
    vexa_bank_module nvm;
    vexa_bank_module orom;
    vexa_bank_module netlist;
    vexa_nvm_info nvm_info;
    vexa_orom_info orom_info;
    vexa_netlist_info netlist_info;
};

// ---- Module services the shared code calls ----------------------------------------------------
// The adapter module fills these when it brings the adapter up. The CSR mailbox brackets
// every exchange with the tools-queue ownership; the reset-level check reads the
// written-back descriptor of an activating write or of the last update page. A missing
// acquire or release makes a CSR send fail; a missing reset-level check is skipped.
struct vexa_module_services {
    KOR_STATUS (*acquire_tools_q)(KOR_ADAPTER_HANDLE adapter);
    KOR_STATUS (*release_tools_q)(KOR_ADAPTER_HANDLE adapter);
    KOR_STATUS (*check_reset_level)(KOR_ADAPTER_HANDLE adapter, const vexa_aq_desc* desc);
};

// ---- The hardware record ---------------------------------------------------------------------
constexpr uint32_t VEXA_CTL_Q_RECORD_COUNT = 7;

struct vexa_hw {
    KOR_ADAPTER_HANDLE adapter;  // every register access goes through it
    vexa_port_info* port_info;   // one record, or 21 in switch mode
    uint64_t debug_mask;
    uint32_t mac_type;  // 0..6, 0 = not of the family
    uint16_t device_id;
    uint16_t vendor_id;
    uint16_t subsystem_device_id;
    uint16_t subsystem_vendor_id;
    uint8_t revision_id;
    uint8_t pf_id;
    uint16_t device_number;
    uint8_t function_number;
    // The seven control-queue records.
    vexa_ctl_q_info adminq;  // also QRB_FW_Q
    vexa_ctl_q_info sbq;     // also QRB_SB_Q
    vexa_ctl_q_info mailboxq;
    vexa_ctl_q_info dsc_fw_q;
    vexa_ctl_q_info hlp_fw_q;
    vexa_ctl_q_info hlp_sb_q;
    vexa_ctl_q_info ipsec_sb_q;
    uint8_t tools_q_in_csr;
    uint8_t txrx_init;
    uint8_t driverless;
    uint8_t api_version[4];  // branch, major, minor, patch
    uint8_t fw_version[4];   // branch, major, minor, patch
    uint32_t fw_build;
    uint32_t no_link_info;
    uint8_t default_device;
    uint8_t tools_aq_nvm;
    uint8_t switch_mode;
    uint8_t recovery_mode;
    uint8_t qrkm_mode;
    uint8_t reduced_init;
    uint8_t skip_init_reset;
    uint32_t platform_type;  // 0 not probed, 1 silicon .. 6 veloce
    // Capabilities.
    vexa_hw_dev_caps dev_caps;
    vexa_hw_func_caps func_caps;
    // Ports (switch mode: copied from the device capabilities).
    uint32_t num_ports;
    uint32_t ena_lports;  // enabled-port bitmap; bit 20 is the management port
    uint8_t port_cap_byte;
    // Firmware log.
    vexa_fwlog_cfg fwlog_cfg;
    uint8_t fwlog_supported;
    // NVM.
    vexa_bank_info flash;
    // Switch and scheduler state that the bring-up touches.
    uint16_t fw_vsi_num;        // firmware default VSI, 255 = none found
    // VSI handles 0..767 and their context records (vexa_switch_vsi.h), owned here.
    struct vexa_vsi_ctx* vsi_ctx[VEXA_MAX_VSI];
    uint32_t sched_clock_freq;  // Hz, stored by the scheduler layer
    uint32_t max_burst_size;    // bytes
    // The scheduler's layers (vexa_sched.h), once loaded.
    struct vexa_sched_res* sched_res;
    vexa_list_node agg_list;
    void* switch_info;   // switch records (one, or 21 on QRKM devices)
    uint8_t dummy_byte;  // set by vexa_set_dummy_byte
    vexa_lock rss_lock;
    // Services of the adapter module.
    vexa_module_services services;
    // Timing hardware (vexa_ptp.h): the PHY model (0 until picked) and its port counts, the
    // cached GPIO expander node handle (0 = not looked up) and the CGU part found.
    uint32_t ptp_phy_model;
    uint8_t ptp_num_lports;
    uint8_t ptp_ports_per_phy;
    uint16_t ptp_expander_handle;
    uint8_t cgu_part_number;
    // The packet-processing package, its tables and flow profiles (vexa_ddp.h); made on
    // first use, freed by the teardown.
    struct vexa_ddp_state* ddp;
    // Recipes are firmware resources allocated and freed one by one (vexa_switch_recipes.h).
    uint8_t recipe_res_mode;
};

// Shared-code MAC types.
constexpr uint32_t VEXA_MAC_UNKNOWN = 0;
constexpr uint32_t VEXA_MAC_1 = 1;  // 0x1590, 0x1888 (default devices)
constexpr uint32_t VEXA_MAC_2 = 2;
constexpr uint32_t VEXA_MAC_3 = 3;
constexpr uint32_t VEXA_MAC_4 = 4;
constexpr uint32_t VEXA_MAC_5 = 5;  // switch device 0x0DBD
constexpr uint32_t VEXA_MAC_6 = 6;

// Debug-mask bits that enable the descriptor trace.
constexpr uint64_t VEXA_DBG_AQ_DESC = 0x2000000;
constexpr uint64_t VEXA_DBG_AQ_DESC_BUF = 0x4000000;
// Debug-print class of the shared code's traces.
constexpr uint32_t VEXA_DEBUG_CLASS = 0x40;
