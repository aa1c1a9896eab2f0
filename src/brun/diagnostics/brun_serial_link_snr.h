// The signal-to-noise estimate of a 10-gigabit serial link (SFI, XFI, or a link whose MAC says
// it runs serially): the receiver's analog blocks measure the noise for four seconds, and the
// ratio of the squared signal amplitude to that noise is given in dB. The logarithm is computed
// here, without the math library.
#pragma once

#include <cstdint>

#include "brun.h"

// 0 with the ratio in *db; 0xC86A2008 when the link is down or not serial; 0xC86A2006 when the
// signal amplitude or the noise word reads 0; the status of a failed link-register read.
KOR_STATUS IeeeGetSerialLinkSnr(BRUN_ADAPTER_NODE* node, double* db);

// The integral of 1/t from 1 to x by the midpoint rule (-1e37 for x <= 0).
double IeeeLogIntegral(double x);
// The natural and decimal logarithms built on it (-1e308 for x <= 0).
double IeeeNaturalLog(double x);
double IeeeDecimalLog(double x);

// The analog registers of the measurement (block, register), as the estimate uses them.
constexpr uint32_t IEEE_SNR_BLOCK = 1;
constexpr uint32_t IEEE_SNR_REG_CONTROL = 0x42;
constexpr uint8_t IEEE_SNR_CONTROL_MEASURE = 0xA9;
constexpr uint32_t IEEE_SNR_REG_NOISE_LOW = 0x5E;
constexpr uint32_t IEEE_SNR_REG_NOISE_HIGH = 0x5F;
constexpr uint32_t IEEE_SNR_REG_SIGNAL = 0x86;
