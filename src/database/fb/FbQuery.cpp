/*
 * Runs one SQL statement through the Firebird client for FbQuery: it rewrites named parameters to
 * positional markers, prepares the statement against its transaction, lays out an input message
 * from the values set, and decodes output rows into text, integers, doubles, serial dates and
 * four-place currency units. QueryState holds every piece: the parsed SQL and parameter values,
 * the prepared statement with its metadata and buffers, and the open cursor. Parsing is deferred
 * until something needs the names, and preparing is redone when the attachment's generation
 * changes. The state registers itself with its transaction and attachment, which close its cursor
 * or free its statement when they end.
 */
#include "database/fb/FbQuery.h"

#include "database/fb/FbInternal.h"
#include "database/fb/FbTransaction.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace morvik {

using namespace fbdetail;

namespace fbdetail {
namespace {

// Days from Firebird's day 0 (1858-11-17) to the serial day 0 (1899-12-30).
constexpr int kSerialDateOffset = 15018;
// ISC_TIME counts 1/10000 seconds.
constexpr int kTimeUnitsPerSecond = 10000;

// Identifiers are checked in ASCII only; bytes of a multibyte character never start or continue a
// parameter name.
bool isIdentStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool isIdentChar(char c) {
    return isIdentStart(c) || (c >= '0' && c <= '9') || c == '$';
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// ASCII case-insensitive comparison, so ":Name" and ":NAME" name the same parameter, and field
// aliases match in any letter case.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

struct NameHash {
    using is_transparent = void;
    // Multiply-xor hash over upper-cased bytes. It must fold case exactly as sameName does, or two
    // names that compare equal would land in different buckets and fieldByName lookups would miss.
    std::size_t operator()(std::string_view s) const {
        std::size_t h = 1469598103934665603ull;
        for (char c : s)
            h = (h ^ static_cast<unsigned char>(upper(c))) * 1099511628211ull;
        return h;
    }
};
struct NameEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return sameName(a, b); }
};

// Replaces named parameters by "?" and lists the name of every position ("" for a "?" written as such).
// Text inside literals, quoted names and comments is copied unchanged.
void parseSql(std::string_view sql, std::string& out, std::vector<std::string>& names) {
    // Example: "WHERE A = :a AND B = ? AND C = ':x'" becomes "WHERE A = ? AND B = ? AND C = ':x'"
    // with names {"a", ""}. The ':x' inside the literal is copied unchanged.
    out.clear();
    names.clear();
    out.reserve(sql.size());
    const std::size_t n = sql.size();
    std::size_t i = 0;
    auto copyTo = [&](std::size_t end) {
        out.append(sql.substr(i, end - i));
        i = end;
    };
    while (i < n) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            std::size_t j = sql.find(c, i + 1);
            // An unterminated literal or quoted name runs to the end of the text. Any ':' or '?'
            // after it is then not seen as a parameter.
            copyTo(j == std::string_view::npos ? n : j + 1);
        } else if ((c == 'q' || c == 'Q') && i + 2 < n && sql[i + 1] == '\'' &&
                   (i == 0 || !isIdentChar(sql[i - 1]))) {
            // Alternative literal q'<x>...<x>' with paired brackets.
            char open = sql[i + 2];
            // Any other opening character closes itself, so q'!...!' ends at "!'".
            char close = open == '(' ? ')' : open == '[' ? ']' : open == '{' ? '}' : open == '<' ? '>' : open;
            std::size_t j = i + 3;
            while (j + 1 < n && !(sql[j] == close && sql[j + 1] == '\''))
                ++j;
            copyTo(j + 1 < n ? j + 2 : n);
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            std::size_t j = sql.find('\n', i);
            copyTo(j == std::string_view::npos ? n : j);
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            std::size_t j = sql.find("*/", i + 2);
            copyTo(j == std::string_view::npos ? n : j + 2);
        } else if (c == ':' && i + 1 < n && isIdentStart(sql[i + 1])) {
            std::size_t j = i + 1;
            while (j < n && isIdentChar(sql[j]))
                ++j;
            names.emplace_back(sql.substr(i + 1, j - i - 1));
            out += '?';
            i = j;
        } else if (c == '?') {
            names.emplace_back();
            out += '?';
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
}

enum class ValueKind { Null, Int64, Double, Text, Date, Currency };

struct ParamValue {
    ValueKind kind = ValueKind::Null;
    std::int64_t number = 0;
    double real = 0;
    std::string text; // UTF-8; converted to the wire form when sent
};

struct Param {
    std::string name;
    ParamValue value;
};

struct FieldInfo {
    std::string name;
    unsigned type = 0;
    int subType = 0;
    int scale = 0;
    unsigned length = 0;
    unsigned charset = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
    WireText wire = WireText::Cp932;
};

struct InputSlot {
    unsigned type = 0;
    unsigned length = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

// Assumes n stays in 0..18; callers either check this or pass scales that come from the server.
std::int64_t pow10(int n) {
    std::int64_t r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

// value / 10^digits, rounded half away from zero.
std::int64_t divideRounded(std::int64_t value, int digits) {
    // Dividing by more than 10^18 always rounds to 0 for any int64, and it also avoids overflow in
    // pow10.
    if (digits > 18) return 0;
    std::int64_t d = pow10(digits);
    std::int64_t q = value / d, r = value % d;
    // Example: -125 with 1 digit gives q = -12 and r = -5. Since 5*2 >= 10, q becomes -13.
    if (r >= 0 ? r * 2 >= d : -r * 2 >= d) q += value < 0 ? -1 : 1;
    return q;
}

std::string formatScaled(std::int64_t value, int scale) {
    char buf[48];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    std::string digits(buf, end);
    if (scale >= 0)
        return scale == 0 || value == 0 ? digits : digits + std::string(static_cast<std::size_t>(scale), '0');
    bool negative = value < 0;
    if (negative) digits.erase(0, 1);
    std::size_t places = static_cast<std::size_t>(-scale);
    // Leading zeros are padded so that at least one whole digit remains. Example: -5 at scale -2
    // gives digits "005", whole "0", fraction "05", so the text is "-0.05".
    if (digits.size() <= places) digits.insert(0, places - digits.size() + 1, '0');
    std::string whole = digits.substr(0, digits.size() - places);
    std::string fraction = digits.substr(digits.size() - places);
    // Trailing fraction zeros are dropped: 1200 at scale -2 gives "12", not "12.00".
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    std::string r = negative && (whole != "0" || !fraction.empty()) ? "-" : "";
    r += whole;
    if (!fraction.empty()) r += "." + fraction;
    return r;
}

std::string formatDouble(double v) {
    char buf[40];
    // 15 significant digits is the most a double always round-trips through decimal text, so
    // values such as 0.1 print without a binary tail.
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

std::string formatDate(platform::SerialDate d) {
    int y = 0, m = 0, day = 0;
    platform::decodeDate(d, y, m, day);
    char buf[24];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", y, m, day);
    return buf;
}

std::string formatTime(unsigned units) {
    unsigned s = units / kTimeUnitsPerSecond;
    char buf[16];
    // Fractions of a second are dropped. Example: 452960000 units are 45296 s, printed as
    // "12:34:56".
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", s / 3600, s / 60 % 60, s % 60);
    return buf;
}

// Parses a decimal text exactly into units of 10^-places, rounding half away from zero. False when it is not
// a number.
bool parseDecimal(std::string_view s, int places, std::int64_t& out) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    std::int64_t value = 0;
    int kept = 0;
    bool seenDot = false, any = false, roundUp = false, decided = false;
    for (char c : s) {
        // A second '.' is not skipped and falls through to the digit check, which rejects it.
        if (c == '.' && !seenDot) {
            seenDot = true;
            continue;
        }
        if (c < '0' || c > '9') return false;
        any = true;
        if (seenDot) {
            if (kept == places) {
                // Only the first digit past the kept places decides rounding. Example with 4
                // places: "1.23456" keeps 12345, sees 6 and gives 12346. The sign is applied after
                // the increment, so negatives round away from zero too.
                if (!decided) roundUp = c >= '5';
                decided = true;
                continue;
            }
            ++kept;
        }
        // The check runs before each multiply-add, so a digit string too long for int64 is
        // reported as not a number instead of wrapping.
        if (value > (std::numeric_limits<std::int64_t>::max() - 9) / 10) return false;
        value = value * 10 + (c - '0');
    }
    if (!any) return false;
    for (; kept < places; ++kept) {
        if (value > std::numeric_limits<std::int64_t>::max() / 10) return false;
        value *= 10;
    }
    if (roundUp) ++value;
    out = negative ? -value : value;
    return true;
}

} // namespace

struct QueryState {
    std::shared_ptr<AttachmentState> owner;
    TransactionState* tr = nullptr;

