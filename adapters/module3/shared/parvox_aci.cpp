// The admin command interface transport: one command through the mailbox registers, the
// retry of the opcodes the firmware may refuse while busy, the send entry with its busy
// retry, the firmware event fetch and the descriptor debug print.
#include "parvox_aci.h"

#include <cstdio>
#include <cstring>

#include "parvox_osdep.h"
#include "parvox_registers.h"

// ---- Descriptor fields ----------------------------------------------------------------------------
namespace {
uint8_t* _parvox_desc_bytes(parvox_aci_desc* desc) { return reinterpret_cast<uint8_t*>(desc); }
const uint8_t* _parvox_desc_bytes(const parvox_aci_desc* desc) { return reinterpret_cast<const uint8_t*>(desc); }
}  // namespace

void parvox_desc_set8(parvox_aci_desc* desc, uint32_t byte, uint8_t value) { _parvox_desc_bytes(desc)[byte] = value; }
void parvox_desc_set16(parvox_aci_desc* desc, uint32_t byte, uint16_t value) {
    uint8_t* bytes = _parvox_desc_bytes(desc) + byte;
    bytes[0] = (uint8_t)value;
    bytes[1] = (uint8_t)(value >> 8);
}
void parvox_desc_set32(parvox_aci_desc* desc, uint32_t byte, uint32_t value) {
    parvox_desc_set16(desc, byte, (uint16_t)value);
    parvox_desc_set16(desc, byte + 2, (uint16_t)(value >> 16));
}
uint8_t parvox_desc_get8(const parvox_aci_desc* desc, uint32_t byte) { return _parvox_desc_bytes(desc)[byte]; }
uint16_t parvox_desc_get16(const parvox_aci_desc* desc, uint32_t byte) {
    const uint8_t* bytes = _parvox_desc_bytes(desc) + byte;
    return (uint16_t)(bytes[0] | (bytes[1] << 8));
}
uint32_t parvox_desc_get32(const parvox_aci_desc* desc, uint32_t byte) {
    return parvox_desc_get16(desc, byte) | ((uint32_t)parvox_desc_get16(desc, byte + 2) << 16);
}
uint32_t parvox_desc_word(const parvox_aci_desc* desc, uint32_t index) {
    if (index == 0) {
        return desc->flags | ((uint32_t)desc->opcode << 16);
    }
    if (index == 1) {
        return desc->datalen | ((uint32_t)desc->retval << 16);
    }
    if (index == 2) {
        return desc->cookie_high;
    }
    if (index == 3) {
        return desc->cookie_low;
    }
    return parvox_desc_get32(desc, 4 * index);
}
void parvox_desc_set_word(parvox_aci_desc* desc, uint32_t index, uint32_t value) {
    if (index == 0) {
        desc->flags = (uint16_t)value;
        desc->opcode = (uint16_t)(value >> 16);
    } else if (index == 1) {
        desc->datalen = (uint16_t)value;
        desc->retval = (uint16_t)(value >> 16);
    } else if (index == 2) {
        desc->cookie_high = value;
    } else if (index == 3) {
        desc->cookie_low = value;
    } else {
        parvox_desc_set32(desc, 4 * index, value);
    }
}

void parvox_aci_init_desc(parvox_aci_desc* desc, uint16_t opcode) {
    memset(desc, 0, sizeof(*desc));
    desc->opcode = opcode;
    desc->flags = PARVOX_ACI_FLAG_SI;
}

// ---- Lock hooks (single-threaded programs: nothing to exclude) ----------------------------------------
void parvox_init_aci_lock(parvox_aci_lock*) {}
void parvox_destroy_aci_lock(parvox_aci_lock*) {}
void parvox_acquire_aci_lock(parvox_aci_lock*) {}
void parvox_release_aci_lock(parvox_aci_lock*) {}

