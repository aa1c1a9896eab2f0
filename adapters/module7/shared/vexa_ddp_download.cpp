// The package load: the firmware's package list, the download of buffer runs under the
// global configuration lock (signed or unsigned), the state a load ends in, the copy the
// shared code keeps of a usable package, the update command of run-time changes under the
// change lock, and the VLAN mode that follows a download.
#include <cstring>

#include "vexa_common.h"
#include "vexa_ddp.h"
#include "vexa_ddp_tables.h"
#include "vexa_osdep.h"
#include "vexa_port.h"

namespace {

constexpr uint32_t kGlobalLockMs = 3000;
constexpr uint32_t kGlobalLockMsSlow = 60000;  // platform type 4
constexpr uint32_t kChangeLockMs = 1000;
constexpr uint32_t kChangeLockMsSlow = 30000;
constexpr uint32_t kRegPkgTouch1 = 0x20F0FC;
constexpr uint32_t kRegPkgTouch2 = 0x20F108;
// The VLAN-mode query section: count 1, offset 0, one 24-byte entry; bit 183 of the returned
// 192-bit map says the package supports double VLAN mode.
constexpr uint16_t kVlanQuerySize = 28;
constexpr uint32_t kDvmSupportBit = 183;
// The set-VLAN-mode block: single VLAN mode.
constexpr uint32_t kSvmByte1 = 1, kSvmValue1 = 4;
constexpr uint32_t kSvmByte66 = 66, kSvmValue66 = 0x10;
constexpr uint32_t kSvmByte69 = 69, kSvmValue69 = 0x11;
// Switch field-vector walk at the end of a load: the empty extraction word.
constexpr uint8_t kEmptyProtocol = 0xFF;
constexpr uint16_t kEmptyOffset = 0x1FF;

bool _vexa_platform_slow(const vexa_hw* hw) { return hw->platform_type == 4; }

uint16_t _vexa_pkg_cmd_flags(const vexa_hw* hw) {
    return (uint16_t)(VEXA_AQ_FLAG_SI | VEXA_AQ_FLAG_RD | (hw->reduced_init ? VEXA_AQ_FLAG_BUF : 0));
}

int _vexa_state_of_fw_code(uint32_t code) {
    return code >= VEXA_AQ_RC_NO_SEC_MANIFEST && code <= VEXA_AQ_RC_BUF_HASH ? 15 - (int)code : VEXA_PKG_ERR;
}

void _vexa_copy_name(char* to, const uint8_t* from) {
    memset(to, 0, 32);
    memcpy(to, from, VEXA_PKG_NAME_SIZE);
}

int _vexa_aq_download_pkg(vexa_hw* hw, const uint8_t* buf, bool last, uint32_t* error_offset, uint32_t* error_info) {
    // The firmware writes its error offset and information into the buffer: send a copy, so
    // that the kept package is never written.
    uint8_t* copy = static_cast<uint8_t*>(vexa_heap_alloc(hw, VEXA_PKG_BUF_SIZE));
    if (copy == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    memcpy(copy, buf, VEXA_PKG_BUF_SIZE);
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_DOWNLOAD_PKG);
    desc.flags = _vexa_pkg_cmd_flags(hw);
    vexa_desc_put8(&desc, 16, last ? 1 : 0);
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, copy, VEXA_PKG_BUF_SIZE, nullptr);
    *error_offset = status == VEXA_ERR_AQ_ERROR ? vexa_le32(copy) : 0;
    *error_info = status == VEXA_ERR_AQ_ERROR ? vexa_le32(copy + 4) : 0;
    vexa_heap_free(hw, copy);
    return status;
}

// Step 12 of the load: the package the firmware reports active against the one loaded.
int _vexa_compare_with_active(vexa_hw* hw, vexa_ddp_state* st, bool already_loaded) {
    if (vexa_get_pkg_info(hw) != VEXA_SUCCESS) {
        return VEXA_PKG_ERR;
    }
    if (memcmp(st->active_pkg_ver, st->pkg_ver, 4) == 0 && memcmp(st->active_pkg_name, st->pkg_name, 32) == 0) {
        return already_loaded ? VEXA_PKG_SAME_VERSION_LOADED : VEXA_PKG_OK;
    }
    return st->active_pkg_ver[0] == 1 && st->active_pkg_ver[1] == 3 ? VEXA_PKG_OTHER_13_LOADED : VEXA_PKG_ERR;
}

