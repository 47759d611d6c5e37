/*
 * Reads the declaration part of a value change dump and turns it into a table of variables, an
 * identifier lookup and one name per capture line. A single parser object pulls tokens from the
 * shared stream, section by section, and collects bit variables as one record per bit. Names are
 * settled only after the last declaration, because whether a name needs its scope path depends on
 * all the others. Reading stops just past the $end of $enddefinitions, so the same stream can go
 * straight on to the value changes. Bad input ends the read by throwing, with a line number where
 * a line is to blame.
 */
#include "host/capture/VcdHeader.h"
#include "host/capture/CaptureError.h"

#include <map>

namespace vornak {

namespace {

// Bounds the lines of all bit variables together; ignored variables take no line and do not count.
constexpr std::size_t kMaxLines = 4096;

struct TimeUnit {
    const char* name;
    U64 fs;
};
// Even the largest accepted product, 100 s or 10^17 fs, fits in 64 bits.
const TimeUnit kTimeUnits[] = {{"s", 1000000000000000ULL}, {"ms", 1000000000000ULL}, {"us", 1000000000ULL},
                               {"ns", 1000000ULL},         {"ps", 1000ULL},          {"fs", 1ULL}};

// Variables that hold no bits; their values are read and dropped.
const char* const kValueTypes[] = {"real", "realtime", "shortreal", "string", "event"};
// Each of these becomes one line per bit. A type found in neither list stops the read.
const char* const kBitTypes[] = {"wire",      "reg",     "logic",   "bit",      "tri",     "tri0",  "tri1",
                                 "triand",    "trior",   "trireg",  "wand",     "wor",     "uwire", "supply0",
                                 "supply1",   "integer", "int",     "shortint", "longint", "byte",  "time",
                                 "parameter", "enum",    "sparray", "port"};

template <std::size_t N> bool IsOneOf(const std::string& s, const char* const (&list)[N]) {
    for (const char* item : list)
        if (s == item) return true;
    return false;
}

// Gives an empty string when `from` is past the last part, which is how a $var without a separate
// range word comes out.
std::string Join(const std::vector<std::string>& parts, std::size_t from, const char* separator) {
    std::string out;
    for (std::size_t i = from; i < parts.size(); ++i) {
        if (i > from) out += separator;
        out += parts[i];
    }
    return out;
}

// A section the header reads holds a few words: more is not a declaration.
constexpr std::size_t kMaxSectionWords = 256;

// The tokens of a section up to its $end.
std::vector<std::string> SectionBody(TokenStream& tokens, const std::string& keyword) {
    std::vector<std::string> body;
    std::string_view t;
    for (;;) {
        if (!tokens.Next(t)) tokens.Fail("truncated: " + keyword + " has no $end");
        if (t == "$end") return body;
        // Tested before the word is added, so exactly 256 words still pass and the 257th fails.
        if (body.size() == kMaxSectionWords)
            tokens.Fail(keyword + " holds more than " + std::to_string(kMaxSectionWords) +
                        " words before its $end");
        // Copied, because the view is valid only until the next call to Next().
        body.emplace_back(t);
    }
}

// A section whose words nothing reads ($comment, $date, $version, any
// other): passed over a word at a time, so that however long it is, the
// header takes no more memory.
void SkipSection(TokenStream& tokens, const std::string& keyword) {
    std::string_view t;
    for (;;) {
        if (!tokens.Next(t)) tokens.Fail("truncated: " + keyword + " has no $end");
        if (t == "$end") return;
    }
}

// Must list every keyword that Run() acts on: one left out here goes to SkipSection() and never
// reaches its branch.
bool IsRead(const std::string& keyword) {
    return keyword == "$enddefinitions" || keyword == "$timescale" || keyword == "$scope" ||
           keyword == "$upscope" || keyword == "$var";
}

bool ParseIndex(const std::string& s, long& value) {
    // At most nine characters, sign included, so the value fits even a 32-bit long. A lone "-" is
    // turned down below.
    if (s.empty() || s.size() > 9) return false;
    std::size_t i = s[0] == '-' ? 1 : 0;
    if (i == s.size()) return false;
    long v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    value = s[0] == '-' ? -v : v;
    return true;
}

// "[7:0]" -> 7, 0.
bool ParseRange(const std::string& range, long& msb, long& lsb) {
    if (range.size() < 3 || range.front() != '[' || range.back() != ']') return false;
    const std::string inner = range.substr(1, range.size() - 2);
    const std::size_t colon = inner.find(':');
    if (colon == std::string::npos) return false;
    // `msb` may already be overwritten when the second half fails, so a caller has to set both
    // again after a false result.
    return ParseIndex(inner.substr(0, colon), msb) && ParseIndex(inner.substr(colon + 1), lsb);
}

// A scope, by its name and the scope it is in: each is kept once, however
// many variables it holds and however deep it lies.
struct Scope {
    // Scopes refer to each other by index, which stays good while the vector grows.
    std::string name;
    U32 parent = 0; // kNoScope at the top
};
constexpr U32 kNoScope = ~U32{0};

struct Declared {
    U32 scope = kNoScope; // in mScopeTree
    std::string baseName; // reference without a vector range
    // The index of this one bit within its vector, not the low end of the range.
    long lowIndex = 0;
    bool isVector = false;
};

class HeaderParser {
  public:
    explicit HeaderParser(TokenStream& tokens) : mTokens(tokens) {}
    VcdHeader Run();

