// The declarations of a value change dump: time unit, variables and the
// identifiers the value changes refer to.
#pragma once

#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <SdkTypes.h>

#include "host/capture/CaptureError.h"
#include "host/io/InputFile.h"

namespace vornak {

// Whitespace-separated tokens of a text file, read in constant memory
// however long its lines (a token is never longer than 64 MiB). A token
// stays valid only until the next call, which may move the buffer.
class TokenStream {
  public:
    explicit TokenStream(InputFile& file) : mFile(file), mRegions(file, TextRegions::kBlockSize, true) {}

    bool Next(std::string_view& token) {
        for (;;) {
            // Tokens never hold a line end, so counting them here is exact.
            while (mPos < mEnd && IsSpace(*mPos))
                mLine += *mPos++ == '\n';
            if (mPos < mEnd) break;
            if (!mRegions.Next(mPos, mEnd)) {
                mEndedAt = mFile.Consumed();
                return false;
            }
            if (mRegions.LastLineCut()) DropCutToken();
        }
        const char* start = mPos;
        // Eight bytes at a time: the lowest byte below '!' flags correctly
        // (a borrow only spoils the flags above it).
        while (mEnd - mPos >= 8) {
            U64 w;
            std::memcpy(&w, mPos, 8);
            const U64 separators = (w - 0x2121212121212121ULL) & ~w & 0x8080808080808080ULL;
            if (separators != 0) {
                mPos += __builtin_ctzll(separators) / 8;
                token = std::string_view(start, static_cast<std::size_t>(mPos - start));
                return true;
            }
            mPos += 8;
        }
        while (mPos < mEnd && !IsSpace(*mPos))
            ++mPos;
        token = std::string_view(start, static_cast<std::size_t>(mPos - start));
        return true;
    }

    // Bytes of the file handed out as tokens so far.
    U64 Offset() const { return mPos == nullptr ? 0 : mRegions.OffsetAt(mPos); }

    // Throws naming the line of the last token; a file that ended too soon
    // is said to be truncated where it ends.
    [[noreturn]] void Fail(const std::string& problem) const {
        const std::string cut = "truncated: ";
        if (mEndedAt != 0 && problem.compare(0, cut.size(), cut) == 0)
            CaptureFailure(mFile.Name(), LineWhere(mLine),
                           "truncated at byte " + std::to_string(mEndedAt) + ": " +
                               problem.substr(cut.size()));
        CaptureFailure(mFile.Name(), LineWhere(mLine), problem);
    }
    const std::string& FileName() const { return mFile.Name(); }
    // Whether the file ends inside a line, whose last token (cut, as far as
    // anyone can tell) is then never handed out; the warning that says so.
    bool LastLineCut() const { return mRegions.LastLineCut(); }
    std::string CutWarning() const {
        return "truncated at byte " + std::to_string(mCutAt) + ": the file ends inside a line" +
               (mCutToken.empty() ? "" : ", and its last token '" + mCutToken + "' is left out");
    }

  private:
    void DropCutToken() {
        const char* last = mEnd;
        while (last > mPos && !IsSpace(last[-1]))
            --last;
        mCutAt = mRegions.OffsetAt(mEnd);
        mCutToken.assign(last, std::min<std::size_t>(static_cast<std::size_t>(mEnd - last), 40));
        mEnd = last;
    }

    // Blanks, line ends and the other control characters: none belongs in a token.
    static bool IsSpace(char c) { return static_cast<unsigned char>(c) <= ' '; }

    InputFile& mFile;
    TextRegions mRegions;
    const char* mPos = nullptr;
    const char* mEnd = nullptr;
    U64 mLine = 1; // of the last token
    U64 mCutAt = 0;
    std::string mCutToken;
    U64 mEndedAt = 0; // the file's length, once it has ended
};

// A declared variable: `width` consecutive capture lines from `firstLine`, in
// ascending bit index; or one whose values are not bits (real, string, event).
struct VcdVar {
    U32 firstLine = 0;
    U32 width = 1;
    bool ignored = false;
    bool leftIsHigh = true; // the first value character is the highest line
};

// Identifier code -> variable, with direct tables for the short codes that
// nearly every writer uses.
class VcdIdentifiers {
  public:
    static constexpr U32 kNone = ~U32{0};

    VcdIdentifiers();
    bool Insert(std::string_view id, U32 var); // false when already declared
    U32 Find(std::string_view id) const {
        if (id.size() == 1) {
            const unsigned a = Code(id[0]);
            if (a < kCodes) return mOne[a];
        } else if (id.size() == 2) {
            const unsigned a = Code(id[0]), b = Code(id[1]);
            if (a < kCodes && b < kCodes) return mTwo[a * kCodes + b];
        }
        return FindLong(id);
    }

  private:
    static constexpr unsigned kCodes = 94; // '!' to '~'
    static unsigned Code(char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)) - 33u; }
    U32 FindLong(std::string_view id) const;

    std::vector<U32> mOne, mTwo;
    std::deque<std::string> mLongIds; // owns the keys of mLong
    std::unordered_map<std::string_view, U32> mLong;
};

struct VcdHeader {
    U64 unitFs = 1000000; // 1 ns unless $timescale says otherwise
    std::vector<VcdVar> vars;
    std::vector<std::string> lineNames;
    VcdIdentifiers ids;
    std::vector<std::string> warnings;
};

// Reads up to and including $enddefinitions ... $end.
VcdHeader ReadVcdHeader(TokenStream& tokens);

// "1 ns", "10ps", "100 s": femtoseconds per unit; 0 when not a timescale.
U64 ParseTimescale(const std::string& text);

} // namespace vornak
