// The source timer and the PHY timers that follow it: timer commands, time, increment and
// adjustments, the start of the hardware clock, the PTP semaphore and the timestamps.
#include "vexa_osdep.h"
#include "vexa_ptp.h"

namespace {

struct vexa_ptp_cmd_values {
    uint32_t source, port;
};
constexpr vexa_ptp_cmd_values kCmdValues[] = {
    {0x01, 1}, {0x02, 2}, {0x04, 3}, {0x0C, 5}, {0x80, 7}, {0x80, 0},
};
constexpr uint32_t kCmdCount = sizeof(kCmdValues) / sizeof(kCmdValues[0]);
constexpr uint32_t kSemaphoreTries = 15;
constexpr uint32_t kSemaphoreDelayMs = 5;
constexpr uint32_t kLowLatencyTries = 1000;
constexpr uint32_t kLowLatencyDelayUs = 10;
constexpr uint32_t kLowLatencyBusy = 0x80000000u;
constexpr uint32_t kQuadResetFirst = 1;
constexpr uint32_t kQuadResetSecond = 0xFFFFFFFEu;

uint32_t _vexa_ptp_tmr(const vexa_hw* hw) { return hw->func_caps.ts_func_info.tmr_index_owned & 1; }

bool _vexa_ptp_known_model(const vexa_hw* hw) {
    return hw->ptp_phy_model >= VEXA_PTP_MODEL_1 && hw->ptp_phy_model <= VEXA_PTP_MODEL_3;
}

// Model 2: `value` to both timer-command registers of every enabled port below the
// per-PHY count (`only` < 0xFF: that port takes `value`, the others a no-op).
int _vexa_ptp_prep_ports(vexa_hw* hw, uint32_t cmd, uint8_t only, bool lock) {
    for (uint8_t port = 0; port < hw->ptp_ports_per_phy; ++port) {
        if (port >= 32 || (hw->ena_lports & (1u << port)) == 0) {
            continue;
        }
        const uint32_t value = vexa_ptp_port_cmd_value(hw, only == 0xFF || only == port ? cmd : VEXA_PTP_NOP);
        int status = vexa_ptp_write_port_reg(hw, port, VEXA_P_TX_TMR_CMD, value, lock);
        if (status != VEXA_SUCCESS) {
            vexa_trace(hw, "Failed to write back TX_TMR_CMD, err %d\n", status);
            return status;
        }
        status = vexa_ptp_write_port_reg(hw, port, VEXA_P_RX_TMR_CMD, value | VEXA_P_RX_TMR_CMD_EXTRA, lock);
        if (status != VEXA_SUCCESS) {
            vexa_trace(hw, "Failed to write back RX_TMR_CMD, err %d\n", status);
            return status;
        }
    }
    return VEXA_SUCCESS;
}

// Writes `reg` (64-bit) of every enabled port; stops at the first failure.
int _vexa_ptp_all_ports64(vexa_hw* hw, uint16_t tx_reg, uint16_t rx_reg, uint64_t value, const char* what) {
    for (uint8_t port = 0; port < hw->ptp_num_lports; ++port) {
        if (!vexa_ptp_port_enabled(hw, port)) {
            continue;
        }
        int status = vexa_ptp_write_port_reg64(hw, port, tx_reg, value);
        if (status == VEXA_SUCCESS) {
            status = vexa_ptp_write_port_reg64(hw, port, rx_reg, value);
        }
        if (status != VEXA_SUCCESS) {
            vexa_trace(hw, "Failed to write %s for port %u, err %d\n", what, port, status);
            return status;
        }
    }
    return VEXA_SUCCESS;
}

int _vexa_ptp_phy_pair(vexa_hw* hw, uint32_t low_reg, uint32_t low, const char* low_text, uint32_t high_reg,
                       uint32_t high, const char* high_text) {
    int status = vexa_ptp_write_phy_reg_direct(hw, low_reg, low, true);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, low_text, status);
        return status;
    }
    status = vexa_ptp_write_phy_reg_direct(hw, high_reg, high, true);
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, high_text, status);
    }
    return status;
}