    std::string sql;
    // When false, the SQL is sent exactly as written and every server input is bound as NULL.
    bool paramCheck = true;
    bool parsed = false;
    std::string parsedSql;
    // One entry per '?' in parsedSql, in order. Repeated names share one Param, so ":a ... :a ...
    // ?" gives params {a} and positionParam {0, 0, -1}.
    std::vector<int> positionParam; // index into params, -1 for an unnamed position
    std::vector<Param> params;

    Firebird::IStatement* stmt = nullptr;
    // Compared with the attachment's generation, so a statement prepared before a reconnect is
    // prepared again.
    unsigned preparedGeneration = 0;
    unsigned stmtType = 0;
    bool hasCursor = false;
    // Input metadata as the server described it. inMeta is the layout rebuilt from it to match the
    // types of the values actually set.
    Firebird::IMessageMetadata* serverInMeta = nullptr;
    Firebird::IMessageMetadata* inMeta = nullptr;
    Firebird::IMessageMetadata* outMeta = nullptr;
    std::vector<InputSlot> inSlots;
    std::vector<unsigned char> inBuf;
    std::vector<FieldInfo> fields;
    // The transparent hash and equality let lookups take a string_view without building a
    // std::string.
    std::unordered_map<std::string, int, NameHash, NameEqual> fieldByName;
    std::vector<unsigned char> outBuf;

    Firebird::IResultSet* cursor = nullptr;
    // True only while outBuf holds a fetched or returned row; field() refuses reads otherwise.
    bool rowValid = false;
    bool atEnd = false;

    Status status;

