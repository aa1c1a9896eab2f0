// The mailbox between a gigabit physical function and its virtual functions: the table's
// defaults, the generic and posted layers, and both register-level ends.
#pragma once

#include <cstdint>

#include "gemlo_type.h"

void gemlo_init_mbx_ops_generic(gemlo_hw* hw);
int32_t gemlo_null_mbx_transact(gemlo_hw* hw, uint32_t* msg, uint16_t size, uint16_t id);
int32_t gemlo_null_mbx_check_for_flag(gemlo_hw* hw, uint16_t id);

int32_t gemlo_read_mbx(gemlo_hw* hw, uint32_t* msg, uint16_t size, uint16_t id);
int32_t gemlo_write_mbx(gemlo_hw* hw, uint32_t* msg, uint16_t size, uint16_t id);
int32_t gemlo_check_for_msg(gemlo_hw* hw, uint16_t id);
int32_t gemlo_check_for_ack(gemlo_hw* hw, uint16_t id);
int32_t gemlo_check_for_rst(gemlo_hw* hw, uint16_t id);
int32_t gemlo_poll_for_msg(gemlo_hw* hw, uint16_t id);
int32_t gemlo_poll_for_ack(gemlo_hw* hw, uint16_t id);
int32_t gemlo_read_posted_mbx(gemlo_hw* hw, uint32_t* msg, uint16_t size, uint16_t id);
int32_t gemlo_write_posted_mbx(gemlo_hw* hw, uint32_t* msg, uint16_t size, uint16_t id);

int32_t gemlo_read_mbx_vf(gemlo_hw* hw, uint32_t* msg, uint16_t size, uint16_t id);
int32_t gemlo_write_mbx_vf(gemlo_hw* hw, uint32_t* msg, uint16_t size, uint16_t id);
int32_t gemlo_check_for_msg_vf(gemlo_hw* hw, uint16_t id);
int32_t gemlo_check_for_ack_vf(gemlo_hw* hw, uint16_t id);
int32_t gemlo_check_for_rst_vf(gemlo_hw* hw, uint16_t id);
int32_t gemlo_read_mbx_pf(gemlo_hw* hw, uint32_t* msg, uint16_t size, uint16_t id);
int32_t gemlo_write_mbx_pf(gemlo_hw* hw, uint32_t* msg, uint16_t size, uint16_t id);
int32_t gemlo_check_for_msg_pf(gemlo_hw* hw, uint16_t id);
int32_t gemlo_check_for_ack_pf(gemlo_hw* hw, uint16_t id);
int32_t gemlo_check_for_rst_pf(gemlo_hw* hw, uint16_t id);
int32_t gemlo_init_mbx_params_vf(gemlo_hw* hw);
int32_t gemlo_init_mbx_params_pf(gemlo_hw* hw);