  private:
    void Timescale(const std::vector<std::string>& body);
    void Var(const std::vector<std::string>& body);
    void NameLines();
    // "top.spi": the path of a scope, made only for names that need it.
    std::string PathOf(U32 scope) const;

    TokenStream& mTokens;
    VcdHeader mHeader;
    std::vector<Scope> mScopeTree;
    std::vector<U32> mOpen;          // the scopes open now, outermost first
    std::vector<Declared> mDeclared; // per bit variable, in line order
    std::size_t mIgnored = 0;
    bool mSawTimescale = false;
};

// Loops over sections until $enddefinitions, then makes the closing checks. The parser is spent
// afterwards, since its header is moved out.
VcdHeader HeaderParser::Run() {
    std::string_view t;
    bool first = true;
    for (;;) {
        if (!mTokens.Next(t)) {
            if (first) CaptureFailure(mTokens.FileName(), "", "empty file");
            mTokens.Fail("truncated: the header ends without $enddefinitions");
        }
        if (t.empty() || t[0] != '$')
            mTokens.Fail(std::string(first ? "not a VCD file: it starts with '"
                                           : "expected a $ keyword in the "
                                             "header, found '") +
                         std::string(t.substr(0, 40)) + "'");
        first = false;
        // The keyword is copied because reading the section's words invalidates `t`.
        const std::string keyword(t);
        if (!IsRead(keyword)) {
            SkipSection(mTokens, keyword);
            continue;
        }
        const std::vector<std::string> body = SectionBody(mTokens, keyword);
        if (keyword == "$enddefinitions") break;
        if (keyword == "$timescale") {
            Timescale(body);
        } else if (keyword == "$scope") {
            // "$scope module top" gives "top"; a lone word is taken as the name itself. The parent
            // is the innermost open scope, read before this one is pushed, so parents always have
            // lower indexes.
            mScopeTree.push_back({body.size() >= 2 ? body[1]
                                  : body.empty()   ? "?"
                                                   : body[0],
                                  mOpen.empty() ? kNoScope : mOpen.back()});
            mOpen.push_back(static_cast<U32>(mScopeTree.size() - 1));
        } else if (keyword == "$upscope") {
            // Closing a scope only pops it from the open list; its tree entry stays for the names
            // made later.
            if (mOpen.empty()) mTokens.Fail("$upscope without an open $scope");
            mOpen.pop_back();
        } else if (keyword == "$var") {
            Var(body);
        }
    }
    if (!mSawTimescale) mHeader.warnings.push_back("no $timescale; times read as nanoseconds");
    if (mDeclared.empty())
        CaptureFailure(mTokens.FileName(), "", "no channels: the header declares no bit variables");
    NameLines();
    if (mIgnored != 0)
        mHeader.warnings.push_back(std::to_string(mIgnored) +
                                   " variables that are not bits (real, string, event) were left out");
    return std::move(mHeader);
}

void HeaderParser::Timescale(const std::vector<std::string>& body) {
    const std::string text = Join(body, 0, " ");
    mSawTimescale = true;
    mHeader.unitFs = ParseTimescale(text);
    // Zero is ParseTimescale()'s sign for text it can't read, never a real unit.
    if (mHeader.unitFs == 0)
        mTokens.Fail("bad $timescale '" + text + "': it must be 1, 10 or 100 of s, ms, us, ns, ps or fs");
}

void HeaderParser::Var(const std::vector<std::string>& body) {
    if (body.size() < 4) mTokens.Fail("incomplete $var: expected type, size, identifier and name");
    const std::string& type = body[0];
    long width = 0;
    if (!ParseIndex(body[1], width) || width < 1)
        mTokens.Fail("bad $var size '" + body[1] + "' for '" + body[3] + "'");
    const bool ignored = IsOneOf(type, kValueTypes);
    if (!ignored && !IsOneOf(type, kBitTypes)) mTokens.Fail("unknown $var type '" + type + "'");

    VcdVar var;
    var.ignored = ignored;
    var.width = ignored ? 0 : static_cast<U32>(width);
    // The count of lines so far, taken before this variable's own bits are added below.
    var.firstLine = static_cast<U32>(mDeclared.size());
    const U32 index = static_cast<U32>(mHeader.vars.size());
    // `index` is the slot the variable will take in `vars`. Each successful insert is followed by
    // one push_back or a throw, which keeps the two in step.
    if (!mHeader.ids.Insert(body[2], index)) {
        // Another name for a signal already declared: it adds no channel.
        return;
    }
    if (ignored) {
        ++mIgnored;
        // Kept although it has no lines, so that its identifier is known when its values turn up
        // and they can be dropped.
        mHeader.vars.push_back(var);
        return;
    }
    // Checked before the loop below, as a declared width can run to nine digits.
    if (mDeclared.size() + var.width > kMaxLines)
        mTokens.Fail("more than " + std::to_string(kMaxLines) + " channels");

    std::string reference = body[3];
    // Joined without blanks, so "[7 : 0]" split over several words becomes "[7:0]" again.
    std::string range = Join(body, 4, "");
    const std::size_t bracket = reference.find('[');
    // Splits a range written onto the name, "data[7:0]". With width 1 the bracket stays, as
    // "data[3]" is then the whole name.
    if (range.empty() && bracket != std::string::npos && var.width > 1) {
        range = reference.substr(bracket);
        reference.resize(bracket);
    }
    long msb = width - 1, lsb = 0;
    // A range that can't be read or doesn't match the size is replaced by [width-1:0]: size 8 with
    // "[3:0]" spans 4, so it becomes 7 down to 0.
    if (var.width > 1 && !(ParseRange(range, msb, lsb) && std::labs(msb - lsb) + 1 == width)) {
        msb = width - 1;
        lsb = 0;
    }
    var.leftIsHigh = msb >= lsb;
    for (U32 k = 0; k < var.width; ++k) {
        Declared d;
        d.scope = mOpen.empty() ? kNoScope : mOpen.back();
        d.baseName = var.width > 1 ? reference : reference + range;
        d.isVector = var.width > 1;
        // Lines go up by bit index whichever way the range is written: [8:15] and [15:8] both
        // start at 8, and only `leftIsHigh` tells them apart.
        d.lowIndex = std::min(msb, lsb) + static_cast<long>(k);
        mDeclared.push_back(d);
    }
    mHeader.vars.push_back(var);
}

// A channel is named by its reference, with the scope path only where two
// channels would otherwise share a name.
void HeaderParser::NameLines() {
    std::vector<std::string> shortNames;
    std::map<std::string, int> uses;
    for (const Declared& d : mDeclared) {
        shortNames.push_back(d.isVector ? d.baseName + "[" + std::to_string(d.lowIndex) + "]" : d.baseName);
        // Counts finished names, index included, so a single-bit "data[3]" and bit 3 of a vector
        // "data" count as sharing one.
        ++uses[shortNames.back()];
    }
    std::map<U32, std::string> paths; // each made once, however many lines it names
    for (std::size_t i = 0; i < mDeclared.size(); ++i) {
        const U32 scope = mDeclared[i].scope;
        // With "clk" in both top.a and top.b, the lines become "top.a.clk" and "top.b.clk". A line
        // outside any scope has no path and keeps its short name.
        const bool repeated = uses[shortNames[i]] > 1 && scope != kNoScope;
        if (repeated && paths.count(scope) == 0) paths[scope] = PathOf(scope);
        mHeader.lineNames.push_back(repeated ? paths[scope] + "." + shortNames[i] : shortNames[i]);
    }
}

std::string HeaderParser::PathOf(U32 scope) const {
    std::vector<U32> chain;
    // Climbs from the inside out, so the chain is read backwards to put the outermost scope first.
    for (U32 s = scope; s != kNoScope; s = mScopeTree[s].parent)
        chain.push_back(s);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        path += (path.empty() ? "" : ".") + mScopeTree[*it].name;
    return path;
}

} // namespace

// Filled with kNone so that an unused slot reads as "not declared".
VcdIdentifiers::VcdIdentifiers() : mOne(kCodes, kNone), mTwo(kCodes * kCodes, kNone) {}

bool VcdIdentifiers::Insert(std::string_view id, U32 var) {
    // The tables would silently overwrite an earlier entry, so the first declaration is protected
    // here. The branches below must pick the same table as Find().
    if (Find(id) != kNone) return false;
    if (id.size() == 1 && Code(id[0]) < kCodes) {
        mOne[Code(id[0])] = var;
    } else if (id.size() == 2 && Code(id[0]) < kCodes && Code(id[1]) < kCodes) {
        // "ab" has codes 64 and 65, so its slot is 64 * 94 + 65 = 6081.
        mTwo[Code(id[0]) * kCodes + Code(id[1])] = var;
    } else {
        // The map's keys are views into these strings. A deque leaves its elements in place as it
        // grows, so earlier keys stay valid.
        mLongIds.emplace_back(id);
        mLong.emplace(std::string_view(mLongIds.back()), var);
    }
    return true;
}

U32 VcdIdentifiers::FindLong(std::string_view id) const {
    const auto it = mLong.find(id);
    return it == mLong.end() ? kNone : it->second;
}

U64 ParseTimescale(const std::string& text) {
    std::string compact;
    for (char c : text)
        if (c != ' ') compact += c;
    std::size_t digits = 0;
    while (digits < compact.size() && compact[digits] >= '0' && compact[digits] <= '9')
        ++digits;
    const std::string factor = compact.substr(0, digits);
    const std::string unit = compact.substr(digits);
    // Compared as text, so "1", "10" and "100" pass while "01", "5" or no digits give 0. "10 ps"
    // becomes 10 * 1000 = 10000 fs.
    const U64 multiplier = factor == "1" ? 1 : factor == "10" ? 10 : factor == "100" ? 100 : 0;
    if (multiplier == 0) return 0;
    for (const TimeUnit& u : kTimeUnits)
        if (unit == u.name) return multiplier * u.fs;
    return 0;
}

VcdHeader ReadVcdHeader(TokenStream& tokens) { return HeaderParser(tokens).Run(); }

} // namespace vornak
