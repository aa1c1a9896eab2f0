// Sorted and filtered directory listings, and creating, changing and naming the working
// directory.
//
// Filters: 0 every entry whose name passes the patterns; 1 directories that pass; 2
// non-directories that pass; 3, 4, 5 non-directories that pass plus the directory "..",
// ".", or both. Orders: 0 directories first, 1 non-directories first, 2 and 3 the same
// with ".." after everything else, 4 by name only; names compare without regard to case.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "kor_os.h"
#include "pim.h"

namespace {

// Mode of new directories, narrowed by the process's umask: owner full access, others
// read and search.
constexpr mode_t PIM_DIRECTORY_MODE = 0755;
constexpr size_t PIM_CURRENT_DIRECTORY_SIZE = 1026;
constexpr size_t PIM_CURRENT_DIRECTORY_READ = 1024;  // at most 1,023 characters

typedef bool (*PIM_DIRECTORY_FILTER)(const PimDir* entry, const char* const* patterns);
typedef int (*PIM_DIRECTORY_COMPARATOR)(const void* first, const void* second);

char _pimCurrentDirectory[PIM_CURRENT_DIRECTORY_SIZE];

}  // namespace

static bool _PimMatchAnyPattern(const char* const* patterns, const PimDir* entry) {
    if (patterns == NULL || patterns[0] == NULL) {
        return true;
    }
    for (; *patterns != NULL; patterns++) {
        if (PimMatchFileName(entry->EntryName, *patterns)) {
            return true;
        }
    }
    return false;
}

static bool _PimIsDirectoryNamed(const PimDir* entry, const char* name) {
    return entry->EntryType == PIM_ENTRY_DIRECTORY && strcmp(entry->EntryName, name) == 0;
}

static bool _PimIsPassingFile(const PimDir* entry, const char* const* patterns) {
    return entry->EntryType != PIM_ENTRY_DIRECTORY && _PimMatchAnyPattern(patterns, entry);
}

static bool _PimFilterAll(const PimDir* entry, const char* const* patterns) {
    return _PimMatchAnyPattern(patterns, entry);
}

static bool _PimFilterDirectories(const PimDir* entry, const char* const* patterns) {
    return entry->EntryType == PIM_ENTRY_DIRECTORY && _PimMatchAnyPattern(patterns, entry);
}

static bool _PimFilterFilesAndParent(const PimDir* entry, const char* const* patterns) {
    return _PimIsPassingFile(entry, patterns) || _PimIsDirectoryNamed(entry, "..");
}

static bool _PimFilterFilesAndSelf(const PimDir* entry, const char* const* patterns) {
    return _PimIsPassingFile(entry, patterns) || _PimIsDirectoryNamed(entry, ".");
}

static bool _PimFilterFilesSelfAndParent(const PimDir* entry, const char* const* patterns) {
    return _PimIsPassingFile(entry, patterns) || _PimIsDirectoryNamed(entry, ".") || _PimIsDirectoryNamed(entry, "..");
}

static const PIM_DIRECTORY_FILTER PIM_DIRECTORY_FILTERS[] = {
    _PimFilterAll,          _PimFilterDirectories,        _PimIsPassingFile, _PimFilterFilesAndParent,
    _PimFilterFilesAndSelf, _PimFilterFilesSelfAndParent,
};

// Comparator building blocks over PIM_DIRECTORY_ENTRY records.
static int _PimCompareParentLast(const PIM_DIRECTORY_ENTRY* a, const PIM_DIRECTORY_ENTRY* b) {
    bool aParent = strcmp(a->EntryName, "..") == 0;
    bool bParent = strcmp(b->EntryName, "..") == 0;
    return (int)aParent - (int)bParent;
}

static int _PimCompareKind(const PIM_DIRECTORY_ENTRY* a, const PIM_DIRECTORY_ENTRY* b, bool directoriesFirst) {
    bool aDirectory = a->EntryType == PIM_ENTRY_DIRECTORY;
    bool bDirectory = b->EntryType == PIM_ENTRY_DIRECTORY;
    if (aDirectory == bDirectory) {
        return 0;
    }
    return (aDirectory == directoriesFirst) ? -1 : 1;
}

static int _PimCompareEntries(const void* first, const void* second, bool parentLast, bool byKind,
                              bool directoriesFirst) {
    const PIM_DIRECTORY_ENTRY* a = (const PIM_DIRECTORY_ENTRY*)first;
    const PIM_DIRECTORY_ENTRY* b = (const PIM_DIRECTORY_ENTRY*)second;
    int result = parentLast ? _PimCompareParentLast(a, b) : 0;
    if (result == 0 && byKind) {
        result = _PimCompareKind(a, b, directoriesFirst);
    }
    if (result == 0) {
        result = PimCompareStringsNoCase(a->EntryName, b->EntryName);
    }
    return result;
}

