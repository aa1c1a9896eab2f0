// Public interface of the ESXi OS layer: start and stop, the host checks, the drivers
// (native base drivers and the tool kernel driver) and their versions, device access
// through the base drivers and the host commands.
#pragma once

#include <cstddef>
#include <cstdint>

#include "esxin_adapter_os.h"
#include "kor_types.h"

// ---- Start-up, shut-down and driver modes ------------------------------------------------
// Start-up flags: bits 0-7 non-zero start in driverless mode (0: tool-driver mode); bits 8-15
// let a failed tool-driver start fall back to driverless mode; bits 16-23 accept any tool
// driver version; bits 24-31 quiet (no console output).
KOR_STATUS KorInitializeOsEx(uint32_t flags);
KOR_STATUS KorInitializeOs();
KOR_STATUS KorExitOs();
// True when the kernel names itself "VMkernel"; stores the platform's OS id (18) first.
bool KorIsTargetOperatingSystem(uint32_t* osId);
// True when the host cannot be used at all (a simulated host that is missing or damaged), with
// the reason written into `reason`; a program prints it before its own start-up message.
bool KorGetHostProblem(char* reason, size_t size);
KOR_STATUS _KorOsSpecCheckRootPrivileges();
KOR_STATUS KorInitializeZtDriverMode(bool acceptAnyVersion);
KOR_STATUS KorInitializeDriverlessMode();
bool KorIsDriverlessModePreferred();
KOR_STATUS KorIsVirtualMachine(bool* isVirtual);
bool _KorOsSpecIsDriverlessMode();
// A location in the virtual-function form: the function has no connection of its own, its
// module reaches it through the parent physical function.
inline bool _KorOsIsVirtualFunctionLocation(const KOR_DEVICE_LOCATION& location) {
    return location.Signature == KOR_RECORD_SIGNATURE && location.VirtualFunction == 1;
}
void _KorOsSpecSetZtDriverMode();
void _KorOsSpecSetDriverlessMode();
void _KorOsSpecRestoreDriverMode();
// True after a successful start in either mode.
bool _KorOsSpecIsInitialized();
// The tool driver's management handle (0: not connected); the tool-driver connection code
// sets it.
uint64_t _KorOsSpecGetZtDriverHandle();
void _KorOsSpecSetZtDriverHandle(uint64_t handle);

// ---- Management-interface connections to the base drivers ---------------------------------
// The six interface entries, in table order (selkn, voskn, parvoxn, vexan, parvoxn_ens,
// selkn_ens).
KOR_BASE_DRIVER_INTERFACE* _KorOsSpecGetBaseDriverInterfaces();
// Driver name of an interface-table index (0-5), NULL for another index.
const char* _KorOsSpecBaseDriverTableName(uint32_t index);
KOR_STATUS _KorOsSpecOpenBaseDriverInterfaces();
KOR_STATUS _KorOsSpecCloseBaseDriverInterfaces();
KOR_BASE_DRIVER_INTERFACE* _KorOsSpecFindBaseDriverInterface(const char* driverName);
KOR_STATUS _KorOsSpecReadDeviceLocationsFromBaseDrivers(KOR_DEVICE_LOCATION* locations, uint16_t* count);
KOR_STATUS _KorOsSpecFindNativeBaseDriverDeviceHandle(KOR_DEVICE_LOCATION location, KOR_BASE_DRIVER_INTERFACE** entry,
                                                      uint64_t* handle);
KOR_STATUS _KorOsSpecReadPciDeviceFromBaseDriver(const KOR_DEVICE_LOCATION* location, uint32_t* buffer,
                                                 uint32_t dwordCount);
KOR_STATUS _KorOsSpecReadPciDeviceFromNativeBaseDriver(const KOR_DEVICE_LOCATION* location, uint32_t* buffer,
                                                       uint32_t dwordCount);
