#include "host/session/PluginLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "host/io/Errors.h"

// The installed plug-in's folder relative to the installed command's; the
// build passes the one its install rules use.
#ifndef VORNAK_INSTALLED_PLUGIN_DIR
#define VORNAK_INSTALLED_PLUGIN_DIR "../lib/vornak"
#endif

namespace vornak {

namespace {
void* FindSymbol(void* handle, const std::string& path, const char* symbol) {
    dlerror();
    void* p = dlsym(handle, symbol);
    if (p == nullptr) {
        dlclose(handle);
        BadInput("plug-in " + path + " does not export " + symbol + "; is it a Vornak plug-in?");
    }
    return p;
}
} // namespace

Plugin::Plugin(const std::string& path) : mPath(path) {
    mHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (mHandle == nullptr) {
        const char* why = dlerror();
        BadInput("cannot load plug-in " + path + ": " + (why != nullptr ? why : "unknown error"));
    }
    mName = reinterpret_cast<NameFn>(FindSymbol(mHandle, path, "GetAnalyzerName"));
    mCreate = reinterpret_cast<CreateFn>(FindSymbol(mHandle, path, "CreateAnalyzer"));
    mDestroy = reinterpret_cast<DestroyFn>(FindSymbol(mHandle, path, "DestroyAnalyzer"));
}

Plugin::~Plugin() {
    if (mHandle != nullptr) dlclose(mHandle);
}

Plugin::AnalyzerPtr Plugin::Create() const { return AnalyzerPtr(mCreate(), Deleter{mDestroy}); }

// A build folder keeps the plug-in beside the command. An installed tree
// keeps it in a library folder of its own, out of the dynamic linker's
// search path; the build names that folder relative to the command's, so a
// tree moved as a whole still works. When neither is there the error names
// the file beside the command, as a build folder would have it.
std::string DefaultPluginPath() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "libvornak.so";
    std::string exe(buffer, static_cast<std::size_t>(n));
    std::size_t slash = exe.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
    std::string beside = dir + "/libvornak.so";
    if (access(beside.c_str(), F_OK) == 0) return beside;
    std::string installed = dir + "/" VORNAK_INSTALLED_PLUGIN_DIR "/libvornak.so";
    if (access(installed.c_str(), F_OK) == 0) {
        // Shown by `vornak plugin` and in errors: /usr/local/lib/vornak/...
        // reads better than /usr/local/bin/../lib/vornak/...
        char* real = realpath(installed.c_str(), nullptr);
        if (real == nullptr) return installed;
        std::string path(real);
        std::free(real);
        return path;
    }
    return beside;
}

} // namespace vornak