    ~QueryState();
    void releaseStatement() noexcept;
    void closeCursor() noexcept;
    void ensureParsed();
    Param& param(std::string_view name);
    void prepare();
    void requireRunnable();
    void buildInput();
    const FieldInfo& field(int index) const;
    const unsigned char* data(const FieldInfo& f) const { return outBuf.data() + f.offset; }
    bool fieldIsNull(const FieldInfo& f) const {
        // The null indicator is read by memcpy because the offset the server gives is not known
        // here to be aligned for int16.
        std::int16_t flag;
        std::memcpy(&flag, outBuf.data() + f.nullOffset, sizeof flag);
        return flag != 0;
    }
    std::string readBlob(const FieldInfo& f) const;
    void text(int index, std::string& out) const;
    std::int64_t int64(int index) const;
    double real(int index) const;
    platform::SerialDate date(int index) const;
    std::int64_t currency(int index) const;
};

namespace {

template <typename T> T load(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T> void store(unsigned char* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

bool isInteger(unsigned type) {
    return type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64;
}

std::int64_t loadInteger(const FieldInfo& f, const unsigned char* p) {
    switch (f.type) {
    case SQL_SHORT:
        return load<std::int16_t>(p);
    case SQL_LONG:
        return load<std::int32_t>(p);
    default:
        return load<std::int64_t>(p);
    }
}

double loadReal(const FieldInfo& f, const unsigned char* p) {
    return f.type == SQL_FLOAT ? static_cast<double>(load<float>(p)) : load<double>(p);
}

// The value itself cannot be read as asked (a text that is not a number, for example): a data failure,
// not a mistake of the program.
[[noreturn]] void conversionError(const FieldInfo& f, const char* what) {
    throw EDatabaseError("Field \"" + f.name + "\" cannot be read as " + what, 0, 0);
}

} // namespace

QueryState::~QueryState() {
    releaseStatement();
    // This state leaves both owner lists, so a later teardown of the transaction or the attachment
    // never calls back into freed memory.
    if (tr) eraseValue(tr->queries, this);
    if (owner) eraseValue(owner->queries, this);
}

void QueryState::closeCursor() noexcept {
    if (cursor) {
        QuietStatus st;
        cursor->close(&st);
        // A cursor that failed to close is released instead, so its reference is not kept.
        if (st.failed()) cursor->release();
        cursor = nullptr;
        rowValid = false;
        // atEnd is set so that next() on a closed cursor and eof() both report the end.
        atEnd = true;
    }
}

void QueryState::releaseStatement() noexcept {
    closeCursor();
    rowValid = false;
    if (inMeta) inMeta->release();
    if (serverInMeta) serverInMeta->release();
    if (outMeta) outMeta->release();
    inMeta = serverInMeta = outMeta = nullptr;
    inSlots.clear();
    if (stmt) {
        QuietStatus st;
        stmt->free(&st);
        if (st.failed()) stmt->release();
        stmt = nullptr;
    }
}

void QueryState::ensureParsed() {
    if (parsed) return;
    std::vector<std::string> names;
    // With the check off, no names are collected, so positionParam stays empty until prepare sizes
    // it from the server.
    if (paramCheck)
        parseSql(sql, parsedSql, names);
    else
        parsedSql = sql;
    params.clear();
    positionParam.clear();
    for (const std::string& name : names) {
        if (name.empty()) {
            positionParam.push_back(-1);
            continue;
        }
        int found = -1;
        for (std::size_t k = 0; k < params.size(); ++k)
            if (sameName(params[k].name, name)) found = static_cast<int>(k);
        if (found < 0) {
            found = static_cast<int>(params.size());
            params.push_back(Param{name, {}});
        }
        positionParam.push_back(found);
    }
    parsed = true;
}

Param& QueryState::param(std::string_view name) {
    ensureParsed();
    // A leading ':' is accepted so that callers may pass the name as written in the SQL.
    if (!name.empty() && name.front() == ':') name.remove_prefix(1);
    for (Param& p : params)
        if (sameName(p.name, name)) return p;
    throw usageError("Parameter \"" + std::string(name) + "\" not found");
}

void QueryState::requireRunnable() {
    if (!owner || !owner->att) throw usageError("The statement cannot run: the database is not connected");
    if (!tr) throw usageError("The statement cannot run: its transaction no longer exists");
    if (!tr->tra) throw usageError("The statement cannot run: its transaction is not active");
}

void QueryState::prepare() {
    requireRunnable();
    // The prepared statement is reused while the attachment is the same one; the transaction it
    // was prepared with is not compared.
    if (stmt && preparedGeneration == owner->generation) return;
    releaseStatement();
    ensureParsed();
    // Whitespace-only text is refused here instead of being sent to the server.
    if (parsedSql.find_first_not_of(" \t\r\n") == std::string::npos)
        throw usageError("The SQL text is empty");
    std::string wireSql = toWire(parsedSql, owner->wire, "the SQL statement");
    stmt = owner->att->prepare(&status, tr->tra, static_cast<unsigned>(wireSql.size()), wireSql.c_str(),
                               static_cast<unsigned>(owner->dialect),
                               Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    preparedGeneration = owner->generation;
    try {
        stmtType = stmt->getType(&status);
        hasCursor = (stmt->getFlags(&status) & Firebird::IStatement::FLAG_HAS_CURSOR) != 0;
        serverInMeta = stmt->getInputMetadata(&status);
        outMeta = stmt->getOutputMetadata(&status);
        unsigned inCount = serverInMeta->getCount(&status);
        // Every server input becomes an unnamed position, which buildInput sends as NULL with the
        // server's own type.
        if (!paramCheck) positionParam.assign(inCount, -1);
        // Example: "A = :a AND B = :a" has two positions naming one parameter. This holds if the
        // server also counts 2 inputs.
        if (inCount != positionParam.size())
            throw usageError("The statement has " + std::to_string(inCount) +
                             " parameters, the SQL text names " + std::to_string(positionParam.size()));
        fields.clear();
        fieldByName.clear();
        unsigned outCount = outMeta->getCount(&status);
        fields.reserve(outCount);
        for (unsigned i = 0; i < outCount; ++i) {
            FieldInfo f;
            const char* alias = outMeta->getAlias(&status, i);
            appendFromWire(f.name, alias, std::strlen(alias), owner->wire);
            // The low bit of a Firebird SQL type marks a nullable value; it is cleared so the type
            // switches below match.
            f.type = outMeta->getType(&status, i) & ~1u;
            f.subType = outMeta->getSubType(&status, i);
            f.scale = outMeta->getScale(&status, i);
            f.length = outMeta->getLength(&status, i);
            f.charset = outMeta->getCharSet(&status, i);
            f.offset = outMeta->getOffset(&status, i);
            f.nullOffset = outMeta->getNullOffset(&status, i);
            f.wire = wireTextOfCharset(f.charset);
            // emplace keeps the first index when two columns share an alias, so lookup by that
            // name finds the leftmost column.
            fieldByName.emplace(f.name, static_cast<int>(fields.size()));
            fields.push_back(std::move(f));
        }
        outBuf.assign(outMeta->getMessageLength(&status), 0);
    } catch (...) {
        releaseStatement();
        throw;
    }
}

// The input message describes every value in its own type; the server converts to the parameter's type.
// The layout is rebuilt only when a type or a text capacity changes.
void QueryState::buildInput() {
    const std::size_t count = positionParam.size();
    // The layout is also rebuilt when the number of positions no longer matches the slots built
    // before.
    bool rebuild = inMeta == nullptr || inSlots.size() != count;
    std::vector<std::string> wireTexts(count);
    std::vector<InputSlot> wanted(count);
    for (std::size_t i = 0; i < count; ++i) {
        const ParamValue* v =
            positionParam[i] < 0 ? nullptr : &params[static_cast<std::size_t>(positionParam[i])].value;
        InputSlot& s = wanted[i];
        switch (v ? v->kind : ValueKind::Null) {
        case ValueKind::Null:
            // A NULL is sent in the server's own type and length. The null indicator alone carries
            // the value, and the type still has to be valid for the column.
            s.type = serverInMeta->getType(&status, static_cast<unsigned>(i)) & ~1u;
            s.length = serverInMeta->getLength(&status, static_cast<unsigned>(i));
            break;
        case ValueKind::Int64:
        case ValueKind::Currency:
            s.type = SQL_INT64;
            s.length = 8;
            break;
        case ValueKind::Double:
            s.type = SQL_DOUBLE;
            s.length = 8;
            break;
        case ValueKind::Date:
            s.type = SQL_TYPE_DATE;
            s.length = 4;
            break;
        case ValueKind::Text:
            wireTexts[i] =
                toWire(v->text, owner->wire,
                       "parameter \"" + params[static_cast<std::size_t>(positionParam[i])].name + "\"");
            if (wireTexts[i].size() > 32765) throw usageError("A text parameter is longer than 32765 bytes");
            s.type = SQL_VARYING;
            // An empty text gets capacity 1, so the slot length is never 0.
            s.length = static_cast<unsigned>(std::max<std::size_t>(wireTexts[i].size(), 1));
            // A slot that already has room is kept. Example: "abcdef" builds capacity 6, a later
            // "abc" reuses it, and "abcdefgh" forces a rebuild at 8.
            if (!rebuild && inSlots[i].type == SQL_VARYING && inSlots[i].length >= s.length)
                s.length = inSlots[i].length;
            break;
        }
        // Currency travels as a scaled integer, so the scale is part of the layout too.
        if (v && v->kind == ValueKind::Currency) s.type = SQL_INT64 | 0x10000;
        if (!rebuild && (inSlots[i].type != s.type || inSlots[i].length != s.length)) rebuild = true;
    }
    if (rebuild) {
        if (inMeta) inMeta->release();
        inMeta = nullptr;
        // The builder starts from the server's layout, so NULL slots keep the server's subtype,
        // scale and length, and only the type is restated, marked nullable.
        Firebird::IMetadataBuilder* builder = serverInMeta->getBuilder(&status);
        try {
            for (std::size_t i = 0; i < count; ++i) {
                unsigned idx = static_cast<unsigned>(i);
                InputSlot& s = wanted[i];
                bool currency = (s.type & 0x10000) != 0;
                unsigned type = s.type & 0xFFFF;
                const ParamValue* v = positionParam[i] < 0
                                          ? nullptr
                                          : &params[static_cast<std::size_t>(positionParam[i])].value;
                builder->setType(&status, idx, type | 1);
                if (v && v->kind != ValueKind::Null) {
                    builder->setSubType(&status, idx, 0);
                    // A scale of -4 makes the server read the int64 as value / 10000, matching the
                    // units of setCurrency.
                    builder->setScale(&status, idx, currency ? -4 : 0);
                    builder->setLength(&status, idx, s.length);
                    // The text is already in the connection's wire form, so the slot declares the
                    // connection's character set.
                    if (type == SQL_VARYING) builder->setCharSet(&status, idx, owner->charsetId);
                }
            }
            inMeta = builder->getMetadata(&status);
            builder->release();
        } catch (...) {
            builder->release();
            throw;
        }
        // Offsets are taken from the built metadata, because the client library decides alignment
        // and the null positions.
        for (std::size_t i = 0; i < count; ++i) {
            unsigned idx = static_cast<unsigned>(i);
            wanted[i].offset = inMeta->getOffset(&status, idx);
            wanted[i].nullOffset = inMeta->getNullOffset(&status, idx);
        }
        inSlots = std::move(wanted);
        inBuf.assign(inMeta->getMessageLength(&status), 0);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const ParamValue* v =
            positionParam[i] < 0 ? nullptr : &params[static_cast<std::size_t>(positionParam[i])].value;
        const InputSlot& s = inSlots[i];
        unsigned char* p = inBuf.data() + s.offset;
        bool null = !v || v->kind == ValueKind::Null;
        // The indicator is written on every call, since a slot that was NULL last time may carry a
        // value now.
        store<std::int16_t>(inBuf.data() + s.nullOffset, null ? -1 : 0);
        if (null) continue;
        switch (v->kind) {
        case ValueKind::Int64:
        case ValueKind::Currency:
            store<std::int64_t>(p, v->number);
            break;
        case ValueKind::Double:
            store<double>(p, v->real);
            break;
        case ValueKind::Date:
            store<ISC_DATE>(p, static_cast<ISC_DATE>(v->number + kSerialDateOffset));
            break;
        case ValueKind::Text:
            // A VARYING slot is a 2-byte length followed by the bytes, and toWire's output was
            // checked above to fit that length.
            store<std::uint16_t>(p, static_cast<std::uint16_t>(wireTexts[i].size()));
            std::memcpy(p + 2, wireTexts[i].data(), wireTexts[i].size());
            break;
        case ValueKind::Null:
            break;
        }
    }
}

const FieldInfo& QueryState::field(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= fields.size())
        throw usageError("Field index " + std::to_string(index) + " is out of range");
    if (!rowValid)
        throw usageError("There is no current row to read field \"" +
                         fields[static_cast<std::size_t>(index)].name + "\" from");
    return fields[static_cast<std::size_t>(index)];
}

std::string QueryState::readBlob(const FieldInfo& f) const {
    // A blob id is only valid inside the transaction that fetched the row, so reading needs that
    // transaction still active.
    if (!owner->att || !tr || !tr->tra)
        throw usageError("The blob of field \"" + f.name + "\" cannot be read without its transaction");
    ISC_QUAD id = load<ISC_QUAD>(data(f));
    // A local throwing status is used because this method is const and cannot use the member
    // status.
    Status st;
    Firebird::IBlob* blob = owner->att->openBlob(&st, tr->tra, &id, 0, nullptr);
    std::string bytes;
    try {
        char buf[16384];
        for (;;) {
            unsigned got = 0;
            // Segment results other than NO_DATA, including a partly filled buffer, append what
            // they got, and the loop keeps reading. Errors throw through the status.
            int r = blob->getSegment(&st, sizeof buf, buf, &got);
            if (r == Firebird::IStatus::RESULT_NO_DATA) break;
            bytes.append(buf, got);
        }
        blob->close(&st);
    } catch (...) {
        // On failure the blob is released without closing it; on success close ends it.
        blob->release();
        throw;
    }
    return bytes;
}

void QueryState::text(int index, std::string& out) const {
    const FieldInfo& f = field(index);
    out.clear();
    if (fieldIsNull(f)) return;
    const unsigned char* p = data(f);
    switch (f.type) {
    case SQL_TEXT:
        // CHAR values keep their full declared length, trailing pad spaces included.
        appendFromWire(out, reinterpret_cast<const char*>(p), f.length, f.wire);
        return;
    case SQL_VARYING:
        appendFromWire(out, reinterpret_cast<const char*>(p + 2), load<std::uint16_t>(p), f.wire);
        return;
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        out = formatScaled(loadInteger(f, p), f.scale);
        return;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        out = formatDouble(loadReal(f, p));
        return;
    case SQL_TYPE_DATE:
        out = formatDate(static_cast<int>(load<ISC_DATE>(p)) - kSerialDateOffset);
        return;
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP ts = load<ISC_TIMESTAMP>(p);
        out = formatDate(static_cast<int>(ts.timestamp_date) - kSerialDateOffset) + " " +
              formatTime(ts.timestamp_time);
        return;
    }
    case SQL_TYPE_TIME:
        out = formatTime(load<ISC_TIME>(p));
        return;
    case SQL_BOOLEAN:
        out = *p ? "True" : "False";
        return;
    case SQL_BLOB: {
        std::string bytes = readBlob(f);
        // Only subtype 1 is text and converted from the wire; any other blob is returned as raw
        // bytes in the string.
        if (f.subType == 1)
            appendFromWire(out, bytes.data(), bytes.size(), f.wire);
        else
            out = std::move(bytes);
        return;
    }
    default:
        conversionError(f, "text");
    }
}

std::int64_t QueryState::int64(int index) const {
    const FieldInfo& f = field(index);
    if (fieldIsNull(f)) return 0;
    const unsigned char* p = data(f);
    if (isInteger(f.type)) {
        std::int64_t v = loadInteger(f, p);
        // Example: 12345 at scale -2 is 123.45 and gives 123; 12350 gives 124, because halves
        // round away from zero.
        if (f.scale >= 0) return v * pow10(f.scale);
        return divideRounded(v, -f.scale);
    }
    switch (f.type) {
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        double d = std::round(loadReal(f, p));
        // The negated comparison also rejects NaN, which fails every ordering test.
        if (!(std::fabs(d) < 9.2e18)) conversionError(f, "an integer");
        return static_cast<std::int64_t>(d);
    }
    case SQL_TYPE_DATE:
    case SQL_TIMESTAMP:
        // Dates and timestamps read as integers give the serial day; the time of day is dropped.
        return date(index);
    case SQL_BOOLEAN:
        return *p ? 1 : 0;
    case SQL_TEXT:
    case SQL_VARYING: {
        std::string s;
        text(index, s);
        std::int64_t v = 0;
        // With 0 places, "12.5" rounds to 13, and any text that is not a plain decimal fails.
        if (!parseDecimal(s, 0, v)) conversionError(f, "an integer");
        return v;
    }
    default:
        conversionError(f, "an integer");
    }
}

double QueryState::real(int index) const {
    const FieldInfo& f = field(index);
    if (fieldIsNull(f)) return 0;
    const unsigned char* p = data(f);
    if (isInteger(f.type)) {
        double v = static_cast<double>(loadInteger(f, p));
        return f.scale >= 0 ? v * static_cast<double>(pow10(f.scale))
                            : v / static_cast<double>(pow10(-f.scale));
    }
    switch (f.type) {
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return loadReal(f, p);
    case SQL_TYPE_DATE:
        return date(index);
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP ts = load<ISC_TIMESTAMP>(p);
        return static_cast<double>(static_cast<int>(ts.timestamp_date) - kSerialDateOffset) +
               ts.timestamp_time / (86400.0 * kTimeUnitsPerSecond);
    }
    case SQL_BOOLEAN:
        return *p ? 1 : 0;
    case SQL_TEXT:
    case SQL_VARYING: {
        std::string s;
        text(index, s);
        const char* begin = s.c_str();
        char* end = nullptr;
        double v = std::strtod(begin, &end);
        // Trailing blanks are allowed, but any other text after the number makes it fail.
        while (end && (*end == ' ' || *end == '\t'))
            ++end;
        if (end == begin || (end && *end != '\0')) conversionError(f, "a number");
        return v;
    }
    default:
        conversionError(f, "a number");
    }
}

platform::SerialDate QueryState::date(int index) const {
    const FieldInfo& f = field(index);
    if (fieldIsNull(f)) return 0;
    const unsigned char* p = data(f);
    switch (f.type) {
    case SQL_TYPE_DATE:
        return static_cast<int>(load<ISC_DATE>(p)) - kSerialDateOffset;
    case SQL_TIMESTAMP:
        return static_cast<int>(load<ISC_TIMESTAMP>(p).timestamp_date) - kSerialDateOffset;
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        // Integer columns pass through int64, so a scaled numeric rounds to whole days first.
        return static_cast<platform::SerialDate>(int64(index));
    case SQL_TEXT:
    case SQL_VARYING: {
        std::string s;
        text(index, s);
        int y = 0, m = 0, d = 0;
        char sep1 = 0, sep2 = 0;
        // The separators must match and be '/', '-' or '.', in year-month-day order; the date must
        // also exist.
        if (std::sscanf(s.c_str(), " %d%c%d%c%d", &y, &sep1, &m, &sep2, &d) == 5 && sep1 == sep2 &&
            (sep1 == '/' || sep1 == '-' || sep1 == '.') && platform::isValidDate(y, m, d))
            return platform::encodeDate(y, m, d);
        conversionError(f, "a date");
    }
    default:
        conversionError(f, "a date");
    }
}

std::int64_t QueryState::currency(int index) const {
    const FieldInfo& f = field(index);
    if (fieldIsNull(f)) return 0;
    const unsigned char* p = data(f);
    if (isInteger(f.type)) {
        std::int64_t v = loadInteger(f, p);
        // The result is in 1/10000 units. Example: 12345 at scale -2 has shift 2 and gives
        // 1234500; 1234567 at scale -6 has shift -2 and gives 12346.
        int shift = 4 + f.scale;
        if (shift < 0) return divideRounded(v, -shift);
        std::int64_t m = pow10(shift);
        // The range is checked before multiplying, so large amounts raise a data error instead of
        // wrapping.
        if (v > std::numeric_limits<std::int64_t>::max() / m ||
            v < std::numeric_limits<std::int64_t>::min() / m)
            conversionError(f, "an amount (too large)");
        return v * m;
    }
    switch (f.type) {
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        // Scaling happens before rounding, so 1.23456 becomes 12346 units.
        double d = std::round(loadReal(f, p) * 10000.0);
        if (!(std::fabs(d) < 9.2e18)) conversionError(f, "an amount (too large)");
        return static_cast<std::int64_t>(d);
    }
    case SQL_TEXT:
    case SQL_VARYING: {
        std::string s;
        text(index, s);
        std::int64_t v = 0;
        if (!parseDecimal(s, 4, v)) conversionError(f, "an amount");
        return v;
    }
    default:
        conversionError(f, "an amount");
    }
}

