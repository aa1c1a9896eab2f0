// The write half of a firmware update through the firmware (flash access modes 0 and 1):
// the modules of a combined image one after another, or one module, erased and rewritten in
// 4 KB pages with the NVM update command; each page's completion event is awaited, and the
// NVM module's last completion tells the reset level the new image needs. The write-activate
// command then selects what the firmware switches to at its next start.
#include "vexa_i_image_write.h"

#include <cstring>

#include "kor_ops_logic.h"
#include "kor_os.h"
#include "shared/vexa_common.h"
#include "shared/vexa_controlq.h"
#include "shared/vexa_nvm.h"
#include "vexa_i_flash_banks.h"
#include "vexa_i_internal.h"
#include "vexa_i_nvm.h"
#include "vexa_i_verify.h"

namespace {

// Register whose bit 0 is held set while the pages go over the CSR mailbox in flash access
// mode 1.
constexpr uint32_t KOR_VEXA_REG_FLASH_UPDATE_CONTROL = 0xB6138;
constexpr uint32_t kFirstComboModule = 1;
constexpr uint32_t kLastComboModule = 27;
constexpr uint32_t kPageTries = 4;
constexpr uint32_t kReacquireDelayUs = 50;
constexpr uint16_t kActivationCommitOnly = 0x100;
constexpr uint16_t kActivationExtraBit = 0x40;
constexpr uint32_t kActivationExtraFlag = 0x10000;
// Admin return codes that say the firmware lacks the command.
constexpr uint16_t kRcNotImplemented = 17;
constexpr uint16_t kRcBadOpcode = 3;
constexpr uint16_t kRcBusy = 12;
// The early firmware whose NVM module needs the update workaround names itself so.
constexpr char kEarlyFirmwareText[] = "FW:1.7 API:1.3 DBG";

KOR_STATUS _KorVexaModuleFailure(uint32_t module) { return KOR_VEXA_MODULE_UPDATE_FAILED | (module & 0xFF); }

// Preservation value 0, 2, 4 or 6 chosen by the update flags.
uint8_t _KorVexaPreservation(uint32_t flags) {
    if ((flags & KOR_VEXA_UPDATE_PRESERVE_NOTHING) != 0) {
        return 0;
    }
    if ((flags & KOR_VEXA_UPDATE_PRESERVE_SETTINGS) != 0) {
        return 2;
    }
    if ((flags & KOR_VEXA_UPDATE_PRESERVE_FACTORY) != 0) {
        return 4;
    }
    return 6;
}

// Firmware older than the one that preserves by itself takes the preservation value in the
// page commands.
bool _KorVexaIsOlderFirmware(const KorAdapter* adapter, const vexa_hw* hw) {
    const uint8_t major = hw->fw_version[1];
    const uint8_t minor = hw->fw_version[2];
    const uint8_t patch = hw->fw_version[3];
    if (major == 0) {
        return true;
    }
    if (major > 1) {
        return false;
    }
    if (adapter->ExtendedFlag != 0) {
        return minor <= 12;
    }
    return minor <= 11 || patch <= 1;
}

bool _KorVexaOptionRomSkipped(KOR_ADAPTER_HANDLE handle, uint32_t flags, bool oromRecoveryUpdate) {
    return (flags & KOR_VEXA_UPDATE_SKIP_OPTION_ROM) != 0 || (_KorVexaIsInRecoveryMode(handle) && !oromRecoveryUpdate);
}

void _KorVexaGiveBackOwnership(KOR_ADAPTER_HANDLE handle, bool taken) {
    if (taken) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Releasing FLASH ownership\n");
        KorReleaseFlashOwnership(handle);
    }
}

// Bit 0 of the update-control register, read-modify-write.
void _KorVexaSetUpdateControl(KorAdapter* adapter, bool on) {
    uint32_t value = 0;
    if (_KorVexaRead(adapter, KOR_VEXA_REG_FLASH_UPDATE_CONTROL, &value) != KOR_SUCCESS) {
        return;
    }
    _KorVexaWrite(adapter, KOR_VEXA_REG_FLASH_UPDATE_CONTROL, on ? (value | 1u) : (value & ~1u));
}

