// The MAC operations of the Tqe generation that the embedded generations inherit: the
// driver-version report and the receive stop through the manageability firmware, malicious-
// driver detection, DMA coalescing, energy-efficient Ethernet, ethertype anti-spoofing and
// source-address pruning, and the LEDs driven through the external copper PHY (0x15AD, 0x15C8).
#pragma once

#include <cstdint>

#include "parvox_type.h"

// Driver version: a string of 1 to 39 bytes, else -32; -33 when the firmware refuses it.
int parvox_set_fw_drv_ver_tqe(parvox_hw* hw, uint8_t major, uint8_t minor, uint8_t build, uint8_t sub, uint16_t length,
                              const char* text);
// Stops the receive unit: through the firmware, or directly when the firmware does not answer.
void parvox_disable_rx_tqe(parvox_hw* hw);

void parvox_enable_mdd_Tqe(parvox_hw* hw);
void parvox_disable_mdd_Tqe(parvox_hw* hw);
// ORs the pools whose queues were flagged malicious into the 64-bit bitmap (two words).
void parvox_mdd_event_Tqe(parvox_hw* hw, uint32_t* vf_bitmap);
// Clears the malicious flags of the virtual function's queues (the flags clear on write).
void parvox_restore_mdd_vf_Tqe(parvox_hw* hw, uint32_t vf);

int parvox_dmac_config_tcs_Tqe(parvox_hw* hw);
int parvox_dmac_config_Tqe(parvox_hw* hw);
int parvox_dmac_update_tcs_Tqe(parvox_hw* hw);

int parvox_setup_eee_Tqe(parvox_hw* hw, bool on);

void parvox_set_ethertype_anti_spoofing_Tqe(parvox_hw* hw, bool on, uint32_t vf);
void parvox_set_source_address_pruning_Tqe(parvox_hw* hw, bool on, uint32_t pool);

// LED index 0-2 (else -5): bit 8 of the PHY's LED provisioning register, then the MAC's LED.
int parvox_led_on_t_Tqf(parvox_hw* hw, uint32_t index);
int parvox_led_off_t_Tqf(parvox_hw* hw, uint32_t index);