// ---- One command --------------------------------------------------------------------------------------
namespace {

void _parvox_read_window(parvox_hw* hw, uint32_t base, parvox_aci_desc* desc) {
    for (uint32_t i = 0; i < PARVOX_ACI_DESC_WORDS; i++) {
        parvox_desc_set_word(desc, i, parvox_read_reg(hw, base + 4 * i));
    }
}

}  // namespace

bool parvox_aci_adapter_gone(parvox_hw* hw) { return parvox_read_reg(hw, PARVOX_ACI_HICR) == PARVOX_REGISTER_GONE; }

int parvox_aci_send_cmd_execute(parvox_hw* hw, parvox_aci_desc* desc, void* buffer, uint16_t buffer_size) {
    static const char* const kName = "parvox_aci_send_cmd_execute";
    parvox_trace_entry(kName);
    hw->aci.last_status = 0;

    uint32_t hicr = parvox_read_reg(hw, PARVOX_ACI_HICR);
    if (hicr == PARVOX_REGISTER_GONE) {
        // Not busy: nothing will ever answer, so the callers' busy retries must not start.
        parvox_debug("%s: the adapter does not answer (HICR reads all ones)\n", kName);
        return PARVOX_ERR_ACI_ERROR;
    }
    if ((hicr & PARVOX_ACI_HICR_ENABLED) == 0) {
        parvox_debug("%s: CSR mechanism is not enabled\n", kName);
        return PARVOX_ERR_ACI_DISABLED;
    }
    if ((hicr & PARVOX_ACI_HICR_BUSY) != 0) {
        parvox_debug("%s: CSR mechanism is busy\n", kName);
        hw->aci.last_status = PARVOX_ACI_RC_EBUSY;
        return PARVOX_ERR_ACI_BUSY;
    }
    const uint16_t opcode = desc->opcode;
    if (buffer_size > PARVOX_ACI_MAX_BUFFER) {
        parvox_debug("%s: buf_size is too big\n", kName);
        return PARVOX_ERR_PARAM;
    }

    uint8_t* work = nullptr;
    uint32_t padded = 0;
    if (buffer != nullptr) {
        desc->flags |= PARVOX_ACI_FLAG_BUF;
        if (buffer_size == 0) {
            parvox_debug("%s: Error: Invalid argument buf or buf_size\n", kName);
            return PARVOX_ERR_PARAM;
        }
        padded = (buffer_size + 3u) & ~3u;
        work = static_cast<uint8_t*>(parvox_alloc(padded));
        if (work == nullptr) {
            return PARVOX_ERR_OUT_OF_MEM;
        }
        memset(work, 0xFF, padded);
        memcpy(work, buffer, buffer_size);
        desc->datalen = buffer_size;
        if (padded > PARVOX_ACI_LARGE_BUFFER) {
            desc->flags |= PARVOX_ACI_FLAG_LB;
        }
        if ((desc->flags & PARVOX_ACI_FLAG_RD) != 0) {
            for (uint32_t i = 0; i < padded / 4; i++) {
                uint32_t word = 0;
                memcpy(&word, work + 4 * i, 4);
                parvox_write_reg(hw, PARVOX_ACI_BUFFER + 4 * i, word);
            }
        }
    } else if ((desc->flags & PARVOX_ACI_FLAG_BUF) != 0 && buffer_size != 0) {
        parvox_debug("%s: Error: Invalid argument buf or buf_size\n", kName);
        return PARVOX_ERR_PARAM;
    }

    parvox_aci_debug(hw, desc, work, buffer_size);
    for (uint32_t i = 0; i < PARVOX_ACI_DESC_WORDS; i++) {
        parvox_write_reg(hw, PARVOX_ACI_DESCRIPTOR + 4 * i, parvox_desc_word(desc, i));
    }
    hicr = parvox_read_reg(hw, PARVOX_ACI_HICR);
    hicr = (hicr & ~(PARVOX_ACI_HICR_SYNC | PARVOX_ACI_HICR_EVENT)) | PARVOX_ACI_HICR_BUSY;
    parvox_write_reg(hw, PARVOX_ACI_HICR, hicr);

    for (uint32_t poll = 0; poll < PARVOX_ACI_SYNC_POLLS; poll++) {
        hicr = parvox_read_reg(hw, PARVOX_ACI_HICR);
        if ((hicr & (PARVOX_ACI_HICR_BUSY | PARVOX_ACI_HICR_SYNC)) != PARVOX_ACI_HICR_BUSY) {
            break;
        }
        parvox_delay_ms(1);
    }
    if ((hicr & (PARVOX_ACI_HICR_BUSY | PARVOX_ACI_HICR_SYNC)) == (PARVOX_ACI_HICR_BUSY | PARVOX_ACI_HICR_SYNC)) {
        // Acknowledged; the command goes on and answers in the event window.
        for (uint32_t poll = 0; poll < PARVOX_ACI_ASYNC_POLLS; poll++) {
            hicr = parvox_read_reg(hw, PARVOX_ACI_HICR);
            if ((hicr & PARVOX_ACI_HICR_BUSY) == 0 || (hicr & PARVOX_ACI_HICR_EVENT) != 0) {
                break;
            }
            parvox_delay_ms(1);
        }
    }
    if ((hicr & PARVOX_ACI_HICR_SYNC) != 0) {
        _parvox_read_window(hw, PARVOX_ACI_DESCRIPTOR, desc);
        parvox_aci_debug(hw, desc, nullptr, 0);
    }
    if ((hicr & PARVOX_ACI_HICR_EVENT) != 0 && (hicr & PARVOX_ACI_HICR_BUSY) == 0) {
        _parvox_read_window(hw, PARVOX_ACI_EVENT_WINDOW, desc);
        parvox_aci_debug(hw, desc, nullptr, 0);
    }

    int status = PARVOX_SUCCESS;
    if ((hicr & PARVOX_ACI_HICR_BUSY) != 0) {
        parvox_debug("%s: Error: Admin Command 0x%X command timeout\n", kName, desc->opcode);
        status = PARVOX_ERR_ACI_TIMEOUT;
    } else if ((hicr & (PARVOX_ACI_HICR_SYNC | PARVOX_ACI_HICR_EVENT)) == 0) {
        parvox_debug("%s: Error: Admin Command 0x%X invalid state of HICR register\n", kName, desc->opcode);
        status = PARVOX_ERR_ACI_ERROR;
    } else if (opcode != PARVOX_ACI_OPC_GET_FW_EVENT && opcode != desc->opcode) {
        parvox_debug("%s: Error: Admin Command failed because of bad opcode was returned\n", kName);
        status = PARVOX_ERR_ACI_ERROR;
    } else if (desc->retval != 0) {
        parvox_debug("%s: Error: Admin Command failed with error %x\n", kName, desc->retval);
        hw->aci.last_status = desc->retval;
        status = PARVOX_ERR_ACI_ERROR;
    } else if (work != nullptr && (desc->flags & PARVOX_ACI_FLAG_BUF) != 0) {
        for (uint32_t i = 0; i < padded / 4; i++) {
            const uint32_t word = parvox_read_reg(hw, PARVOX_ACI_BUFFER + 4 * i);
            memcpy(work + 4 * i, &word, 4);
        }
        memcpy(buffer, work, buffer_size);
        parvox_aci_debug(hw, desc, work, buffer_size);
    }
    parvox_free(work);
    return status;
}

