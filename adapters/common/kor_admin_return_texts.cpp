// The firmware's admin-command return codes and their texts.
#include "kor_admin_return_texts.h"

namespace {

constexpr const char* kKorAdminReturnTexts[] = {
    "Success",
    "Operation not permitted",
    "No such element",
    "Bad opcode",
    "Operation Interrupted",
    "I/O error",
    "No such resource",
    "Arg too long",
    "Try again",
    "Out of memory",
    "Permission Denied",
    "Bad Address",
    "Device or resource busy",
    "object already exists",
    "Invalid argument",
    "Not a typewriter",
    "No space left or allocation failure",
    "Function not implemented",
    "Parameter out of range",
    "Cmd flushed due to prev cmd error",
    "Descriptor contains a bad pointer",
    "Op not allowed in current dev mode",
    "File too big",
    "SB-QRHB completion unsuccessful",
    "Missing security manifest",
    "Bad RSA signature",
    "SVN number prohibits this package",
    "Manifest hash mismatch",
    "Buffer hash mismatches manifest",
    "BMC Update in progress",
};

}  // namespace

const char* KorAdminReturnCodeText(uint32_t code, const char* unknown) {
    return code < sizeof(kKorAdminReturnTexts) / sizeof(kKorAdminReturnTexts[0]) ? kKorAdminReturnTexts[code] : unknown;
}