// The adjustment of a shift: the source's shadow adjust and the PHY's.
int _vexa_ptp_write_adjustment(vexa_hw* hw, int32_t adjustment) {
    const uint32_t t = _vexa_ptp_tmr(hw);
    vexa_wr32(hw, VEXA_GLTSYN_SHADJ_L(t), 0);
    vexa_wr32(hw, VEXA_GLTSYN_SHADJ_H(t), (uint32_t)adjustment);
    if (hw->ptp_phy_model == VEXA_PTP_MODEL_2) {
        return _vexa_ptp_all_ports64(hw, VEXA_P_TX_TIMER_INC_PRE, VEXA_P_RX_TIMER_INC_PRE,
                                     (uint64_t)(uint32_t)adjustment << 32, "time adjust");
    }
    return _vexa_ptp_phy_pair(hw, VEXA_PHY_SHADJ_L(t), 0, "Failed to write adj to PHY SHADJ_L, err %d\n",
                              VEXA_PHY_SHADJ_H(t), (uint32_t)adjustment,
                              "Failed to write adj to PHY SHADJ_H, err %d\n");
}

}  // namespace

namespace {
// The command's value for the source timer (timer index in bits 9:8) or a model 2 port (bits
// 4:3); an unknown command gives the index bits alone.
uint32_t _vexa_ptp_cmd_value(vexa_hw* hw, uint32_t cmd, bool port) {
    const uint32_t index = _vexa_ptp_tmr(hw) << (port ? 3 : 8);
    if (cmd >= kCmdCount) {
        vexa_trace_info(hw, "Ignoring unrecognized timer command %u\n", cmd);
        return index;
    }
    return (port ? kCmdValues[cmd].port : kCmdValues[cmd].source) | index;
}
}  // namespace

uint32_t vexa_ptp_src_cmd_value(vexa_hw* hw, uint32_t cmd) { return _vexa_ptp_cmd_value(hw, cmd, false); }

uint32_t vexa_ptp_port_cmd_value(vexa_hw* hw, uint32_t cmd) { return _vexa_ptp_cmd_value(hw, cmd, true); }

void vexa_ptp_write_src_cmd(vexa_hw* hw, uint32_t cmd) {
    vexa_wr32(hw, VEXA_GLTSYN_CMD, vexa_ptp_src_cmd_value(hw, cmd));
}

void vexa_ptp_run_tmr_cmd(vexa_hw* hw) {
    vexa_wr32(hw, VEXA_GLTSYN_CMD_SYNC, VEXA_GLTSYN_CMD_EXEC);
    (void)vexa_rd32(hw, VEXA_PTP_FLUSH);
}

void vexa_ptp_clear_tmr_cmd(vexa_hw* hw) { vexa_wr32(hw, VEXA_GLTSYN_CMD_CLEAR, 0); }

int vexa_ptp_issue_tmr_cmd(vexa_hw* hw, uint32_t cmd, bool lock) {
    const uint32_t source = vexa_ptp_src_cmd_value(hw, cmd);
    vexa_wr32(hw, VEXA_GLTSYN_CMD, source);
    int status = VEXA_SUCCESS;
    switch (hw->ptp_phy_model) {
    case VEXA_PTP_MODEL_1:
        status = vexa_ptp_write_phy_reg_direct(hw, VEXA_PHY_GLTSYN_CMD, source & 0xFF, lock);
        if (status != VEXA_SUCCESS) {
            vexa_trace(hw, "Failed to write back GLTSYN_CMD, err %d\n", status);
        }
        break;
    case VEXA_PTP_MODEL_3: status = vexa_ptp_write_phy_reg_direct(hw, VEXA_GLTSYN_CMD_SYNC, source & 0xFF, lock); break;
    case VEXA_PTP_MODEL_2: status = _vexa_ptp_prep_ports(hw, cmd, 0xFF, lock); break;
    default: return VEXA_ERR_NOT_SUPPORTED;
    }
    if (status != VEXA_SUCCESS) {
        vexa_trace(hw, "Failed to prepare PHY ports for timer command %u, err %d\n", cmd, status);
        return status;
    }
    vexa_ptp_run_tmr_cmd(hw);
    return VEXA_SUCCESS;
}

