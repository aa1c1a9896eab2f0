// The shared code's hardware bring-up, NVM initialisation and the PHY and link state it reads.
#include <cstring>

#include "kor_phy_type_names.h"
#include "vexa_common.h"
#include "vexa_controlq.h"
#include "vexa_device.h"
#include "vexa_fwlog.h"
#include "vexa_nvm.h"
#include "vexa_osdep.h"
#include "vexa_phy.h"
#include "vexa_reset.h"
#include "vexa_sched.h"
#include "vexa_switch_info.h"
#include "vexa_switch_recipes.h"

namespace {
// Brings the adapter from reset to a usable state: control queues, firmware logging, NVM,
// capabilities, ports, scheduler, switch data and MAC addresses, in that order. Everything hangs
// off the shared vexa_hw, whose port_info array is allocated midway and then filled by the PHY,
// link and MAC address steps. The PHY, link and MAC configuration calls can also be used singly,
// but the port functions need a port whose hw pointer is set.
constexpr uint32_t VEXA_MAC_READ_ENTRIES = 2;
// Entries are 8 bytes, so the read is offered 176 bytes in switch mode and 16 otherwise.
constexpr uint32_t VEXA_MAC_READ_ENTRIES_SWITCH = 22;

// Expects the mode without the qualified flag, which is bit 0 of the command word; an odd value
// would get the invalid label.
const char* _vexa_phy_caps_label(uint16_t mode) {
    switch (mode) {
    case 0: return "phy_caps_no_media";
    case 2: return "phy_caps_media";
    case 4: return "phy_caps_active";
    case 8: return "phy_caps_default";
    default: return "phy_caps_invalid";
    }
}

// Clearing the pointer matters because vexa_aq_set_mac_cfg tests port_info for null before reading
// the link speed.
void _vexa_free_ports(vexa_hw* hw) {
    vexa_heap_free(hw, hw->port_info);
    hw->port_info = nullptr;
}

// Firmware logging is optional: each failure is traced and the result is still success, so
// bring-up goes on without it.
int _vexa_init_fwlog(vexa_hw* hw) {
    vexa_fwlog_probe(hw);
    // Without support the send answers "not supported" (-4) and the failure line says so.
    int status = vexa_fwlog_set(hw, &hw->fwlog_cfg);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to enable FW logging, status %d.\n", status);
        return VEXA_SUCCESS;
    }
    // Bit 2 of the configured options decides whether log events are wanted; when it is clear the
    // registration is actively withdrawn, not just left alone.
    if (hw->fwlog_cfg.options & 0x4) {
        status = vexa_fwlog_register(hw);
        if (status != VEXA_SUCCESS) {
            vexa_trace(hw, "Failed to register for FW logging events, status %d.\n", status);
        }
    } else {
        status = vexa_fwlog_unregister(hw);
        if (status != VEXA_SUCCESS) {
            vexa_trace(hw, "Failed to unregister for FW logging events, status %d.\n", status);
        }
    }
    return VEXA_SUCCESS;
}

