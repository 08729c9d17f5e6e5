#include "export/XMLSaveDoc.h"

#include "export/CompactStore.h"
#include "platform/AtomicFile.h"
#include "platform/Text.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace morvik {
namespace {

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool isNameStartAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
}
bool isNameAscii(unsigned char c) {
    return isNameStartAscii(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// An element or attribute name must be an XML name. The characters EscapeText replaces are never name
// characters, so a valid name is its own escaped form and an invalid one stays invalid after escaping.
void checkName(std::string_view nameView, const char* what) {
    const std::string name(nameView);
    bool ok = !name.empty() && isNameStartAscii(static_cast<unsigned char>(name[0]));
    bool ascii = true;
    for (unsigned char c : name) {
        if (c >= 0x80)
            ascii = false;
        else if (!isNameAscii(c))
            ok = false;
    }
    if (!ascii)
        ok = xmlCheckUTF8(reinterpret_cast<const xmlChar*>(name.c_str())) &&
             xmlValidateName(reinterpret_cast<const xmlChar*>(name.c_str()), 0) == 0;
    if (!ok) throw std::invalid_argument(std::string("XML の") + what + "名として使えない名前です: " + name);
}

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool isUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        std::uint32_t cp = 0;
        if (c >= 0xC2 && c <= 0xDF)
            len = 2, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF)
            len = 3, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4)
            len = 4, cp = c & 0x07;
        else
            return false;
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += len;
    }
    return true;
}

// Control characters other than tab, line feed and carriage return cannot appear in an XML 1.0 file, and
// the text must be UTF-8; otherwise the importing product could not read the file.
void checkText(std::string_view text) {
    bool ascii = true;
    for (unsigned char c : text) {
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            throw std::invalid_argument("XML に書けない制御文字を含むテキストです。");
        if (c >= 0x80) ascii = false;
    }
    if (!ascii && !isUtf8(text)) throw std::invalid_argument("UTF-8 ではないテキストです。");
}

std::string systemError(int err) {
    return std::strerror(err);
}

// Position of the first byte at or after `from` that is not ASCII (or the size), eight bytes at a time.
std::size_t asciiRun(std::string_view s, std::size_t from) {
    std::size_t i = from;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        if (w & 0x8080808080808080ull) break;
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80)
        ++i;
    return i;
}

// An element is eight bytes: its name number, its depth below the document element and an attribute flag
// in one word, its text position in the other.
constexpr std::uint32_t kHasAttr = 0x80000000u;
constexpr std::uint32_t kNameBits = 20;
constexpr std::uint32_t kNameMask = (1u << kNameBits) - 1;
constexpr std::uint32_t kDepthMax = 0x7FF; // deeper elements are counted as this deep

} // namespace

namespace detail {

struct XmlNodeRec {
    std::uint32_t head; // name number | depth << kNameBits | kHasAttr
    std::uint32_t text; // text position, 0 for no content

    std::uint32_t name() const { return head & kNameMask; }
    std::uint32_t depth() const { return (head & ~kHasAttr) >> kNameBits; }
    bool hasAttr() const { return (head & kHasAttr) != 0; }
};

struct XmlAttrRec {
    std::uint32_t node; // element number + 1
    std::uint32_t name;
    std::uint32_t value;
};

struct XmlDocData {
    ChunkedVector<XmlNodeRec> nodes;
    std::vector<XmlAttrRec> attrs; // in element order
    TextPool texts;
    std::vector<std::string> names;
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::uint32_t, NameHash, std::equal_to<>> nameIds;
    // Elements from the document element to the one made last, by depth. While every new element goes under
    // one of them the creation order is the document order and an element's depth tells its parent.
    std::vector<std::uint32_t> path;
    // Once an element is appended to one that was already finished, every element's parent is kept here
    // (element number + 1 for element number + 1 - 1; 0 for the document element).
    std::vector<std::uint32_t> parents;
    bool inOrder = true;

    // While SaveAsMade runs: the file being written, the elements still open (from the document element
    // down) and the elements made so far. Nothing else of the document is kept.
    struct Open {
        std::uint32_t node;
        std::uint32_t name;
        bool tagOpen; // "<name ..." written without its ">"
    };
    struct Stream {
        XmlSink* sink = nullptr;
        std::string buf;
        std::vector<Open> open;
        std::uint32_t count = 0;
    };
    std::unique_ptr<Stream> stream;

