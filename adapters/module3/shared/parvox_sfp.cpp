// Identification of pluggable modules and the SFP+ initialisation sequences.
#include "parvox_sfp.h"

#include "parvox_api.h"
#include "parvox_osdep.h"
#include "parvox_phy.h"

namespace {

// Each mask has a meaning only for the module byte it is tested against, and the values overlap.
// 0x08 is the 1000BASE-T bit in the 1 Gb/s byte, the active-cable bit in the SFP cable byte and
// the passive-cable bit in the QSFP 10 Gb/s byte.
constexpr uint8_t SFF_10G_SR = 0x10;
constexpr uint8_t SFF_10G_LR = 0x20;
constexpr uint8_t SFF_10G_ER = 0x80;
constexpr uint8_t SFF_1G_SX = 0x01;
constexpr uint8_t SFF_1G_LX = 0x02;
constexpr uint8_t SFF_1G_T = 0x08;
constexpr uint8_t SFF_PASSIVE_CABLE = 0x04;
constexpr uint8_t SFF_ACTIVE_CABLE = 0x08;
constexpr uint8_t SFF_ACTIVE_LIMITING = 0x04;
constexpr uint8_t QSFP_ACTIVE_CABLE = 0x01;
constexpr uint8_t QSFP_PASSIVE_CABLE = 0x08;
constexpr uint8_t QSFP_NO_SEPARABLE_CONNECTOR = 0x23;
// OUI values hold the three vendor bytes in bits 31-8 with a zero low byte, the form
// _parvox_read_oui builds: bytes 00, 40, 76 (hex) give 0x00407600.
constexpr uint32_t OUI_PASSIVE_CABLE_407600 = 0x00407600;
constexpr uint32_t OUI_MODULE_176A00 = 0x00176A00;
constexpr uint32_t OUI_MODULE_906500 = 0x00906500;
constexpr uint16_t DEVICE_CAPS_ALLOW_ANY_SFP = 0x1;
constexpr uint16_t DEV_ID_TQA_SFP_LOM = 0x10E1;
constexpr uint32_t NL_RESET_POLLS = 100;  // 10 ms apart
// A sequence word in the EEPROM carries its command in bits 15-12 and a 12-bit value below. 0x0014
// is a delay of 20 ms, 0x1003 announces three data words, 0xF000 is the start marker and 0xFFFF
// the end marker.
constexpr uint16_t SEQ_DELAY = 0x0;
constexpr uint16_t SEQ_DATA = 0x1;
constexpr uint16_t SEQ_CONTROL = 0xF;
constexpr uint16_t SEQ_CONTROL_SOL = 0x000;
constexpr uint16_t SEQ_CONTROL_EOL = 0xFFF;

// Module kinds come in pairs, core 0 and the number after it. Any nonzero LAN id picks the second,
// so bus.lan_id must be current before this is called.
uint32_t _parvox_core(parvox_hw* hw, uint32_t core0) { return core0 + (hw->bus.lan_id != 0 ? 1 : 0); }

// Reads three OUI bytes starting at `first`.
int _parvox_read_oui(parvox_hw* hw, uint8_t first, uint32_t* oui) {
    // The bytes are gathered locally, so *oui is written only when all three reads succeed.
    uint8_t b[3] = {};
    for (uint8_t i = 0; i < 3; i++) {
        const int status = hw->phy.ops.read_i2c_eeprom(hw, (uint8_t)(first + i), &b[i]);
        if (status != PARVOX_SUCCESS) {
            return status;
        }
    }
    *oui = (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8;
    return PARVOX_SUCCESS;
}

// A failed module read is treated as an empty cage. A PHY of type NL keeps its type and id,
// because the vendor lookup that would set them again is skipped for it.
int _parvox_sfp_read_failed(parvox_hw* hw) {
    hw->phy.sfp_type = PARVOX_SFP_TYPE_NOT_PRESENT;
    if (hw->phy.type != PARVOX_PHY_NL) {
        hw->phy.id = 0;
        hw->phy.type = PARVOX_PHY_UNKNOWN;
    }
    return PARVOX_ERR_SFP_NOT_PRESENT;
}

// A module outside the tested set. Untested modules are reported unsupported even when
// unsupported modules are allowed: no tool of this system sets up a link that would need one.
int _parvox_refuse_module(parvox_hw* hw, const char* kind) {
    if (hw->allow_unsupported_sfp) {
        parvox_debug("WARNING: Only modules tested by the maker are supported; untested modules may cause unstable "
                     "operation or damage.\n");
    }
    parvox_debug("%s: %s module not supported\n", __func__, kind);
    // Only the type is overwritten. sfp_type, multispeed_fiber and sfp_setup_needed keep what
    // identification stored before the refusal.
    hw->phy.type = PARVOX_PHY_SFP_UNSUPPORTED;
    return PARVOX_ERR_SFP_NOT_SUPPORTED;
}

// A failed capability read counts as not allowed, so an unreadable EEPROM leaves the vendor
// restriction in force.
bool _parvox_any_module_allowed(parvox_hw* hw) {
    uint16_t caps = 0;
    return parvox_get_device_caps(hw, &caps) == PARVOX_SUCCESS && (caps & DEVICE_CAPS_ALLOW_ANY_SFP) != 0;
}

}  // namespace

// The media type picks the SFP or QSFP path. Other media record that no module is present and
// leave phy.type alone.
int parvox_identify_module_generic(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    switch (parvox_get_media_type(hw)) {
    case PARVOX_MEDIA_FIBER: return parvox_identify_sfp_module_generic(hw);
    case PARVOX_MEDIA_FIBER_QSFP: return parvox_identify_qsfp_module_generic(hw);
    default: hw->phy.sfp_type = PARVOX_SFP_TYPE_NOT_PRESENT; return PARVOX_ERR_SFP_NOT_PRESENT;
    }
}

// Reads the identifier and compliance bytes, derives the module kind, then the vendor type, and
// only then decides whether the module is accepted. The results are left in hw->phy, where the
// layer query and the init-sequence lookup pick them up.
int parvox_identify_sfp_module_generic(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    if (parvox_get_media_type(hw) != PARVOX_MEDIA_FIBER) {
        hw->phy.sfp_type = PARVOX_SFP_TYPE_NOT_PRESENT;
        return PARVOX_ERR_SFP_NOT_PRESENT;
    }
    // The LAN id has to be refreshed before the kind is chosen, as _parvox_core turns it into the
    // core 0 or core 1 kind.
    if (hw->mac.ops.set_lan_id != nullptr) {
        hw->mac.ops.set_lan_id(hw);
    }
    // Kept for the comparison below. A failed read stores the not-present type, so putting the
    // same module back counts as a change and asks for setup again.
    const uint32_t oldType = hw->phy.sfp_type;
    uint8_t identifier = 0;
    if (hw->phy.ops.read_i2c_eeprom(hw, PARVOX_SFF_IDENTIFIER, &identifier) != PARVOX_SUCCESS) {
        return _parvox_sfp_read_failed(hw);
    }
    if (identifier != PARVOX_SFF_ID_SFP) {
        hw->phy.type = PARVOX_PHY_SFP_UNSUPPORTED;
        return PARVOX_ERR_SFP_NOT_SUPPORTED;
    }
    uint8_t comp1g = 0;
    uint8_t comp10g = 0;
    uint8_t cable = 0;
    // All three bytes are read before any of them is used, so a module pulled midway leaves no
    // half-derived kind.
    if (hw->phy.ops.read_i2c_eeprom(hw, PARVOX_SFF_1GBE_COMP, &comp1g) != PARVOX_SUCCESS ||
        hw->phy.ops.read_i2c_eeprom(hw, PARVOX_SFF_10GBE_COMP, &comp10g) != PARVOX_SUCCESS ||
        hw->phy.ops.read_i2c_eeprom(hw, PARVOX_SFF_CABLE_TECH, &cable) != PARVOX_SUCCESS) {
        return _parvox_sfp_read_failed(hw);
    }
    const bool passive = (cable & SFF_PASSIVE_CABLE) != 0;
    const bool active = (cable & SFF_ACTIVE_CABLE) != 0;
    uint32_t kind = PARVOX_SFP_TYPE_UNKNOWN;
    // On this MAC the kinds carry no core number, and a module that is neither a passive cable, SR
    // nor LR stays unknown.
    if (hw->mac.type == PARVOX_MAC_TQA) {
        if (passive) {
            kind = PARVOX_SFP_DA_CU;
        } else if ((comp10g & SFF_10G_SR) != 0) {
            kind = PARVOX_SFP_SR;
        } else if ((comp10g & SFF_10G_LR) != 0) {
            kind = PARVOX_SFP_LR;
        }
    } else if (passive) {
        // Cable bits are tested before optics bits, and passive before active: a cable byte of
        // 0x0C is taken as passive.
        kind = _parvox_core(hw, PARVOX_SFP_DA_CU_CORE0);
    } else if (active) {
        uint8_t spec = 0;
        (void)hw->phy.ops.read_i2c_eeprom(hw, PARVOX_SFF_CABLE_SPEC_COMP, &spec);
        // Only a limiting active cable gets a kind. spec starts at 0, so a read that stores
        // nothing leaves the kind unknown.
        if ((spec & SFF_ACTIVE_LIMITING) != 0) {
            kind = _parvox_core(hw, PARVOX_SFP_DA_ACT_LMT_CORE0);
        }
    } else if ((comp10g & (SFF_10G_SR | SFF_10G_LR)) != 0) {
        // 10 Gb/s bits win over 1 Gb/s bits, so a dual-rate SR/SX module is filed under SR/LR.
        // With comp10g 0x10 and LAN id 1 the kind is PARVOX_SFP_SRLR_CORE0 + 1.
        kind = _parvox_core(hw, PARVOX_SFP_SRLR_CORE0);
    } else if ((comp10g & SFF_10G_ER) != 0) {
        kind = _parvox_core(hw, PARVOX_SFP_ER_CORE0);
    } else if ((comp1g & SFF_1G_T) != 0) {
        kind = _parvox_core(hw, PARVOX_SFP_1G_CU_CORE0);
    } else if ((comp1g & SFF_1G_SX) != 0) {
        kind = _parvox_core(hw, PARVOX_SFP_1G_SX_CORE0);
    } else if ((comp1g & SFF_1G_LX) != 0) {
        kind = _parvox_core(hw, PARVOX_SFP_1G_LX_CORE0);
    }
    hw->phy.sfp_type = kind;
    // The flag is only raised here. Finding the same kind again leaves an earlier request for
    // setup pending.
    if (kind != oldType) {
        hw->phy.sfp_setup_needed = 1;
    }
    // Both rates must be of the same reach: SX with SR, or LX with LR. comp1g 0x01 with comp10g
    // 0x20 pairs SX with LR and gives 0.
    hw->phy.multispeed_fiber = (((comp1g & SFF_1G_SX) != 0 && (comp10g & SFF_10G_SR) != 0) ||
                                ((comp1g & SFF_1G_LX) != 0 && (comp10g & SFF_10G_LR) != 0))
                                   ? 1
                                   : 0;
    if (hw->phy.type != PARVOX_PHY_NL) {
        hw->phy.id = identifier;
        uint32_t oui = 0;
        if (_parvox_read_oui(hw, PARVOX_SFF_VENDOR_OUI, &oui) != PARVOX_SUCCESS) {
            return _parvox_sfp_read_failed(hw);
        }
        if (oui == OUI_PASSIVE_CABLE_407600) {
            if (passive) {
                hw->phy.type = PARVOX_PHY_SFP_PASSIVE_407600;
            }
        } else if (oui == OUI_MODULE_176A00) {
            hw->phy.type = PARVOX_PHY_SFP_176A00;
        } else if (oui == PARVOX_MAKER_SFP_OUI) {
            hw->phy.type = PARVOX_PHY_SFP_MAKER;
        } else if (oui == OUI_MODULE_906500) {
            hw->phy.type = active ? PARVOX_PHY_SFP_906500_ACTIVE : PARVOX_PHY_SFP_906500;
        } else {
            // Vendors outside the list get a generic type, with passive again tested before active
            // so that type and kind agree.
            hw->phy.type = passive  ? PARVOX_PHY_SFP_PASSIVE_UNKNOWN
                           : active ? PARVOX_PHY_SFP_ACTIVE_UNKNOWN
                                    : PARVOX_PHY_SFP_UNKNOWN;
        }
    }
    // Cables, and every module on this MAC, are accepted whatever the vendor. An active cable that
    // is not limiting therefore succeeds here with an unknown kind, and
    // parvox_get_sfp_init_sequence_offsets turns it down later.
    if (passive || active || hw->mac.type == PARVOX_MAC_TQA) {
        return PARVOX_SUCCESS;
    }
    // The range test relies on the numeric order of the kinds: a new kind numbered inside it would
    // be accepted from any vendor. Kinds outside it need the EEPROM capability bit or the maker's
    // OUI.
    if (_parvox_any_module_allowed(hw) || (kind >= PARVOX_SFP_1G_CU_CORE0 && kind <= PARVOX_SFP_ER_CORE0 + 1) ||
        hw->phy.type == PARVOX_PHY_SFP_MAKER) {
        return PARVOX_SUCCESS;
    }
    return _parvox_refuse_module(hw, "SFP+");
}

// Follows the SFP path with other byte offsets. Cables take their type from the compliance bytes
// alone, and only optics go on to the vendor check.
int parvox_identify_qsfp_module_generic(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    if (parvox_get_media_type(hw) != PARVOX_MEDIA_FIBER_QSFP) {
        hw->phy.sfp_type = PARVOX_SFP_TYPE_NOT_PRESENT;
        return PARVOX_ERR_SFP_NOT_PRESENT;
    }
    if (hw->mac.ops.set_lan_id != nullptr) {
        hw->mac.ops.set_lan_id(hw);
    }
    const uint32_t oldType = hw->phy.sfp_type;
    // Unlike _parvox_sfp_read_failed, this clears type and id whatever the PHY type was.
    auto failed = [hw]() {
        hw->phy.type = PARVOX_PHY_UNKNOWN;
        hw->phy.id = 0;
        hw->phy.sfp_type = PARVOX_SFP_TYPE_NOT_PRESENT;
        return PARVOX_ERR_SFP_NOT_PRESENT;
    };
    uint8_t identifier = 0;
    if (hw->phy.ops.read_i2c_eeprom(hw, PARVOX_SFF_IDENTIFIER, &identifier) != PARVOX_SUCCESS) {
        return failed();
    }
    if (identifier != PARVOX_SFF_ID_QSFP_PLUS) {
        hw->phy.type = PARVOX_PHY_SFP_UNSUPPORTED;
        return PARVOX_ERR_SFP_NOT_SUPPORTED;
    }
    hw->phy.id = PARVOX_SFF_ID_QSFP_PLUS;
    uint8_t comp10g = 0;
    uint8_t comp1g = 0;
    if (hw->phy.ops.read_i2c_eeprom(hw, PARVOX_SFF_QSFP_10GBE_COMP, &comp10g) != PARVOX_SUCCESS ||
        hw->phy.ops.read_i2c_eeprom(hw, PARVOX_SFF_QSFP_1GBE_COMP, &comp1g) != PARVOX_SUCCESS) {
        return failed();
    }
    const bool optics = (comp10g & (SFF_10G_SR | SFF_10G_LR)) != 0;
    uint32_t kind = 0;
    // Cable and optics bits share one byte here, so the order of the tests decides: passive cable,
    // then optics, then active cable. 0x11 is taken as SR optics.
    if ((comp10g & QSFP_PASSIVE_CABLE) != 0) {
        hw->phy.type = PARVOX_PHY_QSFP_PASSIVE;
        kind = _parvox_core(hw, PARVOX_SFP_DA_CU_CORE0);
    } else if (optics) {
        kind = _parvox_core(hw, PARVOX_SFP_SRLR_CORE0);
    } else if ((comp10g & QSFP_ACTIVE_CABLE) != 0) {
        hw->phy.type = PARVOX_PHY_QSFP_ACTIVE;
        kind = _parvox_core(hw, PARVOX_SFP_DA_ACT_LMT_CORE0);
    } else {
        // With no known bit set, the module still passes as an active cable if its connector is
        // not separable, its length is nonzero and the upper half of the technology byte is zero.
        // Connector 0x23, length 3 and technology 0x07 pass; technology 0xA0 is refused. connector
        // and length start at 0, so reads that store nothing end in refusal.
        uint8_t connector = 0;
        uint8_t length = 0;
        uint8_t technology = 0;
        (void)hw->phy.ops.read_i2c_eeprom(hw, PARVOX_SFF_QSFP_CONNECTOR, &connector);
        (void)hw->phy.ops.read_i2c_eeprom(hw, PARVOX_SFF_QSFP_CABLE_LENGTH, &length);
        (void)hw->phy.ops.read_i2c_eeprom(hw, PARVOX_SFF_QSFP_DEVICE_TECH, &technology);
        if (connector != QSFP_NO_SEPARABLE_CONNECTOR || length == 0 || (technology & 0xF0) != 0) {
            hw->phy.type = PARVOX_PHY_SFP_UNSUPPORTED;
            return PARVOX_ERR_SFP_NOT_SUPPORTED;
        }
        hw->phy.type = PARVOX_PHY_QSFP_ACTIVE;
        kind = _parvox_core(hw, PARVOX_SFP_DA_ACT_LMT_CORE0);
    }
    hw->phy.sfp_type = kind;
    if (kind != oldType) {
        hw->phy.sfp_setup_needed = 1;
    }
    hw->phy.multispeed_fiber = (((comp1g & SFF_1G_SX) != 0 && (comp10g & SFF_10G_SR) != 0) ||
                                ((comp1g & SFF_1G_LX) != 0 && (comp10g & SFF_10G_LR) != 0))
                                   ? 1
                                   : 0;
    if (!optics) {
        return PARVOX_SUCCESS;
    }
    uint32_t oui = 0;
    if (_parvox_read_oui(hw, PARVOX_SFF_QSFP_VENDOR_OUI, &oui) != PARVOX_SUCCESS) {
        return failed();
    }
    hw->phy.type = oui == PARVOX_MAKER_SFP_OUI ? PARVOX_PHY_QSFP_MAKER : PARVOX_PHY_QSFP_UNKNOWN;
    // No kind is exempt from the vendor check here, in contrast to the 1 Gb/s and ER modules of
    // the SFP path.
    if (_parvox_any_module_allowed(hw) || hw->phy.type == PARVOX_PHY_QSFP_MAKER) {
        return PARVOX_SUCCESS;
    }
    return _parvox_refuse_module(hw, "QSFP");
}

// Identifies the module afresh and returns its physical-layer bit, or 0 if there is none. The
// identification status can be ignored because the type fields it leaves behind are tested next.
uint64_t parvox_get_supported_phy_sfp_layer_generic(parvox_hw* hw) {
    if (hw->phy.ops.identify_module != nullptr) {
        (void)hw->phy.ops.identify_module(hw);
    }
    // This depends on the order of the PHY type numbers: a new module type must lie between these
    // two bounds or its layer is reported as 0.
    if (hw->phy.sfp_type == PARVOX_SFP_TYPE_NOT_PRESENT || hw->phy.type < PARVOX_PHY_SFP_PASSIVE_407600 ||
        hw->phy.type > PARVOX_PHY_QSFP_UNKNOWN) {
        return 0;
    }
    // For cables the type alone settles the layer. Optics types name only the vendor, so their
    // compliance bytes are read again.
    switch (hw->phy.type) {
    case PARVOX_PHY_SFP_PASSIVE_407600:
    case PARVOX_PHY_SFP_PASSIVE_UNKNOWN:
    case PARVOX_PHY_QSFP_PASSIVE: return 0x0008;
    case PARVOX_PHY_SFP_ACTIVE_UNKNOWN:
    case PARVOX_PHY_SFP_906500_ACTIVE:
    case PARVOX_PHY_QSFP_ACTIVE: return 0x2000;
    case PARVOX_PHY_QSFP_MAKER:
    case PARVOX_PHY_QSFP_UNKNOWN: {
        uint8_t comp10g = 0;
        (void)hw->phy.ops.read_i2c_eeprom(hw, PARVOX_SFF_QSFP_10GBE_COMP, &comp10g);
        return (comp10g & SFF_10G_SR) != 0 ? 0x0040 : (comp10g & SFF_10G_LR) != 0 ? 0x0010 : 0;
    }
    default: {
        uint8_t comp1g = 0;
        uint8_t comp10g = 0;
        (void)hw->phy.ops.read_i2c_eeprom(hw, PARVOX_SFF_1GBE_COMP, &comp1g);
        (void)hw->phy.ops.read_i2c_eeprom(hw, PARVOX_SFF_10GBE_COMP, &comp10g);
        // The first match wins, SR before LR and 10 Gb/s before 1 Gb/s, so a dual-rate SR/SX
        // module reports only its SR layer.
        if ((comp10g & SFF_10G_SR) != 0) {
            return 0x0040;
        }
        if ((comp10g & SFF_10G_LR) != 0) {
            return 0x0010;
        }
        if ((comp1g & SFF_1G_T) != 0) {
            return 0x0002;
        }
        return (comp1g & SFF_1G_SX) != 0 ? 0x4000 : 0;
    }
    }
}

// Looks up the module kind in an EEPROM list of two-word entries, an id and the offset of its data
// block, ended by id 0xFFFF. phy.sfp_type must already be set by identification. *list_offset is
// written only on success, while *data_offset may already hold a rejected value on failure.
int parvox_get_sfp_init_sequence_offsets(parvox_hw* hw, uint16_t* list_offset, uint16_t* data_offset) {
    parvox_trace_entry(__func__);
    const uint32_t kind = hw->phy.sfp_type;
    if (kind == PARVOX_SFP_TYPE_UNKNOWN) {
        return PARVOX_ERR_SFP_NOT_SUPPORTED;
    }
    if (kind == PARVOX_SFP_TYPE_NOT_PRESENT) {
        return PARVOX_ERR_SFP_NOT_PRESENT;
    }
    if (hw->device_id == DEV_ID_TQA_SFP_LOM && kind == PARVOX_SFP_DA_CU) {
        return PARVOX_ERR_SFP_NOT_SUPPORTED;
    }
    // The 1 Gb/s modules, limiting active cables and ER optics share the SR/LR sequences.
    uint16_t wanted = (uint16_t)kind;
    // The core is carried over by parity, which needs every core 0 kind in this range to be odd. A
    // 1 Gb/s SX module on core 1 has an even kind and so looks for PARVOX_SFP_SRLR_CORE0 + 1.
    if (kind >= PARVOX_SFP_DA_ACT_LMT_CORE0 && kind <= PARVOX_SFP_ER_CORE0 + 1) {
        wanted = (kind & 1) != 0 ? PARVOX_SFP_SRLR_CORE0 : PARVOX_SFP_SRLR_CORE0 + 1;
    }
    uint16_t offset = 0;
    if (hw->eeprom.ops.read(hw, PARVOX_WORD_SFP_INIT_LIST, &offset) != PARVOX_SUCCESS) {
        parvox_debug("%s: eeprom read at offset %d failed\n", __func__, PARVOX_WORD_SFP_INIT_LIST);
        return PARVOX_ERR_SFP_NO_INIT_SEQ;
    }
    // Both values mean that the EEPROM has no list, which is reported differently from a list that
    // lacks the module.
    if (offset == 0 || offset == 0xFFFF) {
        return PARVOX_ERR_SFP_NO_INIT_SEQ;
    }
    offset++;  // the list's first word is not an id
    // The list has no length word; a match, the 0xFFFF id or a failed read ends the walk. If the
    // list starts at 0x0100, the first id is at 0x0101 and the second at 0x0103; a match on the
    // second returns 0x0104 in *list_offset, the word after the id.
    for (;;) {
        uint16_t id = 0;
        if (hw->eeprom.ops.read(hw, offset, &id) != PARVOX_SUCCESS) {
            parvox_debug("%s: eeprom read at offset %d failed\n", __func__, offset);
            return PARVOX_ERR_PHY;
        }
        if (id == 0xFFFF) {
            parvox_debug("%s: No matching SFP+ module found\n", __func__);
            return PARVOX_ERR_SFP_NOT_SUPPORTED;
        }
        if (id == wanted) {
            offset++;
            if (hw->eeprom.ops.read(hw, offset, data_offset) != PARVOX_SUCCESS) {
                parvox_debug("%s: eeprom read at offset %d failed\n", __func__, offset);
                return PARVOX_ERR_PHY;
            }
            // An id may be listed without a data block, and that counts as an unsupported module.
            if (*data_offset == 0 || *data_offset == 0xFFFF) {
                parvox_debug("%s: SFP+ module not supported\n", __func__);
                return PARVOX_ERR_SFP_NOT_SUPPORTED;
            }
            *list_offset = offset;
            return PARVOX_SUCCESS;
        }
        offset = (uint16_t)(offset + 2);
    }
}

// Resets the PHY, waits for the reset to finish, then plays the EEPROM sequence for the identified
// module into its registers. The order matters, since the sequence is meant for a PHY that has
// come out of reset.
int parvox_reset_phy_nl(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    // A blocked reset is reported as success, and the init sequence is skipped along with it.
    if (parvox_check_reset_blocked(hw)) {
        return PARVOX_SUCCESS;
    }
    uint16_t control = 0;
    (void)parvox_read_phy_reg(hw, 0, 4, &control);
    (void)parvox_write_phy_reg(hw, 0, 4, (uint16_t)(control | 0x8000));
    bool done = false;
    // Bit 15, set above with the other bits kept, is polled until the PHY clears it. The wait
    // gives up after 100 polls, about one second.
    for (uint32_t i = 0; i < NL_RESET_POLLS; i++) {
        (void)parvox_read_phy_reg(hw, 0, 4, &control);
        if ((control & 0x8000) == 0) {
            done = true;
            break;
        }
        parvox_delay_ms(10);
    }
    if (!done) {
        parvox_debug("%s: PHY reset did not complete.\n", __func__);
        return PARVOX_ERR_PHY;
    }
    uint16_t listOffset = 0;
    uint16_t dataOffset = 0;
    int status = parvox_get_sfp_init_sequence_offsets(hw, &listOffset, &dataOffset);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    uint16_t offset = dataOffset;
    uint16_t word = 0;
    // Reads the next sequence word and moves on only if the read worked. The function name is
    // spelled out because __func__ inside a lambda names its call operator.
    auto next = [&](uint16_t* value) {
        if (hw->eeprom.ops.read(hw, offset, value) != PARVOX_SUCCESS) {
            parvox_debug("%s: eeprom read at offset %d failed\n", "parvox_reset_phy_nl", offset);
            return false;
        }
        offset++;
        return true;
    };
    if (!next(&word)) {  // the block's first word is not a command
        return PARVOX_ERR_PHY;
    }
    // The end marker is the only successful way out. Registers written before an error keep their
    // new values, as nothing is rolled back.
    for (;;) {
        if (!next(&word)) {
            return PARVOX_ERR_PHY;
        }
        const uint16_t kind = (uint16_t)(word >> 12);
        const uint16_t value = (uint16_t)(word & 0x0FFF);
        if (kind == SEQ_DELAY) {
            parvox_debug("%s: DELAY: %d MS\n", __func__, value);
            parvox_delay_ms(value);
        } else if (kind == SEQ_DATA) {
            parvox_debug("%s: DATA:\n", __func__);
            uint16_t reg = 0;
            if (!next(&reg)) {
                return PARVOX_ERR_PHY;
            }
            // The count is followed by a start register and then the data. Words 0x1003, 0x0010,
            // a, b, c write a to register 0x0010, b to 0x0011 and c to 0x0012. A count of 0 uses
            // up the register word and writes nothing.
            for (uint16_t i = 0; i < value; i++) {
                uint16_t data = 0;
                if (!next(&data)) {
                    return PARVOX_ERR_PHY;
                }
                (void)parvox_write_phy_reg(hw, reg, 1, data);
                parvox_debug("%s: Wrote %4.4x to %4.4x\n", __func__, data, reg);
                reg++;
            }
        } else if (kind == SEQ_CONTROL) {
            parvox_debug("%s: CONTROL:\n", __func__);
            if (value == SEQ_CONTROL_EOL) {
                parvox_debug("%s: EOL\n", __func__);
                return PARVOX_SUCCESS;
            }
            // The start marker has no effect of its own and the loop goes on; control values other
            // than the two markers abort the sequence.
            if (value != SEQ_CONTROL_SOL) {
                parvox_debug("%s: Bad control value\n", __func__);
                return PARVOX_ERR_PHY;
            }
            parvox_debug("%s: SOL\n", __func__);
        } else {
            parvox_debug("%s: Bad control type\n", __func__);
            return PARVOX_ERR_PHY;
        }
    }
}
