// A pipe that a writer opens by its name, as it would open a file, read on
// a thread of its own that hands on whole lines as they arrive: how the
// plug-in's export, which writes only to a named file, reaches standard
// output or a device as it is made, with nothing staged on disk.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <thread>

namespace vornak {

class OutputPipe {
  public:
    // Whole lines, in order (the last piece may lack its line feed); a
    // failure it throws ends the reading, so that the writer's next write
    // fails too.
    using Lines = std::function<void(const char* data, std::size_t size)>;

    // Whether a pipe can be given a name here (the process's descriptors
    // are seen under /proc).
    static bool Available();

    // Throws CommandError (a write failure) when no pipe can be made.
    explicit OutputPipe(Lines lines);
    // Waits for the reading to end; a failure is dropped (another is being
    // reported).
    ~OutputPipe();
    OutputPipe(const OutputPipe&) = delete;
    OutputPipe& operator=(const OutputPipe&) = delete;

    // The name the writer opens.
    const std::string& Path() const { return mPath; }

    // Once the writer has closed its file: hands on the rest and rethrows
    // the first failure to hand on.
    void Close();

  private:
    void Read();
    void Join();

    Lines mLines;
    int mRead = -1;
    int mWrite = -1; // ours, so that the name stays open until the writer is done
    std::string mPath;
    std::thread mThread;
    std::exception_ptr mError;
};

} // namespace vornak
