// Text form of an archive: items each followed by a blank, each a one-letter
// tag and its value.
//   i<decimal>        any integer; signed and unsigned of both widths share
//                     the tag, so a value reads back into any type that holds it
//   d<shortest repr>  double, exact round trip
//   b0 / b1           bool
//   s<length>:<bytes> string, any bytes, blanks and line feeds included
//   c<device> <index> <type>  channel
#include "SimpleArchive.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Reads one item without touching the archive; the caller commits the new
// position only when the whole item was good.
class Cursor {
  public:
    // The cursor refers to the text instead of copying it, so it must not outlive the archive's
    // mText or stay in use across a write. Positions only move forward while below the text's
    // size, which keeps mPos at or below that size.
    Cursor(const std::string& text, std::size_t pos) : mText(text), mPos(pos) {}

    // After a whole item this is the blank that ends it, not the character behind; the next Tag
    // skips that blank.
    std::size_t Position() const { return mPos; }

    // Leading blanks are skipped before the tag is compared, so extra line feeds between items do
    // no harm. At the end of the text it returns false, which is how a read past the last item
    // fails.
    bool Tag(char tag) {
        while (mPos < mText.size() && IsBlank(mText[mPos]))
            ++mPos;
        if (mPos >= mText.size() || mText[mPos] != tag) return false;
        ++mPos;
        return true;
    }

    // Takes at least one decimal digit and stops at the first other character, which the caller
    // must check. The argument is written only on success.
    bool Unsigned(U64& value) {
        const std::size_t start = mPos;
        U64 v = 0;
        while (mPos < mText.size() && mText[mPos] >= '0' && mText[mPos] <= '9') {
            const U64 digit = static_cast<U64>(mText[mPos] - '0');
            // Tests before multiplying, because an overflowed U64 would wrap silently. With v at
            // 1844674407370955161, a digit of 5 gives exactly the largest U64 and passes, while 6
            // lowers the bound to 1844674407370955160 and is refused.
            if (v > (std::numeric_limits<U64>::max() - digit) / 10) return false;
            v = v * 10 + digit;
            ++mPos;
        }
        if (mPos == start) return false;
        value = v;
        return true;
    }

    // An integer as sign and magnitude, so every 64-bit value of either
    // signedness is representable.
    bool Integer(bool& negative, U64& magnitude) {
        // Only a minus is taken as a sign. A lone "-" or a leading "+" fails in Unsigned, which
        // needs a digit first.
        negative = mPos < mText.size() && mText[mPos] == '-';
        if (negative) ++mPos;
        return Unsigned(magnitude) && EndOfItem();
    }

    // Separates the fields inside a channel item. Just one space will do here, unlike between
    // items, where Tag skips any run of blanks.
    bool Blank() {
        if (mPos >= mText.size() || mText[mPos] != ' ') return false;
        ++mPos;
        return true;
    }

    // An item ends at a blank, which the writer always puts there: a text
    // cut short inside an item is refused rather than read as a shorter value.
    bool EndOfItem() const { return mPos < mText.size() && IsBlank(mText[mPos]); }

    bool Word(std::string& word) {
        const std::size_t start = mPos;
        while (mPos < mText.size() && !IsBlank(mText[mPos]))
            ++mPos;
        if (mPos == start) return false;
        word.assign(mText, start, mPos - start);
        return true;
    }

    // The length is compared with what remains before it is narrowed or used, so a huge length in
    // a damaged text fails without an allocation. Blanks inside the bytes are content: "s3:a b "
    // yields "a b".
    bool Bytes(U64 length, std::string& bytes) {
        if (length > mText.size() - mPos) return false;
        bytes.assign(mText, mPos, static_cast<std::size_t>(length));
        mPos += static_cast<std::size_t>(length);
        return true;
    }

    bool Char(char c) {
        if (mPos >= mText.size() || mText[mPos] != c) return false;
        ++mPos;
        return true;
    }

  private:
    const std::string& mText;
    std::size_t mPos;
};

// Moves pos only on success, but negative and magnitude may already be changed on failure, so
// callers pass locals.
bool ReadInteger(const std::string& text, std::size_t& pos, bool& negative, U64& magnitude) {
    Cursor cursor(text, pos);
    if (!cursor.Tag('i') || !cursor.Integer(negative, magnitude)) return false;
    pos = cursor.Position();
    return true;
}

// Works on a copy of the position, so a value that does not fit T leaves both the data and the
// position alone. After "i4294967296 " is refused as a U32, the same item can still be read as a
// U64.
template <class T> bool ReadUnsignedAs(const std::string& text, std::size_t& pos, T& data) {
    std::size_t at = pos;
    bool negative = false;
    U64 magnitude = 0;
    if (!ReadInteger(text, at, negative, magnitude)) return false;
    // "-0" is still zero and is accepted; any other negative value has no unsigned form.
    if (negative && magnitude != 0) return false;
    if (magnitude > std::numeric_limits<T>::max()) return false;
    data = static_cast<T>(magnitude);
    pos = at;
    return true;
}

template <class T> bool ReadSignedAs(const std::string& text, std::size_t& pos, T& data) {
    std::size_t at = pos;
    bool negative = false;
    U64 magnitude = 0;
    if (!ReadInteger(text, at, negative, magnitude)) return false;
    // The negative side reaches one further than the positive: for S32 the limit is 2147483647, or
    // 2147483648 after a minus.
    const U64 limit = static_cast<U64>(std::numeric_limits<T>::max()) + (negative ? 1u : 0u);
    if (magnitude > limit) return false;
    // Negate in unsigned arithmetic: the most negative value has no positive twin.
    const U64 bits = negative ? ~magnitude + 1 : magnitude;
    data = static_cast<T>(static_cast<S64>(bits));
    pos = at;
    return true;
}

} // namespace

