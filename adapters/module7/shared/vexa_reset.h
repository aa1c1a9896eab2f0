// Resets, the hardware teardown, register set-up, queue-context clearing and the small
// device-classification tests.
#pragma once

#include <cstdint>

#include "vexa_registers.h"
#include "vexa_type.h"

// Declares the resets, register services and device tests, with the kinds vexa_trigger_reset
// accepts; the values are selectors and not trigger bits (VEXA_RESET_EMP is 3, its bit 0x4), and
// other values give VEXA_ERR_PARAM.
enum vexa_reset_kind : uint32_t {
    VEXA_RESET_CORE = 1,
    VEXA_RESET_GLOBAL = 2,
    VEXA_RESET_EMP = 3,
    VEXA_RESET_PF = 4,
};

// All of these bits must be set for a reset to count as done: a reading of 0x33A is not enough.
constexpr uint32_t VEXA_ULD_RESET_DONE = 0x33B;

int vexa_trigger_reset(vexa_hw* hw, uint32_t kind);
int vexa_wait_global_reset(vexa_hw* hw);
void vexa_teardown_hw(vexa_hw* hw);
void vexa_setup_hw_regs(vexa_hw* hw);
int vexa_clear_rxq_ctx(vexa_hw* hw, uint32_t queue);
int vexa_clear_txq_ctx_regs(vexa_hw* hw, uint32_t queue);
int vexa_clear_txcmpl_ctx_regs(vexa_hw* hw, uint32_t queue);

bool vexa_is_mac_type_2(const vexa_hw* hw);
bool vexa_is_mac_type_3(const vexa_hw* hw);
bool vexa_subdevice_match(const vexa_hw* hw);
bool vexa_is_device_group_a(const vexa_hw* hw);
bool vexa_is_device_group_b(const vexa_hw* hw);
bool vexa_is_device_group_c(const vexa_hw* hw);
void vexa_set_dummy_byte(vexa_hw* hw);
