// Public operations of the access layer that do more than dispatch to their slot: generic
// fallbacks used when the module's slot is empty or answers 0xC86A0003 "Not Implemented",
// argument and range checks that involve other operations, state kept in the adapter
// record (flash and PHY ownership, offload mode), and debug lines around plain dispatches.
#pragma once

#include <cstdint>

#include "kor_adapter.h"

// Flash ownership access kinds.
constexpr uint32_t KOR_FLASH_ACCESS_READ = 0;
constexpr uint32_t KOR_FLASH_ACCESS_WRITE = 1;

// Flash modules the update and verify checks name.
constexpr uint32_t KOR_FLASH_MODULE_SHADOW_RAM = 0;
constexpr uint32_t KOR_FLASH_MODULE_OPTION_ROM = 7;
constexpr uint32_t KOR_FLASH_MODULE_LAST_PLAIN = 37;
constexpr uint32_t KOR_FLASH_MODULE_RO_TRAILER = 39;
constexpr uint32_t KOR_FLASH_MODULE_ALL = 40;  // the failing-module answer of a whole-flash verify
// The 16 MB part whose module and shared-image writes the generic code refuses and whose
// erases must stay within the first 128 KB.
constexpr uint16_t KOR_FLASH_ID_NO_BULK_WRITE = 0x0120;
constexpr uint32_t KOR_FLASH_NO_BULK_WRITE_ERASE_LIMIT = 0x20000;

// ---- Queries without an adapter ------------------------------------------------------------
uint32_t KorGetDeviceModuleId(const KOR_DEVICE_LOCATION* location);
bool KorIsDeviceSupported(const KOR_DEVICE_LOCATION* location);
KOR_STATUS KorGetVendorInformationFromKorDevice(const KOR_DEVICE* device, KOR_VENDOR_INFORMATION* information);
// Overwrites the header's identity with the fields of `information` that are not wildcards.
KOR_STATUS KorApplyVendorInformationToPciDevice(uint8_t* header, const KOR_VENDOR_INFORMATION* information);
// Sets memory space and bus master (and I/O space when asked) in the command register.
KOR_STATUS KorEnablePciDevice(const KOR_DEVICE_LOCATION* location, bool enableIo);

// ---- EEPROM ------------------------------------------------------------------------------------
KOR_STATUS KorReadEeprom16(KOR_ADAPTER_HANDLE handle, uint32_t word, uint16_t* value);
KOR_STATUS KorReadEepromBuffer16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t count, uint16_t* buffer);
KOR_STATUS KorWriteEeprom16(KOR_ADAPTER_HANDLE handle, uint32_t word, uint16_t value);
KOR_STATUS KorWriteShadowRamBuffer16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t count,
                                     const uint16_t* buffer);
KOR_STATUS KorReadETrackId(KOR_ADAPTER_HANDLE handle, uint32_t* etrackId);
KOR_STATUS KorWriteETrackId(KOR_ADAPTER_HANDLE handle, uint32_t etrackId);
KOR_STATUS KorReadMacAddressFromEeprom(KOR_ADAPTER_HANDLE handle, uint32_t index, uint8_t* address);
KOR_STATUS KorWriteMacAddressToEeprom(KOR_ADAPTER_HANDLE handle, uint32_t index, const uint8_t* address);
KOR_STATUS KorEraseEeprom(KOR_ADAPTER_HANDLE handle, void* argument);
KOR_STATUS KorReadPartNumber(KOR_ADAPTER_HANDLE handle, uint32_t* partNumber);
// The EEPROM information record (its size detected first when still 0); null when invalid.
KOR_EEPROM_INFO* KorGetEepromInfo(KOR_ADAPTER_HANDLE handle);
KOR_STATUS KorUpdateEepromChecksumAndCrc(KOR_ADAPTER_HANDLE handle);

