// A fuzz input as an argument vector: the program name, then the input split into arguments
// at zero bytes (a last argument without its zero byte counts when it is not empty), then the
// terminating null pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fuzzinput {

class ArgumentVector {
public:
    ArgumentVector(const char* program, const uint8_t* data, size_t size) {
        storage_.emplace_back(program, program + strlen(program) + 1);
        std::vector<char> current;
        for (size_t i = 0; i < size; i++) {
            current.push_back((char)data[i]);
            if (data[i] == 0) {
                storage_.push_back(current);
                current.clear();
            }
        }
        if (!current.empty()) {
            current.push_back('\0');
            storage_.push_back(current);
        }
        for (auto& argument : storage_) {
            argv_.push_back(argument.data());
        }
        argv_.push_back(nullptr);
    }

    int Count() const { return (int)storage_.size(); }
    char** Arguments() { return argv_.data(); }

private:
    std::vector<std::vector<char>> storage_;
    std::vector<char*> argv_;
};

}  // namespace fuzzinput
