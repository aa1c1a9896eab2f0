// Wire records of the simulated kernel modules: the four callback records of the native
// base drivers, the tool kernel driver's request, and the legacy drivers' ioctl payloads.
// All integers are little-endian; the layouts are fixed byte for byte because the programs
// build them independently, so every size and offset is checked at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostsim::kernel {

// ---- Native base drivers --------------------------------------------------------------
constexpr uint32_t kBaseDriverInterfaceVersion = 0x01000904;
constexpr char kBaseDriverVendor[] = "Ostra Corporation";

constexpr uint64_t kCallbackAccess = 16;
constexpr uint64_t kCallbackInfo = 17;
constexpr uint64_t kCallbackDeviceList = 18;
constexpr uint64_t kCallbackNvm = 19;

// What the caller presets into a status field; a driver always overwrites it.
constexpr uint32_t kStatusPreset = 0xFFFFFF00;
// NVM record status while the driver's post-reset reconfiguration runs.
constexpr uint32_t kNvmStatusBusy = 4096;
constexpr uint32_t kNvmMaxChunk = 4096;

constexpr uint32_t kAccessCmdRegister = 3;
constexpr uint32_t kAccessCmdPciData = 15;
constexpr uint32_t kAccessOpRead = 9;
constexpr uint32_t kAccessOpWrite = 10;
constexpr uint32_t kPciDataMaxDwords = 24;

constexpr uint32_t kInfoCmdPciConfig = 1;
constexpr uint32_t kInfoCmdDriverInfo = 3;

constexpr uint32_t kNvmCmdRead = 11;
constexpr uint32_t kNvmCmdWrite = 12;

#pragma pack(push, 1)

// Callback 16: register access (cmd 3) and PCI data (cmd 15).
struct BaseAccessRecord {
    uint32_t Command;
    union {
        struct {
            uint32_t Operation;
            uint32_t Offset;
            uint32_t Value;
        } Register;
        struct {
            uint16_t ByteOffset;
            uint8_t DwordCount;
            uint8_t Dwords[96];  // packed, unaligned
        } PciData;
        uint8_t Raw[100];
    };
    uint32_t Status;
};
static_assert(sizeof(BaseAccessRecord) == 108);
static_assert(offsetof(BaseAccessRecord, Register.Operation) == 4);
static_assert(offsetof(BaseAccessRecord, Register.Offset) == 8);
static_assert(offsetof(BaseAccessRecord, Register.Value) == 12);
static_assert(offsetof(BaseAccessRecord, PciData.ByteOffset) == 4);
static_assert(offsetof(BaseAccessRecord, PciData.DwordCount) == 6);
static_assert(offsetof(BaseAccessRecord, PciData.Dwords) == 7);
static_assert(offsetof(BaseAccessRecord, Status) == 104);

// Callback 17: PCI configuration (cmd 1) and driver information (cmd 3).
struct BaseInfoRecord {
    uint32_t Command;
    union {
        uint32_t ConfigDwords[125];
        struct {
            uint8_t Unused[32];
            char Version[468];
        } Info;
    };
    uint32_t Status;
};
static_assert(sizeof(BaseInfoRecord) == 508);
static_assert(offsetof(BaseInfoRecord, ConfigDwords) == 4);
static_assert(offsetof(BaseInfoRecord, Info.Version) == 36);
static_assert(offsetof(BaseInfoRecord, Status) == 504);

// One device of a base driver: bus, device (bits 0-4) | function << 5, handle (unaligned).
struct BaseDeviceEntry {
    uint8_t Bus;
    uint8_t DeviceFunction;
    uint64_t Handle;
};
static_assert(sizeof(BaseDeviceEntry) == 10);

constexpr uint32_t kDeviceListCapacity = 256;

// Callback 18: the devices the driver owns.
struct BaseDeviceListRecord {
    uint32_t Command;
    uint8_t Count;
    BaseDeviceEntry Devices[kDeviceListCapacity];
    uint8_t Pad[3004 - 5 - 10 * kDeviceListCapacity];
    uint32_t Status;
};
static_assert(sizeof(BaseDeviceListRecord) == 3008);
static_assert(offsetof(BaseDeviceListRecord, Count) == 4);
static_assert(offsetof(BaseDeviceListRecord, Devices) == 5);
static_assert(offsetof(BaseDeviceListRecord, Status) == 3004);