// ---- Flash information and access ---------------------------------------------------------------
KOR_STATUS KorGetFlashSize(KOR_ADAPTER_HANDLE handle, uint32_t* size);
KOR_STATUS _KorGetFlashPartSizeFromInfo(KOR_ADAPTER_HANDLE handle, uint32_t* size);
KOR_STATUS KorGetFlashId(KOR_ADAPTER_HANDLE handle, uint16_t* id);
KOR_STATUS KorGetFlashInfo(KOR_ADAPTER_HANDLE handle, KOR_FLASH_INFO* info);
KOR_STATUS KorReadFlash32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value);
KOR_STATUS KorReadFlash16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value);
KOR_STATUS KorAcquireFlashOwnership(KOR_ADAPTER_HANDLE handle, uint32_t access);
KOR_STATUS KorReleaseFlashOwnership(KOR_ADAPTER_HANDLE handle);
KOR_STATUS KorReadFlashModule(KOR_ADAPTER_HANDLE handle, uint32_t module, uint32_t offset, uint8_t* buffer,
                              uint32_t size);
KOR_STATUS KorEraseFlashRegion(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t size);
KOR_STATUS KorUpdateFlashModule(KOR_ADAPTER_HANDLE handle, uint32_t module, const uint8_t* data, uint32_t size);
KOR_STATUS KorUpdateFlashModuleEx(KOR_ADAPTER_HANDLE handle, uint32_t module, const uint8_t* data, uint32_t size,
                                  uint32_t flags);
KOR_STATUS KorWriteSharedFlashImageEx(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size, uint32_t flags,
                                      KOR_PROGRESS_CALLBACK progress);
KOR_STATUS KorWriteSharedFlashImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                    KOR_PROGRESS_CALLBACK progress);
// The cause of the adapter's last failed NVM write: a family module notes it where the firmware
// or the device refused a step (the text is copied, cut to fit); a shared image write starts
// with none. "" when none is known, also for an invalid handle.
void KorSetNvmWriteFailure(KOR_ADAPTER_HANDLE handle, const char* text);
// The same for a firmware's refusal of an NVM command ("update", "erase"): "the firmware
// answered the NVM <command> with <answer> (<code>)", or "with return code <code>" when the
// family has no text for its codes (answer null).
void KorSetNvmWriteRefusal(KOR_ADAPTER_HANDLE handle, const char* command, const char* answer, uint32_t code);
const char* KorGetNvmWriteFailure(KOR_ADAPTER_HANDLE handle);
KOR_STATUS KorVerifyNvm(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size, uint32_t* failingModule,
                        uint32_t* offset, KOR_PROGRESS_CALLBACK progress);
KOR_STATUS KorVerifyNvmModule(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size, uint32_t module,
                              uint32_t* offset, KOR_PROGRESS_CALLBACK progress);
KOR_STATUS KorGetRequiredResetLevel(KOR_ADAPTER_HANDLE handle, uint32_t* level);

// ---- Registers and firmware (dispatch with debug lines) ---------------------------------------------
KOR_STATUS KorReadMacRegister32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value);
KOR_STATUS KorReadMacRegister16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value);
KOR_STATUS KorReadMacRegister8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value);
KOR_STATUS KorWriteMacRegister32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value);
KOR_STATUS KorWriteMacRegister16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value);
KOR_STATUS KorWriteMacRegister8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value);
KOR_STATUS KorGetFirmwareVersion(KOR_ADAPTER_HANDLE handle, void* version);
KOR_STATUS KorGetFirmwareStatus(KOR_ADAPTER_HANDLE handle, bool* status);
KOR_STATUS KorGetFirmwareRecoveryMode(KOR_ADAPTER_HANDLE handle, uint32_t* mode);
KOR_STATUS KorGetFwLockdownSupport(KOR_ADAPTER_HANDLE handle, bool* support);
KOR_STATUS KorGetFwLockdownStatus(KOR_ADAPTER_HANDLE handle, bool* lockdown);
KOR_STATUS KorGetFlashVerifyStartOffset(KOR_ADAPTER_HANDLE handle, uint32_t* offset);
KOR_STATUS KorGetMaxFrameSize(KOR_ADAPTER_HANDLE handle, uint32_t* size);

