// The tool kernel driver: finding, loading, version-testing, connecting, releasing and
// unloading the module, and sending its request records over the management interface.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "esxin_os_status.h"
#include "esxin_tooldriver.h"
#include "kor_debug.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "kor_os_pci.h"
#include "kor_status.h"
#include "seam/shell_commands.h"
#include "seam/host_paths.h"
#include "seam/vmk_mgmt.h"

namespace {

constexpr char KOR_ZT_MODULE_FILE[] = "/var/log/vmware/kztesxin64e.ko";
constexpr char KOR_ZT_LIST_COMMAND[] = "vmkload_mod -l | grep kztesxin64e";
constexpr char KOR_ZT_PACKAGE_COMMAND[] = "esxcli software vib list | grep kztesxin64e";
constexpr char KOR_ZT_UNLOAD_COMMAND[] = "vmkload_mod -u kztesxin64e";

constexpr uint32_t KOR_ZT_SIGNATURE_VERSION = 0x01000001;
constexpr char KOR_ZT_INTERFACE_NAME[] = "kor";
// Must equal what the driver registers, trailing blank included.
constexpr char KOR_ZT_VENDOR[] = "Ostra Corporation ";
// The version this program works with, compared as "%d.%d".
constexpr int KOR_ZT_REQUIRED_MAJOR = 1;
constexpr int KOR_ZT_REQUIRED_MINOR = 0;
constexpr uint32_t KOR_ZT_VERSION_LENGTH = 32;

constexpr VMK_MGMT_CALLBACK_INFO _KorZtCallback(uint64_t id) {
    return {VMK_MGMT_CALLBACK_IN_KERNEL,          1, 1, {KOR_ZT_REQUEST_SIZE, 0, 0, 0},
            {VMK_MGMT_PARAMETER_IN_OUT, 0, 0, 0}, id};
}

constexpr VMK_MGMT_CALLBACK_INFO g_KorZtCallbacks[4] = {
    _KorZtCallback(KOR_ZT_CALLBACK_GENERAL), _KorZtCallback(KOR_ZT_CALLBACK_PCI),
    _KorZtCallback(KOR_ZT_CALLBACK_INTERRUPT), _KorZtCallback(KOR_ZT_CALLBACK_DEVICE)};

VMK_MGMT_SIGNATURE g_KorZtDriverMgmtSignature;
// Set when this process's own load command brought the driver in.
bool g_KorZtLoadedHere = false;

const VMK_MGMT_SIGNATURE* _KorZtSignature() {
    VMK_MGMT_SIGNATURE* s = &g_KorZtDriverMgmtSignature;
    if (s->Version == 0) {
        s->Version = KOR_ZT_SIGNATURE_VERSION;
        KorStringCopySafe(s->Name, sizeof(s->Name), KOR_ZT_INTERFACE_NAME, sizeof(KOR_ZT_INTERFACE_NAME));
        KorStringCopySafe(s->Vendor, sizeof(s->Vendor), KOR_ZT_VENDOR, sizeof(KOR_ZT_VENDOR));
        s->CallbackCount = 4;
        s->Callbacks = g_KorZtCallbacks;
    }
    return s;
}

const char* _KorZtText(KOR_STATUS status) {
    const char* text = KorGetStatusCodeDescription(status);
    return text != nullptr ? text : "";
}

// Reads one 32-byte-bounded text out of a request.
void _KorZtVersionText(const KOR_ZT_DRIVER_REQUEST* r, char* text, size_t size) {
    char raw[KOR_ZT_VERSION_LENGTH + 1] = {};
    KorZtGetBytes(r, KOR_ZT_DATA_OFFSET, raw, KOR_ZT_VERSION_LENGTH);
    KorStringCopySafe(text, size, raw, sizeof(raw));
}

}  // namespace

KOR_ZT_DRIVER_CONNECTION _KorZtProcessConnection() { return {_KorOsSpecGetZtDriverHandle(), 0}; }

