// The PF/VF channel of the protocol engine: the VF's requests and its handling of the answers,
// the PF's handling of requests, its VF records and its work items. Every message is checked
// against its opcode's length before any byte of its payload is used.
#include "shared/pe/selkiw_vchnl.h"

#include <cstring>

#include "kor_os.h"
#include "shared/pe/selkiw_cqp.h"
#include "shared/pe/selkiw_device.h"
#include "shared/pe/selkiw_hmc.h"
#include "shared/pe/selkiw_osdep.h"
#include "shared/pe/selkiw_vf_hmc.h"
#include "shared/selk_osdep.h"

namespace {

// Carries requests from a virtual function to the physical function and the answers back, as
// byte-packed messages whose 16-byte header holds an op_ctx that the answer returns unchanged. On
// the VF side, _vf_request sends a message and selkiw_vchnl_recv_vf fills the wait record that
// op_ctx names, which has to happen before the send returns. On the PF side, selkiw_vchnl_recv_pf
// checks and dispatches, and a VF must obtain its HMC function before its object or statistics
// requests are served. The PF's state per VF lives in the records of dev->vf_dev, where
// msg_in_progress admits one request at a time.
uint16_t _get16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
uint32_t _get32(const uint8_t* p) { return (uint32_t)_get16(p) | ((uint32_t)_get16(p + 2) << 16); }
uint64_t _get64(const uint8_t* p) { return (uint64_t)_get32(p) | ((uint64_t)_get32(p + 4) << 32); }
// Fields are written and read byte by byte, low byte first, so neither the host's byte order nor
// the alignment of the buffer matters: 0x1234 is stored as 34 12.
void _put16(uint8_t* p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
void _put32(uint8_t* p, uint32_t v) {
    _put16(p, (uint16_t)v);
    _put16(p + 2, (uint16_t)(v >> 16));
}
void _put64(uint8_t* p, uint64_t v) {
    _put32(p, (uint32_t)v);
    _put32(p + 4, (uint32_t)(v >> 32));
}

// The length a request of this opcode has (0: no such opcode).
uint16_t _request_length(uint32_t op) {
    switch (op) {
    case SELKIW_VCHNL_OP_GET_VER:
    case SELKIW_VCHNL_OP_GET_HMC_FCN: return SELKIW_VCHNL_BARE_BYTES;
    case SELKIW_VCHNL_OP_ADD_HMC_OBJ_RANGE:
    case SELKIW_VCHNL_OP_DEL_HMC_OBJ_RANGE: return SELKIW_VCHNL_RANGE_BYTES;
    // This request is as long as its answer: the VF sends a zeroed statistics record as payload,
    // and the PF reads nothing from it.
    case SELKIW_VCHNL_OP_GET_PE_STATS: return SELKIW_VCHNL_STATS_BYTES;
    default: return 0;
    }
}

// ---- PF answers -------------------------------------------------------------------------------------------------
// An answer of `len` bytes to the request `req` (its op_ctx copied), with `payload` after the header.
void _pf_send(selkiw_sc_dev* dev, uint32_t vf_id, const uint8_t* req, uint16_t status, const void* payload,
              uint16_t payload_len, const char* name, const char* caller) {
    // The zeroed buffer supplies the single zero byte that follows the header when there is no
    // payload. A payload must fit in SELKIW_VCHNL_MAX_MSG_BYTES less the header, since its length
    // is not checked here.
    uint8_t resp[SELKIW_VCHNL_MAX_MSG_BYTES] = {};
    const uint16_t len =
        payload_len == 0 ? SELKIW_VCHNL_BARE_BYTES : (uint16_t)(SELKIW_VCHNL_HEADER_BYTES + payload_len);
    // A request keeps its op_ctx at byte 8, an answer at byte 0. It is copied without being
    // interpreted, because it is an address in the VF's memory and means nothing to the PF.
    _put64(resp, _get64(req + 8));
    _put16(resp + 8, len);
    _put16(resp + 10, status);
    if (payload_len != 0) {
        memcpy(resp + SELKIW_VCHNL_HEADER_BYTES, payload, payload_len);
    }
    const selkiw_status sent = dev->vchnl_send(dev, vf_id, resp, len);
    // A failed send is only logged. Callers are not told, so they go on to finish the message and
    // clear msg_in_progress as if the VF had been answered.
    if (sent != SELKIW_SUCCESS) {
        selkiw_debug_print(dev, 0, "%s: %s: virt channel send failed 0x%x\n", caller, name, (unsigned)sent);
    }
}

void _pf_send_get_ver_resp(selkiw_sc_dev* dev, uint32_t vf_id, const uint8_t* req) {
    uint8_t version[4];
    _put32(version, SELKIW_VCHNL_VERSION);
    _pf_send(dev, vf_id, req, 0, version, sizeof(version), "vchnl_pf_send_get_ver_resp", "vchnl_pf_send_get_ver_resp");
}

void _pf_send_get_hmc_fcn_resp(selkiw_sc_dev* dev, uint32_t vf_id, const uint8_t* req, uint16_t fcn) {
    uint8_t value[2];
    _put16(value, fcn);
    _pf_send(dev, vf_id, req, 0, value, sizeof(value), "vchnl_send_get_hmc_fcn_resp", "vchnl_pf_send_get_hmc_fcn_resp");
}

// The status travels as its low 16 bits, and _vf_request widens it again with its sign: -21 is
// sent as 0xFFEB and read back as -21.
void _pf_send_error_resp(selkiw_sc_dev* dev, uint32_t vf_id, const uint8_t* req, selkiw_status status) {
    _pf_send(dev, vf_id, req, (uint16_t)status, nullptr, 0, "vchnl_send_unsupported_resp", "vchnl_pf_send_error_resp");
}

// For answers made from the record's own copy of the request, when the caller's message buffer is
// no longer at hand. The copy in vf->msg must therefore stay intact until the answer is sent.
void _pf_send_status_resp(selkiw_vfdev* vf, selkiw_status status) {
    _pf_send(vf->dev, vf->vf_id, vf->msg, (uint16_t)status, nullptr, 0, "vchnl_send_unsupported_resp",
             "vchnl_pf_send_error_resp");
}

void _pf_send_get_pe_stats_resp(selkiw_sc_dev* dev, uint32_t vf_id, const uint8_t* req, selkiw_vfdev* vf) {
    selkiw_stats_record stats = {};
    // The lock covers only the reading of the counters into a local copy, so it is not held while
    // the answer is sent.
    selk_acquire_lock(&vf->pestat.lock);
    vf->pestat.ops.read_all(&vf->pestat, &stats);
    selk_release_lock(&vf->pestat.lock);
    _pf_send(dev, vf_id, req, 0, &stats, sizeof(stats), "vchnl_pf_send_get_pe_stats_resp", "selkiw_vchnl_recv_pf");
}

void _pf_invalid_opcode(selkiw_sc_dev* dev, uint32_t vf_id, const uint8_t* msg, uint32_t op) {
    selkiw_debug_print(dev, 0, "%s: selkiw_vchnl_recv_pf: Invalid OpCode 0x%x\n", "selkiw_vchnl_recv_pf", (unsigned)op);
    _pf_send_error_resp(dev, vf_id, msg, SELKIW_ERR_VCHNL_INVALID_OPCODE);
}

// Order matters: the HMC release needs the record whole, and the slot is emptied before the memory
// goes so that no lookup finds a freed record. The caller must not touch vf afterwards.
void _free_vf(selkiw_sc_dev* dev, selkiw_vfdev* vf) {
    selkiw_vf_hmc_release(dev, vf);
    dev->vf_dev[vf->vf_idx] = nullptr;
    KOR_FREE(vf);
}

// The VF's first GET_HMC_FCN: a record in the first free slot, the CQP asked for its function.
selkiw_status _pf_new_vf(selkiw_sc_dev* dev, uint32_t vf_id, const uint8_t* msg, int32_t free_slot) {
    // A full table (free_slot is -1) and a failed allocation end the same way, with
    // SELKIW_ERR_NO_MEMORY sent to the VF. The caller still gets success, because the message
    // itself has been dealt with.
    selkiw_vfdev* vf = free_slot < 0 ? nullptr : static_cast<selkiw_vfdev*>(KOR_ALLOCATE(sizeof(selkiw_vfdev)));
    if (vf == nullptr) {
        if (free_slot >= 0) {
            selkiw_debug_print(dev, 0, "VF%u Unable to allocate a VF device structure.\n", (unsigned)vf_id);
        }
        _pf_send_error_resp(dev, vf_id, msg, SELKIW_ERR_NO_MEMORY);
        return SELKIW_SUCCESS;
    }
    memset(vf, 0, sizeof(*vf));
    vf->dev = dev;
    // hmc_info points into the record's own array, so counts written through either name are the
    // same counts. The record must not be copied or moved, or the pointer would still lead to the
    // old one.
    vf->hmc_info.hmc_obj = vf->hmc_obj;
    vf->vf_idx = (uint16_t)free_slot;
    vf->vf_id = vf_id;
    // Set until the function id has been answered; a further request of this VF that comes in
    // before then is dropped by selkiw_vchnl_recv_pf.
    vf->msg_in_progress = 1;
    selkiw_debug_print(dev, 0, "vf_dev %p, hmc_info %p, hmc_obj %p\n", (void*)vf, (void*)&vf->hmc_info,
                       (void*)vf->hmc_info.hmc_obj);
    dev->vf_dev[free_slot] = vf;
    // The bare length is enough here, since the completion needs only the op_ctx in the header to
    // address its answer.
    memcpy(vf->msg, msg, SELKIW_VCHNL_BARE_BYTES);
    selkiw_status status = selkiw_device_init_pestat(&vf->pestat);
    // Failing statistics do not refuse the VF: stats_initialized stays false, and GET_PE_STATS is
    // later answered with SELKIW_ERR_NOT_READY.
    if (status != SELKIW_SUCCESS) {
        selkiw_debug_print(dev, 0, "VF%u - selkiw_device_init_pestat failed\n", (unsigned)vf_id);
    } else {
        selk_init_lock(&vf->pestat.lock);
        vf->stats_initialized = true;
    }
    // The completion answers the VF (and frees the record when the engine refuses); the
    // statistics are set up first so that the record is whole when it is answered.
    status = selkiw_cqp_hmc_fcn_request(dev, vf, selkiw_vchnl_pf_hmc_fcn_done);
    // A failure returned here means that the completion handler did not run, so the answer and the
    // freeing are still to be done. After success the handler may already have freed vf, which is
    // why nothing below reads it in that case.
    if (status != SELKIW_SUCCESS) {
        selkiw_debug_print(dev, 0, "VF%u error CQP HMC Function operation.\n", (unsigned)vf_id);
        _pf_send_error_resp(dev, vf_id, msg, status);
        _free_vf(dev, vf);
    }
    return status;
}

// Sends one request and returns the PF's status. The message buffer and the pending pointer exist
// once per device, so a second request must not start before the first has returned. `failed` is a
// format that takes a string and a hexadecimal number.
selkiw_status _vf_request(selkiw_sc_dev* dev, uint32_t op, uint16_t len, const uint8_t* payload, uint16_t payload_len,
                          void* resp, uint16_t resp_len, const char* request, const char* failed, const char* caller) {
    if (dev == nullptr) {
        return SELKIW_ERR_MEMORY;
    }
    if (dev->vchnl_send == nullptr) {
        return SELKIW_ERR_NOT_READY;
    }
    // The wait record lives on this stack frame and its address serves as op_ctx. Each path out of
    // the function after the send must first clear pending, or a late answer would be written into
    // a dead frame.
    selkiw_vchnl_wait wait = {dev, static_cast<uint8_t*>(resp), resp_len, 0, false, false};
    uint8_t* msg = dev->vchnl_vf_msg.buf;
    memset(msg, 0, sizeof(dev->vchnl_vf_msg.buf));
    _put32(msg, op);
    _put16(msg + 4, len);
    _put64(msg + 8, (uint64_t)(uintptr_t)&wait);
    if (payload_len != 0) {
        memcpy(msg + SELKIW_VCHNL_HEADER_BYTES, payload, payload_len);
    }
    // Set before the send, because the answer can arrive from inside vchnl_send; set later, it
    // would be dropped as an answer to no request.
    dev->vchnl_vf_msg.pending = &wait;
    selkiw_status status = dev->vchnl_send(dev, 0, msg, len);
    if (status != SELKIW_SUCCESS) {
        dev->vchnl_vf_msg.pending = nullptr;
        selkiw_debug_print(dev, 0, failed, request, (unsigned)status);
        selkiw_debug_print(dev, 0, "%s Send message failed 0x%0x\n", caller, (unsigned)status);
        return status;
    }
    // The wait returns at once, so an answer that did not arrive during the send shows up below as
    // SELKIW_ERR_TIMEOUT.
    status = selkiw_vchnl_vf_wait(dev);
    dev->vchnl_vf_msg.pending = nullptr;
    if (status != SELKIW_SUCCESS) {
        return status;
    }
    // No answer, or a successful one of the wrong length, is no success.
    if (!wait.answered) {
        return SELKIW_ERR_TIMEOUT;
    }
    const selkiw_status answer = (selkiw_status)(int16_t)wait.op_ret_code;
    // The length counts only for a successful answer. An error status from the PF is passed on as
    // it is, even when the answer had an unexpected length.
    return answer == SELKIW_SUCCESS && !wait.length_ok ? SELKIW_ERR_INVALID_SIZE : answer;
}

// Lays out the range payload as the PF's work items read it: type at payload byte 0, start index
// at 4 and count at 8, which are message bytes 16, 20 and 24. The remaining bytes stay zero.
selkiw_status _vf_range(selkiw_sc_dev* dev, uint32_t op, uint32_t type, uint32_t count, const char* request,
                        const char* caller) {
    uint8_t payload[SELKIW_VCHNL_RANGE_BYTES - SELKIW_VCHNL_HEADER_BYTES] = {};
    _put16(payload, (uint16_t)type);
    _put32(payload + 4, 0);  // the PF places the VF's objects from index 0
    _put32(payload + 8, count);
    return _vf_request(dev, op, SELKIW_VCHNL_RANGE_BYTES, payload, sizeof(payload), nullptr, 0, request,
                       "%s: vchnl_vf_send_add_hmc_objs_req: virt channel send failed 0x%x\n", caller);
}

// MANAGE_HMC_PM_FUNC_TABLE for the VF, posted and awaited on the CCQ.
selkiw_status _pm_func(selkiw_sc_dev* dev, uint32_t vf_id, bool release, selkiw_ccq_cqe_info* info) {
    if (dev->cqp == nullptr || dev->ccq == nullptr || dev->cqp_misc_ops == nullptr) {
        return SELKIW_ERR_NOT_READY;
    }
    // Checked before the id is narrowed to 8 bits below; a larger id would otherwise wrap round
    // and name another VF.
    if (vf_id > SELKIW_MAX_VF_INDEX) {
        return SELKIW_ERR_INVALID_VF_ID;
    }
    // The lock is held from posting to completion, so that no other user of the lock can post a
    // command or take a completion in between.
    selk_acquire_lock(&dev->cqp_lock);
    selkiw_status status = dev->cqp_misc_ops->manage_hmc_pm_func_table(dev->cqp, 0, (uint8_t)vf_id, release, true);
    if (status == SELKIW_SUCCESS) {
        status = dev->cqp_ops->poll_for_cqp_op_done(dev->cqp, SELKIW_OP_MANAGE_HMC_PM_FUNC_TABLE, info);
    }
    selk_release_lock(&dev->cqp_lock);
    return status;
}

// A request without payload whose answer is a little-endian value of `size` bytes (at most 4),
// stored in `value` on success.
selkiw_status _vf_ask(selkiw_sc_dev* dev, uint32_t op, uint16_t size, const char* request, const char* caller,
                      uint32_t* value) {
    // The unused upper bytes stay zero, so a 2-byte answer can be read as 32 bits: 11 00 followed
    // by two zero bytes gives 0x11.
    uint8_t bytes[4] = {};
    const selkiw_status status = _vf_request(dev, op, SELKIW_VCHNL_BARE_BYTES, nullptr, 0, bytes, size, request,
                                             "%s: vchnl_send_get_hmc_fcn_req: virt channel send failed 0x%x\n", caller);
    if (status == SELKIW_SUCCESS && value != nullptr) {
        *value = _get32(bytes);
    }
    return status;
}

}  // namespace

// ---- Mechanics --------------------------------------------------------------------------------------------------
selkiw_status selkiw_vchnl_vf_wait(selkiw_sc_dev*) { return SELKIW_SUCCESS; }

// Runs the work at once on the caller's thread, so the request has been answered and
// msg_in_progress cleared by the time this returns.
void selkiw_vchnl_queue_work(selkiw_sc_dev*, selkiw_vchnl_work_fn work, selkiw_vfdev* vf_dev) { work(vf_dev); }

// Either calls `done` and returns success, or returns a failure without calling it, never both.
// The caller relies on this to know who answers the VF and who frees the record.
selkiw_status selkiw_cqp_hmc_fcn_request(selkiw_sc_dev* dev, selkiw_vfdev* vf_dev, selkiw_vchnl_fcn_done_fn done) {
    selkiw_ccq_cqe_info info = {};
    const selkiw_status status = _pm_func(dev, vf_dev->vf_id, false, &info);
    // info starts zeroed, so its error flag is set only if a completion reported one. Such a
    // completion goes to `done`; a failure without it, such as a queue that is not ready, goes
    // back to the caller.
    if (status != SELKIW_SUCCESS && !info.error) {
        return status;
    }
    done(dev, vf_dev, &info);
    return SELKIW_SUCCESS;
}

// ---- PF ------------------------------------------------------------------------------------------------------------
selkiw_status selkiw_vchnl_recv_pf(selkiw_sc_dev* dev, uint32_t vf_id, const uint8_t* msg, uint16_t len) {
    if (dev == nullptr || len == 0 || msg == nullptr) {
        return SELKIW_ERR_MEMORY;
    }
    if (dev->vchnl_send == nullptr) {
        return SELKIW_ERR_NOT_READY;
    }
    // A message shorter than its header, longer than any request, or whose length is not the
    // one its opcode and its own header give is refused before any of it is used.
    if (len < SELKIW_VCHNL_HEADER_BYTES || len > SELKIW_VCHNL_MAX_MSG_BYTES) {
        selkiw_debug_print(dev, 0, "VF%u channel message of %u bytes refused\n", (unsigned)vf_id, (unsigned)len);
        return SELKIW_ERR_INVALID_SIZE;
    }
    const uint32_t op = _get32(msg);
    const uint16_t expected = _request_length(op);
    // An unknown opcode has an expected length of 0 and passes this check on purpose, so that it
    // is later answered as an invalid opcode and not as a wrong size.
    if (expected != 0 && (len != expected || _get16(msg + 4) != len)) {
        selkiw_debug_print(dev, 0, "VF%u channel message of %u bytes refused\n", (unsigned)vf_id, (unsigned)len);
        _pf_send_error_resp(dev, vf_id, msg, SELKIW_ERR_INVALID_SIZE);
        return SELKIW_SUCCESS;
    }
    // Answered before the table is searched, so a VF can ask for the version before it has a
    // record and even while another of its messages is in progress.
    if (op == SELKIW_VCHNL_OP_GET_VER) {
        _pf_send_get_ver_resp(dev, vf_id, msg);
        return SELKIW_SUCCESS;
    }
    selkiw_vfdev* vf = nullptr;
    int32_t free_slot = -1;
    // One pass finds both the VF's record and the first empty slot. The slot is used only when no
    // record was found, in which case the whole table has been searched.
    for (uint32_t i = 0; i < SELKIW_MAX_VFS; ++i) {
        if (dev->vf_dev[i] == nullptr) {
            if (free_slot < 0) {
                free_slot = (int32_t)i;
            }
        } else if (dev->vf_dev[i]->vf_id == vf_id) {
            vf = dev->vf_dev[i];
            break;
        }
    }
    if (vf == nullptr) {
        if (op == SELKIW_VCHNL_OP_GET_HMC_FCN) {
            return _pf_new_vf(dev, vf_id, msg, free_slot);
        }
        // Without a record, opcodes from ADD_HMC_OBJ_RANGE to GET_PE_STATS are dropped without an
        // answer, and other unknown ones are answered as invalid. The test depends on the numeric
        // order of the opcodes.
        if (op < SELKIW_VCHNL_OP_ADD_HMC_OBJ_RANGE || op > SELKIW_VCHNL_OP_GET_PE_STATS) {
            _pf_invalid_opcode(dev, vf_id, msg, op);
        }
        return SELKIW_SUCCESS;
    }
    // The new message is dropped unanswered. Taking it would overwrite vf->msg, from which the
    // running request still has to be answered.
    if (vf->msg_in_progress != 0) {
        selkiw_debug_print(dev, 0, "VF%u already has a channel message in progress.\n", (unsigned)vf_id);
        return SELKIW_SUCCESS;
    }
    vf->msg_in_progress = 1;
    switch (op) {
    // A repeated request gets the function id already stored in the record; no second command goes
    // to the CQP.
    case SELKIW_VCHNL_OP_GET_HMC_FCN: _pf_send_get_hmc_fcn_resp(dev, vf_id, msg, vf->pmf_index); break;
    case SELKIW_VCHNL_OP_ADD_HMC_OBJ_RANGE:
    case SELKIW_VCHNL_OP_DEL_HMC_OBJ_RANGE:
        // The work item gets only the record, so the request has to be copied into it first. The
        // length check above guarantees that this many bytes are there.
        memcpy(vf->msg, msg, SELKIW_VCHNL_RANGE_BYTES);
        selkiw_vchnl_queue_work(dev,
                                op == SELKIW_VCHNL_OP_ADD_HMC_OBJ_RANGE ? selkiw_vchnl_pf_add_hmc_objs_work
                                                                        : selkiw_vchnl_pf_del_hmc_obj_work,
                                vf);
        return SELKIW_SUCCESS;  // the work item answers and ends the message
    case SELKIW_VCHNL_OP_GET_PE_STATS:
        if (vf->stats_initialized) {
            _pf_send_get_pe_stats_resp(dev, vf_id, msg, vf);
        } else {
            _pf_send_error_resp(dev, vf_id, msg, SELKIW_ERR_NOT_READY);
        }
        break;
    default: _pf_invalid_opcode(dev, vf_id, msg, op); break;
    }
    // Reached only by requests answered in this switch. The object range requests return earlier,
    // because their work items clear the flag themselves.
    vf->msg_in_progress = 0;
    return SELKIW_SUCCESS;
}

// Ends a VF's first GET_HMC_FCN. On either error path the record is freed, so the VF can start
// over with a new GET_HMC_FCN; on success it stays in the table with its function id.
void selkiw_vchnl_pf_hmc_fcn_done(selkiw_sc_dev* dev, selkiw_vfdev* vf_dev, const selkiw_ccq_cqe_info* info) {
    if (info->error) {
        selkiw_debug_print(dev, 0, "CQP Completion Error on Get HMC Function.  Maj = 0x%04x, Minor = 0x%04x\n",
                           (unsigned)info->maj_err_code, (unsigned)info->min_err_code);
        const uint32_t vf_id = vf_dev->vf_id;
        uint8_t msg[SELKIW_VCHNL_BARE_BYTES];
        // The id and the request are copied out first because the answer needs both and is sent
        // after the record is gone. By then the slot is already free for a new request.
        memcpy(msg, vf_dev->msg, sizeof(msg));
        _free_vf(dev, vf_dev);
        _pf_send_error_resp(dev, vf_id, msg, SELKIW_ERR_CQP_COMPL_ERROR);
        return;
    }
    selkiw_debug_print(dev, 0, "CQP Completion Operation Return information = 0x%08x\n", (unsigned)info->op_ret_val);
    // The function id is an HMC function of a VF, or the VF cannot use it.
    if (info->op_ret_val < SELKIW_HMC_FIRST_VF_FN_ID || info->op_ret_val > SELKIW_HMC_MAX_FN_ID) {
        const uint32_t vf_id = vf_dev->vf_id;
        uint8_t msg[SELKIW_VCHNL_BARE_BYTES];
        memcpy(msg, vf_dev->msg, sizeof(msg));
        _free_vf(dev, vf_dev);
        _pf_send_error_resp(dev, vf_id, msg, SELKIW_ERR_INVALID_HMC_FN_ID);
        return;
    }
    vf_dev->pmf_index = (uint16_t)info->op_ret_val;
    // The counters can be bound only now that the function id is known. They are set up before the
    // answer, so a statistics request that follows it finds them ready.
    if (vf_dev->stats_initialized) {
        vf_dev->pestat.ops.init(&vf_dev->pestat, (uint8_t)vf_dev->pmf_index, dev->hw, false);
    }
    _pf_send_get_hmc_fcn_resp(dev, vf_dev->vf_id, vf_dev->msg, vf_dev->pmf_index);
    vf_dev->msg_in_progress = 0;
}

void selkiw_vchnl_pf_add_hmc_objs_work(selkiw_vfdev* vf) {
    selkiw_sc_dev* dev = vf->dev;
    // The VF's HMC is set up on its first add request and not when the function is granted. A
    // failure leaves the flag false, so the next add tries again.
    if (!vf->hmc_initialized) {
        const selkiw_status status = selkiw_pf_init_vfhmc(dev, (uint8_t)vf->pmf_index, nullptr);
        if (status != SELKIW_SUCCESS) {
            _pf_send_status_resp(vf, status);
            vf->msg_in_progress = 0;
            return;
        }
        vf->hmc_initialized = true;
    }
    const uint32_t type = _get16(vf->msg + 16);
    const uint32_t start = _get32(vf->msg + 20);
    const uint32_t count = _get32(vf->msg + 24);
    selkiw_debug_print(dev, 0, "SELKIW_VCHNL_OP_ADD_HMC_OBJ_RANGE.  Add %u type %u objects\n", (unsigned)count,
                       (unsigned)type);
    selkiw_status status = SELKIW_ERR_INVALID_HMC_OBJ_INDEX;
    // The type comes from the VF and indexes hmc_obj below, so it is bounded first; an unknown
    // type is answered with SELKIW_ERR_INVALID_HMC_OBJ_INDEX.
    if (type < SELKIW_HMC_OBJ_TYPES) {
        selkiw_hmc_create_obj_info info = {};
        info.hmc_info = &vf->hmc_info;
        info.rsrc_type = type;
        info.start_idx = start;
        info.count = count;
        info.entry_type = type == SELKIW_HMC_TYPE_PBLE ? SELKIW_SD_TYPE_PAGED : SELKIW_SD_TYPE_DIRECT;
        info.is_pf = false;
        status = dev->hmc_ops->create_hmc_obj(dev, &info);
        if (status == SELKIW_ERR_NO_MEMORY && info.entry_type == SELKIW_SD_TYPE_DIRECT) {
            // No 2 MB page to be had (the host gives DMA blocks far smaller): segments of pages.
            info.entry_type = SELKIW_SD_TYPE_PAGED;
            status = dev->hmc_ops->create_hmc_obj(dev, &info);
        }
        if (status == SELKIW_SUCCESS) {
            // The count replaces the earlier one and is not added to it: after adds of 20 and then
            // 10 objects of a type, cnt is 10. A failed create leaves it as it was.
            vf->hmc_obj[type].cnt = count;
        }
    }
    _pf_send_status_resp(vf, status);
    vf->msg_in_progress = 0;
}

// Deleting before any add has set up the HMC is answered with success, since there is nothing to
// remove.
void selkiw_vchnl_pf_del_hmc_obj_work(selkiw_vfdev* vf) {
    selkiw_sc_dev* dev = vf->dev;
    selkiw_status status = SELKIW_SUCCESS;
    if (vf->hmc_initialized) {
        const uint32_t type = _get16(vf->msg + 16);
        const uint32_t count = _get32(vf->msg + 24);
        selkiw_debug_print(dev, 0, "SELKIW_VCHNL_OP_DEL_HMC_OBJ_RANGE.  Delete %u type %u objects\n", (unsigned)count,
                           (unsigned)type);
        status = SELKIW_ERR_INVALID_HMC_OBJ_INDEX;
        if (type < SELKIW_HMC_OBJ_TYPES) {
            selkiw_hmc_del_obj_info info = {};
            info.hmc_info = &vf->hmc_info;
            info.rsrc_type = type;
            info.start_idx = _get32(vf->msg + 20);
            info.count = count;
            info.is_pf = false;
            status = dev->hmc_ops->del_hmc_obj(dev, &info);
        }
    }
    _pf_send_status_resp(vf, status);
    vf->msg_in_progress = 0;
}

// Finds a record by its HMC function id, not by vf_id, so a VF can be found by its id only once
// the completion has stored pmf_index. A null device gives null.
selkiw_vfdev* selkiw_find_vf_dev(selkiw_sc_dev* dev, uint8_t hmc_fn_id) {
    for (uint32_t i = 0; dev != nullptr && i < SELKIW_MAX_VFS; ++i) {
        if (dev->vf_dev[i] != nullptr && dev->vf_dev[i]->pmf_index == hmc_fn_id) {
            return dev->vf_dev[i];
        }
    }
    return nullptr;
}

// The result points into the VF's record and is valid only until that record is freed.
selkiw_hmc_info* selkiw_find_vf_hmc_info(selkiw_sc_dev* dev, uint8_t hmc_fn_id) {
    selkiw_vfdev* vf = selkiw_find_vf_dev(dev, hmc_fn_id);
    return vf != nullptr ? &vf->hmc_info : nullptr;
}

// Empties the whole table at teardown. For each VF the segments go first, then the HMC function is
// given back, then the record is freed. _free_vf calls the segment release again, so that call
// must bear being repeated.
void selkiw_vchnl_release_vfs(selkiw_sc_dev* dev) {
    for (uint32_t i = 0; dev != nullptr && i < SELKIW_MAX_VFS; ++i) {
        selkiw_vfdev* vf = dev->vf_dev[i];
        if (vf == nullptr) {
            continue;
        }
        // The VF's segments are cleared while its HMC function is still its own.
        selkiw_vf_hmc_release(dev, vf);
        // pmf_index stays 0 from the zeroed record until a function has been granted, so 0 means
        // there is none to give back.
        if (vf->pmf_index != 0) {
            selkiw_ccq_cqe_info info = {};
            const selkiw_status status = _pm_func(dev, vf->vf_id, true, &info);
            // A failed release is only logged; the record is freed all the same, so the teardown
            // goes on with the next VF.
            if (status != SELKIW_SUCCESS) {
                selkiw_debug_print(dev, 0, "VF%u HMC function not given back 0x%x\n", (unsigned)vf->vf_id,
                                   (unsigned)status);
            }
        }
        _free_vf(dev, vf);
    }
}

// The VF's record must already be in the table with its pmf_index set, because the counts are
// stored through a lookup by that id.
selkiw_status selkiw_pf_init_vfhmc(selkiw_sc_dev* dev, uint8_t vf_hmc_fn_id, const uint32_t* counts) {
    if (vf_hmc_fn_id < SELKIW_HMC_FIRST_VF_FN_ID || vf_hmc_fn_id > SELKIW_HMC_MAX_FN_ID) {
        selkiw_debug_print(dev, 0, "selkiw_pf_init_vfhmc: invalid vf_hmc_fn_id  0x%x\n", (unsigned)vf_hmc_fn_id);
        return SELKIW_ERR_INVALID_HMC_FN_ID;
    }
    const selkiw_status status = dev->hmc_ops->init_iw_hmc(dev, vf_hmc_fn_id);
    if (status != SELKIW_SUCCESS) {
        return status;
    }
    selkiw_hmc_info* info = selkiw_find_vf_hmc_info(dev, vf_hmc_fn_id);
    if (info == nullptr) {
        return SELKIW_ERR_BAD_PTR;
    }
    for (uint32_t i = 0; i < SELKIW_HMC_OBJ_TYPES; ++i) {
        // Without a list of counts each object type gets its maximum, which is what the first add
        // request uses. A given list must have SELKIW_HMC_OBJ_TYPES entries.
        info->hmc_obj[i].cnt = counts != nullptr ? counts[i] : info->hmc_obj[i].max_cnt;
    }
    return SELKIW_SUCCESS;
}

// ---- VF ------------------------------------------------------------------------------------------------------------
selkiw_status selkiw_vchnl_recv_vf(selkiw_sc_dev* dev, uint32_t, const uint8_t* msg, uint16_t len) {
    // Malformed messages are dropped with success and leave the request pending, so a proper
    // answer can still complete it.
    if (dev == nullptr || msg == nullptr || len < SELKIW_VCHNL_HEADER_BYTES || len > SELKIW_VCHNL_MAX_MSG_BYTES) {
        return SELKIW_SUCCESS;
    }
    // The answer names the request awaiting it: any other op_ctx is not this VF's and is dropped.
    selkiw_vchnl_wait* wait = dev->vchnl_vf_msg.pending;
    if (wait == nullptr || _get64(msg) != (uint64_t)(uintptr_t)wait) {
        selkiw_debug_print(dev, 0, "%s: answer to no request dropped\n", "selkiw_vchnl_recv_vf");
        return SELKIW_SUCCESS;
    }
    // The status is taken before the length is judged: an answer of the wrong length still ends
    // the wait, and length_ok stays false to mark it.
    wait->op_ret_code = _get16(msg + 10);
    wait->answered = true;
    // A version request expects 4 + 16 = 20 bytes and a function id request 2 + 16 = 18. A bare
    // answer has 17, the header and one byte.
    const uint16_t expected = (uint16_t)(wait->resp_len + SELKIW_VCHNL_HEADER_BYTES);
    // An answer without payload carries a single zero byte; an error answer is one whatever
    // was asked.
    const bool bare = (wait->resp_len == 0 || wait->op_ret_code != 0) && len == SELKIW_VCHNL_BARE_BYTES;
    if (len == expected || bare) {
        // A bare answer skips the copy and leaves the caller's buffer untouched, because its one
        // byte is not data.
        if (len == expected && wait->resp != nullptr && wait->resp_len != 0) {
            memcpy(wait->resp, msg + SELKIW_VCHNL_HEADER_BYTES, wait->resp_len);
        }
        wait->length_ok = true;
        selkiw_debug_print(dev, 0, "%s: Got response, data size %u\n", "selkiw_vchnl_recv_vf", (unsigned)len);
    } else {
        selkiw_debug_print(dev, 0, "%s: error length on response, Got %u, expected %u\n", "selkiw_vchnl_recv_vf",
                           (unsigned)len, (unsigned)expected);
    }
    // From here on a duplicate of the same answer matches no pending request and is dropped.
    dev->vchnl_vf_msg.pending = nullptr;
    return SELKIW_SUCCESS;
}

selkiw_status selkiw_vchnl_vf_get_ver(selkiw_sc_dev* dev, uint32_t* version) {
    return _vf_ask(dev, SELKIW_VCHNL_OP_GET_VER, 4, "vchnl_vf_send_get_ver_req", "selkiw_vchnl_vf_get_ver", version);
}

// Goes through a 32-bit local because _vf_ask stores four bytes; the caller's 16-bit variable is
// written only on success and may be null.
selkiw_status selkiw_vchnl_vf_get_hmc_fcn(selkiw_sc_dev* dev, uint16_t* hmc_fcn) {
    uint32_t value = 0;
    const selkiw_status status = _vf_ask(dev, SELKIW_VCHNL_OP_GET_HMC_FCN, 2, "vchnl_vf_send_get_hmc_fcn_req",
                                         "selkiw_vchnl_vf_get_hmc_fcn", &value);
    if (status == SELKIW_SUCCESS && hmc_fcn != nullptr) {
        *hmc_fcn = (uint16_t)value;
    }
    return status;
}

// The unnamed argument is ignored, as _vf_range always sends start index 0. The delete call below
// does the same.
selkiw_status selkiw_vchnl_vf_add_hmc_objs(selkiw_sc_dev* dev, uint32_t type, uint32_t, uint32_t count) {
    return _vf_range(dev, SELKIW_VCHNL_OP_ADD_HMC_OBJ_RANGE, type, count, "vchnl_vf_send_add_hmc_objs_req",
                     "selkiw_vchnl_vf_add_hmc_objs");
}

selkiw_status selkiw_vchnl_vf_del_hmc_obj(selkiw_sc_dev* dev, uint32_t type, uint32_t, uint32_t count) {
    return _vf_range(dev, SELKIW_VCHNL_OP_DEL_HMC_OBJ_RANGE, type, count, "vchnl_vf_send_del_hmc_objs_req",
                     "selkiw_vchnl_vf_del_hmc_obj");
}

// The record crosses the channel as raw bytes and not field by field, so both sides must use the
// same structure layout and byte order. SELKIW_VCHNL_STATS_BYTES has to equal the header plus the
// size of the record.
selkiw_status selkiw_vchnl_vf_get_pe_stats(selkiw_sc_dev* dev, selkiw_stats_record* stats) {
    uint8_t payload[sizeof(selkiw_stats_record)] = {};
    uint8_t value[sizeof(selkiw_stats_record)] = {};
    const selkiw_status status = _vf_request(dev, SELKIW_VCHNL_OP_GET_PE_STATS, SELKIW_VCHNL_STATS_BYTES, payload,
                                             sizeof(payload), value, sizeof(value), "vchnl_vf_send_get_pe_stats_req",
                                             "%s: vchnl_vf_send_get_pe_stats_req: virt channel send failed 0x%x\n",
                                             "selkiw_vchnl_vf_get_pe_stats");
    // The answer lands in a local buffer first, so the caller's record is left unchanged when the
    // request fails.
    if (status == SELKIW_SUCCESS && stats != nullptr) {
        memcpy(stats, value, sizeof(*stats));
    }
    return status;
}
