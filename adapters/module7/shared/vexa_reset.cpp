// Resets and register-level services that need no firmware command.
#include "vexa_reset.h"
#include "vexa_sched.h"

#include "vexa_controlq.h"
#include "vexa_ddp.h"
#include "vexa_lan_queue.h"
#include "vexa_switch_info.h"
#include "vexa_osdep.h"

namespace {
// Resets the device by setting trigger bits and polling registers until the hardware is done; it
// also clears queue contexts, writes set-up registers, tears down the hardware state and tests
// device ids. Core, global and EMP resets end in vexa_wait_global_reset, while a PF reset polls
// its own bit or joins a wider reset already under way. The poll limits are counts, so the real
// timeout also depends on the delay in each loop.
constexpr uint32_t VEXA_PF_RESET_POLLS = 3500;
constexpr uint32_t VEXA_PF_RESET_POLLS_HAPS = 60500;
constexpr uint32_t VEXA_PF_RESET_POLLS_DEFAULT_DEVICE = 2003000;
constexpr uint32_t VEXA_PF_RESET_POLLS_DEFAULT_DEVICE_HAPS = 2060000;
constexpr uint32_t VEXA_ULD_POLLS = 500;
constexpr uint32_t VEXA_ULD_POLLS_HAPS = 11000;

void _vexa_zero_regs(vexa_hw* hw, uint32_t base, uint32_t stride, uint32_t count) {
    for (uint32_t k = 0; k < count; ++k) {
        vexa_wr32(hw, base + k * stride, 0);
    }
}
}  // namespace

// Waits in two stages, first for the reset state bits to clear, then for the done bits to be set.
// The first limit is the register's low six bits plus 10, in polls of 100 ms: a field of 30 gives
// 40 polls, about 4 seconds. The second is 500 polls of 10 ms, about 5 seconds, or 50 seconds on a
// default device.
int vexa_wait_global_reset(vexa_hw* hw) {
    const bool haps = hw->platform_type == 4;
    const uint32_t limit = (vexa_rd32(hw, VEXA_REG_RESET_LIMIT) & 0x3F) + (haps ? 3010u : 10u);
    uint32_t polls = 0;
    for (;;) {
        vexa_delay_ms(100);
        if ((vexa_rd32(hw, VEXA_REG_RESET_STATE) & 0x3) == 0) {
            break;
        }
        if (++polls >= limit) {
            vexa_trace(hw, "Global reset polling failed to complete.\n");
            return VEXA_ERR_RESET_FAILED;
        }
    }
    const uint32_t uld_polls = haps ? VEXA_ULD_POLLS_HAPS : VEXA_ULD_POLLS;
    uint32_t value = 0;
    for (uint32_t i = 0; i < uld_polls; ++i) {
        value = vexa_rd32(hw, VEXA_REG_GLNVM_ULD) & VEXA_ULD_RESET_DONE;
        if (value == VEXA_ULD_RESET_DONE) {
            vexa_trace(hw, "Global reset processes done. %d\n", (int)(i + 1));
            return VEXA_SUCCESS;
        }
        vexa_delay_ms(hw->default_device ? 100 : 10);
    }
    vexa_trace(hw, "Wait for Reset Done timed out. GLNVM_ULD = 0x%x\n", value);
    return VEXA_ERR_RESET_FAILED;
}

int vexa_trigger_reset(vexa_hw* hw, uint32_t kind) {
    uint32_t trigger = 0;
    switch (kind) {
    case VEXA_RESET_CORE:
        vexa_trace(hw, "CoreR requested\n");
        trigger = 0x1;
        break;
    case VEXA_RESET_GLOBAL:
        vexa_trace(hw, "GlobalR requested\n");
        trigger = 0x2;
        break;
    case VEXA_RESET_EMP:
        vexa_trace(hw, "EMP Reset requested\n");
        trigger = 0x4;
        break;
    case VEXA_RESET_PF: break;
    default: return VEXA_ERR_PARAM;
    }
    if (trigger != 0) {
        // The trigger bit is ORed in to keep the register's other bits. The read that follows
        // pushes the posted write out to the device before the polling starts.
        vexa_wr32(hw, VEXA_REG_RESET_TRIGGER, vexa_rd32(hw, VEXA_REG_RESET_TRIGGER) | trigger);
        (void)vexa_rd32(hw, VEXA_REG_GL_STATUS);
        return vexa_wait_global_reset(hw);
    }
    // No PF reset is requested while a wider reset runs or its done bits are missing; waiting for
    // that one to finish counts as the reset.
    const bool global_running = (vexa_rd32(hw, VEXA_REG_RESET_STATE) & 0x3) != 0;
    const bool loaded = (vexa_rd32(hw, VEXA_REG_GLNVM_ULD) & VEXA_ULD_RESET_DONE) == VEXA_ULD_RESET_DONE;
    if (global_running || !loaded) {
        return vexa_wait_global_reset(hw) == VEXA_SUCCESS ? VEXA_SUCCESS : VEXA_ERR_RESET_FAILED;
    }
    // The hardware clears this bit when the reset is done, so the loop waits for it to drop, 1 ms
    // a poll: 3500 polls are about 3.5 seconds.
    vexa_wr32(hw, VEXA_REG_PF_RESET, vexa_rd32(hw, VEXA_REG_PF_RESET) | 0x1);
    const bool haps = hw->platform_type == 4;
    uint32_t limit = haps ? VEXA_PF_RESET_POLLS_HAPS : VEXA_PF_RESET_POLLS;
    if (hw->default_device) {
        limit = haps ? VEXA_PF_RESET_POLLS_DEFAULT_DEVICE_HAPS : VEXA_PF_RESET_POLLS_DEFAULT_DEVICE;
    }
    for (uint32_t i = 0; i < limit; ++i) {
        if ((vexa_rd32(hw, VEXA_REG_PF_RESET) & 0x1) == 0) {
            return VEXA_SUCCESS;
        }
        vexa_delay_ms(1);
    }
    vexa_trace(hw, "PF reset polling failed to complete.\n");
    return VEXA_ERR_RESET_FAILED;
}

