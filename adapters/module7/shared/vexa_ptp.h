// The precision-time hardware of the family: the function's source timer in host registers,
// the PHY port timers and timestamp memories reached through sideband messages (PHY model 1:
// one sideband device with 32-bit addresses; model 2: per-port and per-quad addresses; model
// 3: timers and timestamps in host registers), the vernier calibration of model 2 ports, and
// the clock connectors around them (the SMA pins of the GPIO expander, the CGU pin names and
// the DPLL states).
//
// Times are nanoseconds with a 32-bit fraction where the source timer holds them: the shadow
// time registers keep the fraction, nanoseconds 31:0 and nanoseconds 63:32; the increment is
// added once a clock cycle in units of 2^-32 ns. A PHY timestamp is 40 bits.
#pragma once

#include <cstdint>

#include "vexa_type.h"

// ---- PHY models and ports ---------------------------------------------------------------------
constexpr uint32_t VEXA_PTP_MODEL_1 = 1;
constexpr uint32_t VEXA_PTP_MODEL_2 = 2;
constexpr uint32_t VEXA_PTP_MODEL_3 = 3;
constexpr uint8_t VEXA_PTP_PORTS = 20;
constexpr uint8_t VEXA_PTP_PORTS_PER_QUAD = 4;
constexpr uint8_t VEXA_PTP_MAX_QUAD = 4;
constexpr uint16_t VEXA_PTP_SBQ_FLAGS = 0x400;

// ---- Host registers (t = the source timer index) ----------------------------------------------
constexpr uint32_t VEXA_GLTSYN_ENA(uint32_t t) { return 0x88808 + 4 * t; }
constexpr uint32_t VEXA_GLTSYN_ENA_STATUS(uint32_t t) { return 0x888C0 + 4 * t; }
constexpr uint32_t VEXA_GLTSYN_CMD = 0x88810;
constexpr uint32_t VEXA_GLTSYN_CMD_SYNC = 0x88814;
constexpr uint32_t VEXA_GLTSYN_CMD_CLEAR = 0x88818;
constexpr uint32_t VEXA_GLTSYN_CMD_EXEC = 3;
constexpr uint32_t VEXA_PFTSYN_SEM(uint32_t pf) { return 0x88880 + 4 * pf; }
constexpr uint32_t VEXA_GLTSYN_TIME_0(uint32_t t) { return 0x888C8 + 4 * t; }
constexpr uint32_t VEXA_GLTSYN_TIME_L(uint32_t t) { return 0x888D0 + 4 * t; }
constexpr uint32_t VEXA_GLTSYN_TIME_H(uint32_t t) { return 0x888D8 + 4 * t; }
constexpr uint32_t VEXA_GLTSYN_SHTIME_0(uint32_t t) { return 0x888E0 + 4 * t; }
constexpr uint32_t VEXA_GLTSYN_SHTIME_L(uint32_t t) { return 0x888E8 + 4 * t; }
constexpr uint32_t VEXA_GLTSYN_SHTIME_H(uint32_t t) { return 0x888F0 + 4 * t; }
constexpr uint32_t VEXA_GLTSYN_SHADJ_L(uint32_t t) { return 0x88908 + 4 * t; }
constexpr uint32_t VEXA_GLTSYN_SHADJ_H(uint32_t t) { return 0x88910 + 4 * t; }
constexpr uint32_t VEXA_GLTSYN_INCVAL_L(uint32_t t) { return 0x88918 + 4 * t; }
constexpr uint32_t VEXA_GLTSYN_INCVAL_H(uint32_t t) { return 0x88920 + 4 * t; }
constexpr uint32_t VEXA_PTP_M3_TS_L(uint32_t c) { return 0x1E5000 + 8 * c; }
constexpr uint32_t VEXA_PTP_M3_TS_H(uint32_t c) { return 0x1E5800 + 8 * c; }
constexpr uint32_t VEXA_PTP_M3_TX_STATUS_L = 0x1E2000;
constexpr uint32_t VEXA_PTP_M3_TX_STATUS_H = 0x1E2020;
constexpr uint32_t VEXA_PTP_TS_LL_REQ = 0x22FC00;
constexpr uint32_t VEXA_PTP_TS_LL_LOW = 0x22FC80;
constexpr uint32_t VEXA_PTP_SB_ENABLE = 0x2300F0;
constexpr uint32_t VEXA_PTP_FLUSH = 0xB612C;

