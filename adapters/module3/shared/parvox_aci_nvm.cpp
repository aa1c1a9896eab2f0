// NVM commands over the admin command interface and the NVM resource.
#include "parvox_aci_nvm.h"

#include <cstring>

#include "parvox_aci_caps.h"
#include "parvox_osdep.h"
#include "parvox_registers.h"

namespace {

// Builds descriptors for the NVM admin commands and sends them. Each command function initialises
// a descriptor with an opcode, writes its fields at byte offsets from 16 up, and passes it to
// parvox_aci_send_cmd; replies come back in the same descriptor or in the caller's buffer. The
// plain commands do not take the NVM resource, so holding it around them is up to the caller. The
// two minimum-revision functions at the end show the expected order: acquire, read or update,
// activate after an update, release.
bool _parvox_nvm_blank(parvox_hw* hw) {
    // Blank means the NOT_BLANK bit is clear. The register is read again on each call, so acquire
    // and release agree on whether there is a resource as long as the bit does not change between
    // them.
    return (parvox_read_reg(hw, PARVOX_GL_NVM_STATUS) & PARVOX_GL_NVM_STATUS_NOT_BLANK) == 0;
}

// The offset, module and length fields shared by the read and the update.
void _parvox_nvm_fields(parvox_aci_desc* desc, uint16_t module, uint32_t offset, uint16_t length) {
    // The offset is split into its low 16 bits at byte 16 and bits 16 to 23 at byte 18: 0x123456
    // becomes 0x3456 and 0x12. Higher bits would be dropped. Byte 19 is left for the caller's
    // flags.
    parvox_desc_set16(desc, 16, (uint16_t)offset);
    parvox_desc_set8(desc, 18, (uint8_t)(offset >> 16));
    parvox_desc_set16(desc, 20, module);
    parvox_desc_set16(desc, 22, length);
}

}  // namespace

// ---- The NVM resource ---------------------------------------------------------------------------
int parvox_acquire_nvm(parvox_hw* hw, uint16_t access) {
    parvox_trace_entry(__func__);
    if (_parvox_nvm_blank(hw)) {
        return PARVOX_SUCCESS;  // a blank NVM has no resource to take
    }
    // The hold time passed here is 360000 ms, six minutes.
    return parvox_acquire_res(hw, PARVOX_RES_NVM, access, PARVOX_NVM_RESOURCE_HOLD_MS);
}

// Pairs with a successful parvox_acquire_nvm. The blank test is repeated because acquire also
// succeeds on a blank NVM, where nothing was taken and nothing must be given back.
void parvox_release_nvm(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    if (!_parvox_nvm_blank(hw)) {
        parvox_release_res(hw, PARVOX_RES_NVM);
    }
}

// ---- Read, erase, update --------------------------------------------------------------------------
int parvox_aci_read_nvm(parvox_hw* hw, uint16_t module, uint32_t offset, uint16_t length, void* data, bool last,
                        bool read_shadow_ram) {
    parvox_trace_entry(__func__);
    // The limit itself, 0xFFFFFF, is accepted. One more, 0x1000000, would turn into offset 0 in
    // the 24-bit field and read the wrong place.
    if (offset > PARVOX_NVM_MAX_OFFSET) {
        return PARVOX_ERR_PARAM;
    }
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_NVM_READ);
    uint8_t flags = last ? PARVOX_NVM_LAST_CMD : 0;
    // read_shadow_ram matters for module 0 alone. Module 0 with last set and read_shadow_ram false
    // gives 0x81; module 0x130 with the same arguments gives 0x01.
    if (module == 0 && !read_shadow_ram) {
        flags |= PARVOX_NVM_FLASH_ONLY;
    }
    _parvox_nvm_fields(&desc, module, offset, length);
    parvox_desc_set8(&desc, 19, flags);
    // length is both the field in the command and the buffer size, so data must have room for
    // length bytes.
    return parvox_aci_send_cmd(hw, &desc, data, length);
}

