// Identifiers of the PHYs the gigabit shared code tells apart (register 2 high, register 3
// low with the revision bits as read).
#pragma once

#include <cstdint>

constexpr uint32_t GEMLO_PHY_ID_M88_C90 = 0x01410C90;  // dual medium: copper and fibre
constexpr uint32_t GEMLO_PHY_ID_GQGG = 0x01410CA0;     // gqu's PHY
constexpr uint32_t GEMLO_PHY_ID_M88_CB1 = 0x01410CB1;  // gql
constexpr uint32_t GEMLO_PHY_ID_M88_CC0 = 0x01410CC0;  // gqk
constexpr uint32_t GEMLO_PHY_ID_M88_CD0 = 0x01410CD0;  // gql, second kind
constexpr uint32_t GEMLO_PHY_ID_M88E1512 = 0x01410DD0;
constexpr uint32_t GEMLO_PHY_ID_M88E1543 = 0x01410EA0;
constexpr uint32_t GEMLO_PHY_ID_YQP_380 = 0x02A80380;  // gqi, gqb and gqh
constexpr uint32_t GEMLO_PHY_ID_2P5G = 0x67C9DC00;
