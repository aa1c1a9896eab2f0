// Data-centre bridging: LLDP agent and DCB commands, the MIB parse and build, the CEE answer
// and the DCB start-up of a port.
#include "vexa_dcb.h"

#include <cstring>

#include "vexa_controlq.h"
#include "vexa_lldp.h"
#include "vexa_osdep.h"

namespace {

constexpr uint8_t kTlvTypeEnd = 0;
constexpr uint8_t kTlvTypeOrg = 127;
constexpr uint32_t kTlvHeader = 2;
constexpr uint32_t kOrgHeader = 4;  // OUI and subtype
constexpr uint32_t kOuiIeee = 0x0080C2;
constexpr uint32_t kOuiCee = 0x001B21;
constexpr uint32_t kOuiPrivate = 0xFFFFFF;
constexpr uint8_t kSubEtsCfg = 9;
constexpr uint8_t kSubEtsRec = 10;
constexpr uint8_t kSubPfc = 11;
constexpr uint8_t kSubApp = 12;
constexpr uint8_t kSubCee = 2;
constexpr uint8_t kSubPrivate[4] = {0x41, 0x42, 0x43, 0x44};
constexpr uint16_t kLenEts = 25;
constexpr uint16_t kLenPfc = 6;
constexpr uint16_t kLenPrivate[4] = {148, 132, 25, 6};
constexpr uint32_t kPrivateTableCopy = 80;  // data offset of the private table's second copy
constexpr uint32_t kEtsFields = 21;         // byte 0, 4 priority bytes, 8 bandwidth, 8 TSA
constexpr uint32_t kCeeMinLength = 18;      // a CEE TLV must be longer
constexpr uint32_t kCeeControl = 12;        // the control part after OUI and subtype
constexpr uint32_t kCeeFeatures = 3;
constexpr uint32_t kCeeFeatureData = 6;   // sub-TLV byte where the feature's data starts
constexpr uint32_t kCeeFeatureFlags = 4;  // sub-TLV byte with the willing bit (6)
constexpr uint8_t kCeePg = 2;
constexpr uint8_t kCeePfc = 3;
constexpr uint8_t kCeeApp = 4;
constexpr uint32_t kCeeAppEntry = 6;
constexpr uint8_t kCeeGroupStrict = 15;  // a priority in group 15 is strict priority
constexpr uint8_t kCeePfcCapability = 8;

// Subtypes of the ETS configuration, ETS recommendation, PFC and APP slots per variant.
struct MibVariant {
    uint32_t oui;
    uint8_t subtype[4];
};
constexpr MibVariant kVariants[3] = {
    {kOuiIeee, {kSubEtsCfg, kSubEtsRec, kSubPfc, kSubApp}},
    {kOuiPrivate, {0x89, 0, 0x8B, 0x8C}},
    {kOuiPrivate, {0x99, 0, 0x9B, 0x9C}},
};

uint16_t be16(const uint8_t* b) { return (uint16_t)(b[0] << 8 | b[1]); }
uint32_t be24(const uint8_t* b) { return (uint32_t)b[0] << 16 | (uint32_t)b[1] << 8 | b[2]; }

void parseEtsTables(const uint8_t* p, vexa_dcb_ets* ets) {
    for (uint32_t i = 0; i < VEXA_DCB_MAX_TCS / 2; ++i) {
        ets->prio_table[2 * i] = (uint8_t)(p[1 + i] >> 4 & 0x7);
        ets->prio_table[2 * i + 1] = (uint8_t)(p[1 + i] & 0x7);
    }
    memcpy(ets->tcbw_table, p + 5, VEXA_DCB_MAX_TCS);
    memcpy(ets->tsa_table, p + 13, VEXA_DCB_MAX_TCS);
}

void parseIeee(uint8_t subtype, const uint8_t* p, uint32_t n, vexa_dcbx_cfg* cfg) {
    switch (subtype) {
    case kSubEtsCfg:
        if (n >= kEtsFields) {
            cfg->etscfg.willing = (uint8_t)(p[0] >> 7 & 1);
            cfg->etscfg.cbs = (uint8_t)(p[0] >> 6 & 1);
            cfg->etscfg.maxtcs = (uint8_t)(p[0] & 0x7);
            parseEtsTables(p, &cfg->etscfg);
        }
        break;
    case kSubEtsRec:
        if (n >= kEtsFields) {
            parseEtsTables(p, &cfg->etsrec);
        }
        break;
    case kSubPfc:
        if (n >= 2) {
            cfg->pfc.willing = (uint8_t)(p[0] >> 7 & 1);
            cfg->pfc.mbc = (uint8_t)(p[0] >> 6 & 1);
            cfg->pfc.pfccap = (uint8_t)(p[0] & 0xF);
            cfg->pfc.pfcena = p[1];
        }
        break;
    case kSubApp: {
        uint32_t count = 0;
        for (uint32_t at = 1; at + 3 <= n && count < VEXA_DCB_MAX_APPS; at += 3, ++count) {
            cfg->app[count].priority = (uint8_t)(p[at] >> 5 & 0x7);
            cfg->app[count].selector = (uint8_t)(p[at] & 0x7);
            cfg->app[count].prot_id = be16(p + at + 1);
        }
        if (n >= 1) {
            cfg->numapps = count;
        }
        break;
    }
    default: break;
    }
}

uint8_t lowestBit(uint8_t v) {
    for (uint8_t b = 0; b < 8; ++b) {
        if ((v & (1u << b)) != 0) {
            return b;
        }
    }
    return 8;
}

// The CEE feature sub-TLVs after the control part; each must lie inside the TLV.
void parseCee(const uint8_t* p, uint32_t n, vexa_dcbx_cfg* cfg) {
    uint32_t at = kCeeControl;
    for (uint32_t feature = 0; feature < kCeeFeatures && at + kTlvHeader <= n; ++feature) {
        const uint8_t* q = p + at;
        const uint8_t type = (uint8_t)(be16(q) >> 9);
        const uint32_t length = be16(q) & 0x1FF;
        const uint32_t size = kTlvHeader + length;
        if (at + size > n || size < kCeeFeatureData) {
            return;
        }
        const uint8_t willing = (uint8_t)(q[kCeeFeatureFlags] >> 6 & 1);
        const uint8_t* data = q + kCeeFeatureData;
        const uint32_t dataLength = size - kCeeFeatureData;
        if (type == kCeePg) {
            if (dataLength >= 13) {
                cfg->etscfg.willing = willing;
                cfg->etscfg.cbs = 0;
                for (uint32_t i = 0; i < VEXA_DCB_MAX_TCS / 2; ++i) {
                    cfg->etscfg.prio_table[2 * i] = (uint8_t)(data[i] >> 4 & 0xF);
                    cfg->etscfg.prio_table[2 * i + 1] = (uint8_t)(data[i] & 0xF);
                }
                memcpy(cfg->etscfg.tcbw_table, data + 4, VEXA_DCB_MAX_TCS);
                for (uint32_t i = 0; i < VEXA_DCB_MAX_TCS; ++i) {
                    cfg->etscfg.tsa_table[i] =
                        cfg->etscfg.prio_table[i] == kCeeGroupStrict ? VEXA_TSA_STRICT : VEXA_TSA_ETS;
                }
                cfg->etscfg.maxtcs = data[12];
            }
        } else if (type == kCeePfc) {
            if (dataLength >= 2) {
                cfg->pfc.willing = willing;
                cfg->pfc.pfcena = data[0];
                cfg->pfc.pfccap = data[1];
            }
        } else if (type == kCeeApp) {
            uint32_t count = dataLength / kCeeAppEntry;
            if (count > VEXA_DCB_MAX_APPS) {
                count = VEXA_DCB_MAX_APPS;
            }
            for (uint32_t i = 0; i < count; ++i) {
                const uint8_t* e = data + i * kCeeAppEntry;
                const uint8_t sel = (uint8_t)(e[2] & 0x3);
                cfg->app[i].prot_id = be16(e);
                cfg->app[i].selector = sel == 0 ? VEXA_APP_SEL_ETHERTYPE : sel == 1 ? VEXA_APP_SEL_TCP : sel;
                cfg->app[i].priority = lowestBit(e[5]);
            }
            cfg->numapps = count;
        } else {
            return;
        }
        at += size;
    }
}

// Writes one organisational TLV header; false when it does not fit.
bool putOrgHeader(uint8_t* buffer, uint32_t size, uint32_t at, uint16_t length, uint32_t oui, uint8_t subtype) {
    if (at + kTlvHeader + length > size) {
        return false;
    }
    memset(buffer + at, 0, kTlvHeader + length);
    const uint16_t header = (uint16_t)(kTlvTypeOrg << 9 | length);
    buffer[at] = (uint8_t)(header >> 8);
    buffer[at + 1] = (uint8_t)header;
    buffer[at + 2] = (uint8_t)(oui >> 16);
    buffer[at + 3] = (uint8_t)(oui >> 8);
    buffer[at + 4] = (uint8_t)oui;
    buffer[at + 5] = subtype;
    return true;
}

void putEtsTables(uint8_t* d, const vexa_dcb_ets* ets) {
    for (uint32_t i = 0; i < VEXA_DCB_MAX_TCS / 2; ++i) {
        d[1 + i] = (uint8_t)((ets->prio_table[2 * i] & 0x7) << 4 | (ets->prio_table[2 * i + 1] & 0x7));
    }
    memcpy(d + 5, ets->tcbw_table, VEXA_DCB_MAX_TCS);
    memcpy(d + 13, ets->tsa_table, VEXA_DCB_MAX_TCS);
}

// Writes slot `slot` of the MIB; returns the TLV's length, 0 when the slot has none, -1 when
// the buffer is too short.
int buildSlot(const vexa_dcbx_cfg* cfg, uint8_t variant, uint32_t slot, uint8_t* buffer, uint32_t size, uint32_t at) {
    uint8_t* d = buffer + at + kTlvHeader + kOrgHeader;
    if (cfg->private_mode != 0) {
        const uint16_t length = kLenPrivate[slot];
        if (!putOrgHeader(buffer, size, at, length, kOuiPrivate, kSubPrivate[slot])) {
            return -1;
        }
        if (slot == 0) {
            memcpy(d, cfg->private_table, VEXA_DCB_PRIVATE_TABLE);
            memcpy(d + kPrivateTableCopy, cfg->private_table, VEXA_DCB_PRIVATE_TABLE);
        } else if (slot == 2) {
            d[0] = (uint8_t)(cfg->etscfg.maxtcs & 0x7);
            memcpy(d + 5, cfg->etscfg.tcbw_table, VEXA_DCB_MAX_TCS);
            memcpy(d + 13, cfg->etscfg.tsa_table, VEXA_DCB_MAX_TCS);
        } else if (slot == 3) {
            d[0] = (uint8_t)(cfg->pfc.pfccap & 0xF);
            d[1] = cfg->pfc.pfcena;
        }
        return length;
    }
    const MibVariant& v = kVariants[variant];
    switch (slot) {
    case 0:
        if (!putOrgHeader(buffer, size, at, kLenEts, v.oui, v.subtype[0])) {
            return -1;
        }
        d[0] = (uint8_t)(cfg->etscfg.willing << 7 | (cfg->etscfg.maxtcs & 0x7));
        putEtsTables(d, variant == 2 ? &cfg->etsrec : &cfg->etscfg);
        return kLenEts;
    case 1:
        if (!putOrgHeader(buffer, size, at, kLenEts, kOuiIeee, kSubEtsRec)) {
            return -1;
        }
        putEtsTables(d, &cfg->etsrec);
        return kLenEts;
    case 2: {
        if (!putOrgHeader(buffer, size, at, kLenPfc, v.oui, v.subtype[2])) {
            return -1;
        }
        d[0] = (uint8_t)((cfg->pfc.willing ? 0x80 : 0) | (cfg->pfc.mbc ? 0x40 : 0) | (cfg->pfc.pfccap & 0xF));
        const uint8_t extra = variant == 1 ? cfg->pfc_ena_var1 : variant == 2 ? cfg->pfc_ena_var2 : 0;
        d[1] = (uint8_t)(cfg->pfc.pfcena | extra);
        return kLenPfc;
    }
    default: {
        if (cfg->numapps == 0) {
            return 0;
        }
        const uint32_t count = cfg->numapps > VEXA_DCB_MAX_APPS ? VEXA_DCB_MAX_APPS : cfg->numapps;
        const uint16_t length = (uint16_t)(kOrgHeader + 1 + 3 * count);
        if (!putOrgHeader(buffer, size, at, length, v.oui, v.subtype[3])) {
            return -1;
        }
        for (uint32_t i = 0; i < count; ++i) {
            d[1 + 3 * i] = (uint8_t)(cfg->app[i].priority << 5 | (cfg->app[i].selector & 0x7));
            d[2 + 3 * i] = (uint8_t)(cfg->app[i].prot_id >> 8);
            d[3 + 3 * i] = (uint8_t)cfg->app[i].prot_id;
        }
        return length;
    }
    }
}

bool ceeFeatureOn(uint32_t status, uint32_t shift) {
    const uint32_t bits = status >> shift & 0x7;
    return (bits & 0x4) == 0 && (bits & 0x3) == 0x3;
}

// Sends a TLV change: the firmware answers the new MIB length in the descriptor's data length,
// so the buffer sent has room for a whole LLDPDU and that answer stays inside it.
int sendTlvChange(vexa_hw* hw, vexa_aq_desc* desc, const void* buffer, uint16_t buffer_len, uint16_t* mib_len) {
    if (buffer_len > VEXA_LLDPDU_MAX) {
        return VEXA_ERR_PARAM;
    }
    uint8_t* room = (uint8_t*)vexa_heap_alloc(hw, VEXA_LLDPDU_MAX);
    if (room == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    memset(room, 0, VEXA_LLDPDU_MAX);
    memcpy(room, buffer, buffer_len);
    desc->flags |= VEXA_AQ_FLAG_RD;
    desc->datalen = (uint16_t)VEXA_LLDPDU_MAX;
    const int status = vexa_osdep_send_aq_cmd(hw, desc, room, (uint16_t)VEXA_LLDPDU_MAX, nullptr);
    vexa_heap_free(hw, room);
    if (status == VEXA_SUCCESS && mib_len != nullptr) {
        *mib_len = desc->datalen;
    }
    return status;
}

}  // namespace

// ---- LLDP agent commands -------------------------------------------------------------------------

int vexa_aq_read_lldp_mib(vexa_hw* hw, uint8_t mib_type, uint8_t bridge_type, void* buffer, uint16_t length,
                          uint16_t* local_len, uint16_t* remote_len) {
    if (buffer == nullptr || length == 0) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_READ_LLDP_MIB);
    vexa_desc_put8(&desc, 16, (uint8_t)((bridge_type << 2 & 0x0C) | (mib_type & 0x3)));
    desc.datalen = length;
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, buffer, length, nullptr);
    if (status == VEXA_SUCCESS) {
        if (local_len != nullptr) {
            *local_len = vexa_desc_get16(&desc, 18);
        }
        if (remote_len != nullptr) {
            *remote_len = vexa_desc_get16(&desc, 20);
        }
    }
    return status;
}