// ---- Model 1 PHY registers ---------------------------------------------------------------------
constexpr uint8_t VEXA_PTP_M1_DEST = 2;
constexpr uint32_t VEXA_PHY_GLTSYN_CMD = 0x3000344;
constexpr uint32_t VEXA_PHY_TSYN_ENA(uint32_t t) { return 0x3000348 + 4 * t; }
constexpr uint32_t VEXA_PHY_SHTIME_0(uint32_t t) { return 0x3000368 + 0x20 * t; }
constexpr uint32_t VEXA_PHY_SHTIME_L(uint32_t t) { return 0x300036C + 0x20 * t; }
constexpr uint32_t VEXA_PHY_SHADJ_L(uint32_t t) { return 0x3000378 + 0x20 * t; }
constexpr uint32_t VEXA_PHY_SHADJ_H(uint32_t t) { return 0x300037C + 0x20 * t; }
constexpr uint32_t VEXA_PHY_TS_L(uint32_t lport, uint32_t i) { return 0x3090000 + 0x1000 * lport + 8 * i; }
constexpr uint32_t VEXA_PHY_TS_H(uint32_t lport, uint32_t i) { return VEXA_PHY_TS_L(lport, i) + 4; }

// ---- Model 2 port and quad registers -----------------------------------------------------------
constexpr uint16_t VEXA_P_PMD_ALIGNMENT = 0x0FC;
constexpr uint16_t VEXA_P_PS = 0x408;
constexpr uint32_t VEXA_P_PS_START = 1u << 0;
constexpr uint32_t VEXA_P_PS_BYPASS = 1u << 1;
constexpr uint32_t VEXA_P_PS_ENA_CLK = 1u << 2;
constexpr uint32_t VEXA_P_PS_LOAD_OFFSET = 1u << 3;
constexpr uint32_t VEXA_P_PS_SFT_RESET = 1u << 11;
constexpr uint16_t VEXA_P_WL = 0x40C;
constexpr uint32_t VEXA_P_WL_LENGTH = 70125;
constexpr uint16_t VEXA_P_TIMETUS = 0x410;
constexpr uint16_t VEXA_P_PAR_RX_TUS = 0x420;
constexpr uint16_t VEXA_P_PAR_TX_TUS = 0x428;
constexpr uint16_t VEXA_P_PCS_RX_TUS = 0x430;
constexpr uint16_t VEXA_P_PCS_TX_TUS = 0x438;
constexpr uint16_t VEXA_P_TX_TOTAL_OFFSET = 0x440;
constexpr uint16_t VEXA_P_TX_TMR_CMD = 0x448;
constexpr uint16_t VEXA_P_TX_TIMER_INC_PRE = 0x44C;
constexpr uint16_t VEXA_P_TX_TIMER_CNT_ADJ_L = 0x454;
constexpr uint16_t VEXA_P_TX_TIMER_CNT_ADJ_U = 0x458;
constexpr uint16_t VEXA_P_TX_OR = 0x45C;
constexpr uint16_t VEXA_P_RX_TOTAL_OFFSET = 0x460;
constexpr uint16_t VEXA_P_RX_TMR_CMD = 0x468;
constexpr uint32_t VEXA_P_RX_TMR_CMD_EXTRA = 0x180;
constexpr uint16_t VEXA_P_RX_TIMER_INC_PRE = 0x46C;
constexpr uint16_t VEXA_P_RX_TIMER_CNT_ADJ_L = 0x474;
constexpr uint16_t VEXA_P_RX_TIMER_CNT_ADJ_U = 0x478;
constexpr uint16_t VEXA_P_RX_OR = 0x47C;
constexpr uint16_t VEXA_P_UIX66_10G_40G = 0x480;
constexpr uint16_t VEXA_P_UIX66_25G_100G = 0x488;
constexpr uint16_t VEXA_P_DESK_PAR_RX_TUS = 0x490;
constexpr uint16_t VEXA_P_DESK_PAR_TX_TUS = 0x498;
constexpr uint16_t VEXA_P_DESK_PCS_RX_TUS = 0x4A0;
constexpr uint16_t VEXA_P_DESK_PCS_TX_TUS = 0x4A8;
constexpr uint16_t VEXA_P_TX_CAPTURE = 0x4B4;
constexpr uint16_t VEXA_P_TX_OFFSET_LOW = 0x4C4;
constexpr uint16_t VEXA_P_TX_OFFSET_HIGH = 0x4CC;
constexpr uint16_t VEXA_P_TX_OV_STATUS = 0x4D4;
constexpr uint16_t VEXA_P_RX_CAPTURE = 0x4D8;
constexpr uint16_t VEXA_P_RX_OFFSET_TERM = 0x4E8;
constexpr uint16_t VEXA_P_RX_OFFSET_HIGH = 0x4F0;
constexpr uint16_t VEXA_P_RX_OV_STATUS = 0x4F8;
constexpr uint16_t VEXA_P_SERDES = 0x4FC;
constexpr uint16_t VEXA_P_RX_50G_RS_CYCLES = 0x6FC;
constexpr uint16_t VEXA_P_RX_25G_RS_CYCLES = 0x8FC;
constexpr uint16_t VEXA_Q_TS_MEM_CTRL = 0x618;
constexpr uint16_t VEXA_Q_TS_L(uint32_t i) { return (uint16_t)(0xA00 + 8 * i); }
constexpr uint16_t VEXA_Q_TS_H(uint32_t i) { return (uint16_t)(0xA04 + 8 * i); }
constexpr uint16_t VEXA_Q_TX_MEM_GLB_CFG = 0xC08;
constexpr uint16_t VEXA_Q_TX_MEMORY_STATUS_L = 0xCF0;
constexpr uint16_t VEXA_Q_TX_MEMORY_STATUS_U = 0xCF4;

