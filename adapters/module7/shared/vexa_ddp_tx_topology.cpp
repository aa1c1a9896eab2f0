// The change of the transmit scheduler topology between 9 and 5 layers: the topology that a
// package segment carries is set in the firmware under the global configuration lock, a core
// reset applies it, and the shared code is brought up again on the new scheduler.
#include <cstring>

#include "vexa_common.h"
#include "vexa_ddp.h"
#include "vexa_device.h"
#include "vexa_osdep.h"
#include "vexa_reset.h"

namespace {

// The waits combine in vexa_change_tx_topo: 20 rounds of 100 ms give another PF 2 seconds, while
// the 60000 ms is the time-out asked for with the global configuration lock.
constexpr uint32_t kTopologyLockMs = 60000;
constexpr uint32_t kOtherPfWaits = 20;
constexpr uint32_t kOtherPfWaitMs = 100;
constexpr uint32_t kBeforeResetMs = 1000;
constexpr uint8_t kGetTopologyParam = 2;
constexpr uint8_t kSetWithBuffer = 0x32;
constexpr uint8_t kSetWithoutBuffer = 0x20;
constexpr uint8_t kLayersDefault = 9;
constexpr uint8_t kLayersCompat = 5;
// Byte index into the reply of the scheduler resource query, not into a descriptor.
constexpr uint32_t kSchedLayersAt = 2;

// True for one MAC type or for device ids 0x579C to 0x579F, both ends included; for these the get
// command goes out without the RD flag, while a set carries it on every device.
bool _vexa_get_topo_without_rd(const vexa_hw* hw) {
    return hw->mac_type == VEXA_MAC_3 || (hw->device_id >= 0x579C && hw->device_id <= 0x579F);
}

// The topology data of the package's Tx topology segment, or -12 with its message.
int _vexa_topology_of_pkg(vexa_hw* hw, const uint8_t* pkg, uint32_t len, const uint8_t** data, uint16_t* size) {
    // Verification comes first because the segment search that follows is not given the package
    // length. On success *data points into the caller's package, so the package must outlive its
    // use.
    const int status = vexa_verify_pkg(pkg, len);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "failed to verify pkg (err: %d)\n", status);
        return VEXA_ERR_CFG;
    }
    const uint8_t* seg = vexa_find_pkg_segment(hw, VEXA_SEG_TX_TOPO, pkg);
    if (seg == nullptr) {
        vexa_trace(hw, "5 layer topology segment is missing\n");
        return VEXA_ERR_CFG;
    }
    const uint32_t seg_size = vexa_le32(seg + VEXA_PKG_SEG_SIZE_AT);
    // The count is read only if the segment reaches past its four bytes; a shorter segment yields
    // 0 and is refused by the next test.
    const uint32_t count = seg_size >= VEXA_TX_TOPO_BUFS_AT + 4 ? vexa_le32(seg + VEXA_TX_TOPO_BUFS_AT) : 0;
    // The segment must hold one whole buffer after the count. Only that first buffer is used,
    // whatever the count says, and the sum is made in 64 bits so it cannot wrap.
    if (count == 0 || (uint64_t)VEXA_TX_TOPO_BUFS_AT + 4 + VEXA_PKG_BUF_SIZE > seg_size) {
        vexa_trace(hw, "5 layer topology segment count(%d) is wrong\n", (int)count);
        return VEXA_ERR_CFG;
    }
    const uint8_t* buf = seg + VEXA_TX_TOPO_BUFS_AT + 4;
    const uint16_t sections = vexa_le16(buf);
    const uint16_t data_end = vexa_le16(buf + 2);
    // Only the first section header is looked at, so the topology section must be the first one in
    // the buffer.
    if (sections < 1 || sections > VEXA_PKG_MAX_SECTIONS || data_end < VEXA_PKG_MIN_DATA_END ||
        data_end > VEXA_PKG_BUF_SIZE || vexa_le32(buf + VEXA_PKG_BUF_HDR) != VEXA_SECT_SW_FV) {
        vexa_trace(hw, "5 layer topology section type is wrong\n");
        return VEXA_ERR_CFG;
    }
    const uint16_t offset = vexa_le16(buf + VEXA_PKG_BUF_HDR + 4);
    const uint16_t length = vexa_le16(buf + VEXA_PKG_BUF_HDR + 6);
    if (length < 1 || length > VEXA_PKG_MAX_SECT_SIZE) {
        vexa_trace(hw, "5 layer topology section size is wrong\n");
        return VEXA_ERR_CFG;
    }
    // The offset counts from the start of the buffer, header included. A section may end exactly
    // at the buffer's end: in a 4096-byte buffer, offset 4000 with length 96 passes and length 97
    // fails.
    if ((uint32_t)offset + length > VEXA_PKG_BUF_SIZE) {
        vexa_trace(hw, "5 layer topology buffer > 4K\n");
        return VEXA_ERR_CFG;
    }
    *data = buf + offset;
    *size = length;
    return VEXA_SUCCESS;
}

}  // namespace