KOR_STATUS _KorOsSpecInvokeMgmtZtDriverMethod(const KOR_ZT_DRIVER_CONNECTION* connection, uint64_t callbackId,
                                              KOR_ZT_DRIVER_REQUEST* request) {
    if (callbackId < KOR_ZT_CALLBACK_GENERAL || callbackId > KOR_ZT_CALLBACK_DEVICE) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR, "_KorOsSpecInvokeMgmtZtDriverMethod: CallbackId is not recognized: %d\n",
                      (int)callbackId);
        return KOR_INVALID_PARAMETER;
    }
    if (request == nullptr) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR, "_KorOsSpecInvokeMgmtZtDriverMethod: InputData is NULL (CallbackId = %d)\n",
                      (int)callbackId);
        return KOR_INVALID_PARAMETER;
    }
    if (connection == nullptr || connection->Handle == 0) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR,
                      "_KorOsSpecInvokeMgmtZtDriverMethod: Zt driver not connected, cannot invoke method %d:%d\n",
                      (int)callbackId, (int)request->FunctionCode);
        return KOR_ZT_NOT_CONNECTED;
    }
    const int result = vmk_MgmtUserCallbackInvokeInt(connection->Handle, 0, callbackId, 1, request);
    if (result != 0) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR,
                      "_KorOsSpecInvokeMgmtZtDriverMethod: invoke method (%d:%d) failed, Result = %d\n",
                      (int)callbackId, (int)request->FunctionCode, result);
        return KOR_IOCTL_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorZtInvoke(uint64_t callbackId, KOR_ZT_DRIVER_REQUEST* request) {
    const KOR_ZT_DRIVER_CONNECTION connection = _KorZtProcessConnection();
    return _KorOsSpecInvokeMgmtZtDriverMethod(&connection, callbackId, request);
}

// ---- Module state -----------------------------------------------------------------------------
bool KorIsZtDriverFilePresent() {
    char path[1024];
    if (!KorSeamHostPath(KOR_ZT_MODULE_FILE, path, sizeof(path))) {
        return false;
    }
    struct stat st {};
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool KorIsZtDriverLoaded() {
    if (_KorSilentCommand(KOR_ZT_LIST_COMMAND, KOR_ZT_NOT_LOADED) == KOR_SUCCESS) {
        return true;
    }
    if (!_KorIsEsxcliCheckEnabled()) {
        return false;
    }
    KorDebugPrint(KOR_ZT_DEBUG_ERROR, "KorIsZtDriverLoaded: vmkload_mod command failed!\n");
    if (_KorSilentCommand(KOR_ZT_PACKAGE_COMMAND, KOR_ZT_NOT_LOADED) == KOR_SUCCESS) {
        return true;
    }
    KorDebugPrint(KOR_ZT_DEBUG_ERROR, "KorIsZtDriverLoaded: esxcli command failed!\n");
    return false;
}

bool _KorOsSpecIsZtDriverLoadedByThisProcess() { return g_KorZtLoadedHere; }

KOR_STATUS _KorLoadZtDriver() {
    if (KorIsZtDriverLoaded()) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR,
                      "_KorLoadZtDriver: ZT driver already loaded, but I will try to load it again\n");
    }
    if (!KorIsZtDriverFilePresent()) {
        return KOR_ZT_NOT_INSTALLED;
    }
    char file[1024];
    char command[1100];
    if (!_KorOsSpecCommandHostPath(KOR_ZT_MODULE_FILE, file, sizeof(file)) ||
        KorPrintStringFormattedSafe(command, sizeof(command), "vmkload_mod %s", file) >= (int)sizeof(command)) {
        return KOR_ZT_CANNOT_LOAD;
    }
    if (_KorSilentCommand(command, KOR_ZT_CANNOT_LOAD) != KOR_SUCCESS) {
        return KOR_ZT_CANNOT_LOAD;
    }
    g_KorZtLoadedHere = true;
    return KOR_SUCCESS;
}