// Sends the pages of one module into its inactive bank and waits for each completion.
KOR_STATUS _KorVexaWritePages(KOR_ADAPTER_HANDLE handle, KOR_VEXA_ADAPTER_INTERFACE* context, uint8_t pointer,
                              const uint8_t* data, uint32_t size, uint8_t preservation) {
    vexa_hw* hw = &context->Hw;
    uint32_t retries = 0;
    for (uint32_t offset = 0; offset < size;) {
        const uint32_t page = offset / KOR_VEXA_PAGE_BYTES;
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Updating page %d...\n", (int)page);
        const bool last = size - offset <= KOR_VEXA_PAGE_BYTES;
        const uint16_t length = (uint16_t)(last ? size - offset : KOR_VEXA_PAGE_BYTES);
        const int sent =
            vexa_aq_update_nvm(hw, pointer, offset, length, const_cast<uint8_t*>(data + offset), last, preservation);
        if (sent != VEXA_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: vexa_aq_update_nvm page %d failed\n", (int)page);
            ++retries;
            if (retries >= kPageTries || hw->adminq.last_fw_status != kRcBusy) {
                _KorVexaNoteNvmRefusal(handle, "update");
                return KOR_AQ_COMMAND_FAILED;
            }
            KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Reacquire NVM semaphore\n");
            KorReleaseFlashOwnership(handle);
            KorDelayMicroseconds(kReacquireDelayUs);
            const KOR_STATUS status = KorAcquireFlashOwnership(handle, 1);
            if (status != KOR_SUCCESS) {
                return status;
            }
            continue;
        }
        const KOR_STATUS status = _KorVexaWaitForNvmUpdateCompletion(handle, pointer, offset, length, last);
        if (status != KOR_SUCCESS) {
            return status;
        }
        retries = 0;
        offset += length;
        if (last) {
            KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Flash module update complete.\n");
        }
    }
    return KOR_SUCCESS;
}

// The page writer: the module's pages with the preservation value the firmware needs, then
// the activation when the flags ask for one.
KOR_STATUS _KorVexaWriteFlashModule(KOR_ADAPTER_HANDLE handle, uint32_t module, const uint8_t* data, uint32_t size,
                                    uint32_t flags) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: NVM module %d write failed 0x%X\n", (int)module, status);
        return status;
    }
    if (!KorIsFlashModuleSupported(handle, module) || data == nullptr || size == 0) {
        _KorVexaReleaseToolsAq(handle);
        return KOR_SUCCESS;
    }
    uint32_t moduleSize = 0;
    status = KorGetFlashModuleSize(handle, module, &moduleSize);
    if (status != KOR_SUCCESS || size > moduleSize) {
        _KorVexaReleaseToolsAq(handle);
        return status != KOR_SUCCESS ? status : KOR_FLASH_IMAGE_BAD;
    }
    uint32_t pointer = 0;
    if (module != KOR_VEXA_MODULE_SHADOW_RAM) {
        status = KorGetFlashModulePointerOffset(handle, module, &pointer);
    }
    bool taken = false;
    if (status == KOR_SUCCESS) {
        status = _KorVexaTakeWriteOwnership(handle, context, &taken);
    }
    if (status == KOR_SUCCESS && vexa_aq_get_fw_version(&context->Hw) != VEXA_SUCCESS) {
        // The module is already erased: the caller must see the failure.
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not get FW version\n");
        status = KOR_AQ_COMMAND_FAILED;
    }
    bool guard = false;
    if (status == KOR_SUCCESS) {
        context->EmprCandidate = (flags & KOR_VEXA_UPDATE_PRESERVE_SETTINGS) != 0 ? 1 : 0;
        const uint8_t preservation =
            _KorVexaIsOlderFirmware(adapter, &context->Hw) ? _KorVexaPreservation(flags) : (uint8_t)0;
        guard = _KorVexaGetFlashAccessMode(handle) == 1 && context->Hw.tools_q_in_csr != 0;
        if (guard) {
            _KorVexaSetUpdateControl(adapter, true);
        }
        status = _KorVexaWritePages(handle, context, (uint8_t)pointer, data, size, preservation);
        if (guard) {
            _KorVexaSetUpdateControl(adapter, false);
        }
    }
    if (status == KOR_SUCCESS && (flags & KOR_VEXA_UPDATE_ACTIVATE_MASK) != 0) {
        status = _KorVexaWriteActivate(handle, flags);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Write activate function failed with error 0x%x\n", status);
        }
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: NVM module %d write failed 0x%X\n", (int)module, status);
    }
    _KorVexaGiveBackOwnership(handle, taken);
    _KorVexaReleaseToolsAq(handle);
    return status;
}

