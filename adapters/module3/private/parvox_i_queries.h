// The small operations of the 10-gigabit module (constants, context fields, forwarders to the
// shared code, receive addresses, mailbox), installed by the slot installer.
#pragma once

#include <cstdint>

#include "kor_operations.h"

// One receive-address entry as GetVirtualDeviceInfo reports it.
struct KOR_PARVOX_RECEIVE_ADDRESS {
    uint8_t Address[6];
    uint8_t Valid;
    uint64_t Pool;  // the pool bits (tqa) or the 64-bit pool map
};

bool _KorParvoxGetModuleStateFlag(KOR_ADAPTER_HANDLE handle, uint32_t unused);
KOR_STATUS _KorParvoxGetRegisterSetAddress(KOR_ADAPTER_HANDLE handle, uint64_t* physical);
uint32_t _KorParvoxGetMsixTableSize(KOR_ADAPTER_HANDLE handle);
uint32_t _KorParvoxGetPhyAddress(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorParvoxGetPhyId(KOR_ADAPTER_HANDLE handle, uint32_t* id);
KOR_STATUS _KorParvoxGetPhyFirmwareVersion(KOR_ADAPTER_HANDLE handle, void* version);
KOR_STATUS _KorParvoxResetPhy(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorParvoxReadPhyRegister16(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint16_t* value);
KOR_STATUS _KorParvoxReadPhyRegister16Ex(KOR_ADAPTER_HANDLE handle, uint32_t device, uint32_t reg, uint16_t* value);
KOR_STATUS _KorParvoxWritePhyRegister16(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint16_t value);
KOR_STATUS _KorParvoxWritePhyRegister16Ex(KOR_ADAPTER_HANDLE handle, uint32_t device, uint32_t reg, uint16_t value);
KOR_STATUS _KorParvoxReadI2CEeprom8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value);
KOR_STATUS _KorParvoxWriteI2CEeprom8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value);
KOR_STATUS _KorParvoxReadI2CByte(KOR_ADAPTER_HANDLE handle, uint8_t offset, uint8_t address, uint8_t* value);
KOR_STATUS _KorParvoxWriteI2CByte(KOR_ADAPTER_HANDLE handle, uint8_t offset, uint8_t address, uint8_t value);
KOR_STATUS _KorParvoxReadI2CCombined(KOR_ADAPTER_HANDLE handle, uint32_t address, uint16_t* value, uint32_t reg);
KOR_STATUS _KorParvoxWriteI2CCombined(KOR_ADAPTER_HANDLE handle, uint32_t address, uint16_t value, uint32_t reg);
KOR_STATUS _KorParvoxReadAdapterMacAddress(KOR_ADAPTER_HANDLE handle, uint8_t* address);
KOR_STATUS _KorParvoxReadPartNumber(KOR_ADAPTER_HANDLE handle, uint32_t* number);
uint32_t _KorParvoxGetSfpType(KOR_ADAPTER_HANDLE handle);
uint32_t _KorParvoxGetMaxFilterCount(KOR_ADAPTER_HANDLE handle, uint32_t kind);
KOR_STATUS _KorParvoxSetReceiveAddress(KOR_ADAPTER_HANDLE handle, const uint8_t* address, uint32_t index);
KOR_STATUS _KorParvoxSetMacAddress(KOR_ADAPTER_HANDLE handle, uint32_t index, const uint8_t* address);
uint32_t _KorParvoxGetReceiveAddressCount(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorParvoxGetReceiveAddressEntry(KOR_ADAPTER_HANDLE handle, uint32_t index, void* entry);
KOR_STATUS _KorParvoxSetPhyAddress(KOR_ADAPTER_HANDLE handle, uint32_t address);
uint32_t _KorParvoxGetFifoSize(KOR_ADAPTER_HANDLE handle, uint32_t unused);
uint32_t _KorParvoxGetTotalPacketBufferSize(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorParvoxGetMaxFrameSize(KOR_ADAPTER_HANDLE handle, uint32_t* size);
KOR_STATUS _KorParvoxGetMsixTableLocation(KOR_ADAPTER_HANDLE handle, uint32_t* location);
uint32_t _KorParvoxGetIpSecSaTableSize(KOR_ADAPTER_HANDLE handle);
uint32_t _KorParvoxGetIpSecUsedSaCount(KOR_ADAPTER_HANDLE handle);
uint32_t _KorParvoxGetModuleId(KOR_ADAPTER_HANDLE handle);
uint32_t _KorParvoxGetNumOfSupportedVfs(KOR_ADAPTER_HANDLE handle);
uint16_t _KorParvoxGetIoPortBase(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorParvoxGetPortIndex(KOR_ADAPTER_HANDLE handle, uint32_t port, uint32_t* index);
KOR_STATUS _KorParvoxSetCsrAccessMethod(KOR_ADAPTER_HANDLE handle, uint32_t method);
KOR_STATUS _KorParvoxSendMailboxMessage(KOR_ADAPTER_HANDLE handle, uint32_t mailbox, const uint32_t* words,
                                        uint32_t length);
KOR_STATUS _KorParvoxReceiveMailboxMessage(KOR_ADAPTER_HANDLE handle, uint32_t mailbox, uint32_t* words,
                                           uint32_t* length);
KOR_STATUS _KorParvoxReadThermalData(KOR_ADAPTER_HANDLE handle, void* data);
