// Raising the minimum security revisions the Tqk/Vqh PFA keeps to those of the running
// modules, so that older firmware can no longer be written.
#include "kor_ops_logic.h"
#include "parvox_i_internal.h"
#include "parvox_i_tqk_nvm.h"
#include "parvox_i_tqk_update.h"
#include "shared/parvox_aci_nvm.h"
#include "shared/parvox_type.h"

namespace {

constexpr uint64_t kMaskOrom = 1ull << KOR_TQK_MODULE_OPTION_ROM;
constexpr uint64_t kMaskNetlist = 1ull << KOR_TQK_MODULE_NETLIST;
constexpr uint64_t kMaskNvm = 1ull << KOR_TQK_MODULE_FLAT_NVM;
constexpr uint32_t kNvmSrevAt = 0x28;
constexpr uint32_t kSrevFromEnd = 0x66C;
constexpr uint8_t kTlvWriteFlags = 0x40;

// A minimum-SREV record of the device: where its words lie and the words.
struct Tlv {
    uint16_t id;
    uint16_t words;
    uint32_t offset = 0;
    uint16_t data[KOR_TQK_TLV_MIN_SREV_WORDS] = {};
};

KOR_STATUS ReadTlv(KOR_ADAPTER_HANDLE handle, Tlv* tlv) {
    KOR_STATUS status = _KorTqkGetTlvOffset(handle, tlv->id, nullptr, 0, &tlv->offset);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR 0x%X: Could not read TLV offset for ID 0x%X\n", status, tlv->id);
        return status;
    }
    uint16_t size = 0;
    status = _KorTqkGetTlvSize(handle, tlv->id, nullptr, 0, &size);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR 0x%X: Could not read TLV size for ID 0x%X\n", status, tlv->id);
        return status;
    }
    if (size != tlv->words) {
        if (tlv->id == KOR_TQK_TLV_NETLIST_MIN_SREV) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Incorrect TlvSize for ID 0x%X\n", tlv->id);
        } else {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Incorrect TLV size for ID 0x%X\n", tlv->id);
        }
        return KOR_MIN_SEC_REV_NOT_UPDATED;
    }
    status = _KorTqkReadShadowRamBuffer16(handle, tlv->offset, tlv->words, tlv->data);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR 0x%X: Could not read TLV value for ID 0x%X\n", status, tlv->id);
    }
    return status;
}

// The SREV of the running copy of `module`: at 0x28 for the NVM, else 0x66C before its end.
KOR_STATUS ReadModuleSrev(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t* srev) {
    uint32_t at = kNvmSrevAt;
    if (module != KOR_TQK_MODULE_FLAT_NVM) {
        uint32_t size = 0;
        const KOR_STATUS status = _KorTqkGetFlashModuleSize(handle, module, &size);
        if (status != KOR_SUCCESS || size < kSrevFromEnd) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR 0x%X: Could not read module %d size\n", status, module);
            return status != KOR_SUCCESS ? status : KOR_FLASH_IMAGE_BAD;
        }
        at = size - kSrevFromEnd;
    }
    const KOR_STATUS status = _KorTqkReadFlashModule(handle, module, at, reinterpret_cast<uint8_t*>(srev), 4);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR 0x%X: Could not read module %d Security Revision\n", status,
                      module);
    }
    return status;
}

// Takes the module's SREV as the new minimum when it is not below the stored one.
KOR_STATUS Raise(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, Tlv* tlv, uint32_t word, uint16_t validBit,
                 bool* due) {
    uint32_t srev = 0;
    const KOR_STATUS status = ReadModuleSrev(handle, module, &srev);
    if (status != KOR_SUCCESS) {
        return status;
    }
    const uint32_t stored = (uint32_t)tlv->data[word + 1] << 16 | tlv->data[word];
    *due = srev >= stored;
    if (*due) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "MinSecRev will be updated for module %d\n", module);
        tlv->data[0] |= validBit;
        tlv->data[word] = (uint16_t)srev;
        tlv->data[word + 1] = (uint16_t)(srev >> 16);
    }
    return KOR_SUCCESS;
}

