// Security-state admin commands: the SREV command and the fuse reads and programming.
#include "vexa_security.h"

#include "vexa_controlq.h"
#include "vexa_osdep.h"

// Each command fills a direct descriptor, puts its parameters at fixed byte offsets and sends it
// through vexa_osdep_send_aq_cmd. The two commands that return fields give the transport a second
// descriptor for the answer and decode it only on success, so after a failure the caller's
// optional outputs keep their old values. The fuse commands need a buffer that is neither null nor
// empty.
int vexa_aq_manage_srev(vexa_hw* hw, uint8_t flags, uint8_t* location, uint32_t* minimal, uint32_t* current) {
    vexa_trace(hw, "Entering %s\n", __func__);
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_MANAGE_SREV);
    vexa_desc_put8(&desc, 16, flags);
    // Both low bits are compared because operation 3 has bit 0 set too: 0x09 (write, NVM module)
    // passes, 0x0B does not.
    if ((flags & 0x3) == VEXA_SREV_OP_WRITE && minimal != nullptr) {
        vexa_desc_put32(&desc, 20, *minimal);
    }
    vexa_aq_desc answer = desc;
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, &answer);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    if (location != nullptr)
        *location = (uint8_t)((vexa_desc_get8(&answer, 16) & VEXA_SREV_KEPT_IN_NVM) != 0);
    // This pointer works both ways: after a write, the answer's value replaces the one the caller
    // passed in.
    if (minimal != nullptr)
        *minimal = vexa_desc_get32(&answer, 20);
    if (current != nullptr)
        *current = vexa_desc_get32(&answer, 24);
    return VEXA_SUCCESS;
}

int vexa_aq_program_fuses(vexa_hw* hw, uint32_t address, bool eom, void* buffer, uint16_t length) {
    vexa_trace(hw, "Entering %s\n", __func__);
    if (buffer == nullptr || length == 0) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_PROGRAM_FUSES);
    // The RD flag marks a buffer that the firmware reads; the register path uploads the data only
    // when it is set. The fuse read below leaves it clear.
    desc.flags |= VEXA_AQ_FLAG_RD;
    vexa_desc_put32(&desc, 16, address);
    vexa_desc_put8(&desc, 20, eom ? 1 : 0);
    return vexa_osdep_send_aq_cmd(hw, &desc, buffer, length, nullptr);
}

int vexa_aq_read_fuses(vexa_hw* hw, uint32_t address, uint8_t* flagA, uint8_t* flagB, uint16_t* value, void* buffer,
                       uint16_t length) {
    vexa_trace(hw, "Entering %s\n", __func__);
    if (buffer == nullptr || length == 0) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_READ_FUSES);
    vexa_desc_put32(&desc, 16, address);
    vexa_aq_desc answer = desc;
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, buffer, length, &answer);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    // Bit 0 goes to flagA and bit 1 to flagB, so a flags byte of 0x02 gives 0 and 1.
    const uint8_t flags = vexa_desc_get8(&answer, 20);
    if (flagA != nullptr)
        *flagA = flags & 0x1;
    if (flagB != nullptr)
        *flagB = (flags >> 1) & 0x1;
    if (value != nullptr)
        *value = vexa_desc_get16(&answer, 22);
    return VEXA_SUCCESS;
}