// Only the link query and a failed allocation decide the result; a failed capability query is
// traced and passed over. A negative index means a single-port device and just drops the port
// number from the trace.
int _vexa_port_phy_state(vexa_hw* hw, vexa_port_info* pi, int index) {
    uint8_t* caps = static_cast<uint8_t*>(vexa_heap_alloc(hw, VEXA_PHY_CAPS_SIZE));
    if (caps == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    const int phy = vexa_aq_get_phy_caps(pi, false, VEXA_PHY_REPORT_MEDIA, caps, nullptr);
    // The raw report is scratch: vexa_aq_get_phy_caps has already copied the PHY types, module
    // type and media type into the port.
    vexa_heap_free(hw, caps);
    if (phy != VEXA_SUCCESS) {
        if (index >= 0) {
            vexa_trace(hw, "Get PHY capabilities failed for port %d status = %d, continuing anyway\n", index, phy);
        } else {
            vexa_trace(hw, "Get PHY capabilities failed status = %d, continuing anyway\n", phy);
        }
    }
    return vexa_aq_get_link_info(pi, hw->tools_q_in_csr != 0, nullptr);
}

// Fills the PHY and link state of each enabled port, or of the single port outside switch mode.
// Ports that cannot be queried are skipped or given fixed values. The port array must exist and
// carry its hw pointers before this runs.
int _vexa_init_ports(vexa_hw* hw) {
    const bool haps_tools = hw->tools_aq_nvm && hw->platform_type == 4;
    if (!hw->switch_mode) {
        if (hw->default_device || haps_tools) {
            return VEXA_SUCCESS;
        }
        return _vexa_port_phy_state(hw, hw->port_info, -1);
    }
    for (uint32_t port = 0; port < VEXA_MAX_PORTS; ++port) {
        // The port number is both the bit in the mask and the index into port_info, so a mask of
        // 0x5 visits records 0 and 2.
        if ((hw->ena_lports & (1u << port)) == 0) {
            continue;
        }
        vexa_port_info* pi = &hw->port_info[port];
        const bool internal = (pi->port_flags & VEXA_PORT_FLAG_INTERNAL) != 0;
        // An internal port in this mode is not queried: its link is declared up and its speed
        // chosen from the scheduler clock. With any other clock value the link still counts as up,
        // the speed stays as it was, and bring-up continues.
        if (internal && hw->qrkm_mode) {
            pi->link_info.link_info |= VEXA_LINK_UP;
            if (hw->sched_clock_freq == 0x15E9D953) {
                pi->link_info.link_speed = 0x200;
            } else if (hw->sched_clock_freq == 0x1A9BF59B) {
                pi->link_info.link_speed = 0x400;
            } else {
                vexa_trace(hw, "Internal port speed not supported\n");
                vexa_trace(hw, "Internal port setup failed\n");
            }
            continue;
        }
        if (internal || hw->default_device) {
            if (hw->qrkm_mode && hw->default_device) {
                pi->local_switching = 1;
            }
            continue;
        }
        if (haps_tools) {
            continue;
        }
        // The first port that fails ends the loop, and vexa_init_hw then frees the whole array.
        const int status = _vexa_port_phy_state(hw, pi, (int)port);
        if (status != VEXA_SUCCESS) {
            return status;
        }
        if (hw->qrkm_mode) {
            pi->local_switching = 1;
        }
    }
    return VEXA_SUCCESS;
}

// Default devices get made-up addresses in switch mode or with device id 0x1590; other devices,
// default ones included, ask the firmware. It writes into port_info, so it has to run after the
// array is allocated.
int _vexa_init_mac_addresses(vexa_hw* hw) {
    if (hw->default_device) {
        vexa_setup_hw_regs(hw);
        if (hw->switch_mode) {
            for (uint32_t port = 0; port < VEXA_MAX_PORTS; ++port) {
                if (hw->ena_lports & (1u << port)) {
                    // The last byte keeps ports distinct: port 3 gets DE:AD:BE:EF:00:04.
                    const uint8_t mac[6] = {0xDE, 0xAD, 0xBE, 0xEF, 0x00, (uint8_t)(port + 1)};
                    memcpy(hw->port_info[port].perm_addr, mac, 6);
                    memcpy(hw->port_info[port].curr_addr, mac, 6);
                }
            }
            return VEXA_SUCCESS;
        }
        if (hw->device_id == 0x1590) {
            // pf_id was masked to 0..7 in vexa_init_hw, so the last byte runs from 1 to 8 and
            // differs between functions.
            const uint8_t mac[6] = {0xDE, 0xAD, 0xBE, 0xEF, 0x00, (uint8_t)(hw->pf_id + 1)};
            memcpy(hw->port_info->perm_addr, mac, 6);
            memcpy(hw->port_info->curr_addr, mac, 6);
            return VEXA_SUCCESS;
        }
    }
    const uint32_t entries = hw->switch_mode ? VEXA_MAC_READ_ENTRIES_SWITCH : VEXA_MAC_READ_ENTRIES;
    // Sized for the larger case; the length passed below tells the callee how much of it may be
    // used.
    uint8_t buf[VEXA_MAC_READ_ENTRIES_SWITCH * 8] = {};
    return vexa_aq_manage_mac_read(hw, buf, (uint16_t)(entries * 8));
}
}  // namespace

