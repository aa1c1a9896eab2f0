// The SPDM distribution point URL and certificate programming.
#include "parvox_aci_spdm.h"

#include <cstring>

#include "parvox_osdep.h"

int parvox_get_distribution_point_url(parvox_hw* hw, uint8_t slot, uint8_t* buffer, uint16_t length,
                                      uint16_t* returned) {
    parvox_trace_entry(__func__);
    if (buffer == nullptr || returned == nullptr || length == 0) {
        return PARVOX_ERR_PARAM;
    }
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_GET_SPDM_URL);
    parvox_desc_set8(&desc, 16, slot);
    const int status = parvox_aci_send_cmd(hw, &desc, buffer, length);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    if (desc.datalen > length) {
        return PARVOX_ERR_FW_RESP_INVALID;
    }
    *returned = desc.datalen;
    return PARVOX_SUCCESS;
}

int parvox_program_spdm_cert_slot(parvox_hw* hw, uint8_t slot, uint16_t offset, uint16_t total, const uint8_t* buffer,
                                  uint16_t length) {
    parvox_trace_entry(__func__);
    if (slot > PARVOX_SPDM_MAX_SLOT || buffer == nullptr || length == 0) {
        return PARVOX_ERR_PARAM;
    }
    if (!(offset == 0 && total == 0) && offset >= total) {
        return PARVOX_ERR_PARAM;
    }
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_PROGRAM_SPDM_CERT);
    desc.flags |= PARVOX_ACI_FLAG_RD;
    parvox_desc_set8(&desc, 16, slot);
    parvox_desc_set8(&desc, 17, 0);
    parvox_desc_set16(&desc, 18, offset);
    parvox_desc_set16(&desc, 20, total);
    // The transport writes an answer back into the buffer it is given: the command gets a
    // scratch copy, so the caller's bytes stay as they are, and the copy is wiped at once.
    uint8_t* copy = static_cast<uint8_t*>(parvox_alloc(length));
    if (copy == nullptr) {
        return PARVOX_ERR_OUT_OF_MEM;
    }
    memcpy(copy, buffer, length);
    const int status = parvox_aci_send_cmd(hw, &desc, copy, length);
    memset(copy, 0, length);
    parvox_free(copy);
    return status;
}