int parvox_aci_erase_nvm(parvox_hw* hw, uint16_t module) {
    parvox_trace_entry(__func__);
    // The module's length word sits in the shadow RAM's module table.
    uint16_t length = 0;
    // The word after the module's own table entry holds its length, and the table is addressed in
    // bytes. Module 0x42 gives 2 * 0x42 + 2 = 0x86, the byte offset of word 0x43. Module 0 with
    // read_shadow_ram true keeps the flash-only flag off.
    const int status = parvox_aci_read_nvm(hw, 0, 2u * module + 2u, sizeof(length), &length, true, true);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_NVM_ERASE);
    // Offset 0 with the length just read makes the erase cover the module from its start.
    parvox_desc_set16(&desc, 16, 0);
    parvox_desc_set8(&desc, 18, 0);
    parvox_desc_set16(&desc, 20, module);
    parvox_desc_set16(&desc, 22, length);
    return parvox_aci_send_cmd(hw, &desc, nullptr, 0);
}

int parvox_aci_update_nvm(parvox_hw* hw, uint16_t module, uint32_t offset, uint16_t length, void* data, bool last,
                          uint8_t command_flags) {
    parvox_trace_entry(__func__);
    // Same 24-bit limit as the read, since both fill the offset through _parvox_nvm_fields.
    if (offset > PARVOX_NVM_MAX_OFFSET) {
        return PARVOX_ERR_PARAM;
    }
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_NVM_WRITE);
    // RD is set on the commands whose buffer carries data to the firmware; the read commands leave
    // it clear.
    desc.flags |= PARVOX_ACI_FLAG_RD;
    _parvox_nvm_fields(&desc, module, offset, length);
    // The last-command bit is merged into the caller's flags: 0x40 with last true is sent as 0x41.
    parvox_desc_set8(&desc, 19, (uint8_t)(command_flags | (last ? PARVOX_NVM_LAST_CMD : 0)));
    return parvox_aci_send_cmd(hw, &desc, data, length);
}

// ---- Configuration records --------------------------------------------------------------------------
int parvox_aci_read_nvm_cfg(parvox_hw* hw, uint8_t command_flags, uint16_t field_id, void* data, uint16_t size,
                            uint16_t* elements) {
    parvox_trace_entry(__func__);
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_NVM_CFG_READ);
    parvox_desc_set8(&desc, 16, command_flags);
    parvox_desc_set16(&desc, 20, field_id);
    const int status = parvox_aci_send_cmd(hw, &desc, data, size);
    // The element count comes from the reply at byte 18 and is stored on success alone. Pass null
    // when it is not needed.
    if (status == PARVOX_SUCCESS && elements != nullptr) {
        *elements = parvox_desc_get16(&desc, 18);
    }
    return status;
}

int parvox_aci_write_nvm_cfg(parvox_hw* hw, uint8_t command_flags, void* data, uint16_t size, uint16_t elements) {
    parvox_trace_entry(__func__);
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_NVM_CFG_WRITE);
    desc.flags |= PARVOX_ACI_FLAG_RD;
    parvox_desc_set8(&desc, 16, command_flags);
    // The caller states the element count; it is not derived from size. It uses the same byte 18
    // in which the configuration read returns its count.
    parvox_desc_set16(&desc, 18, elements);
    return parvox_aci_send_cmd(hw, &desc, data, size);
}

// ---- Checksum, activation and package steps ------------------------------------------------------------
int parvox_nvm_validate_checksum(parvox_hw* hw) {
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_NVM_CHECKSUM);
    parvox_desc_set8(&desc, 16, 1);  // verify
    const int status = parvox_aci_send_cmd(hw, &desc, nullptr, 0);
    // A command that succeeds says nothing yet about the checksum: the verdict is the word at byte
    // 18, which must be 0xBABA. A mismatch gets its own error code, while a failed command returns
    // its status unchanged.
    if (status == PARVOX_SUCCESS && parvox_desc_get16(&desc, 18) != PARVOX_NVM_CHECKSUM_CORRECT) {
        parvox_debug("%s: Invalid Shadow Ram checksum\n", __func__);
        return PARVOX_ERR_NVM_CHECKSUM;
    }
    return status;
}

