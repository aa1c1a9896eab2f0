// Register access through the mapped BAR, start and stop for test traffic, resets by level,
// the transmit/receive bring-up, the global reset, PF and port numbers, and the release.
#include <cstring>

#include "kor_debug.h"
#include "kor_generic_services.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "kor_os_pci.h"
#include "kor_status.h"
#include "shared/vexa_controlq.h"
#include "shared/vexa_ddp.h"
#include "shared/vexa_lldp.h"
#include "shared/vexa_phy.h"
#include "shared/vexa_reset.h"
#include "shared/vexa_sched.h"
#include "shared/vexa_sched_agg.h"
#include "shared/vexa_switch_info.h"
#include "vexa_i.h"
#include "vexa_i_image_write.h"
#include "vexa_i_internal.h"
#include "vexa_i_txrx.h"
#include "vexa_i_verify.h"
#include "vexa_i_spi_flash.h"

namespace {

constexpr uint32_t kGlobalResetRounds = 200;  // 20 s at 100 ms per round
// Link events port 0 reports again once test traffic stops.
constexpr uint16_t kLinkEventMaskOnStop = 0x1FFE;

// The link settings the release resets the link with: auto-negotiation of every speed with
// both pause directions, no forced speed, no loopback.
KOR_LINK_SETTINGS _KorVexaReleaseLinkSettings() {
    KOR_LINK_SETTINGS settings = {};
    settings.Size = 0;
    settings.Word1 = 1;           // auto-negotiation
    settings.Word2 = 0x80000000;  // advertised speeds
    settings.Word3 = 3;           // flow control: both
    settings.Word4 = 0x80000000;  // no forced speed
    settings.Half5 = 0;           // loopback mode (32 bits with Half6)
    settings.Half6 = 0;
    settings.Word7 = 1;  // the byte after the loopback mode
    settings.Word8 = 5;
    settings.Word9 = 1;
    return settings;
}

// Shared-code reset kind of a reset level (0 for levels the shared code refuses).
uint32_t _KorVexaResetKind(uint32_t level) {
    switch (level) {
    case 4: return 3;
    case 5: return 2;
    case 6: return 1;
    case 7: return 4;
    default: return 0;
    }
}

constexpr uint32_t kQueueRangeBlock = 0x480000;

// A PF without queues cannot carry test traffic: Tx/Rx mode is dropped.
KOR_STATUS _KorVexaNoQueuesForPf(KorAdapter* adapter) {
    adapter->InitFlags &= ~KOR_INIT_FLAG_TX_RX;
    KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Queues were not allocated for this PF, disable Tx/Rx init\n");
    return KOR_CONFIGURATION_FAILED;
}

KOR_STATUS _KorVexaMapResetResult(int result) {
    if (result == VEXA_SUCCESS) {
        return KOR_SUCCESS;
    }
    return result == VEXA_ERR_RESET_FAILED ? KOR_ADAPTER_RESET_FAILED : KOR_INVALID_PARAMETER;
}

}  // namespace

KOR_STATUS _KorVexaReadMacRegister32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value) {
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    KOR_STATUS status = KOR_SUCCESS;
    if (offset >= KOR_VEXA_REGISTER_WINDOW_SIZE) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Register offset 0x%08X is out of the range\n", offset);
        status = KOR_INVALID_MAC_REGISTER;
    } else {
        KorLastRegisterAccessStatus = KOR_SUCCESS;
        *value = KorReadRegister32Ex(adapter, adapter->RegisterBase + offset);
        if (*value == 0xDEADBEEF) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Register at offset 0x%08X returned 0xDEADBEEF value\n", offset);
            status = KOR_INVALID_MAC_REGISTER;
        } else {
            status = KorLastRegisterAccessStatus;
        }
    }
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Cannot read register at offset 0x%08X - operation status 0x%08X\n", offset,
                      status);
    }
    return status;
}

