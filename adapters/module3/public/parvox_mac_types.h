// The 10-gigabit family's adapter MAC types (module 3: 0x30000 ORed with the family index),
// named by the device generation the family's classification gives them. Constants only: any
// layer that must tell the generations apart includes this header, never the module's others.
#pragma once

#include "kor_types.h"

// The module id of the 10-gigabit family: the access layer's registry keeps the family's
// module, services and tables under it, and its MAC types carry it in their upper half.
constexpr uint32_t KOR_PARVOX_MODULE_ID = 3;

constexpr KOR_MAC_TYPE KOR_MAC_TYPE_PARVOX_TQA = 0x30001;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_PARVOX_TQB = 0x30002;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_PARVOX_TQD = 0x30003;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_PARVOX_TQE = 0x30004;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_PARVOX_TQF_X = 0x30005;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_PARVOX_TQF_A = 0x30006;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_PARVOX_TQK = 0x30007;  // the admin-command generation
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_PARVOX_VQH = 0x30008;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_PARVOX_OTHER = 0x30064;  // the virtual-function types
