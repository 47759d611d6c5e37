// A sigrok session streamed through libzip: every chunk is a source that
// renders its samples when the archive is written, so the samples pass
// through one block of memory on their way to the compressor. libzip writes
// the entries in the order they were added, which is the order of the wave.
#include <zip.h>

#include "bench/gen/Writers.h"

namespace gen {

namespace {

// Takes effect when an exception leaves the writer: the archive is dropped without being written.
// After a successful zip_close the pointer is released first, as the handle is gone by then.
struct ZipDiscard {
    void operator()(zip_t* z) const { zip_discard(z); }
};

// State of one archive entry, handed to libzip by address, so it must stay in place until the
// archive is closed. The chunks share one renderer, which ties them to being read in order.
struct ChunkSource {
    SampleRenderer* renderer = nullptr;
    U64 first = 0; // sample number of the chunk's first sample
    U64 size = 0;
    U64 done = 0;
    bool opened = false;
    zip_error_t error{};
};

zip_int64_t ChunkCallback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto& chunk = *static_cast<ChunkSource*>(user);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        // The renderer only goes forward: a chunk can be read once, in turn.
        if (chunk.opened || chunk.renderer->Position() != chunk.first) {
            zip_error_set(&chunk.error, ZIP_ER_INVAL, 0);
            return -1;
        }
        chunk.opened = true;
        return 0;
    case ZIP_SOURCE_READ: {
        // A request beyond the chunk's end is cut to what is left: with size 10, done 8 and length
        // 4 it renders 2. The next read returns 0, which libzip takes as the end of the entry.
        const U64 n = std::min<U64>(length, chunk.size - chunk.done);
        chunk.renderer->Render(static_cast<U8*>(data), static_cast<std::size_t>(n));
        chunk.done += n;
        return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = chunk.size;
        st->mtime = 0;
        // libzip uses only the fields flagged here.
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&chunk.error, data, length);
    case ZIP_SOURCE_SUPPORTS:
        // Seeking is not listed, so libzip treats the source as a forward-only stream. The list
        // ends at -1.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&chunk.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// Picks the largest unit that divides the rate exactly, so no fraction is needed: 24000000 gives
// "24 MHz", 1500000 gives "1500 kHz".
std::string RateText(U64 rate) {
    if (rate % 1000000000 == 0) return std::to_string(rate / 1000000000) + " GHz";
    if (rate % 1000000 == 0) return std::to_string(rate / 1000000) + " MHz";
    if (rate % 1000 == 0) return std::to_string(rate / 1000) + " kHz";
    return std::to_string(rate) + " Hz";
}

// Probe numbers start at 1 while line bits start at 0. A unitsize of 1 means one byte per sample,
// so a layout can hold at most eight lines.
std::string Metadata(const CaptureLayout& layout) {
    std::string text = "[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\n";
    text += "total probes=" + std::to_string(layout.lineNames.size()) + "\n";
    text += "samplerate=" + RateText(layout.sampleRate) + "\ntotal analog=0\n";
    for (std::size_t i = 0; i < layout.lineNames.size(); ++i)
        text += "probe" + std::to_string(i + 1) + "=" + layout.lineNames[i] + "\n";
    return text + "unitsize=1\n";
}

// The final 0 leaves the buffer with the caller, and libzip reads it only at zip_close, so the
// text must live until then. The archive owns the source once the add succeeds; before that it is
// freed here.
void AddText(zip_t* zip, const char* name, const std::string& text) {
    zip_source_t* source = zip_source_buffer(zip, text.data(), text.size(), 0);
    if (source == nullptr || zip_file_add(zip, name, source, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        Fail(std::string("cannot add ") + name + ": " + zip_strerror(zip));
    }
}

} // namespace

void WriteSigrokSession(const std::string& path, const WaveFactory& wave, const CaptureLayout& layout,
                        U64 chunks) {
    int code = 0;
    std::unique_ptr<zip_t, ZipDiscard> zip(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!zip) Fail("cannot create " + path);
    const std::string version = "2";
    const std::string metadata = Metadata(layout);
    AddText(zip.get(), "version", version);
    AddText(zip.get(), "metadata", metadata);

    auto w = wave();
    SampleRenderer renderer(*w);
    // Sized once and never grown, since libzip keeps pointers to the elements.
    std::vector<ChunkSource> sources(chunks);
    // Rounds up so that the chunks cover all samples: 10 samples in 4 chunks give 3, 3, 3 and 1.
    // The chunk count must not be zero.
    const U64 per = (layout.sampleCount + chunks - 1) / chunks;
    for (U64 k = 0; k < chunks; ++k) {
        ChunkSource& c = sources[k];
        c.renderer = &renderer;
        c.first = k * per;
        // The inner minimum stops the subtraction from wrapping when a chunk starts past the end:
        // 5 samples in 4 chunks give 2, 2, 1 and 0.
        c.size = std::min(per, layout.sampleCount - std::min(layout.sampleCount, c.first));
        zip_error_init(&c.error);
        zip_source_t* source = zip_source_function(zip.get(), ChunkCallback, &c);
        const std::string name = "logic-1-" + std::to_string(k + 1);
        const zip_int64_t index = source == nullptr ? -1 : zip_file_add(zip.get(), name.c_str(), source, 0);
        if (index < 0) {
            zip_source_free(source);
            Fail("cannot add " + name + ": " + zip_strerror(zip.get()));
        }
        zip_set_file_compression(zip.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
    }
    // The samples are rendered and compressed inside this call, through ChunkCallback.
    if (zip_close(zip.get()) != 0) Fail("cannot write " + path + ": " + zip_strerror(zip.get()));
    zip.release();
    for (ChunkSource& c : sources) {
        zip_error_fini(&c.error);
        if (c.done != c.size) Fail(path + ": a chunk was not written whole");
    }
}

} // namespace gen