// The largest used switch profile position of the loaded segment.
void _vexa_note_used_sw_profiles(vexa_ddp_state* st, const uint8_t* seg) {
    vexa_pkg_iter it;
    uint32_t k = 0;
    uint32_t largest = 0;
    const uint32_t words = st->sw_fv_words != 0 && st->sw_fv_words <= VEXA_FV_WORDS ? st->sw_fv_words : VEXA_FV_WORDS;
    for (const uint8_t* fv = vexa_pkg_iter_entries(seg, &it, VEXA_SECT_SW_FV, nullptr, vexa_fv_entry_at); fv != nullptr;
         fv = vexa_pkg_iter_entries(nullptr, &it, VEXA_SECT_SW_FV, nullptr, vexa_fv_entry_at), ++k) {
        for (uint32_t w = 0; w < words; ++w) {
            if (fv[4 * w] != kEmptyProtocol || vexa_le16(fv + 4 * w + 1) != kEmptyOffset) {
                largest = k;
                break;
            }
        }
    }
    st->sw_max_used_prof = largest;
}

// Step 13: a usable state makes the segment the loaded one and fills the tables from it.
int _vexa_finish_load(vexa_hw* hw, vexa_ddp_state* st, const uint8_t* seg, int state) {
    if (!vexa_pkg_state_is_usable(state)) {
        vexa_trace(hw, "package load failed, %d\n", state);
        return state;
    }
    st->seg = seg;
    vexa_wr32(hw, kRegPkgTouch1, 0xFFFFFFFF);
    vexa_wr32(hw, kRegPkgTouch2, 0xFFFF);
    vexa_fill_hw_tables(hw);
    _vexa_note_used_sw_profiles(st, seg);
    return state;
}

// The signing segment of this package for the segment id and signature type, or null.
const uint8_t* _vexa_find_signing(const uint8_t* pkg, const vexa_ddp_state* st) {
    const uint32_t count = vexa_le32(pkg + 4);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* seg = pkg + vexa_le32(pkg + VEXA_PKG_SEG_TABLE + 4 * i);
        if (vexa_le32(seg) == VEXA_SEG_SIGNING && vexa_le32(seg + VEXA_PKG_SEG_SIZE_AT) >= VEXA_SIGN_OWN_BUFS_AT + 4 &&
            vexa_le32(seg + VEXA_SIGN_SEG_ID_AT) == st->pkg_seg_id &&
            vexa_le32(seg + VEXA_SIGN_TYPE_AT) == st->pkg_sign_type) {
            return seg;
        }
    }
    return nullptr;
}

// Downloads the signed runs of every signing segment (the lock is held); the state.
int _vexa_download_signed(vexa_hw* hw, const uint8_t* pkg, const vexa_ddp_state* st) {
    int state = VEXA_PKG_ERR;
    const uint32_t count = vexa_le32(pkg + 4);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* seg = pkg + vexa_le32(pkg + VEXA_PKG_SEG_TABLE + 4 * i);
        const uint32_t seg_size = vexa_le32(seg + VEXA_PKG_SEG_SIZE_AT);
        if (vexa_le32(seg) != VEXA_SEG_SIGNING || seg_size < VEXA_SIGN_OWN_BUFS_AT + 4 ||
            vexa_le32(seg + VEXA_SIGN_SEG_ID_AT) != st->pkg_seg_id ||
            vexa_le32(seg + VEXA_SIGN_TYPE_AT) != st->pkg_sign_type) {
            continue;
        }
        const uint32_t own = vexa_le32(seg + VEXA_SIGN_OWN_BUFS_AT);
        if ((uint64_t)VEXA_SIGN_OWN_BUFS_AT + 4 + (uint64_t)own * VEXA_PKG_BUF_SIZE > seg_size) {
            return VEXA_PKG_ERR;  // signature buffers beyond the segment
        }
        state = vexa_download_bufs(hw, seg + VEXA_SIGN_OWN_BUFS_AT + 4, 0, own, own, false);
        if (state != VEXA_PKG_OK) {
            return state;
        }
        const uint32_t signed_count = vexa_le32(seg + VEXA_SIGN_BUF_COUNT_AT);
        if (signed_count == 0) {
            continue;
        }
        const uint32_t index = vexa_le32(seg + VEXA_SIGN_SEG_INDEX_AT);
        const uint32_t first = vexa_le32(seg + VEXA_SIGN_FIRST_BUF_AT);
        if (index >= count) {
            return VEXA_PKG_ERR;
        }
        const uint8_t* target = pkg + vexa_le32(pkg + VEXA_PKG_SEG_TABLE + 4 * index);
        const uint8_t* table = vexa_get_seg_buf_table(target);
        if (table == nullptr) {
            return VEXA_PKG_ERR;
        }
        const uint32_t bufs = vexa_le32(table);
        if (first >= bufs || (uint64_t)bufs < (uint64_t)first + signed_count) {
            return VEXA_PKG_ERR;
        }
        const uint32_t flags = vexa_le32(seg + VEXA_SIGN_FLAGS_AT);
        const bool last = (flags & VEXA_SIGN_FLAGS_VALID) != 0 ? (flags & VEXA_SIGN_FLAGS_LAST_RUN) != 0 : true;
        state = vexa_download_bufs(hw, table + 4, first, signed_count, bufs, last);
        if (state != VEXA_PKG_OK) {
            return state;
        }
    }
    return state;
}

