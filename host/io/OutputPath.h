// What an output's name stands for, found before anything is written: one
// of the process's own streams, a node written in place (a device, a FIFO,
// a socket), or a file made whole beside its target and renamed over it.
// Symbolic links are followed to their end, so that the file replaced is
// the one the link points at, never the link. The clash check compares
// outputs and inputs by what they resolve to.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

namespace vornak {

enum class OutputKind {
    Stream,  // a descriptor the process holds: "-", /dev/stdout, /dev/fd/N
    InPlace, // an existing node that is not a plain file
    Staged,  // a plain file, existing or new, replaced whole
};

struct ResolvedOutput {
    OutputKind kind = OutputKind::Staged;
    std::string target; // InPlace, Staged: the path at the end of every link
    int fd = -1;        // Stream
    bool exists = false;
    struct stat info {}; // where it exists
    int error = 0;       // nonzero: the path cannot be written (errno)
    std::string refusal; // nonempty: why it is not written, in words
};

ResolvedOutput ResolveOutput(const std::string& path);

// "-", /dev/stdout and the like: a note about the output goes elsewhere.
bool IsStandardOutput(const std::string& path);

struct NamedOutput {
    const std::string* path; // empty: not asked for
    const char* what;        // "--export output"
};

struct NamedInput {
    std::string path; // "-": standard input; empty: not given
    const char* what; // "input capture"
};

// The one clash check, before anything is written: refuses (refused input)
// an output that is one of the inputs (the same plain file, by device and
// inode, standard input too), two outputs that are the same file (by their
// resolved path for new ones, by device and inode for existing ones) and two
// outputs on one stream. The null device clashes with nothing.
void RefuseClashes(const std::vector<NamedOutput>& outputs, const std::vector<NamedInput>& inputs);

} // namespace vornak