// Whether the running firmware is the early one whose NVM module needs the workaround.
KOR_STATUS _KorVexaIsEarlyFirmware(KOR_ADAPTER_HANDLE handle, bool* early) {
    char text[KOR_VEXA_FW_VERSION_TEXT_SIZE] = {};
    const KOR_STATUS status = KorGetFirmwareVersion(handle, text);
    if (status == KOR_SUCCESS) {
        *early = strncmp(text, kEarlyFirmwareText, sizeof(kEarlyFirmwareText) - 1) == 0;
    }
    return status;
}

}  // namespace

KOR_STATUS _KorVexaTakeWriteOwnership(KOR_ADAPTER_HANDLE handle, KOR_VEXA_ADAPTER_INTERFACE* context, bool* taken) {
    *taken = false;
    if (context->FlashOwnershipHeld != 0) {
        return KOR_SUCCESS;
    }
    const KOR_STATUS status = KorAcquireFlashOwnership(handle, 1);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to acquire flash ownership\n");
        return status;
    }
    *taken = true;
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaUpdateFlashModuleEx(KOR_ADAPTER_HANDLE handle, uint32_t module, uint32_t offset,
                                       const uint8_t* buffer, uint32_t size, uint32_t flags) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context) || size == 0 || buffer == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: NVM Module (0x%X) update failed (0x%X).\n", module, 1u);
        return _KorVexaModuleFailure(module);
    }
    if (module == KOR_VEXA_MODULE_SHADOW_RAM || !KorIsFlashModuleSupported(handle, module)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Flash module %u unsupported or module == SHADOW RAM", module);
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: NVM Module (0x%X) update failed (0x%X).\n", module, 1u);
        return _KorVexaModuleFailure(module);
    }
    KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: NVM Module (0x%X) update failed (0x%X).\n", module, status);
        return _KorVexaModuleFailure(module);
    }
    uint8_t* copy = nullptr;
    uint32_t moduleSize = 0;
    status = KorGetFlashModuleSize(handle, module, &moduleSize);
    const uint32_t flashSize = adapter->FlashInfo.PartSize;
    if (status == KOR_SUCCESS && flashSize != 0 && moduleSize > flashSize) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Module size 0x%X exceeds flash size 0x%X\n", moduleSize, flashSize);
        status = KOR_FLASH_IMAGE_BAD;
    }
    if (status == KOR_SUCCESS && (offset >= moduleSize || size > moduleSize - offset)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Requested Offset + BufferSize overlaps module size 0x%X\n",
                      moduleSize);
        status = KOR_FLASH_IMAGE_BAD;
    }
    if (status == KOR_SUCCESS && module == KOR_VEXA_MODULE_NVM) {
        context->RequiredResetLevel = 0;
    }
    const uint8_t* data = buffer;
    uint32_t length = size;
    if (status == KOR_SUCCESS && offset != 0) {
        // A partial update rewrites the whole module: the bytes outside the caller's range
        // come from the flash.
        copy = static_cast<uint8_t*>(KOR_ALLOCATE(moduleSize));
        if (copy == nullptr) {
            status = KOR_RESOURCE_ALLOCATION_FAILED;
        } else {
            memset(copy, 0xFF, moduleSize);
            status = KorReadFlashModule(handle, module, 0, copy, moduleSize);
            memcpy(copy + offset, buffer, size);
            data = copy;
            length = moduleSize;
        }
    }
    if (status == KOR_SUCCESS) {
        status = _KorVexaCheckAndPerformRollback(handle, flags);
    }
    if (status == KOR_SUCCESS) {
        status = _KorVexaEraseFlashModuleFpa(handle, module);
    }
    if (status == KOR_SUCCESS) {
        status = _KorVexaWriteFlashModule(handle, module, data, length, flags);
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: NVM Module (0x%X) update failed (0x%X).\n", module, status);
    }
    _KorVexaReleaseToolsAq(handle);
    if (copy != nullptr) {
        KOR_FREE(copy);
    }
    return status == KOR_SUCCESS ? KOR_SUCCESS : _KorVexaModuleFailure(module);
}