KOR_STATUS _KorOsSpecReadPciDataFromNativeBaseDriver(const KOR_DEVICE_LOCATION* location, uint16_t byteOffset,
                                                     uint32_t dwordCount, uint32_t* dwords);
// Copies dwords first .. end-1 of configuration space into the same positions of `dwords`.
KOR_STATUS _KorOsSpecReadPciConfigFromNativeBaseDriver(const KOR_DEVICE_LOCATION* location, uint32_t first,
                                                       uint32_t end, uint32_t* dwords);
KOR_STATUS _KorOsSpecInvokeBaseDriverInfoMethod(KOR_BASE_DRIVER_INTERFACE* entry, char* version, uint32_t length);

// ---- Device access through the base drivers ------------------------------------------------
// Set to 0xC86A2054 by a failed register read through a native base driver.
extern uint32_t KorLastRegisterAccessStatus;
KOR_STATUS _KorInitializeAdapterOs(KOR_DEVICE_LOCATION location, KOR_DEVICE* device, KorOsAdapter* adapter,
                                   uint32_t initFlags);
KOR_STATUS _KorReleaseAdapterOs(KorOsAdapter* adapter);
KOR_OS_DEVICE_CONTEXT* _KorOsSpecGetAdapterOsContext(KorOsAdapter* adapter, const char* caller, int line);
KOR_STATUS _KorConnectToBaseDriver(KorOsAdapter* adapter);
KOR_STATUS _KorDisconnectFromBaseDriver(KorOsAdapter* adapter);
KOR_STATUS _KorOsSpecConnectToNativeBaseDriver(KorOsAdapter* adapter);
KOR_STATUS _KorOsSpecDisconnectFromNativeBaseDriver(KorOsAdapter* adapter);
uint32_t _KorOsSpecReadRegisterViaBaseDriver(KorOsAdapter* adapter, uintptr_t address, uint32_t width);
bool _KorOsSpecWriteRegisterViaBaseDriver(KorOsAdapter* adapter, uintptr_t address, uint32_t value, uint32_t width);
uint32_t _KorOsSpecReadRegisterViaNativeBaseDriver(KorOsAdapter* adapter, uintptr_t address, uint32_t width);
bool _KorOsSpecWriteRegisterViaNativeBaseDriver(KorOsAdapter* adapter, uintptr_t address, uint32_t value,
                                                uint32_t width);
KOR_STATUS _KorBaseDriverNvmReadCommand(KorOsAdapter* adapter, uint32_t kind, uint32_t module, uint32_t offset,
                                        void* buffer, uint32_t length);
KOR_STATUS _KorBaseDriverNvmWriteCommand(KorOsAdapter* adapter, uint32_t kind, uint32_t preservation, uint32_t module,
                                         uint32_t offset, const void* data, uint32_t length);
KOR_STATUS _KorBaseDriverReadNvm(KorOsAdapter* adapter, uint32_t module, uint32_t offset, void* buffer,
                                 uint32_t length);
KOR_STATUS _KorBaseDriverReadEeprom16(KorOsAdapter* adapter, uint32_t wordIndex, uint16_t* word);
KOR_STATUS _KorBaseDriverWriteEeprom16(KorOsAdapter* adapter, uint32_t kind, uint32_t wordIndex, const uint16_t* word);
KOR_STATUS _KorBaseDriverEraseNvmModule(KorOsAdapter* adapter, uint32_t module, uint32_t length);
KOR_STATUS _KorBaseDriverSendAqCommand(KorOsAdapter* adapter, uint16_t offset, const void* buffer, uint32_t length);
KOR_STATUS _KorBaseDriverReadAqDescriptor(KorOsAdapter* adapter, uint16_t opcode, void* buffer, uint32_t length);
// The NVM-access record (length + 20 bytes) sent to native drivers and, by ioctl, legacy ones.
struct KOR_NVM_ACCESS_RECORD {
    uint32_t Command;
    uint32_t Config;
    uint32_t Offset;
    uint32_t Length;
    // `Length` bytes of data follow the header (KorNvmRecordData).
};
static_assert(sizeof(KOR_NVM_ACCESS_RECORD) == 16, "NVM-access header is 16 bytes");
constexpr uint32_t KOR_NVM_ACCESS_HEADER = 16;
// The record is allocated with this much room beyond its data.
constexpr uint32_t KOR_NVM_ACCESS_EXTRA = 20;
inline uint8_t* KorNvmRecordData(KOR_NVM_ACCESS_RECORD* record) {
    return reinterpret_cast<uint8_t*>(record) + KOR_NVM_ACCESS_HEADER;
}
constexpr uint32_t KOR_NVM_COMMAND_READ = 11;
constexpr uint32_t KOR_NVM_COMMAND_WRITE = 12;
KOR_STATUS _KorOsSpecInvokeNvmAccessBaseDriverMethod(KOR_BASE_DRIVER_INTERFACE* entry, uint64_t deviceHandle,
                                                     KOR_NVM_ACCESS_RECORD* record);