    // Leaves the ordered form: the parents follow from the depths of the elements made so far.
    void keepParents() {
        inOrder = false;
        parents.assign(nodes.size(), 0);
        std::vector<std::uint32_t> stack;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const std::uint32_t depth = nodes[i].depth();
            stack.resize(depth);
            parents[i] = depth ? stack[depth - 1] : 0;
            stack.push_back(static_cast<std::uint32_t>(i + 1));
        }
    }

    // Names seen lately, by where the caller keeps them; the content is compared, so a reused buffer with
    // another name is still found correctly.
    struct Recent {
        const char* data = nullptr;
        std::uint32_t id = 0;
    };
    std::array<Recent, 256> recent{};

    std::uint32_t intern(std::string_view name, const char* what) {
        Recent& r = recent[(reinterpret_cast<std::uintptr_t>(name.data()) >> 3) & 255];
        if (r.data == name.data() && names[r.id] == name) return r.id;
        const std::uint32_t id = lookup(name, what);
        r = {name.data(), id};
        return id;
    }

    std::uint32_t lookup(std::string_view name, const char* what) {
        auto it = nameIds.find(name);
        if (it != nameIds.end()) return it->second;
        checkName(name, what);
        if (names.size() > kNameMask) throw std::length_error("XML の名前が多すぎます。");
        const auto id = static_cast<std::uint32_t>(names.size());
        names.emplace_back(name);
        nameIds.emplace(std::string(name), id);
        return id;
    }
};

// Receives the serialised UTF-8 text in pieces that end on whole characters and hands the file's bytes on.
class XmlSink {
public:
    explicit XmlSink(bool cp932) : cp932_(cp932) {}
    virtual ~XmlSink() = default;
    XmlSink(const XmlSink&) = delete;
    XmlSink& operator=(const XmlSink&) = delete;

    // Converts `text` to the file's bytes in its own storage (code page 932 is never longer than UTF-8)
    // and hands them on.
    void put(std::string& text) {
        if (!cp932_) {
            write(text);
            return;
        }
        std::size_t i = asciiRun(text, 0);
        if (i == text.size()) { // the usual piece: tags and numbers only
            write(text);
            return;
        }
        char* const p = text.data();
        std::size_t out = i;
        while (i < text.size()) {
            std::size_t j = i;
            while (j < text.size() && static_cast<unsigned char>(p[j]) >= 0x80)
                ++j;
            out = convert(p, i, j, out);
            i = asciiRun(text, j);
            std::memmove(p + out, p + j, i - j);
            out += i - j;
        }
        write(std::string_view(p, out));
    }

protected:
    virtual void write(std::string_view bytes) = 0;

private:
    // Code page 932 of each character met so far, looked up by code point: 0 not yet known, kUnmapped no
    // code page 932 form, 0x01nn the single byte nn, otherwise the two bytes. A file has few distinct
    // characters, so each is converted once.
    static constexpr std::uint16_t kUnmapped = 0xFFFF;

    [[noreturn]] static void unmapped() {
        throw EXmlSaveError("Shift_JIS で表せない文字があるため、ファイルを保存できません。");
    }

    std::uint16_t lookup(std::uint32_t cp, const char* utf8, std::size_t len) {
        if (cp >= 0x10000) return kUnmapped;
        std::uint16_t& v = codes_[cp];
        if (v != 0) return v;
        char outBytes[2];
        const std::size_t n = platform::cp932OfCharacter(std::string_view(utf8, len), outBytes);
        if (n == 0)
            v = kUnmapped;
        else if (n == 1)
            v = static_cast<std::uint16_t>(0x0100 | static_cast<unsigned char>(outBytes[0]));
        else
            v = static_cast<std::uint16_t>(static_cast<unsigned char>(outBytes[0]) << 8 |
                                           static_cast<unsigned char>(outBytes[1]));
        return v;
    }

