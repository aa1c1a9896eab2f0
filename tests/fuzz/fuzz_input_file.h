// The input of a fuzz target as a file, for readers that take a path: one private file per
// fuzzing process, rewritten for every input and removed at exit.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace fuzzinput {

// The private file's path; `name` becomes part of the file name.
inline const char* InputPath(const char* name) {
    static char path[256];
    if (path[0] == '\0') {
        const char* folder = getenv("TMPDIR") != nullptr ? getenv("TMPDIR") : "/tmp";
        snprintf(path, sizeof(path), "%s/%s_fuzz_XXXXXX", folder, name);
        int descriptor = mkstemp(path);
        if (descriptor < 0) {
            abort();
        }
        close(descriptor);
        atexit([] { unlink(path); });
    }
    return path;
}

// Writes the input to the private file and returns its path.
inline const char* WriteInput(const char* name, const uint8_t* data, size_t size) {
    const char* path = InputPath(name);
    FILE* file = fopen(path, "wb");
    if (file == nullptr || fwrite(data, 1, size, file) != size || fclose(file) != 0) {
        abort();
    }
    return path;
}

// A private working directory holding a small file of each given name, removed at exit; the
// path ends in '/', or is empty when the directory cannot be made. Made once per process.
template <size_t N>
inline const std::string& WorkDir(const char* name, const char* const (&images)[N]) {
    static std::string made;
    static const char* const* files = images;
    if (made.empty()) {
        std::string pattern = std::string("/tmp/") + name + "-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            return made;
        }
        made = pattern + "/";
        for (size_t i = 0; i < N; i++) {
            FILE* file = fopen((made + images[i]).c_str(), "wb");
            if (file != nullptr) {
                fputs("image", file);
                fclose(file);
            }
        }
        atexit([] {
            for (size_t i = 0; i < N; i++) {
                unlink((made + files[i]).c_str());
            }
            rmdir(made.c_str());
        });
    }
    return made;
}

}  // namespace fuzzinput
