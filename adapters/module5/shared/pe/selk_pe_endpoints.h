// The endpoints of the protocol engine's bring-up layer: once the engine is up
// (selk_pe_bringup.h), the ARP cache, local address table and accelerated port table entries,
// the protection domain, the completion queue and the queue pair of one iWARP endpoint, memory
// registered under steering tags, and the send and receive work requests posted on it. Every
// command goes through the CQP and is awaited on the CCQ.
#pragma once

#include <cstdint>

#include "kor_adapter.h"
#include "shared/pe/selkiw_type.h"
#include "shared/pe/selkiw_user_queues.h"

constexpr KOR_STATUS KOR_SELK_PE_NO_QUEUE = 0xC86A0005;     // the endpoint has no QP or CQ
constexpr KOR_STATUS KOR_SELK_PE_PD_MISMATCH = 0xC86A1007;  // an STag of another domain
constexpr uint32_t KOR_SELK_PE_QUEUE_ENTRIES = 32;
constexpr uint8_t KOR_SELK_PE_MAX_IP_INDEX = 63;

struct KOR_SELK_IWARP_CONFIG {
    const uint8_t* mac;
    uint16_t arp_index;
    uint32_t local_ip;
    uint32_t remote_ip;
    uint16_t local_port;
    uint16_t remote_port;
    uint16_t pd_id;
    uint32_t qp_id;
    uint32_t cq_id;
    const selkiw_conn_ctx_info* conn_info;  // null: the defaults
    const selkiw_rdma_ctx_info* rdma_info;  // null: the defaults
};

// The engine memory of an endpoint's QP and CQ, and the QP's work-request tables.
struct KOR_SELK_PE_QUEUE_MEMORY {
    selkiw_dma_mem QpShadow, Aux, HostContext, Sq, Rq, CqShadow, Cqes;
    uint64_t* SqIds;
    uint64_t* RqIds;
};

struct KOR_SELK_IWARP_RESOURCES {
    uint8_t mac[6];
    uint32_t local_ip;
    uint32_t remote_ip;
    uint16_t local_port;
    uint16_t remote_port;
    uint16_t arp_index;
    uint8_t ip_index;
    selkiw_sc_pd pd;
    selkiw_sc_qp qp;  // present while its sq_base is set
    selkiw_sc_cq cq;  // present while its cq_base is set
    KOR_SELK_PE_QUEUE_MEMORY memory;
};

struct KOR_SELK_PE_STAG {
    void* region;
    uint64_t region_pa;
    uint32_t length;
    selkiw_sc_pd* pd;
    uint32_t stag_idx;
    uint16_t access;
    uint32_t addr_type;
};

KOR_STATUS _KorSelkManagePeArpTable(KOR_ADAPTER_HANDLE handle, const uint8_t* mac, uint16_t index);
KOR_STATUS _KorSelkAllocatePeIpTableEntry(KOR_ADAPTER_HANDLE handle, uint8_t* index);
KOR_STATUS _KorSelkManagePeIpTable(KOR_ADAPTER_HANDLE handle, const uint8_t* mac, uint32_t flag, const void* a,
                                   const void* b, uint32_t type, uint8_t* index);
KOR_STATUS _KorSelkManageAcceleratedPortBitVectorTable(KOR_ADAPTER_HANDLE handle, uint16_t port, uint8_t add);
KOR_STATUS _KorSelkCreateProtectionDomain(KOR_ADAPTER_HANDLE handle, uint16_t pd_id, selkiw_sc_pd* pd);
KOR_STATUS _KorSelkInitializePeCompletionQueue(KOR_ADAPTER_HANDLE handle, uint32_t cq_id,
                                               KOR_SELK_IWARP_RESOURCES* resources);
KOR_STATUS _KorSelkDestroyPeCompletionQueue(KOR_ADAPTER_HANDLE handle, KOR_SELK_IWARP_RESOURCES* resources);
KOR_STATUS _KorSelkInitializePeQueuePair(KOR_ADAPTER_HANDLE handle, const selkiw_qp_host_ctx_info* context,
                                         uint32_t qp_id, KOR_SELK_IWARP_RESOURCES* resources);
KOR_STATUS _KorSelkDestroyPeQueuePair(KOR_ADAPTER_HANDLE handle, KOR_SELK_IWARP_RESOURCES* resources);
KOR_STATUS _KorSelkRegisterPeSteeringTag(KOR_ADAPTER_HANDLE handle, selkiw_sc_pd* pd, uint32_t stag_idx,
                                         uint32_t length, uint16_t access, KOR_SELK_PE_STAG* stag);
KOR_STATUS _KorSelkFreePeSteeringTag(KOR_ADAPTER_HANDLE handle, KOR_SELK_PE_STAG* stag);
KOR_STATUS _KorSelkInitializeIwarpResources(KOR_ADAPTER_HANDLE handle, const KOR_SELK_IWARP_CONFIG* config,
                                            KOR_SELK_IWARP_RESOURCES* resources);
KOR_STATUS _KorSelkFreeIwarpResources(KOR_ADAPTER_HANDLE handle, KOR_SELK_IWARP_RESOURCES* resources);
KOR_STATUS _KorSelkPostWorkRequestToIwarpSendQueue(const KOR_SELK_PE_STAG* stag, KOR_SELK_IWARP_RESOURCES* resources,
                                                   uint64_t wr_id);
KOR_STATUS _KorSelkPostWorkRequestToIwarpReceiveQueue(const KOR_SELK_PE_STAG* stag, KOR_SELK_IWARP_RESOURCES* resources,
                                                      uint64_t wr_id);
// One poll of the endpoint's CQ: 0 with a completion, 0xC86A8001 without (or on a bad entry).
KOR_STATUS _KorSelkGetWorkQueueCompletion(KOR_SELK_IWARP_RESOURCES* resources, selkiw_cq_poll_info* info);
