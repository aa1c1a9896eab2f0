// The ID EEPROM image (the PHY identity NVM beside an external PHY) as an update writes it.
#pragma once

#include "devices/vem_device.h"
#include "images/vem_images.h"

// The configured ID EEPROM image file read whole into a new handle of type 6 whose payload
// size is the file's byte count (its users copy and compare bytes only); the caller releases
// it. 101 without a device or handle (or for a handle that already holds an image), 103
// without memory, else the read's or the handle's code.
VEM_STATUS _VemCreateIdeepromImage(VEM_DEVICE* device, VEM_IMAGE_HANDLE* image);