KOR_STATUS _KorVexaWriteMacRegister32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value) {
    if (!KorIsAdapterHandleValid(handle)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (offset >= KOR_VEXA_REGISTER_WINDOW_SIZE) {
        return KOR_INVALID_MAC_REGISTER;
    }
    KorAdapter* adapter = _KorGetAdapterFromHandle(handle);
    KorWriteRegister32Ex(adapter, adapter->RegisterBase + offset, value);
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaStartAdapter(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    if (context->AdapterStarted != 0) {
        return KOR_SUCCESS;
    }
    if ((adapter->InitFlags & KOR_INIT_FLAG_TX_RX) != 0 && context->Hw.reduced_init == 0) {
        // The queues of test traffic: rings, buffers, the firmware's LAN queues and the
        // receive contexts.
        const KOR_STATUS status = _KorVexaStartTxRx(handle);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    context->AdapterStarted = 1;
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaStopAdapter(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    if (context->AdapterStarted != 0 && (adapter->InitFlags & KOR_INIT_FLAG_TX_RX) != 0) {
        // The queues of test traffic go, each out of the firmware under its own id.
        _KorVexaStopTxRx(handle);
        if (context->AdminQReady != 0) {
            const int result = vexa_aq_set_event_mask(&context->Hw, 0, kLinkEventMaskOnStop);
            if (result != VEXA_SUCCESS) {
                KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Error while setting link event mask %d\n", result);
            }
        }
    }
    context->AdapterStarted = 0;
    return KOR_SUCCESS;
}

KOR_STATUS _KorVexaResetAdapter(KOR_ADAPTER_HANDLE handle) {
    if (_KorVexaGetContext(handle) == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const uint32_t mode = _KorVexaGetFlashAccessMode(handle);
    if (mode == 5) {
        return KOR_SUCCESS;
    }
    if (mode == 4) {
        return _KorVexaResetAdapterEx(handle, 5);
    }
    return _KorVexaResetAdapterEx(handle, _KorVexaGetContext(handle)->Hw.switch_mode != 0 ? 6 : 7);
}

namespace {

// After new firmware started on the parts with a DPLL: an upgrade of its firmware that ran
// and completed asks for a power-on reset. A failed check is the result to report later.
KOR_STATUS _KorVexaCheckDpllAfterActivation(KOR_ADAPTER_HANDLE handle, KorAdapter* adapter,
                                            KOR_VEXA_ADAPTER_INTERFACE* context) {
    if (adapter->MacType != KOR_MAC_TYPE_VEXA_VQA && adapter->MacType != KOR_MAC_TYPE_VEXA_VQF) {
        return KOR_SUCCESS;
    }
    uint32_t inProgress = 0;
    uint32_t complete = 0;
    const KOR_STATUS status = KorCheckDpllFwUpgrade(handle, &inProgress, &complete);
    if (status == KOR_SUCCESS) {
        if (inProgress != 0 && complete != 0) {
            KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "DPLL FW upgrade complete.\n");
            context->RequiredResetLevel = KOR_VEXA_RESET_LEVEL_POR;
        } else {
            KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Tool checked if DPLL FW upgrade was in process, but it was not.\n");
        }
        return KOR_SUCCESS;
    }
    if (status != KOR_NOT_IMPLEMENTED) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: DPLL FW upgrade check failed.\n");
    }
    return status;
}

}  // namespace

KOR_STATUS _KorVexaResetAdapterEx(KOR_ADAPTER_HANDLE handle, uint32_t level) {
    if (!KorIsAdapterHandleValid(handle)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid handle.\n");
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Invalid adapter interface.\n");
        return KOR_INVALID_PARAMETER;
    }
    vexa_hw* hw = &context->Hw;
    if (level == 7 && hw->switch_mode != 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "PFR reset requested for QRB in Switch Mode. No reset performed.\n");
        return KOR_FEATURE_NOT_SUPPORTED_IN_MODE;
    }
    if (adapter->InitFlags == 0) {
        return _KorVexaMapResetResult(vexa_trigger_reset(hw, _KorVexaResetKind(level)));
    }
    KorStopAdapter(handle);
    KOR_STATUS pendingResult = KOR_SUCCESS;
    if (level == KOR_VEXA_RESET_KIND_ACTIVATE_FIRMWARE) {
        if (context->AdminQReady == 0) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Admin Q is not enabled \n");
            return KOR_SUCCESS;
        }
        const KOR_STATUS activated = _KorVexaActivateNewFirmware(handle);
        if (activated != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "EMP Reset was not successfull - new FW was not activated.\n");
            return activated;
        }
        pendingResult = _KorVexaCheckDpllAfterActivation(handle, adapter, context);
        if (hw->tools_q_in_csr != 0) {
            return pendingResult;
        }
        if (KorIsDriverlessMode() && (adapter->InitFlags & KOR_INIT_FLAG_TX_RX) == 0) {
            return pendingResult;
        }
    }
    const bool driverless = KorIsDriverlessMode();
    const bool adminUp = context->AdminQReady != 0;
    const bool sidebandUp = context->SidebandQSupported != 0;
    if (!driverless) {
        if (adminUp) {
            const KOR_STATUS status = KorShutdownControlQ(handle, 1);
            if (status != KOR_SUCCESS) {
                return status;
            }
        }
        if (sidebandUp) {
            const KOR_STATUS status = KorShutdownControlQ(handle, 4);
            if (status != KOR_SUCCESS) {
                return status;
            }
        }
    }
    if (level != KOR_VEXA_RESET_KIND_ACTIVATE_FIRMWARE) {
        const KOR_STATUS reset = _KorVexaMapResetResult(vexa_trigger_reset(hw, _KorVexaResetKind(level)));
        if (reset != KOR_SUCCESS) {
            return reset;
        }
    }
    if (!driverless) {
        if (adminUp) {
            const KOR_STATUS status = KorInitializeAdminQ(handle, hw->adminq.send_entry_count);
            if (status != KOR_SUCCESS) {
                return status;
            }
        }
        if (sidebandUp) {
            uint32_t entries = hw->sbq.send_entry_count;
            const KOR_STATUS status = KorInitializeControlQ(handle, 4, &entries);
            if (status != KOR_SUCCESS) {
                return status;
            }
        }
    }
    // Test traffic starts again from queue 0 with every transmit buffer free, on the port's
    // scheduler tree rebuilt from the firmware's (which the reset restored).
    if ((adapter->InitFlags & KOR_INIT_FLAG_TX_RX) != 0) {
        if (hw->sched_res != nullptr && vexa_sched_init_port(hw->port_info) != VEXA_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Re-initializing port scheduler failed\n");
            return 0xC86A2005;
        }
        // The port's limits and aggregators come back on the rebuilt tree.
        if (hw->sched_res != nullptr && vexa_replay_sched_port(hw->port_info) != VEXA_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Replaying port scheduler settings failed\n");
            return 0xC86A2005;
        }
        context->CurrentTxQueue = 0;
        context->CurrentRxQueue = 0;
        KorResetTransmitBuffers(adapter);
        const KOR_STATUS start = KorStartAdapter(handle);
        KorSetCurrentTxQueue(handle, 0);
        KorSetCurrentRxQueue(handle, 0);
        return start != KOR_SUCCESS ? start : pendingResult;
    }
    return pendingResult;
}

