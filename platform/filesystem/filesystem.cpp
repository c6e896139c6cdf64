/*
 * Carries out the engine's file operations with POSIX calls and std::filesystem, adjusting a few
 * results along the way: a directory opened as a stream is refused, a directory search reports "."
 * and ".." itself, and temporary files get unique names made with O_CREAT|O_EXCL. Under
 * Emscripten, each successful change to the tree (a directory made or removed, a file copied or
 * removed) is followed by SaveChangedFiles, which starts a background copy to IndexedDB. A state
 * object kept in Module ties successive calls together so that copies never overlap. A directory
 * search is a heap object from BeginDirectorySearch that must be handed to EndDirectorySearch,
 * which closes the directory unless the search already reached its end.
 */
#include "platform/filesystem/filesystem.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// FS.syncfs(false) copies the changes of every IndexedDB folder the page mounted out to the
// browser's storage; one copy runs at a time, and calls meanwhile ask for one more after it.
// clang-format off
EM_JS(void, vemtrax_save_changed_files, (), {
    var state = Module['vemtraxSaving'] || (Module['vemtraxSaving'] = {running: false, again: false});
    function run() {
        state.running = true;
        FS.syncfs(false, function(error) {
            if (error) err('Saving files to IndexedDB failed: ' + error);
            state.running = false;
            // A request made while this copy ran is served now, so changes written during the copy
            // are saved too.
            if (state.again) {
                state.again = false;
                run();
            }
        });
    }
    if (state.running) {
        // Several calls during one run set the same flag, so together they add a single copy, not
        // one each.
        state.again = true;
    } else {
        run();
    }
});
// clang-format on
#endif

namespace vemtrax::platform {

std::string TempDirectoryPath() {
    const char* env = std::getenv("TMPDIR");
    std::string dir = (env != nullptr && env[0] != '\0') ? env : "/tmp";
    // dir is never empty here, so back() has a character to read; "/var/tmp" becomes "/var/tmp/".
    if (dir.back() != '/') dir.push_back('/');
    return dir;
}

std::string SystemDirectoryPath() {
    return "/usr/lib";
}

std::string OsDirectoryPath() {
    return "/usr";
}

std::string WorkingDirectoryPath() {
    std::vector<char> buffer(256);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
        // Buffers grow 256, 512, ... bytes. After a 2 MiB buffer still fails with ERANGE, this
        // check sees more than 1 MiB and gives up with an empty string, as it does on any other
        // error.
        if (errno != ERANGE || buffer.size() > (1u << 20)) return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

bool SetWorkingDirectory(const char* path) {
    return chdir(path) == 0;
}

int PathKind(const char* path) {
    struct stat st {};
    // stat follows symbolic links, so a link reports the kind of its target, and a dangling link
    // reports nothing.
    if (stat(path, &st) != 0) return 0;
    return S_ISDIR(st.st_mode) ? 2 : 1;
}

std::FILE* OpenFileStream(const char* path, const char* mode) {
    std::FILE* stream = std::fopen(path, mode);
    if (stream == nullptr) return nullptr;
    struct stat st {};
    // On POSIX, fopen can open a directory for reading; fstat on the opened stream catches that,
    // and the stream is closed before returning null.
    if (fstat(fileno(stream), &st) != 0 || S_ISDIR(st.st_mode)) {
        std::fclose(stream);
        return nullptr;
    }
    return stream;
}

std::FILE* CreateUniqueTempStream(const std::string& dir, const char* prefix,
                                  std::string& pathOut) {
    static const char kSuffix[] = ".tmp";
    std::string name = dir + prefix + "XXXXXX" + kSuffix;
    // mkstemps rewrites the six X characters in place, so it needs a writable, NUL-terminated
    // copy; the suffix length (4, for ".tmp") tells it which trailing characters to keep.
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    // mkstemps opens with O_CREAT|O_EXCL and retries on a clash.
    int fd = mkstemps(buffer.data(), static_cast<int>(sizeof(kSuffix) - 1));
    if (fd < 0) return nullptr;
    std::FILE* stream = fdopen(fd, "wb+");
    if (stream == nullptr) {
        close(fd);
        // The file already exists at this point, so it is removed, leaving no empty file behind a
        // failed call.
        unlink(buffer.data());
        return nullptr;
    }
    pathOut.assign(buffer.data());
    return stream;
}

bool MakeOneDirectory(const char* path) {
#ifdef __EMSCRIPTEN__
    if (mkdir(path, 0777) != 0) return false;
    SaveChangedFiles();
    return true;
#else
    return mkdir(path, 0777) == 0;
#endif
}

bool RemoveEmptyDirectory(const char* path) {
#ifdef __EMSCRIPTEN__
    if (rmdir(path) != 0) return false;
    SaveChangedFiles();
    return true;
#else
    return rmdir(path) == 0;
#endif
}

bool CopyFileReplacing(const char* source, const char* destination) {
    // The error_code overload reports failure through error instead of throwing.
    std::error_code error;
    bool copied = std::filesystem::copy_file(
        source, destination, std::filesystem::copy_options::overwrite_existing, error);
#ifdef __EMSCRIPTEN__
    if (copied && !error) SaveChangedFiles();
#endif
    return copied && !error;
}

bool RemoveFile(const char* path) {
#ifdef __EMSCRIPTEN__
    if (unlink(path) != 0) return false;
    SaveChangedFiles();
    return true;
#else
    return unlink(path) == 0;
#endif
}

int ReplaceProcess(const char* path) {
    std::fflush(nullptr);
    std::string arg0(path);
    // execv wants non-const char pointers, hence the writable copy of path as argv[0].
    char* argv[] = {arg0.data(), nullptr};
    execv(path, argv);
    // execv returns only when the program could not be started.
    return -1;
}

struct DirectorySearch {
    DIR* dir = nullptr;
    int dotsGiven = 0;  // how many of "." and ".." were returned
};

DirectorySearch* BeginDirectorySearch(const char* path) {
    auto* search = new DirectorySearch;
    // When opendir fails, dir stays null; the search is still returned and simply yields no
    // entries.
    search->dir = opendir(path);
    return search;
}

bool NextDirectoryEntry(DirectorySearch* search, std::string& name) {
    if (search == nullptr || search->dir == nullptr) return false;
    // The real "." and ".." from readdir are skipped below, so each appears exactly once, first,
    // whatever order the system uses.
    if (search->dotsGiven < 2) {
        name = search->dotsGiven == 0 ? "." : "..";
        ++search->dotsGiven;
        return true;
    }
    while (dirent* entry = readdir(search->dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        name = entry->d_name;
        return true;
    }
    // Once at the end, stay at the end.
    closedir(search->dir);
    search->dir = nullptr;
    return false;
}

void EndDirectorySearch(DirectorySearch* search) {
    if (search == nullptr) return;
    // dir is already null once NextDirectoryEntry has reached the end and closed it.
    if (search->dir != nullptr) closedir(search->dir);
    delete search;
}

#ifdef __EMSCRIPTEN__
void SaveChangedFiles() {
    vemtrax_save_changed_files();
}
#endif

}  // namespace vemtrax::platform
