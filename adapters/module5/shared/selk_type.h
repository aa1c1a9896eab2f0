// Records and constants of the 40-gigabit shared hardware code: the status values, the
// 32-byte admin descriptor, the ring and admin-queue records, the capability records, the NVM
// information and the hardware record `selk_hw` with which the module's context begins.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kor_operations.h"
#include "kor_types.h"

struct selk_hw;

// ---- Shared-code status values (texts: selk_status_text) -----------------------------------
using selk_status = int;
constexpr selk_status SELK_SUCCESS = 0;
constexpr selk_status SELK_ERR_NVM = -1;
constexpr selk_status SELK_ERR_NVM_CHECKSUM = -2;
constexpr selk_status SELK_ERR_CONFIG = -4;
constexpr selk_status SELK_ERR_PARAM = -5;
constexpr selk_status SELK_ERR_PHY_UNKNOWN = -7;
constexpr selk_status SELK_ERR_MAC_ADDRESS = -10;
constexpr selk_status SELK_ERR_DEVICE_NOT_SUPPORTED = -11;
constexpr selk_status SELK_ERR_RESET_FAILED = -15;
constexpr selk_status SELK_ERR_NO_MEMORY = -18;
constexpr selk_status SELK_ERR_BAD_PTR = -19;
constexpr selk_status SELK_ERR_SIZE = -26;
constexpr selk_status SELK_ERR_AQ_DOWN = -32;  // ring not initialised
constexpr selk_status SELK_ERR_TIMEOUT = -37;
constexpr selk_status SELK_ERR_HMC_SEGMENT_INDEX = -45;
constexpr selk_status SELK_ERR_HMC_PAGE_INDEX = -46;
constexpr selk_status SELK_ERR_HMC_SEGMENT_TYPE = -47;
constexpr selk_status SELK_ERR_HMC_OBJECT_INDEX = -49;
constexpr selk_status SELK_ERR_HMC_OBJECT_COUNT = -50;
constexpr selk_status SELK_ERR_AQ_ERROR = -53;
constexpr selk_status SELK_ERR_AQ_TIMEOUT = -54;
constexpr selk_status SELK_ERR_BUF_TOO_SHORT = -55;
constexpr selk_status SELK_ERR_AQ_FULL = -56;
constexpr selk_status SELK_ERR_AQ_NO_WORK = -57;
constexpr selk_status SELK_ERR_NVM_BLANK_MODE = -59;
constexpr selk_status SELK_ERR_NOT_IMPLEMENTED = -60;
constexpr selk_status SELK_ERR_NOT_READY = -63;
constexpr selk_status SELK_ERR_NOT_SUPPORTED = -64;
constexpr selk_status SELK_ERR_FW_API_VERSION = -65;
constexpr selk_status SELK_ERR_AQ_CRITICAL = -66;
constexpr selk_status SELK_ERR_ACCESS_REFUSED = -67;

// The text of a status ("Unknown Status returned" for a value without one).
const char* selk_status_text(selk_status status);

// Firmware return codes (low byte of retval) the shared code acts on.
constexpr uint16_t SELK_FW_RC_OK = 0;
constexpr uint16_t SELK_FW_RC_NO_PHY = 5;     // PHY capabilities: PHY not recognised
constexpr uint16_t SELK_FW_RC_AGAIN = 8;      // try again
constexpr uint16_t SELK_FW_RC_REFUSED = 10;   // resource request refused
constexpr uint16_t SELK_FW_RC_BUSY = 12;      // busy: the owner's remaining time is reported
constexpr uint16_t SELK_FW_RC_COUNTERS = 16;  // mirror rules still return their counters

// ---- Admin descriptor (32 bytes, little-endian) -----------------------------------------------
constexpr uint16_t SELK_AQ_FLAG_ERR = 0x0004;
constexpr uint16_t SELK_AQ_FLAG_LB = 0x0200;   // buffer longer than 512 bytes
constexpr uint16_t SELK_AQ_FLAG_RD = 0x0400;   // buffer carries data to the firmware
constexpr uint16_t SELK_AQ_FLAG_BUF = 0x1000;  // a buffer is attached
constexpr uint16_t SELK_AQ_FLAG_SI = 0x2000;   // the default of every command
constexpr uint16_t SELK_AQ_LARGE_BUF = 512;

