#pragma once
// The writer through which every node of the intermediate file is made. The exporter and the schedule
// builder only call these operations, so the layout of the file is decided by the order of the calls.
//
// Every name, attribute and text passes through EscapeText before it reaches the tree, and the serialiser
// escapes once more: an "&" in a value is written "&amp;amp;". The importing product reads exactly this
// doubled form, so it must stay.

#include <stdexcept>
#include <string>
#include <string_view>

struct _xmlDoc;
struct _xmlNode;

namespace morvik {

namespace detail {
class XmlSink;
}

// Saving failed (missing or unwritable folder, disk full, text without a Shift_JIS form). Nothing was
// written and a file of the same name is as it was.
class EXmlSaveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Handle of one element of a TXmlSaveDoc; valid while the document lives. A default handle is null.
class TXmlNode {
public:
    TXmlNode() = default;
    bool isNull() const { return node_ == nullptr; }
    explicit operator bool() const { return node_ != nullptr; }
    _xmlNode* raw() const { return node_; }

private:
    friend class TXmlSaveDoc;
    explicit TXmlNode(_xmlNode* node) : node_(node) {}
    _xmlNode* node_ = nullptr;
};

class TXmlSaveDoc {
public:
    // `encoding` names the file's encoding in the declaration: "Shift_JIS" (written as code page 932, which
    // keeps half-width katakana and the NEC/IBM extensions of the accounting data) or "UTF-8".
    // `standalone` is written only when it is not empty.
    explicit TXmlSaveDoc(std::string version = "1.0", std::string encoding = "Shift_JIS",
                         std::string standalone = {});
    ~TXmlSaveDoc();
    TXmlSaveDoc(const TXmlSaveDoc&) = delete;
    TXmlSaveDoc& operator=(const TXmlSaveDoc&) = delete;

    // Installs the document element (replacing one made before).
    TXmlNode CreateRootElement(const std::string& name, const std::string& namespaceURI = {});
    // Appends an element at the end of `parent`'s children; a null parent means the document element. An
    // empty attribute name gives no attribute; a non-empty one gives the attribute even with an empty value.
    TXmlNode AddElement(TXmlNode parent, const std::string& name, const std::string& attrName = {},
                        const std::string& attrValue = {});
    // As AddElement, with `text` as the element's content (an empty text gives an element without content).
    void AddTextElement(TXmlNode parent, const std::string& name, const std::string& text,
                        const std::string& attrName = {}, const std::string& attrValue = {});
    // "&", "<", ">", '"' and "'" replaced by their entity references, the ampersand first.
    static std::string EscapeText(std::string_view text);

    // Writes the whole document to `path`, replacing an existing file. The bytes go to a temporary file in
    // the same folder that is renamed over `path` only when complete. Throws EXmlSaveError.
    void SaveToFile(const std::string& path);
    // The bytes SaveToFile writes.
    std::string SaveToBytes();

    TXmlNode DocumentElement() const;

private:
    void serialise(detail::XmlSink& sink);
    _xmlNode* resolveParent(TXmlNode parent) const;
    _xmlNode* newElement(const std::string& name);
    void setAttribute(_xmlNode* node, const std::string& attrName, const std::string& attrValue);

    _xmlDoc* doc_ = nullptr;
    std::string version_;
    std::string encoding_;
    std::string standalone_;
    bool cp932_ = true;
};

} // namespace morvik