KOR_STATUS _KorVexaUpdateFlashModule(KOR_ADAPTER_HANDLE handle, uint32_t module, uint32_t offset, const uint8_t* buffer,
                                     uint32_t size) {
    uint32_t flags = KOR_VEXA_UPDATE_PRESERVE_SETTINGS;
    if (module == KOR_VEXA_MODULE_NVM) {
        flags |= KOR_VEXA_UPDATE_ACTIVATE_NVM;
    } else if (module == KOR_VEXA_MODULE_OPTION_ROM) {
        flags |= KOR_VEXA_UPDATE_ACTIVATE_OPTION_ROM;
    } else if (module == KOR_VEXA_MODULE_NETLIST) {
        flags |= KOR_VEXA_UPDATE_ACTIVATE_NETLIST;
    }
    return _KorVexaUpdateFlashModuleEx(handle, module, offset, buffer, size, flags);
}

namespace {
KOR_STATUS _KorVexaWriteCombinedImage(KOR_ADAPTER_HANDLE handle, KOR_VEXA_ADAPTER_INTERFACE* context,
                                      const uint8_t* image, uint32_t size, uint32_t flags,
                                      KOR_PROGRESS_CALLBACK progress);
}  // namespace

KOR_STATUS _KorVexaWriteSharedFlashImageEx(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                           uint32_t flags, KOR_PROGRESS_CALLBACK progress) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (image == nullptr || size == 0) {
        return KOR_INVALID_PARAMETER;
    }
    // The capability read and the activation are commands too: the tools queue is held for
    // the whole write (it is reference counted, so the module writes nest inside).
    KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Could not acquire Tools Q \n");
        return status;
    }
    status = _KorVexaWriteCombinedImage(handle, context, image, size, flags, progress);
    _KorVexaReleaseToolsAq(handle);
    return status;
}

