// inflate_session FILE.sr: inflates every logic chunk of a sigrok session on
// every core and throws the samples away. What reading the session takes
// before anything is made of its samples: the read limit the benchmarks
// hold vornak's decode of a session to.
#include <zip.h>

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// `index` is the entry's place in the archive, so it holds for each thread's own handle on the
// same file; the two byte counts size the buffers.
struct Chunk {
    zip_uint64_t index;
    zip_uint64_t packed;
    zip_uint64_t size;
};

// The body of one thread. It opens its own handle because a zip_t must not be used by several
// threads at once; `next` is all the threads share here. After a failure this thread stops, while
// the others carry on.
bool Inflate(const char* path, const std::vector<Chunk>& chunks, std::atomic<std::size_t>& next) {
    int error = 0;
    zip_t* zip = zip_open(path, ZIP_RDONLY, &error);
    if (zip == nullptr) return false;
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    // Declared outside the loop so that later chunks reuse the memory already grown.
    std::vector<unsigned char> packed, samples;
    bool ok = inflater != nullptr;
    // The atomic increment gives each chunk to one thread. With 3 chunks and 2 threads, the
    // indexes 0, 1 and 2 are worked on, then 3 and 4 fail the bound and end both loops.
    for (std::size_t i; ok && (i = next++) < chunks.size();) {
        const Chunk& c = chunks[i];
        packed.resize(c.packed);
        samples.resize(c.size);
        // The flag hands over the bytes still deflated, leaving the inflating to libdeflate rather
        // than libzip.
        zip_file_t* file = zip_fopen_index(zip, c.index, ZIP_FL_COMPRESSED);
        ok =
            file != nullptr && zip_fread(file, packed.data(), c.packed) == static_cast<zip_int64_t>(c.packed);
        if (file != nullptr) zip_fclose(file);
        std::size_t inflated = 0;
        // The output buffer has exactly the size the archive states, so a stream that inflates to
        // more fails.
        ok = ok && libdeflate_deflate_decompress(inflater, packed.data(), packed.size(), samples.data(),
                                                 samples.size(), &inflated) == LIBDEFLATE_SUCCESS;
    }
    if (inflater != nullptr) libdeflate_free_decompressor(inflater);
    zip_close(zip);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: inflate_session FILE.sr\n");
        return 2;
    }
    int error = 0;
    zip_t* zip = zip_open(argv[1], ZIP_RDONLY, &error);
    if (zip == nullptr) {
        std::fprintf(stderr, "inflate_session: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<Chunk> chunks;
    for (zip_int64_t i = 0, n = zip_get_num_entries(zip, 0); i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
        // rfind from position 0 can match only at the start, which makes it a prefix test:
        // "logic-1-1" passes, "metadata" does not. Stored entries are left out as they hold no
        // deflate stream.
        if (std::string(st.name).rfind("logic-", 0) != 0 || st.comp_method != ZIP_CM_DEFLATE) continue;
        chunks.push_back({static_cast<zip_uint64_t>(i), st.comp_size, st.size});
    }
    zip_close(zip);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> ok{true};
    std::vector<std::thread> threads;
    // hardware_concurrency may return 0 when the count is unknown; one thread then does all.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < cores; ++t)
        threads.emplace_back([&] {
            // Threads only ever clear `ok`, so the order in which they finish does not matter.
            if (!Inflate(argv[1], chunks, next)) ok = false;
        });
    for (std::thread& t : threads)
        t.join();
    if (!ok) {
        std::fprintf(stderr, "inflate_session: %s did not inflate\n", argv[1]);
        return 1;
    }
    return 0;
}