int vexa_aq_lldp_mib_events(vexa_hw* hw, bool enable) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_LLDP_MIB_EVENTS);
    vexa_desc_put8(&desc, 16, enable ? 0x02 : 0x01);
    return vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
}

int vexa_aq_lldp_tlv_add_delete(vexa_hw* hw, uint8_t bridge_type, bool add, void* buffer, uint16_t buffer_len,
                                uint16_t tlv_len, uint16_t* mib_len) {
    if (tlv_len == 0 || buffer == nullptr || buffer_len < tlv_len) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, add ? VEXA_AQC_ADD_LLDP_TLV : VEXA_AQC_DELETE_LLDP_TLV);
    vexa_desc_put8(&desc, 16, (uint8_t)(bridge_type << 2 & 0x0C));
    vexa_desc_put16(&desc, 18, tlv_len);
    return sendTlvChange(hw, &desc, buffer, buffer_len, mib_len);
}

int vexa_aq_replace_lldp_tlv(vexa_hw* hw, uint8_t bridge_type, void* buffer, uint16_t buffer_len, uint16_t first,
                             uint16_t second, uint16_t third, uint16_t* mib_len) {
    if (first == 0 || second == 0 || third == 0 || buffer == nullptr || buffer_len == 0) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_REPLACE_LLDP_TLV);
    vexa_desc_put8(&desc, 16, (uint8_t)(bridge_type << 2 & 0x0C));
    vexa_desc_put16(&desc, 18, first);
    vexa_desc_put16(&desc, 20, third);
    vexa_desc_put16(&desc, 22, second);
    return sendTlvChange(hw, &desc, buffer, buffer_len, mib_len);
}