namespace {
KOR_STATUS _KorVexaWriteCombinedImage(KOR_ADAPTER_HANDLE handle, KOR_VEXA_ADAPTER_INTERFACE* context,
                                      const uint8_t* image, uint32_t size, uint32_t flags,
                                      KOR_PROGRESS_CALLBACK progress) {
    uint32_t listed[kLastComboModule];
    uint32_t count = 0;
    for (uint32_t module = kFirstComboModule; module <= kLastComboModule; ++module) {
        if (KorIsFlashModuleSupported(handle, module)) {
            listed[count++] = module;
        }
    }
    context->RequiredResetLevel = 0;
    if (vexa_discover_dev_caps(&context->Hw) != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Can't get device capabilities \n");
        return KOR_AQ_COMMAND_FAILED;
    }
    const bool oromRecovery = context->Hw.dev_caps.common_cap.orom_recovery_update != 0;
    if (count == 0) {
        return KOR_INVALID_PARAMETER;
    }
    uint32_t written = 0;
    bool workaround = false;  // the early firmware's workaround ran on the NVM module
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t module = listed[i];
        const char* suffix = "";
        if (module == KOR_VEXA_MODULE_OPTION_ROM) {
            if (_KorVexaOptionRomSkipped(handle, flags, oromRecovery)) {
                continue;
            }
            suffix = " (OROM)";
        } else if (module == KOR_VEXA_MODULE_NETLIST) {
            if ((flags & KOR_VEXA_UPDATE_SKIP_NETLIST) != 0) {
                continue;
            }
            suffix = " (NETLIST)";
        } else if (module == KOR_VEXA_MODULE_NVM) {
            suffix = " (NVM)";
        }
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Updating module 0x%X%s.\n", module, suffix);
        uint8_t* data = nullptr;
        uint32_t length = 0;
        KOR_STATUS status =
            KorGetModuleFromComboImage(handle, module, const_cast<uint8_t*>(image), size, &data, &length);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR 0x%X: Cannot get module %d from image\n", status, (int)module);
            return status;
        }
        uint8_t* patched = nullptr;  // the NVM module with the workaround applied, owned here
        if (module == KOR_VEXA_MODULE_NVM && (flags & KOR_VEXA_UPDATE_CHECK_EARLY_FW) != 0) {
            bool early = false;
            status = _KorVexaIsEarlyFirmware(handle, &early);
            if (status != KOR_SUCCESS) {
                return status;
            }
            if (early) {
                KorDebugPrint(KOR_VEXA_TRACE_ERROR, "QRC FW version alpha 2 or alpha 2.1 or QRB alpha detected");
                flags &= ~KOR_VEXA_UPDATE_CHECK_EARLY_FW;
                // The caller's image stays as it was: the workaround changes a copy.
                patched = static_cast<uint8_t*>(KOR_ALLOCATE(length));
                if (patched == nullptr) {
                    return KOR_NOT_ENOUGH_SPACE;
                }
                memcpy(patched, data, length);
                status = _KorVexaApplyUpdateWorkaround(handle, patched, length);
                if (status != KOR_SUCCESS) {
                    KOR_FREE(patched);
                    return status;
                }
                data = patched;
                workaround = true;
            }
        }
        status = _KorVexaUpdateFlashModuleEx(handle, module, 0, data, length, flags);
        KOR_FREE(patched);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR 0x%X: Failed updating module %d\n", status, (int)module);
            return status;
        }
        ++written;
        if (progress != nullptr) {
            progress((uint8_t)((i + 1) * 100 / count));
        }
    }
    if (written == 0) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS result = KOR_SUCCESS;
    if (workaround) {
        result = _KorVexaUpdateShadowRamSwChecksum(handle);
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (listed[i] == KOR_VEXA_MODULE_NVM) {
            flags |= KOR_VEXA_UPDATE_ACTIVATE_NVM;
        } else if (listed[i] == KOR_VEXA_MODULE_OPTION_ROM && !_KorVexaOptionRomSkipped(handle, flags, oromRecovery)) {
            flags |= KOR_VEXA_UPDATE_ACTIVATE_OPTION_ROM;
        } else if (listed[i] == KOR_VEXA_MODULE_NETLIST && (flags & KOR_VEXA_UPDATE_SKIP_NETLIST) == 0) {
            flags |= KOR_VEXA_UPDATE_ACTIVATE_NETLIST;
        }
    }
    if ((flags & KOR_VEXA_UPDATE_ACTIVATE_MASK) == 0) {
        return result;
    }
    KOR_STATUS status = _KorVexaWriteActivate(handle, flags);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Write activate function failed with error 0x%x\n", status);
        return status;
    }
    // A skipped activation selected nothing: resetting now would start the old firmware and
    // report the update as activated.
    if ((flags & (KOR_VEXA_UPDATE_NO_RESET | KOR_VEXA_UPDATE_SKIP_ACTIVATION)) != 0) {
        return KOR_SUCCESS;
    }
    status = KorResetAdapterEx(handle, KOR_VEXA_RESET_KIND_ACTIVATE_FIRMWARE);
    if (status == KOR_DPLL_FW_UPGRADE_FAILED) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "DPLL FW Upgrade failed after EMPR reset\n");
    } else if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Activate new firmware cmd failed with error 0x%x\n", status);
    }
    return status;
}
}  // namespace

// ---- Reset level and activation ----------------------------------------------------------------