// Asks the firmware for a port's PHY capabilities, traces the report and, for the media report
// only, stores the results in the port. The caller's buffer must hold VEXA_PHY_CAPS_SIZE bytes.
// The mode may not use bit 0, which carries the qualified flag, nor bits 4 to 7.
int vexa_aq_get_phy_caps(vexa_port_info* pi, bool qualified, uint16_t report_mode, uint8_t* caps, void*) {
    if (pi == nullptr || pi->hw == nullptr || caps == nullptr || (report_mode & 0xF1) != 0) {
        return VEXA_ERR_PARAM;
    }
    vexa_hw* hw = pi->hw;
    // The default report depends on the firmware's API version, so an unsupported request is
    // refused before anything is sent.
    if (report_mode == VEXA_PHY_REPORT_DEFAULT && !vexa_fw_api_phy_caps_default_ok(hw)) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_GET_PHY_CAPS);
    // Mode and flag share one word: mode 4 with qualified set is sent as 5.
    vexa_desc_put16(&desc, 18, (uint16_t)(report_mode | (qualified ? 1 : 0)));
    if (hw->switch_mode) {
        vexa_desc_put8(&desc, 16, pi->lport);
    }
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, caps, VEXA_PHY_CAPS_SIZE, nullptr);
    const char* label = _vexa_phy_caps_label(report_mode);
    vexa_trace(hw, "get phy caps dump\n");
    const uint64_t low = vexa_le64(caps);
    const uint64_t high = vexa_le64(caps + 8);
    vexa_trace(hw, "%s: phy_type_low: 0x%016llx\n", label, (unsigned long long)low);
    for (uint32_t bit = 0; bit < 64; ++bit) {
        if ((low >> bit) & 1) {
            vexa_trace(hw, "%s:   bit(%d): %s\n", label, (int)bit, KorPhyTypeName(bit));
        }
    }
    vexa_trace(hw, "%s: phy_type_high: 0x%016llx\n", label, (unsigned long long)high);
    for (uint32_t bit = 0; bit < 64; ++bit) {
        if ((high >> bit) & 1) {
            // Names are numbered across both words, so bit 3 of the high word is looked up as 67.
            vexa_trace(hw, "%s:   bit(%d): %s\n", label, (int)bit, KorPhyTypeName(64 + bit));
        }
    }
    vexa_trace(hw, "%s: report_mode = 0x%x\n", label, report_mode);
    vexa_trace(hw, "%s: caps = 0x%x\n", label, caps[0x10]);
    vexa_trace(hw, "%s: low_power_ctrl_an = 0x%x\n", label, caps[0x11]);
    vexa_trace(hw, "%s: eee_cap = 0x%x\n", label, vexa_le16(caps + 0x12));
    vexa_trace(hw, "%s: eeer_value = 0x%x\n", label, vexa_le16(caps + 0x14));
    vexa_trace(hw, "%s: link_fec_options = 0x%x\n", label, caps[0x22]);
    vexa_trace(hw, "%s: module_compliance_enforcement = 0x%x\n", label, caps[0x23]);
    vexa_trace(hw, "%s: extended_compliance_code = 0x%x\n", label, caps[0x24]);
    vexa_trace(hw, "%s: module_type[0] = 0x%x\n", label, caps[0x25]);
    vexa_trace(hw, "%s: module_type[1] = 0x%x\n", label, caps[0x26]);
    vexa_trace(hw, "%s: module_type[2] = 0x%x\n", label, caps[0x27]);
    // Other report modes leave the port's cached types alone, as does a failed command.
    if (status == VEXA_SUCCESS && report_mode == VEXA_PHY_REPORT_MEDIA) {
        pi->phy_type_low = vexa_le64(caps);
        pi->phy_type_high = vexa_le64(caps + 8);
        memcpy(pi->module_type, caps + 0x25, 3);
        // The classification also uses the link flags already stored in the port, so its answer
        // depends on how fresh they are.
        pi->media_type = vexa_classify_media(pi->link_info.link_info, pi->phy_type_low, pi->phy_type_high);
        vexa_trace(hw, "%s: media_type = 0x%x\n", label, pi->media_type);
    }
    return status;
}

