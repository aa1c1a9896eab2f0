// The update side of Tqk and Vqh that the update library reaches through the adapter slots:
// fuse reads and the end-of-manufacturing state, the pending-update rollback and the update
// preparation that hands the firmware the package data and component table.
#pragma once

#include <cstdint>

#include "kor_adapter.h"

// The fuse address whose answer carries the end-of-manufacturing state.
constexpr uint32_t KOR_TQK_FUSE_EOM_ADDRESS = 0x1001;
// The word the factory settings carry at byte 4 once manufacturing has ended. The value is
// withheld by the maker; 1 is our placeholder (the simulated firmware's fuse answer agrees).
constexpr uint16_t KOR_TQK_EOM_MARKER = 1;

// Update flags read by the preparation.
constexpr uint32_t KOR_TQK_UPDATE_SKIP_OROM = 0x4;
constexpr uint32_t KOR_TQK_UPDATE_SKIP_NETLIST = 0x800;
constexpr uint32_t KOR_TQK_UPDATE_SKIP_IMAGE_CHECK = 0x20;
constexpr uint32_t KOR_TQK_UPDATE_REVERT_FIRST = 0x40000;
constexpr uint32_t KOR_TQK_UPDATE_UNIFIED_FLOW = 0x400000;
constexpr uint32_t KOR_TQK_UPDATE_RECOVERY_IMAGE = 0x800000;
// The activation flag that reverts the last activation.
constexpr uint32_t KOR_TQK_ACTIVATE_REVERT = 0x10000;
// Whole-flash image sizes the preparation accepts.
constexpr uint32_t KOR_TQK_IMAGE_MIN_SIZE = 0x7FF000;
constexpr uint32_t KOR_TQK_IMAGE_MAX_SIZE = 0x1000000;

KOR_STATUS _KorTqkReadFuseBits(KOR_ADAPTER_HANDLE handle, uint32_t address, uint32_t* value, uint8_t* buffer,
                               uint16_t length);
KOR_STATUS _KorTqkIsFuseEomDone(KOR_ADAPTER_HANDLE handle, bool* done);
KOR_STATUS _KorTqkIsEomDone(KOR_ADAPTER_HANDLE handle, bool* done);

KOR_STATUS _KorTqkCheckAndPerformRollback(KOR_ADAPTER_HANDLE handle, uint32_t updateFlags);
KOR_STATUS _KorTqkPrepareUpdate(KOR_ADAPTER_HANDLE handle, void* record, uint32_t recordSize, const uint8_t* image,
                                uint32_t imageSize, bool validateImage, uint32_t updateFlags);
bool _KorTqkIsOptInSupported(KOR_ADAPTER_HANDLE handle);

// Installs the slots above on Tqk and Vqh.
void _KorTqkInstallUpdateOperations(KOR_ADAPTER_OPERATIONS& ops);
