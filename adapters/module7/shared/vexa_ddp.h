// The packet-processing package (QRW) of the 100-gigabit shared code: the file's layout, its
// structure check and enumeration, the build buffers of run-time updates, the download under
// the global configuration lock with the state it ends in, the VLAN-mode decision that follows
// a download, and the change of the transmit scheduler topology that a package segment carries.
#pragma once

#include <cstdint>

#include "vexa_type.h"

// ---- File layout (little-endian) ------------------------------------------------------------
constexpr uint32_t VEXA_PKG_HEADER_MIN = 12;   // format version, segment count, one offset
constexpr uint32_t VEXA_PKG_SEG_TABLE = 8;     // segment offsets start here
constexpr uint32_t VEXA_PKG_SEG_HEADER = 44;   // type, format version, size, name
constexpr uint32_t VEXA_PKG_SEG_SIZE_AT = 8;   // segment size in bytes
constexpr uint32_t VEXA_PKG_SEG_NAME_AT = 12;  // segment name (32 bytes, 28 used)
constexpr uint32_t VEXA_PKG_NAME_SIZE = 28;    // bytes of a package or segment name kept
constexpr uint32_t VEXA_PKG_BUF_SIZE = 4096;   // one package buffer
constexpr uint32_t VEXA_PKG_BUF_HDR = 4;       // section count, data end
constexpr uint32_t VEXA_PKG_SECT_ENTRY = 8;    // section type, offset, size
constexpr uint16_t VEXA_PKG_MAX_SECTIONS = 511;
constexpr uint16_t VEXA_PKG_MIN_DATA_END = 12;
constexpr uint16_t VEXA_PKG_MIN_SECT_OFFSET = 12;
constexpr uint16_t VEXA_PKG_MAX_SECT_SIZE = 4084;
constexpr uint32_t VEXA_PKG_METADATA_BUF = 0x80000000u;  // first section type bit: never sent

// Segment types.
constexpr uint32_t VEXA_SEG_VEXA = 0x10;
constexpr uint32_t VEXA_SEG_VEXA_MAC3 = 0x17;
constexpr uint32_t VEXA_SEG_SIGNING = 0x1001;
constexpr uint32_t VEXA_SEG_TX_TOPO = 0x20;

// Signing segment fields (offsets from the segment start).
constexpr uint32_t VEXA_SIGN_SEG_ID_AT = 44;
constexpr uint32_t VEXA_SIGN_TYPE_AT = 48;
constexpr uint32_t VEXA_SIGN_SEG_INDEX_AT = 52;
constexpr uint32_t VEXA_SIGN_FIRST_BUF_AT = 56;
constexpr uint32_t VEXA_SIGN_BUF_COUNT_AT = 60;
constexpr uint32_t VEXA_SIGN_FLAGS_AT = 64;
constexpr uint32_t VEXA_SIGN_OWN_BUFS_AT = 108;
constexpr uint32_t VEXA_SIGN_FLAGS_VALID = 0x80000000u;
constexpr uint32_t VEXA_SIGN_FLAGS_LAST_RUN = 0x1;
// Tx topology segment: its buffer table.
constexpr uint32_t VEXA_TX_TOPO_BUFS_AT = 52;

// Section types.
constexpr uint32_t VEXA_SECT_METADATA = 1;
constexpr uint32_t VEXA_SECT_SW_FV = 0x10;  // switch field vectors; Tx topology data
constexpr uint32_t VEXA_SECT_BOOST_TCAM = 0x38;
constexpr uint32_t VEXA_SECT_RX_PARSER_MDID = 0x3A;  // metadata initialisation (VLAN-mode query)
constexpr uint32_t VEXA_SECT_LABEL_FIRST = 0x80000010u;
constexpr uint32_t VEXA_SECT_LABEL_LAST = 0x80000038u;
constexpr uint32_t VEXA_SECT_LABEL_TUNNEL = 0x80000018u;

// Metadata section: version (4 bytes), then the name (28 bytes); the package identity reader
// of the module reads the same positions.
constexpr uint32_t VEXA_PKG_META_VERSION_AT = 0;
constexpr uint32_t VEXA_PKG_META_NAME_AT = 4;
// The track id that the module's identity reader takes after the name. Placeholder position:
// the format names no track id in the file (the firmware reports it in its package list).
constexpr uint32_t VEXA_PKG_META_TRACK_ID_AT = 32;

