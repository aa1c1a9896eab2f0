// The NVM of the external PHY that the adapter firmware programs from a topology device
// image in the adapter's flash, the PHY firmware version, and the versions of the topology
// device images that the firmware announces in its capabilities.
#pragma once

#include <cstdint>

#include "kor_adapter.h"

// The PHY's NVM is read in chunks of 8 bytes with a pause after each; a read is refused
// unless its size lies in 1..KOR_VEXA_TOPOLOGY_NVM_READ_MAX, which keeps the whole read
// under 8 chunk pauses (placeholder limit: no caller reads more than a version block).
constexpr uint32_t KOR_VEXA_TOPOLOGY_NVM_CHUNK = 8;
constexpr uint32_t KOR_VEXA_TOPOLOGY_NVM_CHUNK_PAUSE_MS = 60000;
constexpr uint32_t KOR_VEXA_TOPOLOGY_NVM_READ_MAX = 64;
// Probes of the PHY after programming and the pause between them.
constexpr uint32_t KOR_VEXA_TOPOLOGY_PROBES = 6;
constexpr uint32_t KOR_VEXA_TOPOLOGY_PROBE_PAUSE_MS = 30000;
constexpr uint32_t KOR_VEXA_PHY_FW_VERSION_SIZE = 8;
// The answer of GetPhyFwVersioning when no topology device image names the part.
constexpr uint32_t KOR_VEXA_PHY_FW_VERSIONING_UNKNOWN = 255;
// Purposes of a topology device image.
constexpr uint32_t KOR_VEXA_TOPOLOGY_IMAGE_LOADING = 0;
constexpr uint32_t KOR_VEXA_TOPOLOGY_IMAGE_PROGRAMMING = 1;

// The 4 node-parameter bytes of the external PHY for the topology NVM commands.
void _KorVexaExternalPhyNodeParameters(const KorAdapter* adapter, uint8_t parameters[4]);

KOR_STATUS _KorVexaProgramTopologyDeviceNvm(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorVexaReadTopologyDeviceNvm(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t size);
KOR_STATUS _KorVexaReadDataFromTopologyDevice(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t size,
                                              uint32_t offset);
KOR_STATUS _KorVexaGetPhyFwVersion(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t size);
KOR_STATUS _KorVexaGetPhyFwVersionFromNvmBank(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t size,
                                              uint8_t partNumber, uint32_t purpose);
KOR_STATUS _KorVexaGetPhyFwVersioning(KOR_ADAPTER_HANDLE handle, uint8_t partNumber, uint32_t* versioning);

// The slot forms: the few bytes at offset 0 (*size of them); the image of the part number in
// bits 7:0 of `selector` for the purpose in bit 8; the versioning of the adapter's PHY.
KOR_STATUS _KorVexaSlotReadDataFromTopologyDevice(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t* size);
KOR_STATUS _KorVexaSlotGetPhyFwVersionFromNvmBank(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t size,
                                                  uint32_t selector);
KOR_STATUS _KorVexaSlotGetPhyFwVersioning(KOR_ADAPTER_HANDLE handle, void* versioning);