int vexa_aq_start_lldp(vexa_hw* hw, bool persist) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_START_LLDP);
    vexa_desc_put8(&desc, 16, persist ? 0x3 : 0x1);
    return vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
}

int vexa_aq_read_cee_config(vexa_hw* hw, uint8_t* answer, uint16_t length) {
    if (answer == nullptr || length < VEXA_CEE_ANSWER_SIZE) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_READ_CEE_CONFIG);
    desc.datalen = VEXA_CEE_ANSWER_SIZE;
    return vexa_osdep_send_aq_cmd(hw, &desc, answer, VEXA_CEE_ANSWER_SIZE, nullptr);
}

int vexa_aq_dcbx_agent(vexa_hw* hw, bool start, bool* running) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_DCBX_AGENT);
    vexa_desc_put8(&desc, 16, start ? 1 : 0);
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
    if (running != nullptr) {
        *running = status == VEXA_SUCCESS && vexa_desc_get8(&desc, 16) == 1;
    }
    return status;
}

// ---- DCB commands --------------------------------------------------------------------------------

int vexa_aq_set_tc_bitmap(vexa_hw* hw, uint8_t bitmap, bool set, uint8_t* out_bitmap) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_SET_TC_BITMAP);
    vexa_desc_put8(&desc, 16, bitmap);
    vexa_desc_put8(&desc, 17, set ? 0x80 : 0);
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
    if (status == VEXA_SUCCESS && out_bitmap != nullptr) {
        *out_bitmap = vexa_desc_get8(&desc, 16);
    }
    return status;
}