void vexa_teardown_hw(vexa_hw* hw) {
    if (hw == nullptr) {
        return;
    }
    // The switch information, the scheduler trees, the package state, the port records and
    // the control queues are what the bring-up made.
    vexa_free_switch_info(hw);
    // The trees hang off the port records, so they are freed while hw->port_info still exists.
    vexa_sched_cleanup_all(hw);
    vexa_ddp_teardown(hw);
    vexa_heap_free(hw, hw->port_info);
    hw->port_info = nullptr;
    vexa_close_all_ctrlq(hw);
}

void vexa_setup_hw_regs(vexa_hw* hw) {
    if (hw->txrx_init) {
        if (hw->default_device) {
            vexa_wr32(hw, 0x994E0, 0x101);
            vexa_wr32(hw, 0x994E4, 0x101);
        }
        // Bits 7 to 13 are cleared and bits 7 to 12 set, which puts 63 in that seven-bit field and
        // keeps the rest of the register.
        vexa_wr32(hw, 0xFC0B8, (vexa_rd32(hw, 0xFC0B8) & 0xFFFFC07F) | 0x1F80);
        vexa_wr32(hw, 0x2D2D68, 0x10200400);
        vexa_wr32(hw, 0x2D2DA8, 8);
    }
    if (!hw->tools_aq_nvm && hw->switch_mode) {
        vexa_wr32(hw, 0x2300F8, 0x80000001);
        vexa_wr32(hw, 0x2300FC, 0x80000002);
    }
}

int vexa_clear_rxq_ctx(vexa_hw* hw, uint32_t queue) {
    if (queue >= VEXA_RXQ_CTX_QUEUES) {
        return VEXA_ERR_PARAM;
    }
    _vexa_zero_regs(hw, VEXA_REG_RXQ_CTX + 4 * queue, VEXA_REG_RXQ_CTX_STRIDE, VEXA_RXQ_CTX_DWORDS);
    return VEXA_SUCCESS;
}

int vexa_clear_txq_ctx_regs(vexa_hw* hw, uint32_t queue) {
    if (queue >= 512) {
        return VEXA_ERR_PARAM;
    }
    // Word k of queue q sits at 0xF0800 + k * 0x800 + 4 * q, so queue 3 clears 0xF080C, 0xF100C
    // and on up to 0xFB00C. The step of 0x800 is 512 words, so a queue number of 512 would hit
    // queue 0's next word.
    _vexa_zero_regs(hw, 0xF0800 + 4 * queue, 0x800, 22);
    return VEXA_SUCCESS;
}

int vexa_clear_txcmpl_ctx_regs(vexa_hw* hw, uint32_t queue) {
    if (queue >= 256) {
        return VEXA_ERR_PARAM;
    }
    _vexa_zero_regs(hw, 0x2D0000 + 4 * queue, 0x400, 5);
    return VEXA_SUCCESS;
}

bool vexa_is_mac_type_2(const vexa_hw* hw) { return hw->mac_type == VEXA_MAC_2; }
bool vexa_is_mac_type_3(const vexa_hw* hw) { return hw->mac_type == VEXA_MAC_3; }

bool vexa_subdevice_match(const vexa_hw* hw) {
    const uint16_t sub = hw->subsystem_device_id;
    if (hw->device_id == 0x1592) {
        return sub == 15 || sub == 16 || sub == 18;
    }
    if (hw->device_id == 0x1593) {
        return (sub >= 14 && sub <= 17) || sub == 0x2E9 || sub == 0x2EA;
    }
    return false;
}

bool vexa_is_device_group_a(const vexa_hw* hw) {
    const uint16_t d = hw->device_id;
    return d == 0x151D || (d >= 0x124C && d <= 0x124F) || (d >= 0x188A && d <= 0x188E);
}
bool vexa_is_device_group_b(const vexa_hw* hw) { return hw->device_id >= 0x579C && hw->device_id <= 0x579F; }
// Overlaps vexa_is_device_group_a: ids 0x124F and 0x188E are in both groups, so the two tests do
// not exclude each other.
bool vexa_is_device_group_c(const vexa_hw* hw) {
    const uint16_t d = hw->device_id;
    return d == 0x124F || d == 0x188E || d == 0x1894 || d == 0x189A;
}
void vexa_set_dummy_byte(vexa_hw* hw) { hw->dummy_byte = 1; }
