// Arbitrary argument vectors against a small option table of every kind of row. The input
// is split into arguments at zero bytes. The parser must never crash, and its answers must
// stay consistent: rows hold 0, 1 or the status of the failure; the error record names
// rows of the table and a token of bounded length.
#include <cstdint>
#include <cstring>
#include <vector>

#include "pim.h"

namespace {

constexpr uint32_t ROW_COUNT = 9;

struct Table {
    PIM_COMMAND_PARSE_OPTION keywords[3] = {
        {"one", PIM_OPTION_SWITCH, 0, 0, 0, 0, nullptr, nullptr},
        {"two", PIM_OPTION_SWITCH, 0, 0, 0, 0, nullptr, nullptr},
        {"END", PIM_OPTION_END, 0, 0, 0, 0, nullptr, nullptr},
    };
    PIM_COMMAND_PARSE_OPTION values[4] = {
        {"d", PIM_OPTION_LIST_DECIMAL, 0, 1, 50, 0, nullptr, nullptr},
        {"h", PIM_OPTION_LIST_HEX, 0, 0, 0, 0, nullptr, nullptr},
        {"s", PIM_OPTION_LIST_STRING, 0, 0, 0, 0, nullptr, nullptr},
        {"END", PIM_OPTION_END, 0, 0, 0, 0, nullptr, nullptr},
    };
    PIM_COMMAND_PARSE_OPTION rows[ROW_COUNT + 1] = {
        {"a", PIM_OPTION_SWITCH, 0, 0, 0, 0x1, nullptr, nullptr},
        {"b", PIM_OPTION_SWITCH, 0, 0, 0, 0x1, nullptr, nullptr},
        {"c", PIM_OPTION_STRING, 0, 0, 0, 0, nullptr, nullptr},
        {"o", PIM_OPTION_OPTIONAL_STRING, 0, 0, 0, 0, nullptr, nullptr},
        {"n", PIM_OPTION_NUMBER, 0, 2, 100, 0, nullptr, nullptr},
        {"x", PIM_OPTION_HEX, 0, 0, 0, 0, nullptr, nullptr},
        {"p", PIM_OPTION_PREFIXED_HEX, 0, 0, 0, 0, nullptr, nullptr},
        {"k", PIM_OPTION_KEYWORD_LIST, 0, 0, 1, 0, keywords, nullptr},
        {"v", PIM_OPTION_VALUE_LIST, 0, 0, 3, 0, values, nullptr},
        {"END", PIM_OPTION_END, 0, 0, 0, 0, nullptr, nullptr},
    };
};

bool IsAllowedRowStatus(int32_t status, KOR_STATUS result) {
    return status == 0 || status == 1 || (result != KOR_SUCCESS && (KOR_STATUS)status == result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::vector<char>> storage(1, std::vector<char>{'p', 'r', 'o', 'g', '\0'});
    std::vector<char> current;
    for (size_t i = 0; i < size; i++) {
        if (data[i] == 0) {
            current.push_back('\0');
            storage.push_back(current);
            current.clear();
        } else {
            current.push_back((char)data[i]);
        }
    }
    current.push_back('\0');
    storage.push_back(current);
    std::vector<char*> argv;
    for (auto& argument : storage) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    Table table;
    KOR_STATUS status = PimParseCommandLine((int)storage.size(), argv.data(), table.rows);
    uint32_t first = 0, second = 0;
    const char* token = nullptr;
    PimGetCommandLineParseError(&first, &second, &token);

    for (const PIM_COMMAND_PARSE_OPTION& row : table.rows) {
        if (!IsAllowedRowStatus(row.Status, status)) {
            __builtin_trap();
        }
    }
    if (status == KOR_SUCCESS) {
        if (first != PIM_PARSE_NO_INDEX || token != nullptr) {
            __builtin_trap();
        }
        // A given string row points at a zero-terminated token of bounded length.
        for (uint32_t r : {2u, 3u}) {
            const char* value = reinterpret_cast<const char*>(static_cast<uintptr_t>(table.rows[r].Value));
            if (table.rows[r].Status == 1 && value != nullptr && strlen(value) > PIM_MAX_TOKEN_LENGTH) {
                __builtin_trap();
            }
        }
    } else {
        if ((first != PIM_PARSE_NO_INDEX && first >= ROW_COUNT) ||
            (second != PIM_PARSE_NO_INDEX && second >= ROW_COUNT)) {
            __builtin_trap();
        }
        if (token != nullptr && strlen(token) > PIM_MAX_TOKEN_LENGTH) {
            __builtin_trap();
        }
    }
    return 0;
}
