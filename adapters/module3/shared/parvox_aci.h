// The admin command interface of the Tqk and Vqh generations: descriptor helpers, the
// transport over the mailbox registers with its retry rule, the send entry that every
// command uses, the firmware event fetch and the descriptor debug print.
#pragma once

#include <cstdint>

#include "parvox_type.h"

// ---- Descriptor flags -----------------------------------------------------------------------------
constexpr uint16_t PARVOX_ACI_FLAG_DD = 0x0001;
constexpr uint16_t PARVOX_ACI_FLAG_CMP = 0x0002;
constexpr uint16_t PARVOX_ACI_FLAG_LB = 0x0200;   // padded buffer above 512 bytes
constexpr uint16_t PARVOX_ACI_FLAG_RD = 0x0400;   // the buffer carries data to the firmware
constexpr uint16_t PARVOX_ACI_FLAG_BUF = 0x1000;  // a buffer is attached
constexpr uint16_t PARVOX_ACI_FLAG_SI = 0x2000;   // set by the initialiser

constexpr uint16_t PARVOX_ACI_MAX_BUFFER = 4096;
constexpr uint16_t PARVOX_ACI_LARGE_BUFFER = 512;
constexpr uint32_t PARVOX_ACI_SYNC_POLLS = 100000;   // 1 ms apart
constexpr uint32_t PARVOX_ACI_ASYNC_POLLS = 150000;  // 1 ms apart
constexpr uint32_t PARVOX_ACI_RETRIES = 3;           // retried opcodes, 10 ms apart
constexpr uint32_t PARVOX_ACI_RETRY_DELAY_MS = 10;
constexpr uint32_t PARVOX_ACI_SEND_ATTEMPTS = 10;  // the send entry, 100 ms apart while busy
constexpr uint32_t PARVOX_ACI_SEND_DELAY_MS = 100;

// Firmware return values the code relies on.
constexpr uint32_t PARVOX_ACI_RC_EBUSY = 12;
constexpr uint32_t PARVOX_ACI_RC_EINVAL = 14;  // also: a read beyond the end of the flash

// ---- Opcodes ------------------------------------------------------------------------------------
enum parvox_aci_opcode : uint16_t {
    PARVOX_ACI_OPC_GET_VER = 0x0001,
    PARVOX_ACI_OPC_DRIVER_VER = 0x0002,
    PARVOX_ACI_OPC_SET_PF_CONTEXT = 0x0004,
    PARVOX_ACI_OPC_REQ_RES = 0x0008,
    PARVOX_ACI_OPC_RELEASE_RES = 0x0009,
    PARVOX_ACI_OPC_LIST_FUNC_CAPS = 0x000A,
    PARVOX_ACI_OPC_LIST_DEV_CAPS = 0x000B,
    PARVOX_ACI_OPC_DISABLE_RXEN = 0x000C,
    PARVOX_ACI_OPC_GET_FW_EVENT = 0x0014,
    PARVOX_ACI_OPC_GET_PHY_CAPS = 0x0600,
    PARVOX_ACI_OPC_SET_PHY_CFG = 0x0601,
    PARVOX_ACI_OPC_0605 = 0x0605,
    PARVOX_ACI_OPC_GET_LINK_INFO = 0x0607,
    PARVOX_ACI_OPC_SET_EVENT_MASK = 0x0613,
    PARVOX_ACI_OPC_SET_PHY_LOOPBACK = 0x0619,
    PARVOX_ACI_OPC_PHY_DEBUG = 0x0622,
    PARVOX_ACI_OPC_GET_PHY_INTERFACE_STATUS = 0x0623,
    PARVOX_ACI_OPC_START_CABLE_TEST = 0x0624,
    PARVOX_ACI_OPC_GET_CABLE_TEST_RESULT = 0x0625,
    PARVOX_ACI_OPC_SET_PHY_REC_CLK_OUT = 0x0630,
    PARVOX_ACI_OPC_GET_PHY_REC_CLK_OUT = 0x0631,
    PARVOX_ACI_OPC_0634 = 0x0634,
    PARVOX_ACI_OPC_0635 = 0x0635,
    PARVOX_ACI_OPC_GET_LINK_TOPO = 0x06E0,
    PARVOX_ACI_OPC_06E1 = 0x06E1,
    PARVOX_ACI_OPC_READ_I2C = 0x06E2,
    PARVOX_ACI_OPC_WRITE_I2C = 0x06E3,
    PARVOX_ACI_OPC_READ_MDIO = 0x06E4,
    PARVOX_ACI_OPC_WRITE_MDIO = 0x06E5,
    PARVOX_ACI_OPC_SET_PORT_ID_LED = 0x06E9,
    PARVOX_ACI_OPC_06EC = 0x06EC,
    PARVOX_ACI_OPC_06ED = 0x06ED,
    PARVOX_ACI_OPC_SFF_EEPROM = 0x06EE,
    PARVOX_ACI_OPC_06F2 = 0x06F2,
    PARVOX_ACI_OPC_06F3 = 0x06F3,
    PARVOX_ACI_OPC_NVM_READ = 0x0701,
    PARVOX_ACI_OPC_NVM_ERASE = 0x0702,
    PARVOX_ACI_OPC_NVM_WRITE = 0x0703,
    PARVOX_ACI_OPC_NVM_CFG_READ = 0x0704,
    PARVOX_ACI_OPC_NVM_CFG_WRITE = 0x0705,
    PARVOX_ACI_OPC_NVM_CHECKSUM = 0x0706,
    PARVOX_ACI_OPC_NVM_WRITE_ACTIVATE = 0x0707,
    PARVOX_ACI_OPC_NVM_SR_DUMP = 0x0708,
    PARVOX_ACI_OPC_NVM_UPDATE_EMPR = 0x0709,
    PARVOX_ACI_OPC_NVM_PKG_DATA = 0x070A,
    PARVOX_ACI_OPC_NVM_PASS_COMP_TBL = 0x070B,
    PARVOX_ACI_OPC_NVM_SANITIZE = 0x070C,
    PARVOX_ACI_OPC_WRITE_ALT_RAM = 0x0900,
    PARVOX_ACI_OPC_READ_ALT_RAM = 0x0902,
    PARVOX_ACI_OPC_SIDEBAND = 0x0C00,
    PARVOX_ACI_OPC_FWLOG_GET = 0xFF32,
};