// Callback 19: one chunk of an NVM transfer.
struct BaseNvmRecord {
    uint32_t Zero;
    uint32_t Command;
    uint32_t Config;
    uint32_t Offset;
    uint32_t Length;
    uint8_t Data[4984];
    uint32_t Status;
};
static_assert(sizeof(BaseNvmRecord) == 5008);
static_assert(offsetof(BaseNvmRecord, Command) == 4);
static_assert(offsetof(BaseNvmRecord, Config) == 8);
static_assert(offsetof(BaseNvmRecord, Offset) == 12);
static_assert(offsetof(BaseNvmRecord, Length) == 16);
static_assert(offsetof(BaseNvmRecord, Data) == 20);
static_assert(offsetof(BaseNvmRecord, Status) == 5004);

// ---- Legacy character devices -----------------------------------------------------------
constexpr unsigned long kIoctlRegister = 0x89F8;
constexpr unsigned long kIoctlNvm = 0x8946;

// The argument block of both requests: the interface name (unused), then the request.
struct LegacyIoctlBlock {
    char InterfaceName[16];
    void* Request;
    uint8_t Zero[16];
};
static_assert(sizeof(LegacyIoctlBlock) == 40);
static_assert(offsetof(LegacyIoctlBlock, Request) == 16);

struct LegacyRegisterRequest {
    uint32_t Command;  // 9 read, 10 write
    uint32_t Offset;
    uint32_t Value;
};
static_assert(sizeof(LegacyRegisterRequest) == 12);

// Header of the NVM-access record; `Length` data bytes follow it.
struct NvmAccessHeader {
    uint32_t Command;  // 11 read, 12 write
    uint32_t Config;
    uint32_t Offset;
    uint32_t Length;
};
static_assert(sizeof(NvmAccessHeader) == 16);

// ---- Tool kernel driver -------------------------------------------------------------------
constexpr uint32_t kToolInterfaceVersion = 0x01000001;
constexpr char kToolInterfaceName[] = "kor";
constexpr char kToolVendor[] = "Ostra Corporation ";  // one trailing blank
constexpr uint32_t kToolRequestSize = 4104;
constexpr uint32_t kToolDataSize = kToolRequestSize - 16;

struct ToolRequest {
    uint64_t Function;
    uint32_t DataSize;
    uint32_t Reserved;
    uint8_t Data[kToolDataSize];  // offsets below are from the start of the record
};
static_assert(sizeof(ToolRequest) == kToolRequestSize);
static_assert(offsetof(ToolRequest, Data) == 16);

// The 16-byte PCI location of the tool driver's requests.
struct ToolLocation {
    uint8_t Bus;
    uint8_t DeviceFunction;
    uint8_t Zero;
    uint8_t Segment;
    uint32_t Signature;
    uint32_t BaseDriverId;
    uint8_t Native;
    uint8_t Pad[3];
};
static_assert(sizeof(ToolLocation) == 16);

// The per-adapter context that the driver's interrupt handler marks.
struct KernelModeContext {
    uint32_t Zero;
    uint8_t InterruptSeen;
    uint8_t Pad[3];
    uint64_t RegisterBase;
    uint32_t InterruptLine;
    uint32_t MacType;
};
static_assert(sizeof(KernelModeContext) == 24);
static_assert(offsetof(KernelModeContext, InterruptSeen) == 4);

#pragma pack(pop)

// NVM configuration word.
constexpr uint32_t NvmModule(uint32_t config) { return config & 0xFF; }
constexpr uint32_t NvmTransaction(uint32_t config) { return config & 0xF00; }
constexpr uint32_t NvmPreservation(uint32_t config) { return (config >> 12) & 0x3; }
constexpr uint16_t NvmDeviceId(uint32_t config) { return (uint16_t)(config >> 16); }

constexpr uint32_t kTxContinue = 0x000;
constexpr uint32_t kTxOpen = 0x100;
constexpr uint32_t kTxClose = 0x200;
constexpr uint32_t kTxSingle = 0x300;
constexpr uint32_t kTxErase = 0x400;
constexpr uint32_t kTxLastChecksum = 0xA00;
constexpr uint32_t kTxAqEvent = 0xE00;
constexpr uint32_t kTxAqExecute = 0xF00;

}  // namespace hostsim::kernel