// ---- Retry of the opcodes the firmware may refuse while busy -------------------------------------------
bool parvox_should_retry_aci_send_cmd_execute(uint16_t opcode) {
    switch (opcode) {
    case PARVOX_ACI_OPC_DISABLE_RXEN:
    case PARVOX_ACI_OPC_GET_PHY_CAPS:
    case PARVOX_ACI_OPC_GET_LINK_INFO:
    case PARVOX_ACI_OPC_GET_LINK_TOPO: return true;
    default: return false;
    }
}

int parvox_aci_send_cmd_sc(parvox_hw* hw, parvox_aci_desc* desc, void* buffer, uint16_t buffer_size) {
    parvox_trace_entry(__func__);
    if (!parvox_should_retry_aci_send_cmd_execute(desc->opcode)) {
        parvox_acquire_aci_lock(&hw->aci.lock);
        const int status = parvox_aci_send_cmd_execute(hw, desc, buffer, buffer_size);
        parvox_release_aci_lock(&hw->aci.lock);
        return status;
    }
    uint8_t* copy = nullptr;
    if (buffer != nullptr && buffer_size != 0) {
        copy = static_cast<uint8_t*>(parvox_alloc(buffer_size));
        if (copy == nullptr) {
            return PARVOX_ERR_OUT_OF_MEM;
        }
        memcpy(copy, buffer, buffer_size);
    }
    const parvox_aci_desc kept = *desc;
    int status = PARVOX_SUCCESS;
    for (uint32_t attempt = 0; attempt < PARVOX_ACI_RETRIES; attempt++) {
        parvox_acquire_aci_lock(&hw->aci.lock);
        status = parvox_aci_send_cmd_execute(hw, desc, buffer, buffer_size);
        const uint32_t last = hw->aci.last_status;
        parvox_release_aci_lock(&hw->aci.lock);
        if (status == PARVOX_SUCCESS || (last != PARVOX_ACI_RC_EBUSY && status != PARVOX_ERR_ACI_ERROR)) {
            break;
        }
        if (copy != nullptr) {
            memcpy(buffer, copy, buffer_size);
        }
        *desc = kept;
        parvox_delay_ms(PARVOX_ACI_RETRY_DELAY_MS);
    }
    parvox_free(copy);
    return status;
}