KOR_STATUS _KorVexaInitializeAdapterTxRx(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if ((adapter->InitFlags & KOR_INIT_FLAG_TX_RX) == 0) {
        return KOR_SUCCESS;
    }
    // The PF's queue-to-VSI range: each of its entries in the block takes 0x100, written
    // from the start of the block.
    const uint32_t range = _KorVexaReadOr(adapter, VEXA_REG_QUEUE_RANGE, 0);
    if ((range & 0x80000000) == 0) {
        return _KorVexaNoQueuesForPf(adapter);
    }
    const uint32_t rangeFirst = range & 0x7FF;
    const uint32_t rangeLast = (range >> 16) & 0x7FF;
    for (uint32_t i = 0; rangeLast >= rangeFirst && i <= rangeLast - rangeFirst; ++i) {
        _KorVexaWrite(adapter, kQueueRangeBlock + 4 * i, 0x100);
    }
    const uint32_t tx = _KorVexaReadOr(adapter, VEXA_REG_TX_QALLOC, 0);
    const uint32_t rx = _KorVexaReadOr(adapter, VEXA_REG_RX_QALLOC, 0);
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Read PFLAN_TX_QALLOC 0x%x\n", tx);
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Read PFLAN_RX_QALLOC 0x%x\n", rx);
    const uint32_t txFirst = tx & 0x3FFF;
    const uint32_t txLast = (tx >> 16) & 0x3FFF;
    const uint32_t rxFirst = rx & 0x7FF;
    const uint32_t rxLast = (rx >> 16) & 0x7FF;
    if ((tx & rx & 0x80000000) == 0 || txLast < txFirst || rxLast < rxFirst) {
        return _KorVexaNoQueuesForPf(adapter);
    }
    context->FirstTxQueue = txFirst;
    context->FirstRxQueue = rxFirst;
    // Capability 133 of the device asks for a single queue pair.
    const bool singlePair = context->Hw.dev_caps.common_cap.cap_133_flag != 0;
    context->TxQueueCount = singlePair ? 1 : txLast - txFirst + 1;
    context->RxQueueCount = singlePair ? 1 : rxLast - rxFirst + 1;
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Queue Counts: Tx = %d, Rx = %d\n", (int)context->TxQueueCount,
                  (int)context->RxQueueCount);
    context->TxControl = KOR_ALLOCATE(context->TxQueueCount * sizeof(KOR_VEXA_TX_QUEUE));
    context->RxControl = KOR_ALLOCATE(context->RxQueueCount * sizeof(KOR_VEXA_RX_QUEUE));
    if (context->TxControl == nullptr || context->RxControl == nullptr) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: allocating memory for Tx/Rx control structures\n");
        _KorVexaFreeContextBuffers(context);
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    memset(context->TxControl, 0, context->TxQueueCount * sizeof(KOR_VEXA_TX_QUEUE));
    memset(context->RxControl, 0, context->RxQueueCount * sizeof(KOR_VEXA_RX_QUEUE));
    if (vexa_aq_stop_lldp(&context->Hw, false, false) != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: disable LLDP agent failed\n");
    }
    if (vexa_aq_set_event_mask(&context->Hw, 0, 0) != VEXA_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Cannot clear Link Status Event masks.\n");
    }
    const KOR_STATUS status = KorStartAdapter(handle);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "ERROR: Starting adapter failed\n");
        _KorVexaFreeContextBuffers(context);
    }
    return status;
}