int vexa_ptp_cmd_one_port(vexa_hw* hw, uint8_t port, uint32_t cmd, bool lock) {
    if (hw->ptp_phy_model != VEXA_PTP_MODEL_2) {
        return VEXA_ERR_NOT_SUPPORTED;
    }
    return _vexa_ptp_prep_ports(hw, cmd, port, lock);
}

int vexa_ptp_set_time(vexa_hw* hw, uint64_t time, bool write_source) {
    if (!_vexa_ptp_known_model(hw)) {
        return VEXA_ERR_NOT_SUPPORTED;
    }
    const uint32_t t = _vexa_ptp_tmr(hw);
    if (hw->ptp_phy_model == VEXA_PTP_MODEL_3 && hw->platform_type != 2) {
        vexa_wr32(hw, VEXA_GLTSYN_TIME_0(t), 0);
        vexa_wr32(hw, VEXA_GLTSYN_TIME_L(t), (uint32_t)time);
        vexa_wr32(hw, VEXA_GLTSYN_TIME_H(t), (uint32_t)(time >> 32));
        return VEXA_SUCCESS;
    }
    if (write_source) {
        vexa_wr32(hw, VEXA_GLTSYN_SHTIME_L(t), (uint32_t)time);
        vexa_wr32(hw, VEXA_GLTSYN_SHTIME_H(t), (uint32_t)(time >> 32));
        vexa_wr32(hw, VEXA_GLTSYN_SHTIME_0(t), 0);
    }
    int status = VEXA_SUCCESS;
    if (hw->ptp_phy_model == VEXA_PTP_MODEL_2) {
        status = _vexa_ptp_all_ports64(hw, VEXA_P_TX_TIMER_INC_PRE, VEXA_P_RX_TIMER_INC_PRE, time << 32, "init time");
    } else if (hw->ptp_phy_model == VEXA_PTP_MODEL_1) {
        status = _vexa_ptp_phy_pair(hw, VEXA_PHY_SHTIME_0(t), 0, "Failed to write SHTIME_0, err %d\n",
                                    VEXA_PHY_SHTIME_L(t), (uint32_t)time, "Failed to write SHTIME_L, err %d\n");
    }
    return status != VEXA_SUCCESS ? status : vexa_ptp_issue_tmr_cmd(hw, VEXA_PTP_INIT_TIME, true);
}

int vexa_ptp_set_incval(vexa_hw* hw, uint64_t incval, bool write_source) {
    if (!_vexa_ptp_known_model(hw)) {
        return VEXA_ERR_NOT_SUPPORTED;
    }
    const uint32_t t = _vexa_ptp_tmr(hw);
    if (hw->ptp_phy_model == VEXA_PTP_MODEL_3) {
        vexa_wr32(hw, VEXA_GLTSYN_INCVAL_L(t), (uint32_t)incval);
        vexa_wr32(hw, VEXA_GLTSYN_INCVAL_H(t), (uint32_t)(incval >> 32));
        return VEXA_SUCCESS;
    }
    if (write_source) {
        vexa_wr32(hw, VEXA_GLTSYN_SHADJ_L(t), (uint32_t)incval);
        vexa_wr32(hw, VEXA_GLTSYN_SHADJ_H(t), (uint32_t)(incval >> 32));
    }
    int status = VEXA_SUCCESS;
    if (hw->ptp_phy_model == VEXA_PTP_MODEL_1) {
        status = _vexa_ptp_phy_pair(hw, VEXA_PHY_SHADJ_L(t), (uint32_t)incval,
                                    "Failed to write incval to PHY SHADJ_L, err %d\n", VEXA_PHY_SHADJ_H(t),
                                    (uint32_t)(incval >> 32), "Failed to write incval PHY SHADJ_H, err %d\n");
    } else {
        for (uint8_t port = 0; port < hw->ptp_num_lports && status == VEXA_SUCCESS; ++port) {
            if (vexa_ptp_port_enabled(hw, port)) {
                status = vexa_ptp_write_port_reg40(hw, port, VEXA_P_TIMETUS, incval);
                if (status != VEXA_SUCCESS) {
                    vexa_trace(hw, "Failed to write incval for port %u, err %d\n", port, status);
                }
            }
        }
    }
    return status != VEXA_SUCCESS ? status : vexa_ptp_issue_tmr_cmd(hw, VEXA_PTP_INIT_INCVAL, true);
}