KOR_STATUS _KorUnloadZtDriver() {
    if (!KorIsZtDriverLoaded()) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR,
                      "_KorUnloadZtDriver: Driver is already unloaded, but I will try to unload it again\n");
    }
    KOR_STATUS status = _KorDisconnectFromZtDriver();
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR, "_KorUnloadZtDriver: Error while disconnecting from ZT driver: 0x%X\n",
                      status);
    }
    const int32_t users = _KorGetZtDriverReferenceCounter();
    if (users > 0) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR, "_KorUnloadZtDriver: Driver in use - reference counter = %d\n", (int)users);
        return KOR_DRIVER_IN_USE;
    }
    if (_KorSilentCommand(KOR_ZT_UNLOAD_COMMAND, KOR_ZT_CANNOT_UNLOAD) != KOR_SUCCESS) {
        return KOR_ZT_CANNOT_UNLOAD;
    }
    g_KorZtLoadedHere = false;
    return KOR_SUCCESS;
}

KOR_STATUS _KorReloadZtDriver() {
    KOR_STATUS status = _KorUnloadZtDriver();
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR, "_KorReloadZtDriver: Cannot unload ZT driver - 0x%X\n", status);
    }
    return _KorLoadZtDriver();
}

KOR_STATUS _KorOsSpecExitZtDriver() {
    if (!g_KorZtLoadedHere) {
        // Someone else brought the driver in: only this process's connection goes.
        const KOR_STATUS status = _KorDisconnectFromZtDriver();
        if (status != KOR_SUCCESS) {
            KorDebugPrint(KOR_ZT_DEBUG_ERROR, "%s: Cannot disconnect from ZT driver - 0x%X\n", __func__, status);
        }
        return KOR_SUCCESS;
    }
    return _KorUnloadZtDriver();
}

// ---- Connections --------------------------------------------------------------------------------
KOR_STATUS _KorOsSpecConnectToZtDriver(KOR_ZT_DRIVER_CONNECTION* connection) {
    if (connection == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    VMK_MGMT_HANDLE handle = 0;
    errno = 0;
    const int result = vmk_MgmtUserInit(_KorZtSignature(), connection->Cookie, &handle);
    if (result != 0 || handle == 0) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR, "_KorOsSpecConnectToZtDriver: Cannot connect to ZT driver. Status = 0x%x\n",
                      (unsigned)result);
        connection->Handle = 0;
        return KOR_DRIVER_CONNECTION_FAILED;
    }
    connection->Handle = handle;
    return KOR_SUCCESS;
}

KOR_STATUS _KorOsSpecDisconnectFromZtDriver(KOR_ZT_DRIVER_CONNECTION* connection) {
    if (connection == nullptr || connection->Handle == 0) {
        return KOR_INVALID_DRIVER_HANDLE;
    }
    const int result = vmk_MgmtUserDestroy(connection->Handle);
    connection->Handle = 0;
    if (result != 0) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR, "Warning! %s: Cannot disconnect from ZT driver. Status = 0x%x\n", __func__,
                      (unsigned)result);
        return KOR_DRIVER_CONNECTION_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorConnectToZtDriver() {
    if (_KorOsSpecIsZtDriverConnected()) {
        return KOR_RESOURCE_UNAVAILABLE;
    }
    if (!KorIsZtDriverLoaded()) {
        return KOR_ZT_NOT_LOADED;
    }
    KOR_ZT_DRIVER_CONNECTION connection = {0, 0};
    const KOR_STATUS status = _KorOsSpecConnectToZtDriver(&connection);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR, "_KorConnectToZtDriver: Cannot connect to ZT driver - %s\n",
                      _KorZtText(status));
        return status;
    }
    _KorOsSpecSetZtDriverHandle(connection.Handle);
    return KorIsZtDriverLoaded() ? KOR_SUCCESS : KOR_ZT_NOT_LOADED;
}

