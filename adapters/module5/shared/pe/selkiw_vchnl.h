// The channel between the protocol engine's physical function and its virtual functions: the
// message set and formats, the PF's per-VF records and its handling of requests, the VF's five
// requests and its handling of answers. The transport is the device owner's: it gives the send
// callback at initialisation and hands each incoming message to `vchnl_recv`.
#pragma once

#include <cstdint>

#include "shared/pe/selkiw_type.h"

enum selkiw_vchnl_op : uint32_t {
    SELKIW_VCHNL_OP_GET_VER = 0,
    SELKIW_VCHNL_OP_GET_HMC_FCN = 1,
    SELKIW_VCHNL_OP_ADD_HMC_OBJ_RANGE = 2,
    SELKIW_VCHNL_OP_DEL_HMC_OBJ_RANGE = 3,
    SELKIW_VCHNL_OP_GET_PE_STATS = 4,
};

constexpr uint16_t SELKIW_VCHNL_HEADER_BYTES = 16;
constexpr uint16_t SELKIW_VCHNL_BARE_BYTES = 17;      // a header and one zero byte
constexpr uint16_t SELKIW_VCHNL_RANGE_BYTES = 28;     // ADD and DEL requests
constexpr uint16_t SELKIW_VCHNL_VER_RESP_BYTES = 20;  // u32 version
constexpr uint16_t SELKIW_VCHNL_FCN_RESP_BYTES = 18;  // u16 HMC function id
constexpr uint16_t SELKIW_VCHNL_STATS_BYTES = SELKIW_VCHNL_MAX_MSG_BYTES;
constexpr uint32_t SELKIW_VCHNL_VERSION = 0;
constexpr selkiw_status SELKIW_ERR_VCHNL_INVALID_OPCODE = -46;
static_assert(SELKIW_VCHNL_HEADER_BYTES + sizeof(selkiw_stats_record) == SELKIW_VCHNL_STATS_BYTES,
              "a statistics message is a header and the 248-byte record");

// Request header: op_code (u32), buf_len (u16), 2 bytes of padding, op_ctx (u64); the range
// payload: type (u16) at 16, start (u32) at 20, count (u32) at 24.
// Response header: op_ctx (u64), buf_len (u16), op_ret_code (u16), 4 zero bytes.

// The VF's record of one request awaiting its answer; its address travels as op_ctx.
struct selkiw_vchnl_wait {
    selkiw_sc_dev* dev;
    uint8_t* resp;         // the caller's buffer (may be null)
    uint16_t resp_len;     // the payload length expected
    uint16_t op_ret_code;  // the answer's status
    bool answered;         // an answer arrived
    bool length_ok;        // of the length expected (else the caller's buffer is untouched)
};

// One per VF on the PF, created by the VF's first GET_HMC_FCN.
struct selkiw_vfdev {
    selkiw_sc_dev* dev;
    selkiw_dev_pestat pestat;
    selkiw_hmc_info hmc_info;
    selkiw_dma_mem fpm_buf;                 // the device's vf_fpm_buf of the VF's slot
    uint8_t msg[SELKIW_VCHNL_RANGE_BYTES];  // the last ADD or DEL request
    uint32_t vf_id;
    uint32_t msg_in_progress;
    uint16_t pmf_index;
    uint16_t vf_idx;
    bool stats_initialized;
    bool hmc_initialized;
    selkiw_hmc_obj_info hmc_obj[SELKIW_HMC_OBJ_TYPES];
};

// The PF's deferred work: an ADD or DEL of a VF.
using selkiw_vchnl_work_fn = void (*)(selkiw_vfdev* vf_dev);
// The completion of the CQP request for a VF's HMC function.
using selkiw_vchnl_fcn_done_fn = void (*)(selkiw_sc_dev* dev, selkiw_vfdev* vf_dev, const selkiw_ccq_cqe_info* info);

selkiw_status selkiw_vchnl_recv_pf(selkiw_sc_dev* dev, uint32_t vf_id, const uint8_t* msg, uint16_t len);
selkiw_status selkiw_vchnl_recv_vf(selkiw_sc_dev* dev, uint32_t vf_id, const uint8_t* msg, uint16_t len);

selkiw_status selkiw_vchnl_vf_get_ver(selkiw_sc_dev* dev, uint32_t* version);
selkiw_status selkiw_vchnl_vf_get_hmc_fcn(selkiw_sc_dev* dev, uint16_t* hmc_fcn);
selkiw_status selkiw_vchnl_vf_add_hmc_objs(selkiw_sc_dev* dev, uint32_t type, uint32_t start, uint32_t count);
selkiw_status selkiw_vchnl_vf_del_hmc_obj(selkiw_sc_dev* dev, uint32_t type, uint32_t start, uint32_t count);
selkiw_status selkiw_vchnl_vf_get_pe_stats(selkiw_sc_dev* dev, selkiw_stats_record* stats);

void selkiw_vchnl_pf_add_hmc_objs_work(selkiw_vfdev* vf_dev);
void selkiw_vchnl_pf_del_hmc_obj_work(selkiw_vfdev* vf_dev);
void selkiw_vchnl_pf_hmc_fcn_done(selkiw_sc_dev* dev, selkiw_vfdev* vf_dev, const selkiw_ccq_cqe_info* info);

// The VF record whose HMC function id matches (null: none), and its HMC information.
selkiw_vfdev* selkiw_find_vf_dev(selkiw_sc_dev* dev, uint8_t hmc_fn_id);
selkiw_hmc_info* selkiw_find_vf_hmc_info(selkiw_sc_dev* dev, uint8_t hmc_fn_id);
// Frees every VF record of a PF (its objects first).
void selkiw_vchnl_release_vfs(selkiw_sc_dev* dev);

// The channel's mechanics. Messages are carried synchronously: a VF's answer arrives while its
// request is being sent, and the PF carries out ADD and DEL as they arrive.
selkiw_status selkiw_vchnl_vf_wait(selkiw_sc_dev* dev);
void selkiw_vchnl_queue_work(selkiw_sc_dev* dev, selkiw_vchnl_work_fn work, selkiw_vfdev* vf_dev);
// Asks the CQP for the VF's HMC function (MANAGE_HMC_PM_FUNC_TABLE, awaited) and hands the
// completion to `done`.
selkiw_status selkiw_cqp_hmc_fcn_request(selkiw_sc_dev* dev, selkiw_vfdev* vf_dev, selkiw_vchnl_fcn_done_fn done);
// A VF's HMC function: fn id 16 to the largest, the objects of its record given counts (null:
// each type's maximum).
selkiw_status selkiw_pf_init_vfhmc(selkiw_sc_dev* dev, uint8_t vf_hmc_fn_id, const uint32_t* counts);
