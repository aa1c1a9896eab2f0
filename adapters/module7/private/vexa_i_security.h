// Device capability lookup, signing-key revocation, fuses and security revisions.
#pragma once

#include <cstdint>

#include "vexa_i.h"
#include "vexa_i_flash_banks.h"

KOR_STATUS _KorVexaDiscoverCapabilities(KOR_ADAPTER_HANDLE handle);
// The 32-byte capability element `id` from the device list, else the function list;
// `size` must point to 32.
KOR_STATUS _KorVexaGetDeviceCapability(KOR_ADAPTER_HANDLE handle, uint32_t id, void* output, uint32_t* size);
// The certificate distribution-point URL; `length` in: buffer size, out: URL length.
KOR_STATUS _KorVexaGetSpdmUrl(KOR_ADAPTER_HANDLE handle, char* buffer, uint32_t* length);
// Programs certificate slot 0..3 with at most 4096 bytes.
KOR_STATUS _KorVexaProgramSpdmCert(KOR_ADAPTER_HANDLE handle, const uint8_t* certificate, uint32_t size, uint32_t slot);
KOR_STATUS _KorVexaRevokeSigRotKeys(KOR_ADAPTER_HANDLE handle);
// `size` must be 3476.
KOR_STATUS _KorVexaRevokeOemRotKeys(KOR_ADAPTER_HANDLE handle, const uint8_t* structure, uint32_t size);
KOR_STATUS _KorVexaReadFuseBits(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t* value, uint8_t* buffer,
                                uint32_t size);
// `bits` 1..512 and a buffer of exactly (bits + 7) / 8 bytes, else 1 before any command.
KOR_STATUS _KorVexaProgramFuseBits(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t bits, const uint8_t* buffer,
                                   uint32_t size);
KOR_STATUS _KorVexaIsFuseEomDone(KOR_ADAPTER_HANDLE handle, bool* done);
KOR_STATUS _KorVexaPerformFuseEom(KOR_ADAPTER_HANDLE handle);
// Values of the SREV command's completion event; 0 at once in CSR mode (the direct answer
// carried them).
KOR_STATUS _KorVexaWaitForCtrlSrevCompletion(KOR_ADAPTER_HANDLE handle, uint8_t* location, uint32_t* minimal,
                                             uint32_t* current);
KOR_STATUS _KorVexaGetSecurityRevisionInfo(KOR_ADAPTER_HANDLE handle, uint32_t module, uint32_t* current,
                                           uint32_t* minimal, uint32_t* inNvm);
KOR_STATUS _KorVexaUpdateMinimalSecurityRevisionAq(KOR_ADAPTER_HANDLE handle, uint32_t bits);
KOR_STATUS _KorVexaSetSrevFuses(KOR_ADAPTER_HANDLE handle);
// Takes the NVM resource for writing and gives it back: the firmware has finished its own
// NVM write by then.
KOR_STATUS _KorVexaWaitForNvmWrite(KOR_ADAPTER_HANDLE handle);
