// Command submission: the wrapper every admin command of the shared code goes through,
// and the CSR mailbox that carries a command through registers when the tools queue runs
// in CSR mode.
#include <cstring>

#include "vexa_common.h"
#include "vexa_controlq.h"
#include "vexa_nvm.h"
#include "vexa_osdep.h"
#include "vexa_phy.h"

namespace {
// Admin commands enter through vexa_osdep_send_aq_cmd, which picks the register mailbox or the
// normal admin queue and repeats a command the firmware answered as busy. The mailbox path takes
// the tools queue, checks that the mailbox is usable, prepares a bounce buffer, runs the exchange
// and gives the queue back. The descriptor serves as request and answer at once, so whatever is
// needed from the request must be saved before the exchange. The field last_fw_status in the admin
// queue carries the firmware's code from the exchange to the retry decision.
constexpr uint16_t VEXA_DEVICE_SLOW_CSR = 0x1888;

// An activation counts only when bit 3 of byte 19 is set as well; a plain activate opcode gives
// false.
bool _vexa_is_activation(const vexa_aq_desc* desc) {
    return desc->opcode == VEXA_AQC_NVM_ACTIVATE && (vexa_desc_get8(desc, 19) & 0x08) != 0;
}

void _vexa_csr_write_desc(vexa_hw* hw, const vexa_aq_desc* desc) {
    for (uint32_t i = 0; i < 8; ++i) {
        if (i == 3) {
            continue;  // dword 3 holds the tools-queue owner stamp
        }
        vexa_wr32(hw, VEXA_CSR_DESC + 4 * i, vexa_desc_get32(desc, 4 * i));
    }
}

// All eight dwords are read, including the one the write skips. The base selects the normal answer
// or the event image.
void _vexa_csr_read_desc(vexa_hw* hw, uint32_t base, vexa_aq_desc* desc) {
    for (uint32_t i = 0; i < 8; ++i) {
        vexa_desc_put32(desc, 4 * i, vexa_rd32(hw, base + 4 * i));
    }
}

// Without a registered service the check passes, so the service is optional.
bool _vexa_check_reset_level(vexa_hw* hw, const vexa_aq_desc* desc) {
    if (hw->services.check_reset_level == nullptr) {
        return true;
    }
    return hw->services.check_reset_level(hw->adapter, desc) == KOR_SUCCESS;
}

// The exchange itself, with the tools queue held and the bounce buffer prepared.
int _vexa_csr_exchange(vexa_hw* hw, vexa_aq_desc* desc, void* buffer, uint16_t size, uint8_t* bounce,
                       uint32_t rounded) {
    // Opcode and command kind are taken now because the answer overwrites the descriptor; the
    // opcode is later compared with the one that comes back.
    const uint16_t opcode = desc->opcode;
    const bool last_update = opcode == VEXA_AQC_NVM_UPDATE && (vexa_desc_get8(desc, 19) & 0x01) != 0;
    const bool activate = _vexa_is_activation(desc);

    vexa_trace_desc_kind(hw, VEXA_CTL_Q_ADMIN, desc, buffer, size, false);
    _vexa_csr_write_desc(hw, desc);
    uint32_t ctrl = vexa_rd32(hw, VEXA_CSR_CTRL);
    // Old answer bits are cleared and the pending bit is set in one write. The descriptor has to
    // be in its registers before this, since this write hands the command over.
    ctrl = (ctrl & ~(VEXA_CSR_CTRL_STATUS | VEXA_CSR_CTRL_EVENT)) | VEXA_CSR_CTRL_PENDING;
    vexa_wr32(hw, VEXA_CSR_CTRL, ctrl);

    const uint32_t first_polls = (opcode == VEXA_AQC_GET_VERSION && hw->device_id == VEXA_DEVICE_SLOW_CSR)
                                     ? VEXA_CSR_FIRST_POLLS_SLOW
                                     : VEXA_CSR_FIRST_POLLS;
    ctrl = vexa_rd32(hw, VEXA_CSR_CTRL);
    // Waits about a millisecond per round while bit 1 is set and bit 2 is clear, so either a
    // finished command or a first answer ends the loop early.
    for (uint32_t i = 0; i < first_polls && (ctrl & 0x6) == 0x2; ++i) {
        vexa_delay_ms(1);
        ctrl = vexa_rd32(hw, VEXA_CSR_CTRL);
    }
    // Bits 1 and 2 both set mean an answer is there but the command is still marked pending. This
    // second wait ends when bit 1 clears or bit 3 appears.
    if ((ctrl & 0x6) == 0x6) {
        for (uint32_t i = 0; i < VEXA_CSR_SECOND_POLLS && (ctrl & 0xA) == 0x2; ++i) {
            vexa_delay_ms(1);
            ctrl = vexa_rd32(hw, VEXA_CSR_CTRL);
        }
    }

    if (ctrl & VEXA_CSR_CTRL_STATUS) {
        _vexa_csr_read_desc(hw, VEXA_CSR_DESC, desc);
        vexa_trace_desc_kind(hw, VEXA_CTL_Q_ADMIN, desc, nullptr, 0, true);
        if (activate && !_vexa_check_reset_level(hw, desc)) {
            vexa_trace(hw, "Cannot check required reset level\n");
            return VEXA_SUCCESS;
        }
    }
    // An answer that comes as an event image only is read as well: judging the host's own
    // descriptor instead would report the command as done.
    if ((ctrl & 0xA) == 0x8) {
        _vexa_csr_read_desc(hw, VEXA_CSR_EVENT_DESC, desc);
        vexa_trace_desc_kind(hw, VEXA_CTL_Q_ADMIN, desc, nullptr, 0, true);
    }

    // Tested after the answers are read, so a command still pending is reported as a timeout even
    // if a descriptor was copied.
    if (ctrl & VEXA_CSR_CTRL_PENDING) {
        vexa_trace(hw, "Error: AQ 0x%04X Command Timeout\n", opcode);
        return VEXA_ERR_AQ_TIMEOUT;
    }
    if ((ctrl & (VEXA_CSR_CTRL_STATUS | VEXA_CSR_CTRL_EVENT)) == 0) {
        if (opcode == VEXA_AQC_NVM_UPDATE_EMPR) {
            vexa_trace(hw, "Invalid state of HICR register for AQ 0x%04X, continuing\n", opcode);
            return VEXA_SUCCESS;
        }
        vexa_trace(hw, "Error: AQ 0x%04X Invalid state of HICR register\n", opcode);
        return VEXA_ERR_AQ_ERROR;
    }
    if (desc->opcode != opcode) {
        vexa_trace(hw, "Error: AQ cmd failed because of bad opcode was returned\n");
        return VEXA_ERR_AQ_ERROR;
    }
    if (desc->retval != 0) {
        vexa_trace(hw, "Error: AQ cmd failed with error %x \n", desc->retval);
        // The retry loop in vexa_osdep_send_aq_cmd reads this code to tell a busy firmware from a
        // final failure.
        hw->adminq.last_fw_status = desc->retval;
        return VEXA_ERR_AQ_ERROR;
    }
    if (last_update && !_vexa_check_reset_level(hw, desc)) {
        vexa_trace(hw, "Cannot check required reset level\n");
        return VEXA_SUCCESS;
    }
    // The answer's own flags decide whether there is data to fetch; the request's flags have been
    // overwritten by now.
    if (buffer != nullptr && (desc->flags & VEXA_AQ_FLAG_BUF) != 0) {
        // The firmware's length is outside input: it may not claim more than the caller's buffer.
        if (desc->datalen > size) {
            vexa_trace(hw, "Return len %d > than buf len %d\n", desc->datalen, size);
            return VEXA_ERR_AQ_ERROR;
        }
        // The registers are read in whole dwords, which is why the bounce buffer is rounded up.
        // For a 10-byte buffer, three dwords fill 12 bytes and only 10 are copied to the caller.
        for (uint32_t i = 0; i < rounded / 4; ++i) {
            vexa_put_le32(bounce + 4 * i, vexa_rd32(hw, VEXA_CSR_DATA + 4 * i));
        }
        memcpy(buffer, bounce, size);
        vexa_trace_desc_kind(hw, VEXA_CTL_Q_ADMIN, desc, buffer, size, true);
    }
    return VEXA_SUCCESS;
}
}  // namespace