static int _PimOrderDirectoriesFirst(const void* a, const void* b) {
    return _PimCompareEntries(a, b, false, true, true);
}
static int _PimOrderFilesFirst(const void* a, const void* b) { return _PimCompareEntries(a, b, false, true, false); }
static int _PimOrderParentLastDirectoriesFirst(const void* a, const void* b) {
    return _PimCompareEntries(a, b, true, true, true);
}
static int _PimOrderParentLastFilesFirst(const void* a, const void* b) {
    return _PimCompareEntries(a, b, true, true, false);
}
static int _PimOrderByName(const void* a, const void* b) { return _PimCompareEntries(a, b, false, false, false); }

static const PIM_DIRECTORY_COMPARATOR PIM_DIRECTORY_ORDERS[] = {
    _PimOrderDirectoriesFirst,     _PimOrderFilesFirst, _PimOrderParentLastDirectoriesFirst,
    _PimOrderParentLastFilesFirst, _PimOrderByName,
};

static void _PimFreeEntries(PIM_DIRECTORY_ENTRY* list, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) {
        KOR_FREE(list[i].EntryName);
    }
    KOR_FREE(list);
}

static uint32_t _PimBuildDirectoryList(const char* path, PIM_DIRECTORY_ENTRY** list, PIM_DIRECTORY_FILTER filter,
                                       PIM_DIRECTORY_COMPARATOR comparator, const char* const* patterns) {
    if (filter == NULL || path == NULL || list == NULL || comparator == NULL) {
        return 0;
    }
    PimDir* directory = PimOpenDirectory(path);
    if (directory == NULL) {
        return 0;
    }
    uint32_t count = 0;
    while (PimReadDirectory(directory) != NULL) {
        count += filter(directory, patterns) ? 1 : 0;
    }
    if (count == 0) {
        PimCloseDirectory(directory);
        return 0;
    }
    PimRewindDirectory(directory);
    PIM_DIRECTORY_ENTRY* entries = (PIM_DIRECTORY_ENTRY*)KOR_ALLOCATE((size_t)count * sizeof(PIM_DIRECTORY_ENTRY));
    if (entries == NULL) {
        PimCloseDirectory(directory);
        return 0;
    }
    // The directory may have changed since the count: stop at whichever ends first.
    uint32_t stored = 0;
    while (stored < count && PimReadDirectory(directory) != NULL) {
        if (!filter(directory, patterns)) {
            continue;
        }
        size_t length = strlen(directory->EntryName);
        char* name = (char*)KOR_ALLOCATE(length + 1);
        if (name == NULL) {
            _PimFreeEntries(entries, stored);
            PimCloseDirectory(directory);
            return 0;
        }
        memcpy(name, directory->EntryName, length + 1);
        entries[stored].EntryName = name;
        entries[stored].EntryType = directory->EntryType;
        stored++;
    }
    PimCloseDirectory(directory);
    if (stored == 0) {
        KOR_FREE(entries);
        return 0;
    }
    qsort(entries, stored, sizeof(PIM_DIRECTORY_ENTRY), comparator);
    *list = entries;
    return stored;
}

uint32_t PimGetDirectoryList(const char* path, PIM_DIRECTORY_ENTRY** list, uint32_t filter, uint32_t order,
                             const char* const* patterns) {
    // Filters above 5 and orders above 4 have no function: the listing is empty.
    constexpr uint32_t filters = sizeof(PIM_DIRECTORY_FILTERS) / sizeof(PIM_DIRECTORY_FILTERS[0]);
    constexpr uint32_t orders = sizeof(PIM_DIRECTORY_ORDERS) / sizeof(PIM_DIRECTORY_ORDERS[0]);
    PIM_DIRECTORY_FILTER filterFunction = filter < filters ? PIM_DIRECTORY_FILTERS[filter] : NULL;
    PIM_DIRECTORY_COMPARATOR comparator = order < orders ? PIM_DIRECTORY_ORDERS[order] : NULL;
    return _PimBuildDirectoryList(path, list, filterFunction, comparator, patterns);
}

void PimFreeDirectoryList(PIM_DIRECTORY_ENTRY* list, uint32_t count) {
    if (list == NULL) {
        return;
    }
    _PimFreeEntries(list, count);
}

bool PimCreateDirectory(const char* path) {
    if (path == NULL) {
        return true;
    }
    return mkdir(path, PIM_DIRECTORY_MODE) != 0;
}

bool PimChangeDirectory(char* path) {
    if (path == NULL) {
        return true;
    }
    size_t length = strlen(path);
    if (length > 0 && path[length - 1] == '\\') {
        path[length - 1] = '\0';
    }
    return chdir(path) != 0;
}

const char* PimGetCurrentDirectory() {
    memset(_pimCurrentDirectory, 0, sizeof _pimCurrentDirectory);
    if (getcwd(_pimCurrentDirectory, PIM_CURRENT_DIRECTORY_READ) == NULL) {
        _pimCurrentDirectory[0] = '\0';
    }
    PimBackslashToSlash(_pimCurrentDirectory);
    size_t length = strlen(_pimCurrentDirectory);
    if (length == 0 || _pimCurrentDirectory[length - 1] != '/') {
        _pimCurrentDirectory[length] = '/';
        _pimCurrentDirectory[length + 1] = '\0';
    }
    return _pimCurrentDirectory;
}
