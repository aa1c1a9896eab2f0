// The SR-IOV virtual functions of gqn and gqai: the physical function switches them on in its
// SR-IOV capability and lists them as virtual-function locations; a virtual function opens as
// a small adapter of its own over its 16 KB register BAR, with its parent physical function
// opened beside it for the link, the receive address and the pool enables.
#pragma once

#include <cstdint>

#include "kor_adapter.h"

// The parent's SR-IOV fields the virtual functions' BARs come from (configuration space), and
// what a BAR's low bits say: bits 2:1 the type (0x4 a 64-bit BAR), bit 3 prefetchable.
constexpr uint32_t KOR_TREMIX_SRIOV_SYSTEM_PAGE_SIZE = 0x180;
constexpr uint32_t KOR_TREMIX_SRIOV_VF_BAR0 = 0x184;
constexpr uint32_t KOR_TREMIX_SRIOV_VF_BAR3 = 0x190;
constexpr uint32_t KOR_TREMIX_BAR_TYPE_MASK = 0x6;
constexpr uint32_t KOR_TREMIX_BAR_TYPE_64 = 0x4;
constexpr uint32_t KOR_TREMIX_SRIOV_PAGE_BYTES = 4096;  // the system page size's unit

// The virtual function's register BAR and second window, each 16 KB.
constexpr uint32_t KOR_TREMIX_VF_WINDOW_SIZE = 0x4000;
// The queues a virtual function has.
constexpr uint32_t KOR_TREMIX_VF_QUEUES = 2;
// The offload capabilities a virtual function answers.
constexpr uint32_t KOR_TREMIX_VF_OFFLOAD_CAPABILITIES = 0x2055;
// The device id of gqn's virtual functions, as their device record carries it.
constexpr uint16_t KOR_TREMIX_VF_DEVICE_ID_GQN = 0x10CA;

// True when `offset` is a register of the virtual function's map (every offset below 0x4000
// the virtual function decodes).
bool _KorTremixIsVfRegister(uint32_t offset);

// Module entries of the access layer's glue.
bool _KorTremixIsVirtualFunctionLocation(const KOR_DEVICE_LOCATION* location);
KOR_STATUS _KorTremixVirtGetParentDeviceInfo(KOR_DEVICE_LOCATION location, KOR_DEVICE* device);
KOR_STATUS _KorTremixVirtInitializeAdapter(KOR_DEVICE_LOCATION location, KOR_DEVICE* device, KOR_ADAPTER_HANDLE handle,
                                           uint32_t flags);

// Physical-function slots (gqn).
KOR_STATUS _KorTremixEnableVirtualDevices(KOR_ADAPTER_HANDLE handle, uint32_t count, bool enable);
KOR_STATUS _KorTremixScanVirtualDevices(KOR_ADAPTER_HANDLE handle, KOR_DEVICE_LOCATION* locations, uint32_t* count);
void _KorTremixInstallSriovOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops);

// The virtual function's operation table (every slot it does not name stays empty), and the
// parent handle a virtual function keeps (null for any other adapter).
void _KorTremixVirtSetupAdapterOperations(KorAdapter* adapter);
KOR_ADAPTER_HANDLE _KorTremixVfParent(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorTremixVirtReleaseAdapter(KOR_ADAPTER_HANDLE handle);
// The virtual function's register access: an offset outside its map is refused (0xC86A2006).
KOR_STATUS _KorTremixVfReadMacRegister32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t* value);
KOR_STATUS _KorTremixVfWriteMacRegister32(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint32_t value);