KOR_STATUS _KorOsSpecMapErrnoToStatus(int errorNumber, KOR_STATUS defaultStatus);
// The process-wide NVM transaction states (1 open); tests and the access layer may read them.
uint8_t* _KorOsSpecNvmReadState();
uint8_t* _KorOsSpecNvmWriteState();

// ---- Host commands and network interface names --------------------------------------------
const char* _KorGetCurrentShell();
KOR_STATUS _KorSilentCommand(const char* command, KOR_STATUS failureStatus);
KOR_STATUS _KorScanResponseOfCommand(const char* command, KOR_STATUS failureStatus, const char* format, ...)
    __attribute__((format(scanf, 3, 4)));
// Interface names hold at most 15 characters; `name` holds 16 bytes or more.
constexpr uint32_t KOR_INTERFACE_NAME_LENGTH = 16;
KOR_STATUS _KorOsSpecFindInterfaceName(KOR_DEVICE_LOCATION location, char* name);
KOR_STATUS _KorOsSpecFindInterfaceNameInEsxConf(KOR_DEVICE_LOCATION location, char* name);
KOR_STATUS KorGetDeviceConnectionName(const KOR_DEVICE_LOCATION* location, char* buffer, uint32_t* length);
KOR_STATUS _KorOsSpecUpBaseDriver(const char* interfaceName);
KOR_STATUS _KorOsSpecDownBaseDriver(const char* interfaceName);
KOR_STATUS _KorStartBaseDriver(KorOsAdapter* adapter);
KOR_STATUS _KorStopBaseDriver(KorOsAdapter* adapter);
bool _KorIsBaseDriverStopped(KorOsAdapter* adapter);
bool _KorIsEsxcliCheckEnabled();
KOR_STATUS KorGetCertificateVersion(uint32_t* generation);
KOR_STATUS KorIsSecureBootEnabled(bool* enabled);
void KorClearScreen();
void KorRebootSystem();
// True when `name` is a non-empty host name of an interface, driver or package that may go
// into a command text: letters, digits, '_', '-', '.' only, at most `maxLength` characters.
bool _KorOsSpecIsSafeHostName(const char* name, uint32_t maxLength);
// Host path of an absolute path for use inside a command text: false when it does not fit
// or holds characters other than letters, digits and "/_-.+".
bool _KorOsSpecCommandHostPath(const char* absolutePath, char* out, size_t outSize);