// Entry layouts that the enumeration hands out.
constexpr uint32_t VEXA_LABEL_SIZE = 66;  // 16-bit value, 64-byte name
constexpr uint32_t VEXA_LABEL_NAME_SIZE = 64;
constexpr uint32_t VEXA_LABEL_MAX_INDEX = 61;
constexpr uint32_t VEXA_FV_SIZE = 192;  // 48 words of 4 bytes
constexpr uint32_t VEXA_FV_WORDS = 48;
constexpr uint32_t VEXA_BOOST_ENTRY_SIZE = 88;
constexpr uint32_t VEXA_BOOST_MAX_INDEX = 46;

// ---- Package state of a load ----------------------------------------------------------------
enum vexa_pkg_state : int {
    VEXA_PKG_OK = 0,
    VEXA_PKG_ALREADY_LOADED = -1,
    VEXA_PKG_SAME_VERSION_LOADED = -2,
    VEXA_PKG_OTHER_13_LOADED = -4,
    VEXA_PKG_NVM_INCOMPATIBLE = -5,
    VEXA_PKG_INVALID_FILE = -6,
    VEXA_PKG_NO_SEC_MANIFEST = -9,
    VEXA_PKG_BAD_SIGNATURE = -10,
    VEXA_PKG_SVN_PROHIBITS = -11,
    VEXA_PKG_MANIFEST_HASH = -12,
    VEXA_PKG_BUF_HASH = -13,
    VEXA_PKG_ERR = -14,
};
// Firmware return codes of a refused signed download: state = 15 - code.
constexpr uint32_t VEXA_AQ_RC_NO_SEC_MANIFEST = 24;
constexpr uint32_t VEXA_AQ_RC_BUF_HASH = 28;

// ---- Admin commands -------------------------------------------------------------------------
constexpr uint16_t VEXA_AQC_DOWNLOAD_PKG = 0x0C40;
constexpr uint16_t VEXA_AQC_UPLOAD_SECTION = 0x0C41;
constexpr uint16_t VEXA_AQC_UPDATE_PKG = 0x0C42;
constexpr uint16_t VEXA_AQC_GET_PKG_INFO_LIST = 0x0C43;
constexpr uint16_t VEXA_AQC_SET_TX_TOPO = 0x0417;
constexpr uint16_t VEXA_AQC_GET_TX_TOPO = 0x0418;
constexpr uint16_t VEXA_AQC_QUERY_SCHED_RES = 0x0412;
constexpr uint16_t VEXA_AQC_GET_VLAN_MODE = 0x020D;
constexpr uint16_t VEXA_AQC_SET_VLAN_MODE = 0x020C;
constexpr uint32_t VEXA_PKG_INFO_LIST_SIZE = 164;  // count, then up to 4 entries of 40 bytes
constexpr uint32_t VEXA_PKG_INFO_ENTRY_SIZE = 40;
constexpr uint32_t VEXA_PKG_INFO_MAX_ENTRIES = 4;
constexpr uint32_t VEXA_VLAN_MODE_BLOCK = 100;
constexpr uint32_t VEXA_SCHED_RES_SIZE = 320;
constexpr uint8_t VEXA_TX_TOPO_FLAG_LOADED = 0x10;          // the package's topology is in use
constexpr uint8_t VEXA_TX_TOPO_FLAG_OTHER_PF = 0x20;        // another PF changed it already
constexpr uint32_t VEXA_REG_TX_TOPO_RESET_STATE = 0xB8188;  // bits 1:0: a reset is running

// ---- Records ----------------------------------------------------------------------------------
// A buffer being built for an upload or update: the 4096-byte package buffer and the count of
// section entries reserved in it.
struct vexa_pkg_buf {
    uint8_t buf[VEXA_PKG_BUF_SIZE];
    uint16_t reserved;
};

// An entry handler of the enumeration: (section type, section data, section size, entry index,
// out absolute index) -> the entry, or null when there is none or it would reach past the
// section.
using vexa_pkg_entry_handler = const uint8_t* (*)(uint32_t type, const uint8_t* section, uint32_t size, uint32_t index,
                                                  uint32_t* offset);

