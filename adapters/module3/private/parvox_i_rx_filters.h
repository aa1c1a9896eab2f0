// The 10-gigabit module's receive-filter and small feature set-ups the diagnostics switch: VLAN
// filtering and double VLAN, the promiscuous modes, storing bad frames, the congestion
// notification (BCN) ethertype filter, FCoE receive filtering, the VXLAN port, the wake-up
// filter registers, the packet-builder registers and the adapter-mode query.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "kor_operations.h"

// The VLAN control register: bit 31 (tqa) and bit 30 the filter enable, bit 29 the canonical
// form indicator, bits 15:0 the VLAN ethertype.
constexpr uint32_t KOR_PARVOX_REG_VLAN_CONTROL = 0x5088;
constexpr uint32_t KOR_PARVOX_VLAN_FILTER_ON = 0x40008100;
constexpr uint32_t KOR_PARVOX_VLAN_FILTER_ON_TQA = 0xC0008100;
constexpr uint32_t KOR_PARVOX_VLAN_FILTER_REGISTERS = 128;
// The receive queue control's tag-strip bit (after tqa).
constexpr uint32_t KOR_PARVOX_RX_QUEUE_VLAN_STRIP = 1u << 30;
// The BCN ethertype and its filter (filter register 0x5128 + 4 f, queue register 0xEC00 + 4 f).
constexpr uint16_t KOR_PARVOX_BCN_ETHERTYPE = 0x8886;
constexpr uint32_t KOR_PARVOX_REG_ETHERTYPE_QUEUE = 0xEC00;
// The wake-up registers.
constexpr uint32_t KOR_PARVOX_REG_WAKE_UP_FILTER_CONTROL = 0x5808;
constexpr uint32_t KOR_PARVOX_REG_WAKE_UP_STATUS = 0x5810;

bool _KorParvoxIsVlanIdFiltered(KOR_ADAPTER_HANDLE handle, uint16_t vlanId);
KOR_STATUS _KorParvoxSetupVlanFiltering(KOR_ADAPTER_HANDLE handle, bool enable);
// Flag bit 0 unicast promiscuous (bit 9 of the filter control), bit 1 multicast promiscuous
// (bit 8) and bit 2 broadcast accept (bit 10).
KOR_STATUS _KorParvoxSetPromiscuousMode(KOR_ADAPTER_HANDLE handle, uint32_t flags);
bool _KorParvoxSetStoreBadPackets(KOR_ADAPTER_HANDLE handle, uint8_t store);
// 0xC86A0003 on tqa or without receive queues or filters; the filter and queue values are
// taken modulo the adapter's counts.
KOR_STATUS _KorParvoxSetupBcnFilter(KOR_ADAPTER_HANDLE handle, uint8_t queue, uint8_t filter, uint16_t etherType,
                                    uint8_t enable);
KOR_STATUS KorParvoxEnableRxFcoeFiltering(KOR_ADAPTER_HANDLE handle, bool enable);
KOR_STATUS _KorParvoxSetFcoeLegacyMode(KOR_ADAPTER_HANDLE handle, bool legacy);
KOR_STATUS _KorParvoxSetVxlanUdpPort(KOR_ADAPTER_HANDLE handle, uint16_t port);
KOR_STATUS _KorParvoxPacketBuilderReadRegisters(KOR_ADAPTER_HANDLE handle, uint32_t which, uint32_t* first,
                                                uint32_t* second, uint32_t* kind, uint32_t* extra16,
                                                uint32_t* extra17);
KOR_STATUS _KorParvoxPacketBuilderWriteRegister(KOR_ADAPTER_HANDLE handle, uint32_t first, uint32_t second);
KOR_STATUS _KorParvoxSetDoubleVlan(KOR_ADAPTER_HANDLE handle, uint8_t enable);
bool _KorParvoxCheckAdapterMode(KOR_ADAPTER_HANDLE handle);
// Installs the operations above for the adapter's MAC type.
void _KorParvoxInstallRxFilterOperations(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops);