// ---- Descriptor fields by byte offset ---------------------------------------------------------------
void parvox_desc_set8(parvox_aci_desc* desc, uint32_t byte, uint8_t value);
void parvox_desc_set16(parvox_aci_desc* desc, uint32_t byte, uint16_t value);
void parvox_desc_set32(parvox_aci_desc* desc, uint32_t byte, uint32_t value);
uint8_t parvox_desc_get8(const parvox_aci_desc* desc, uint32_t byte);
uint16_t parvox_desc_get16(const parvox_aci_desc* desc, uint32_t byte);
uint32_t parvox_desc_get32(const parvox_aci_desc* desc, uint32_t byte);
// Word i (0 to 7) of the descriptor as the mailbox carries it.
uint32_t parvox_desc_word(const parvox_aci_desc* desc, uint32_t index);
void parvox_desc_set_word(parvox_aci_desc* desc, uint32_t index, uint32_t value);

// ---- Transport ---------------------------------------------------------------------------------------
// Zeroes the descriptor, stores the opcode and sets flag 0x2000.
void parvox_aci_init_desc(parvox_aci_desc* desc, uint16_t opcode);
// One command and its answer, without lock or retry.
int parvox_aci_send_cmd_execute(parvox_hw* hw, parvox_aci_desc* desc, void* buffer, uint16_t buffer_size);
// True when the adapter no longer answers: its mailbox control register reads all ones, as
// every register of a function gone from the bus does (the register cannot hold that value:
// its upper bits are reserved). A command to such an adapter ends at once, and nothing
// waits on an answer from it.
bool parvox_aci_adapter_gone(parvox_hw* hw);
// The same under the lock, with three attempts 10 ms apart for the retried opcodes.
int parvox_aci_send_cmd_sc(parvox_hw* hw, parvox_aci_desc* desc, void* buffer, uint16_t buffer_size);
bool parvox_should_retry_aci_send_cmd_execute(uint16_t opcode);
// The send entry of every command: the tools sender when `aci.use_tools` is 1, else
// `parvox_aci_send_cmd_sc`; up to ten attempts 100 ms apart while the firmware is busy.
int parvox_aci_send_cmd(parvox_hw* hw, parvox_aci_desc* desc, void* buffer, uint16_t buffer_size);

bool parvox_aci_check_event_pending(parvox_hw* hw);
int parvox_aci_get_event(parvox_hw* hw, parvox_aci_event* event, bool* pending);

void parvox_aci_debug(parvox_hw* hw, const parvox_aci_desc* desc, const void* buffer, uint16_t buffer_length);
void parvox_aci_debug_array(parvox_hw* hw, uint32_t group_size, const uint8_t* buffer, uint32_t length);

void parvox_init_aci_lock(parvox_aci_lock* lock);
void parvox_destroy_aci_lock(parvox_aci_lock* lock);
void parvox_acquire_aci_lock(parvox_aci_lock* lock);
void parvox_release_aci_lock(parvox_aci_lock* lock);
