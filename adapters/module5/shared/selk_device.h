// Device identification, shared-code set-up and reset routines of the 40-gigabit adapter:
// the MAC type decision, selk_init_shared_code, the PF reset with its global-reset poll, the
// clearing of interrupts and queues before a stop, the receive-control register access and
// the receive filter control.
#pragma once

#include <cstdint>

#include "selk_type.h"

constexpr uint32_t SELK_GLOBAL_RESET_POLL_MS = 100;
constexpr uint32_t SELK_GLOBAL_RESET_LONG_LIMIT = 160;  // polls when the delay field is 9 or more
constexpr uint32_t SELK_FW_READY_POLLS = 1000;
constexpr uint32_t SELK_FW_READY_POLL_MS = 10;
constexpr uint32_t SELK_PF_RESET_POLLS = 1000;
constexpr uint32_t SELK_SLOW_RESET_SETTLE_MS = 2000;

struct selk_filter_control_settings {
    uint32_t first_hash_size;      // 0-10
    uint32_t first_context_size;   // 0-9
    uint32_t second_hash_size;     // 0-5
    uint32_t second_context_size;  // 0-3
    uint32_t hash_table_size;      // 1 = 512 entries
    bool enable_first;             // bit 17
    bool enable_second;            // bit 18
    bool enable_third;             // bit 19
};

// Sets the MAC type from the device id when the vendor is the maker's (0), else -11.
selk_status selk_set_mac_type(selk_hw* hw);
selk_status selk_init_shared_code(selk_hw* hw);
selk_status selk_pf_reset(selk_hw* hw);
selk_status selk_poll_globr(selk_hw* hw, uint32_t retries);
void selk_clear_hw(selk_hw* hw);
uint32_t selk_read_rx_ctl(selk_hw* hw, uint32_t reg);
void selk_write_rx_ctl(selk_hw* hw, uint32_t reg, uint32_t value);
selk_status selk_validate_filter_settings(selk_hw* hw, const selk_filter_control_settings* settings);
selk_status selk_set_filter_control(selk_hw* hw, const selk_filter_control_settings* settings);

// Set-up routines without a caller in this system.
// Hardware configuration after NVM autoload: -1 when the autoload bits are missing.
selk_status selk_configure_hw(selk_hw* hw);
// Partitioned-port alternate RAM: writes the outer-VLAN priority words of every PF and, with
// Vantz mode on, resets the core and resumes the admin queue.
selk_status selk_init_mfp_altram(selk_hw* hw, uint32_t enable);
selk_status selk_configure_alternate_structure(selk_hw* hw, uint32_t pf_count);
selk_status selk_read_bw_from_alt_ram(selk_hw* hw, uint32_t* max_bw, uint32_t* min_bw, bool* max_valid,
                                      bool* min_valid);
// -10 for a multicast, broadcast or all-zero MAC address.
selk_status selk_validate_mac_addr(const uint8_t* mac);
// Enables (or pre-disables) one of the function's transmit queues.
void selk_pre_tx_queue_cfg(selk_hw* hw, uint32_t queue, bool enable);