int vexa_aq_query_dcb_mode(vexa_hw* hw, uint8_t* mode) {
    if (mode == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_QUERY_DCB_MODE);
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
    if (status == VEXA_SUCCESS) {
        *mode = vexa_desc_get8(&desc, 16);
    }
    return status;
}

int vexa_aq_set_dcb_mode(vexa_hw* hw, uint8_t mode) {
    if (mode > VEXA_DCB_MAX_MODE) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_SET_DCB_MODE);
    vexa_desc_put8(&desc, 16, mode);
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
    if (status == VEXA_SUCCESS && vexa_desc_get8(&desc, 16) != mode) {
        return VEXA_ERR_NOT_SUPPORTED;
    }
    return status;
}

int vexa_aq_set_dcb_params(vexa_hw* hw, bool enable) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_SET_DCB_PARAMS);
    vexa_desc_put8(&desc, 16, enable ? 1 : 0);
    vexa_desc_put8(&desc, 17, 1);
    return vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
}

uint8_t vexa_read_dcbx_status(vexa_hw* hw) {
    return (uint8_t)(vexa_rd32(hw, VEXA_REG_DCBX_STATUS) & VEXA_DCBX_STATUS_MASK);
}

// ---- MIB parse and build -------------------------------------------------------------------------

int vexa_parse_lldp_mib(const uint8_t* mib, uint32_t length, vexa_dcbx_cfg* cfg) {
    if (mib == nullptr || cfg == nullptr) {
        return VEXA_ERR_PARAM;
    }
    if (length < VEXA_LLDP_ETH_HEADER) {
        return VEXA_ERR_INVAL_SIZE;
    }
    vexa_dcbx_cfg parsed = *cfg;
    uint32_t at = VEXA_LLDP_ETH_HEADER;
    uint32_t total = 0;
    while (at + kTlvHeader <= length) {
        const uint16_t header = be16(mib + at);
        const uint8_t type = (uint8_t)(header >> 9);
        const uint32_t tlvLength = header & 0x1FF;
        if (type == kTlvTypeEnd) {
            break;
        }
        total += kTlvHeader + tlvLength;
        if (total > VEXA_LLDPDU_MAX) {
            break;
        }
        if (at + kTlvHeader + tlvLength > length) {
            return VEXA_ERR_INVAL_SIZE;  // the TLV runs past the MIB: nothing of it is taken
        }
        const uint8_t* data = mib + at + kTlvHeader;
        if (type == kTlvTypeOrg && tlvLength >= kOrgHeader) {
            const uint32_t oui = be24(data);
            const uint8_t subtype = data[3];
            if (oui == kOuiIeee) {
                parseIeee(subtype, data + kOrgHeader, tlvLength - kOrgHeader, &parsed);
            } else if (oui == kOuiCee && subtype == kSubCee && tlvLength > kCeeMinLength) {
                parseCee(data + kOrgHeader, tlvLength - kOrgHeader, &parsed);
            }
        }
        at += kTlvHeader + tlvLength;
    }
    *cfg = parsed;
    return VEXA_SUCCESS;
}