// Gets or sets the topology. A set with a null buffer is valid and selects the form without data,
// which the change from 5 to 9 layers uses. *flags is written only by a get that succeeds, so
// callers should initialise it.
int vexa_aq_tx_topo(vexa_hw* hw, void* buf, uint16_t size, uint8_t* flags, bool set) {
    vexa_aq_desc desc;
    if (set) {
        vexa_fill_default_direct_desc(&desc, VEXA_AQC_SET_TX_TOPO);
        desc.flags |= VEXA_AQ_FLAG_RD;
        // Byte 16 serves both directions: it holds the request flags of a set and, after a get,
        // the flags returned by the firmware.
        vexa_desc_put8(&desc, 16, buf != nullptr ? kSetWithBuffer : kSetWithoutBuffer);
    } else {
        vexa_fill_default_direct_desc(&desc, VEXA_AQC_GET_TX_TOPO);
        vexa_desc_put8(&desc, 17, kGetTopologyParam);
        if (!_vexa_get_topo_without_rd(hw)) {
            desc.flags |= VEXA_AQ_FLAG_RD;
        }
    }
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, buf, buf != nullptr ? size : 0, nullptr);
    if (status == VEXA_SUCCESS && !set && flags != nullptr) {
        *flags = vexa_desc_get8(&desc, 16);
    }
    return status;
}

// Returns 0 both when memory is short and when the command fails. In vexa_change_tx_topo a 0
// matches neither 9 nor 5, so unless another PF made the change, the package topology is chosen.
uint8_t vexa_query_sched_layers(vexa_hw* hw) {
    uint8_t* buf = static_cast<uint8_t*>(vexa_heap_alloc(hw, VEXA_SCHED_RES_SIZE));
    if (buf == nullptr) {
        return 0;
    }
    memset(buf, 0, VEXA_SCHED_RES_SIZE);
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_QUERY_SCHED_RES);
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, buf, VEXA_SCHED_RES_SIZE, nullptr);
    const uint8_t layers = status == VEXA_SUCCESS ? buf[kSchedLayersAt] : 0;
    vexa_heap_free(hw, buf);
    return layers;
}