// The firmware's package list (0x0C43) in a new buffer, and its entry count bounded by the
// list's room; null when there is no memory or the command failed.
uint8_t* _vexa_read_pkg_list(vexa_hw* hw, uint32_t* count) {
    uint8_t* list = static_cast<uint8_t*>(vexa_heap_alloc(hw, VEXA_PKG_INFO_LIST_SIZE));
    if (list == nullptr) {
        return nullptr;
    }
    memset(list, 0, VEXA_PKG_INFO_LIST_SIZE);
    if (vexa_aq_list_pkgs(hw, list) != VEXA_SUCCESS) {
        vexa_heap_free(hw, list);
        return nullptr;
    }
    *count = vexa_le32(list);
    if (*count > VEXA_PKG_INFO_MAX_ENTRIES) {
        *count = VEXA_PKG_INFO_MAX_ENTRIES;  // the firmware's count never reaches past the list
    }
    return list;
}

// Get VLAN mode (0x020D): answer byte 0 bit 0 is double VLAN mode.
int _vexa_get_vlan_mode(vexa_hw* hw, bool* dvm) {
    uint8_t* block = static_cast<uint8_t*>(vexa_heap_alloc(hw, VEXA_VLAN_MODE_BLOCK));
    if (block == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    memset(block, 0, VEXA_VLAN_MODE_BLOCK);
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_GET_VLAN_MODE);
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, block, VEXA_VLAN_MODE_BLOCK, nullptr);
    *dvm = status == VEXA_SUCCESS && (block[0] & 1) != 0;
    vexa_heap_free(hw, block);
    return status;
}

}  // namespace

vexa_ddp_state* vexa_ddp_state_of(vexa_hw* hw) {
    if (hw->ddp == nullptr) {
        hw->ddp = static_cast<vexa_ddp_state*>(vexa_heap_alloc(hw, sizeof(vexa_ddp_state)));
        if (hw->ddp != nullptr) {
            memset(hw->ddp, 0, sizeof(vexa_ddp_state));
        }
    }
    return hw->ddp;
}

void vexa_ddp_teardown(vexa_hw* hw) {
    if (hw == nullptr) {
        return;
    }
    vexa_drop_pkg_copy(hw);
    vexa_free_hw_tbls(hw);
    vexa_heap_free(hw, hw->ddp);
    hw->ddp = nullptr;
}

int vexa_aq_list_pkgs(vexa_hw* hw, uint8_t* buf) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_GET_PKG_INFO_LIST);
    if (hw->reduced_init) {
        desc.flags |= VEXA_AQ_FLAG_BUF;
    }
    return vexa_osdep_send_aq_cmd(hw, &desc, buf, VEXA_PKG_INFO_LIST_SIZE, nullptr);
}