KOR_STATUS _KorVexaGlobalReset(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KOR_STATUS status = _KorVexaWrite(adapter, VEXA_REG_RESET_TRIGGER, 2);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Cannot perform global reset: %s\n", KorGetStatusCodeDescription(status));
        return status;
    }
    for (uint32_t round = 0; round < kGlobalResetRounds; ++round) {
        uint32_t value = 0;
        status = _KorVexaRead(adapter, VEXA_REG_GLNVM_ULD, &value);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Cannot perform global reset: %s\n",
                          KorGetStatusCodeDescription(status));
            return status;
        }
        if ((value & 0x7FF) == 0x7FF) {
            return KOR_SUCCESS;
        }
        KorDebugPrint(KOR_VEXA_TRACE_ERROR,
                      "Reset adapter failed because at least one of modules did not get up: 0x%X\n", value);
        KorDelayMilliseconds(100);
    }
    return KOR_ADAPTER_RESET_FAILED;
}

uint8_t _KorVexaGetPfNumber(KOR_ADAPTER_HANDLE handle) {
    KOR_VEXA_ADAPTER_INTERFACE* context = _KorVexaGetContext(handle);
    return context != nullptr ? context->Hw.pf_id : 0;
}

uint32_t _KorVexaGetPfPortNumber(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return 7;
    }
    uint32_t value = 0xFFFFFFFF;
    if (_KorVexaRead(adapter, VEXA_REG_PORT_NUMBER + 4u * context->Hw.pf_id, &value) != KOR_SUCCESS) {
        value = 0xFFFFFFFF;
    }
    return value & 0x7;
}