SimpleArchive::SimpleArchive() = default;

SimpleArchive::~SimpleArchive() = default;

// Null is taken as an empty text. Reading restarts at the first item, whatever was read before.
void SimpleArchive::SetString(const char* archive_string) {
    mText = archive_string == nullptr ? "" : archive_string;
    mReadPos = 0;
}

// The pointer leads into mText, so a later write or SetString can invalidate it.
const char* SimpleArchive::GetString() { return mText.c_str(); }

// Writing appends at the end and leaves mReadPos alone, so items already written can be read back
// from the same archive.
bool SimpleArchive::operator<<(U64 data) {
    mText += 'i' + std::to_string(data) + ' ';
    return true;
}

bool SimpleArchive::operator<<(U32 data) { return *this << static_cast<U64>(data); }

bool SimpleArchive::operator<<(S64 data) {
    mText += 'i' + std::to_string(data) + ' ';
    return true;
}

bool SimpleArchive::operator<<(S32 data) { return *this << static_cast<S64>(data); }

// Without a format or precision, to_chars picks the shortest digits that read back to the same
// double, and it ignores the locale: 0.1 becomes "d0.1 ". The buffer is ample for that form.
bool SimpleArchive::operator<<(double data) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, data);
    mText += 'd';
    mText.append(buffer, result.ptr);
    mText += ' ';
    return true;
}

bool SimpleArchive::operator<<(bool data) {
    mText += data ? "b1 " : "b0 ";
    return true;
}

// Null is written like an empty string, as "s0: ". This overload also keeps string literals away
// from the bool one, which a pointer would otherwise prefer over a conversion to std::string.
bool SimpleArchive::operator<<(const char* data) {
    const std::size_t length = data == nullptr ? 0 : std::strlen(data);
    mText += 's' + std::to_string(length) + ':';
    if (length != 0) mText.append(data, length);
    mText += ' ';
    return true;
}

bool SimpleArchive::operator<<(const std::string& data) { return *this << data.c_str(); }

// The three numbers share one item and one tag, so the reader takes them together or not at all.
bool SimpleArchive::operator<<(const Channel& data) {
    mText += 'c' + std::to_string(data.mDeviceId) + ' ' + std::to_string(data.mChannelIndex) + ' ' +
             std::to_string(static_cast<S32>(data.mDataType)) + ' ';
    return true;
}

bool SimpleArchive::operator>>(U64& data) { return ReadUnsignedAs(mText, mReadPos, data); }

bool SimpleArchive::operator>>(U32& data) { return ReadUnsignedAs(mText, mReadPos, data); }

bool SimpleArchive::operator>>(S64& data) { return ReadSignedAs(mText, mReadPos, data); }

bool SimpleArchive::operator>>(S32& data) { return ReadSignedAs(mText, mReadPos, data); }

// The number must fill the whole word: "d1.5x " is refused because from_chars stops before the x.
// A value out of double's range fails through result.ec.
bool SimpleArchive::operator>>(double& data) {
    Cursor cursor(mText, mReadPos);
    std::string word;
    if (!cursor.Tag('d') || !cursor.Word(word) || !cursor.EndOfItem()) return false;
    double value = 0.0;
    const auto result = std::from_chars(word.data(), word.data() + word.size(), value);
    if (result.ec != std::errc() || result.ptr != word.data() + word.size()) return false;
    data = value;
    mReadPos = cursor.Position();
    return true;
}

bool SimpleArchive::operator>>(bool& data) {
    Cursor cursor(mText, mReadPos);
    if (!cursor.Tag('b')) return false;
    bool value = false;
    if (cursor.Char('1'))
        value = true;
    else if (!cursor.Char('0'))
        return false;
    // Refuses a longer run such as "b10 ", whose first digit alone would look valid.
    if (!cursor.EndOfItem()) return false;
    data = value;
    mReadPos = cursor.Position();
    return true;
}

bool SimpleArchive::operator>>(std::string& data) {
    Cursor cursor(mText, mReadPos);
    U64 length = 0;
    std::string bytes;
    if (!cursor.Tag('s') || !cursor.Unsigned(length) || !cursor.Char(':') || !cursor.Bytes(length, bytes) ||
        !cursor.EndOfItem())
        return false;
    // Reached only once the blank behind the bytes was found. A length that is too small, as in
    // "s2:abc ", fails on the c and leaves the caller's string as it was.
    data = std::move(bytes);
    mReadPos = cursor.Position();
    return true;
}

// The text is kept in mLastString so that the pointer has an owner. It holds until the next
// successful read of this kind or the end of the archive; a caller who needs it longer must copy
// it.
bool SimpleArchive::operator>>(const char*& data) {
    std::string text;
    if (!(*this >> text)) return false;
    mLastString = std::move(text);
    data = mLastString.c_str();
    return true;
}

bool SimpleArchive::operator>>(Channel& data) {
    Cursor cursor(mText, mReadPos);
    U64 device = 0;
    U64 index = 0;
    U64 type = 0;
    if (!cursor.Tag('c') || !cursor.Unsigned(device) || !cursor.Blank() || !cursor.Unsigned(index) ||
        !cursor.Blank() || !cursor.Unsigned(type) || !cursor.EndOfItem())
        return false;
    // Both limits are checked before the casts: a larger index would lose its upper bits, and a
    // type above DIGITAL_CHANNEL would become an enum value the reader does not accept.
    if (index > std::numeric_limits<U32>::max() || type > DIGITAL_CHANNEL) return false;
    data = Channel(device, static_cast<U32>(index), static_cast<ChannelDataType>(type));
    mReadPos = cursor.Position();
    return true;
}
