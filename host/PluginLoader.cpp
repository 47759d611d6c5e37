/*
 * Loads an analyzer plug-in as a shared library and looks up the functions that name, create and
 * destroy an analyzer. A Plugin holds the library open until it is destroyed, so the analyzers
 * made by Create must be gone before then.
 */
#include "host/PluginLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "host/Errors.h"

namespace vornak {

namespace {
void* FindSymbol(void* handle, const std::string& path, const char* symbol) {
    dlerror();
    void* p = dlsym(handle, symbol);
    if (p == nullptr) {
        // BadInput throws out of the Plugin constructor, whose destructor then does not run, so
        // the handle is closed here.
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

std::string DefaultPluginPath() {
    char buffer[PATH_MAX];
    // readlink adds no terminator, so the string is built from n. A program at /opt/bin/vornak
    // gives /opt/bin/libvornak.so.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "libvornak.so";
    std::string exe(buffer, static_cast<std::size_t>(n));
    std::size_t slash = exe.rfind('/');
    return (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/libvornak.so";
}

} // namespace vornak