// Gives back the control queues' rings and buffers. The shared code's shutdown leaves the
// queues alone in recovery mode, which would keep their memory past the release of the
// adapter: there the admin queue and the sideband queue are shut down on their own.
void _KorVexaFreeControlQueues(vexa_hw* hw) {
    if (hw->recovery_mode != 0) {
        if (hw->adminq.sq.entries != 0 || hw->adminq.rq.entries != 0) {
            vexa_shutdown_ctrlq(hw, VEXA_CTL_Q_ADMIN);
        }
        if (vexa_is_sideband_queue_supported(hw) && (hw->sbq.sq.entries != 0 || hw->sbq.rq.entries != 0)) {
            vexa_shutdown_ctrlq(hw, VEXA_CTL_Q_SB);
        }
        return;
    }
    vexa_shutdown_all_ctrlq(hw);
}

void _KorVexaReleaseBringUpQueues(KorAdapter* adapter, KOR_VEXA_ADAPTER_INTERFACE* context) {
    // A shared-code bring-up that failed half-way has rings but no ready queue.
    if (context->Hw.tools_q_in_csr == 0 &&
        (context->AdminQReady != 0 || context->Hw.adminq.sq.entries != 0 || context->Hw.adminq.rq.entries != 0)) {
        _KorVexaFreeControlQueues(&context->Hw);
        context->AdminQReady = 0;
        context->ControlQRunning[4] = 0;
    }
    if (context->Hw.tools_q_in_csr != 0 && context->ToolsQRefCount > 0) {
        context->ToolsQRefCount = 1;
        _KorVexaReleaseToolsAq(adapter);
    }
}

KOR_STATUS _KorVexaReleaseAdapter(KOR_ADAPTER_HANDLE handle) {
    KorAdapter* adapter = nullptr;
    KOR_VEXA_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorVexaResolve(handle, &adapter, &context)) {
        return KOR_SUCCESS;
    }
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Entering %s\n", __func__);
    vexa_hw* hw = &context->Hw;
    if (KorStopAdapter(handle) != KOR_SUCCESS) {
        KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Stopping adapter failed\n");
    }
    if (!KorIsDriverlessMode() && (adapter->InitFlags & KOR_INIT_FLAG_TX_RX) != 0) {
        KOR_LINK_SETTINGS settings = _KorVexaReleaseLinkSettings();
        if (KorResetLink(handle, &settings, nullptr) != KOR_SUCCESS) {
            KorDebugPrint(KOR_VEXA_TRACE_ERROR, "Link reset on release failed \n");
        }
    }
    // The completion queue belongs to the transmit/receive set-up, which this module does not
    // have. The switch information, the scheduler trees and the port record are freed
    // whatever tools_aq_nvm and txrx_init say.
    vexa_free_switch_info(hw);
    vexa_sched_cleanup_all(hw);
    vexa_ddp_teardown(hw);  // a loaded package's copy and tables
    if (hw->port_info != nullptr) {
        KOR_FREE(hw->port_info);
        hw->port_info = nullptr;
    }
    if (context->AdminQReady != 0) {
        KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Shutting down AQ\n");
        KorShutdownAdminQ(handle);
    }
    // A CSR owner word still held (a count left above zero by a failed path) is given back,
    // so that the mailbox is free for the next agent.
    if (hw->tools_q_in_csr != 0 && context->ToolsQRefCount > 0) {
        context->ToolsQRefCount = 1;
        _KorVexaReleaseToolsAq(handle);
    }
    if (context->AdminQReady != 0 || hw->adminq.sq.entries != 0 || hw->adminq.rq.entries != 0 ||
        hw->sbq.sq.entries != 0 || hw->sbq.rq.entries != 0) {
        _KorVexaFreeControlQueues(hw);
        context->AdminQReady = 0;
        context->ControlQRunning[4] = 0;
    }
    _KorVexaUnmapRegisterWindow(adapter, context);
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Unmapping flash BAR\n");
    _KorVexaUnmapFlashWindow(adapter, context);
    KorDebugPrint(KOR_VEXA_TRACE_ENTRY, "Freeing Adapter Interface\n");
    _KorVexaFreeContextBuffers(context);
    KOR_FREE(context);
    adapter->ModuleContext = nullptr;
    return KOR_SUCCESS;
}
