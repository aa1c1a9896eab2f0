// OS layer start-up and shut-down, the host checks and the driver modes.
#include <cstdio>
#include <cstring>

#include "esxin_os_state.h"
#include "esxin_os_status.h"
#include "kor_debug.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "kor_os_pci.h"
#include "kor_status.h"
#include "seam/host_identity.h"
#include "seam/host_open.h"

namespace {

constexpr uint32_t KOR_DEBUG_ERROR = 0x4000;
// The platform's OS identifier.
constexpr uint32_t KOR_OS_ID_ESXI = 18;
// Start-up flags of KorInitializeOs: tool-driver mode with fall-back, not quiet.
constexpr uint32_t KOR_OS_DEFAULT_FLAGS = 0x100;
// Room for the seam's reason when the host cannot be opened.
constexpr size_t KOR_OS_HOST_REASON_SIZE = 1024;

KOR_OS_STATE g_KorOsState;
// Kept beside the state record: start-up writes nothing to the console while it is set.
bool g_KorOsQuiet = false;
// Set by the access layer (esxin_adapter_os.h); none until it fills a table.
const KOR_OS_ACCESS_LAYER_HOOKS* g_KorAccessLayerHooks = nullptr;

void _KorOsConsole(const char* text) {
    if (!g_KorOsQuiet) {
        printf("%s\n", text);
        fflush(stdout);
    }
}

}  // namespace

KOR_OS_STATE* _KorOsSpecState() { return &g_KorOsState; }

void _KorOsSpecClearState() { memset(&g_KorOsState, 0, sizeof(g_KorOsState)); }

bool KorIsTargetOperatingSystem(uint32_t* osId) {
    if (osId != nullptr) {
        *osId = KOR_OS_ID_ESXI;
    }
    char name[65] = {};
    return KorSeamSystemName(name, sizeof(name)) && strcmp(name, "VMkernel") == 0;
}

bool KorGetHostProblem(char* reason, size_t size) {
    if (reason == nullptr || size == 0) {
        return !KorSeamOpenHost(nullptr, 0);
    }
    reason[0] = '\0';
    return !KorSeamOpenHost(reason, size);
}

KOR_STATUS _KorOsSpecCheckRootPrivileges() {
    // A host that cannot be opened has no user to check; the OS start says why it cannot run.
    if (!KorSeamOpenHost(nullptr, 0)) {
        return KOR_SUCCESS;
    }
    return KorSeamRealUserId() == 0 ? KOR_SUCCESS : KOR_ACCESS_DENIED;
}

bool KorIsDriverlessModePreferred() { return true; }

