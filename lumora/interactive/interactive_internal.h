// What the files of the interactive mode share and nobody outside it needs.
#pragma once

#include "messages/vem_messages.h"
#include "core/vem_exit_code.h"
#include "devices/vem_device.h"
#include "log/vem_log.h"

// Failure line of a front-end step: "file:function:line: message [0xSTATUS]".
#define LUMORA_INTERACTIVE_TRACE(message, status) \
    VemDebugTrace("%s:%s:%d: %s [0x%X]\n", __FILE_NAME__, __func__, __LINE__, (message), (unsigned)(status))

// Longest line read at a prompt, terminator excluded.
constexpr unsigned LUMORA_SELECTION_LINE_LENGTH = 1023;

// Column widths of the table view.
constexpr unsigned LUMORA_DESCRIPTION_WIDTH = 34;
constexpr unsigned LUMORA_STATUS_WIDTH = 14;
// Size of each version text of a table row.
constexpr unsigned LUMORA_VERSION_TEXT_SIZE = 12;

// Cuts the next piece of at most `width` characters off *text into piece (width + 1 bytes):
// a longer text breaks at its last blank at or before the width (the blank is dropped), or
// at the width. *text moves past the piece; false when nothing was left.
bool _LumoraNextPiece(const char** text, unsigned width, char* piece);