KOR_STATUS _KorVexaCheckResetLevel(KOR_ADAPTER_HANDLE handle, const vexa_aq_desc* desc) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || desc == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const uint8_t commandFlags = vexa_desc_get8(desc, 19);
    if (desc->opcode == VEXA_AQC_NVM_UPDATE) {
        uint32_t pointer = 0;
        const KOR_STATUS status = KorGetFlashModulePointerOffset(handle, KOR_VEXA_MODULE_NVM, &pointer);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Error! Cannot get flash module pointer offset\n");
            return status;
        }
        if (vexa_desc_get16(desc, 20) != pointer) {
            return KOR_SUCCESS;
        }
        switch (commandFlags & 0x3) {
        case 0:
            context->RequiredResetLevel = KOR_VEXA_RESET_LEVEL_POR;
            KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Required reset type from AQ 0x0703: POR\n");
            return KOR_SUCCESS;
        case 1:
            context->RequiredResetLevel = KOR_VEXA_RESET_LEVEL_PERST;
            KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Required reset type from AQ 0x0703: PERST\n");
            return KOR_SUCCESS;
        case 2:
            if (context->EmprCandidate != 0) {
                context->RequiredResetLevel = KOR_VEXA_RESET_LEVEL_EMPR;
                KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Required reset type from AQ 0x0703: EMPR\n");
            } else {
                context->RequiredResetLevel = KOR_VEXA_RESET_LEVEL_PERST;
                KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Required reset type from AQ 0x0703: PERST\n");
            }
            return KOR_SUCCESS;
        default:
            // Where the answer's failure is only logged (the register mailbox), the level must
            // not stay at "none": the update would report that no reset is needed.
            context->RequiredResetLevel = KOR_VEXA_RESET_LEVEL_INVALID;
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Obtained invalid reset level from AQ 0x0703\n");
            return KOR_AQ_COMMAND_FAILED;
        }
    }
    if (desc->opcode == VEXA_AQC_NVM_ACTIVATE) {
        if (context->Hw.dev_caps.common_cap.reset_restrict_support == 0) {
            KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Post update reset restriction is not supported\n");
            return KOR_SUCCESS;
        }
        if (context->RequiredResetLevel == KOR_VEXA_RESET_LEVEL_POR) {
            KorDebugPrint(KOR_VEXA_TRACE_ENTRY,
                          "Required reset type from AQ 0x0703 is POR: 0x0707 response ignored, EMPR disabled\n");
            context->EmprEnabled = 0;
            return KOR_SUCCESS;
        }
        context->EmprEnabled = (commandFlags & 0x1) != 0 ? 1 : 0;
        if (context->EmprEnabled != 0) {
            KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Based on 0x0707 response EMPR is enabled\n");
        } else {
            KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Based on 0x0707 response EMPR is disabled\n");
            if (context->EmprCandidate != 0 && context->RequiredResetLevel == KOR_VEXA_RESET_LEVEL_EMPR) {
                context->RequiredResetLevel = KOR_VEXA_RESET_LEVEL_PERST;
            }
        }
    }
    return KOR_SUCCESS;
}

uint16_t _KorVexaActivationWord(uint32_t flags) {
    if (flags == 0) {
        return kActivationCommitOnly;
    }
    uint16_t word = _KorVexaPreservation(flags);  // 0, 2, 4 or 6: bits 2:1
    word |= (flags & KOR_VEXA_UPDATE_ACTIVATE_NVM) != 0 ? 0x08 : 0;
    word |= (flags & KOR_VEXA_UPDATE_ACTIVATE_OPTION_ROM) != 0 ? 0x10 : 0;
    word |= (flags & KOR_VEXA_UPDATE_ACTIVATE_NETLIST) != 0 ? 0x20 : 0;
    word |= (flags & kActivationExtraFlag) != 0 ? kActivationExtraBit : 0;
    return word;
}

namespace {

// The firmware lacks the activation command: a failure whatever the flags, since the new
// banks were not selected.
KOR_STATUS _KorVexaActivationNotSupported() {
    KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Write and activate function not supported\n");
    KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Activation failed\n");
    return KOR_NOT_IMPLEMENTED;
}

}  // namespace

