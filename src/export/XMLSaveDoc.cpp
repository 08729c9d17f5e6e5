#include "export/XMLSaveDoc.h"

#include "platform/Cp932.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace morvik {
namespace {

const xmlChar* X(const std::string& s) {
    return reinterpret_cast<const xmlChar*>(s.c_str());
}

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
void checkName(const std::string& name, const char* what) {
    bool ok = !name.empty() && isNameStartAscii(static_cast<unsigned char>(name[0]));
    bool ascii = true;
    for (unsigned char c : name) {
        if (c >= 0x80)
            ascii = false;
        else if (!isNameAscii(c))
            ok = false;
    }
    if (!ascii) ok = xmlValidateName(X(name), 0) == 0;
    if (!ok) throw std::invalid_argument(std::string("XML の") + what + "名として使えない名前です: " + name);
}

// Control characters other than tab, line feed and carriage return cannot appear in an XML 1.0 file; the
// serialiser would write them as they are and the importing product could not read the file.
void checkText(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            throw std::invalid_argument("XML に書けない制御文字を含むテキストです。");
}

// Length of the longest prefix of `s` that ends on a whole UTF-8 character.
std::size_t completeUtf8Prefix(std::string_view s) {
    std::size_t n = s.size();
    for (std::size_t back = 1; back <= 4 && back <= n; ++back) {
        unsigned char c = static_cast<unsigned char>(s[n - back]);
        if ((c & 0xC0) == 0x80) continue; // continuation byte: look further back
        std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return len <= back ? n : n - back;
    }
    return n;
}

std::string systemError(int err) {
    return std::strerror(err);
}

} // namespace

namespace detail {

// Receives the serialised UTF-8 text, converts it in large pieces and hands the bytes on.
class XmlSink {
public:
    explicit XmlSink(bool cp932) : cp932_(cp932) {}
    virtual ~XmlSink() = default;

    void put(const char* data, std::size_t size) {
        pending_.append(data, size);
        if (pending_.size() >= (1u << 20)) flush(false);
    }
    void finish() { flush(true); }

protected:
    virtual void write(std::string_view bytes) = 0;

private:
    void flush(bool all) {
        std::size_t cut = all ? pending_.size() : completeUtf8Prefix(pending_);
        std::string_view part(pending_.data(), cut);
        if (cp932_) {
            std::string converted;
            try {
                converted = platform::toCp932(part);
            } catch (const platform::EncodingError&) {
                throw EXmlSaveError("Shift_JIS で表せない文字があるため、ファイルを保存できません。");
            }
            write(converted);
        } else {
            write(part);
        }
        pending_.erase(0, cut);
    }

    bool cp932_;
    std::string pending_;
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

// libxml2 calls back through C frames, which an exception must not cross: the callback keeps the first
// failure and reports -1, and the caller rethrows it.
struct WriteContext {
    XmlSink* sink;
    std::exception_ptr error;
};

int writeCallback(void* context, const char* buffer, int len) {
    auto* ctx = static_cast<WriteContext*>(context);
    if (ctx->error) return -1;
    try {
        ctx->sink->put(buffer, static_cast<std::size_t>(len));
        return len;
    } catch (...) {
        ctx->error = std::current_exception();
        return -1;
    }
}

int closeCallback(void*) {
    return 0;
}

std::atomic<unsigned> tempCounter{0};

} // namespace

TXmlSaveDoc::TXmlSaveDoc(std::string version, std::string encoding, std::string standalone)
    : version_(std::move(version)), encoding_(std::move(encoding)), standalone_(std::move(standalone)) {
    if (version_.empty()) version_ = "1.0";
    if (equalsNoCase(encoding_, "Shift_JIS") || equalsNoCase(encoding_, "Shift-JIS") ||
        equalsNoCase(encoding_, "SJIS") || equalsNoCase(encoding_, "CP932") ||
        equalsNoCase(encoding_, "Windows-31J"))
        cp932_ = true;
    else if (equalsNoCase(encoding_, "UTF-8"))
        cp932_ = false;
    else
        throw std::invalid_argument("この XML の文字コードには対応していません: " + encoding_);

    xmlInitParser();
    doc_ = xmlNewDoc(X(version_));
    if (!doc_) throw std::bad_alloc();
    // Names are interned once: the schedules repeat the same few names for every row.
    doc_->dict = xmlDictCreate();
    // The tree holds UTF-8; without this libxml2 would write non-ASCII attribute values as references.
    doc_->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>("UTF-8"));
}

TXmlSaveDoc::~TXmlSaveDoc() {
    if (doc_) xmlFreeDoc(doc_);
}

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
    return TXmlNode(xmlDocGetRootElement(doc_));
}

_xmlNode* TXmlSaveDoc::resolveParent(TXmlNode parent) const {
    if (parent) return parent.raw();
    xmlNodePtr root = xmlDocGetRootElement(doc_);
    if (!root) throw std::logic_error("XML の文書要素がまだ作られていません。");
    return root;
}

_xmlNode* TXmlSaveDoc::newElement(const std::string& name) {
    checkName(name, "要素");
    xmlNodePtr node = xmlNewDocNode(doc_, nullptr, X(name), nullptr);
    if (!node) throw std::bad_alloc();
    return node;
}

void TXmlSaveDoc::setAttribute(_xmlNode* node, const std::string& attrName, const std::string& attrValue) {
    if (attrName.empty()) return;
    checkName(attrName, "属性");
    std::string value = EscapeText(attrValue);
    checkText(value);
    if (!xmlSetProp(node, X(attrName), X(value))) throw std::bad_alloc();
}