int vexa_get_pkg_info(vexa_hw* hw) {
    vexa_trace(hw, "Entering %s\n", __func__);
    vexa_ddp_state* st = vexa_ddp_state_of(hw);
    uint32_t count = 0;
    uint8_t* list = st != nullptr ? _vexa_read_pkg_list(hw, &count) : nullptr;
    if (list == nullptr) {
        return VEXA_PKG_ERR;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = list + 4 + VEXA_PKG_INFO_ENTRY_SIZE * i;
        char flags[5] = {};
        uint32_t n = 0;
        if (e[37] != 0)
            flags[n++] = 'A';
        if (e[38] != 0)
            flags[n++] = 'B';
        if (e[39] != 0)
            flags[n++] = 'M';
        if (e[36] != 0)
            flags[n++] = 'N';
        char name[VEXA_PKG_NAME_SIZE + 1] = {};
        memcpy(name, e + 4, VEXA_PKG_NAME_SIZE);
        vexa_trace(hw, "Pkg[%d]: %d.%d.%d.%d,%s,%s\n", (int)i, e[0], e[1], e[2], e[3], name, flags);
        if (e[37] != 0) {
            memcpy(st->active_pkg_ver, e, 4);
            st->active_track_id = vexa_le32(e + 32);
            _vexa_copy_name(st->active_pkg_name, e + 4);
            st->active_pkg_in_nvm = e[36];
        }
    }
    vexa_heap_free(hw, list);
    return VEXA_SUCCESS;
}

int vexa_download_bufs(vexa_hw* hw, const uint8_t* bufs, uint32_t first, uint32_t count, uint32_t table_count,
                       bool last_run) {
    if (bufs == nullptr || count == 0 || first >= table_count || count > table_count - first) {
        return VEXA_PKG_ERR;
    }
    if (vexa_pkg_is_metadata_buf(bufs + (uint64_t)VEXA_PKG_BUF_SIZE * first)) {
        return VEXA_PKG_OK;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = first + i;
        const uint8_t* buf = bufs + (uint64_t)VEXA_PKG_BUF_SIZE * at;
        const bool next_is_meta = at + 1 < table_count && vexa_pkg_is_metadata_buf(buf + VEXA_PKG_BUF_SIZE);
        const bool last = last_run && (i + 1 == count || next_is_meta);
        uint32_t error_offset = 0;
        uint32_t error_info = 0;
        const int status = _vexa_aq_download_pkg(hw, buf, last, &error_offset, &error_info);
        if (status != VEXA_SUCCESS) {
            vexa_trace(hw, "Pkg download failed: err %d off %d inf %d\n", status, (int)error_offset, (int)error_info);
            return _vexa_state_of_fw_code(hw->adminq.last_fw_status);
        }
        if (last) {
            break;
        }
    }
    return VEXA_PKG_OK;
}

int vexa_aq_upload_section(vexa_hw* hw, vexa_pkg_buf* bld, uint16_t size, vexa_aq_desc* details) {
    if (bld == nullptr || size == 0 || size > VEXA_PKG_BUF_SIZE) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_UPLOAD_SECTION);
    desc.flags = _vexa_pkg_cmd_flags(hw);
    return vexa_osdep_send_aq_cmd(hw, &desc, bld->buf, size, details);
}

int vexa_aq_update_pkg_bufs(vexa_hw* hw, vexa_pkg_buf* bufs, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        vexa_pkg_buf* bld = &bufs[i];
        vexa_aq_desc desc;
        vexa_fill_default_direct_desc(&desc, VEXA_AQC_UPDATE_PKG);
        desc.flags = _vexa_pkg_cmd_flags(hw);
        vexa_desc_put8(&desc, 16, i + 1 == count ? 1 : 0);
        uint16_t length = vexa_le16(bld->buf + 2);
        if (length > VEXA_PKG_BUF_SIZE) {
            length = VEXA_PKG_BUF_SIZE;
        }
        const int status = vexa_osdep_send_aq_cmd(hw, &desc, bld->buf, length, nullptr);
        if (status != VEXA_SUCCESS) {
            const bool fw = status == VEXA_ERR_AQ_ERROR;
            vexa_trace(hw, "Update pkg failed: err %d off %d inf %d\n", status, fw ? (int)vexa_le32(bld->buf) : 0,
                       fw ? (int)vexa_le32(bld->buf + 4) : 0);
            return status;
        }
    }
    return VEXA_SUCCESS;
}

int vexa_update_pkg_bufs(vexa_hw* hw, vexa_pkg_buf* bufs, uint32_t count) {
    int status = vexa_acquire_change_lock(hw, VEXA_RES_WRITE);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    status = vexa_aq_update_pkg_bufs(hw, bufs, count);
    vexa_release_change_lock(hw);
    return status;
}

