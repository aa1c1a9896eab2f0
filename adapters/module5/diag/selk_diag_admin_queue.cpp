// The 40-gigabit admin-queue test. The queue is brought up with two entries (so that each
// phase wraps it), the firmware's version read, then phase 1 sends two echo commands and
// phase 2 four; the firmware answers each and posts an event with the command's second
// parameter, which must come back on the receive queue. Every command must pass: a failed
// send or a missing or wrong echo fails its phase. The queue is brought back up as the adapter
// had it before the adapter is reset.
#include "selk_diag_admin_queue.h"

#include <cstring>

#include "brun_diagnostics.h"
#include "kor_adapter.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_status.h"
#include "selk_i.h"
#include "shared/selk_adminq.h"
#include "shared/selk_commands.h"

namespace {

constexpr uint32_t kTestQueueLength = 2;
constexpr uint16_t kOpcodeEcho = 0x0803;
constexpr uint32_t kEchoParameter0 = 16;  // descriptor byte of the first parameter
constexpr uint32_t kEchoParameter1 = 20;  // ... and of the second: the phase number
constexpr uint32_t kEventReads = 800;
constexpr uint32_t kEventWaitMs = 100;
// The phases and the commands each sends.
constexpr uint32_t kPhaseCommands[] = {2, 4};

// One echo: sent, then its event awaited. True when the event came with return value 0 and
// the phase in its second parameter.
bool _BrunSelkEcho(selk_hw* hw, uint32_t phase) {
    selk_aq_desc desc;
    memset(&desc, 0, sizeof(desc));
    desc.flags = SELK_AQ_FLAG_SI;
    desc.opcode = kOpcodeEcho;
    selk_desc_put32(&desc, kEchoParameter0, 0);
    selk_desc_put32(&desc, kEchoParameter1, phase);
    if (selk_asq_send_command(hw, &desc, nullptr, 0, nullptr) != SELK_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: AQ Loopback phase %d send failed\n", (int)phase);
        return false;
    }
    for (uint32_t read = 0; read < kEventReads; ++read) {
        selk_arq_event_info event;
        memset(&event, 0, sizeof(event));
        uint16_t pending = 0;
        const selk_status status = selk_receive_arq_event(hw, &event, &pending);
        if (status == SELK_ERR_AQ_NO_WORK) {
            KorDelayMilliseconds(kEventWaitMs);
            continue;
        }
        if (event.desc.opcode != kOpcodeEcho) {
            continue;  // another event
        }
        return status == SELK_SUCCESS && event.desc.retval == 0 &&
               selk_desc_get32(&event.desc, kEchoParameter1) == phase;
    }
    return false;
}

// The queue brought up with the test's length, and taken where it is the tools queue (the
// shutdown gives it back).
KOR_STATUS _BrunSelkStartTestQueue(KorAdapter* adapter) {
    const KOR_STATUS status = KorInitializeAdminQ(adapter, kTestQueueLength);
    return status != KOR_SUCCESS ? status : _KorSelkAcquireToolsAq(adapter, true);
}

}  // namespace

KOR_STATUS _BrunSelkTestAdminQueue(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE h = node->AdapterHandle;
    KorAdapter* adapter = nullptr;
    KOR_SELK_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorSelkResolve(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    selk_hw* hw = &context->Hw;
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Starting Admin Queue test");
    const bool wasUp = hw->aq_initialized;
    const uint32_t entries = hw->aq.num_arq_entries;
    (void)KorShutdownAdminQ(h);
    KOR_STATUS status = _BrunSelkStartTestQueue(adapter);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Initialize AQ failed");
    } else {
        uint16_t major = 0, minor = 0, apiMajor = 0, apiMinor = 0;
        uint32_t build = 0;
        const selk_status version =
            selk_aq_get_firmware_version(hw, &major, &minor, &build, &apiMajor, &apiMinor, nullptr);
        (void)KorShutdownAdminQ(h);
        if (version != SELK_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Reading FW version failed");
            status = KOR_AQ_COMMAND_FAILED;
        }
    }
    for (uint32_t p = 0; p < sizeof(kPhaseCommands) / sizeof(kPhaseCommands[0]) && status == KOR_SUCCESS; ++p) {
        const uint32_t phase = p + 1;
        status = _BrunSelkStartTestQueue(adapter);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: Initialize AQ failed");
            break;
        }
        uint32_t failed = 0;
        for (uint32_t c = 0; c < kPhaseCommands[p]; ++c) {
            failed += _BrunSelkEcho(hw, phase) ? 0 : 1;
        }
        (void)KorShutdownAdminQ(h);
        if (failed != 0) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "ERROR: AQ Loopback phase %d test failed", (int)phase);
            status = KOR_AQ_COMMAND_FAILED;
        }
    }
    // The adapter's own queue, as it ran before the test.
    if (wasUp && !hw->aq_initialized) {
        const KOR_STATUS restored = KorInitializeAdminQ(h, entries);
        if (restored != KOR_SUCCESS && status == KOR_SUCCESS) {
            status = restored;
        }
    }
    (void)KorResetAdapter(h);
    return status;
}
