// The control completion queue: its initialisation, the CQ_CREATE and CQ_DESTROY commands of
// the CCQ, the decoding of its completions and its arming.
#pragma once

#include <cstdint>

#include "shared/pe/selkiw_type.h"

constexpr uint32_t SELKIW_CQ_MAX_SIZE = 0xFFFFF;
constexpr uint32_t SELKIW_CQ_MAX_ID = 0x1FFFF;
constexpr uint32_t SELKIW_CQ_MAX_CEQ_ID = 256;  // a CQ's CEQ id (7 bits in the command)
constexpr uint32_t SELKIW_CQE_BYTES_SMALL = 32;
constexpr uint32_t SELKIW_CQE_BYTES_LARGE = 64;

selkiw_status selkiw_sc_ccq_init(selkiw_sc_cq* ccq, const selkiw_ccq_init_info* info);
selkiw_status selkiw_sc_ccq_create(selkiw_sc_cq* ccq, uint64_t scratch, uint8_t hdr_bit46, bool post_sq);
selkiw_status selkiw_sc_ccq_destroy(selkiw_sc_cq* ccq, uint64_t scratch, bool post_sq);
selkiw_status selkiw_sc_ccq_create_done(selkiw_sc_cq* ccq);
selkiw_status selkiw_sc_ccq_get_cqe_info(selkiw_sc_cq* ccq, selkiw_ccq_cqe_info* info);
void selkiw_sc_ccq_arm(selkiw_sc_cq* ccq);

// The CQ command WQE (create or destroy) of the CCQ or of an ordinary CQ, on the device's CQP.
selkiw_status selkiw_cq_command(selkiw_sc_cq* cq, uint64_t scratch, uint8_t opcode, uint8_t hdr_bit46,
                                const char* title, bool post_sq, bool is_ccq);

// Whether `cq` is one of the device's CQ records (the CCQ or a CQ on its list).
bool selkiw_is_device_cq(const selkiw_sc_dev* dev, const selkiw_sc_cq* cq);

extern const selkiw_ccq_ops selkiw_ccq_ops_table;
