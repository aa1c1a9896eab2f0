// The PHY interface of the 10-gigabit module: its ownership (the software/firmware semaphore
// on the MACs before Tqk, the firmware's link management on Tqk and Vqh), PHY registers
// through the firmware, the interface type, the link state and the port LED of Tqk and Vqh.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_operations.h"

KOR_STATUS _KorParvoxAcquirePhyInterfaceOwnership(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorParvoxReleasePhyInterfaceOwnership(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorTqkAcquirePhyInterface(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorTqkReleasePhyInterface(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorTqkReadPhyRegister16Ex(KOR_ADAPTER_HANDLE handle, uint32_t page, uint32_t reg, uint16_t* value);
KOR_STATUS _KorTqkReadPhyRegister16(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint16_t* value);
KOR_STATUS _KorTqkWritePhyRegister16Ex(KOR_ADAPTER_HANDLE handle, uint32_t page, uint32_t reg, uint16_t value);
KOR_STATUS _KorTqkWritePhyRegister16(KOR_ADAPTER_HANDLE handle, uint32_t reg, uint16_t value);
// The interface-type code of a PHY type (low word) and its name.
uint32_t _KorTqkInterfaceTypeOf(uint64_t phyTypeLow, const char** name);
// The interface types of the PHY types set in `phyTypes` (low word), each once, in the table's
// order: up to `most` codes and names; the number written.
uint32_t _KorTqkInterfaceTypesOf(uint64_t phyTypes, uint32_t* codes, const char** names, uint32_t most);
// The trace text of a link-state speed ("10gb full link found.\n" ...), nullptr for a speed the
// link state does not know.
const char* _KorParvoxLinkSpeedText(uint32_t speed);
uint32_t _KorTqkGetInterfaceType(KOR_ADAPTER_HANDLE handle);
// The link-state speed code of the firmware's link-speed word (0: none of the known ones).
uint32_t _KorTqkLinkStateSpeed(uint16_t firmwareSpeed);
KOR_STATUS _KorTqkGetLinkState(KOR_ADAPTER_HANDLE handle, uint32_t* state);
KOR_STATUS _KorTqkBlinkAdapterLed(KOR_ADAPTER_HANDLE handle, uint32_t seconds);
// Whether a link-status event came from the firmware since the last look (false through the
// tools command interface, which carries no events).
bool _KorTqkHasLinkChanged(KOR_ADAPTER_HANDLE handle);
// The MACs before Tqk: the interface type of the link-mode registers (tqa and tqb), the port
// LED and its blink (`seconds` long, toggled every `intervalMs`).
uint32_t _KorParvoxInterfaceTypeOf(KOR_MAC_TYPE macType, uint32_t autoc, uint32_t autoc2);
uint32_t _KorParvoxGetInterfaceType(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorParvoxSetAdapterLed(KOR_ADAPTER_HANDLE handle, bool on);
KOR_STATUS _KorParvoxBlinkAdapterLed(KOR_ADAPTER_HANDLE handle, uint32_t seconds, uint32_t intervalMs);

// The PHY-interface slots of the MACs before Tqk, and the Tqk/Vqh ones.
void _KorParvoxInstallPhyInterfaceOperations(KOR_ADAPTER_OPERATIONS& ops, KOR_MAC_TYPE macType);
void _KorTqkInstallPhyInterfaceOperations(KOR_ADAPTER_OPERATIONS& ops);