    // Converts the non-ASCII characters p[from, to) and writes their bytes from p[out] on; returns the new
    // end. The text is valid UTF-8 (every text was checked when it was added).
    std::size_t convert(char* p, std::size_t from, std::size_t to, std::size_t out) {
        if (codes_.empty()) codes_.assign(0x10000, 0);
        std::size_t i = from;
        while (i < to) {
            const auto c0 = static_cast<unsigned char>(p[i]);
            std::size_t len = 0;
            std::uint32_t cp = 0;
            if (c0 >= 0xF0) {
                len = 4;
                cp = c0 & 0x07u;
            } else if (c0 >= 0xE0) {
                len = 3;
                cp = c0 & 0x0Fu;
            } else {
                len = 2;
                cp = c0 & 0x1Fu;
            }
            if (i + len > to) unmapped();
            for (std::size_t k = 1; k < len; ++k)
                cp = cp << 6 | (static_cast<unsigned char>(p[i + k]) & 0x3Fu);
            const std::uint16_t v = lookup(cp, p + i, len);
            if (v == kUnmapped) unmapped();
            i += len;
            if ((v >> 8) == 0x01) {
                p[out++] = static_cast<char>(v & 0xFF);
            } else {
                p[out++] = static_cast<char>(v >> 8);
                p[out++] = static_cast<char>(v & 0xFF);
            }
        }
        return out;
    }

    bool cp932_;
    std::vector<std::uint16_t> codes_;
};

} // namespace detail

namespace {

using detail::XmlSink;

class StringSink final : public XmlSink {
public:
    StringSink(bool cp932, std::string& out) : XmlSink(cp932), out_(out) {}

protected:
    void write(std::string_view bytes) override { out_.append(bytes); }

private:
    std::string& out_;
};

class FileSink final : public XmlSink {
public:
    FileSink(bool cp932, int fd, std::string path) : XmlSink(cp932), fd_(fd), path_(std::move(path)) {}

protected:
    void write(std::string_view bytes) override {
        const char* p = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            ssize_t n = ::write(fd_, p, left);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw EXmlSaveError("ファイルを保存できません。\r" + path_ + "\r" + systemError(errno));
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }

private:
    int fd_;
    std::string path_;
};

// Appends a value as the file carries it: escaped by EscapeText and then once more by the serialiser,
// which also writes carriage returns (and in attribute values tabs and line feeds) as character
// references so that a parser gives them back unchanged.
void appendValue(std::string& out, std::string_view raw, bool attribute) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char* rep = nullptr;
        switch (raw[i]) {
        case '&':
            rep = "&amp;amp;";
            break;
        case '<':
            rep = "&amp;lt;";
            break;
        case '>':
            rep = "&amp;gt;";
            break;
        case '"':
            rep = "&amp;quot;";
            break;
        case '\'':
            rep = "&amp;apos;";
            break;
        case '\r':
            rep = "&#13;";
            break;
        case '\n':
            rep = attribute ? "&#10;" : nullptr;
            break;
        case '\t':
            rep = attribute ? "&#9;" : nullptr;
            break;
        default:
            break;
        }
        if (!rep) continue;
        out.append(raw.data() + start, i - start);
        out.append(rep);
        start = i + 1;
    }
    out.append(raw.data() + start, raw.size() - start);
}

} // namespace

TXmlSaveDoc::TXmlSaveDoc(std::string version, std::string encoding, std::string standalone)
    : version_(std::move(version)), encoding_(std::move(encoding)), standalone_(std::move(standalone)),
      data_(std::make_unique<detail::XmlDocData>()) {
    if (version_.empty()) version_ = "1.0";
    if (equalsNoCase(encoding_, "Shift_JIS") || equalsNoCase(encoding_, "Shift-JIS") ||
        equalsNoCase(encoding_, "SJIS") || equalsNoCase(encoding_, "CP932") ||
        equalsNoCase(encoding_, "Windows-31J"))
        cp932_ = true;
    else if (equalsNoCase(encoding_, "UTF-8"))
        cp932_ = false;
    else
        throw std::invalid_argument("この XML の文字コードには対応していません: " + encoding_);
}

TXmlSaveDoc::~TXmlSaveDoc() = default;

