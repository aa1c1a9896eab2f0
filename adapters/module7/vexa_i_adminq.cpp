// Admin-queue bring-up on request of the access layer (with the firmware readiness wait),
// its shutdown and cleaning, the interrupt kind, and the texts of shared-code statuses and
// firmware return codes.
#include "kor_admin_return_texts.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_generic_services.h"
#include "kor_os.h"
#include "kor_pci.h"
#include "shared/vexa_common.h"
#include "shared/vexa_controlq.h"
#include "vexa_i.h"
#include "vexa_i_internal.h"

namespace {

constexpr uint32_t kReadinessReads = 100;
constexpr uint32_t kReadinessDelayMs = 100;
constexpr uint32_t kAdminQAttempts = 10;

struct KorVexaStatusText {
    int Status;
    const char* Text;
};

constexpr KorVexaStatusText kSharedStatusTexts[] = {
    {0, "Success"},
    {-1, "Invalid Parameter"},
    {-2, "Not implemented"},
    {-3, "Not ready"},
    {-4, "Not supported"},
    {-5, "Bad pointer"},
    {-6, "Invalid size"},
    {-7, "Timeout"},
    {-8, "Device not supported"},
    {-9, "Reset failed"},
    {-10, "Wrong FW API ver"},
    {-11, "No memory"},
    {-12, "Wrong configuration"},
    {-13, "Out of range"},
    {-14, "Already exists"},
    {-15, "Does not exist"},
    {-16, "In use"},
    {-17, "Max limit"},
    {-18, "Reset ongoing"},
    {-19, "HW Table error"},
    {-50, "NVM Error"},
    {-51, "NVM Checksum error"},
    {-52, "Buffer is too short"},
    {-53, "NVM Blank mode"},
    {-100, "Admin Queue error"},
    {-101, "Admin Queue timeout"},
    {-102, "Admin Queue is full"},
    {-103, "Admin Queue no work"},
    {-104, "Admin Queue is empty"},
};

bool _KorVexaFirmwareReady(const vexa_hw* hw, uint32_t value) {
    if (hw->switch_mode != 0 || hw->qrkm_mode != 0) {
        return value == 0x1BFF;
    }
    return (value & 0x7FF) == 0x7FF || value == 0x3FF;
}

}  // namespace

const char* _KorVexaGetStatusString(int status) {
    for (const KorVexaStatusText& entry : kSharedStatusTexts) {
        if (entry.Status == status) {
            return entry.Text;
        }
    }
    return "Unknown Status returned";
}

const char* _KorVexaGetAqErrorString(uint32_t code) { return KorAdminReturnCodeText(code, "Unknown VEXA AQ error"); }

const char* _KorVexaGetLastAqErrorString(KOR_ADAPTER_HANDLE handle) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return _KorVexaGetAqErrorString(0xFFFFFFFF);
    }
    return _KorVexaGetAqErrorString(context->Hw.adminq.last_fw_status);
}

void _KorVexaNoteNvmRefusal(KOR_ADAPTER_HANDLE handle, const char* command) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr || context->Hw.adminq.last_fw_status == 0) {
        return;  // no answer of the firmware: the send's own failure is traced
    }
    const uint32_t code = context->Hw.adminq.last_fw_status;
    KorSetNvmWriteRefusal(handle, command, _KorVexaGetAqErrorString(code), code);
}