TXmlNode TXmlSaveDoc::CreateRootElement(const std::string& name, const std::string& namespaceURI) {
    xmlNodePtr node = newElement(name);
    if (!namespaceURI.empty()) {
        std::string uri = EscapeText(namespaceURI);
        checkText(uri);
        xmlNsPtr ns = xmlNewNs(node, X(uri), nullptr);
        if (!ns) {
            xmlFreeNode(node);
            throw std::bad_alloc();
        }
        xmlSetNs(node, ns);
    }
    xmlNodePtr old = xmlDocSetRootElement(doc_, node);
    if (old) {
        xmlUnlinkNode(old);
        xmlFreeNode(old);
    }
    return TXmlNode(node);
}

TXmlNode TXmlSaveDoc::AddElement(TXmlNode parent, const std::string& name, const std::string& attrName,
                                 const std::string& attrValue) {
    xmlNodePtr p = resolveParent(parent);
    xmlNodePtr node = newElement(name);
    try {
        setAttribute(node, attrName, attrValue);
    } catch (...) {
        xmlFreeNode(node);
        throw;
    }
    xmlAddChild(p, node);
    return TXmlNode(node);
}

void TXmlSaveDoc::AddTextElement(TXmlNode parent, const std::string& name, const std::string& text,
                                 const std::string& attrName, const std::string& attrValue) {
    xmlNodePtr p = resolveParent(parent);
    std::string escaped = EscapeText(text);
    checkText(escaped);
    xmlNodePtr node = newElement(name);
    try {
        setAttribute(node, attrName, attrValue);
        if (!escaped.empty()) {
            xmlNodePtr t = xmlNewDocTextLen(doc_, X(escaped), static_cast<int>(escaped.size()));
            if (!t) throw std::bad_alloc();
            xmlAddChild(node, t);
        }
    } catch (...) {
        xmlFreeNode(node);
        throw;
    }
    xmlAddChild(p, node);
}

void TXmlSaveDoc::serialise(XmlSink& sink) {
    if (!xmlDocGetRootElement(doc_)) throw std::logic_error("XML の文書要素がまだ作られていません。");

    std::string decl = "<?xml version=\"" + version_ + "\" encoding=\"" + encoding_ + "\"";
    if (!standalone_.empty()) decl += " standalone=\"" + standalone_ + "\"";
    decl += "?>\n";
    sink.put(decl.data(), decl.size());

    WriteContext ctx{&sink, nullptr};
    xmlSaveCtxtPtr save = xmlSaveToIO(writeCallback, closeCallback, &ctx, "UTF-8", XML_SAVE_NO_DECL);
    if (!save) throw std::bad_alloc();
    long rc = xmlSaveDoc(save, doc_);
    int closeRc = xmlSaveClose(save);
    if (ctx.error) std::rethrow_exception(ctx.error);
    if (rc < 0 || closeRc < 0) throw EXmlSaveError("XML 文書を書き出せませんでした。");
    sink.finish();
}

std::string TXmlSaveDoc::SaveToBytes() {
    std::string out;
    StringSink sink(cp932_, out);
    serialise(sink);
    return out;
}

void TXmlSaveDoc::SaveToFile(const std::string& path) {
    namespace fs = std::filesystem;
    if (path.empty()) throw EXmlSaveError("保存先のファイル名が指定されていません。");
    fs::path target(path);
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";

    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw EXmlSaveError("保存先のフォルダが見つかりません。\r" + dir.string());
    bool replacing = false;
    mode_t oldMode = 0;
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            throw EXmlSaveError("同じ名前のフォルダがあるため、ファイルを保存できません。\r" + path);
        replacing = true;
        oldMode = st.st_mode & 07777;
    }

    // The new content goes to a file of its own beside the target, so an interrupted or failed save never
    // leaves a half-written file and an existing file stays as it was until the rename.
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp = (dir / ("." + target.filename().string() + "." + std::to_string(::getpid()) + "." +
                      std::to_string(tempCounter++) + ".tmp"))
                  .string();
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            int err = errno;
            if (err == EACCES || err == EPERM || err == EROFS)
                throw EXmlSaveError("保存先のフォルダに書き込めません。\r" + dir.string() + "\r" +
                                    systemError(err));
            throw EXmlSaveError("ファイルを保存できません。\r" + path + "\r" + systemError(err));
        }
    }
    if (fd < 0) throw EXmlSaveError("ファイルを保存できません。\r" + path + "\r" + systemError(EEXIST));

    try {
        FileSink sink(cp932_, fd, path);
        serialise(sink);
        if (replacing) ::fchmod(fd, oldMode);
        if (::fsync(fd) != 0)
            throw EXmlSaveError("ファイルを保存できません。\r" + path + "\r" + systemError(errno));
        int rc = ::close(fd);
        fd = -1;
        if (rc != 0) throw EXmlSaveError("ファイルを保存できません。\r" + path + "\r" + systemError(errno));
        if (::rename(tmp.c_str(), target.c_str()) != 0)
            throw EXmlSaveError("ファイルを保存できません。\r" + path + "\r" + systemError(errno));
    } catch (...) {
        if (fd >= 0) ::close(fd);
        ::unlink(tmp.c_str());
        throw;
    }
    // Make the rename itself durable; a failure here loses nothing that was reported as saved.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

} // namespace morvik
