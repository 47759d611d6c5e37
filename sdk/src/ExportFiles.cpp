// StartFile, AppendToFile and EndFile: buffered writes whose failures are
// kept until the host collects them.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "AnalyzerHelpers.h"
#include "FileErrors.h"

namespace sdkhost {
namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 20;

struct ExportFile {
    std::string path;
    std::FILE* stream = nullptr;
    std::unique_ptr<char[]> buffer;
    std::string error; // the first failure; later writes are skipped
};

struct ThreadFiles {
    std::vector<FileError> errors;
    std::vector<ExportFile*> open;

    ~ThreadFiles() {
        for (ExportFile* file : open) {
            if (file->stream != nullptr) std::fclose(file->stream);
            delete file;
        }
    }
};

ThreadFiles& Files() {
    thread_local ThreadFiles files;
    return files;
}

void Fail(ExportFile& file, int error_number) {
    if (file.error.empty()) file.error = std::strerror(error_number != 0 ? error_number : EIO);
}

// Closes the file, records what went wrong with it and frees the handle.
void Finish(ExportFile* file) {
    if (file->stream != nullptr) {
        errno = 0;
        if (std::fclose(file->stream) != 0) Fail(*file, errno);
        file->stream = nullptr;
    }
    if (!file->error.empty()) Files().errors.push_back(FileError{file->path, file->error});
    delete file;
}

bool Forget(ExportFile* file) {
    auto& open = Files().open;
    for (auto it = open.begin(); it != open.end(); ++it) {
        if (*it == file) {
            open.erase(it);
            return true;
        }
    }
    return false;
}

} // namespace

void ClearFileErrors() {
    for (ExportFile* file : Files().open)
        Finish(file);
    Files().open.clear();
    Files().errors.clear();
}

std::vector<FileError> TakeFileErrors() {
    auto& files = Files();
    // A file the plug-in never ended is still closed and flushed, so what it
    // wrote is not lost and a failure of the flush is still seen.
    for (ExportFile* file : files.open)
        Finish(file);
    files.open.clear();
    std::vector<FileError> errors;
    errors.swap(files.errors);
    return errors;
}

} // namespace sdkhost

void* AnalyzerHelpers::StartFile(const char* file_name, bool is_binary) {
    auto file = std::make_unique<sdkhost::ExportFile>();
    file->path = file_name == nullptr ? "" : file_name;
    errno = 0;
    file->stream = std::fopen(file->path.c_str(), is_binary ? "wb" : "w");
    if (file->stream == nullptr) {
        sdkhost::Fail(*file, errno);
    } else {
        // Left uninitialised: the stream fills it before it writes it.
        file->buffer.reset(new char[sdkhost::kBufferSize]);
        std::setvbuf(file->stream, file->buffer.get(), _IOFBF, sdkhost::kBufferSize);
    }
    sdkhost::Files().open.push_back(file.get());
    return file.release();
}

void AnalyzerHelpers::AppendToFile(const U8* data, U32 data_length, void* file) {
    auto* handle = static_cast<sdkhost::ExportFile*>(file);
    if (handle == nullptr || handle->stream == nullptr || !handle->error.empty() || data == nullptr) return;
    if (data_length == 0) return;
    errno = 0;
    if (std::fwrite(data, 1, data_length, handle->stream) != data_length) sdkhost::Fail(*handle, errno);
}

void AnalyzerHelpers::EndFile(void* file) {
    auto* handle = static_cast<sdkhost::ExportFile*>(file);
    if (handle == nullptr) return;
    // A handle this thread does not know (already ended, or foreign) is left alone.
    if (!sdkhost::Forget(handle)) return;
    sdkhost::Finish(handle);
}