// Refreshes the link first, then the PHY data if media is present. Without media it returns the
// link query's success and leaves the cached PHY and module data unchanged.
int vexa_update_link_info(vexa_port_info* pi) {
    if (pi == nullptr || pi->hw == nullptr) {
        return VEXA_ERR_PARAM;
    }
    int status = vexa_aq_get_link_info(pi, true, nullptr);
    if (status != VEXA_SUCCESS || (pi->link_info.link_info & VEXA_MEDIA_AVAILABLE) == 0) {
        return status;
    }
    uint8_t* caps = static_cast<uint8_t*>(vexa_heap_alloc(pi->hw, VEXA_PHY_CAPS_SIZE));
    if (caps == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    status = vexa_aq_get_phy_caps(pi, false, VEXA_PHY_REPORT_MEDIA, caps, nullptr);
    if (status == VEXA_SUCCESS) {
        memcpy(pi->module_type, caps + 0x25, 3);
    }
    vexa_heap_free(pi->hw, caps);
    return status;
}

// Answers from the cached link flags unless get_link_info asks for a refresh. On an error link_up
// is not written, so callers must check the status before using it.
int vexa_get_link_status(vexa_port_info* pi, bool* link_up) {
    if (pi == nullptr || link_up == nullptr) {
        return VEXA_ERR_PARAM;
    }
    if (pi->get_link_info) {
        const int status = vexa_update_link_info(pi);
        if (status != VEXA_SUCCESS) {
            vexa_trace(pi->hw, "get link status error, status = %d\n", status);
            return status;
        }
    }
    *link_up = (pi->link_info.link_info & VEXA_LINK_UP) != 0;
    return VEXA_SUCCESS;
}

// Sends the frame size and, outside switch mode, the pause settings. A pause time or refresh
// threshold of 0 means "keep the present one": it is read back from the registers and sent again.
// In switch mode the class bitmap and pause arguments are ignored.
int vexa_aq_set_mac_cfg(vexa_hw* hw, uint16_t max_frame_size, uint8_t tc_bitmap, uint16_t pause_time,
                        uint16_t refresh_threshold, bool auto_drop, void*) {
    if (max_frame_size == 0) {
        return VEXA_ERR_PARAM;
    }
    // The read-back below covers a single traffic class, so a bitmap such as 0x06 with a zero
    // pause time is refused. An empty bitmap passes.
    if (!hw->switch_mode && (pause_time == 0 || refresh_threshold == 0) && vexa_count_bits8(tc_bitmap) > 1) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_SET_MAC_CFG);
    vexa_desc_put16(&desc, 16, max_frame_size);
    // On firmware without support the request is dropped silently and the rest of the command
    // still goes out.
    if (auto_drop && vexa_fw_api_auto_drop_ok(hw)) {
        vexa_desc_put8(&desc, 24, 1);
    }
    if (!hw->switch_mode) {
        // The lowest set bit picks the class. The zero test is needed because __builtin_ctz is
        // undefined for 0.
        const uint32_t tc = tc_bitmap != 0 ? (uint32_t)__builtin_ctz(tc_bitmap) : 0;
        if (pause_time == 0 || refresh_threshold == 0) {
            uint32_t pause_reg = 0;
            uint32_t refresh_reg = 0;
            bool high_half = false;
            if (hw->mac_type == VEXA_MAC_3) {
                const bool fast = hw->port_info != nullptr && hw->port_info->link_info.link_speed == 0x800;
                // On this MAC two classes share a register, the odd one in the upper 16 bits.
                // Class 5 gives pair 2 and the high half, so its pause time comes from 0x1E385C
                // when fast and 0x1E32E0 otherwise.
                const uint32_t pair = tc / 2;
                pause_reg = fast ? 0x1E3854 + 4 * pair : 0x1E32A0 + 0x20 * pair;
                refresh_reg = fast ? 0x1E3864 + 4 * pair : 0x1E3320 + 0x20 * pair;
                high_half = (tc & 1) != 0;
            } else {
                // Here each class has its own register: class 3 reads its pause time at 0x1E3740.
                // An empty bitmap uses the slot just after the eight classes, 0x100 past the base.
                pause_reg = tc_bitmap != 0 ? 0x1E36E0 + 0x20 * tc : 0x1E37E0;
                refresh_reg = tc_bitmap != 0 ? 0x1E3800 + 0x20 * tc : 0x1E3900;
            }
            // Each value is replaced only if it was 0, so a caller may set one and keep the other.
            if (pause_time == 0) {
                const uint32_t v = vexa_rd32(hw, pause_reg);
                pause_time = (uint16_t)(high_half ? v >> 16 : v);
            }
            if (refresh_threshold == 0) {
                const uint32_t v = vexa_rd32(hw, refresh_reg);
                refresh_threshold = (uint16_t)(high_half ? v >> 16 : v);
            }
        }
        vexa_desc_put8(&desc, 19, tc_bitmap);
        vexa_desc_put16(&desc, 20, pause_time);
        vexa_desc_put16(&desc, 22, refresh_threshold);
    }
    return vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
}

