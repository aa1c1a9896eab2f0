// LLDP admin commands.
#include "vexa_lldp.h"

#include "vexa_controlq.h"
#include "vexa_osdep.h"

// Builds four LLDP admin commands, each from a default descriptor plus a few parameter bytes, and
// returns the send status unchanged; only the MIB command carries a buffer.
int vexa_aq_set_lldp_mib(vexa_hw* hw, uint8_t mib_type, void* buffer, uint16_t length, void*) {
    if (buffer == nullptr || length == 0) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_SET_LLDP_MIB);
    // The buffer is input for the firmware, so RD is set here as on the other commands that hand
    // data over.
    desc.flags |= VEXA_AQ_FLAG_RD;
    desc.datalen = length;
    vexa_desc_put8(&desc, 0x10, mib_type);
    // The length goes in twice, as the descriptor's data length and as a command parameter; the
    // two have to agree.
    vexa_desc_put16(&desc, 0x12, length);
    return vexa_osdep_send_aq_cmd(hw, &desc, buffer, length, nullptr);
}

int vexa_aq_lldp_cmd_0a0a(vexa_hw* hw, uint16_t value, bool flag) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_LLDP_CMD_0A0A);
    vexa_desc_put8(&desc, 0x10, flag ? 0 : 1);
    vexa_desc_put16(&desc, 0x12, value);
    return vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
}

int vexa_aq_lldp_cmd_0a0b(vexa_hw* hw) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_LLDP_CMD_0A0B);
    return vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
}

int vexa_aq_stop_lldp(vexa_hw* hw, bool shutdown, bool persist) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_STOP_LLDP);
    vexa_desc_put8(&desc, 16, (uint8_t)((shutdown ? 0x1 : 0) | (persist ? 0x2 : 0)));
    return vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
}