KOR_STATUS _KorDisconnectFromZtDriver() {
    if (!_KorOsSpecIsZtDriverConnected()) {
        return KOR_SUCCESS;
    }
    KOR_ZT_DRIVER_CONNECTION connection = _KorZtProcessConnection();
    if (!KorIsZtDriverLoaded()) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR, "_KorDisconnectFromZtDriver: Cannot decrement reference counter, %s\n",
                      _KorZtText(KOR_ZT_NOT_LOADED));
        // The module is gone; the library's side of the connection is still released so
        // that the process does not keep a dead handle.
        _KorOsSpecDisconnectFromZtDriver(&connection);
        _KorOsSpecSetZtDriverHandle(0);
        return KOR_ZT_NOT_LOADED;
    }
    const KOR_STATUS status = _KorOsSpecDisconnectFromZtDriver(&connection);
    _KorOsSpecSetZtDriverHandle(0);
    return status;
}

KOR_STATUS KorInitializeZtDriverConnection(bool acceptAnyVersion) {
    KOR_STATUS status;
    if (acceptAnyVersion) {
        if (!KorIsZtDriverLoaded()) {
            status = _KorLoadZtDriver();
            if (status != KOR_SUCCESS) {
                KorDebugPrint(KOR_ZT_DEBUG_ERROR, "%s: Cannot load ZT driver\n", __func__);
                return status;
            }
        }
    } else {
        bool loaded = KorIsZtDriverLoaded();
        if (loaded && !_KorIsZtDriverVersionCorrect()) {
            status = _KorUnloadZtDriver();
            if (status != KOR_SUCCESS) {
                KorDebugPrint(KOR_ZT_DEBUG_ERROR, "%s: Cannot unload old ZT driver - %s\n", __func__,
                              _KorZtText(status));
                return KOR_ZT_WRONG_VERSION;
            }
            loaded = false;
        }
        if (!loaded) {
            status = _KorLoadZtDriver();
            if (status != KOR_SUCCESS) {
                KorDebugPrint(KOR_ZT_DEBUG_ERROR, "%s: Cannot load ZT driver\n", __func__);
                return status;
            }
        }
        if (!_KorIsZtDriverVersionCorrect()) {
            KorDebugPrint(KOR_ZT_DEBUG_ERROR, "%s: ZT driver version is not correct\n", __func__);
            return KOR_ZT_WRONG_VERSION;
        }
    }
    status = _KorConnectToZtDriver();
    if (status == KOR_SUCCESS) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR, "%s: Connection to ZT driver success\n", __func__);
        return KOR_SUCCESS;
    }
    KorDebugPrint(KOR_ZT_DEBUG_ERROR, "%s: Connection to ZT driver failed: %s\n", __func__, _KorZtText(status));
    status = _KorReloadZtDriver();
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR, "%s: Reload ZT driver failed\n", __func__);
        return status;
    }
    return _KorConnectToZtDriver();
}

// ---- Queries on a separate connection ----------------------------------------------------------
int32_t _KorGetZtDriverReferenceCounter() {
    if (!KorIsZtDriverLoaded()) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR, "_KorGetZtDriverReferenceCounter: Driver is not loaded\n");
        return -1;
    }
    KOR_ZT_DRIVER_CONNECTION connection = {0, 0};
    if (_KorOsSpecConnectToZtDriver(&connection) != KOR_SUCCESS) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR, "_KorGetZtDriverReferenceCounter: IOCTL command failed\n");
        return -1;
    }
    KOR_ZT_DRIVER_REQUEST request;
    KorZtRequestInit(&request, 5, 4);
    const KOR_STATUS status = _KorOsSpecInvokeMgmtZtDriverMethod(&connection, KOR_ZT_CALLBACK_GENERAL, &request);
    _KorOsSpecDisconnectFromZtDriver(&connection);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR, "_KorGetZtDriverReferenceCounter: IOCTL command failed\n");
        return -1;
    }
    return (int32_t)KorZtGet<uint32_t>(&request, 16);
}

