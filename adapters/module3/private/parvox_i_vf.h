// The virtual functions of the 10-gigabit family: a physical function switches SR-IOV on and
// lists its virtual functions, and a virtual function opens as an adapter of its own that
// reaches its registers through its parent physical function (opened beside it) at the
// offsets the shared code's translation gives, and talks to the parent's driver through the
// mailbox.
#pragma once

#include <cstdint>

#include "kor_adapter.h"

// The device ids a parent's virtual functions carry: tqb's and Tqd's; no other generation's
// virtual functions are opened here.
constexpr uint16_t KOR_PARVOX_VF_DEVICE_ID_TQB = 0x10ED;
constexpr uint16_t KOR_PARVOX_VF_DEVICE_ID_TQD = 0x1515;

// The parent's SR-IOV fields that place its virtual functions' register BARs: the system page
// size (in 4 KB pages) and VF BAR0; VF n's BAR is n strides of the larger of a system page
// and the virtual function's register window above VF BAR0.
constexpr uint32_t KOR_PARVOX_SRIOV_SYSTEM_PAGE_SIZE = 0x180;
constexpr uint32_t KOR_PARVOX_SRIOV_VF_BAR0 = 0x184;
constexpr uint64_t KOR_PARVOX_SRIOV_PAGE_BYTES = 4096;
constexpr uint64_t KOR_PARVOX_VF_WINDOW_SIZE = 0x4000;
// What the location's index of a virtual function is above its number: the parents' first VF
// offset puts VF 0 at 16.
constexpr uint32_t KOR_PARVOX_VF_INDEX_BIAS = 16;

// Any of these initialisation flags makes a virtual function's start run the hardware
// initialisation (its reset and the parent driver's answer).
constexpr uint32_t KOR_PARVOX_VF_HARDWARE_FLAGS = 0x7F000000;

// Module entries of the access layer's glue.
bool _KorParvoxIsVirtualFunctionLocation(const KOR_DEVICE_LOCATION* location);
KOR_STATUS _KorParvoxVirtGetParentDeviceInfo(KOR_DEVICE_LOCATION location, KOR_DEVICE* device);
KOR_STATUS _KorParvoxVirtInitializeAdapter(KOR_DEVICE_LOCATION location, KOR_DEVICE* device, KOR_ADAPTER_HANDLE handle,
                                           uint32_t flags);

// Physical-function slots.
KOR_STATUS _KorParvoxEnableVirtualDevices(KOR_ADAPTER_HANDLE handle, uint32_t count, bool enable);
KOR_STATUS _KorParvoxScanVirtualDevices(KOR_ADAPTER_HANDLE handle, KOR_DEVICE_LOCATION* locations, uint32_t* count);

// The virtual function's operation table.
void _KorParvoxVirtSetupAdapterOperations(KorAdapter* adapter, uint32_t flags);