// ---- OTP ---------------------------------------------------------------------------------------
KOR_STATUS KorIsOtpAvailable(KOR_ADAPTER_HANDLE handle, bool* available);
KOR_STATUS KorGetOtpSize(KOR_ADAPTER_HANDLE handle, uint32_t* size);
KOR_STATUS KorReadOtp32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value);
KOR_STATUS KorWriteOtp32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value);
KOR_STATUS KorGetOtpLockBit(KOR_ADAPTER_HANDLE handle, uint32_t offset, bool* locked);
KOR_STATUS KorSetOtpLockBit(KOR_ADAPTER_HANDLE handle, uint32_t offset, bool locked);
KOR_STATUS KorAcquirePhyFlashOwnership(KOR_ADAPTER_HANDLE handle);
KOR_STATUS KorReleasePhyFlashOwnership(KOR_ADAPTER_HANDLE handle);
KOR_STATUS KorAcquirePhyInterface(KOR_ADAPTER_HANDLE handle);
KOR_STATUS KorReleasePhyInterface(KOR_ADAPTER_HANDLE handle);
KOR_STATUS KorWriteOtp(KOR_ADAPTER_HANDLE handle, const uint8_t* data, uint32_t* size, const uint8_t* lockData,
                       uint32_t* lockCount);
KOR_STATUS KorReadOtp(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* size, uint8_t* lockBuffer,
                      uint32_t* lockCount);

// ---- PHY identification NVM ------------------------------------------------------------------------
bool KorIsPhyIdNvmSupported(KOR_ADAPTER_HANDLE handle);
KOR_STATUS KorReadPhyIdNvm8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value);
KOR_STATUS KorWritePhyIdNvm8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value);
KOR_STATUS KorReadPhyIdNvmImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t size,
                                KOR_PROGRESS_CALLBACK progress);
KOR_STATUS KorWritePhyIdNvmImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size,
                                 KOR_PROGRESS_CALLBACK progress);

// ---- PHY registers and PHY NVM (kor_ops_phy.cpp) ------------------------------------------------------
KOR_STATUS KorReadPhyRegister16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t* value);
KOR_STATUS KorReadPhyRegister16Ex(KOR_ADAPTER_HANDLE handle, uint32_t page, uint32_t offset, uint16_t* value);
KOR_STATUS KorWritePhyRegister16(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value);
KOR_STATUS KorWritePhyRegister16Ex(KOR_ADAPTER_HANDLE handle, uint32_t page, uint32_t offset, uint16_t value);
KOR_STATUS KorReadMphyRegister(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value);
KOR_STATUS KorWriteMphyRegister(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value);
KOR_STATUS KorReadSbQrhbRegister(KOR_ADAPTER_HANDLE handle, uint32_t port, uint32_t offset, uint32_t* value);
KOR_STATUS KorWriteSbQrhbRegister(KOR_ADAPTER_HANDLE handle, uint32_t port, uint32_t offset, uint32_t value);
bool KorNormalizePhyRegisterValue(KOR_ADAPTER_HANDLE handle, uint16_t reg, void* value);
KOR_STATUS KorGetPhyAddressFromId(KOR_ADAPTER_HANDLE handle, uint16_t* address);
KOR_STATUS KorGetPhyFlashInfo(KOR_ADAPTER_HANDLE handle, KOR_PHY_FLASH_INFO* info);
KOR_STATUS KorGetPhyEepromInfo(KOR_ADAPTER_HANDLE handle, KOR_PHY_EEPROM_INFO* info);
KOR_STATUS KorGetPhyFlashSize(KOR_ADAPTER_HANDLE handle, uint32_t* size);
KOR_STATUS KorGetPhyEepromSize(KOR_ADAPTER_HANDLE handle, uint32_t* size);
KOR_STATUS KorWritePhyFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value);
KOR_STATUS KorReadPhyFlash8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value);
KOR_STATUS KorWritePhyEeprom8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value);
KOR_STATUS KorReadPhyEeprom8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value);
KOR_STATUS KorWritePhyFlashImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size, uint8_t flag,
                                 KOR_PROGRESS_CALLBACK progress);
KOR_STATUS KorWritePhyEepromImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t size, uint8_t flag,
                                  KOR_PROGRESS_CALLBACK progress);