int vexa_acquire_global_cfg_lock(vexa_hw* hw, uint16_t access) {
    const int status = vexa_acquire_res(hw, VEXA_RES_GLOBAL_CFG_LOCK, access,
                                        _vexa_platform_slow(hw) ? kGlobalLockMsSlow : kGlobalLockMs);
    if (status == VEXA_ERR_AQ_NO_WORK) {
        vexa_trace(hw, "Global config lock: No work to do\n");
    }
    return status;
}

void vexa_release_global_cfg_lock(vexa_hw* hw) { vexa_release_res(hw, VEXA_RES_GLOBAL_CFG_LOCK); }

int vexa_acquire_change_lock(vexa_hw* hw, uint16_t access) {
    return vexa_acquire_res(hw, VEXA_RES_CHANGE_LOCK, access,
                            _vexa_platform_slow(hw) ? kChangeLockMsSlow : kChangeLockMs);
}

void vexa_release_change_lock(vexa_hw* hw) { vexa_release_res(hw, VEXA_RES_CHANGE_LOCK); }

bool vexa_pkg_state_is_usable(int state) {
    return state == VEXA_PKG_OK || state == VEXA_PKG_SAME_VERSION_LOADED || state == VEXA_PKG_OTHER_13_LOADED;
}

int vexa_init_pkg(vexa_hw* hw, const uint8_t* pkg, uint32_t len) {
    vexa_trace(hw, "Entering %s\n", __func__);
    if (pkg == nullptr || len == 0) {
        return VEXA_PKG_ERR;
    }
    int status = vexa_verify_pkg(pkg, len);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "failed to verify pkg (err: %d)\n", status);
        return status;
    }
    vexa_ddp_state* st = vexa_ddp_state_of(hw);
    if (st == nullptr) {
        return VEXA_PKG_ERR;
    }
    st->pkg_seg_id = vexa_get_pkg_segment_type(hw->mac_type);
    st->pkg_sign_type = vexa_get_pkg_sign_type(hw->mac_type);
    vexa_trace(hw, "Pkg using segment id: 0x%08X\n", st->pkg_seg_id);
    const uint8_t* seg = vexa_find_pkg_segment(hw, st->pkg_seg_id, pkg);
    if (seg == nullptr) {
        vexa_trace(hw, "Did not find vexa segment in driver package\n");
        return VEXA_PKG_INVALID_FILE;
    }
    vexa_pkg_iter it;
    const uint8_t* meta = vexa_pkg_iter_find_section(seg, &it, VEXA_SECT_METADATA);
    // The section's size from its entry: the name must lie inside the section.
    const uint16_t meta_size =
        meta == nullptr ? 0 : vexa_le16(it.buf + VEXA_PKG_BUF_HDR + VEXA_PKG_SECT_ENTRY * it.sect_idx + 6);
    if (meta == nullptr || meta_size < VEXA_PKG_META_NAME_AT + VEXA_PKG_NAME_SIZE) {
        vexa_trace(hw, "Did not find vexa metadata section in package\n");
        return VEXA_PKG_INVALID_FILE;
    }
    memcpy(st->pkg_ver, meta + VEXA_PKG_META_VERSION_AT, 4);
    _vexa_copy_name(st->pkg_name, meta + VEXA_PKG_META_NAME_AT);
    vexa_trace(hw, "Pkg: %d.%d.%d.%d, %s\n", st->pkg_ver[0], st->pkg_ver[1], st->pkg_ver[2], st->pkg_ver[3],
               st->pkg_name);
    memcpy(st->seg_format_ver, seg + 4, 4);
    _vexa_copy_name(st->seg_name, seg + VEXA_PKG_SEG_NAME_AT);
    vexa_trace(hw, "Vexa Seg: %d.%d.%d.%d, %s\n", st->seg_format_ver[0], st->seg_format_ver[1], st->seg_format_ver[2],
               st->seg_format_ver[3], st->seg_name);

    // The package that the firmware holds in NVM must accept this segment's format.
    uint32_t entries = 0;
    uint8_t* list = _vexa_read_pkg_list(hw, &entries);
    if (list == nullptr) {
        return VEXA_PKG_ERR;
    }
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* e = list + 4 + VEXA_PKG_INFO_ENTRY_SIZE * i;
        if (e[36] == 0) {
            continue;
        }
        if (e[0] != st->seg_format_ver[0] || st->seg_format_ver[1] > e[1]) {
            vexa_trace(hw, "OS package is not compatible with NVM.\n");
            vexa_heap_free(hw, list);
            return VEXA_PKG_NVM_INCOMPATIBLE;
        }
        break;
    }
    vexa_heap_free(hw, list);

    vexa_scan_pkg_tunnels(hw, seg);

    int state = VEXA_PKG_ERR;
    bool already_loaded = false;
    bool compare = false;
    if (_vexa_find_signing(pkg, st) != nullptr) {
        vexa_trace(hw, "Segment ID %d\n", (int)st->pkg_seg_id);
        vexa_trace(hw, "Signature type %d\n", (int)st->pkg_sign_type);
        const uint32_t noted = hw->adminq.last_fw_status;
        status = vexa_acquire_global_cfg_lock(hw, VEXA_RES_WRITE);
        if (status == VEXA_ERR_AQ_NO_WORK) {
            vexa_read_vlan_mode(hw);
            vexa_trace(hw, "package previously loaded - no work.\n");
            already_loaded = true;
            compare = true;
        } else if (status != VEXA_SUCCESS) {
            state = _vexa_state_of_fw_code(noted);
            vexa_read_vlan_mode(hw);
        } else {
            state = _vexa_download_signed(hw, pkg, st);
            if (state == VEXA_PKG_OK && vexa_pkg_vlan_mode_setup(hw) != VEXA_SUCCESS) {
                state = VEXA_PKG_ERR;
            }
            vexa_release_global_cfg_lock(hw);
            vexa_read_vlan_mode(hw);
            compare = state == VEXA_PKG_OK;
        }
    } else {
        const uint8_t* table = vexa_get_seg_buf_table(seg);
        const uint32_t bufs = table == nullptr ? 0 : vexa_le32(table);
        vexa_trace(hw, "Segment format version: %d.%d.%d.%d\n", st->seg_format_ver[0], st->seg_format_ver[1],
                   st->seg_format_ver[2], st->seg_format_ver[3]);
        vexa_trace(hw, "Seg: type 0x%X, size %d, name %s\n", vexa_le32(seg), (int)vexa_le32(seg + VEXA_PKG_SEG_SIZE_AT),
                   st->seg_name);
        vexa_trace(hw, "Seg buf count: %d\n", (int)bufs);
        if (bufs == 0) {
            vexa_read_vlan_mode(hw);
        } else if (vexa_pkg_is_metadata_buf(table + 4)) {
            vexa_read_vlan_mode(hw);
            compare = true;
        } else {
            status = vexa_acquire_global_cfg_lock(hw, VEXA_RES_WRITE);
            if (status == VEXA_SUCCESS) {
                state = vexa_download_bufs(hw, table + 4, 0, bufs, bufs, true);
                if (state == VEXA_PKG_OK && vexa_pkg_vlan_mode_setup(hw) != VEXA_SUCCESS) {
                    state = VEXA_PKG_ERR;
                }
                vexa_release_global_cfg_lock(hw);
                vexa_read_vlan_mode(hw);
                compare = state == VEXA_PKG_OK;
            } else if (status == VEXA_ERR_AQ_NO_WORK) {
                vexa_read_vlan_mode(hw);
                vexa_trace(hw, "package previously loaded - no work.\n");
                already_loaded = true;
                compare = true;
            } else {
                state = _vexa_state_of_fw_code(hw->adminq.last_fw_status);
                vexa_read_vlan_mode(hw);
            }
        }
    }
    if (compare) {
        state = _vexa_compare_with_active(hw, st, already_loaded);
    }
    return _vexa_finish_load(hw, st, seg, state);
}