bool vexa_ptp_lock(vexa_hw* hw) {
    for (uint32_t i = 0; i < kSemaphoreTries; ++i) {
        if ((vexa_rd32(hw, VEXA_PFTSYN_SEM(hw->pf_id)) & 1) == 0) {
            return true;
        }
        vexa_delay_ms(kSemaphoreDelayMs);
    }
    return false;
}

void vexa_ptp_unlock(vexa_hw* hw) { vexa_wr32(hw, VEXA_PFTSYN_SEM(hw->pf_id), 0); }

int vexa_ptp_set_incval_locked(vexa_hw* hw, uint64_t incval) {
    if (!vexa_ptp_lock(hw)) {
        vexa_trace(hw, "Failed to acquire PTP semaphore\n");
        return VEXA_ERR_NOT_READY;
    }
    const int status = vexa_ptp_set_incval(hw, incval, true);
    vexa_ptp_unlock(hw);
    return status;
}

int vexa_ptp_shift_time(vexa_hw* hw, int32_t adjustment, bool lock) {
    if (!_vexa_ptp_known_model(hw)) {
        return VEXA_ERR_NOT_SUPPORTED;
    }
    if (hw->ptp_phy_model == VEXA_PTP_MODEL_3) {
        const uint32_t t = _vexa_ptp_tmr(hw);
        vexa_wr32(hw, VEXA_GLTSYN_SHADJ_L(t), 0);
        vexa_wr32(hw, VEXA_GLTSYN_SHADJ_H(t), (uint32_t)adjustment);
        return VEXA_SUCCESS;
    }
    const int status = _vexa_ptp_write_adjustment(hw, adjustment);
    return status != VEXA_SUCCESS ? status : vexa_ptp_issue_tmr_cmd(hw, VEXA_PTP_ADJ_TIME, lock);
}

