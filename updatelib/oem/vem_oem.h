// The two OEM flows' files: the discovery file a server maker's management tool drives the
// update with, the discovery report written in the same grammar, and the second flow's
// inventory and execution result file. (The first flow's customized bring-up is part of the
// device initialisation, devices/vem_device_init.h.)
//
// Every text that comes from the device (branding strings, interface names) or from the
// messages file is written as XML character data, so that the documents stay well formed.
// Single-threaded: the reader keeps its records in static storage for one call.
#pragma once

#include <cstdint>

#include "devices/vem_device.h"
#include "list/vem_list.h"
#include "log/vem_result_codes.h"

// ---- Discovery file ------------------------------------------------------------------------
// Module-state values the firmware items' actions take.
constexpr uint32_t VEM_DISCOVERY_ACTION_NONE = 0;
constexpr uint32_t VEM_DISCOVERY_ACTION_UPDATE = VEM_MODULE_UPDATE_REQUIRED;
constexpr uint32_t VEM_DISCOVERY_ACTION_SKIP = VEM_MODULE_SKIPPED;

constexpr uint32_t VEM_DISCOVERY_TYPE_SIZE = 64;
constexpr uint32_t VEM_DISCOVERY_PATH_SIZE = 4096;

// One firmware item of a device element.
struct VEM_DISCOVERY_FW_ITEM {
    char Type[VEM_DISCOVERY_TYPE_SIZE];
    char FirmwarePath[VEM_DISCOVERY_PATH_SIZE];
    char Message[VEM_DISCOVERY_TYPE_SIZE];
    char Version[VEM_DISCOVERY_TYPE_SIZE];
    char ActiveVersion[VEM_DISCOVERY_TYPE_SIZE];
    uint32_t Action;
};

// Reads the discovery file and appends one VEM_CONFIG_DEVICE copy per device element to the
// list. 0; 4 when the file cannot be opened, parsed or closed (the list stays as it was); 101
// for a missing argument.
VEM_STATUS _VemReadConfigFileCustom1(const char* path, VEM_LIST* list);

// ---- Component file ------------------------------------------------------------------------
constexpr uint32_t VEM_COMPONENT_TEXT_SIZE = 1024;
// The reader's status for a component file that cannot be opened, parsed or closed.
constexpr VEM_STATUS VEM_COMPONENT_FILE_ERROR = 2;
// The name pattern of the component file in the working folder.
constexpr const char* VEM_COMPONENT_FILE_PATTERN = "CP??????.xml";
// Reads the package version (the version element's value, then its revision) into the
// buffer. 0; 2 when the file cannot be opened, parsed or closed; 101 when the version does
// not fit (the buffer is then left as it was).
VEM_STATUS _VemReadComponentVersion(const char* path, char* buffer, uint32_t size);

// ---- Discovery report ----------------------------------------------------------------------
// Writes the discovery report of the device list to the file, or to standard output when the
// path is empty. 0; 4 when the file cannot be opened or closed; 3 on a device-list error; 101
// for a missing argument.
VEM_STATUS _VemLogInventoryXmlCustom1(VEM_LIST* devices, const char* path);
// "OSTRA_<module>_NIC" of the function's adapter family. 0; 101 for a bad size (1..1024).
VEM_STATUS _VemGetNicType(VEM_DEVICE* device, char* buffer, uint32_t* size);
// The action the tool would take for one firmware item kind ("EPROM", "NVM", "ROM", "PHY").
// 0; 4 for another kind or no buffer; 101 for no device or kind.
VEM_STATUS _VemGetFwItemActionCustom1(VEM_DEVICE* device, const char* kind, char* buffer, uint32_t size, char* reason,
                                      uint32_t reasonSize);
// Keeps the first usable function of each usable device and takes the rest out of the run,
// naming each. 0; 3 on a list error.
VEM_STATUS VemPrintDiscoverySkippingMessage(VEM_LIST* devices, uint32_t mask);

// ---- Single NVM version ------------------------------------------------------------------
// The pointer word whose block holds the version (high half at + 2, low half at + 3).
constexpr uint32_t VEM_SINGLE_NVM_VERSION_POINTER_WORD = 0x1B;
// The device's version. 102 for a MAC type without one (after a trace naming the location; 0
// and nothing read when the location cannot be had); 8 when a word cannot be read.
VEM_STATUS _VemReadProductVersionFromDevice(KOR_ADAPTER_HANDLE adapter, uint32_t* version);
// The same in an image handle of the device's NVM image; the image accessors' codes.
VEM_STATUS _VemReadProductVersionFromBuffer(KOR_ADAPTER_HANDLE adapter, const VEM_IMAGE_HANDLE* image,
                                            uint32_t* version);
// Both versions of the device and of its configured NVM image. 101 for a missing argument; 0
// with nothing read for a device reached through devlink; 8 without an adapter handle; the
// image file's code when it cannot be read. A failing version read is traced only.
VEM_STATUS _VemReadProductVersion(VEM_DEVICE* device, uint32_t* deviceVersion, uint32_t* imageVersion);
// The product form of a single NVM version: major, minor and build as the report prints them.
void _VemSingleNvmVersionParts(uint32_t version, uint32_t* major, uint32_t* minor, uint32_t* build);

// Name of the server maker's firmware upgrade utility, in front of the alt_name value.
// Placeholder: the maker's own name for it has not been given.
constexpr const char* VEM_OEM_H_UTILITY_NAME = "OEM Firmware Utility";

// ---- Result file of the second flow ------------------------------------------------------
// Writes the inventory (SVMInventory) or, after an update, the execution file (SVMExecution)
// of the device list to the path, or to standard output when it is empty. 0; 4 when the file
// cannot be opened or closed or a list step fails; after an update the worst status id of
// all Device elements when one is non-zero.
VEM_STATUS _VemLogInventoryXmlCustom3(VEM_LIST* devices, const char* path);
// The status id of six module results (EEPROM, NVM, option ROM, netlist, PHY, minimum
// security revision).
uint32_t _VemGetExecutionStatusCustom3(uint32_t eeprom, uint32_t nvm, uint32_t orom, uint32_t netlist, uint32_t phy,
                                       uint32_t minSrev);
// The device's minimum security revision of its NVM or EMP image module, 0 when none.
uint32_t _VemGetMinSrevCustom3(VEM_DEVICE* device);