// The enumeration state over one segment's buffer table.
struct vexa_pkg_iter {
    const uint8_t* buf_table;  // 32-bit count, then the buffers
    uint32_t buf_count;
    uint32_t buf_idx;
    uint32_t type;  // wanted section type
    const uint8_t* buf;
    uint32_t sect_idx;
    uint32_t sect_type;
    const uint8_t* sect;
    uint32_t entry_idx;
    vexa_pkg_entry_handler handler;
};

// What the shared code keeps of packages: the identities a load read and the firmware
// reported, the kept copy of the last usable package and the segment loaded from it.
struct vexa_ddp_state {
    uint8_t active_pkg_ver[4];
    uint32_t pkg_seg_id;
    uint32_t pkg_sign_type;
    uint32_t active_track_id;
    char active_pkg_name[32];
    uint8_t active_pkg_in_nvm;
    uint8_t pkg_ver[4];
    char pkg_name[32];
    uint8_t seg_format_ver[4];
    char seg_name[32];
    const uint8_t* seg;  // the loaded vexa segment (inside pkg_copy), null while none
    uint8_t* pkg_copy;
    uint32_t pkg_size;
    uint8_t dvm_ena;
    // The switch's field-vector words in use (0: all 48) and the largest used switch profile
    // position of the loaded segment.
    uint32_t sw_fv_words;
    uint32_t sw_max_used_prof;
    struct vexa_pkg_tables* tables;  // vexa_ddp_tables.h; null until first used
};

// ---- Package access (no firmware traffic) -----------------------------------------------------
int vexa_verify_pkg(const uint8_t* pkg, uint32_t len);
const uint8_t* vexa_find_pkg_segment(vexa_hw* hw, uint32_t seg_type, const uint8_t* pkg);
uint32_t vexa_get_pkg_segment_type(uint32_t mac_type);
uint32_t vexa_get_pkg_sign_type(uint32_t mac_type);
// The buffer table of a vexa segment, or null when its tables do not fit its size.
const uint8_t* vexa_get_seg_buf_table(const uint8_t* seg);
// Buffers usable within a table: each section count 1..511 and data end 12..4096.
bool vexa_pkg_buf_usable(const uint8_t* buf);
bool vexa_pkg_is_metadata_buf(const uint8_t* buf);
const uint8_t* vexa_pkg_iter_buf(const uint8_t* seg, vexa_pkg_iter* it);
bool vexa_pkg_iter_section(const uint8_t* seg, vexa_pkg_iter* it);
const uint8_t* vexa_pkg_iter_find_section(const uint8_t* seg, vexa_pkg_iter* it, uint32_t type);
const uint8_t* vexa_pkg_iter_entries(const uint8_t* seg, vexa_pkg_iter* it, uint32_t type, uint32_t* offset,
                                     vexa_pkg_entry_handler handler);
const uint8_t* vexa_label_entry_at(uint32_t type, const uint8_t* section, uint32_t size, uint32_t index,
                                   uint32_t* offset);
const uint8_t* vexa_fv_entry_at(uint32_t type, const uint8_t* section, uint32_t size, uint32_t index, uint32_t* offset);
const uint8_t* vexa_boost_entry_at(uint32_t type, const uint8_t* section, uint32_t size, uint32_t index,
                                   uint32_t* offset);
int vexa_find_label_by_name(const uint8_t* seg, const char* name, uint32_t type, uint16_t* value);

vexa_pkg_buf* vexa_pkg_buf_new(vexa_hw* hw);
void vexa_pkg_buf_release(vexa_hw* hw, vexa_pkg_buf* bld);
int vexa_pkg_buf_reserve(vexa_pkg_buf* bld, uint16_t count);
int vexa_pkg_buf_unreserve(vexa_pkg_buf* bld, uint16_t count);
uint8_t* vexa_pkg_buf_append_section(vexa_pkg_buf* bld, uint32_t type, uint16_t size);
vexa_pkg_buf* vexa_pkg_buf_new_single(vexa_hw* hw, uint32_t type, uint16_t size, uint8_t** section);
uint16_t vexa_pkg_buf_space_left(const vexa_pkg_buf* bld);
uint16_t vexa_pkg_buf_count_sections(const vexa_pkg_buf* bld);