int vexa_ptp_shift_time_at(vexa_hw* hw, uint64_t target, int32_t adjustment) {
    if (hw->ptp_phy_model != VEXA_PTP_MODEL_1 && hw->ptp_phy_model != VEXA_PTP_MODEL_2) {
        return VEXA_ERR_NOT_SUPPORTED;
    }
    const uint32_t t = _vexa_ptp_tmr(hw);
    vexa_wr32(hw, VEXA_GLTSYN_SHTIME_0(t), 0);
    vexa_wr32(hw, VEXA_GLTSYN_SHTIME_L(t), (uint32_t)target);
    vexa_wr32(hw, VEXA_GLTSYN_SHTIME_H(t), (uint32_t)(target >> 32));
    int status = _vexa_ptp_write_adjustment(hw, adjustment);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    if (hw->ptp_phy_model == VEXA_PTP_MODEL_1) {
        status = _vexa_ptp_phy_pair(hw, VEXA_PHY_SHTIME_0(t), 0, "Failed to write target time to SHTIME_0, err %d\n",
                                    VEXA_PHY_SHTIME_L(t), (uint32_t)target,
                                    "Failed to write target time to SHTIME_L, err %d\n");
    } else {
        for (uint8_t port = 0; port < hw->ptp_num_lports && status == VEXA_SUCCESS; ++port) {
            if (!vexa_ptp_port_enabled(hw, port)) {
                continue;
            }
            const uint16_t regs[4] = {VEXA_P_TX_TIMER_CNT_ADJ_L, VEXA_P_TX_TIMER_CNT_ADJ_U, VEXA_P_RX_TIMER_CNT_ADJ_L,
                                      VEXA_P_RX_TIMER_CNT_ADJ_U};
            const uint32_t values[4] = {0, (uint32_t)target, 0, (uint32_t)target};
            for (int i = 0; i < 4 && status == VEXA_SUCCESS; ++i) {
                status = vexa_ptp_write_port_reg(hw, port, regs[i], values[i], true);
            }
            if (status != VEXA_SUCCESS) {
                vexa_trace(hw, "Failed to write target time for port %u, err %d\n", port, status);
            }
        }
    }
    return status != VEXA_SUCCESS ? status : vexa_ptp_issue_tmr_cmd(hw, VEXA_PTP_ADJ_TIME_AT_TIME, true);
}

int vexa_ptp_start_phc(vexa_hw* hw) {
    if (!_vexa_ptp_known_model(hw)) {
        return VEXA_ERR_NOT_SUPPORTED;
    }
    const uint32_t t = _vexa_ptp_tmr(hw);
    vexa_wr32(hw, VEXA_GLTSYN_ENA(t), 1);
    (void)vexa_rd32(hw, VEXA_GLTSYN_ENA_STATUS(t));
    if (hw->ptp_phy_model == VEXA_PTP_MODEL_1) {
        vexa_ptp_clear_tmr_cmd(hw);
        const int status = vexa_ptp_write_phy_reg_direct(hw, VEXA_PHY_TSYN_ENA(t), 1, true);
        if (status != VEXA_SUCCESS) {
            vexa_trace(hw, "PTP failed in ena_phy_time_syn %d\n", status);
        }
        return status;
    }
    if (hw->ptp_phy_model == VEXA_PTP_MODEL_3) {
        vexa_ptp_clear_tmr_cmd(hw);
        return VEXA_SUCCESS;
    }
    vexa_wr32(hw, VEXA_PTP_SB_ENABLE, vexa_rd32(hw, VEXA_PTP_SB_ENABLE) | 0x6);
    for (uint8_t port = 0; port < hw->ptp_num_lports; ++port) {
        if (!vexa_ptp_port_enabled(hw, port)) {
            continue;
        }
        const int status = vexa_ptp_write_port_reg(hw, port, VEXA_P_WL, VEXA_P_WL_LENGTH, true);
        if (status != VEXA_SUCCESS) {
            vexa_trace(hw, "Failed to set vernier window length for port %u, err %d\n", port, status);
            return status;
        }
    }
    return VEXA_SUCCESS;
}

uint64_t vexa_ptp_read_src_incval(vexa_hw* hw) {
    const uint32_t t = _vexa_ptp_tmr(hw);
    return (uint64_t)(vexa_rd32(hw, VEXA_GLTSYN_INCVAL_H(t)) & 0xFF) << 32 | vexa_rd32(hw, VEXA_GLTSYN_INCVAL_L(t));
}

int vexa_ptp_read_time(vexa_hw* hw, uint64_t* time_ns) {
    if (time_ns == nullptr) {
        return VEXA_ERR_PARAM;
    }
    const int status = vexa_ptp_issue_tmr_cmd(hw, VEXA_PTP_READ_TIME, true);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    const uint32_t t = _vexa_ptp_tmr(hw);
    *time_ns = (uint64_t)vexa_rd32(hw, VEXA_GLTSYN_SHTIME_H(t)) << 32 | vexa_rd32(hw, VEXA_GLTSYN_SHTIME_L(t));
    return VEXA_SUCCESS;
}