KOR_STATUS KorIsVirtualMachine(bool* isVirtual) {
    if (isVirtual == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (!_KorOsSpecIsZtDriverConnected()) {
        KorDebugPrint(KOR_DEBUG_ERROR, "KorIsVirtualMachine: ZT driver not connected\n");
        return KOR_ZT_NOT_CONNECTED;
    }
    *isVirtual = false;
    return KOR_SUCCESS;
}

bool _KorOsSpecIsDriverlessMode() { return g_KorOsState.CurrentMode != KOR_OS_MODE_TOOL_DRIVER; }
void _KorOsSpecSetZtDriverMode() { g_KorOsState.CurrentMode = KOR_OS_MODE_TOOL_DRIVER; }
void _KorOsSpecSetDriverlessMode() { g_KorOsState.CurrentMode = KOR_OS_MODE_DRIVERLESS; }
void _KorOsSpecRestoreDriverMode() { g_KorOsState.CurrentMode = g_KorOsState.StartupMode; }
bool _KorOsSpecIsInitialized() { return g_KorOsState.Initialized != 0; }
uint64_t _KorOsSpecGetZtDriverHandle() { return g_KorOsState.ZtDriverHandle; }
void _KorOsSpecSetZtDriverHandle(uint64_t handle) { g_KorOsState.ZtDriverHandle = handle; }
bool _KorOsSpecIsZtDriverConnected() { return g_KorOsState.ZtDriverHandle != 0; }

KOR_STATUS KorInitializeZtDriverMode(bool acceptAnyVersion) {
    KOR_STATUS status = KorInitializeZtDriverConnection(acceptAnyVersion);
    if (status != KOR_SUCCESS) {
        // Printed even in quiet mode: the user has to act on it.
        printf("%s\n", "Error: Connection to ZT driver failed - please reinstall it!");
        fflush(stdout);
        KorDebugPrint(KOR_DEBUG_ERROR, "KorInitializeZtDriverMode - Error: Connection to ZT driver failed\n");
        return status;
    }
    bool isVirtual = false;
    status = KorIsVirtualMachine(&isVirtual);
    if (status != KOR_SUCCESS) {
        _KorOsConsole("Cannot verify OS domain. Please try to reinstall ZT driver");
        return status;
    }
    if (isVirtual) {
        _KorOsConsole("Virtual machine detected - it is not supported.");
        return KOR_INCORRECT_OS;
    }
    // Shared initialisation has nothing to do on this platform.
    g_KorOsState.CurrentMode = KOR_OS_MODE_TOOL_DRIVER;
    g_KorOsState.StartupMode = KOR_OS_MODE_TOOL_DRIVER;
    g_KorOsState.Initialized = 1;
    return KOR_SUCCESS;
}

KOR_STATUS KorInitializeDriverlessMode() {
    if (_KorOsSpecOpenBaseDriverInterfaces() != KOR_SUCCESS) {
        KorDebugPrint(KOR_DEBUG_ERROR,
                      "KorInitializeDriverlessMode: None of base drivers can be opened - using only Legacy Mode\n");
    }
    // Shared initialisation has nothing to do on this platform.
    g_KorOsState.Initialized = 1;
    g_KorOsState.CurrentMode = KOR_OS_MODE_DRIVERLESS;
    g_KorOsState.StartupMode = KOR_OS_MODE_DRIVERLESS;
    return KOR_SUCCESS;
}

void KorOsSetAccessLayerHooks(const KOR_OS_ACCESS_LAYER_HOOKS* hooks) { g_KorAccessLayerHooks = hooks; }

KOR_STATUS KorInitializeOsEx(uint32_t flags) {
    g_KorOsQuiet = ((flags >> 24) & 0xFF) != 0;
    // Nothing runs on a host that cannot be opened; the reason is printed even in quiet mode,
    // since only the user can mend it.
    char reason[KOR_OS_HOST_REASON_SIZE] = {};
    if (!KorSeamOpenHost(reason, sizeof(reason))) {
        printf("%s\n", reason);
        fflush(stdout);
        return KOR_INCORRECT_OS;
    }
    // Debug output from the environment (ZT_DEBUG_LOG, ZT_DEBUG_SYSLOG).
    _KorSetupDebugPrintFromEnvironment();

    if (!KorIsTargetOperatingSystem(nullptr)) {
        _KorOsConsole("Attempt to Load on Incorrect OS");
        KorDebugPrint(KOR_DEBUG_ERROR, "Attempt to Load on Incorrect OS\n");
        return KOR_INCORRECT_OS;
    }
    if (_KorOsSpecCheckRootPrivileges() != KOR_SUCCESS) {
        _KorOsConsole("Insufficient privileges. Please run this program from the root account");
        KorDebugPrint(KOR_DEBUG_ERROR, "Insufficient privileges. Please run this program from the root account\n");
        return KOR_ACCESS_DENIED;
    }

    _KorOsSpecClearState();
    _KorOsSpecClearTimerRecords();
    _KorOsSpecClearDmaAllocations();
    if (g_KorAccessLayerHooks != nullptr && g_KorAccessLayerHooks->ResetTables != nullptr) {
        g_KorAccessLayerHooks->ResetTables();
    }

    KOR_STATUS status;
    if ((flags & 0xFF) == 0) {
        status = KorInitializeZtDriverMode(((flags >> 16) & 0xFF) != 0);
        if (status == KOR_SUCCESS) {
            return KOR_SUCCESS;
        }
        if (((flags >> 8) & 0xFF) == 0) {
            KorDebugPrint(KOR_DEBUG_ERROR, "KorInitializeOsEx: Failed to connect with ZT driver, status: 0x%x\n",
                          status);
            return status;
        }
    }
    status = KorInitializeDriverlessMode();
    if (status != KOR_SUCCESS) {
        if (!g_KorOsQuiet) {
            const char* text = KorGetStatusCodeDescription(status);
            printf("Cannot initialize DriverLess mode: %s\n", text != nullptr ? text : "");
            fflush(stdout);
        }
        KorDebugPrint(KOR_DEBUG_ERROR, "KorInitializeOsEx: Failed to initialize driverless mode, status: 0x%x\n",
                      status);
    }
    return status;
}

KOR_STATUS KorInitializeOs() { return KorInitializeOsEx(KOR_OS_DEFAULT_FLAGS); }

KOR_STATUS KorExitOs() {
    if (_KorIsSdkDebugLogOpen()) {
        _KorCloseSdkDebugLog();
    }
    if (_KorOsSpecIsZtDriverConnected()) {
        // Unloads the driver only when this process loaded it; otherwise just disconnects.
        KOR_STATUS status = _KorOsSpecExitZtDriver();
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_DEBUG_ERROR, "KorExitOs: Cannot unload ZT driver - 0x%X\n", status);
        }
    }
    return KOR_SUCCESS;
}