// ---- Timer commands ----------------------------------------------------------------------------
enum vexa_ptp_tmr_cmd : uint32_t {
    VEXA_PTP_INIT_TIME = 0,
    VEXA_PTP_INIT_INCVAL = 1,
    VEXA_PTP_ADJ_TIME = 2,
    VEXA_PTP_ADJ_TIME_AT_TIME = 3,
    VEXA_PTP_READ_TIME = 4,
    VEXA_PTP_NOP = 5,
};
// The source timer's command value (with the timer index in bits 9:8) and the model 2 port
// command value (the index in bits 4:3); an unknown command gives the index bits alone.
uint32_t vexa_ptp_src_cmd_value(vexa_hw* hw, uint32_t cmd);
uint32_t vexa_ptp_port_cmd_value(vexa_hw* hw, uint32_t cmd);

// ---- Link speeds of a model 2 port and their constants -----------------------------------------
enum vexa_ptp_link_speed : int32_t {
    VEXA_PTP_LNK_SPD_1G = 0,
    VEXA_PTP_LNK_SPD_10G = 1,
    VEXA_PTP_LNK_SPD_25G = 2,
    VEXA_PTP_LNK_SPD_25G_RS = 3,
    VEXA_PTP_LNK_SPD_40G = 4,
    VEXA_PTP_LNK_SPD_50G = 5,
    VEXA_PTP_LNK_SPD_50G_RS = 6,
    VEXA_PTP_LNK_SPD_100G_RS = 7,
    VEXA_PTP_LNK_SPD_COUNT = 8,
};
constexpr uint32_t VEXA_PTP_FEC_RS = 2;

struct vexa_ptp_speed_consts {
    uint64_t tx_par_clk, rx_par_clk, tx_pcs_clk, rx_pcs_clk;
    uint64_t tx_desk_par_clk, rx_desk_par_clk, tx_desk_pcs_clk, rx_desk_pcs_clk;
    uint64_t tx_fixed_delay, pmd_adj_divisor, rx_fixed_delay;
};
extern const vexa_ptp_speed_consts VEXA_PTP_SPEED_CONSTS[VEXA_PTP_LNK_SPD_COUNT];
constexpr uint32_t VEXA_PTP_CLK_FREQ_COUNT = 6;
// The clock frequency F (Hz) of a reference clock index; 0 for an index beyond the table.
uint64_t vexa_ptp_clock_freq(uint8_t clk_freq);