// Changes only the frame size and auto drop: the zero pause arguments make the call below read
// back the current values outside switch mode.
int vexa_set_mac_cfg(vexa_hw* hw, uint16_t max_frame_size, bool auto_drop, void* cmd_details) {
    return vexa_aq_set_mac_cfg(hw, max_frame_size, 0, 0, 0, auto_drop, cmd_details);
}

// Runs the whole bring-up. Each stage starts only if the ones before it succeeded, and once the
// command path is up, failures meet in one cleanup block at the end. Flags such as switch_mode,
// qrkm_mode, txrx_init and tools_q_in_csr must be set by the caller beforehand because they choose
// the path.
int vexa_init_hw(vexa_hw* hw) {
    if (hw == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_trace(hw, "Entering %s\n", __func__);
    // With neither mode set, no_link_info keeps whatever the caller put there.
    if (hw->qrkm_mode) {
        hw->no_link_info = 1;
    } else if (hw->switch_mode) {
        hw->no_link_info = 0;
    }
    int status = vexa_set_mac_type(hw);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    hw->pf_id = (uint8_t)(vexa_rd32(hw, VEXA_REG_PF_ID) & 0x7);
    if (!hw->skip_init_reset) {
        // A PF reset is the default; platform type 4 without tools_aq_nvm takes precedence over
        // switch mode in choosing a wider one.
        uint32_t kind = VEXA_RESET_PF;
        if (hw->platform_type == 4 && !hw->tools_aq_nvm) {
            kind = VEXA_RESET_GLOBAL;
        } else if (hw->switch_mode) {
            kind = VEXA_RESET_CORE;
        }
        status = vexa_trigger_reset(hw, kind);
        if (status != VEXA_SUCCESS) {
            return status;
        }
    }
    hw->fw_vsi_num = 255;
    // Trial run of register access: the flag must be set before the version query so that the
    // query uses it, and it is taken back on failure so that the control queues are set up
    // instead.
    if (hw->device_id == 0x1888 && !hw->tools_q_in_csr && !hw->txrx_init) {
        vexa_trace(hw, "Default Device ID detected, Tools AQ in CSR will be tried\n");
        hw->tools_q_in_csr = 1;
        if (vexa_aq_get_fw_version(hw) != VEXA_SUCCESS) {
            hw->tools_q_in_csr = 0;
            vexa_trace(hw, "Tools Q in CSR has failed, changing access method to DMA\n");
        }
    }
    // When register access is in use, the version query replaces queue setup as the proof that
    // commands work; failing here is final.
    if (hw->tools_q_in_csr) {
        status = vexa_aq_get_fw_version(hw);
        if (status != VEXA_SUCCESS) {
            vexa_trace(hw, "Tools Q in CSR has failed\n");
            return status;
        }
    } else {
        status = vexa_init_all_ctrlq(hw);
        if (status != VEXA_SUCCESS) {
            // Also closes queues that did come up before the failing one.
            vexa_close_all_ctrlq(hw);
            return status;
        }
    }
    // From here on a failure takes down what was built.
    _vexa_init_fwlog(hw);
    status = vexa_init_nvm(hw);
    if (status == VEXA_SUCCESS) {
        vexa_set_recipe_res_mode(hw);  // by the NVM version just read
    }
    // In recovery mode bring-up stops early but counts as success. The command path stays open
    // while port_info has not been allocated here, so callers must test recovery_mode before
    // touching ports.
    if (status == VEXA_SUCCESS && hw->recovery_mode) {
        return VEXA_SUCCESS;
    }
    if (status == VEXA_SUCCESS) {
        status = vexa_discover_dev_caps(hw);
    }
    if (status == VEXA_SUCCESS) {
        uint32_t records = 1;
        if (hw->switch_mode) {
            hw->num_ports = hw->dev_caps.num_lports;
            // Dropping bits past VEXA_MAX_PORTS matches the mask to the number of records
            // allocated below.
            hw->ena_lports = hw->dev_caps.ena_lports & ((1u << VEXA_MAX_PORTS) - 1);
            hw->port_cap_byte = hw->dev_caps.lport_map8;
            // Tested before the management port is added, since that would turn a count of 0 into
            // 1.
            if (hw->num_ports == 0) {
                vexa_trace(hw, "did not get number of ports from firmware\n");
                status = VEXA_ERR_CFG;
            }
            // One record per possible port, not per enabled port, because the array is indexed by
            // port number and the mask may have gaps.
            records = VEXA_MAX_PORTS;
        } else {
            hw->num_ports = hw->dev_caps.num_lports;
        }
        if (status == VEXA_SUCCESS) {
            hw->ena_lports |= 1u << VEXA_MGMT_PORT_BIT;
            hw->num_ports += 1;
            hw->port_info = static_cast<vexa_port_info*>(vexa_heap_alloc_array(hw, records, sizeof(vexa_port_info)));
            if (hw->port_info == nullptr) {
                status = VEXA_ERR_NO_MEMORY;
            } else {
                for (uint32_t i = 0; i < records; ++i) {
                    // Needed before _vexa_init_ports, as the PHY query rejects a port without its
                    // hw pointer.
                    hw->port_info[i].hw = hw;
                    hw->port_info[i].lport = hw->switch_mode ? (uint8_t)i : 0;
                }
                // In qrkm mode _vexa_init_ports sets this flag port by port instead.
                if (!hw->qrkm_mode) {
                    hw->port_info[0].local_switching = 1;
                }
                status = _vexa_init_ports(hw);
            }
        }
    }
    if (status == VEXA_SUCCESS && hw->txrx_init) {
        status = vexa_sched_init_ports(hw);
    }
    if (status == VEXA_SUCCESS) {
        vexa_init_list_head(&hw->agg_list);
        if (hw->max_burst_size == 0) {
            hw->max_burst_size = 15360;
        }
        status = vexa_init_port_switch_info(hw);
    }
    if (status == VEXA_SUCCESS) {
        status = _vexa_init_mac_addresses(hw);
    }
    if (status == VEXA_SUCCESS && hw->txrx_init) {
        status = vexa_set_mac_cfg(hw, VEXA_MAX_FRAME_SIZE, false, nullptr);
    }
    if (status != VEXA_SUCCESS) {
        // These calls also run when an early stage such as the NVM read failed, so each must cope
        // with state that was never built. The queues go last, and only if this path opened them.
        vexa_free_switch_info(hw);
        vexa_sched_cleanup_all(hw);
        _vexa_free_ports(hw);
        if (!hw->tools_q_in_csr) {
            vexa_close_all_ctrlq(hw);
        }
    }
    return status;
}
