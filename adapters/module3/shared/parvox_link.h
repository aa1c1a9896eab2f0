// The generic link services of the 10-gigabit family: flow-control advertisement and
// negotiation (one table decides the mode), pause thresholds and timers, the MAC's link
// state and speed, and the bring-up of a multispeed optical module.
#pragma once

#include <cstdint>

#include "parvox_type.h"

// The pause bits of one advertisement: where the symmetric and asymmetric bits sit.
struct parvox_pause_bits {
    uint32_t symmetric;
    uint32_t asymmetric;
};

// The mode negotiated from the pause bits each side advertises (requested mode 3 turns a
// symmetric match into full pause).
uint32_t parvox_pause_resolution(bool local_sym, bool local_asm, bool partner_sym, bool partner_asm,
                                 uint32_t requested_mode);

int parvox_setup_fc_generic(parvox_hw* hw);
int parvox_fc_enable_generic(parvox_hw* hw);
void parvox_fc_autoneg(parvox_hw* hw);
int parvox_negotiate_fc(parvox_hw* hw, uint32_t local, uint32_t partner, uint32_t local_sym, uint32_t local_asm,
                        uint32_t partner_sym, uint32_t partner_asm);
int parvox_fc_autoneg_fiber(parvox_hw* hw);
int parvox_fc_autoneg_backplane(parvox_hw* hw);
int parvox_fc_autoneg_copper(parvox_hw* hw);
bool parvox_device_supports_autoneg_fc(parvox_hw* hw);

int parvox_check_mac_link_generic(parvox_hw* hw, uint32_t* speed, bool* link_up, bool wait);
// The speed code of a LINKS value on this MAC type and device.
uint32_t parvox_links_speed(const parvox_hw* hw, uint32_t links);
int parvox_setup_mac_link_multispeed_fiber(parvox_hw* hw, uint32_t speed, bool wait);
void parvox_set_soft_rate_select_speed(parvox_hw* hw, uint32_t speed);
