// One chunk of the firmware's debug dump.
#include "parvox_aci_debug_dump.h"

#include "parvox_osdep.h"

int parvox_aci_get_debug_dump(parvox_hw* hw, uint16_t cluster, uint16_t table, uint32_t start, void* buffer,
                              uint16_t length, uint16_t* returned, uint16_t* next_cluster, uint16_t* next_table,
                              uint32_t* next_index) {
    parvox_trace_entry(__func__);
    if (buffer == nullptr || length == 0) {
        return PARVOX_ERR_PARAM;
    }
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_GET_DEBUG_DUMP);
    parvox_desc_set16(&desc, 16, cluster);
    parvox_desc_set16(&desc, 18, table);
    parvox_desc_set32(&desc, 20, start);
    const int status = parvox_aci_send_cmd(hw, &desc, buffer, length);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    if (desc.datalen > length) {
        return PARVOX_ERR_FW_RESP_INVALID;
    }
    if (returned != nullptr) {
        *returned = desc.datalen;
    }
    if (next_cluster != nullptr) {
        *next_cluster = parvox_desc_get16(&desc, 16);
    }
    if (next_table != nullptr) {
        *next_table = parvox_desc_get16(&desc, 18);
    }
    if (next_index != nullptr) {
        *next_index = parvox_desc_get32(&desc, 20);
    }
    return PARVOX_SUCCESS;
}