// ---- Timestamps --------------------------------------------------------------------------------

int vexa_ptp_get_tstamp(vexa_hw* hw, uint8_t block, uint8_t index, uint64_t* tstamp) {
    if (tstamp == nullptr) {
        return VEXA_ERR_PARAM;
    }
    uint32_t low = 0, high = 0;
    int status = VEXA_SUCCESS;
    switch (hw->ptp_phy_model) {
    case VEXA_PTP_MODEL_1:
        if (hw->dev_caps.ts_dev_info.ts_ll_read) {
            vexa_wr32(hw, VEXA_PTP_TS_LL_REQ, ((uint32_t)index << 24 & 0x3F000000) | kLowLatencyBusy);
            for (uint32_t i = 0; i < kLowLatencyTries; ++i) {
                const uint32_t v = vexa_rd32(hw, VEXA_PTP_TS_LL_REQ);
                if ((v & kLowLatencyBusy) == 0) {
                    *tstamp = (uint64_t)(v >> 16 & 0xFF) << 32 | (vexa_rd32(hw, VEXA_PTP_TS_LL_LOW) | 1);
                    return VEXA_SUCCESS;
                }
                vexa_delay_us(kLowLatencyDelayUs);
            }
            vexa_trace(hw, "Failed to read PTP timestamp using low latency read\n");
            return VEXA_ERR_NOT_READY;
        }
        status = vexa_ptp_read_phy_reg_direct(hw, VEXA_PHY_TS_L(block, index), &low);
        if (status == VEXA_SUCCESS) {
            status = vexa_ptp_read_phy_reg_direct(hw, VEXA_PHY_TS_H(block, index), &high);
            if (status != VEXA_SUCCESS) {
                vexa_trace(hw, "Failed to read high PTP timestamp register, err %d\n", status);
                return status;
            }
        } else {
            vexa_trace(hw, "Failed to read low PTP timestamp register, err %d\n", status);
            return status;
        }
        *tstamp = (uint64_t)(high & 0xFF) << 32 | low;
        return VEXA_SUCCESS;
    case VEXA_PTP_MODEL_2:
        status = vexa_ptp_read_quad_reg(hw, block, VEXA_Q_TS_L(index), &low);
        if (status != VEXA_SUCCESS) {
            vexa_trace(hw, "Failed to read low PTP timestamp register, err %d\n", status);
            return status;
        }
        status = vexa_ptp_read_quad_reg(hw, block, VEXA_Q_TS_H(index), &high);
        if (status != VEXA_SUCCESS) {
            vexa_trace(hw, "Failed to read high PTP timestamp register, err %d\n", status);
            return status;
        }
        *tstamp = (uint64_t)high << 8 | (low & 0xFF);
        return VEXA_SUCCESS;
    case VEXA_PTP_MODEL_3: {
        const uint32_t c = block + 4u * index;
        *tstamp = (uint64_t)(vexa_rd32(hw, VEXA_PTP_M3_TS_H(c)) & 0xFF) << 32 | vexa_rd32(hw, VEXA_PTP_M3_TS_L(c));
        return VEXA_SUCCESS;
    }
    default: return VEXA_ERR_NOT_SUPPORTED;
    }
}