KOR_STATUS KorReadPhyFlashImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t size,
                                KOR_PROGRESS_CALLBACK progress);
KOR_STATUS KorReadPhyEepromImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t size,
                                 KOR_PROGRESS_CALLBACK progress);
// The module's answer for one control-queue selector; without one, for the admin queue (1).
bool KorIsControlQSupported(KOR_ADAPTER_HANDLE handle, uint32_t selector = 1);
KOR_STATUS KorSetMphyGbeMode(KOR_ADAPTER_HANDLE handle, uint32_t mode);
KOR_STATUS KorReadThermalData(KOR_ADAPTER_HANDLE handle, void* data);
uint32_t KorGetEepromFlashSize(KOR_ADAPTER_HANDLE handle);

// ---- Queues, packets, interrupts tables and LED (kor_ops_queues.cpp) --------------------------------
// A confirming transmit given a wait of 0 waits this long.
constexpr uint32_t KOR_DEFAULT_CONFIRM_WAIT = 500;
KOR_STATUS KorTransmitDataOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* data, uint32_t size, uint32_t* sent);
KOR_STATUS KorTransmitDataAndConfirmOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* data, uint32_t size,
                                            uint32_t wait, uint32_t* sent);
KOR_STATUS KorTransmitDataAndDescriptorAndConfirmOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* data,
                                                         uint32_t size, uint32_t wait, uint32_t* sent,
                                                         void* descriptor);
KOR_STATUS KorTransmitDescriptorOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* descriptor);
KOR_STATUS KorTransmitDataAndDescriptorOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* data, uint32_t size,
                                               uint32_t* sent, void* descriptor);
KOR_STATUS KorGetTransmitResourceCountOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t* count);
KOR_STATUS KorReceiveDataOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* buffer, uint32_t* size,
                                 uint32_t* status);
KOR_STATUS KorReceiveDataAndDescriptorOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* buffer, uint32_t* size,
                                              void* descriptor, void* extra);
KOR_STATUS KorGetReceiveResourceCountOnQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t* count);
// The same on the adapter's current transmit or receive queue.
KOR_STATUS KorTransmitData(KOR_ADAPTER_HANDLE handle, void* data, uint32_t size, uint32_t* sent);
KOR_STATUS KorTransmitDataAndConfirm(KOR_ADAPTER_HANDLE handle, void* data, uint32_t size, uint32_t wait,
                                     uint32_t* sent);
KOR_STATUS KorTransmitDataAndDescriptor(KOR_ADAPTER_HANDLE handle, void* data, uint32_t size, uint32_t* sent,
                                        void* descriptor);
KOR_STATUS KorTransmitDescriptor(KOR_ADAPTER_HANDLE handle, void* descriptor);
KOR_STATUS KorGetTransmitResourceCount(KOR_ADAPTER_HANDLE handle, uint32_t* count);
KOR_STATUS KorReceiveData(KOR_ADAPTER_HANDLE handle, void* buffer, uint32_t* size, uint32_t* status);
KOR_STATUS KorReceiveDataAndDescriptor(KOR_ADAPTER_HANDLE handle, void* buffer, uint32_t* size, void* descriptor,
                                       void* extra);
KOR_STATUS KorGetReceiveResourceCount(KOR_ADAPTER_HANDLE handle, uint32_t* count);
KOR_STATUS KorDrainReceiveQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue);
KOR_STATUS KorSetCurrentTxQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue);
KOR_STATUS KorSetCurrentRxQueue(KOR_ADAPTER_HANDLE handle, uint32_t queue);
KOR_STATUS KorSetTransmitQueueInfo(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* info, uint32_t value);
KOR_STATUS KorSetReceiveQueueInfo(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* info, uint32_t value);
KOR_STATUS KorGetQueueConfiguration(KOR_ADAPTER_HANDLE handle, uint32_t* first, uint32_t* second, uint8_t* third);
KOR_STATUS KorLoadPackets(KOR_ADAPTER_HANDLE handle, uint32_t queue, void* packets, uint32_t totalSize,
                          uint32_t packetSize, uint32_t* count);
