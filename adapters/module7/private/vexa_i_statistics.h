// The 100-gigabit module's port and VSI statistics: software totals of the device's counter
// registers, kept in the module context and refreshed by group or all at once.
#pragma once

#include <cstdint>

#include "kor_types.h"
#include "vexa_i.h"

// The groups a refresh covers (the diagnostics refresh one or both between packets).
constexpr uint32_t KOR_VEXA_STATISTICS_FIRST_GROUP = 1;
constexpr uint32_t KOR_VEXA_STATISTICS_SECOND_GROUP = 2;

// One counter update: total += (raw - last) masked to the counter's width; last := raw.
void _KorVexaUpdateCounter(uint64_t raw, uint32_t width, uint64_t* total, uint64_t* last);
// The register that feeds total `index` for port `port` and VSI `vsi`, with its width (0 for
// a total no register feeds).
uint32_t _KorVexaStatisticsRegister(uint32_t index, uint32_t port, uint32_t vsi, uint32_t* width);

// Refreshes the groups given by the bits (KOR_VEXA_STATISTICS_*_GROUP); 0.
KOR_STATUS _KorVexaRefreshStatisticsGroups(KOR_ADAPTER_HANDLE handle, uint32_t groups);
// Slot operations.
KOR_STATUS _KorVexaUpdatePacketCounters(KOR_ADAPTER_HANDLE handle);
KOR_STATUS _KorVexaGetAdapterStatistics(KOR_ADAPTER_HANDLE handle, void* out);
KOR_STATUS _KorVexaGetAdapterStatisticsSized(KOR_ADAPTER_HANDLE handle, void* out, uint32_t length);
KOR_STATUS _KorVexaClearAdapterStatistics(KOR_ADAPTER_HANDLE handle);
// Installs the three statistics slots.
void _KorVexaInstallStatisticsOperations(KorAdapter* adapter);
