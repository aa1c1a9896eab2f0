// The status words the OS layer's driver, device and host-command code returns.
#pragma once

#include "kor_types.h"

constexpr KOR_STATUS KOR_OS_NOT_ENOUGH_SPACE = 0xC86A0002;        // "Not enough space"
constexpr KOR_STATUS KOR_OS_NOT_IMPLEMENTED = 0xC86A0003;         // "Not Implemented"
constexpr KOR_STATUS KOR_OS_ADAPTER_HANDLE_INVALID = 0xC86A2001;  // "Adapter handle is invalid"
constexpr KOR_STATUS KOR_OS_RESOURCE_ALLOCATION_FAILED = 0xC86A2013;
constexpr KOR_STATUS KOR_OS_RESOURCE_UNAVAILABLE = 0xC86A2014;    // "Resource is unavailable"
constexpr KOR_STATUS KOR_OS_INVALID_DRIVER_HANDLE = 0xC86A2016;   // "Invalid Driver Handle"
constexpr KOR_STATUS KOR_OS_IOCTL_FAILED = 0xC86A2017;            // "IOCTL to driver failed"
constexpr KOR_STATUS KOR_OS_FLASH_PROTECTED = 0xC86A2035;         // "Flash region protected"
constexpr KOR_STATUS KOR_OS_FLASH_BUSY = 0xC86A2045;              // "Flash is busy."
constexpr KOR_STATUS KOR_OS_BASE_DRIVER_NOT_FOUND = 0xC86A2050;   // "Base driver not found"
constexpr KOR_STATUS KOR_OS_FLASH_WRITE_FAILED = 0xC86A2051;      // "Flash write failed"
constexpr KOR_STATUS KOR_OS_FLASH_READ_FAILED = 0xC86A2052;       // "Flash read failed"
constexpr KOR_STATUS KOR_OS_REGISTER_ACCESS_FAILED = 0xC86A2054;  // "Cannot access to registers"
constexpr KOR_STATUS KOR_OS_BASE_DRIVER_RECONFIGURING = 0xC86A2062;
constexpr KOR_STATUS KOR_OS_INVALID_PCI_SLOT = 0xC86A4002;        // "Invalid PCI Slot"
constexpr KOR_STATUS KOR_OS_IO_DRIVER_CALL_FAILED = 0xC86A4009;   // "IO Driver Call failed"
constexpr KOR_STATUS KOR_OS_CANNOT_READ_DEVICE_LIST = 0xC86A4013; // "Cannot read device list"
constexpr KOR_STATUS KOR_OS_ACCESS_DENIED = 0xC86A8009;           // "Access Denied"
constexpr KOR_STATUS KOR_OS_INCORRECT_OS = 0xC86A800F;            // "Incorrect OS"
constexpr KOR_STATUS KOR_OS_BASE_DRIVER_CANNOT_UNLOAD = 0xC86A8014;
constexpr KOR_STATUS KOR_OS_BASE_DRIVER_CANNOT_LOAD = 0xC86A8016;
constexpr KOR_STATUS KOR_OS_ZT_DRIVER_NOT_LOADED = 0xC86A8019;    // "ZT driver is not loaded."
constexpr KOR_STATUS KOR_OS_ZT_DRIVER_NOT_INSTALLED = 0xC86A8020; // "ZT driver is not installed."
constexpr KOR_STATUS KOR_OS_ZT_DRIVER_NOT_CONNECTED = 0xC86A8022;
constexpr KOR_STATUS KOR_OS_INTERFACE_NAME_NOT_FOUND = 0xC86A8023; // "Interface name not found"
constexpr KOR_STATUS KOR_OS_BASE_DRIVER_NOT_CONNECTED = 0xC86A8024;