KOR_STATUS KorTransmitPackets(KOR_ADAPTER_HANDLE handle, uint32_t queue, uint32_t a2, uint32_t a3, uint32_t a4,
                              uint32_t* sent);
KOR_STATUS KorSetupMultiQueueFifo(KOR_ADAPTER_HANDLE handle, bool enable, uint32_t* record);
KOR_STATUS KorReadMsixTable32(KOR_ADAPTER_HANDLE handle, uint32_t entry, uint32_t* value);
KOR_STATUS KorWriteMsixTable32(KOR_ADAPTER_HANDLE handle, uint32_t entry, uint32_t value);
KOR_STATUS KorGetMsixCapability(KOR_ADAPTER_HANDLE handle, uint32_t* a1, uint64_t* a2, uint32_t* a3, uint32_t* a4,
                                bool* a5);
KOR_STATUS KorBlinkAdapterLed(KOR_ADAPTER_HANDLE handle, uint32_t seconds, uint32_t intervalMs);
KOR_STATUS KorSendHostInterfaceCmd(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t length);
// Offload mode bit of the multi-queue FIFO set-up.
constexpr uint32_t KOR_OFFLOAD_MULTI_QUEUE_FIFO = 0x100000;

// ---- Names and link modes, OTP, alternate RAM, time records (kor_ops_link_modes.cpp, kor_ops_otp.cpp,
//      kor_ops_altram.cpp, kor_time_records.cpp) ------------------------------------------------------
constexpr uint32_t KOR_NAME_STRING_COUNT = 128;
constexpr uint32_t KOR_NAME_STRING_LENGTH = 128;
constexpr uint32_t KOR_LINK_MODE_MAX = 128;
// Interface-type codes derived from the media type.
constexpr uint32_t KOR_INTERFACE_UNKNOWN = 0;
constexpr uint32_t KOR_INTERFACE_FIBER = 1;
constexpr uint32_t KOR_INTERFACE_COPPER = 2;
constexpr uint32_t KOR_INTERFACE_SERDES = 4;
// Registers a name for a code unless the code has one; a full table stores nothing.
uint32_t KorRegisterNameString(uint32_t code, const char* text);
const char* KorGetNameString(uint32_t code);
uint32_t KorGetInterfaceType(KOR_ADAPTER_HANDLE handle);
KOR_STATUS KorGetLinkModeString(KOR_ADAPTER_HANDLE handle, uint32_t* codes, uint32_t* count);
KOR_STATUS KorGetLinkModeName(KOR_ADAPTER_HANDLE handle, uint32_t code);
KOR_STATUS KorDetectOtp(KOR_ADAPTER_HANDLE handle);
KOR_STATUS KorGetOtpProtectionStatus(KOR_ADAPTER_HANDLE handle, uint32_t* protection);
KOR_STATUS KorGetAvailableOtpSize(KOR_ADAPTER_HANDLE handle, uint32_t* size);
KOR_STATUS KorGetOtpInfoStructure(KOR_ADAPTER_HANDLE handle, KOR_OTP_INFO* info);
KOR_STATUS KorReadAltRam32(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t* value);
KOR_STATUS KorWriteAltRam32(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t value);
KOR_STATUS KorReadAltRam(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t count, uint32_t* buffer);
KOR_STATUS KorWriteAltRam(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t count, const uint32_t* buffer);
// Time records: value x 1000^-exponent.
KOR_STATUS KorAlignTimeRecords(KOR_TIME_RECORD* a, KOR_TIME_RECORD* b);
KOR_STATUS KorMakeTimeRecord(uint64_t period, int32_t digits, KOR_TIME_RECORD* record);
uint64_t KorConvertTimeUnits(uint64_t divisor, uint32_t exponentA, uint64_t value, uint32_t exponentB);

// ---- Diagnostics settings --------------------------------------------------------------------------
KOR_STATUS KorSetOffloadMode(KOR_ADAPTER_HANDLE handle, uint32_t mode);
uint32_t KorGetOffloadMode(KOR_ADAPTER_HANDLE handle);
uint32_t KorGetAdapterCapabilities(KOR_ADAPTER_HANDLE handle);
KOR_STATUS KorSetOffloadConfiguration(KOR_ADAPTER_HANDLE handle, uint32_t configuration);
KOR_STATUS KorGetOffloadConfiguration(KOR_ADAPTER_HANDLE handle, uint32_t* configuration);