std::string TXmlSaveDoc::EscapeText(std::string_view text) {
    if (text.find_first_of("&<>\"'") == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    // One pass gives the same result as replacing "&" first and then the others.
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

TXmlNode TXmlSaveDoc::DocumentElement() const {
    if (data_->stream) return data_->stream->count ? TXmlNode(1) : TXmlNode();
    return data_->nodes.size() ? TXmlNode(1) : TXmlNode();
}

std::uint32_t TXmlSaveDoc::appendStreamed(TXmlNode parent, std::string_view name, std::string_view text,
                                          std::string_view attrName, std::string_view attrValue) {
    detail::XmlDocData& d = *data_;
    detail::XmlDocData::Stream& st = *d.stream;
    if (st.count == 0) throw std::logic_error("XML の文書要素がまだ作られていません。");
    const std::uint32_t p = parent.index_ == 0 ? 1 : parent.index_;
    // The parent must still be open: the element made last or one of its ancestors.
    std::size_t depth = st.open.size();
    while (depth > 0 && st.open[depth - 1].node != p)
        --depth;
    if (depth == 0) {
        if (p > st.count) throw std::invalid_argument("この文書の要素ではありません。");
        throw std::logic_error("書き終えた要素には、書きながら保存する文書の要素を加えられません。");
    }
    if (st.count >= 0x7FFFFFFFu) throw std::length_error("XML 文書が大きすぎます。");

    // Everything is checked before anything is written.
    const std::uint32_t nameId = d.intern(name, "要素");
    checkText(text);
    std::uint32_t attrNameId = 0;
    if (!attrName.empty()) {
        attrNameId = d.intern(attrName, "属性");
        checkText(attrValue);
    }

    std::string& buf = st.buf;
    while (st.open.size() > depth)
        closeStreamed();
    if (st.open.back().tagOpen) {
        buf += '>';
        st.open.back().tagOpen = false;
    }
    buf += '<';
    buf += d.names[nameId];
    if (!attrName.empty()) {
        buf += ' ';
        buf += d.names[attrNameId];
        buf += "=\"";
        appendValue(buf, attrValue, true);
        buf += '"';
    }
    if (!text.empty()) {
        buf += '>';
        appendValue(buf, text, false);
    }
    const std::uint32_t index = ++st.count;
    st.open.push_back({index, nameId, text.empty()});
    if (buf.size() >= (1u << 20)) {
        st.sink->put(buf);
        buf.clear();
    }
    return index;
}

void TXmlSaveDoc::closeStreamed() {
    detail::XmlDocData& d = *data_;
    detail::XmlDocData::Stream& st = *d.stream;
    const detail::XmlDocData::Open& o = st.open.back();
    if (o.tagOpen) {
        st.buf += "/>";
    } else {
        st.buf += "</";
        st.buf += d.names[o.name];
        st.buf += '>';
    }
    st.open.pop_back();
}

std::uint32_t TXmlSaveDoc::append(TXmlNode parent, std::string_view name, std::string_view text,
                                  std::string_view attrName, std::string_view attrValue) {
    if (data_->stream) return appendStreamed(parent, name, text, attrName, attrValue);
    detail::XmlDocData& d = *data_;
    std::uint32_t p = parent.index_;
    if (p == 0) {
        if (d.nodes.size() == 0) throw std::logic_error("XML の文書要素がまだ作られていません。");
        p = 1;
    } else if (p > d.nodes.size()) {
        throw std::invalid_argument("この文書の要素ではありません。");
    }
    if (d.nodes.size() >= 0x7FFFFFFFu) throw std::length_error("XML 文書が大きすぎます。");

    // Everything is checked before anything changes.
    std::uint32_t nameId = d.intern(name, "要素");
    checkText(text);
    std::uint32_t attrNameId = 0;
    if (!attrName.empty()) {
        attrNameId = d.intern(attrName, "属性");
        checkText(attrValue);
    }

    const std::uint32_t textPos = text.empty() ? 0 : d.texts.add(text);
    const auto index = static_cast<std::uint32_t>(d.nodes.size() + 1);
    const std::uint32_t parentDepth = d.nodes[p - 1].depth();
    if (d.inOrder &&
        !(parentDepth < d.path.size() && d.path[parentDepth] == p && parentDepth + 1 < kDepthMax))
        d.keepParents(); // appended to an element that was already finished, or very deep
    const std::uint32_t depth = std::min(parentDepth + 1, kDepthMax);
    if (!attrName.empty()) {
        d.attrs.push_back({index, attrNameId, attrValue.empty() ? 0 : d.texts.add(attrValue)});
        nameId |= kHasAttr;
    }
    d.nodes.push_back({nameId | depth << kNameBits, textPos});
    if (d.inOrder) {
        d.path.resize(depth);
        d.path.push_back(index);
    } else {
        d.parents.push_back(p);
    }
    return index;
}

TXmlNode TXmlSaveDoc::CreateRootElement(std::string_view name, std::string_view namespaceURI) {
    detail::XmlDocData& d = *data_;
    std::uint32_t nameId = d.intern(name, "要素");
    std::uint32_t xmlnsId = namespaceURI.empty() ? 0 : d.intern("xmlns", "属性");
    checkText(namespaceURI);
    if (d.stream) {
        detail::XmlDocData::Stream& st = *d.stream;
        // What is written cannot be taken back.
        if (st.count != 0) throw std::logic_error("書きながら保存する文書の文書要素は一度しか作れません。");
        st.buf += '<';
        st.buf += d.names[nameId];
        if (!namespaceURI.empty()) {
            st.buf += " xmlns=\"";
            appendValue(st.buf, namespaceURI, true);
            st.buf += '"';
        }
        st.open.push_back({1, nameId, true});
        st.count = 1;
        return TXmlNode(1);
    }
    d.nodes.clear();
    d.attrs.clear();
    d.texts.clear();
    d.path.clear();
    d.parents.clear();
    d.inOrder = true;
    if (!namespaceURI.empty()) {
        d.attrs.push_back({1, xmlnsId, d.texts.add(namespaceURI)});
        nameId |= kHasAttr;
    }
    d.nodes.push_back({nameId, 0});
    d.path.push_back(1);
    return TXmlNode(1);
}

TXmlNode TXmlSaveDoc::AddElement(TXmlNode parent, std::string_view name, std::string_view attrName,
                                 std::string_view attrValue) {
    return TXmlNode(append(parent, name, {}, attrName, attrValue));
}

void TXmlSaveDoc::AddTextElement(TXmlNode parent, std::string_view name, std::string_view text,
                                 std::string_view attrName, std::string_view attrValue) {
    append(parent, name, text, attrName, attrValue);
}

void TXmlSaveDoc::serialise(XmlSink& sink) const {
    const detail::XmlDocData& d = *data_;
    const std::size_t count = d.nodes.size();
    if (count == 0) throw std::logic_error("XML の文書要素がまだ作られていません。");

    // The elements in document order: the creation order, unless elements were appended to an element that
    // had been finished; then the children lists are built.
    std::vector<std::uint32_t> order;
    if (!d.inOrder) {
        std::vector<std::uint32_t> first(count + 2, 0), children(count);
        for (std::size_t i = 2; i <= count; ++i)
            ++first[d.parents[i - 1] + 1];
        for (std::size_t i = 1; i < first.size(); ++i)
            first[i] += first[i - 1];
        std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
        for (std::size_t i = 2; i <= count; ++i)
            children[fill[d.parents[i - 1]]++] = static_cast<std::uint32_t>(i);
        order.reserve(count);
        std::vector<std::uint32_t> stack{1};
        while (!stack.empty()) {
            std::uint32_t n = stack.back();
            stack.pop_back();
            order.push_back(n);
            for (std::uint32_t c = first[n + 1]; c > first[n]; --c)
                stack.push_back(children[c - 1]);
        }
    }

    std::string buf;
    buf.reserve((1u << 20) + 4096);
    buf += declaration();

    struct Open {
        std::uint32_t node;
        bool tagOpen; // "<name ..." written without its ">"
    };
    std::vector<Open> open;
    auto closeTop = [&] {
        const Open& o = open.back();
        if (o.tagOpen) {
            buf += "/>";
        } else {
            buf += "</";
            buf += d.names[d.nodes[o.node - 1].name()];
            buf += '>';
        }
        open.pop_back();
    };
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t n = d.inOrder ? static_cast<std::uint32_t>(k + 1) : order[k];
        const detail::XmlNodeRec& rec = d.nodes[n - 1];
        if (d.inOrder) {
            while (open.size() > rec.depth())
                closeTop();
        } else {
            while (!open.empty() && open.back().node != d.parents[n - 1])
                closeTop();
        }
        if (!open.empty() && open.back().tagOpen) {
            buf += '>';
            open.back().tagOpen = false;
        }
        buf += '<';
        buf += d.names[rec.name()];
        if (rec.hasAttr()) {
            auto a =
                std::lower_bound(d.attrs.begin(), d.attrs.end(), n,
                                 [](const detail::XmlAttrRec& r, std::uint32_t v) { return r.node < v; });
            buf += ' ';
            buf += d.names[a->name];
            buf += "=\"";
            appendValue(buf, d.texts.get(a->value), true);
            buf += '"';
        }
        if (rec.text) {
            buf += '>';
            appendValue(buf, d.texts.get(rec.text), false);
        }
        open.push_back({n, rec.text == 0});
        if (buf.size() >= (1u << 20)) {
            sink.put(buf);
            buf.clear();
        }
    }
    while (!open.empty())
        closeTop();
    buf += '\n';
    sink.put(buf);
}

std::string TXmlSaveDoc::declaration() const {
    std::string out = "<?xml version=\"" + version_ + "\" encoding=\"" + encoding_ + "\"";
    if (!standalone_.empty()) out += " standalone=\"" + standalone_ + "\"";
    out += "?>\n";
    return out;
}

std::string TXmlSaveDoc::SaveToBytes() {
    std::string out;
    StringSink sink(cp932_, out);
    serialise(sink);
    return out;
}

namespace {

// Runs a write through the atomic file, its refusals and failures told as the writer's own error.
void writeAtomically(const std::string& path, const std::function<void(int fd)>& write) {
    if (path.empty()) throw EXmlSaveError("保存先のファイル名が指定されていません。");
    using Kind = platform::AtomicFileError::Kind;
    try {
        platform::writeFileAtomically(path, write);
    } catch (const platform::AtomicFileError& e) {
        switch (e.kind()) {
        case Kind::MissingFolder:
            throw EXmlSaveError("保存先のフォルダが見つかりません。\r" + e.path());
        case Kind::IsFolder:
            throw EXmlSaveError("同じ名前のフォルダがあるため、ファイルを保存できません。\r" + e.path());
        case Kind::NotRegular:
            throw EXmlSaveError("通常のファイルではない（デバイスや FIFO など）ため、保存できません。\r" +
                                e.path());
        case Kind::FolderNotWritable:
            throw EXmlSaveError("保存先のフォルダに書き込めません。\r" + e.path() + "\r" +
                                systemError(e.systemError()));
        default:
            throw EXmlSaveError("ファイルを保存できません。\r" + e.path() + "\r" +
                                systemError(e.systemError()));
        }
    }
}

} // namespace

void TXmlSaveDoc::SaveToFile(const std::string& path) {
    if (data_->stream) throw std::logic_error("書きながら保存している文書です。");
    writeAtomically(path, [&](int fd) {
        FileSink sink(cp932_, fd, path);
        serialise(sink);
    });
}

void TXmlSaveDoc::SaveAsMade(const std::string& path, const std::function<void()>& make) {
    detail::XmlDocData& d = *data_;
    if (d.stream || d.nodes.size() != 0)
        throw std::logic_error("書きながら保存する文書は、空の文書から始めます。");
    struct StreamEnd {
        detail::XmlDocData& d;
        ~StreamEnd() { d.stream.reset(); }
    } end{d};
    writeAtomically(path, [&](int fd) {
        FileSink sink(cp932_, fd, path);
        d.stream = std::make_unique<detail::XmlDocData::Stream>();
        detail::XmlDocData::Stream& st = *d.stream;
        st.sink = &sink;
        st.buf.reserve((1u << 20) + 4096);
        st.buf = declaration();
        make();
        if (st.count == 0) throw std::logic_error("XML の文書要素がまだ作られていません。");
        while (!st.open.empty())
            closeStreamed();
        st.buf += '\n';
        sink.put(st.buf);
    });
}

} // namespace morvik