struct selk_aq_desc {
    uint16_t flags;
    uint16_t opcode;
    uint16_t datalen;
    uint16_t retval;
    uint32_t cookie_high;
    uint32_t cookie_low;
    uint8_t params[16];  // descriptor bytes 16..31 (buffer address high at 24, low at 28)
};
static_assert(sizeof(selk_aq_desc) == 32, "the admin descriptor is 32 bytes");
static_assert(offsetof(selk_aq_desc, params) == 16, "parameters start at byte 16");

// Little-endian field access by byte offset from the start of the descriptor.
inline uint8_t selk_desc_get8(const selk_aq_desc* d, uint32_t offset) {
    return reinterpret_cast<const uint8_t*>(d)[offset];
}
inline uint16_t selk_desc_get16(const selk_aq_desc* d, uint32_t offset) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(d) + offset;
    return (uint16_t)(b[0] | (b[1] << 8));
}
inline uint32_t selk_desc_get32(const selk_aq_desc* d, uint32_t offset) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(d) + offset;
    return (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
}
inline void selk_desc_put8(selk_aq_desc* d, uint32_t offset, uint8_t value) {
    reinterpret_cast<uint8_t*>(d)[offset] = value;
}
inline void selk_desc_put16(selk_aq_desc* d, uint32_t offset, uint16_t value) {
    uint8_t* b = reinterpret_cast<uint8_t*>(d) + offset;
    b[0] = (uint8_t)value;
    b[1] = (uint8_t)(value >> 8);
}
inline void selk_desc_put32(selk_aq_desc* d, uint32_t offset, uint32_t value) {
    uint8_t* b = reinterpret_cast<uint8_t*>(d) + offset;
    for (int i = 0; i < 4; ++i) {
        b[i] = (uint8_t)(value >> (8 * i));
    }
}
inline uint16_t selk_le16(const uint8_t* b) { return (uint16_t)(b[0] | (b[1] << 8)); }
inline uint32_t selk_le32(const uint8_t* b) {
    return (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
}
inline uint64_t selk_le64(const uint8_t* b) { return (uint64_t)selk_le32(b) | ((uint64_t)selk_le32(b + 4) << 32); }

// ---- OS-dependent records ------------------------------------------------------------------------
struct selk_dma_mem {
    void* va;
    uint64_t pa;  // bus address
    uint32_t size;
};

struct selk_virt_mem {
    void* va;
    uint32_t size;
};

// Lock hook: the system is single-threaded, the operations are empty.
struct selk_lock {
    uint8_t unused;
};

// Copy directions of selk_memcpy and fill kinds of selk_memset.
constexpr uint32_t SELK_NONDMA_TO_NONDMA = 0;
constexpr uint32_t SELK_NONDMA_TO_DMA = 1;
constexpr uint32_t SELK_DMA_TO_DMA = 2;
constexpr uint32_t SELK_DMA_TO_NONDMA = 3;
constexpr uint32_t SELK_NONDMA_MEM = 0;
constexpr uint32_t SELK_DMA_MEM = 1;

// ---- Admin queue ----------------------------------------------------------------------------------
// Optional details of one command (a copy stays in the send ring's details array).
struct selk_asq_cmd_details {
    void (*callback)(selk_hw* hw, selk_aq_desc* desc);  // called when the slot is retired
    uint64_t cookie;                                    // non-zero: copied into cookie high/low
    uint16_t flags_set;                                 // flags to set
    uint16_t flags_clear;                               // flags to clear (applied first)
    bool async;                                         // do not wait for completion
    bool postpone;                                      // place without ringing the tail (async only)
    selk_aq_desc* writeback;                            // receives the ring's copy when the send ends
};

struct selk_arq_event_info {
    selk_aq_desc desc;
    uint16_t msg_len;  // out: bytes copied into msg_buf
    uint16_t buf_len;  // in: the caller's buffer length
    uint8_t* msg_buf;  // the caller's buffer (may be null)
};

struct selk_adminq_ring {
    selk_virt_mem buf_records;  // buffer-record array: one selk_dma_mem per descriptor
    selk_dma_mem desc_mem;      // descriptor memory, entries x 32 bytes
    selk_virt_mem details_mem;  // send ring only: one selk_asq_cmd_details per descriptor
    selk_dma_mem* bufs;         // the buffer records (points into buf_records)
    uint16_t count;             // entries while the ring is up, 0 while it is down
    uint16_t next_to_use;
    uint16_t next_to_clean;
    uint32_t head;  // register offsets
    uint32_t tail;
    uint32_t len;
    uint32_t bah;
    uint32_t bal;
};

struct selk_adminq_info {
    selk_adminq_ring arq;  // receive ring
    selk_adminq_ring asq;  // send ring
    uint32_t asq_timeout_us;
    uint16_t num_arq_entries;
    uint16_t num_asq_entries;
    uint16_t arq_buf_size;
    uint16_t asq_buf_size;
    uint16_t fw_major;
    uint16_t fw_minor;
    uint32_t fw_build;
    uint16_t api_major;
    uint16_t api_minor;
    selk_lock asq_lock;
    selk_lock arq_lock;
    uint32_t asq_last_status;  // firmware return code of the last command (aq_err)
    uint32_t arq_last_status;  // return code of the last event taken
};

// ---- Capabilities -------------------------------------------------------------------------------
constexpr uint32_t SELK_HW_CAP_PINS = 30;  // LED and SDP pins 0..29; higher ids are ignored

struct selk_hw_capabilities {
    uint32_t switch_mode;
    uint32_t management_mode;
    uint32_t mctp_protocols;
    uint32_t npar_enable;
    uint32_t os2bmc;
    uint32_t valid_functions;
    bool sr_iov;
    bool vmdq;
    bool qbg;
    bool qbh;
    bool dcb;
    bool fcoe;
    bool iscsi;
    bool rss;
    bool flow_director;
    bool ieee_1588;
    bool iwarp;
    bool cem;
    bool fw_lockdown_support;
    bool fw_lockdown_status;
    bool srev_check_disabled;
    bool update_disabled;
    bool spare_ports_disabled;
    bool vantz_enable;
    bool vantz_capable;
    bool wol_proxy_support;
    bool apm_wol_support;
    bool acpi_method;
    uint32_t vantz_mode;
    uint32_t vantz_status;
    uint32_t vf_count;
    uint32_t vf_base_id;
    uint32_t vsi_count;
    uint32_t rss_table_size;
    uint32_t rss_table_width;
    uint32_t rx_queue_pairs;
    uint32_t tx_queue_pairs;
    uint32_t base_queue;
    uint32_t msix_vectors;
    uint32_t vf_msix_vectors;
    uint32_t fd_guaranteed;
    uint32_t fd_best_effort;
    uint32_t mdio_port_num;
    uint32_t mdio_port_mode;
    uint32_t tc_map;
    uint32_t tc_max;
    uint64_t csr_write_protect;
    bool led_pins[SELK_HW_CAP_PINS];
    bool sdp_pins[SELK_HW_CAP_PINS];
    uint8_t rx_buf_chain_len;
};

// ---- NVM information -----------------------------------------------------------------------------
struct selk_nvm_info {
    uint32_t semaphore_expiry;  // NVM semaphore expiry (device timer, us); all ones at bring-up
    bool semaphore_recorded;    // semaphore_expiry was set from a grant's hold time
    uint32_t timeout;           // NVM time-out in ms (fixed defaults: 18000)
    uint32_t sr_size;           // shadow RAM size in words (512 << 7 needs 17 bits)
    bool blank_nvm_mode;        // the flash is not in normal mode
    uint16_t version;           // NVM version word (shadow RAM 0x18)
    uint32_t etrack;            // ETrack id (0x2E << 16 | 0x2D)
    uint32_t oem_version;       // OEM version from the boot-configuration block
};

// ---- Module services the shared code calls --------------------------------------------------------
// The adapter module fills these when it creates the record (they are the module's OS-dependent
// services). A null entry takes the default: DMA memory from the access layer's device DMA
// memory on `adapter` (an alloc_dma service hands out memory the host reaches directly), and
// commands straight onto the rings (selk_asq_send_command). The
// module's send route (base driver, tools-queue recovery) goes into send_aq_cmd.
struct selk_osdep_services {
    void* (*alloc_dma)(selk_hw* hw, uint32_t size, uint32_t alignment, uint64_t* bus_address);
    void (*free_dma)(selk_hw* hw, void* va);
    selk_status (*send_aq_cmd)(selk_hw* hw, selk_aq_desc* desc, void* buffer, uint16_t buffer_size,
                               selk_asq_cmd_details* details);
};

// ---- Shared-code MAC types ------------------------------------------------------------------------
enum selk_mac_type : uint32_t {
    SELK_MAC_UNKNOWN = 0,
    SELK_MAC_PF = 1,         // physical function
    SELK_MAC_VF = 2,         // virtual function
    SELK_MAC_PF_AQ_NVM = 3,  // physical function (NVM words through the admin path)
    SELK_MAC_VF_AQ_NVM = 4,  // its virtual function
    SELK_MAC_UNLISTED = 5,   // a device id of the maker that the table does not list
};

// Capability flag word bits (rebuilt by selk_set_hw_flags).
constexpr uint64_t SELK_HW_FLAG_NVM_BY_AQ = 1ull << 0;  // NVM words by admin command
constexpr uint64_t SELK_HW_FLAG_SWITCH_TAGS = 1ull << 1;
constexpr uint64_t SELK_HW_FLAG_PHY_BY_AQ = 1ull << 2;
constexpr uint64_t SELK_HW_FLAG_DCB_PARAMS = 1ull << 4;
constexpr uint64_t SELK_HW_FLAG_LLDP_PERSISTENT = 1ull << 5;
constexpr uint64_t SELK_HW_FLAG_MDIO_SELECT = 1ull << 6;
constexpr uint64_t SELK_HW_FLAG_DROP_MODE = 1ull << 7;

// Debug-mask bits of the descriptor dump and the debug-print class of the shared code's lines.
constexpr uint32_t SELK_DEBUG_AQ_DESCRIPTOR = 0x2000000;
constexpr uint32_t SELK_DEBUG_AQ_DESC_BUFFER = 0x4000000;
constexpr uint32_t SELK_DEBUG_AQ = SELK_DEBUG_AQ_DESCRIPTOR | SELK_DEBUG_AQ_DESC_BUFFER;
constexpr uint32_t SELK_DEBUG_CLASS = 0x40;

// The link information of command 0x0607 as the record keeps it.
constexpr uint8_t SELK_LINK_INFO_UP = 0x01;
constexpr uint8_t SELK_LINK_INFO_MEDIA_AVAILABLE = 0x40;
constexpr uint8_t SELK_AN_INFO_TX_PAUSE = 0x20;
constexpr uint8_t SELK_AN_INFO_RX_PAUSE = 0x40;
struct selk_link_status {
    uint8_t phy_type;
    uint8_t link_speed;
    uint8_t link_info;
    uint8_t an_info;
    uint8_t ext_info;
    uint8_t loopback;
    uint8_t fec_info;
    uint8_t req_fec_info;
    bool lse_enable;
    uint16_t max_frame_size;
    uint8_t module_type[3];
};

// Media types of the record (0: not recognised).
constexpr uint32_t SELK_MEDIA_UNKNOWN = 0;
constexpr uint32_t SELK_MEDIA_FIBER = 1;
constexpr uint32_t SELK_MEDIA_BASE_T = 2;
constexpr uint32_t SELK_MEDIA_BACKPLANE = 3;
constexpr uint32_t SELK_MEDIA_DA = 5;

// ---- The hardware record -------------------------------------------------------------------------
// ---- LAN host memory cache records (selk_hmc.h) --------------------------------------------------
constexpr uint32_t SELK_HMC_INFO_SIGNATURE = 0x484D5347;
constexpr uint32_t SELK_HMC_OBJECT_KINDS = 5;  // the LAN region, transmit, receive, FCoE context, FCoE filter

struct selk_hmc_obj_info {
    uint64_t base;  // byte offset in the region
    uint32_t max_cnt;
    uint32_t cnt;
    uint64_t size;
};

struct selk_hmc_pd_entry {
    uint32_t entry_type;
    selk_dma_mem bp;  // the backing page
    uint32_t pd_index;
    uint32_t ref_cnt;
    uint32_t sd_index;
    bool rsrc_pg;  // the caller supplied the page
    bool valid;
};

struct selk_hmc_sd_entry {
    uint32_t entry_type;  // SELK_SD_TYPE_*
    bool valid;
    // Paged: the page of 512 PD slots and the PD records.
    selk_dma_mem pd_page;
    selk_hmc_pd_entry* pd_entry;
    selk_virt_mem pd_entry_virt_mem;
    uint32_t pd_ref_cnt;
    // Direct: the backing page.
    selk_dma_mem bp;
    uint32_t bp_sd_index;
    uint32_t bp_ref_cnt;
};

struct selk_hmc_sd_table {
    selk_virt_mem addr;
    uint32_t sd_cnt;
    uint32_t ref_cnt;
    selk_hmc_sd_entry* sd_entry;
};

struct selk_hmc_info {
    uint32_t signature;
    uint8_t hmc_fn_id;
    selk_hmc_obj_info* hmc_obj;
    selk_virt_mem hmc_obj_virt_mem;
    selk_hmc_sd_table sd_table;
    uint16_t first_sd_index;
};

struct selk_hw {
    uint8_t* reg_base;           // mapped register base (0 when not mapped)
    KOR_ADAPTER_HANDLE adapter;  // every register access goes through it
    bool adapter_stopped;
    uint8_t hw_present;
    // PCI identity (filled by the module before selk_set_mac_type).
    uint16_t device_id;
    uint16_t vendor_id;
    uint16_t subsystem_device_id;
    uint16_t subsystem_vendor_id;
    uint8_t revision_id;
    uint8_t bus_device;    // low 5 bits of the location's device/function byte
    uint8_t bus_function;  // its top 3 bits
    uint32_t mac_type;     // selk_mac_type
    uint8_t port;          // bits 1:0 of SELK_PFGEN_PORTNUM
    uint8_t pf_id;
    bool get_link_info;          // the link information is read again before it is used
    selk_link_status link_info;  // as the firmware last reported it
    selk_link_status link_info_old;
    uint32_t fc_current;          // 0 none, 1 receive pause, 2 transmit pause, 3 both
    uint32_t media_type;          // SELK_MEDIA_*, from the link information's PHY type
    bool slow_platform;           // device ids 0x154B, 0x154C, 0xF0A2, 0xF0A3
    bool use_tools_queue;         // the tools register set is used (set by the module)
    bool skip_api_check;          // selk_init_adminq does not refuse API major 2 and above
    bool aq_initialized;          // set with the next when the queue comes up
    bool aq_initialized_by_init;  // came up through InitializeAdminQ: re-initialise after a reset
    uint64_t flags;               // SELK_HW_FLAG_*
    uint32_t debug_mask;          // all ones as the module sets it
    selk_adminq_info aq;
    selk_nvm_info nvm;
    selk_hw_capabilities dev_caps;
    selk_hw_capabilities func_caps;
    uint16_t wol_proxy_filters;
    uint16_t wol_proxy_vsi_seid;
    uint16_t port_count;
    uint16_t partition_id;
    uint16_t partition_count;
    uint16_t switch_tag;  // switch tag fields of set-switch-configuration
    uint16_t first_tag;
    uint16_t second_tag;
    selk_osdep_services osdep;
    selk_hmc_info hmc;  // the LAN host memory cache (signature 0 while none is set up)
};

// Maker's device ids the shared code treats specially.
constexpr uint16_t SELK_DEV_ID_SLOW_PF = 0x154B;
constexpr uint16_t SELK_DEV_ID_SLOW_VF = 0x154C;
constexpr uint16_t SELK_DEV_ID_EMU_PF = 0xF0A2;
constexpr uint16_t SELK_DEV_ID_EMU_VF = 0xF0A3;
constexpr uint16_t SELK_DEV_ID_EMU_XL = 0xFAFA;