KOR_STATUS _KorVexaWriteActivate(KOR_ADAPTER_HANDLE handle, uint32_t flags) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if ((flags & KOR_VEXA_UPDATE_SKIP_ACTIVATION) != 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Activation intentionally skipped\n");
        return KOR_SUCCESS;
    }
    KOR_STATUS status = _KorVexaAcquireToolsAq(handle);
    if (status == KOR_NOT_IMPLEMENTED) {
        return _KorVexaActivationNotSupported();
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Activation failed\n");
        return status;
    }
    bool taken = false;
    status = _KorVexaTakeWriteOwnership(handle, context, &taken);
    if (status != KOR_SUCCESS) {
        _KorVexaReleaseToolsAq(handle);
        if (status == KOR_NOT_IMPLEMENTED) {
            return _KorVexaActivationNotSupported();
        }
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Activation failed\n");
        return status;
    }
    context->EmprCandidate = 0;
    const uint16_t word = _KorVexaActivationWord(flags);
    if (flags != 0 && (flags & KOR_VEXA_UPDATE_PRESERVE_NOTHING) == 0 &&
        (flags & KOR_VEXA_UPDATE_PRESERVE_SETTINGS) != 0) {
        context->EmprCandidate = 1;
    }
    if ((flags & KOR_VEXA_UPDATE_ACTIVATE_NVM) != 0) {
        context->EmprEnabled = 0;
    }
    uint8_t answer = 0;
    const int sent = vexa_aq_nvm_write_activate(&context->Hw, word, &answer);
    if (sent != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Admin Queue command failed: %s (%s)\n", _KorVexaGetStatusString(sent),
                      _KorVexaGetLastAqErrorString(handle));
        _KorVexaNoteNvmRefusal(handle, "activation");
        const uint32_t rc = context->Hw.adminq.last_fw_status;
        status = rc == kRcNotImplemented || rc == kRcBadOpcode ? KOR_NOT_IMPLEMENTED : KOR_AQ_COMMAND_FAILED;
    } else {
        status = _KorVexaWaitForEventCompletion(handle, VEXA_AQC_NVM_ACTIVATE);
    }
    _KorVexaGiveBackOwnership(handle, taken);
    _KorVexaReleaseToolsAq(handle);
    if (status == KOR_NOT_IMPLEMENTED) {
        return _KorVexaActivationNotSupported();
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Activation failed\n");
    }
    return status;
}

KOR_STATUS _KorVexaGetRequiredResetLevel(KOR_ADAPTER_HANDLE handle, uint32_t* level) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || level == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *level = context->RequiredResetLevel;
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaIsResetRestrictionSupported(KOR_ADAPTER_HANDLE handle, bool* supported) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || supported == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *supported = context->Hw.dev_caps.common_cap.reset_restrict_support != 0;
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaIsNvmUnifiedUpdateSupported(KOR_ADAPTER_HANDLE handle, bool* supported) {
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || supported == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    *supported = context->Hw.dev_caps.common_cap.nvm_unified_update != 0;
    return KOR_SUCCESS;
}

void _KorVexaInstallImageWriteOperations(KorAdapter* adapter) {
    if (adapter == nullptr) {
        return;
    }
    KOR_ADAPTER_OPERATIONS& ops = adapter->Operations;
    ops.WriteActivate = _KorVexaWriteActivate;
    ops.GetRequiredResetLevel = _KorVexaGetRequiredResetLevel;
    ops.IsResetRestrictionSupported = _KorVexaIsResetRestrictionSupported;
    ops.IsNvmUnifiedUpdateSupported = _KorVexaIsNvmUnifiedUpdateSupported;
    const uint32_t mode = _KorVexaGetFlashAccessMode(adapter);
    if ((adapter->InitFlags & KOR_INIT_FLAG_FLASH) != 0 && (mode == 0 || mode == 1)) {
        ops.WriteSharedFlashImageEx = _KorVexaWriteSharedFlashImageEx;
        ops.UpdateFlashModuleEx = _KorVexaUpdateFlashModuleEx;
        ops.UpdateFlashModule = _KorVexaUpdateFlashModule;
    }
}