void releaseQueryStatement(QueryState& q) noexcept {
    q.releaseStatement();
}

void closeQueryCursor(QueryState& q) noexcept {
    q.closeCursor();
}

// Called while a transaction ends: the cursor closes and the statement stops pointing at the
// transaction, but the prepared statement stays for the attachment to free.
void forgetQueryTransaction(QueryState& q) noexcept {
    q.closeCursor();
    q.tr = nullptr;
}

} // namespace fbdetail

// ---------------------------------------------------------------------------------------------------------

FbQuery::FbQuery(FbTransaction& transaction) : state_(std::make_unique<QueryState>()) {
    TransactionState& t = transaction.state();
    state_->owner = t.owner;
    state_->tr = &t;
    // The pointer stays valid across moves of FbQuery, because only the unique_ptr moves, not the
    // state.
    t.queries.push_back(state_.get());
    t.owner->queries.push_back(state_.get());
}

FbQuery::~FbQuery() = default;
FbQuery::FbQuery(FbQuery&&) noexcept = default;
FbQuery& FbQuery::operator=(FbQuery&&) noexcept = default;

QueryState& FbQuery::state() const {
    if (!state_) throw usageError("The statement was moved away");
    return *state_;
}

void FbQuery::setSql(std::string_view sql) {
    QueryState& q = state();
    // Any change of text frees the statement and forgets the parameter values, so values must be
    // set again after setSql.
    q.releaseStatement();
    q.sql.assign(sql);
    q.parsed = false;
    q.params.clear();
    q.positionParam.clear();
    q.fields.clear();
    q.fieldByName.clear();
}

