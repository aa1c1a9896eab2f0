// The generic MAC operations of the 10-gigabit family: bring-up and stop, PCIe primary
// disable and the pending-transaction clean-up, counters, LEDs, bus and port identity,
// relaxed ordering, receive enable, security receive path, packet buffers, thermal sensors,
// manageability checks and the bypass controller; and the generic table initialiser.
#pragma once

#include <cstdint>

#include "parvox_type.h"

// PCI configuration offsets.
constexpr uint32_t PARVOX_PCI_DEVICE_STATUS = 0xAA;
constexpr uint16_t PARVOX_PCI_TRANSACTION_PENDING = 0x20;
constexpr uint32_t PARVOX_PCI_DEVICE_CONTROL_2 = 0xC8;
constexpr uint16_t PARVOX_PCI_COMPLETION_TIMEOUT_MASK = 0xF;
constexpr uint32_t PARVOX_PCI_LINK_STATUS = 0xB2;
constexpr uint32_t PARVOX_PCI_LINK_STATUS_TQK = 0x82;  // MAC types 12 and 14
constexpr uint32_t PARVOX_PCI_MSIX_CONTROL_TQA = 0x62;
constexpr uint32_t PARVOX_PCI_MSIX_CONTROL = 0x72;
constexpr uint32_t PARVOX_PCI_MSIX_CONTROL_TQK = 0xB2;
constexpr uint16_t PARVOX_MSIX_TABLE_SIZE_MASK = 0x7FF;
constexpr uint16_t PARVOX_MSIX_VECTORS_TQA = 19;
constexpr uint16_t PARVOX_MSIX_VECTORS = 64;

// Polling limits.
constexpr uint32_t PARVOX_PRIMARY_DISABLE_POLLS = 801;  // 100 us apart
constexpr uint32_t PARVOX_SEC_RX_POLLS = 4000;          // 10 us apart
constexpr uint32_t PARVOX_PENDING_POLLS_DEFAULT = 880;

// Bypass controller.
constexpr uint32_t PARVOX_BYPASS_CMD_MASK = 0xC0000000;  // command bits 30-31
constexpr uint32_t PARVOX_BYPASS_WRITE_EN = 0x20000000;
constexpr uint32_t PARVOX_BYPASS_SET_RETRIES = 6;

int parvox_init_ops_generic(parvox_hw* hw);

int parvox_init_hw_generic(parvox_hw* hw);
int parvox_start_hw_generic(parvox_hw* hw);
void parvox_start_hw_gen2(parvox_hw* hw);
int parvox_clear_hw_cntrs_generic(parvox_hw* hw);
int parvox_stop_adapter_generic(parvox_hw* hw);
int parvox_disable_pcie_primary(parvox_hw* hw);
uint32_t parvox_pcie_timeout_poll(parvox_hw* hw);
// The pending-transaction polls of a PCIe device control 2 word (its completion time-out range).
uint32_t parvox_pcie_pending_polls(uint16_t device_control_2);
void parvox_clear_tx_pending(parvox_hw* hw);

int parvox_led_on_generic(parvox_hw* hw, uint32_t index);
int parvox_led_off_generic(parvox_hw* hw, uint32_t index);
int parvox_blink_led_start_generic(parvox_hw* hw, uint32_t index);
int parvox_blink_led_stop_generic(parvox_hw* hw, uint32_t index);
int parvox_init_led_link_activity_generic(parvox_hw* hw);
int parvox_read_autoc_generic(parvox_hw* hw, bool* locked, uint32_t* value);
int parvox_write_autoc_generic(parvox_hw* hw, uint32_t value, bool locked);

int parvox_get_bus_info_generic(parvox_hw* hw);
void parvox_set_pci_config_data_generic(parvox_hw* hw, uint16_t link_status);
void parvox_set_lan_id_multi_port_pcie(parvox_hw* hw);
uint16_t parvox_get_pcie_msix_count_generic(parvox_hw* hw);
// Where a MAC type has its MSI-X message control and how many vectors it takes; false: none.
bool parvox_msix_control_of(uint32_t mac_type, uint32_t* offset, uint16_t* limit);
void parvox_enable_relaxed_ordering_gen2(parvox_hw* hw);

int parvox_disable_sec_rx_path_generic(parvox_hw* hw);
int parvox_enable_sec_rx_path_generic(parvox_hw* hw);
void parvox_disable_rx_generic(parvox_hw* hw);
void parvox_enable_rx_generic(parvox_hw* hw);
int parvox_enable_rx_dma_generic(parvox_hw* hw, uint32_t rxctrl);

int parvox_get_device_caps_generic(parvox_hw* hw, uint16_t* caps);
int parvox_get_fcoe_boot_status_generic(parvox_hw* hw, uint16_t* status);
void parvox_setup_rx_packet_buffers(parvox_hw* hw, uint32_t buffers, uint32_t headroom_kb, int strategy);
void parvox_get_rx_priority_tc_map(parvox_hw* hw, uint8_t* map);
int parvox_get_thermal_sensor_data_generic(parvox_hw* hw);
int parvox_init_thermal_sensor_thresh_generic(parvox_hw* hw);

bool parvox_mng_present(parvox_hw* hw);
bool parvox_mng_enabled(parvox_hw* hw);
bool parvox_is_fiber(parvox_hw* hw);

int parvox_bypass_rw_generic(parvox_hw* hw, uint32_t cmd, uint32_t* status);
bool parvox_bypass_valid_rd(uint32_t in, uint32_t out);
int parvox_bypass_set_generic(parvox_hw* hw, uint32_t cmd, uint32_t event, uint32_t action);
int parvox_bypass_rd_eep_generic(parvox_hw* hw, uint32_t address, uint8_t* value);