// ---- Settings records of the diagnostics (kor_ops_settings.cpp) ---------------------------------------
constexpr uint32_t KOR_OFFLOAD_PARAMETERS_SIZE = 220;
constexpr uint32_t KOR_FILTER_SETUP_SIZE = 232;
constexpr uint32_t KOR_POOL_SETUP_SIZE = 664;
constexpr uint32_t KOR_FILTER_SIZE = 20;
constexpr uint32_t KOR_POOL_SIZE = 64;
constexpr uint32_t KOR_GENERATED_FLOWS = 10;
// The filter kinds `KorGetMaxFilterCount` counts: 5-tuple filters (20-byte entries, the
// 232-byte set-up record) and flow-director filters, the pools (64-byte entries, the 664-byte
// record). Both records begin with the pointer to the caller's list and the generated flows.
constexpr uint32_t KOR_FILTER_KIND = 1;
constexpr uint32_t KOR_POOL_KIND = 2;
constexpr uint32_t KOR_GENERATED_OFFSET = 8;
// A 5-tuple filter entry: source and destination IPv4 address (32-bit, host order), source and
// destination port (16-bit), the L4 kind (0 TCP, 1 UDP, 2 SCTP), the queue, and the mask byte
// (KOR_FILTER_QUEUE_FROM_MAP: the queue is the set-up record's queue-map entry of the L4 kind).
constexpr uint32_t KOR_FILTER_SOURCE_AT = 0;
constexpr uint32_t KOR_FILTER_DESTINATION_AT = 4;
constexpr uint32_t KOR_FILTER_SOURCE_PORT_AT = 8;
constexpr uint32_t KOR_FILTER_DESTINATION_PORT_AT = 10;
constexpr uint32_t KOR_FILTER_L4_KIND_AT = 12;
constexpr uint32_t KOR_FILTER_QUEUE_AT = 13;
constexpr uint32_t KOR_FILTER_MASK_AT = 14;
constexpr uint8_t KOR_FILTER_QUEUE_FROM_MAP = 15;
constexpr uint32_t KOR_FILTER_L4_KINDS = 3;
// The 5-tuple record's queue map: one 32-bit queue per L4 kind, after the generated flows
// (placeholder position).
constexpr uint32_t KOR_FILTER_QUEUE_MAP_AT = KOR_GENERATED_OFFSET + KOR_GENERATED_FLOWS * KOR_FILTER_SIZE;
// A flow-director entry (the 32-bit fields at 4 and 20 and the 16-bit ports at 36 and 38 are
// the ones the flow generation compares): VLAN id, source and destination IPv4 address, ports,
// EtherType, L4 kind, queue, a flag byte and a 32-bit word (positions of the L4 kind, flag
// and word are placeholders).
constexpr uint32_t KOR_POOL_VLAN_AT = 0;
constexpr uint32_t KOR_POOL_SOURCE_AT = 4;
constexpr uint32_t KOR_POOL_DESTINATION_AT = 20;
constexpr uint32_t KOR_POOL_SOURCE_PORT_AT = 36;
constexpr uint32_t KOR_POOL_DESTINATION_PORT_AT = 38;
constexpr uint32_t KOR_POOL_ETHER_TYPE_AT = 40;
constexpr uint32_t KOR_POOL_L4_KIND_AT = 42;
constexpr uint32_t KOR_POOL_QUEUE_AT = 43;
constexpr uint32_t KOR_POOL_FLAG_AT = 44;
constexpr uint32_t KOR_POOL_WORD_AT = 48;
// An entry whose EtherType field holds the IPv6 EtherType carries IPv6 addresses: the 16 bytes
// at each address position are four host-order 32-bit words, the address's first bytes in
// the first (an IPv4 entry uses the first word alone).
constexpr uint16_t KOR_POOL_ETHER_TYPE_IPV6 = 0x86DD;
constexpr uint32_t KOR_POOL_ADDRESS_WORDS = 4;
// The flow-director record after its generated pools (placeholder positions): the byte that
// asks for the flow half of the test, the byte that marks the current packet as a flow packet,
// a mode byte, a 32-bit mode word and the queue of flow packets.
constexpr uint32_t KOR_POOL_SECOND_HALF_AT = KOR_GENERATED_OFFSET + KOR_GENERATED_FLOWS * KOR_POOL_SIZE;
constexpr uint32_t KOR_POOL_FLOW_PACKET_AT = KOR_POOL_SECOND_HALF_AT + 1;
constexpr uint32_t KOR_POOL_MODE_BYTE_AT = KOR_POOL_SECOND_HALF_AT + 2;
constexpr uint32_t KOR_POOL_MODE_WORD_AT = KOR_POOL_SECOND_HALF_AT + 4;
constexpr uint32_t KOR_POOL_FLOW_QUEUE_AT = KOR_POOL_SECOND_HALF_AT + 8;
static_assert(KOR_FILTER_QUEUE_MAP_AT + 4 * KOR_FILTER_L4_KINDS <= KOR_FILTER_SETUP_SIZE, "the queue map fits");
static_assert(KOR_POOL_FLOW_QUEUE_AT + 4 <= KOR_POOL_SETUP_SIZE, "the flow queue fits");
bool KorIsDeviceRecordSupported(const uint8_t* header);
KOR_STATUS KorGetPortIoAddress(KOR_ADAPTER_HANDLE handle, const KOR_DEVICE* device, uint16_t* address);
KOR_STATUS KorInitializeInterrupts(KOR_ADAPTER_HANDLE handle);
KOR_STATUS KorUninitializeInterrupts(KOR_ADAPTER_HANDLE handle);
bool KorHasInterruptOccurred(KOR_ADAPTER_HANDLE handle);
bool KorIsOffloadSupported(KOR_ADAPTER_HANDLE handle, uint32_t bits, uint32_t* masked);
bool KorIsOffloadModeSet(KOR_ADAPTER_HANDLE handle, uint32_t bits, uint32_t* masked);
KOR_STATUS KorSetOffloadParameters(KOR_ADAPTER_HANDLE handle, const void* record);
KOR_STATUS KorGetOffloadParameters(KOR_ADAPTER_HANDLE handle, void* record);
KOR_STATUS KorSetTimeSyncSettings(KOR_ADAPTER_HANDLE handle, const KOR_TIME_SYNC_SETTINGS* settings);
KOR_STATUS KorGetTimeSyncSettings(KOR_ADAPTER_HANDLE handle, KOR_TIME_SYNC_SETTINGS* settings);
KOR_STATUS KorSetDiagnosticParameter(KOR_ADAPTER_HANDLE handle, uint32_t value);
KOR_STATUS KorGetDiagnosticParameter(KOR_ADAPTER_HANDLE handle, uint32_t* value);
KOR_STATUS KorSetDiagnosticParameterPair(KOR_ADAPTER_HANDLE handle, const uint64_t* pair);
KOR_STATUS KorGetDiagnosticParameterPair(KOR_ADAPTER_HANDLE handle, uint64_t* pair);
KOR_STATUS KorSetQueueConfiguration(KOR_ADAPTER_HANDLE handle, const void* record);
KOR_STATUS KorSetDiagnosticsContext(KOR_ADAPTER_HANDLE handle, void* context);
void* KorGetDiagnosticsContext(KOR_ADAPTER_HANDLE handle);
void KorSetDiagnosticsByte(KOR_ADAPTER_HANDLE handle, uint8_t value);
uint32_t KorGetTxResourceCountSetting(KOR_ADAPTER_HANDLE handle, bool first);
KOR_TRANSMIT_BUFFER_POOL* KorGetTransmitBufferPool(KOR_ADAPTER_HANDLE handle);
void* KorGetTransmitBufferItem(KOR_ADAPTER_HANDLE handle, uint32_t index);
// Filter and pool set-up: the caller's record (its first field points to its list) is kept,
// then ten test flows whose ports no listed filter uses are generated into the record.
KOR_STATUS KorSetupFilters(KOR_ADAPTER_HANDLE handle, const void* record, bool install);
KOR_STATUS KorGetFilters(KOR_ADAPTER_HANDLE handle, void* record);
KOR_STATUS KorSetupPools(KOR_ADAPTER_HANDLE handle, const void* record, bool install);
KOR_STATUS KorGetPools(KOR_ADAPTER_HANDLE handle, void* record);
// Frees what the settings operations allocated in the record (filter and pool lists, the SA
// table); adapter release calls it.
void _KorFreeDiagnosticsRecords(KorAdapter* adapter);
KOR_STATUS KorCheckTimeDifference(KOR_ADAPTER_HANDLE handle, uint64_t period, int32_t digits, uint64_t value);