int parvox_nvm_recalc_checksum(parvox_hw* hw) {
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_NVM_CHECKSUM);
    parvox_desc_set8(&desc, 16, 2);  // recalculate
    // No verdict is read from the reply here; the result is just the command status.
    return parvox_aci_send_cmd(hw, &desc, nullptr, 0);
}

int parvox_nvm_write_activate(parvox_hw* hw, uint16_t flags, uint8_t* response) {
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_NVM_WRITE_ACTIVATE);
    // The high byte of flags goes to byte 18 and the low byte to 19, so PARVOX_NVM_ACTIVATE_SR
    // (0x0100) is sent as 0x01 and 0x00.
    parvox_desc_set8(&desc, 18, (uint8_t)(flags >> 8));
    parvox_desc_set8(&desc, 19, (uint8_t)flags);
    const int status = parvox_aci_send_cmd(hw, &desc, nullptr, 0);
    // The response byte is copied whatever the status is, so look at the returned status before
    // using it.
    if (response != nullptr) {
        *response = parvox_desc_get8(&desc, 19);
    }
    return status;
}

int parvox_nvm_save_factory_settings(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_NVM_SR_DUMP);
    return parvox_aci_send_cmd(hw, &desc, nullptr, 0);
}

int parvox_aci_nvm_update_empr(parvox_hw* hw) {
    parvox_trace_entry(__func__);
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_NVM_UPDATE_EMPR);
    return parvox_aci_send_cmd(hw, &desc, nullptr, 0);
}

int parvox_nvm_set_pkg_data(parvox_hw* hw, bool del_pkg_data, void* data, uint16_t length) {
    parvox_trace_entry(__func__);
    // Null data is accepted with length 0, which lets del_pkg_data be sent without a package.
    if (length != 0 && data == nullptr) {
        return PARVOX_ERR_PARAM;
    }
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_NVM_PKG_DATA);
    desc.flags |= PARVOX_ACI_FLAG_RD;
    parvox_desc_set8(&desc, 19, del_pkg_data ? 1 : 0);
    return parvox_aci_send_cmd(hw, &desc, data, length);
}

int parvox_nvm_pass_component_tbl(parvox_hw* hw, void* data, uint16_t length, uint8_t transfer_flag,
                                  uint8_t* comp_response, uint8_t* comp_response_code) {
    parvox_trace_entry(__func__);
    // All three pointers are required, unlike the optional outputs of the other commands in this
    // file.
    if (data == nullptr || comp_response == nullptr || comp_response_code == nullptr) {
        return PARVOX_ERR_PARAM;
    }
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_NVM_PASS_COMP_TBL);
    desc.flags |= PARVOX_ACI_FLAG_RD;
    parvox_desc_set8(&desc, 19, transfer_flag);
    const int status = parvox_aci_send_cmd(hw, &desc, data, length);
    // On failure both outputs keep their previous values.
    if (status == PARVOX_SUCCESS) {
        *comp_response = parvox_desc_get8(&desc, 16);
        *comp_response_code = parvox_desc_get8(&desc, 17);
    }
    return status;
}

int parvox_aci_nvm_sanitize(parvox_hw* hw, uint8_t command, uint8_t* status_byte) {
    parvox_aci_desc desc;
    parvox_aci_init_desc(&desc, PARVOX_ACI_OPC_NVM_SANITIZE);
    parvox_desc_set8(&desc, 16, command);
    const int status = parvox_aci_send_cmd(hw, &desc, nullptr, 0);
    // status_byte is written on success alone, so a caller that ignores the return value should
    // initialise it first.
    if (status == PARVOX_SUCCESS && status_byte != nullptr) {
        *status_byte = parvox_desc_get8(&desc, 17);
    }
    return status;
}

int parvox_nvm_check_sanitize_status(parvox_hw* hw) {
    uint8_t value = 0;
    const int status = parvox_aci_nvm_sanitize(hw, 1, &value);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    // Bit 0 (started) needs bit 1 (done), bit 2 (started) needs bit 3 (done), and at least
    // one of them must be there.
    const bool any = (value & 0x05) != 0;
    const bool first_ok = (value & 0x01) == 0 || (value & 0x02) != 0;
    const bool second_ok = (value & 0x04) == 0 || (value & 0x08) != 0;
    // 0x03, 0x0C and 0x0F succeed. 0x01 fails because bit 1 is missing, 0x0D fails for the same
    // reason although its second pair is complete, and 0x00 or 0x02 fails because neither start
    // bit is set.
    return any && first_ok && second_ok ? PARVOX_SUCCESS : PARVOX_ERR_ACI_ERROR;
}