int vexa_ptp_drop_tstamp(vexa_hw* hw, uint8_t block, uint8_t index) {
    uint64_t unused = 0;
    int status = VEXA_SUCCESS;
    if (hw->ptp_phy_model == VEXA_PTP_MODEL_1) {
        status = vexa_ptp_get_tstamp(hw, block, index, &unused);
        if (status != VEXA_SUCCESS) {
            vexa_trace(hw, "Failed to read the timestamp register for lport %u, idx %u, err %d\n", block, index,
                       status);
            return status;
        }
        status = vexa_ptp_write_phy_reg_direct(hw, VEXA_PHY_TS_L(block, index), 0, true);
        if (status != VEXA_SUCCESS) {
            vexa_trace(hw, "Failed to clear low PTP timestamp register for lport %u, idx %u, err %d\n", block, index,
                       status);
            return status;
        }
        status = vexa_ptp_write_phy_reg_direct(hw, VEXA_PHY_TS_H(block, index), 0, true);
        if (status != VEXA_SUCCESS) {
            vexa_trace(hw, "Failed to clear high PTP timestamp register for lport %u, idx %u, err %d\n", block, index,
                       status);
        }
        return status;
    }
    if (hw->ptp_phy_model == VEXA_PTP_MODEL_2) {
        status = vexa_ptp_get_tstamp(hw, block, index, &unused);
        if (status != VEXA_SUCCESS) {
            vexa_trace(hw, "Failed to read the timestamp register for quad %u, idx %u, err %d\n", block, index, status);
        }
        return status;
    }
    return VEXA_ERR_NOT_SUPPORTED;
}

void vexa_ptp_reset_tstamps(vexa_hw* hw) {
    if (hw->ptp_phy_model != VEXA_PTP_MODEL_2) {
        return;
    }
    for (uint8_t quad = 0; quad <= VEXA_PTP_MAX_QUAD; ++quad) {
        if ((hw->dev_caps.lport_map8 & (1u << quad)) != 0) {
            (void)vexa_ptp_write_quad_reg(hw, quad, VEXA_Q_TS_MEM_CTRL, kQuadResetFirst);
            (void)vexa_ptp_write_quad_reg(hw, quad, VEXA_Q_TS_MEM_CTRL, kQuadResetSecond);
        }
    }
}

int vexa_ptp_tx_tstamp_ready(vexa_hw* hw, uint8_t quad, uint64_t* bitmap) {
    if (bitmap == nullptr) {
        return VEXA_ERR_PARAM;
    }
    if (hw->ptp_phy_model == VEXA_PTP_MODEL_2) {
        uint32_t high = 0, low = 0;
        int status = vexa_ptp_read_quad_reg(hw, quad, VEXA_Q_TX_MEMORY_STATUS_U, &high);
        if (status != VEXA_SUCCESS) {
            vexa_trace(hw, "Failed to read TX_MEMORY_STATUS_U for quad %u, err %d\n", quad, status);
            return status;
        }
        status = vexa_ptp_read_quad_reg(hw, quad, VEXA_Q_TX_MEMORY_STATUS_L, &low);
        if (status != VEXA_SUCCESS) {
            vexa_trace(hw, "Failed to read TX_MEMORY_STATUS_L for quad %u, err %d\n", quad, status);
            return status;
        }
        *bitmap = (uint64_t)high << 32 | low;
        return VEXA_SUCCESS;
    }
    if (hw->ptp_phy_model == VEXA_PTP_MODEL_3 && hw->platform_type != 2) {
        *bitmap = (uint64_t)vexa_rd32(hw, VEXA_PTP_M3_TX_STATUS_H) << 32 | vexa_rd32(hw, VEXA_PTP_M3_TX_STATUS_L);
        return VEXA_SUCCESS;
    }
    if (!_vexa_ptp_known_model(hw)) {
        return VEXA_ERR_NOT_SUPPORTED;
    }
    *bitmap = ~0ull;
    return VEXA_SUCCESS;
}

uint64_t vexa_ptp_extend_tstamp(uint64_t phc_time_ns, uint64_t tstamp40) {
    const uint32_t low = (uint32_t)(tstamp40 >> 8);
    const uint32_t phc_low = (uint32_t)phc_time_ns;
    // The signed distance of the two low words decides the direction (a wrap of 2^32 ns
    // between the timestamp and the clock reading is taken as the nearer one).
    const int64_t delta = (int32_t)(low - phc_low);
    return phc_time_ns + (uint64_t)delta;
}
