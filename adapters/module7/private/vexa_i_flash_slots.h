// The installer's part for the flash layout, SPI-controller flash access, verification,
// pending updates and the security operations.
#pragma once

#include "vexa_i.h"

// Fills those slots by the adapter's init flags, flash access mode, flash window and MAC type;
// run by the installer after its admin-queue, EEPROM and flash sets.
void _KorVexaInstallFlashLayoutAndSecurityOperations(KorAdapter* adapter);
