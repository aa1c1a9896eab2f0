// PHY register access over MDIO and the PHY debug helper commands.
#include "vexa_mdio.h"

#include <cstring>

#include "vexa_controlq.h"
#include "vexa_osdep.h"

namespace {
// Sends PHY-related admin commands, each built in a local descriptor that also brings back the
// answer. MDIO reads and writes share one builder, which differs only in the opcode and in the
// direction the value travels. The remaining commands set fixed parameter bytes, and only 0x0682
// has a data buffer. Results reach the caller's pointers only after a successful send.
constexpr uint16_t VEXA_0682_PARAM = 0x1129;
constexpr uint16_t VEXA_0682_FLAGS = VEXA_AQ_FLAG_SI | VEXA_AQ_FLAG_BUF | VEXA_AQ_FLAG_RD;

// For a write, value is input and is left alone; for a read it is filled from the answer, and only
// on success.
int _vexa_mdio_cmd(vexa_hw* hw, uint16_t opcode, uint64_t topo_addr, uint8_t dev_addr, bool extended, uint16_t reg,
                   uint16_t* value) {
    if (dev_addr > VEXA_MDIO_MAX_DEV_ADDR) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, opcode);
    // The address goes in lowest byte first, and bits 48 and up are dropped.
    for (uint32_t i = 0; i < 6; ++i) {
        vexa_desc_put8(&desc, 0x10 + i, (uint8_t)(topo_addr >> (8 * i)));
    }
    // Device address and form share one byte: address 3 gives 0x43 in the extended form and 0x23
    // in the clause 22 form.
    vexa_desc_put8(&desc, 0x16, (uint8_t)((dev_addr & 0x1F) | (extended ? VEXA_MDIO_EXTENDED : VEXA_MDIO_CLAUSE_22)));
    vexa_desc_put16(&desc, 0x18, reg);
    if (opcode == VEXA_AQC_WRITE_MDIO) {
        vexa_desc_put16(&desc, 0x1A, *value);
    }
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
    if (status == VEXA_SUCCESS && opcode == VEXA_AQC_READ_MDIO) {
        *value = vexa_desc_get16(&desc, 0x1A);
    }
    return status;
}

int _vexa_send_plain(vexa_hw* hw, uint16_t opcode) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, opcode);
    return vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
}
}  // namespace

int vexa_aq_read_mdio(vexa_hw* hw, uint64_t topo_addr, uint8_t dev_addr, bool extended, uint16_t reg, uint16_t* value) {
    if (value == nullptr) {
        return VEXA_ERR_PARAM;
    }
    return _vexa_mdio_cmd(hw, VEXA_AQC_READ_MDIO, topo_addr, dev_addr, extended, reg, value);
}

int vexa_aq_write_mdio(vexa_hw* hw, uint64_t topo_addr, uint8_t dev_addr, bool extended, uint16_t reg, uint16_t value) {
    return _vexa_mdio_cmd(hw, VEXA_AQC_WRITE_MDIO, topo_addr, dev_addr, extended, reg, &value);
}

int vexa_aq_set_phy_debug(vexa_hw* hw, uint8_t value, uint8_t b, uint8_t c) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_PHY_DEBUG);
    vexa_desc_put8(&desc, 16, value);
    if (hw->switch_mode) {
        vexa_desc_put8(&desc, 17, 1);
    }
    // The last two arguments go in crossed: c comes before b in the descriptor.
    vexa_desc_put8(&desc, 18, c);
    vexa_desc_put8(&desc, 19, b);
    return vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
}

int vexa_aq_send_0110(vexa_hw* hw) {
    // Without a running admin send ring there is nobody to take the command.
    if (!vexa_sq_is_enabled(hw, &hw->adminq)) {
        // Success here does not prove that the command was sent.
        return VEXA_SUCCESS;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_SEND_0110);
    vexa_desc_put8(&desc, 16, 2);
    return vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
}

int vexa_aq_send_02a4(vexa_hw* hw) { return _vexa_send_plain(hw, VEXA_AQC_SEND_02A4); }

int vexa_aq_send_0682(vexa_hw* hw, uint16_t value, uint8_t a, uint8_t b, uint32_t* out) {
    // One buffer serves both directions: the request is built in it, and the answer is read from
    // the same bytes after the send.
    uint8_t buffer[VEXA_0682_BUFFER_SIZE] = {};
    vexa_put_le16(buffer, value);
    buffer[2] = (uint8_t)(a | (b & 0x0F));
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_SEND_0682);
    desc.flags |= VEXA_0682_FLAGS;
    desc.datalen = VEXA_0682_BUFFER_SIZE;
    vexa_desc_put16(&desc, 18, VEXA_0682_PARAM);
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, buffer, sizeof(buffer), nullptr);
    if (status == VEXA_SUCCESS && out != nullptr) {
        *out = vexa_le32(buffer);
    }
    return status;
}