KOR_STATUS _KorVexaInitializeAdminQ(KOR_ADAPTER_HANDLE handle, uint32_t entries) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    vexa_hw* hw = &context->Hw;
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    if (context->AdminQReady != 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to initialize AQ - AQ is already running\n");
        return KOR_AQ_ALREADY_INITIALIZED;
    }
    if ((adapter->InitFlags & KOR_INIT_FLAG_OPERATION_GROUPS) == 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR,
                      "ERROR: Failed to initialize AQ - adapter is in ZERO init or Driver Less mode\n");
        return KOR_AQ_INIT_FAILED;
    }
    if (entries > VEXA_CQ_LEN_MASK) {
        // The rings' length field holds 10 bits: a larger count would program another length
        // than the rings built for it.
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to initialize AQ - %u entries do not fit the ring\n",
                      entries);
        return KOR_INVALID_PARAMETER;
    }
    hw->adminq.send_entry_count = (uint16_t)entries;
    hw->adminq.recv_entry_count = (uint16_t)entries;
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Checking FW status.\n");
    const bool strict = hw->switch_mode != 0 || hw->qrkm_mode != 0;
    for (uint32_t read = 1;; ++read) {
        const uint32_t value = _KorVexaReadOr(adapter, VEXA_REG_GLNVM_ULD, 0);
        if (_KorVexaFirmwareReady(hw, value)) {
            break;
        }
        if (read >= kReadinessReads) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: FW is not ready to initialize AQ.\n");
            return KOR_AQ_INIT_FAILED;
        }
        KorDebugPrint(KOR_VEXA_TRACE_ERROR,
                      strict ? "QRJ/QRKM FW is not ready. Next iteration: %d Waiting...\n"
                             : "FW is not ready. Next iteration: %d Waiting...\n",
                      (int)read);
        KorDelayMilliseconds(kReadinessDelayMs);
    }
    int result = VEXA_SUCCESS;
    for (uint32_t attempt = 1; attempt <= kAdminQAttempts; ++attempt) {
        result = vexa_init_ctrlq(hw, VEXA_CTL_Q_ADMIN);
        if (result != VEXA_SUCCESS) {
            _KorVexaWrite(adapter, VEXA_REG_ADMIN_SQ_LEN, 0);
            _KorVexaWrite(adapter, VEXA_REG_ADMIN_RQ_LEN, 0);
            break;
        }
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Checking Adming Queue alive\n");
        result = vexa_aq_get_fw_version(hw);
        if (result == VEXA_ERR_AQ_FW_CRITICAL) {
            vexa_shutdown_ctrlq(hw, VEXA_CTL_Q_ADMIN);
            KorDelayMilliseconds(kReadinessDelayMs);
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "FW critical error while checking Admin Queue. Retry %d...\n",
                          (int)attempt);
            continue;
        }
        if (result == VEXA_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Admin Queue initialized successfully\n");
            context->AdminQReady = 1;
            context->AdminQInitDone = 1;
            return KOR_SUCCESS;
        }
        // The queue came up but the firmware does not answer: take it down again so that
        // its rings are not left allocated.
        vexa_shutdown_ctrlq(hw, VEXA_CTL_Q_ADMIN);
        break;
    }
    KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to initialize Admin Queue (HW status: 0x%x)\n",
                  (uint32_t)result);
    return KOR_AQ_INIT_FAILED;
}

KOR_STATUS _KorVexaShutdownAdminQ(KOR_ADAPTER_HANDLE handle) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context == nullptr) {
        return KOR_SUCCESS;
    }
    if (context->AdminQReady != 0 && context->Hw.tools_q_in_csr == 0) {
        vexa_shutdown_all_ctrlq(&context->Hw);
        context->AdminQReady = 0;
        if (context->Hw.recovery_mode == 0) {
            context->ControlQRunning[4] = 0;  // the sideband queue went down with it
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaCleanAdminQ(KOR_ADAPTER_HANDLE handle) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    if (context != nullptr) {
        vexa_clean_sq(&context->Hw, &context->Hw.adminq);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaConfigureInterrupts(KOR_ADAPTER_HANDLE handle, uint32_t legacy) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    // Neither register is written back from a failed read: a zero command word would turn
    // off memory decoding and bus mastering of the function.
    uint16_t command = 0;
    KOR_STATUS status = KorReadPciConfig16(adapter->Location, 4, &command);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Couldn't read command register from pci config space \n");
        return status;
    }
    uint32_t control = 0;
    status = _KorVexaRead(adapter, VEXA_REG_INTERRUPT_CONTROL, &control);
    if (status != KOR_SUCCESS) {
        return status;
    }
    uint16_t updated = command;
    if (legacy != 0) {
        updated = (uint16_t)(command & ~0x400u);
        control |= 0x4;
    } else {
        updated = (uint16_t)(command | 0x400u);
        control &= ~0x4u;
    }
    status = KorWritePciConfig16(adapter->Location, 4, updated);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to enable legacy interrupts in pci config space \n");
    }
    const KOR_STATUS written = _KorVexaWrite(adapter, VEXA_REG_INTERRUPT_CONTROL, control);
    if (written != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Failed to enable MSI interrupts for PF %x\n",
                      (uint32_t)context->Hw.pf_id);
        if (status == KOR_SUCCESS) {
            status = written;
        }
    }
    return status;
}