void FbQuery::setSql(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) text += '\n';
        text += lines[i];
    }
    setSql(text);
}

void FbQuery::setSql(std::initializer_list<std::string_view> lines) {
    std::string text;
    bool first = true;
    for (std::string_view line : lines) {
        if (!first) text += '\n';
        first = false;
        text.append(line);
    }
    setSql(text);
}

void FbQuery::clearSql() {
    setSql(std::string_view());
}

void FbQuery::addSql(std::string_view line) {
    std::string text = state().sql;
    if (!text.empty()) text += '\n';
    text.append(line);
    setSql(text);
}

const std::string& FbQuery::sql() const {
    return state().sql;
}

void FbQuery::setParamCheck(bool on) {
    QueryState& q = state();
    if (q.paramCheck == on) return;
    // A copy is taken because setSql would otherwise assign from the very string it writes into.
    // The flag is set after the reset, which is safe because parsing waits until the names are
    // next needed.
    std::string sql = q.sql;
    setSql(sql);
    q.paramCheck = on;
}

bool FbQuery::paramCheck() const {
    return state().paramCheck;
}

// Asking about parameters parses the SQL without preparing it, so this works with no connection.
bool FbQuery::paramExists(std::string_view name) const {
    QueryState& q = state();
    q.ensureParsed();
    for (const Param& p : q.params)
        if (sameName(p.name, name)) return true;
    return false;
}

