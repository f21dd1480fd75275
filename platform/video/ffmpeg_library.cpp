/*
 * Opens FFmpeg's shared libraries at run time and fills one table of function pointers from them.
 * The first loadFfmpeg does the work, and later calls repeat its outcome, a failure included,
 * without trying again. ffmpeg() hands out the table unchecked, so loadFfmpeg must have returned
 * true before a pointer is called.
 */
#include "platform/video/ffmpeg_library.h"

#include <dlfcn.h>

#include <iterator>
#include <mutex>

namespace skyloom {

namespace {

#define SKYLOOM_TEXT(x) #x
// Going through a second macro lets the version macro expand before # quotes it: a major of 60
// gives "libavutil.so.60".
#define SKYLOOM_SONAME(library, major) "lib" library ".so." SKYLOOM_TEXT(major)

// The sonames of the versions whose headers this program was built with.
constexpr const char* sonames[] = {
    SKYLOOM_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
    SKYLOOM_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
    SKYLOOM_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),
};

FfmpegLibrary library;
std::once_flag loading;
bool loaded = false;
std::string failure;

constexpr size_t libraryCount = std::size(sonames);

void* findSymbol(void* const (&handles)[libraryCount], const char* name) {
    for (void* handle : handles) {
        if (void* found = dlsym(handle, name)) return found;
    }
    return nullptr;
}

void load() {
    void* handles[libraryCount] = {};
    for (size_t i = 0; i < libraryCount; ++i) {
        // RTLD_NOW makes a library with unresolved functions fail here, not in the middle of a
        // recording.
        handles[i] = dlopen(sonames[i], RTLD_NOW | RTLD_LOCAL);
        if (handles[i] == nullptr) {
            const char* why = dlerror();
            failure = std::string("FFmpeg's libraries cannot be loaded: ") +
                      (why != nullptr ? why : sonames[i]);
            return;
        }
    }
#define SKYLOOM_FFMPEG_LOOKUP(name)                                                      \
    library.name = reinterpret_cast<decltype(library.name)>(findSymbol(handles, #name)); \
    if (library.name == nullptr) {                                                       \
        failure = "FFmpeg's libraries have no " #name;                                   \
        return;                                                                          \
    }
    SKYLOOM_FFMPEG_FUNCTIONS(SKYLOOM_FFMPEG_LOOKUP)
#undef SKYLOOM_FFMPEG_LOOKUP
    // The libraries stay loaded for the rest of the run.
    loaded = true;
}

}  // namespace

bool loadFfmpeg(std::string& error) {
    // A thread that arrives during the load waits in call_once, so it reads both results settled.
    std::call_once(loading, load);
    if (!loaded) error = failure;
    return loaded;
}

const FfmpegLibrary& ffmpeg() {
    return library;
}

}  // namespace skyloom
