// The operations of Tqe and the embedded generations (TQF_x, TQF_a) whose NVM the
// manageability firmware owns and which the module reaches through the host interface.
#pragma once

#include <cstdint>

#include "kor_operations.h"
#include "kor_types.h"

// The modules whose minimal security revision the firmware keeps: Option ROM (7), PHY
// Firmware (9), EMP Image (21), one bit per module id.
constexpr uint64_t KOR_TQE_SREV_MODULES = (1ull << 7) | (1ull << 9) | (1ull << 21);

bool _KorTqeIsOptInSupported(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorTqeUpdateMinimalSecurityRevision(KOR_ADAPTER_HANDLE handle, uint64_t modules);
// Passes a caller-built command through, without reading an answer back.
KOR_STATUS _KorParvoxSendHostInterfaceCmd(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t length);