int vexa_copy_and_init_pkg(vexa_hw* hw, const uint8_t* pkg, uint32_t len) {
    if (pkg == nullptr || len == 0) {
        return VEXA_PKG_ERR;
    }
    uint8_t* copy = static_cast<uint8_t*>(vexa_dup_by_dir(hw, pkg, len, VEXA_COPY_NONDMA, nullptr));
    if (copy == nullptr) {
        return VEXA_PKG_ERR;
    }
    // A failed load leaves the earlier copy and its loaded segment as they were; a usable one
    // replaces them, and the earlier copy is freed rather than lost.
    const int state = vexa_init_pkg(hw, copy, len);
    vexa_ddp_state* st = hw->ddp;
    if (vexa_pkg_state_is_usable(state) && st != nullptr) {
        vexa_heap_free(hw, st->pkg_copy);
        st->pkg_copy = copy;
        st->pkg_size = len;
    } else {
        // The tunnel table was rebuilt from this copy: take it from the package still loaded.
        vexa_scan_pkg_tunnels(hw, st != nullptr ? st->seg : nullptr);
        vexa_heap_free(hw, copy);
    }
    return state;
}

void vexa_drop_pkg_copy(vexa_hw* hw) {
    if (hw == nullptr || hw->ddp == nullptr) {
        return;
    }
    vexa_heap_free(hw, hw->ddp->pkg_copy);
    hw->ddp->pkg_copy = nullptr;
    hw->ddp->pkg_size = 0;
    hw->ddp->seg = nullptr;
}