KOR_STATUS KorGetDriverVersion(char* text) {
    if (text == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    text[0] = '\0';
    if (!KorIsZtDriverLoaded()) {
        return KOR_ZT_NOT_LOADED;
    }
    KOR_ZT_DRIVER_CONNECTION connection = {0, 0};
    KOR_STATUS status = _KorOsSpecConnectToZtDriver(&connection);
    if (status != KOR_SUCCESS) {
        return status;
    }
    KOR_ZT_DRIVER_REQUEST request;
    KorZtRequestInit(&request, 9, KOR_ZT_VERSION_LENGTH);
    errno = 0;
    status = _KorOsSpecInvokeMgmtZtDriverMethod(&connection, KOR_ZT_CALLBACK_DEVICE, &request);
    const int savedErrno = errno;
    _KorOsSpecDisconnectFromZtDriver(&connection);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR, "KorGetDriverVersion: Ioctl command failed: KorStatus = %s , errno = 0x%x\n",
                      _KorZtText(status), (unsigned)savedErrno);
        return status;
    }
    // The callers' buffers hold at least 32 bytes: the text is cut to 31 characters.
    _KorZtVersionText(&request, text, KOR_ZT_VERSION_LENGTH);
    if (text[0] == '\0') {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR, "KorGetDriverVersion: Version returned by the ZT driver is empty\n");
        return KOR_DRIVER_CONNECTION_FAILED;
    }
    return KOR_SUCCESS;
}

bool _KorIsZtDriverVersionCorrect() {
    if (!KorIsZtDriverLoaded()) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR, "_KorIsZtDriverVersionCorrect: Driver not loaded or not connected\n");
        return false;
    }
    char found[64] = {};
    const KOR_STATUS status = KorGetDriverVersion(found);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR, "_KorIsZtDriverVersionCorrect: Cannot read driver version: %s\n",
                      _KorZtText(status));
        return false;
    }
    char required[16];
    KorPrintStringFormattedSafe(required, sizeof(required), "%d.%d", KOR_ZT_REQUIRED_MAJOR, KOR_ZT_REQUIRED_MINOR);
    if (strncmp(found, required, strlen(required)) != 0) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR, "_KorIsZtDriverVersionCorrect: Version not correct - Required %s, Found %s\n",
                      required, found);
        return false;
    }
    return true;
}

KOR_STATUS KorGetZtDriverVersionFromService(char* /*text*/, uint32_t /*length*/) {
    KorDebugPrint(KOR_ZT_DEBUG_ERROR, "%s: Function not implemented\n", __func__);
    return KOR_NOT_IMPLEMENTED;
}

// ---- The driver's own logging and the kernel delay ------------------------------------------------
namespace {
KOR_STATUS _KorZtSetLogging(bool enable, const char* caller) {
    if (!_KorOsSpecIsZtDriverConnected()) {
        KorDebugPrint(KOR_ZT_DEBUG_ERROR, "%s: ZT driver not connected!\n", caller);
        return KOR_ZT_NOT_CONNECTED;
    }
    KOR_ZT_DRIVER_REQUEST request;
    KorZtRequestInit(&request, 54, 1);
    KorZtPut<uint8_t>(&request, 16, enable ? 1 : 0);
    return _KorZtInvoke(KOR_ZT_CALLBACK_GENERAL, &request);
}
}  // namespace

KOR_STATUS _KorEnableZtDriverLogs() { return _KorZtSetLogging(true, "_KorEnableZtDriverLogs"); }
KOR_STATUS _KorDisableZtDriverLogs() { return _KorZtSetLogging(false, "_KorDisableZtDriverLogs"); }
void _KorShowZtDriverLog() {
    char log[1024];
    char command[1100];
    if (_KorOsSpecCommandHostPath("/var/log/vmkernel.log", log, sizeof(log)) &&
        KorPrintStringFormattedSafe(command, sizeof(command), "tail -f %s | grep Kor", log) < (int)sizeof(command)) {
        KorSeamRunCommand(command);
    }
}

KOR_STATUS _KorOsSpecZtDelay(uint32_t microseconds) {
    KOR_ZT_DRIVER_REQUEST request;
    KorZtRequestInit(&request, 36, 4);
    KorZtPut<uint32_t>(&request, 16, microseconds);
    return _KorZtInvoke(KOR_ZT_CALLBACK_GENERAL, &request);
}