int vexa_csr_send_cmd(vexa_hw* hw, vexa_aq_desc* desc, void* buffer, uint16_t buffer_size) {
    if (hw == nullptr || desc == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_trace(hw, "Entering %s\n", __func__);
    // Cleared first so that a busy code from an earlier command cannot make the wrapper repeat a
    // failure that never reached the firmware.
    hw->adminq.last_fw_status = 0;
    // A missing service counts as a failed acquire. Nothing is held at that point, so the function
    // can return directly.
    KOR_STATUS ownership =
        hw->services.acquire_tools_q != nullptr ? hw->services.acquire_tools_q(hw->adapter) : KOR_NOT_IMPLEMENTED;
    if (ownership != KOR_SUCCESS) {
        vexa_trace(hw, "Unable to acquire Tools Q\n");
        vexa_trace(hw, "Error: CSR mechanism failed with KorStatus %x \n", ownership);
        return VEXA_ERR_AQ_ERROR;
    }

    int status = VEXA_SUCCESS;
    uint8_t* bounce = nullptr;
    uint32_t rounded = 0;
    // From here on the tools queue is held, so failures only set the status and fall through to
    // the release below.
    if ((vexa_rd32(hw, VEXA_CSR_ENABLE) & 0x1) == 0) {
        vexa_trace(hw, "CSR mechanism is not enabled \n");
        status = VEXA_ERR_CSR_DISABLED;
    } else if (vexa_rd32(hw, VEXA_CSR_CTRL) & VEXA_CSR_CTRL_PENDING) {
        status = VEXA_ERR_IN_USE;
    } else if (buffer_size > VEXA_CSR_MAX_BUFFER) {
        vexa_trace(hw, "BufferSize is too big \n");
        status = VEXA_ERR_CSR_DISABLED;
    } else if (buffer != nullptr) {
        desc->flags |= VEXA_AQ_FLAG_BUF;
        if (buffer_size == 0) {
            vexa_trace(hw, "Error: Invalid argument Buff or BufferSize \n");
            status = VEXA_ERR_PARAM;
        } else {
            // Rounds up to a multiple of four: 10 becomes 12, and 12 stays 12.
            rounded = (buffer_size + 3u) & ~3u;
            bounce = static_cast<uint8_t*>(vexa_heap_alloc(hw, rounded));
            if (bounce == nullptr) {
                status = VEXA_ERR_NO_MEMORY;
            } else {
                // The padding after the caller's data goes out as 0xFF, not as leftover heap
                // contents.
                memset(bounce, 0xFF, rounded);
                memcpy(bounce, buffer, buffer_size);
                desc->datalen = buffer_size;
                // The large-buffer flag follows the rounded size, while datalen keeps the caller's
                // exact size.
                if (rounded > VEXA_AQ_LARGE_BUF) {
                    desc->flags |= VEXA_AQ_FLAG_LB;
                }
                if (desc->flags & VEXA_AQ_FLAG_RD) {
                    for (uint32_t i = 0; i < rounded / 4; ++i) {
                        vexa_wr32(hw, VEXA_CSR_DATA + 4 * i, vexa_le32(bounce + 4 * i));
                    }
                }
            }
        }
    } else if ((desc->flags & VEXA_AQ_FLAG_BUF) != 0 && buffer_size != 0) {
        vexa_trace(hw, "Error: Invalid argument Buff or BufferSize \n");
        status = VEXA_ERR_PARAM;
    }

    if (status == VEXA_SUCCESS) {
        status = _vexa_csr_exchange(hw, desc, buffer, buffer_size, bounce, rounded);
    }

    // The queue is released whatever the result was. A failed release turns even a successful
    // command into an error.
    KOR_STATUS released =
        hw->services.release_tools_q != nullptr ? hw->services.release_tools_q(hw->adapter) : KOR_NOT_IMPLEMENTED;
    vexa_heap_free(hw, bounce);
    if (released != KOR_SUCCESS) {
        vexa_trace(hw, "Unable to release Tools Q\n");
        vexa_trace(hw, "Error: CSR mechanism failed with KorStatus %x \n", released);
        status = VEXA_ERR_AQ_ERROR;
    }
    return status;
}

int vexa_osdep_send_aq_cmd(vexa_hw* hw, vexa_aq_desc* desc, void* buffer, uint16_t buffer_size,
                           vexa_aq_desc* out_desc) {
    if (hw == nullptr || desc == nullptr) {
        return VEXA_ERR_PARAM;
    }
    // Saved for the retries: the mailbox path adds buffer flags to this descriptor and may
    // overwrite it with the answer.
    const uint16_t flags = desc->flags;
    const bool activate = _vexa_is_activation(desc);
    int status = VEXA_SUCCESS;
    for (uint32_t attempt = 1; attempt <= VEXA_SEND_BUSY_TRIES; ++attempt) {
        const bool csr = hw->tools_q_in_csr != 0;
        status = csr ? vexa_csr_send_cmd(hw, desc, buffer, buffer_size)
                     : vexa_aq_send_cmd(hw, desc, buffer, buffer_size, out_desc);
        if (status == VEXA_SUCCESS) {
            // The mailbox function has no answer parameter and leaves the answer in the request
            // descriptor, so it is copied from there.
            if (csr && out_desc != nullptr) {
                *out_desc = *desc;
            }
            // The mailbox path makes this check itself. Here a failed check is only traced and the
            // command still counts as successful.
            if (!csr && activate && !_vexa_check_reset_level(hw, out_desc != nullptr ? out_desc : desc)) {
                vexa_trace(hw, "Cannot check required reset level\n");
            }
            return VEXA_SUCCESS;
        }
        // Only a busy answer is repeated; any other failure goes back to the caller at once.
        if (hw->adminq.last_fw_status != VEXA_AQ_RC_EBUSY) {
            return status;
        }
        desc->retval = 0;
        desc->flags = flags;
        // No wait follows the last attempt, since nothing is sent after it.
        if (attempt < VEXA_SEND_BUSY_TRIES) {
            vexa_delay_ms(VEXA_SEND_BUSY_DELAY_MS);
        }
    }
    return status;
}