int vexa_build_lldp_mib(const vexa_dcbx_cfg* cfg, uint8_t variant, uint8_t* buffer, uint32_t size, uint16_t* mib_len) {
    if (cfg == nullptr || buffer == nullptr || mib_len == nullptr || variant > 2) {
        return VEXA_ERR_PARAM;
    }
    uint32_t at = 0;
    for (uint32_t slot = 0; slot < 4; ++slot) {
        if (slot == 1 && variant != 0) {
            continue;
        }
        const int length = buildSlot(cfg, variant, slot, buffer, size, at);
        if (length < 0) {
            return VEXA_ERR_BUF_TOO_SHORT;
        }
        if (length > 0) {
            at += kTlvHeader + (uint32_t)length;
        }
        if (at > VEXA_LLDPDU_MAX) {
            break;
        }
    }
    *mib_len = (uint16_t)at;
    return VEXA_SUCCESS;
}

void vexa_apply_cee_answer(vexa_dcb_port* port, const uint8_t* a) {
    vexa_dcbx_cfg* cfg = &port->local;
    cfg->dcbx_mode = VEXA_DCBX_MODE_CEE;
    cfg->tlv_status = vexa_le32(a + 16);
    vexa_dcb_ets* ets = &cfg->etscfg;
    ets->maxtcs = a[0];
    for (uint32_t i = 0; i < VEXA_DCB_MAX_TCS / 2; ++i) {
        ets->prio_table[2 * i] = (uint8_t)(a[1 + i] & 0xF);
        ets->prio_table[2 * i + 1] = (uint8_t)(a[1 + i] >> 4);
    }
    memcpy(ets->tcbw_table, a + 5, VEXA_DCB_MAX_TCS);
    for (uint32_t i = 0; i < VEXA_DCB_MAX_TCS; ++i) {
        if (ets->prio_table[i] == kCeeGroupStrict) {
            ets->tsa_table[i] = VEXA_TSA_STRICT;
            // A strict priority goes to the last class (none below class 0).
            ets->prio_table[i] = (uint8_t)(ets->maxtcs > 0 ? ets->maxtcs - 1 : 0);
        } else {
            ets->tsa_table[i] = VEXA_TSA_ETS;
        }
    }
    cfg->pfc.pfccap = kCeePfcCapability;
    cfg->pfc.pfcena = a[13];
    const uint16_t word = vexa_le16(a + 14);
    uint32_t count = 0;
    if (ceeFeatureOn(cfg->tlv_status, 8)) {
        cfg->app[count++] = {VEXA_APP_PROT_FCOE, (uint8_t)(word & 0x7), VEXA_APP_SEL_ETHERTYPE};
    }
    if (ceeFeatureOn(cfg->tlv_status, 11)) {
        const vexa_dcbx_cfg* from = cfg->app_mode == 1 ? &port->desired : &port->remote;
        vexa_dcb_app entry = {VEXA_APP_PROT_ISCSI, (uint8_t)(word >> 3 & 0x7), VEXA_APP_SEL_TCP};
        const uint32_t known = from->numapps > VEXA_DCB_MAX_APPS ? VEXA_DCB_MAX_APPS : from->numapps;
        for (uint32_t i = 0; i < known; ++i) {
            const vexa_dcb_app& e = from->app[i];
            if (e.selector == VEXA_APP_SEL_TCP &&
                (e.prot_id == VEXA_APP_PROT_ISCSI || e.prot_id == VEXA_APP_PROT_ISCSI_ALT)) {
                entry.selector = e.selector;
                entry.prot_id = e.prot_id;
                break;
            }
        }
        cfg->app[count++] = entry;
    }
    if (ceeFeatureOn(cfg->tlv_status, 16)) {
        cfg->app[count++] = {VEXA_APP_PROT_FIP, (uint8_t)(word >> 8 & 0x7), VEXA_APP_SEL_ETHERTYPE};
    }
    cfg->numapps = count;
}