// ---- Minimum security revisions -----------------------------------------------------------------------
namespace {

// Image of the record as it is read from and written to the NVM, byte for byte, so the order and
// width of the fields must not change.
struct _parvox_minsrev_record {
    // Not interpreted here; the update writes back the value it read.
    uint16_t length;
    // Bit 0 marks nvm as valid and bit 1 marks orom.
    uint16_t validity;
    uint32_t nvm;
    uint32_t orom;
};
// sizeof(record) is used as the command length, so padding or an added field would change what is
// transferred.
static_assert(sizeof(_parvox_minsrev_record) == PARVOX_NVM_MINSREV_SIZE, "the record is 12 bytes");

}  // namespace

int parvox_get_nvm_minsrevs(parvox_hw* hw, parvox_minsrev_info* minsrevs) {
    parvox_trace_entry(__func__);
    int status = parvox_acquire_nvm(hw, PARVOX_RES_READ);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    _parvox_minsrev_record record = {};
    status = parvox_aci_read_nvm(hw, PARVOX_NVM_MINSREV_MODULE, 0, sizeof(record), &record, true, false);
    // Released before the status is examined, so a failed read does not leave the resource held.
    parvox_release_nvm(hw);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    // Each revision is stored only if its validity bit is set; otherwise its value and flag in
    // minsrevs stay as the caller left them. Clear the structure before the call.
    if ((record.validity & PARVOX_MINSREV_NVM_VALID) != 0) {
        minsrevs->nvm = record.nvm;
        minsrevs->nvm_valid = 1;
    }
    if ((record.validity & PARVOX_MINSREV_OROM_VALID) != 0) {
        minsrevs->orom = record.orom;
        minsrevs->orom_valid = 1;
    }
    return PARVOX_SUCCESS;
}

int parvox_update_nvm_minsrevs(parvox_hw* hw, const parvox_minsrev_info* minsrevs) {
    parvox_trace_entry(__func__);
    // Refused before the resource is taken, because there would be nothing to change.
    if (!minsrevs->nvm_valid && !minsrevs->orom_valid) {
        parvox_debug("%s: At least one of NVM and OROM MinSrev must be valid", __func__);
        return PARVOX_ERR_PARAM;
    }
    int status = parvox_acquire_nvm(hw, PARVOX_RES_WRITE);
    if (status != PARVOX_SUCCESS) {
        return status;
    }
    _parvox_minsrev_record record = {};
    // The present record is read first so that a revision the caller did not supply survives. With
    // validity 0x1 and nvm 5 stored, supplying orom 7 alone writes validity 0x3, nvm 5 and orom 7.
    status = parvox_aci_read_nvm(hw, PARVOX_NVM_MINSREV_MODULE, 0, sizeof(record), &record, true, false);
    if (status == PARVOX_SUCCESS) {
        if (minsrevs->nvm_valid) {
            record.validity |= PARVOX_MINSREV_NVM_VALID;
            record.nvm = minsrevs->nvm;
        }
        if (minsrevs->orom_valid) {
            record.validity |= PARVOX_MINSREV_OROM_VALID;
            record.orom = minsrevs->orom;
        }
        status = parvox_aci_update_nvm(hw, PARVOX_NVM_MINSREV_MODULE, 0, sizeof(record), &record, false,
                                       PARVOX_NVM_MINSREV_WRITE_FLAGS);
        if (status == PARVOX_SUCCESS) {
            // Activation follows only a successful update and still runs under the same write
            // hold.
            status = parvox_nvm_write_activate(hw, 0, nullptr);
        }
    }
    // Every path after a successful acquire ends here; status carries the first failure.
    parvox_release_nvm(hw);
    return status;
}