std::vector<std::string> FbQuery::paramNames() const {
    QueryState& q = state();
    q.ensureParsed();
    std::vector<std::string> names;
    for (const Param& p : q.params)
        names.push_back(p.name);
    return names;
}

void FbQuery::setNull(std::string_view name) {
    // Every setter throws a usage error for a name that does not appear in the SQL.
    state().param(name).value = ParamValue{};
}

void FbQuery::setInteger(std::string_view name, int value) {
    setInt64(name, value);
}

void FbQuery::setInt64(std::string_view name, std::int64_t value) {
    ParamValue& v = state().param(name).value;
    v.kind = ValueKind::Int64;
    v.number = value;
}

void FbQuery::setDouble(std::string_view name, double value) {
    ParamValue& v = state().param(name).value;
    v.kind = ValueKind::Double;
    v.real = value;
}

void FbQuery::setText(std::string_view name, std::string_view utf8) {
    ParamValue& v = state().param(name).value;
    v.kind = ValueKind::Text;
    v.text.assign(utf8);
}

void FbQuery::setDate(std::string_view name, platform::SerialDate value) {
    ParamValue& v = state().param(name).value;
    v.kind = ValueKind::Date;
    v.number = value;
}

void FbQuery::setCurrency(std::string_view name, std::int64_t value) {
    ParamValue& v = state().param(name).value;
    v.kind = ValueKind::Currency;
    v.number = value;
}

