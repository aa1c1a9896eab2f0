// The gigabit family's adapter MAC types (module 0): plain numbers, since module id 0 adds
// nothing to the family index. Named by the device generation the family's classification
// gives them. Constants only: any layer that must tell the generations apart includes this
// header, never the module's others.
#pragma once

#include "kor_types.h"

// The module id of the gigabit family: the access layer's registry keeps the family's
// module, services and tables under it, and its MAC types carry it in their upper half.
constexpr uint32_t KOR_TREMIX_MODULE_ID = 0;

constexpr KOR_MAC_TYPE KOR_MAC_TYPE_GEMLO_GQC = 1;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_GEMLO_GQD = 3;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_GEMLO_GQE = 6;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_GEMLO_GQA = 7;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_GEMLO_GQF = 8;  // gqf and gqg
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_GEMLO_GQB = 11;
// No generation is given 12; the classes of gqb to gqh still cover it.
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_GEMLO_UNASSIGNED_12 = 12;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_GEMLO_GQH = 13;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_GEMLO_GQI = 20;  // gqi and gqj
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_GEMLO_GQK = 30;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_GEMLO_GQL = 31;  // gql and gqt
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_GEMLO_GQU = 40;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_GEMLO_GQY = 50;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_GEMLO_GQZ = 51;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_GEMLO_GQAA = 52;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_GEMLO_GQHBLAN = 53;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_GEMLO_GQHB2LAN = 54;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_GEMLO_GQHL = 55;
// No generation is given 56; the option-ROM-less list still names it.
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_GEMLO_UNASSIGNED_56 = 56;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_GEMLO_GQHS = 57;  // 58 to 62: the later platform-hub generations
// The last of the later platform-hub generations, which have no named type of their own.
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_GEMLO_LAST_HUB = 62;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_GEMLO_GQM = 63;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_GEMLO_GQN = 64;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_GEMLO_GQN_VF = 65;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_GEMLO_GQS = 66;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_GEMLO_GQAI = 67;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_GEMLO_GQAI_VF = 68;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_GEMLO_GQAJ = 69;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_GEMLO_GQAB = 70;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_GEMLO_GQAC = 71;
constexpr KOR_MAC_TYPE KOR_MAC_TYPE_GEMLO_GQAG = 72;

// The LAN functions of the chipset and platform hubs (types 50 to 62): each keeps its NVM words
// in its platform's flash, so each is an adapter of its own.
constexpr bool KorGemloIsChipsetHub(KOR_MAC_TYPE mac) {
    return mac >= KOR_MAC_TYPE_GEMLO_GQY && mac <= KOR_MAC_TYPE_GEMLO_LAST_HUB;
}