// ---- Base-driver names and versions ---------------------------------------------------------
KOR_STATUS _KorBaseDriverNameToId(const char* name, uint32_t* id);
KOR_STATUS _KorOsSpecFindBaseDriverName(KOR_DEVICE_LOCATION location, char* buffer, uint32_t size);
bool _KorIsBaseDriverAvailable(const KOR_DEVICE_LOCATION* location);
// Version text of a base driver by its public id (0-5 native, 7-10 older packages).
KOR_STATUS KorGetBaseDriverVersionById(uint32_t id, char* text, uint32_t length);
KOR_STATUS KorGetBaseDriverVersionByLocation(const KOR_DEVICE_LOCATION* location, char* text, uint32_t length);
KOR_STATUS KorGetNativeBaseDriverVersionByLocation(const KOR_DEVICE_LOCATION* location, char* text, uint32_t length);
KOR_STATUS KorGetLegacyBaseDriverVersionByLocation(const KOR_DEVICE_LOCATION* location, char* text, uint32_t length);
KOR_STATUS KorGetBaseDriverVersion(KorOsAdapter* adapter, char* text, uint32_t length);
KOR_STATUS _KorOsSpecGetBaseDriverVersionFromSysFs(const char* driverName, char* text, uint32_t length);
KOR_STATUS _KorOsSpecGetBaseDriverVersionViaCommand(const char* driverName, char* text, uint32_t length);
KOR_STATUS KorGetBaseDriverCapabilities(KOR_DEVICE_LOCATION location, void* buffer, uint32_t size, uint32_t a,
                                        uint32_t b);

// ---- Tool kernel driver, legacy character devices, PCI configuration --------------------------
// (the tool-driver connection, the legacy path and the configuration-space reads)
bool KorIsZtDriverFilePresent();
bool KorIsZtDriverLoaded();
bool _KorOsSpecIsZtDriverConnected();
bool _KorIsZtDriverVersionCorrect();
// The tool driver's version text; `text` holds 64 bytes.
KOR_STATUS KorGetDriverVersion(char* text);
KOR_STATUS KorInitializeZtDriverConnection(bool acceptAnyVersion);
KOR_STATUS _KorUnloadZtDriver();
KOR_STATUS _KorOsSpecInitializeAdapterWithZtDriver(KOR_DEVICE_LOCATION location, KOR_DEVICE* device,
                                                   KorOsAdapter* adapter, uint32_t initFlags);
KOR_STATUS _KorOsSpecReleaseAdapterInZtMode(KorOsAdapter* adapter);
// Init-flag bits that ask for the device to ourselves: transmit/receive use, and taking the
// device from its base driver.
constexpr uint32_t KOR_INIT_TRANSMIT_RECEIVE = 0x80000000u;
constexpr uint32_t KOR_INIT_TAKE_FROM_BASE_DRIVER = 0x10000000u;
// A virtual function's OS side in tool-driver mode: the kernel's function behind the record
// (found among the parent's enabled virtual functions by the record's register BAR) and its
// kernel device, for DMA memory. The record's BARs stay as they are. 0xC86A4003 when no
// enabled virtual function of the parent has the record's register BAR.
KOR_STATUS _KorOsSpecConnectVirtualFunction(KOR_DEVICE_LOCATION location, const KOR_DEVICE* device,
                                            KorOsAdapter* adapter);
// Gives back the memory resources the kernel granted for `function` (the release request).
KOR_STATUS _KorOsSpecReleaseFunctionResources(KOR_OS_DEVICE_CONTEXT* context, const KOR_DEVICE_LOCATION& function);
KOR_STATUS _KorOsSpecConnectToLegacyBaseDriver(KorOsAdapter* adapter);
KOR_STATUS _KorOsSpecDisconnectFromLegacyBaseDriver(KorOsAdapter* adapter);
uint32_t _KorOsSpecReadRegisterViaLegacyBaseDriver(KorOsAdapter* adapter, uintptr_t address, uint32_t width);
bool _KorOsSpecWriteRegisterViaLegacyBaseDriver(KorOsAdapter* adapter, uintptr_t address, uint32_t value,
                                                uint32_t width);
// The NVM-access record by ioctl on a legacy driver's descriptor; 0, or -1 with errno.
int _KorOsSpecLegacyNvmIoctl(int descriptor, KOR_NVM_ACCESS_RECORD* record);
KOR_STATUS _KorFillPciConfigSpec(const KOR_DEVICE_LOCATION* location, uint32_t* buffer, uint32_t dwordCount);