// SA table descriptor passed to KorIpSecLoadSaTable / KorIpSecGetSaTable (16 bytes).
struct KOR_IPSEC_SA_DESCRIPTOR {
    void* Table;
    uint16_t Count;
    uint8_t Flag0;
    uint8_t Flag1;
    uint32_t Reserved;
};
static_assert(sizeof(KOR_IPSEC_SA_DESCRIPTOR) == 16, "the SA table descriptor is 16 bytes");
KOR_STATUS KorIpSecLoadSaTable(KOR_ADAPTER_HANDLE handle, const KOR_IPSEC_SA_DESCRIPTOR* descriptor);
// Copies the descriptor back (keeping the caller's table pointer) and the entries into the
// caller's table when both tables exist.
KOR_STATUS KorIpSecGetSaTable(KOR_ADAPTER_HANDLE handle, KOR_IPSEC_SA_DESCRIPTOR* descriptor);
// One entry of an adapter's SA table (56 bytes) as the diagnostics fill it, the packet builder
// reads it and the families' IPsec set-ups program it: the key (words 0-3), the salt (word 4),
// the address (words 5-8, an IPv4 address in word 8), the SPI (word 9), the protocol (word 10:
// 0 AH, 1 ESP authenticating, 2 ESP encrypting), the packet and TCP sequence numbers the
// builder keeps (words 11 and 12), the action byte (byte 52: 1 delete, else add) and the IPv6
// flag (byte 53). A family may place more of its own after them.
constexpr uint32_t KOR_IPSEC_SA_WORD_KEY = 0;
constexpr uint32_t KOR_IPSEC_SA_WORD_SALT = 4;
constexpr uint32_t KOR_IPSEC_SA_WORD_ADDRESS = 5;
constexpr uint32_t KOR_IPSEC_SA_WORD_IPV4 = 8;
constexpr uint32_t KOR_IPSEC_SA_WORD_SPI = 9;
constexpr uint32_t KOR_IPSEC_SA_WORD_PROTOCOL = 10;
constexpr uint32_t KOR_IPSEC_SA_WORD_SEQUENCE = 11;
constexpr uint32_t KOR_IPSEC_SA_WORD_TCP_SEQUENCE = 12;
constexpr uint32_t KOR_IPSEC_SA_BYTE_ACTION = 52;
constexpr uint32_t KOR_IPSEC_SA_BYTE_IPV6 = 53;
constexpr uint32_t KOR_IPSEC_SA_WORDS = 14;
constexpr uint32_t KOR_IPSEC_PROTOCOL_ESP_AUTHENTICATE = 1;
constexpr uint32_t KOR_IPSEC_PROTOCOL_ESP_ENCRYPT = 2;
// The current SA entry (56 bytes, copied as four 16-byte-aligned parts) and its index.
uint32_t KorGetIpSecSaEntry(KOR_ADAPTER_HANDLE handle, void* entry);
// Copies a 56-byte record over the current SA entry (KOR_INVALID_PARAMETER without a table or
// a current entry inside it).
KOR_STATUS KorSetIpSecSaEntry(KOR_ADAPTER_HANDLE handle, const void* entry);
KOR_STATUS KorSetCurrentIpSecSa(KOR_ADAPTER_HANDLE handle, uint8_t index, void* entry);
