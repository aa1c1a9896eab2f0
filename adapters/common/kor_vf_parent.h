// What the families with SR-IOV virtual functions share about a virtual-function location: the
// virtual function's index from its device/function byte, and the location and device record of
// the parent physical function its parent word names.
#pragma once

#include <cstdint>

#include "kor_adapter.h"

// ((device/function byte >> 1) & 0x3F) - 8: the first VF offset the parents use puts VF 0 at 16.
uint32_t KorVirtualFunctionIndex(const KOR_DEVICE_LOCATION& location);

// The start of a virtual function's device record: `device` (the record the family fills) is
// zeroed, and the parent's location and device record are read. 0xC86A4002 for a location
// without the virtual-function form (`device` untouched) or a parent word that names no
// function on the host (the word's bus and device/function byte must match a scanned
// function); the failure of the record's read otherwise. Each failure of the parent's lookup
// is logged in `errorClass`.
KOR_STATUS KorReadVirtualFunctionParent(const KOR_DEVICE_LOCATION& location, KOR_DEVICE* device,
                                        KOR_DEVICE_LOCATION* parentLocation, KOR_DEVICE* parent, uint32_t errorClass);

// The address of a 64-bit (or 32-bit) memory BAR of the parent's SR-IOV capability at
// configuration byte `offset` (its flag bits masked off), 0 when it cannot be read.
uint64_t KorReadSriovBar(const KOR_DEVICE_LOCATION& parent, uint32_t offset);