void FbQuery::clearParams() {
    QueryState& q = state();
    for (Param& p : q.params)
        p.value = ParamValue{};
}

void FbQuery::prepare() {
    state().prepare();
}

bool FbQuery::prepared() const {
    // Unlike the other accessors, this one never throws: a moved-away or disconnected query simply
    // reports false.
    return state_ && state_->stmt && state_->owner && state_->owner->att &&
           state_->preparedGeneration == state_->owner->generation;
}

FbStatementType FbQuery::statementType() {
    QueryState& q = state();
    // The statement type is known only after preparing, so asking for it needs a connection and an
    // active transaction.
    q.prepare();
    switch (q.stmtType) {
    case isc_info_sql_stmt_select:
        return FbStatementType::Select;
    case isc_info_sql_stmt_insert:
        return FbStatementType::Insert;
    case isc_info_sql_stmt_update:
        return FbStatementType::Update;
    case isc_info_sql_stmt_delete:
        return FbStatementType::Delete;
    case isc_info_sql_stmt_ddl:
        return FbStatementType::Ddl;
    case isc_info_sql_stmt_exec_procedure:
        return FbStatementType::ExecProcedure;
    case isc_info_sql_stmt_select_for_upd:
        return FbStatementType::SelectForUpdate;
    case isc_info_sql_stmt_set_generator:
        return FbStatementType::SetGenerator;
    case isc_info_sql_stmt_savepoint:
        return FbStatementType::Savepoint;
    case isc_info_sql_stmt_start_trans:
    case isc_info_sql_stmt_commit:
    case isc_info_sql_stmt_rollback:
        return FbStatementType::TransactionControl;
    case 0:
        return FbStatementType::Unknown;
    default:
        return FbStatementType::Other;
    }
}