// ---- Firmware commands and the load --------------------------------------------------------
// The package record of the hardware, made on first use; null when it cannot be allocated.
vexa_ddp_state* vexa_ddp_state_of(vexa_hw* hw);
// Frees the kept copy and the package record (the shared code's teardown).
void vexa_ddp_teardown(vexa_hw* hw);

int vexa_aq_list_pkgs(vexa_hw* hw, uint8_t* buf);
int vexa_get_pkg_info(vexa_hw* hw);
int vexa_download_bufs(vexa_hw* hw, const uint8_t* bufs, uint32_t first, uint32_t count, uint32_t table_count,
                       bool last_run);
int vexa_aq_upload_section(vexa_hw* hw, vexa_pkg_buf* bld, uint16_t size, vexa_aq_desc* details);
int vexa_aq_update_pkg_bufs(vexa_hw* hw, vexa_pkg_buf* bufs, uint32_t count);
int vexa_update_pkg_bufs(vexa_hw* hw, vexa_pkg_buf* bufs, uint32_t count);
int vexa_acquire_global_cfg_lock(vexa_hw* hw, uint16_t access);
void vexa_release_global_cfg_lock(vexa_hw* hw);
int vexa_acquire_change_lock(vexa_hw* hw, uint16_t access);
void vexa_release_change_lock(vexa_hw* hw);
int vexa_init_pkg(vexa_hw* hw, const uint8_t* pkg, uint32_t len);
int vexa_copy_and_init_pkg(vexa_hw* hw, const uint8_t* pkg, uint32_t len);
void vexa_drop_pkg_copy(vexa_hw* hw);
bool vexa_pkg_state_is_usable(int state);
void vexa_read_vlan_mode(vexa_hw* hw);
bool vexa_is_dvm_enabled(vexa_hw* hw);
int vexa_select_vlan_mode(vexa_hw* hw);
int vexa_pkg_vlan_mode_setup(vexa_hw* hw);

// ---- Tx topology ------------------------------------------------------------------------------
int vexa_aq_tx_topo(vexa_hw* hw, void* buf, uint16_t size, uint8_t* flags, bool set);
// The number of scheduler layers the firmware reports (0x0412, answer byte 2), or 0.
uint8_t vexa_query_sched_layers(vexa_hw* hw);
int vexa_change_tx_topo(vexa_hw* hw, const uint8_t* pkg, uint32_t len);

// ---- Switch profiles of the loaded segment ----------------------------------------------------
constexpr uint32_t VEXA_SW_PROF_CLASS_PLAIN = 0x1;
constexpr uint32_t VEXA_SW_PROF_CLASS_UDP_TUNNEL = 0x2;
constexpr uint32_t VEXA_SW_PROF_CLASS_GRE = 0x4;
constexpr uint32_t VEXA_SW_PROF_CLASS_GTPU = 0x8;
constexpr uint32_t VEXA_SW_PROF_CLASS_GTPU_NO_PAY = 0x10;
constexpr uint32_t VEXA_SW_PROF_BITMAP_WORDS = 8;  // 256 profiles
// Sets the bit of every switch profile of the loaded segment whose class is in `mask`.
void vexa_classify_sw_profiles(vexa_hw* hw, uint32_t mask, uint32_t* bitmap);
// The switch field vector of profile `prof` in the loaded segment (48 words of protocol id and
// 16-bit offset), null without a segment or such a profile.
const uint8_t* vexa_sw_fv_of(vexa_hw* hw, uint32_t prof);
// Of the profiles set in `bitmap`, keeps those whose field vector holds every one of the
// `count` words (4 bytes each: protocol id, 16-bit offset); -1 for no word or no segment, -12
// when none is left ("Required profiles not found in currently loaded QRW package").
int vexa_collect_sw_profiles(vexa_hw* hw, const uint8_t* words, uint32_t count, uint32_t* bitmap);
// Per profile, bit i of `free_words` for each empty field-vector word i in 1..47.
void vexa_mark_free_result_words(vexa_hw* hw, uint64_t* free_words, uint32_t profiles);