// VEXA_ERR_ALREADY_EXISTS means that nothing was reset here. Once the lock is held, every path
// except a failed copy tears the hardware down and initialises it again, even when the firmware
// refused the topology.
int vexa_change_tx_topo(vexa_hw* hw, const uint8_t* pkg, uint32_t len) {
    vexa_trace(hw, "Entering %s\n", __func__);
    if (pkg == nullptr || len == 0) {
        return VEXA_ERR_PARAM;
    }
    if (hw->func_caps.common_cap.cap_133_flag == 0) {
        vexa_trace(hw, "FW doesn't support compatibility mode\n");
        return VEXA_ERR_NOT_SUPPORTED;
    }
    uint8_t* current = static_cast<uint8_t*>(vexa_heap_alloc(hw, VEXA_PKG_BUF_SIZE));
    if (current == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    memset(current, 0, VEXA_PKG_BUF_SIZE);
    uint8_t flags = 0;
    // Only the flags of this reply matter; the topology written to the buffer is dropped.
    int status = vexa_aq_tx_topo(hw, current, VEXA_PKG_BUF_SIZE, &flags, false);
    vexa_heap_free(hw, current);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Get current topology is failed\n");
        return status;
    }
    const uint8_t layers = vexa_query_sched_layers(hw);
    const uint8_t* data = nullptr;
    uint16_t size = 0;
    bool from_pkg = false;
    bool other_pf = false;
    // Flag and layer count are judged together. Loaded with 5 layers, or not loaded with 9, needs
    // no work. Loaded with 9 layers takes the package topology, unless the other-PF flag is set.
    if ((flags & VEXA_TX_TOPO_FLAG_LOADED) != 0) {
        if (layers == kLayersCompat) {
            vexa_trace(hw, "Loaded new topology\n");
            return VEXA_ERR_ALREADY_EXISTS;
        }
        other_pf = (flags & VEXA_TX_TOPO_FLAG_OTHER_PF) != 0;
        from_pkg = !other_pf;
    } else {
        if (layers == kLayersDefault) {
            vexa_trace(hw, "Loaded default topology\n");
            return VEXA_ERR_ALREADY_EXISTS;
        }
        other_pf = (flags & VEXA_TX_TOPO_FLAG_OTHER_PF) != 0;
        // Here from_pkg stays false and data stays null, which later turns into a set command
        // without a buffer.
        if (!other_pf && layers == kLayersCompat) {
            vexa_trace(hw, "Change topology from 5 to 9 layers\n");
        } else {
            from_pkg = !other_pf;
        }
    }
    if (other_pf) {
        vexa_trace(hw, "Update tx topology was done by another PF\n");
        for (uint32_t i = 0; i < kOtherPfWaits; ++i) {
            vexa_delay_ms(kOtherPfWaitMs);
        }
        return VEXA_ERR_ALREADY_EXISTS;
    }
    // The package is checked before the lock is taken, so a bad one fails with no lock held and no
    // reset.
    if (from_pkg) {
        status = _vexa_topology_of_pkg(hw, pkg, len, &data, &size);
        if (status != VEXA_SUCCESS) {
            return status;
        }
    }
    status = vexa_acquire_res(hw, VEXA_RES_GLOBAL_CFG_LOCK, VEXA_RES_WRITE, kTopologyLockMs);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to acquire global lock\n");
        return status;
    }
    int result = VEXA_SUCCESS;
    // A nonzero value in the low two bits means a reset is already running: the set is skipped,
    // the reset is waited for, and the result stays success if the new initialisation works.
    if ((vexa_rd32(hw, VEXA_REG_TX_TOPO_RESET_STATE) & 0x3) != 0) {
        vexa_trace(hw, "Reset is in progress. layer topology might be applied already\n");
        (void)vexa_wait_global_reset(hw);
    } else {
        // The command carries the section data: a copy, since the firmware may write into it.
        uint8_t* copy = nullptr;
        if (data != nullptr) {
            copy = static_cast<uint8_t*>(vexa_dup_by_dir(hw, data, size, VEXA_COPY_NONDMA, nullptr));
            if (copy == nullptr) {
                // This early return bypasses the common release below, so it must give the lock
                // back itself.
                vexa_release_global_cfg_lock(hw);
                return VEXA_ERR_NO_MEMORY;
            }
        }
        status = vexa_aq_tx_topo(hw, copy, size, nullptr, true);
        vexa_heap_free(hw, copy);
        // A refused set is only recorded: the reset and the new initialisation still run, and
        // VEXA_ERR_CFG is returned at the end.
        if (status != VEXA_SUCCESS) {
            vexa_trace(hw, "Failed setting Tx topology, status %d\n", status);
            result = VEXA_ERR_CFG;
        }
        vexa_delay_ms(kBeforeResetMs);
        (void)vexa_trigger_reset(hw, VEXA_RESET_CORE);
    }
    // The core reset drops the lock in the firmware; it is given back here as well, so that
    // no path leaves it held (a reset that did not run would keep it for its whole time-out).
    vexa_release_global_cfg_lock(hw);
    vexa_teardown_hw(hw);
    // A failure here takes precedence over a recorded VEXA_ERR_CFG, and leaves the hardware torn
    // down without a completed initialisation.
    if (vexa_init_hw(hw) != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to re-init hardware after setting Tx topology\n");
        return VEXA_ERR_RESET_FAILED;
    }
    return result;
}
