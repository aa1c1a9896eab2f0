// The table of fault knobs and the check of a knob's value.
#include "host/fault_knobs.h"

#include "host/host.h"

namespace hostsim {

namespace {

// Holds the one list of fault knobs a host or a function accepts, and checks names and values
// against it. checkedFaultValue is the gate: it looks the name up with findFaultKnob, parses the
// text and returns the number, or throws HostError with a message built from the same table.
// faultKnobs lists the knobs of one place and supplies the names for that message. The table is
// constant and nothing here stores a knob's setting, so the functions share no changing state and
// can be called in any order.
constexpr int64_t kU16 = 0xFFFF;
// The 16-bit and 32-bit ceilings, 65535 and 4294967295. They are held as signed 64-bit numbers
// because the parsed value is signed too: the range test then compares like with like, and a
// 32-bit mask with its top bit set, such as 0x80000000, stays the positive number 2147483648.
constexpr int64_t kU32 = 0xFFFFFFFFll;
// The ceiling of the knobs described as "counted" and of the flash step counts. One thousand
// million is below 2147483647, so an accepted count also fits a signed 32-bit integer.
constexpr int64_t kCountMax = 1000000000ll;

// Each row gives the name, the place, the meaning and the largest value; the smallest is 0 for
// every knob. A new row is accepted, listed and range-checked without other changes here. The
// meaning is shown to the user in brackets when a value is refused, so it should read well there.
// The maximum is a ceiling on the whole number, not a mask or a list: where a meaning names a
// narrower set, as "16 or 29" for phy_debug_port, this check still lets 17 through. Packed knobs
// take one number: API version 1.15.2 is 0x10F02, or 69378.
const FaultKnob kFaultKnobs[] = {
    {"esxcli_fail", KnobPlace::Host, "flag", 1},
    {"nic_updown_fail", KnobPlace::Host, "counted", kCountMax},
    {"vmkload_mod_fail", KnobPlace::Host, "flag", 1},
    {"parsesb_fail", KnobPlace::Host, "flag", 1},
    {"fail_callback", KnobPlace::Host, "a callback id", kU32},
    {"tool_fail_callback", KnobPlace::Host, "a callback id", kU32},
    {"tool_connect_fail", KnobPlace::Host, "counted", kCountMax},

    {"register_fail", KnobPlace::Function, "flag", 1},
    // A 40-gigabit register whose bits reg_stuck_ones read 1 (model/selk/selk_stuck_bits.h).
    {"reg_stuck_offset", KnobPlace::Function, "a register offset", kU32},
    {"reg_stuck_ones", KnobPlace::Function, "the bits that stick at 1", kU32},
    {"commit_same_bank", KnobPlace::Function, "flag", 1},
    // The function's wire port (wire/wire_knobs.h), set as wire.KNOB or fault.wire.KNOB.
    {"wire.drop_every", KnobPlace::Function, "N: every N-th frame is lost (1: all)", kU32},
    {"wire.corrupt_every", KnobPlace::Function, "N: every N-th frame has byte wire.corrupt_byte inverted", kU32},
    {"wire.corrupt_byte", KnobPlace::Function, "the byte offset wire.corrupt_every inverts", kU16},
    {"wire.bad_fcs_every", KnobPlace::Function, "N: every N-th frame goes with a wrong FCS (1: all)", kU32},
    {"wire.link_down", KnobPlace::Function, "flag", 1},
    {"wire.link_flap_ms", KnobPlace::Function, "milliseconds up, then as many down", kU32},
    {"wire.delay_us", KnobPlace::Function, "microseconds of the host's clock", kU32},
    {"wire.open_at_m", KnobPlace::Function, "metres along the cable (0: none)", kU16},
    {"wire.short_at_m", KnobPlace::Function, "metres along the cable (0: none)", kU16},
    {"wire.loopback_plug", KnobPlace::Function, "flag", 1},
    // The cable record (wire/cable_record.h), set whole as wire.cable TEXT.
    {"wire.cable_length", KnobPlace::Function, "the cable's length in metres", 1000},
    {"wire.cable_pairs", KnobPlace::Function, "the pairs the cable carries (0: 4)", 4},
    {"wire.cable_pair0", KnobPlace::Function, "pair 0's fault, kind << 16 | metres", 0x4FFFF},
    {"wire.cable_pair1", KnobPlace::Function, "pair 1's fault, kind << 16 | metres", 0x4FFFF},
    {"wire.cable_pair2", KnobPlace::Function, "pair 2's fault, kind << 16 | metres", 0x4FFFF},
    {"wire.cable_pair3", KnobPlace::Function, "pair 3's fault, kind << 16 | metres", 0x4FFFF},
    {"nvm_busy", KnobPlace::Function, "counted", kCountMax},
    {"nvm_errno", KnobPlace::Function, "an error number", 4095},
    {"fail_callback", KnobPlace::Function, "a callback id", kU32},
    {"fw_busy", KnobPlace::Function, "counted", kCountMax},
    {"fw_fail_opcode", KnobPlace::Function, "an opcode", kU16},
    {"fw_fail_retval", KnobPlace::Function, "a return value", kU16},
    {"fw_not_ready", KnobPlace::Function, "flag", 1},
    {"fw_recovery", KnobPlace::Function, "a mode code", 0xFF},
    {"fw_no_answer", KnobPlace::Function, "flag", 1},
    {"fw_critical", KnobPlace::Function, "flag", 1},
    {"tools_owner", KnobPlace::Function, "another agent's marker (10-gigabit: its stamp's age in seconds)", kU32},
    {"nvm_lock_held", KnobPlace::Function, "milliseconds", kU32},
    {"caps_count", KnobPlace::Function, "a capability count", kU32},
    {"netlist_auth", KnobPlace::Function, "flag", 1},
    {"no_unified_update", KnobPlace::Function, "flag", 1},
    {"csr_disabled", KnobPlace::Function, "flag", 1},
    {"sideband_locked", KnobPlace::Function, "flag", 1},
    {"blank_flash", KnobPlace::Function, "1 blank, 2 also globally blank", 2},
    {"netlist_phy_part", KnobPlace::Function, "a part number", 0xFF},
    {"netlist_phy_index", KnobPlace::Function, "a node index", 0xFF},
    {"netlist_id_eeprom", KnobPlace::Function, "a part number", 0xFF},
    {"netlist_gpio_expander", KnobPlace::Function, "flag", 1},
    {"netlist_clock_unit", KnobPlace::Function, "a part number", 0xFF},
    // The clock unit (model/vexa/vexa_clock_unit.h).
    {"clock_unit_phase_offset", KnobPlace::Function, "a 48-bit two's-complement phase offset", 0xFFFFFFFFFFFFll},
    // The 100-gigabit transmit scheduler tree (model/vexa/vexa_scheduler.h).
    {"sched_max_children", KnobPlace::Function, "the maximum child count of every layer", 0xFFFF},
    // Its rate limits on the data path (model/vexa/vexa_tx_shaper.h).
    {"sched_limits_ignored", KnobPlace::Function, "flag (frames leave whatever the rate limits say)", 1},
    // The PTP timers and the firmware's debug dump (model/vexa/vexa_ptp_timer.h,
    // vexa_debug_dump.h).
    {"ptp_drift_ppb", KnobPlace::Function, "parts per billion the reference clock runs fast", 1000000},
    {"dump_next_cluster_absent", KnobPlace::Function, "flag", 1},
    {"gnss_fitted", KnobPlace::Function, "flag: the GPIO expander reports a GNSS receiver", 1},
    // The identification EEPROM and its write-protect pin (model/vexa/vexa_id_eeprom.h).
    {"id_eeprom_write_fail_at", KnobPlace::Function, "the byte write that fails (N-th from now)", kU32},
    {"id_eeprom_no_wp_pin", KnobPlace::Function, "flag", 1},
    {"id_eeprom_programmed", KnobPlace::Function, "flag, when the EEPROM is first made", 1},
    // The external PHY's NVM that the firmware programs (model/vexa/vexa_topology_device.h).
    {"topology_program_fail", KnobPlace::Function, "flag", 1},
    // External PHYs behind the adapter (model/vexa/vexa_external_phy.h, model/rask_phy.h).
    {"rask_sbus_stuck", KnobPlace::Function, "flag", 1},
    {"rask_serdes_version", KnobPlace::Function, "SerDes version << 16 | build", kU32},
    {"rask_sbus_version", KnobPlace::Function, "SBus version << 16 | build", kU32},
    // The Rask PHY's uploads (model/rask_phy.h) and the register-window PHY (model/selk/selk_window_phy.h).
    {"sbus_crc_fail", KnobPlace::Function, "flag", 1},
    {"qrln_busy_reads", KnobPlace::Function, "reads of the Qrln RAM's go register that stay busy", kU32},
    {"window_phy_check_fail", KnobPlace::Function, "flag", 1},
    {"phy_reset_stuck", KnobPlace::Function, "flag", 1},
    // The Rask PHY's EEPROM behind its I2C/MDIO bridge (model/rask_eeprom.h).
    {"rask_eeprom_absent", KnobPlace::Function, "flag", 1},
    {"rask_eeprom_unknown", KnobPlace::Function, "flag", 1},
    {"rask_eeprom_stuck", KnobPlace::Function, "flag", 1},
    {"rask_eeprom_fail_at", KnobPlace::Function, "the bridge operation that fails (N-th from now)", kU32},
    {"phy2f_fail_command", KnobPlace::Function, "a helper command of the PHY of part 0x2F", 0xFFFF},
    {"phy2f_no_start", KnobPlace::Function, "flag", 1},
    {"phy2f_max_buffer", KnobPlace::Function, "words", 0xFFFF},
    // The PHY of part 0x32 and the flash behind its NVR interface (model/phy_nvr_flash.h).
    {"phy_flash_jedec", KnobPlace::Function, "the flash's JEDEC answer, maker << 16 | type << 8 | capacity", 0xFFFFFF},
    {"phy_flash_odd_pages", KnobPlace::Function, "flag, when the flash is first made", 1},
    {"phy_nvr_busy_reads", KnobPlace::Function, "control-register reads that show an operation running", kU32},
    {"phy_nvr_stuck", KnobPlace::Function, "flag", 1},
    {"phy_flash_busy_reads", KnobPlace::Function, "status reads that show a program or erase running", kU32},
    {"phy_flash_erase_error", KnobPlace::Function, "flag", 1},
    {"phy_flash_latch_stuck", KnobPlace::Function, "flag", 1},
    {"topology_image_part", KnobPlace::Function, "a part number", 0xFF},
    {"topology_image_flags", KnobPlace::Function, "bit 0 loading, 1 programming, 2 versioning", 7},
    {"altram_mac", KnobPlace::Function,
     "a MAC address; bit 48: without the valid bit (the 100-gigabit model: any value but 0)", 0x1FFFFFFFFFFFFll},
    {"dpll_lock", KnobPlace::Function, "a lock state", 2},
    {"rda_error", KnobPlace::Function, "counted", kCountMax},
    {"nvm_update_pending", KnobPlace::Function, "flag", 1},
    {"api_version", KnobPlace::Function, "an admin API version, major << 16 | minor << 8 | patch", 0xFFFFFF},
    {"flash_mib", KnobPlace::Function, "the flash chip's size in MiB (100-gigabit 8 or 16; 40-gigabit 2, 4 or 8)", 16},
    {"blank_modules", KnobPlace::Function, "module bits 0x4000 NVM, 0x80 Option ROM, 0x2000 netlist", 0xFFFF},
    {"nvm_ro_word", KnobPlace::Function, "a shadow-RAM word the firmware refuses to change", kU16},
    {"nvm_erase_fail_at", KnobPlace::Function, "the erase that fails (N-th from now)", kU32},
    {"nvm_write_fail_at", KnobPlace::Function, "the update that fails (N-th from now)", kU32},
    {"srev_in_fuses", KnobPlace::Function, "flag", 1},
    {"spi_busy", KnobPlace::Function, "counted", kCountMax},
    {"spi_error", KnobPlace::Function, "counted", kCountMax},
    {"spi_size_mismatch", KnobPlace::Function, "counted", kCountMax},
    // The 10-gigabit adapter (model/parvox/parvox_model.h).
    {"swfw_fw_held", KnobPlace::Function, "SW/FW sync bits firmware holds (0x10, 0x20-0x100, 0x2000, 0x4000)", 0x61F0},
    {"smbi_stuck", KnobPlace::Function, "counted", kCountMax},
    {"regsmp_stuck", KnobPlace::Function, "counted", kCountMax},
    {"eerd_stuck", KnobPlace::Function, "counted", kCountMax},
    {"eeprom_absent", KnobPlace::Function, "flag", 1},
    {"eeprom_words", KnobPlace::Function, "EEPROM words when first made, a power of two from 64", 0x8000},
    {"eeprom_addr_bits", KnobPlace::Function, "8 or 16 address bits", 16},
    {"eeprom_page_words", KnobPlace::Function, "the EEPROM's page in words, a power of two", 128},
    // The busy time of a gigabit SPI or Microwire EEPROM program (0: the part's 5 or 3 ms).
    {"eeprom_write_cycle_us", KnobPlace::Function, "microseconds", 5000},
    {"bar_unmappable", KnobPlace::Function, "flag", 1},
    // Another driver holds the function's memory BAR for itself (the OS layer's exclusive-BAR question).
    {"memory_bar_exclusive", KnobPlace::Function, "flag", 1},
    {"bypass_no_effect", KnobPlace::Function, "flag", 1},
    {"hi_disabled", KnobPlace::Function, "flag", 1},
    {"hi_no_status", KnobPlace::Function, "flag", 1},
    {"hi_status", KnobPlace::Function, "a host-interface status byte", 0xFF},
    {"apply_fail", KnobPlace::Function, "flag", 1},
    {"fw_counter_stuck", KnobPlace::Function, "flag", 1},
    {"update_behaviour", KnobPlace::Function, "the firmware's update behaviour byte (3: any security revision)", 0xFF},
    {"token_busy", KnobPlace::Function, "counted", kCountMax},
    {"debug_mode", KnobPlace::Function, "flag", 1},
    {"retimer_eeprom_bad", KnobPlace::Function, "flag", 1},
    {"fabric_restart_stuck", KnobPlace::Function, "flag", 1},
    // The 10-gigabit self-test registers and sensors (model/parvox/parvox_register_bits.h).
    {"reg_stuck_bit", KnobPlace::Function, "a register offset << 8 | the bit every host write leaves 0", 0x1FFFFFF},
    {"autoload_spoiled", KnobPlace::Function, "flag", 1},
    {"fan_failed", KnobPlace::Function, "flag", 1},
    // The 10-gigabit FIFO memory (model/parvox/parvox_fifo_memory.h).
    {"fifo_data_lines_shorted", KnobPlace::Function, "two data lines a << 8 | b wired together", 0x1F1F},
    {"fifo_ecc_error", KnobPlace::Function, "a FIFO dword index + 1 with bad check bits", kU32},
    {"packet_buffer_window_stuck", KnobPlace::Function, "flag", 1},
    // The 10-gigabit checksum offloads (model/parvox/parvox_offloads.h).
    {"tx_offload_ignored", KnobPlace::Function, "flag", 1},
    {"rx_checksum_unchecked", KnobPlace::Function, "flag", 1},
    // The 10-gigabit LinkSec engine (model/parvox/parvox_linksec.h).
    {"linksec_key_ignored", KnobPlace::Function, "flag", 1},
    // The 10-gigabit TCP segmentation (model/parvox/parvox_segmentation.h).
    {"tx_segmentation_ignored", KnobPlace::Function, "flag", 1},
    // The 10-gigabit IPsec tables (model/parvox/parvox_ipsec.h).
    {"ipsec_index_stuck", KnobPlace::Function, "flag", 1},
    // The gigabit and 10-gigabit IPsec engines on the wire (wire/ipsec_frame.h).
    {"ipsec_wrong_key", KnobPlace::Function, "flag (IPsec frames leave protected with another key)", 1},
    // The 10-gigabit interrupt causes (model/parvox/parvox_interrupts.h; msi_none below).
    {"interrupt_cause_dead", KnobPlace::Function, "an interrupt cause bit + 1 that EICS never sets", 32},
    // The Tqk/Vqh end-of-manufacturing fuse (model/parvox/parvox_firmware_update.cpp).
    {"fuse_eom_open", KnobPlace::Function, "flag", 1},
    // The 10-gigabit firmware of Tqk and Vqh (model/parvox/parvox_aci_device.h, parvox_firmware.h).
    {"fw_api", KnobPlace::Function, "an API version, major << 16 | minor << 8 | patch", 0xFFFFFF},
    {"tools_disabled", KnobPlace::Function, "flag", 1},
    {"aci_disabled", KnobPlace::Function, "flag", 1},
    {"aci_busy", KnobPlace::Function, "counted", kCountMax},
    {"aci_no_answer", KnobPlace::Function, "flag", 1},
    {"nvm_denied", KnobPlace::Function, "flag", 1},
    {"caps_fail", KnobPlace::Function, "flag", 1},
    {"flash_in_bar", KnobPlace::Function, "flag", 1},
    {"phy_id", KnobPlace::Function, "a PHY identifier", kU32},
    {"phy_addr", KnobPlace::Function, "an MDIO address", 31},
    {"phy_absent", KnobPlace::Function, "flag", 1},
    {"mdio_stuck", KnobPlace::Function, "counted", kCountMax},
    {"reset_stuck", KnobPlace::Function, "counted", kCountMax},
    {"flash_update_stuck", KnobPlace::Function, "flag", 1},
    {"flash_busy", KnobPlace::Function, "flag", 1},
    {"primary_pending", KnobPlace::Function, "1 primary disable pending, 2 also transactions pending", 2},
    {"i2c_no_ack", KnobPlace::Function, "counted", kCountMax},
    {"i2c_clock_held", KnobPlace::Function, "register reads the clock is held low", kU32},
    {"module", KnobPlace::Function, "a module kind (1 none .. 9 unknown)", 9},
    {"link", KnobPlace::Function, "1 down, or a speed flag (0x2 .. 0x800)", 0x800},
    {"hicr_restart_polls", KnobPlace::Function, "status polls before the firmware is valid again", kU32},
    {"hicr_firmware_stuck", KnobPlace::Function, "flag", 1},
    {"hicr_counter_absent", KnobPlace::Function, "flag", 1},
    {"power_loss_after", KnobPlace::Function, "a flash step count", kCountMax},
    {"flash_write_fail_after", KnobPlace::Function, "a flash step count", kCountMax},
    {"update_reset_level", KnobPlace::Function, "1 power-on, 2 PCIe, 4 EMP reset, 3 invalid", 4},
    {"component_answer", KnobPlace::Function, "response << 8 | code", kU16},
    {"activation_no_empr", KnobPlace::Function, "flag", 1},
    // The simulated Tqk/Vqh firmware's capability and answer knobs (model/parvox/parvox_firmware.h).
    {"reset_restrict", KnobPlace::Function, "the number of capability 0x0077", kU32},
    {"srev_disabled", KnobPlace::Function, "flag", 1},
    {"netlist_signed", KnobPlace::Function, "flag", 1},
    {"orom_recovery_update", KnobPlace::Function, "the number of capability 0x0090", kU32},
    {"sanitize_status", KnobPlace::Function, "the byte 0x070C answers", 0xFF},
    {"fw_lockdown", KnobPlace::Function, "1 lockdown supported, 2 supported and locked down", 2},
    {"dpll_upgrade_ms", KnobPlace::Function, "ms the DPLL firmware loads after the next EMP reset", kU32},
    {"update_no_completion", KnobPlace::Function, "flag", 1},
    {"module_cages", KnobPlace::Function, "byte i = the part number of cage i", 0x7FFFFFFFFFFFFFFFll},
    {"tx_sched_compat_absent", KnobPlace::Function, "flag", 1},
    {"nvm_config_write_fail_id", KnobPlace::Function, "a feature id", kU16},
    // The 100-gigabit firmware's packet-processing package (model/vexa/vexa_ddp_firmware.h).
    {"ddp_require_signature", KnobPlace::Function, "flag", 1},
    {"tx_topology_5_layers", KnobPlace::Function, "flag", 1},
    {"reset_running_reads", KnobPlace::Function, "counted", kCountMax},
    // The Tqk firmware's diagnostic services (model/parvox/parvox_firmware_diag.h).
    {"fwlog_busy", KnobPlace::Function, "counted", kCountMax},
    {"dump_stuck", KnobPlace::Function, "flag", 1},
    {"cgu_absent", KnobPlace::Function, "flag", 1},
    {"gnss_absent", KnobPlace::Function, "1 receiver not fitted, 2 not in the topology", 2},
    {"gnss_silent", KnobPlace::Function, "flag", 1},
    // The gigabit model (model/vosk/vosk_model.h); it also reads the 10-gigabit model's
    // smbi_stuck, eerd_stuck, eeprom_words, eeprom_addr_bits, eeprom_page_words, phy_id,
    // phy_addr, phy_absent, mdio_stuck and reset_stuck, and spi_busy.
    {"eecd_grant_never", KnobPlace::Function, "flag", 1},
    {"swesmbi_refused", KnobPlace::Function, "flag", 1},
    {"eerd_echo_wrong", KnobPlace::Function, "counted", kCountMax},
    {"eeprom_write_fail_at", KnobPlace::Function, "the EEPROM program that fails (N-th from now)", kU32},
    {"mdic_error", KnobPlace::Function, "counted", kCountMax},
    {"phy_extra_addr", KnobPlace::Function, "a second MDIO address", 31},
    {"phy_debug_port", KnobPlace::Function, "16 or 29", 29},
    // The dual-medium PHY's strapped mode and its fibre medium (model/vosk/vosk_phy.h).
    {"phy_medium_mode", KnobPlace::Function, "the mode field, 0 to 7", 7},
    {"phy_fibre", KnobPlace::Function, "flag", 1},
    {"status_all_ones", KnobPlace::Function, "flag", 1},
    {"phy_reset_blocked", KnobPlace::Function, "flag", 1},
    {"sfp_module", KnobPlace::Function, "flag", 1},
    {"flash_update_busy", KnobPlace::Function, "counted", kCountMax},
    {"flash_update_never", KnobPlace::Function, "flag", 1},
    {"flash_unprotected", KnobPlace::Function, "flag (gqk, gql: EECD bit 25 set)", 1},
    {"flash_nvm_invalid", KnobPlace::Function, "flag (gqk, gql: EECD bit 8 clear)", 1},
    {"fw_sync_mask", KnobPlace::Function, "SW_FW_SYNC resource bits 15..0 the firmware takes", 0xFFFF},
    {"fw_sync_ms", KnobPlace::Function, "milliseconds the firmware holds them (0: for ever)", kU32},
    {"extcnf_refused", KnobPlace::Function, "flag", 1},
    {"link_mode", KnobPlace::Function, "CTRL_EXT link mode + 1 (1 copper .. 4 SerDes)", 4},
    {"sfp_identifier", KnobPlace::Function, "the module's byte 0", 0xFF},
    {"sfp_compliance", KnobPlace::Function, "the module's byte 6", 0xFF},
    {"i2c_clock_stretch", KnobPlace::Function, "reads of 0x102C the clock stays low after a rise", kU32},
    {"mdio_all_ones", KnobPlace::Function, "flag (gqd's management pins)", 1},
    {"pf_driver_silent", KnobPlace::Function, "flag (a virtual function: its PF's driver never answers)", 1},
    // The gigabit model's interrupts (model/vosk/vosk_interrupts.h).
    {"msi_none", KnobPlace::Function, "flag (no MSI message is sent)", 1},
    {"msi_enable_stuck", KnobPlace::Function, "flag (the MSI enable bit takes no write)", 1},
    // The gigabit model's register bits (model/vosk/vosk_register_masks.h).
    {"stuck_register", KnobPlace::Function, "the offset of a register with stuck bits (0: none)", 0x1FFFC},
    {"stuck_bits", KnobPlace::Function, "the bits that stay 0 (0: bit 0)", kU32},
    {"circuit_breaker_absent", KnobPlace::Function, "flag (gqm: 0x5B84 bit 3 reads clear)", 1},
    // The gigabit model's clock (model/vosk/vosk_device_clock.h).
    {"ptp_no_timestamp", KnobPlace::Function, "flag (no transmit timestamp is latched)", 1},
    {"vf_request_refused", KnobPlace::Function, "flag (a virtual function: set-MAC requests are refused)", 1},
    // The gigabit chipset-hub LAN (model/vosk/vosk_chipset_flash.h).
    {"hub_descriptor_invalid", KnobPlace::Function, "flag", 1},
    {"hub_cycle_error", KnobPlace::Function, "counted", kCountMax},
    {"hub_cycle_hang", KnobPlace::Function, "flag", 1},
    {"hub_cut_at", KnobPlace::Function, "the flash program or erase cycle that loses power (N-th from now)", kU32},
    {"hub_erase_block", KnobPlace::Function, "erase block: 1 256 B, 2 4 KB, 3 8 KB, 4 64 KB", 4},
    {"hub_flregion", KnobPlace::Function, "what FLREGION reads (0: the LAN region)", kU32},
    {"hub_banks", KnobPlace::Function, "banks at first power-on: 1 both invalid, 2 both valid", 2},
    {"hub_swflag_held", KnobPlace::Function, "flag", 1},
    {"hub_eecd_bank_unknown", KnobPlace::Function, "flag", 1},
    {"hub_fw_invalid", KnobPlace::Function, "flag", 1},
    {"hub_phy_inaccessible", KnobPlace::Function, "flag", 1},
    // The gigabit shadow-RAM parts (model/vosk/vosk_flash_nvm.h, vosk_gqag_phy.h).
    {"flash_commit_never", KnobPlace::Function, "flag", 1},
    {"flash_commit_slow", KnobPlace::Function, "flag", 1},
    {"fw_invalid", KnobPlace::Function, "flag", 1},
    {"fw_auth_bad", KnobPlace::Function, "flag", 1},
    {"fw_auth_late", KnobPlace::Function, "flag", 1},
    {"flsw_reject", KnobPlace::Function, "flag", 1},
    {"flsw_never_ready", KnobPlace::Function, "flag", 1},
    {"flash_sw_writes_blocked", KnobPlace::Function, "flag", 1},
    {"otp_protected", KnobPlace::Function, "flag", 1},
    {"pll_unconfigured", KnobPlace::Function, "counted", kCountMax},
    // The flash and PHY parts the family models embed (model/serial_nor_chip.h, flsw_registers.h,
    // parallel_flash_chip.h, phy_i2c_eeprom_model.h), read by the model that hosts the part.
    {"nor_busy_reads", KnobPlace::Function, "status reads that still answer busy after each program or erase", kU32},
    {"nor_program_fail_at", KnobPlace::Function, "the page or word program that never ends (N-th from now)", kU32},
    {"nor_erase_fail", KnobPlace::Function, "flag", 1},
    {"nor_protect_at_power_on", KnobPlace::Function, "status bits at power-on: block protect 0x3C, protect 0x80", 0xBC},
    {"flsw_cycle_error", KnobPlace::Function, "flag", 1},
    {"parallel_toggle_stuck", KnobPlace::Function, "flag", 1},
    {"parallel_never_verifies", KnobPlace::Function, "the flash offset + 1 of a byte that never programs", kU32},
    {"parallel_flash_id", KnobPlace::Function, "the parallel flash's id (maker << 8 | device) when the model is made",
     0xFFFF},
    {"gqu_parallel_flash", KnobPlace::Function, "flag: a gqu board carries a parallel flash (when the model is made)",
     1},
    {"window_writes_ignored", KnobPlace::Function, "flag: the flash window drops programs", 1},
    {"eeprom_phy_absent", KnobPlace::Function, "flag", 1},
    {"eeprom_phy_busy", KnobPlace::Function, "flag", 1},
    {"eeprom_phy_reload_fail", KnobPlace::Function, "flag", 1},
    {"eeprom_phy_reload_hang", KnobPlace::Function, "flag", 1},
    // A PCI Express bridge's slot (host/pci_slots.h).
    {"slot_power_stuck", KnobPlace::Function, "flag", 1},
    {"slot_no_power_controller", KnobPlace::Function, "flag", 1},
    {"slot_no_power_indicator", KnobPlace::Function, "flag", 1},
    // The gigabit model's host interface (model/vosk/vosk_host_interface.h).
    {"mng_mode", KnobPlace::Function, "FWSM mode bits 3..1 at power-on", 7},
    {"mng_cookie_status", KnobPlace::Function, "the DHCP cookie's status byte", 0xFF},
    {"mng_vlan", KnobPlace::Function, "the DHCP cookie's VLAN id", 0xFFF},
    {"mng_cookie_bad", KnobPlace::Function, "flag", 1},
    {"hi_absent", KnobPlace::Function, "flag", 1},
    {"fw_patch_never_done", KnobPlace::Function, "flag", 1},
    // The gigabit model's NVM write steps (model/vosk/vosk_model.h).
    {"write_step_real_ms", KnobPlace::Function, "milliseconds of the real clock per write step", 1000},
    {"fw_patch_ignored", KnobPlace::Function, "flag", 1},
    {"hi_no_firmware", KnobPlace::Function, "flag", 1},
    {"hi_never_done", KnobPlace::Function, "flag", 1},
    // The gigabit model's wire (model/vosk/vosk_link.h).
    {"partner_absent", KnobPlace::Function, "flag", 1},
    {"partner_speeds", KnobPlace::Function, "ability bits 0x01 10 half .. 0x20 1000 full", 0x3F},
    {"partner_pause", KnobPlace::Function, "0 both, 1 none, 2 symmetric, 3 asymmetric", 3},
    {"partner_forced", KnobPlace::Function, "the one ability bit the partner is forced to", 0x3F},
    {"cable_metres", KnobPlace::Function, "metres", 1000},
    {"tdr_noise", KnobPlace::Function, "the pulse-capture TDR's sample noise, at most +/- N", 127},
    {"cable_two_pairs", KnobPlace::Function, "flag", 1},
    {"cable_polarity_reversed", KnobPlace::Function, "flag", 1},
    {"autoneg_ms", KnobPlace::Function, "milliseconds", kU32},
    {"fibre_no_signal", KnobPlace::Function, "flag", 1},
    {"serdes_no_sync", KnobPlace::Function, "flag", 1},
    {"serdes_invalid_codes", KnobPlace::Function, "flag", 1},
    {"phy_reset_never", KnobPlace::Function, "flag", 1},
    {"phy_gain_out_of_range", KnobPlace::Function, "flag", 1},
    // The 40-gigabit model (model/selk/selk_model.h, selk_firmware.h).
    // Its external PHYs and their buses (model/selk/selk_mdio.h, selk_i2c.h).
    {"phy_flash_port", KnobPlace::Function, "the PHY port whose PHY carries the flash", 3},
    {"phy_id_nvm_port", KnobPlace::Function, "the I2C port of the identification NVM (1 or 3; other: none)", 7},
    {"module_identifier", KnobPlace::Function, "the plugged module's identifier byte", 0xFF},
    {"phy_type_code", KnobPlace::Function, "the link information's PHY type", 0xFF},
    {"i2c_error", KnobPlace::Function, "flag", 1},
    {"i2c_not_ready", KnobPlace::Function, "flag", 1},
    {"i2c_nack", KnobPlace::Function, "flag", 1},
    {"i2c_xsum_reject", KnobPlace::Function, "counted", kCountMax},
    {"phy_eeprom_write_fail_at", KnobPlace::Function, "the EEPROM PHY's byte write since power-up that never ends",
     kU32},
    {"sideband_error", KnobPlace::Function, "flag", 1},
    {"mac_link_down", KnobPlace::Function, "flag", 1},
    // Its data path (model/selk/selk_data_path.h).
    {"queue_disable_stuck", KnobPlace::Function, "flag", 1},
    // Its transmit checksum insertion (model/selk/selk_tx_offloads.h, which the 100-gigabit
    // data path uses too) takes tx_offload_ignored as the 10-gigabit model's.
    // The management controller on its port (model/selk/selk_management_frames.h).
    {"mng_frame_every", KnobPlace::Function, "N: a controller's frame reaches the host with every N-th frame sent", kU32},
    // Its receive queue steering (model/selk/selk_rx_steering.h).
    {"mac_filter_queue_ignored", KnobPlace::Function, "flag (every frame lands on receive queue 0)", 1},
    // Its tunnelled frames (model/selk/selk_tunnels.h).
    {"tunnel_context_ignored", KnobPlace::Function, "flag (a tunnelled frame leaves without its checksums made)", 1},
    {"cloud_filter_ignored", KnobPlace::Function, "flag (no cloud filter steers a tunnelled frame)", 1},
    // Its wake-up filters (model/selk/selk_wake_up.h).
    {"wake_up_none", KnobPlace::Function, "flag (no frame latches a wake-up cause)", 1},
    // Its receive checks (model/selk/selk_rx_checks.h), and the 100-gigabit model's
    // (model/vexa/vexa_rx_checks.h).
    {"rx_checksum_blind", KnobPlace::Function, "flag (no received frame gets a checksum error bit)", 1},
    // Its interrupts (model/selk/selk_interrupts.h; msi_none as the gigabit model's); the
    // gigabit model's MSI-X vectors take the two MSI-X knobs too (model/vosk/vosk_msix.h).
    {"msix_none", KnobPlace::Function, "flag (no MSI-X message is sent)", 1},
    {"msix_dead_vector", KnobPlace::Function, "an MSI-X vector + 1 that never fires", 64},
    // The 100-gigabit model's interrupt 0 and status registers (model/vexa/vexa_interrupts.h,
    // vexa_status_registers.h; msi_none as the gigabit model's, reg_stuck_* as the 40-gigabit's).
    {"int_stray_cause", KnobPlace::Function, "bits that latch in PFINT_ICR0 with each firing", kU32},
    {"int_control_stuck", KnobPlace::Function, "flag (PFINT_DYN_CTL0 keeps what was written)", 1},
    {"reg_stuck_zeros", KnobPlace::Function, "the bits that stick at 0", kU32},
    {"reg_unreadable_offset", KnobPlace::Function, "a register offset that reads 0xDEADBEEF", kU32},
    // Its firmware's echo command (model/selk/selk_firmware.h).
    {"echo_fail_at", KnobPlace::Function, "N: the N-th echo command fails", kU32},
    // Its auto-load modules (model/selk/selk_autoload.h).
    {"autoload_wrong_values", KnobPlace::Function, "N: the first N values of a module load inverted", kU32},
    // Its Rask PHY's temperature alarm (model/selk/selk_mdio.h).
    {"phy_alarm_none", KnobPlace::Function, "flag (no measurement raises the alarm)", 1},
    {"phy_alarm_stuck", KnobPlace::Function, "flag (a read does not clear the alarm)", 1},
    // Its VLAN filtering and port VLAN (model/selk/selk_vlan_filter.h); the 100-gigabit model's
    // VLAN filter and tag stripping read the first too (model/vexa/vexa_rx_vlan.h).
    {"vlan_filter_blind", KnobPlace::Function, "flag (tagged frames are taken whatever their VLAN)", 1},
    {"port_vlan_ignored", KnobPlace::Function, "flag (the port VLAN is never inserted)", 1},
    {"vlan_strip_blind", KnobPlace::Function, "flag (every VLAN tag stays in the received frame, also one the VSI would strip)", 1},
    // Its transmit backpressure (model/selk/selk_tx_backpressure.h).
    {"tx_backpressure_none", KnobPlace::Function, "flag (a burst never latches the indication)", 1},
    {"tx_backpressure_stuck", KnobPlace::Function, "flag (the state stays active after a burst)", 1},
    // Its protocol engine (model/selk/selk_pe_engine.h).
    {"pe_cqp_fail", KnobPlace::Function, "counted", kCountMax},
    {"pe_cqp_down", KnobPlace::Function, "flag", 1},
    {"pe_disabled", KnobPlace::Function, "flag", 1},
    // Its protocol engine's data path (model/selk/selk_pe_data.h).
    {"pe_data_corrupt", KnobPlace::Function, "counted", kCountMax},
    {"pe_cqe_drop", KnobPlace::Function, "counted", kCountMax},
    // Its protocol engine's PF/VF mailbox (model/selk/selk_pe_mailbox.h).
    {"pe_mbx_drop", KnobPlace::Function, "counted", kCountMax},
    {"pe_mbx_spoil", KnobPlace::Function, "counted", kCountMax},
    // Its virtual functions (model/selk/selk_virtual_functions.h).
    {"vf_switch_blind", KnobPlace::Function, "flag (the VFs' filters steer no frame)", 1},
    {"fw_version", KnobPlace::Function, "a firmware version, major << 16 | minor", kU32},
    {"aq_critical", KnobPlace::Function, "counted", kCountMax},
    {"caps_need_more", KnobPlace::Function, "extra capability elements", 2000},
    {"npar", KnobPlace::Function, "flag", 1},
    {"vantz_mode", KnobPlace::Function, "a Vantz mode", kU32},
    {"qalloc_invalid", KnobPlace::Function, "flag", 1},
    {"bar_unmapped", KnobPlace::Function, "flag", 1},
    {"csr_window_dead", KnobPlace::Function, "flag", 1},
    {"uld_late", KnobPlace::Function, "ms the firmware-ready bits come after a reset", kU32},
    {"bd_busy", KnobPlace::Function, "counted", kCountMax},
    {"bd_write_busy_ms", KnobPlace::Function, "milliseconds", kU32},
    {"bd_commit_busy_ms", KnobPlace::Function, "ms the driver reads busy after a module write's last piece", kU32},
    {"completion_mismatch", KnobPlace::Function, "counted", kCountMax},
    {"flash_bar_exposed", KnobPlace::Function, "flag", 1},
    {"tfw_running", KnobPlace::Function, "flag: a transition firmware runs", 1},
    {"nvm_layout", KnobPlace::Function, "1: a MAC type 0x50003 chip made from now on is flat", 1},
    {"nvm_hold_ms", KnobPlace::Function, "milliseconds", kU32},
    {"oem_post_update", KnobPlace::Function, "1 success, 2 or more a return code", kU16},
    {"emp_image_damaged", KnobPlace::Function, "a new non-zero value spoils the running EMP image (2: its header too)",
     kU32},
    {"feature_write_fail", KnobPlace::Function, "counted", kCountMax},
    {"checksum_commit_fail", KnobPlace::Function, "counted", kCountMax},
    {"srev_check_disabled", KnobPlace::Function, "flag", 1},
    // The gigabit model's thermal alarms, PHY power-down, packet buffer and QRP firmware
    // (model/vosk/vosk_thermal.h, vosk_model.h, vosk_packet_buffer.h, vosk_qrp.h).
    {"thermal_celsius", KnobPlace::Function, "degrees Celsius the sensor measures", 0x1FF},
    {"thermal_alarms_dead", KnobPlace::Function, "flag", 1},
    // The EEE low-power idle (model/vosk/vosk_eee.h).
    {"eee_lpi_never", KnobPlace::Function, "flag", 1},
    {"phy_power_down_ignored", KnobPlace::Function, "flag", 1},
    {"packet_buffer_stuck_bits", KnobPlace::Function, "a mask of packet-buffer data bits that read 0", kU32},
    {"qrp_absent", KnobPlace::Function, "flag", 1},
    {"qrp_bist_result", KnobPlace::Function, "the self test's result (0: the pass value)", kU16},
    {"qrp_bist_silent", KnobPlace::Function, "flag", 1},
    {"qrp_clock_stopped", KnobPlace::Function, "flag", 1},
    {"qrp_reset_loop", KnobPlace::Function, "flag", 1},
    // The gigabit model's VLAN filter table and tag stripping (model/vosk/vosk_vlan_filter.h).
    {"no_vlan_filter", KnobPlace::Function, "flag", 1},
    {"no_vlan_strip", KnobPlace::Function, "flag", 1},
    // The gigabit model's receive-address filter (model/vosk/vosk_address_filter.h).
    {"no_address_filter", KnobPlace::Function, "flag", 1},
    // The gigabit model's offloads, RSS and wake-up filters (model/vosk/vosk_offload_faults.h).
    {"no_tx_checksum", KnobPlace::Function, "flag (no transmit checksum insertion)", 1},
    {"no_rx_checksum", KnobPlace::Function, "flag (no receive checksum status)", 1},
    {"bad_rss_hash", KnobPlace::Function, "flag (a wrong RSS hash)", 1},
    {"no_wake_up", KnobPlace::Function, "flag (no wake-up cause latched)", 1},
    // The gigabit model's IPsec receive table (model/vosk/vosk_security.h).
    {"ipsec_sa_busy", KnobPlace::Function, "flag (the receive SA table stays busy)", 1},
    // The gigabit model's PF/VF mailbox (model/vosk/vosk_mailbox.h).
    {"mailbox_writes_lost", KnobPlace::Function, "flag (the PF's message-buffer writes are lost)", 1},
    // The gigabit QAV scheduler and DMA coalescing (model/vosk/vosk_transmit_scheduler.h).
    {"qav_bandwidth_percent", KnobPlace::Function, "N: the SR shaper sends at N% of its idle slope", 1000},
    {"qav_bandwidth_ignored", KnobPlace::Function, "flag (SR queues are not shaped: frames leave at line rate)", 1},
    {"qav_round_robin", KnobPlace::Function, "flag (ready queues take turns, no strict priority)", 1},
    {"qav_launch_time_ignored", KnobPlace::Function, "flag (launch times are not waited for)", 1},
    {"dmac_inactive", KnobPlace::Function, "flag (coalescing never engages; 0x3F1C stays)", 1},
    // The 10-gigabit cable tests (model/parvox/parvox_cable.h).
    {"tdr_stuck", KnobPlace::Function, "flag (the measurement never ends)", 1},
    // The later 10-gigabit copper PHYs' cable test (model/parvox/parvox_copper_tdr.h).
    {"tdr_untested", KnobPlace::Function, "pair mask (pairs the PHY could not test)", 0xF},
    {"phy_loopback_ignored", KnobPlace::Function, "flag (the 0x1589 PHY takes its loopback bits but turns no frame)", 1},
    // The external serial PHY of TQF_x, TQF_a and the 40-gigabit boards (model/serial_phy_registers.h).
    {"serial_phy", KnobPlace::Function, "0 none, 1 at 0xB0, 2 at 0xBE", 2},
    // The tqb serial receiver's noise measurement (model/parvox/parvox_serial_snr.h).
    {"serial_snr", KnobPlace::Function, "the lane's signal-to-noise ratio in tenths of a dB (0: 22.0 dB)", 600},
    {"serial_snr_no_signal", KnobPlace::Function, "flag", 1},
};

// Only worded for the unknown-knob message. Whatever is not Host is called "function", so a
// further KnobPlace value would need its own word here.
const char* placeName(KnobPlace place) { return place == KnobPlace::Host ? "host" : "function"; }

}  // namespace

// Collects the knobs of one place in table order, which is also the order in which an error
// message names them. The caller owns the vector but not the knobs: the pointers lead into the
// constant table, stay valid until the program ends and must not be deleted. None of them is null.
// The vector is built anew by each call, so a caller that needs it often may keep it.
std::vector<const FaultKnob*> faultKnobs(KnobPlace place) {
    std::vector<const FaultKnob*> out;
    // The loop variable has to be a reference. With a copy, the address taken below would be that
    // of a local that is gone after each round, instead of that of the table row.
    for (const FaultKnob& k : kFaultKnobs) {
        // The place is part of a knob's identity. fail_callback has a row for the host and another
        // for a function, and each list gets just its own.
        if (k.place == place) {
            out.push_back(&k);
        }
    }
    return out;
}

// Finds the row for a name at one place, or answers null, which the caller must test before using
// it. The name is the bare one of the table: "nvm_busy" is found for a function, "fault.nvm_busy"
// is not, so a caller has to take the "fault." prefix off first. The "wire." prefix, however,
// belongs to the name, and "drop_every" alone finds nothing. The search walks the table from the
// top, which suits checking a setting but would be slow work for each register access or frame.
const FaultKnob* findFaultKnob(KnobPlace place, const std::string& name) {
    for (const FaultKnob& k : kFaultKnobs) {
        // Both parts must agree. "nvm_busy" asked for the host gives null although a function has
        // that knob, and "fail_callback" gives a different row for each place. The name is a
        // std::string, so the comparison is by content, whole and with regard to case: "NVM_BUSY"
        // does not match. If two rows of one place ever had the same name, the upper one would win
        // and the lower one's maximum would go unused.
        if (k.place == place && name == k.name) {
            // This points at the table row itself, so it outlives the call, and two lookups of the
            // same knob give the same pointer.
            return &k;
        }
    }
    // An unknown name is no error at this level. A caller can use the null to try something else,
    // while checkedFaultValue turns it into an exception.
    return nullptr;
}

// Turns the text given for a knob into its number. The result is between 0 and the knob's maximum,
// both included, so a caller needs no range test of its own. An unknown name, text that is not
// wholly a number and a number out of range all throw HostError, and nothing has been changed by
// then, since the function only reads the table. For api_version, "0x10F02" and "69378" give the
// same result.
int64_t checkedFaultValue(KnobPlace place, const std::string& name, const std::string& value) {
    const FaultKnob* knob = findFaultKnob(place, name);
    // The name is settled before the value is looked at: without a row there is no maximum to test
    // against, and the code below reads the knob without another null test. A wrong name with a
    // wrong value is therefore reported as a wrong name.
    if (knob == nullptr) {
        std::string known;
        // Only the knobs of the place asked for are offered, so somebody who sets a function's
        // knob on the host is not shown names that would be refused there again. The list is built
        // just on this failing path.
        for (const FaultKnob* k : faultKnobs(place)) {
            // The separator goes in front of every name but the first, so the list has no comma at
            // its end. For the host it begins "esxcli_fail, nic_updown_fail, vmkload_mod_fail".
            known += (known.empty() ? "" : ", ") + std::string(k->name);
        }
        // The message names the place, because the same word may well be known at the other one.
        // "nvm_busy" set on the host reads: unknown host fault knob "nvm_busy" (known:
        // esxcli_fail, and so on).
        throw HostError("unknown " + std::string(placeName(place)) + " fault knob \"" + name + "\" (known: " + known +
                        ")");
    }
    // Decimal or 0x-prefixed hexadecimal, nothing else.
    size_t used = 0;
    // Starts below the permitted range, so that text which is never parsed, or whose parsing
    // throws, fails the n < 0 test further down. Starting at 0 would leave only the length
    // comparison to refuse it, and that comparison holds for empty text, where both sides are 0.
    long long n = -1;
    // stoll reports bad text by throwing its own exception types. They are caught here so that a
    // caller sees HostError alone, with the knob's name and range in it.
    try {
        // The first character is tested because stoll is more lenient than a knob should be: it
        // takes a sign and skips leading blanks, and counts them as used. "+5" and " 5" would come
        // out as 5 with the full length used, and "-0" as 0, and all three would pass the test
        // below. The empty test has to come first, before value[0] is compared. When the guard
        // refuses, n stays -1 and used stays 0.
        if (!value.empty() && value[0] != '-' && value[0] != '+' && value[0] != ' ') {
            // The base is chosen from the prefix and not left to stoll. With base 0 a leading zero
            // would mean octal and "010" would become 8; here it is 10. rfind with position 0 can
            // match only at the start, so it is a test for the prefix. In base 16 stoll takes the
            // "0x" itself and counts it in used: "0x10" gives 16 with 4 characters used.
            // Hexadecimal digits without the prefix are read as decimal, so "1F" stops after one
            // character and is refused below.
            n = std::stoll(value, &used, value.rfind("0x", 0) == 0 || value.rfind("0X", 0) == 0 ? 16 : 10);
        }
    } catch (const std::exception&) {
        // Reached for text without a leading digit, such as "abc", and for numbers beyond 64
        // signed bits. No assignment to n has taken place then, so it is still -1 and the value is
        // refused below like any other. This matters for module_cages, whose maximum is the
        // largest signed 64-bit number: no parsed number can exceed it, so 0x8000000000000000 is
        // turned away here and not by the comparison with the maximum.
        used = 0;
    }
    // One test gathers every way to be wrong. used must reach the end of the text, because stoll
    // stops without complaint at the first character it cannot use: "12ms" gives 12 with 2 of 4
    // characters used, and "0x" alone gives 0 with 1 of 2. n is negative when nothing was parsed.
    // The maximum itself is permitted: nvm_errno takes 4095 and refuses 4096.
    if (value.empty() || used != value.size() || n < 0 || n > knob->maximum) {
        // The refused text is quoted as it was given, and the maximum is printed in decimal even
        // if the value came in hexadecimal. For esxcli_fail set to 2 the message reads:
        // fault.esxcli_fail takes a whole number from 0 to 1 (flag), not "2". The "fault." is put
        // in front because the name arrives without it; a wire knob becomes fault.wire.drop_every.
        throw HostError("fault." + name + " takes a whole number from 0 to " + std::to_string(knob->maximum) + " (" +
                        knob->meaning + "), not \"" + value + "\"");
    }
    // From here on n lies between 0 and the knob's maximum, so the conversion to the 64-bit return
    // type loses nothing. Zero passes for every knob, also for those whose meaning starts counting
    // at 1. Knobs that hold an index plus one rely on that gap: interrupt_cause_dead takes 6 for
    // cause bit 5 and 32 for bit 31, and 0 stands for no bit.
    return n;
}

}  // namespace hostsim
