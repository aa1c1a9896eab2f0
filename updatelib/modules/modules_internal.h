// Helpers the netlist and GFID files share.
#pragma once

#include <cstdint>

#include "devices/vem_device.h"
#include "log/vem_result_codes.h"

// The whole file in a new buffer (KOR_FREE it); *length its size (a buffer of one byte for an
// empty file). 0, the reader's status, or 103.
VEM_STATUS _VemModulesLoadFile(const char* path, uint8_t** buffer, uint32_t* length);
// A shadow-RAM pointer word decoded to words: bit 15 set counts 4 KB units.
uint32_t _VemModulesPointerWords(uint16_t word);
// -1, 0 or 1 as the image's netlist version compares with the device's, part by part: first
// version part, second, the 16-bit customer version, third (Major, Minor, CustVersion, Revision).
int _VemCompareNetlistVersions(const VEM_DEVICE_NETLIST_ID& image, const VEM_DEVICE_NETLIST_ID& device);