// ---- Reading and programming ---------------------------------------------------------------------

int vexa_read_dcb_mib(vexa_hw* hw, uint8_t mib_type, uint8_t bridge_type, vexa_dcbx_cfg* cfg) {
    if (cfg == nullptr) {
        return VEXA_ERR_PARAM;
    }
    uint8_t* buffer = (uint8_t*)vexa_heap_alloc(hw, VEXA_LLDPDU_MAX);
    if (buffer == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    memset(buffer, 0, VEXA_LLDPDU_MAX);
    uint16_t localLength = 0;
    uint16_t remoteLength = 0;
    int status = vexa_aq_read_lldp_mib(hw, mib_type, bridge_type, buffer, (uint16_t)VEXA_LLDPDU_MAX, &localLength,
                                       &remoteLength);
    if (status == VEXA_SUCCESS) {
        // The length the firmware names is outside input: never past the buffer.
        uint32_t length = mib_type == VEXA_MIB_TYPE_REMOTE ? remoteLength : localLength;
        if (length > VEXA_LLDPDU_MAX) {
            length = VEXA_LLDPDU_MAX;
        }
        status = vexa_parse_lldp_mib(buffer, length, cfg);
    }
    vexa_heap_free(hw, buffer);
    return status;
}

int vexa_read_dcb_mibs(vexa_dcb_port* port, uint8_t dcbx_mode) {
    if (port == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_dcbx_cfg* local = dcbx_mode == VEXA_DCBX_MODE_CEE ? &port->desired : &port->local;
    int status = vexa_read_dcb_mib(port->hw, VEXA_MIB_TYPE_LOCAL, VEXA_BRIDGE_NEAREST, local);
    if (status != VEXA_SUCCESS) {
        return status;
    }
    status = vexa_read_dcb_mib(port->hw, VEXA_MIB_TYPE_REMOTE, VEXA_BRIDGE_NEAREST, &port->remote);
    if (status == VEXA_ERR_AQ_ERROR && port->hw->adminq.last_fw_status == VEXA_AQ_RC_ENOENT) {
        status = VEXA_SUCCESS;  // no link partner has sent a MIB
    }
    return status;
}

int vexa_read_dcb_config(vexa_dcb_port* port) {
    if (port == nullptr) {
        return VEXA_ERR_PARAM;
    }
    uint8_t answer[VEXA_CEE_ANSWER_SIZE] = {};
    int status = vexa_aq_read_cee_config(port->hw, answer, sizeof(answer));
    if (status != VEXA_SUCCESS) {
        if (status == VEXA_ERR_AQ_ERROR && port->hw->adminq.last_fw_status == VEXA_AQ_RC_ENOENT) {
            port->local.dcbx_mode = VEXA_DCBX_MODE_IEEE;
            return vexa_read_dcb_mibs(port, VEXA_DCBX_MODE_IEEE);
        }
        return status;
    }
    status = vexa_read_dcb_mibs(port, VEXA_DCBX_MODE_CEE);
    vexa_apply_cee_answer(port, answer);
    return status;
}

namespace {
// Bits 2:0 of the port's DCB status from the hardware.
uint8_t refreshDcbxStatus(vexa_dcb_port* port) {
    const uint8_t status = vexa_read_dcbx_status(port->hw);
    port->dcb_status = (uint8_t)((port->dcb_status & ~VEXA_DCBX_STATUS_MASK) | status);
    return status;
}
}  // namespace

int vexa_dcb_start(vexa_dcb_port* port, bool enable_mib_change) {
    if (port == nullptr || port->hw == nullptr) {
        return VEXA_ERR_PARAM;
    }
    if (port->hw->dev_caps.common_cap.dcb == 0) {
        return VEXA_ERR_NOT_SUPPORTED;
    }
    port->dcb_status |= VEXA_DCB_STATUS_NO_MIB_EVENTS;
    const uint8_t dcbx = refreshDcbxStatus(port);
    if (dcbx == VEXA_DCBX_STATUS_NOT_READY) {
        return VEXA_ERR_NOT_READY;
    }
    if (dcbx < VEXA_DCBX_STATUS_FIRST_NO_READ) {
        const int status = vexa_read_dcb_config(port);
        if (status != VEXA_SUCCESS) {
            return status;
        }
        port->dcb_status &= (uint8_t)~VEXA_DCB_STATUS_NO_MIB_EVENTS;
    }
    if (enable_mib_change) {
        const int status = vexa_aq_lldp_mib_events(port->hw, true);
        if (status != VEXA_SUCCESS) {
            port->dcb_status |= VEXA_DCB_STATUS_NO_MIB_EVENTS;
        }
    }
    return VEXA_SUCCESS;
}

int vexa_lldp_mib_events(vexa_dcb_port* port, bool enable) {
    if (port == nullptr || port->hw == nullptr) {
        return VEXA_ERR_PARAM;
    }
    if (port->hw->dev_caps.common_cap.dcb == 0) {
        return VEXA_ERR_NOT_SUPPORTED;
    }
    if (refreshDcbxStatus(port) == VEXA_DCBX_STATUS_NOT_READY) {
        return VEXA_ERR_NOT_READY;
    }
    const int status = vexa_aq_lldp_mib_events(port->hw, enable);
    if (status == VEXA_SUCCESS) {
        if (enable) {
            port->dcb_status &= (uint8_t)~VEXA_DCB_STATUS_NO_MIB_EVENTS;
        } else {
            port->dcb_status |= VEXA_DCB_STATUS_NO_MIB_EVENTS;
        }
    }
    return status;
}

int vexa_program_dcb_mib(vexa_dcb_port* port) {
    if (port == nullptr) {
        return VEXA_ERR_PARAM;
    }
    uint8_t* buffer = (uint8_t*)vexa_heap_alloc(port->hw, VEXA_LLDPDU_MAX);
    if (buffer == nullptr) {
        return VEXA_ERR_NO_MEMORY;
    }
    const vexa_dcbx_cfg* cfg = &port->local;
    const uint8_t mibType = cfg->app_mode == 1 ? VEXA_MIB_TYPE_LOCAL_APP : VEXA_MIB_TYPE_LOCAL;
    const uint8_t variants[2] = {1, 2};
    const bool split = cfg->pfc_ena_var1 != cfg->pfc_ena_var2;
    const uint32_t rounds = split ? 2 : 1;
    int status = VEXA_SUCCESS;
    for (uint32_t i = 0; i < rounds && status == VEXA_SUCCESS; ++i) {
        uint16_t length = 0;
        status = vexa_build_lldp_mib(cfg, split ? variants[i] : 0, buffer, VEXA_LLDPDU_MAX, &length);
        if (status == VEXA_SUCCESS) {
            status = vexa_aq_set_lldp_mib(port->hw, mibType, buffer, length, nullptr);
        }
    }
    vexa_heap_free(port->hw, buffer);
    return status;
}

int vexa_dcb_mib_change_event(vexa_dcb_port* port, const vexa_cq_event* event) {
    if (port == nullptr || event == nullptr) {
        return VEXA_ERR_PARAM;
    }
    const uint8_t type = vexa_desc_get8(&event->desc, 16);
    const uint32_t length = event->msg_buf == nullptr ? 0 : event->msg_len;
    if ((type & 0xC0) == 0x40) {
        if (length < VEXA_CEE_ANSWER_SIZE) {
            return VEXA_ERR_INVAL_SIZE;  // too short for a CEE answer: nothing changes
        }
        port->desired = port->local;
        vexa_apply_cee_answer(port, event->msg_buf);
        return VEXA_SUCCESS;
    }
    if ((type & 0xC0) == 0x80) {
        if (event->msg_buf == nullptr) {
            return VEXA_ERR_PARAM;
        }
        vexa_dcbx_cfg* cfg = (type & 0x3) == VEXA_MIB_TYPE_REMOTE ? &port->remote : &port->local;
        vexa_dcbx_cfg parsed = *cfg;
        parsed.dcbx_mode = VEXA_DCBX_MODE_IEEE;
        const int status = vexa_parse_lldp_mib(event->msg_buf, length, &parsed);
        if (status == VEXA_SUCCESS) {
            *cfg = parsed;
        }
        return status;
    }
    return VEXA_SUCCESS;
}
