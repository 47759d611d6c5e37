// Loads the plug-in library and finds its three exported functions.
#pragma once

#include <memory>
#include <string>

#include <Analyzer.h>

namespace vornak {

class Plugin {
  public:
    using NameFn = const char* (*)();
    using CreateFn = Analyzer* (*)();
    using DestroyFn = void (*)(Analyzer*);

    // Throws CommandError naming the file and the missing symbol.
    explicit Plugin(const std::string& path);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    const std::string& Path() const { return mPath; }
    const char* Name() const { return mName(); }

    struct Deleter {
        DestroyFn destroy;
        void operator()(Analyzer* a) const { destroy(a); }
    };
    using AnalyzerPtr = std::unique_ptr<Analyzer, Deleter>;
    AnalyzerPtr Create() const;

  private:
    std::string mPath;
    void* mHandle = nullptr;
    NameFn mName = nullptr;
    CreateFn mCreate = nullptr;
    DestroyFn mDestroy = nullptr;
};

// The plug-in beside the running executable.
std::string DefaultPluginPath();

} // namespace vornak