void FbQuery::open() {
    QueryState& q = state();
    q.closeCursor();
    q.rowValid = false;
    q.prepare();
    // Statements without a cursor are sent to execute, which also handles singleton results.
    if (!q.hasCursor) throw usageError("The statement returns no rows; run it with execute");
    q.buildInput();
    q.cursor = q.stmt->openCursor(&q.status, q.tr->tra, q.inMeta, q.inBuf.data(), q.outMeta, 0);
    q.atEnd = false;
}

bool FbQuery::next() {
    QueryState& q = state();
    if (!q.cursor) throw usageError("The statement is not open");
    // A result set at its end stays open until closed; fetching past the end is an error to the server.
    if (q.atEnd) return false;
    if (q.cursor->fetchNext(&q.status, q.outBuf.data()) == Firebird::IStatus::RESULT_OK) {
        q.rowValid = true;
        return true;
    }
    q.rowValid = false;
    q.atEnd = true;
    return false;
}

bool FbQuery::eof() const {
    // A query that was never opened and holds no row counts as at the end, as does a moved-away
    // one.
    return !state_ || state_->atEnd || (!state_->cursor && !state_->rowValid);
}

bool FbQuery::isOpen() const {
    return state_ && state_->cursor != nullptr;
}

void FbQuery::close() {
    QueryState& q = state();
    q.rowValid = false;
    q.atEnd = true;
    if (!q.cursor) return;
    Firebird::IResultSet* cursor = q.cursor;
    // The member is cleared before closing, so a close that throws does not leave a dangling
    // cursor behind; the interface is released instead.
    q.cursor = nullptr;
    try {
        cursor->close(&q.status);
    } catch (...) {
        cursor->release();
        throw;
    }
}

std::int64_t FbQuery::execute() {
    QueryState& q = state();
    q.closeCursor();
    q.rowValid = false;
    q.prepare();
    // A cursor statement is opened and its first row fetched, so hasRow and the field readers work
    // at once. No row count is returned for it.
    if (q.hasCursor) {
        open();
        next();
        return 0;
    }
    if (q.stmtType == isc_info_sql_stmt_start_trans || q.stmtType == isc_info_sql_stmt_commit ||
        q.stmtType == isc_info_sql_stmt_rollback)
        throw usageError("Transactions are controlled through their transaction object, not by SQL");
    q.buildInput();
    // Statements that return one row without a cursor write it straight into outBuf, and rowValid
    // then allows reading it.
    bool outputs = !q.fields.empty();
    q.stmt->execute(&q.status, q.tr->tra, q.inMeta, q.inBuf.data(), outputs ? q.outMeta : nullptr,
                    outputs ? q.outBuf.data() : nullptr);
    q.rowValid = outputs;
    q.atEnd = !outputs;
    return static_cast<std::int64_t>(q.stmt->getAffectedRecords(&q.status));
}

bool FbQuery::hasRow() const {
    return state_ && state_->rowValid;
}

int FbQuery::fieldCount() const {
    return static_cast<int>(state().fields.size());
}

std::string FbQuery::fieldName(int index) const {
    const QueryState& q = state();
    if (index < 0 || static_cast<std::size_t>(index) >= q.fields.size())
        throw usageError("Field index " + std::to_string(index) + " is out of range");
    return q.fields[static_cast<std::size_t>(index)].name;
}

int FbQuery::fieldIndex(std::string_view name) const {
    const QueryState& q = state();
    // Lookup works without a current row and before or after a fetch, once the statement has been
    // prepared.
    auto it = q.fieldByName.find(name);
    return it == q.fieldByName.end() ? -1 : it->second;
}

bool FbQuery::fieldExists(std::string_view name) const {
    return fieldIndex(name) >= 0;
}

int FbQuery::requireField(std::string_view name) const {
    int i = fieldIndex(name);
    if (i < 0) throw usageError("Field \"" + std::string(name) + "\" not found");
    return i;
}

bool FbQuery::isNull(int index) const {
    const QueryState& q = state();
    return q.fieldIsNull(q.field(index));
}

std::string FbQuery::asText(int index) const {
    std::string out;
    state().text(index, out);
    return out;
}

void FbQuery::asText(int index, std::string& out) const {
    state().text(index, out);
}

int FbQuery::asInteger(int index) const {
    std::int64_t v = state().int64(index);
    // The value is read in full first and refused if it does not fit an int, instead of being
    // truncated.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw usageError("Field \"" + fieldName(index) + "\" is too large for an integer");
    return static_cast<int>(v);
}

std::int64_t FbQuery::asInt64(int index) const {
    return state().int64(index);
}
platform::SerialDate FbQuery::asDate(int index) const {
    return state().date(index);
}
std::int64_t FbQuery::asCurrency(int index) const {
    return state().currency(index);
}
double FbQuery::asDouble(int index) const {
    return state().real(index);
}

bool FbQuery::isNull(std::string_view name) const {
    // Each name lookup throws a usage error for an unknown field before any value is read.
    return isNull(requireField(name));
}
std::string FbQuery::asText(std::string_view name) const {
    return asText(requireField(name));
}
int FbQuery::asInteger(std::string_view name) const {
    return asInteger(requireField(name));
}
std::int64_t FbQuery::asInt64(std::string_view name) const {
    return asInt64(requireField(name));
}
platform::SerialDate FbQuery::asDate(std::string_view name) const {
    return asDate(requireField(name));
}
std::int64_t FbQuery::asCurrency(std::string_view name) const {
    return asCurrency(requireField(name));
}
double FbQuery::asDouble(std::string_view name) const {
    return asDouble(requireField(name));
}

} // namespace morvik
