// The NVM feature configuration of TQF_a (word 0x49), its preservation across an update, the
// immediate fields (word 0x4E) and the Tqe minimum valid revisions. Entries are 4 bytes: id
// high, id low, value high, value low.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_operations.h"

KOR_STATUS _KorParvoxReadNvmConfig(KOR_ADAPTER_HANDLE handle, uint8_t* entries, uint32_t* count);
KOR_STATUS _KorParvoxReadNvmConfigFromBuffer(KOR_ADAPTER_HANDLE handle, const uint16_t* image, uint32_t words,
                                             uint8_t* entries, uint32_t* count);
KOR_STATUS _KorParvoxWriteNvmConfigToBuffer(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t words,
                                            const uint8_t* entries, uint32_t count);
KOR_STATUS _KorParvoxPreserveFeatureConfig(KOR_ADAPTER_HANDLE handle, uint16_t* image, uint32_t words);
KOR_STATUS _KorParvoxWriteImmediateField(KOR_ADAPTER_HANDLE handle, uint16_t field, uint16_t value, uint16_t* image,
                                         uint32_t words);
KOR_STATUS _KorTqeGetMinimalValidRevision(KOR_ADAPTER_HANDLE handle, KOR_FLASH_MODULE_ID module, uint32_t* revision);
// The configuration kinds of the NVM configuration write.
constexpr uint8_t KOR_PARVOX_NVM_CONFIG_FEATURES = 0;
constexpr uint8_t KOR_PARVOX_NVM_CONFIG_IMMEDIATE_FIELDS = 1;
// Writes a feature configuration or immediate fields (`length` bytes) through the host interface.
KOR_STATUS _KorParvoxWriteNvmConfiguration(KOR_ADAPTER_HANDLE handle, const void* data, uint16_t length, uint8_t type);
// The write slots and the private preservation slot of TQF_a.
void _KorParvoxInstallFeatureConfigOperations(KorAdapter* adapter);
