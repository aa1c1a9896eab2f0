// The request records of the native base drivers' management callbacks, byte for byte as
// the drivers read and write them (little-endian, packed).
#pragma once

#include <cstddef>
#include <cstdint>

#include "esxin_adapter_os.h"
#include "seam/vmk_mgmt.h"

constexpr uint64_t KOR_BD_CALLBACK_ACCESS = 16;
constexpr uint64_t KOR_BD_CALLBACK_INFO = 17;
constexpr uint64_t KOR_BD_CALLBACK_DEVICE_LIST = 18;
constexpr uint64_t KOR_BD_CALLBACK_NVM = 19;

// Preset of every record's status field; the driver overwrites it (0 success).
constexpr uint32_t KOR_BD_STATUS_PRESET = 0xFFFFFF00;
// NVM status of a driver whose post-reset reconfiguration is still running.
constexpr uint32_t KOR_BD_STATUS_BUSY = 4096;

constexpr uint32_t KOR_BD_ACCESS_REGISTER = 3;
constexpr uint32_t KOR_BD_ACCESS_PCI_DATA = 15;
constexpr uint32_t KOR_BD_REGISTER_READ = 9;
constexpr uint32_t KOR_BD_REGISTER_WRITE = 10;
constexpr uint32_t KOR_BD_INFO_PCI_CONFIG = 1;
constexpr uint32_t KOR_BD_INFO_DRIVER = 3;
constexpr uint32_t KOR_BD_MAX_PCI_DATA_DWORDS = 24;
constexpr uint32_t KOR_BD_INFO_CONFIG_DWORDS = 125;
constexpr uint32_t KOR_BD_NVM_CHUNK = 4096;

#pragma pack(push, 1)
// Callback 16, 108 bytes.
struct KOR_BD_ACCESS_RECORD {
    uint32_t Command;
    union {
        struct {
            uint32_t Operation;
            uint32_t Offset;
            uint32_t Value;
        } Register;
        struct {
            uint16_t ConfigOffset;
            uint8_t DwordCount;
            uint8_t Dwords[4 * KOR_BD_MAX_PCI_DATA_DWORDS];
        } Pci;
    } Body;
    uint8_t Reserved;
    uint32_t Status;
};

// Callback 17, 508 bytes.
struct KOR_BD_INFO_RECORD {
    uint32_t Command;
    union {
        uint32_t Config[KOR_BD_INFO_CONFIG_DWORDS];
        struct {
            uint8_t Unused[32];
            char Version[468];
        } Driver;
    } Body;
    uint32_t Status;
};

// Callback 18, 3008 bytes.
struct KOR_BD_DEVICE_LIST_RECORD {
    uint32_t Command;
    uint8_t Count;
    KOR_BASE_DRIVER_DEVICE_ENTRY Devices[KOR_BASE_DRIVER_MAX_DEVICES];
    uint8_t Reserved[439];
    uint32_t Status;
};

// Callback 19, 5008 bytes.
struct KOR_BD_NVM_RECORD {
    uint32_t Zero;
    uint32_t Command;
    uint32_t Config;
    uint32_t Offset;
    uint32_t Length;
    uint8_t Data[4984];
    uint32_t Status;
};
#pragma pack(pop)

static_assert(sizeof(KOR_BD_ACCESS_RECORD) == 108, "access record is 108 bytes");
static_assert(offsetof(KOR_BD_ACCESS_RECORD, Body.Pci.Dwords) == 7, "PCI data starts at 7");
static_assert(offsetof(KOR_BD_ACCESS_RECORD, Status) == 104, "access status at 104");
static_assert(sizeof(KOR_BD_INFO_RECORD) == 508, "info record is 508 bytes");
static_assert(offsetof(KOR_BD_INFO_RECORD, Body.Driver.Version) == 36, "version text at 36");
static_assert(offsetof(KOR_BD_INFO_RECORD, Status) == 504, "info status at 504");
static_assert(sizeof(KOR_BD_DEVICE_LIST_RECORD) == 3008, "device list is 3008 bytes");
static_assert(offsetof(KOR_BD_DEVICE_LIST_RECORD, Devices) == 5, "devices start at 5");
static_assert(offsetof(KOR_BD_DEVICE_LIST_RECORD, Status) == 3004, "list status at 3004");
static_assert(sizeof(KOR_BD_NVM_RECORD) == 5008, "NVM record is 5008 bytes");
static_assert(offsetof(KOR_BD_NVM_RECORD, Data) == 20, "NVM data at 20");
static_assert(offsetof(KOR_BD_NVM_RECORD, Status) == 5004, "NVM status at 5004");

// Invokes one callback of a base driver with its 8-byte input and record; the delivery's
// result (0 delivered). The driver's own answer is in the record's status field. In line: every
// register request is one callback.
inline int _KorOsSpecInvokeBaseDriverCallback(uint64_t handle, uint64_t callbackId, uint64_t input, void* record) {
    uint64_t in = input;
    void* const parameters[2] = {&in, record};
    return KorSeamMgmtInvokeArray(handle, 0, callbackId, parameters, 2);
}
