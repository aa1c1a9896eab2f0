// The flash of the external PHY on the TQF copper boards (0x15AD, 0x15C8), reached through the
// PHY's NVR interface over the MAC's MDIO under the software/firmware semaphore, and the PHY
// flash ownership of the TQF boards whose PHY memory is arbitrated through the MAC's NVM
// ownership (0x15AC, 0x15CE).
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_operations.h"

// Writes the 256 bytes page[0..255] (image bytes start .. start + 255) into the page the
// caller has selected; bytes at or past `endAddress` go out as 0xFF.
KOR_STATUS _KorParvoxWriteExternalPhyFlashPage(KOR_ADAPTER_HANDLE handle, const uint8_t* page, uint32_t endAddress,
                                               uint32_t startAddress);
// Reads `size` bytes of the PHY flash from offset 0; `progress` (or none) gets 0 .. 100.
KOR_STATUS _KorParvoxReadExternalPhyFlashImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t size,
                                               KOR_PROGRESS_CALLBACK progress);
// Over-temperature as the external PHY's alarm register reports it.
KOR_STATUS _KorTqFTCheckOverheating(KOR_ADAPTER_HANDLE handle, bool* overheated);
KOR_STATUS _KorParvoxAcquirePhyFlashOwnership(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorParvoxReleasePhyFlashOwnership(KOR_ADAPTER_HANDLE handle);

// True for the devices whose external PHY carries its own flash.
bool _KorParvoxHasExternalPhyFlash(uint16_t deviceId);
// Fills the PHY-flash slots by device id (both kinds above) and records the PHY NVM medium.
void _KorParvoxInstallPhyFlashOperations(KorAdapter* adapter);
