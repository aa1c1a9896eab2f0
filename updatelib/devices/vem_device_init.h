// Device initialisation: opening every usable function of the device list through the
// adapter list (with a forced base-driver second attempt when another process holds the
// device memory), the firmware-mode check, the fill of the device's operation table, the
// base-driver checks and the PBA, plus the NVM-structure check the inventory runs later.
//
// Results are the function state bits of the device records: a usable function ends
// selected and initialised, an unusable one unsupported or not initialised with a Status.
// Single-threaded.
#pragma once

#include <cstdint>

#include "list/vem_list.h"
#include "log/vem_result_codes.h"

struct VEM_DEVICE;
struct VEM_FUNCTION;
struct VEM_IMAGE_HANDLE;

// Initialisation flags handed to the adapter list.
constexpr uint32_t VEM_INIT_FLAGS_TOOL_DRIVER =
    0x68001020;  // first attempt, every family but the newest in base-driver mode
constexpr uint32_t VEM_INIT_FLAGS_BASE_DRIVER = 0x68002020;  // forced base-driver mode; second attempt
// Bits of the device's InitFlags handed to the operation-table filler.
constexpr uint32_t VEM_INIT_FLAG_RECOVERY_MODE = 0x1;
constexpr uint32_t VEM_INIT_FLAG_DEBUG_ALLOW_UPDATE = 0x200;

// Access modes of the device record (ForcedBaseDriverMode), which the fill rules choose by:
// 0 the normal opening.
constexpr uint32_t VEM_ACCESS_MODE_FORCED_BASE_DRIVER = 1;  // the forced base-driver opening
constexpr uint32_t VEM_ACCESS_MODE_LIMITED_FLASH = 2;       // the first OEM flow: limited flash access

// Device interfaces (DeviceInterface of the device record).
constexpr uint32_t VEM_DEVICE_INTERFACE_NONE = 0;
constexpr uint32_t VEM_DEVICE_INTERFACE_IOCTL = 1;  // tool driver or the vendor interface
constexpr uint32_t VEM_DEVICE_INTERFACE_DEVLINK = 2;

// Firmware modes of KorGetFirmwareRecoveryMode.
bool VemIsRecoveryFirmwareMode(uint32_t mode);  // 1, 2, 4, 6
constexpr uint32_t VEM_FIRMWARE_MODE_ROLLBACK = 5;

// True for the device ids of virtual functions, which are never opened.
bool _VemIsVirtualFunctionDeviceId(uint16_t deviceId);

// Opens every function of every device of the list. 0, or the last failing device's code;
// 101 for no list; 3 for an item without record. A failing device never stops the others.
VEM_STATUS VemInitializeDevices(VEM_LIST* devices);
// One device: 0 or a code below 100 (internal codes become 8).
VEM_STATUS _VemInitializeDevice(VEM_DEVICE* device);
// Opens the current function by the family's device interface. 0; the interface choice's
// failure; the opening's result; 1 for an unknown interface or a failed devlink opening.
VEM_STATUS _VemInitializeDeviceWithInterface(VEM_DEVICE* device);
// The interface choice of the family whose module claims the current function's location
// (the hook of its registered table). 102 when no module claims it or its family registered
// no table; 101 for bad arguments.
VEM_STATUS _VemDetermineDeviceInterface(VEM_DEVICE* device, uint32_t* deviceInterface);
// Opening through the tool driver or the vendor interface; 101 for no device.
VEM_STATUS _VemInitializeAdapter(VEM_DEVICE* device);
// The generic opening with the retry in forced base-driver mode: 0, 8 or 26.
VEM_STATUS _VemInitializeAdapterGeneric(VEM_DEVICE* device);
// 0 when the current function is a devlink function, else 1; 101 for no device.
VEM_STATUS _VemSysInitializeDevice(VEM_DEVICE* device);
// Reads the firmware mode and sets the mode bits in *state (and bit 0 of *initFlags, when
// given, for recovery). 0 or 8. Also run again by the update sequence after an update.
VEM_STATUS _VemCheckFirmwareMode(VEM_DEVICE* device, uint32_t* initFlags, uint32_t* state);
// Slot 36 with its empty results: 0 (Pba "N/A" when unsupported) or the slot's failure.
VEM_STATUS _VemReadPbaFromDevice(VEM_DEVICE* device);
// Slot 32 with the adapter's MAC type: its result; 0 when the slot is empty; 8 without an
// adapter handle; 101 for MAC type 0.
VEM_STATUS _VemValidateBaseDriverVersion(VEM_DEVICE* device);
// Waits for the base driver to answer NVM reads on the platforms that need it: 0, 8, or 20
// (at once, without waiting, when the adapter no longer answers).
VEM_STATUS _VemGetBaseDriverStatus(VEM_DEVICE* device);
// True when the device's current function no longer answers (KorPciFunctionGone): whatever
// waits on such an adapter would wait for nothing.
bool _VemDeviceNoLongerAnswers(const VEM_DEVICE* device);
// The base driver's 16-byte features record of the current function: 0, or 20.
VEM_STATUS _VemGetBaseDriverCapabilities(VEM_DEVICE* device, uint8_t* features);
constexpr uint32_t VEM_BASE_DRIVER_FEATURES_SIZE = 16;
// The same record read as the platform hook reads it: traces "_VemCheckBaseDriverFeatures
// error [0x%X]" when it cannot be read. No caller in this program.
VEM_STATUS _VemCheckBaseDriverFeatures(VEM_DEVICE* device, uint8_t* features);
// Switches a gigabit or 10-gigabit adapter to flash access by registers and refills the
// operation table: 0, 1 or 8.
VEM_STATUS _VemForceAccessToFlashByRegisters(VEM_DEVICE* device);
// NVM-structure check of a 40-gigabit device before its inventory: 0 or a failure code.
VEM_STATUS _VemInitializeDeviceStruct(VEM_DEVICE* device);
// The structure-version check and the preserve and CRC arrays of the image: 0 or a failure.
VEM_STATUS _VemInitializeDeviceNvmArrays(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image);

// Gives the function its PHY record: adds one to the device's Phys list when the function
// needs its own (always for the first function or an empty list, else as slot 87 says) and
// points the function's Phy at the list's last record. 0, 1, or slot 87's failure.
VEM_STATUS _VemDeterminePhysStructure(VEM_FUNCTION* function, VEM_FUNCTION* previous);
// With `add`, appends a zero-filled PHY record to the device's Phys list; then points the
// function's Phy at the list's last record. 0, or 1 when nothing could be added or the list
// is empty.
VEM_STATUS _VemAddNewPhy(VEM_FUNCTION* function, bool add);

// Interface choices the families' tables share: always the tool driver or the vendor
// interface; and the same unless `-if devlink` asks for devlink, which is refused (41, no
// interface). 0; 101 for no output.
VEM_STATUS _VemGenDetermineDeviceInterface(VEM_DEVICE* device, uint32_t* deviceInterface);
VEM_STATUS _VemDriverOnlyDetermineDeviceInterface(VEM_DEVICE* device, uint32_t* deviceInterface);
// The first OEM flow's opening: the generic one, then once more with 0x68000020 after a 26.
VEM_STATUS _VemInitializeAdapterCustomer1(VEM_DEVICE* device);
constexpr uint32_t VEM_INIT_FLAGS_CUSTOMER1 = 0x68000020;