KOR_STATUS WriteTlv(KOR_ADAPTER_HANDLE handle, KOR_PARVOX_ADAPTER_INTERFACE* context, Tlv* tlv) {
    const int result =
        parvox_aci_update_nvm(&context->Hw, tlv->id, 2, (uint16_t)(tlv->words * 2), tlv->data, false, kTlvWriteFlags);
    if (result != PARVOX_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Admin Queue command failed: %d (%s)\n", result,
                      _KorParvoxGetLastAciErrorString(handle));
        return KOR_AQ_COMMAND_FAILED;
    }
    const KOR_STATUS status = _KorTqkUpdateShadowRamSwChecksum(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to update checksum\n");
    }
    return status;
}

KOR_STATUS UpdateMinimalSecurityRevision(KOR_ADAPTER_HANDLE handle, KOR_PARVOX_ADAPTER_INTERFACE* context,
                                         uint64_t mask) {
    Tlv main{KOR_TQK_TLV_MIN_SREV, KOR_TQK_TLV_MIN_SREV_WORDS};
    Tlv netlist{KOR_TQK_TLV_NETLIST_MIN_SREV, KOR_TQK_TLV_NETLIST_MIN_SREV_WORDS};
    bool writeMain = false;
    bool writeNetlist = false;
    KOR_STATUS status = KOR_SUCCESS;
    if ((mask & (kMaskNvm | kMaskOrom)) != 0) {
        status = ReadTlv(handle, &main);
        if (status != KOR_SUCCESS) {
            return status;
        }
        bool due = false;
        if ((mask & kMaskNvm) != 0) {
            status = Raise(handle, KOR_TQK_MODULE_FLAT_NVM, &main, 1, 0x1, &due);
            if (status != KOR_SUCCESS) {
                return status;
            }
            writeMain |= due;
        }
        if ((mask & kMaskOrom) != 0) {
            status = Raise(handle, KOR_TQK_MODULE_OPTION_ROM, &main, 3, 0x2, &due);
            if (status != KOR_SUCCESS) {
                return status;
            }
            writeMain |= due;
        }
    }
    if ((mask & kMaskNetlist) != 0) {
        status = ReadTlv(handle, &netlist);
        if (status != KOR_SUCCESS) {
            return status;
        }
        bool due = false;
        status = Raise(handle, KOR_TQK_MODULE_NETLIST, &netlist, 1, 0x1, &due);
        if (status != KOR_SUCCESS) {
            return status;
        }
        if (due && !context->Hw.dev_caps.common_cap.netlist_auth) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Error updating MinSrev: Netlist authentication is not supported\n");
            return KOR_MIN_SEC_REV_NOT_UPDATED;
        }
        writeNetlist = due;
    }
    if (!writeMain && !writeNetlist) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Security Revision won't be updated for any module\n");
        return KOR_MIN_SEC_REV_NOT_UPDATED;
    }
    if (writeNetlist) {
        status = WriteTlv(handle, context, &netlist);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    return writeMain ? WriteTlv(handle, context, &main) : KOR_SUCCESS;
}

}  // namespace

KOR_STATUS _KorTqkUpdateMinimalSecurityRevision(KOR_ADAPTER_HANDLE handle, uint64_t mask) {
    KorDebugPrint(KOR_PARVOX_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if ((mask & ~(kMaskNvm | kMaskOrom | kMaskNetlist)) != 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "Modules passed to function as an argument are not supported\n");
        return KOR_INVALID_PARAMETER;
    }
    if (mask == 0) {
        KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "None of supported modules was passed to function as an argument\n");
        return KOR_INVALID_PARAMETER;
    }
    ToolsAciHold tools(handle);
    if (tools.Status() != KOR_SUCCESS) {
        return tools.Status();
    }
    const bool owned = context->NvmHeld == 0;
    if (owned) {
        const KOR_STATUS status = _KorTqkAcquireFlashOwnership(handle, 1);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_PARVOX_TRACE_ERROR, "ERROR: Failed to acquire flash ownership\n");
            return status;
        }
    }
    const KOR_STATUS status = UpdateMinimalSecurityRevision(handle, context, mask);
    if (owned) {
        KorDebugPrint(KOR_PARVOX_TRACE_FLASH, "Releasing FLASH ownership\n");
        (void)_KorTqkReleaseFlashOwnership(handle);
    }
    return status;
}