// ---- The send entry ---------------------------------------------------------------------------------
namespace {
constexpr uint32_t PARVOX_DEBUG_RESET_LEVEL = 0x800000;
}  // namespace

int parvox_aci_send_cmd(parvox_hw* hw, parvox_aci_desc* desc, void* buffer, uint16_t buffer_size) {
    const uint16_t flags = desc->flags;
    const uint8_t command_flags = parvox_desc_get8(desc, 19);
    const bool check_reset = (desc->opcode == PARVOX_ACI_OPC_NVM_WRITE && (command_flags & 0x01) != 0) ||
                             (desc->opcode == PARVOX_ACI_OPC_NVM_WRITE_ACTIVATE && (command_flags & 0x08) != 0);
    int status = PARVOX_SUCCESS;
    for (uint32_t attempt = 0; attempt < PARVOX_ACI_SEND_ATTEMPTS; attempt++) {
        if (hw->aci.use_tools == 1 && hw->aci.tools_send != nullptr) {
            status = hw->aci.tools_send(hw, desc, buffer, buffer_size);
        } else {
            status = parvox_aci_send_cmd_sc(hw, desc, buffer, buffer_size);
        }
        if (status == PARVOX_SUCCESS) {
            if (check_reset && hw->aci.check_reset_level != nullptr && hw->aci.check_reset_level(hw, desc) != 0) {
                parvox_debug_at(PARVOX_DEBUG_RESET_LEVEL, "Cannot check required reset level\n");
            }
            return PARVOX_SUCCESS;
        }
        if (hw->aci.last_status != PARVOX_ACI_RC_EBUSY) {
            return status;
        }
        desc->retval = 0;
        desc->flags = flags;
        parvox_delay_ms(PARVOX_ACI_SEND_DELAY_MS);
    }
    return status;
}

// ---- Firmware events ---------------------------------------------------------------------------------
bool parvox_aci_check_event_pending(parvox_hw* hw) {
    const uint32_t bit = hw->bus.func == 0 ? PARVOX_ACI_EVENT_PENDING_FUNC0 : PARVOX_ACI_EVENT_PENDING_OTHER;
    return (parvox_read_reg(hw, PARVOX_ACI_EVENT_PENDING) & bit) != 0;
}