// ---- Set-up and register access ----------------------------------------------------------------
void vexa_ptp_pick_phy_model(vexa_hw* hw);
// The sideband destination and address of a model 2 port / quad register; -1 out of range.
int vexa_ptp_port_msg_addr(vexa_hw* hw, uint8_t port, uint16_t reg, uint8_t* dest, uint32_t* addr);
int vexa_ptp_quad_msg_addr(vexa_hw* hw, uint8_t quad, uint16_t reg, uint8_t* dest, uint32_t* addr);
int vexa_ptp_read_port_reg(vexa_hw* hw, uint8_t port, uint16_t reg, uint32_t* value, bool lock);
int vexa_ptp_write_port_reg(vexa_hw* hw, uint8_t port, uint16_t reg, uint32_t value, bool lock);
int vexa_ptp_write_port_reg_locked(vexa_hw* hw, uint8_t port, uint16_t reg, uint32_t value);
int vexa_ptp_read_port_reg64(vexa_hw* hw, uint8_t port, uint16_t low_reg, uint64_t* value);
int vexa_ptp_write_port_reg64(vexa_hw* hw, uint8_t port, uint16_t low_reg, uint64_t value);
int vexa_ptp_write_port_reg40(vexa_hw* hw, uint8_t port, uint16_t low_reg, uint64_t value);
int vexa_ptp_read_quad_reg(vexa_hw* hw, uint8_t quad, uint16_t reg, uint32_t* value);
int vexa_ptp_write_quad_reg(vexa_hw* hw, uint8_t quad, uint16_t reg, uint32_t value);
int vexa_ptp_read_phy_reg_direct(vexa_hw* hw, uint32_t addr, uint32_t* value);
int vexa_ptp_write_phy_reg_direct(vexa_hw* hw, uint32_t addr, uint32_t value, bool lock);
// True for a port below the port count whose bit the enabled-port bitmap sets.
bool vexa_ptp_port_enabled(const vexa_hw* hw, uint8_t port);

// ---- Timer commands, time and frequency --------------------------------------------------------
void vexa_ptp_write_src_cmd(vexa_hw* hw, uint32_t cmd);
void vexa_ptp_run_tmr_cmd(vexa_hw* hw);
void vexa_ptp_clear_tmr_cmd(vexa_hw* hw);
int vexa_ptp_issue_tmr_cmd(vexa_hw* hw, uint32_t cmd, bool lock);
int vexa_ptp_cmd_one_port(vexa_hw* hw, uint8_t port, uint32_t cmd, bool lock);
int vexa_ptp_set_time(vexa_hw* hw, uint64_t time, bool write_source);
int vexa_ptp_set_incval(vexa_hw* hw, uint64_t incval, bool write_source);
int vexa_ptp_set_incval_locked(vexa_hw* hw, uint64_t incval);
int vexa_ptp_shift_time(vexa_hw* hw, int32_t adjustment, bool lock);
int vexa_ptp_shift_time_at(vexa_hw* hw, uint64_t target, int32_t adjustment);
int vexa_ptp_start_phc(vexa_hw* hw);
// The source increment value now, and the source time by a read-time command (nanoseconds
// 63:0; the shadow registers keep the captured value and its fraction).
uint64_t vexa_ptp_read_src_incval(vexa_hw* hw);
int vexa_ptp_read_time(vexa_hw* hw, uint64_t* time_ns);
bool vexa_ptp_lock(vexa_hw* hw);
void vexa_ptp_unlock(vexa_hw* hw);

// ---- Model 2 ports -----------------------------------------------------------------------------
int vexa_ptp_read_link_speed(vexa_hw* hw, uint8_t port, int32_t* speed, uint32_t* fec_mode);
int vexa_ptp_set_tx_mem_cfg(vexa_hw* hw, uint8_t port);
int vexa_ptp_set_quad_ts_intr(vexa_hw* hw, uint8_t quad, bool enable, uint8_t threshold);
int vexa_ptp_bring_up_port(vexa_hw* hw, uint8_t port, bool bypass);
int vexa_ptp_bring_down_port(vexa_hw* hw, uint8_t port, bool soft_reset);
int vexa_ptp_calibrate_tx_offset(vexa_hw* hw, uint8_t port);
int vexa_ptp_calibrate_rx_offset(vexa_hw* hw, uint8_t port);
int vexa_ptp_clear_offset_ready(vexa_hw* hw);
int vexa_ptp_read_captures_model2(vexa_hw* hw, uint8_t port, uint64_t* tx_time, uint64_t* rx_time);
int vexa_ptp_read_incval_model2(vexa_hw* hw, uint8_t port, uint64_t* incval);

// ---- Timestamps --------------------------------------------------------------------------------
// Model 1 and 3: `block` is the logical port; model 2: the quad.
int vexa_ptp_get_tstamp(vexa_hw* hw, uint8_t block, uint8_t index, uint64_t* tstamp);
int vexa_ptp_drop_tstamp(vexa_hw* hw, uint8_t block, uint8_t index);
void vexa_ptp_reset_tstamps(vexa_hw* hw);
int vexa_ptp_tx_tstamp_ready(vexa_hw* hw, uint8_t quad, uint64_t* bitmap);
// The 64-bit nanosecond time of a 40-bit PHY timestamp (nanoseconds 31:0 in bits 39:8),
// taken as the nearest to a time read from the source timer shortly before or after.
uint64_t vexa_ptp_extend_tstamp(uint64_t phc_time_ns, uint64_t tstamp40);
