// The module-map and flash-identity routines of the 40-gigabit module that its NVM write side
// calls directly (the rest it reaches through the access layer's public operations).
#pragma once

#include <cstdint>

#include "kor_adapter.h"

// The free area a module is staged in; ids without one leave `fpa` unchanged; 1 when the id
// is not supported.
KOR_STATUS _KorSelkGetModuleFpa(KorAdapter* adapter, uint32_t module, uint32_t* fpa);
// The NVM map version (major << 20 | minor) and the structure version, of the image's shadow
// RAM words when given, else of the device.
KOR_STATUS _KorSelkGetNvmMapVersion(KorAdapter* adapter, uint32_t* map, uint32_t* structure, const uint16_t* image,
                                    uint32_t imageWords);
// One shadow-RAM word of the image when given (0xC86A200A beyond it), else of the device.
KOR_STATUS _KorSelkReadSrWord(KorAdapter* adapter, uint32_t word, uint16_t* value, const uint16_t* image,
                              uint32_t imageWords);
// The layout of the device (image null) or of an image.
KOR_STATUS _KorSelkIsFlatNvm(KorAdapter* adapter, bool* flat, const uint8_t* image, uint32_t imageSize);
// The running firmware version as module 21 on flash holds it.
KOR_STATUS _KorSelkReadFwVersionFromFlash(KorAdapter* adapter, uint32_t* version);