int parvox_aci_get_event(parvox_hw* hw, parvox_aci_event* event, bool* pending) {
    parvox_trace_entry(__func__);
    if (event == nullptr || ((event->msg_buf == nullptr) != (event->buf_len == 0))) {
        return PARVOX_ERR_PARAM;
    }
    parvox_acquire_aci_lock(&hw->aci.lock);
    int status = PARVOX_SUCCESS;
    if (!parvox_aci_check_event_pending(hw)) {
        status = PARVOX_ERR_ACI_NO_EVENTS;
    } else {
        parvox_aci_desc desc;
        parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_GET_FW_EVENT);
        status = parvox_aci_send_cmd_execute(hw, &desc, event->msg_buf, event->buf_len);
        if (status == PARVOX_SUCCESS && desc.opcode == PARVOX_ACI_OPC_GET_FW_EVENT) {
            status = PARVOX_ERR_ACI_NO_EVENTS;  // the firmware had nothing to deliver
        }
        if (status == PARVOX_SUCCESS) {
            event->msg_len = desc.datalen < event->buf_len ? desc.datalen : event->buf_len;
            event->desc = desc;
            if (pending != nullptr) {
                *pending = parvox_aci_check_event_pending(hw);
            }
        }
    }
    parvox_release_aci_lock(&hw->aci.lock);
    return status;
}

// ---- Debug print ----------------------------------------------------------------------------------------
void parvox_aci_debug(parvox_hw* hw, const parvox_aci_desc* desc, const void* buffer, uint16_t buffer_length) {
    if (hw == nullptr || desc == nullptr || !parvox_debug_enabled()) {
        return;
    }
    static const char* const kName = "parvox_aci_debug";
    parvox_debug("%s: CQ CMD: opcode 0x%04X, flags 0x%04X, datalen 0x%04X, retval 0x%04X\n", kName, desc->opcode,
                 desc->flags, desc->datalen, desc->retval);
    parvox_debug("%s: \tcookie (h,l) 0x%08X 0x%08X\n", kName, desc->cookie_high, desc->cookie_low);
    parvox_debug("%s: \tparam (0,1)  0x%08X 0x%08X\n", kName, parvox_desc_get32(desc, 16), parvox_desc_get32(desc, 20));
    parvox_debug("%s: \taddr (h,l)   0x%08X 0x%08X\n", kName, parvox_desc_get32(desc, 24), parvox_desc_get32(desc, 28));
    const uint16_t dump_flags = PARVOX_ACI_FLAG_DD | PARVOX_ACI_FLAG_CMP | PARVOX_ACI_FLAG_RD;
    if (buffer != nullptr && desc->datalen != 0 && (desc->flags & dump_flags) != 0) {
        parvox_debug("%s: Buffer:\n", kName);
        const uint32_t length = desc->datalen < buffer_length ? desc->datalen : buffer_length;
        parvox_aci_debug_array(hw, 16, static_cast<const uint8_t*>(buffer), length);
    }
}

void parvox_aci_debug_array(parvox_hw* hw, uint32_t group_size, const uint8_t* buffer, uint32_t length) {
    // Every buffer an admin command moves comes here: its lines are built only for a reader.
    if (hw == nullptr || buffer == nullptr || length == 0 || group_size == 0 || !parvox_debug_enabled()) {
        return;
    }
    for (uint32_t start = 0; start < length; start += group_size) {
        char line[128] = {};
        int used = snprintf(line, sizeof(line), "0x%04X : ", start);
        for (uint32_t i = start; i < start + group_size && i < length && used < (int)sizeof(line); i++) {
            used += snprintf(line + used, sizeof(line) - used, "0x%02X ", buffer[i]);
        }
        if (used < (int)sizeof(line) - 1) {
            line[used] = '\n';
        }
        parvox_debug("%s: %s", "parvox_aci_debug_array", line);
    }
}
