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