void vexa_read_vlan_mode(vexa_hw* hw) {
    vexa_ddp_state* st = vexa_ddp_state_of(hw);
    bool dvm = false;
    const int status = _vexa_get_vlan_mode(hw, &dvm);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to get VLAN mode, status %d\n", status);
    }
    if (st != nullptr) {
        st->dvm_ena = status == VEXA_SUCCESS && dvm ? 1 : 0;
    }
}

bool vexa_is_dvm_enabled(vexa_hw* hw) { return hw->ddp != nullptr && hw->ddp->dvm_ena != 0; }

int vexa_select_vlan_mode(vexa_hw* hw) {
    uint8_t* section = nullptr;
    vexa_pkg_buf* bld = vexa_pkg_buf_new_single(hw, VEXA_SECT_RX_PARSER_MDID, kVlanQuerySize, &section);
    if (bld == nullptr) {
        vexa_trace(hw, "Failed to get supported VLAN mode, status %d\n", VEXA_ERR_NO_MEMORY);
        vexa_trace(hw, "QRW doesn't support DVM\n");
        return VEXA_SUCCESS;
    }
    vexa_put_le16(section, 1);
    vexa_put_le16(section + 2, 0);
    int status = vexa_aq_upload_section(hw, bld, VEXA_PKG_BUF_SIZE, nullptr);
    uint8_t map[24];
    memcpy(map, section + 4, sizeof(map));
    vexa_pkg_buf_release(hw, bld);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to get supported VLAN mode, status %d\n", status);
        vexa_trace(hw, "QRW doesn't support DVM\n");
        return VEXA_SUCCESS;
    }
    const uint32_t word = vexa_le32(map + 4 * (kDvmSupportBit / 32));
    if ((word & (1u << (kDvmSupportBit % 32))) == 0) {
        vexa_trace(hw, "QRW doesn't support DVM\n");
        return VEXA_SUCCESS;
    }
    bool dvm = false;
    status = _vexa_get_vlan_mode(hw, &dvm);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to get VLAN mode, status %d\n", status);
        vexa_trace(hw, "FW doesn't support DVM\n");
        return VEXA_SUCCESS;
    }
    status = hw->port_info != nullptr ? vexa_aq_set_port_params(hw->port_info, 0, false, false, false, nullptr)
                                      : VEXA_ERR_PARAM;
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to set port parameters for single VLAN mode\n");
        return status;
    }
    uint8_t* block = static_cast<uint8_t*>(vexa_heap_alloc(hw, VEXA_VLAN_MODE_BLOCK));
    if (block == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    memset(block, 0, VEXA_VLAN_MODE_BLOCK);
    block[kSvmByte1] = kSvmValue1;
    block[kSvmByte66] = kSvmValue66;
    block[kSvmByte69] = kSvmValue69;
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_SET_VLAN_MODE);
    desc.flags |= VEXA_AQ_FLAG_RD;
    status = vexa_osdep_send_aq_cmd(hw, &desc, block, VEXA_VLAN_MODE_BLOCK, nullptr);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to configure port in single VLAN mode\n");
    }
    vexa_heap_free(hw, block);
    return status;
}

int vexa_pkg_vlan_mode_setup(vexa_hw* hw) {
    const int status = vexa_select_vlan_mode(hw);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to set VLAN mode: err %d\n", status);
        return VEXA_PKG_ERR;
    }
    return VEXA_SUCCESS;
}
