#pragma once
// The writer through which every node of the intermediate file is made. The exporter and the schedule
// builder only call these operations, so the layout of the file is decided by the order of the calls.
//
// Every name, attribute and text passes through EscapeText before it is put into the document, and the
// serialiser escapes once more: an "&" in a value is written "&amp;amp;". The importing product reads
// exactly this doubled form, so it must stay.
//
// A file of a large ledger holds millions of elements: SaveAsMade writes them to the file as they are made,
// in bounded memory. A document kept for SaveToFile or SaveToBytes is held compactly (a dozen bytes per
// element, texts in one pool) and serialised in one pass. Names are checked as XML names with libxml2.
// The file is code page 932 (declared "Shift_JIS"), which keeps the half-width katakana and the NEC/IBM
// extensions of the accounting data.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace morvik {

namespace detail {
class XmlSink;
struct XmlDocData;
} // namespace detail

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
    bool isNull() const { return index_ == 0; }
    explicit operator bool() const { return index_ != 0; }
    bool operator==(const TXmlNode&) const = default;

private:
    friend class TXmlSaveDoc;
    explicit TXmlNode(std::uint32_t index) : index_(index) {}
    std::uint32_t index_ = 0; // element number + 1
};

class TXmlSaveDoc {
public:
    // `encoding` names the file's encoding in the declaration: "Shift_JIS" (written as code page 932) or
    // "UTF-8". `standalone` is written only when it is not empty.
    explicit TXmlSaveDoc(std::string version = "1.0", std::string encoding = "Shift_JIS",
                         std::string standalone = {});
    ~TXmlSaveDoc();
    TXmlSaveDoc(const TXmlSaveDoc&) = delete;
    TXmlSaveDoc& operator=(const TXmlSaveDoc&) = delete;

    // Installs the document element. A document has one; creating it again starts the document over.
    TXmlNode CreateRootElement(std::string_view name, std::string_view namespaceURI = {});
    // Appends an element at the end of `parent`'s children; a null parent means the document element. An
    // empty attribute name gives no attribute; a non-empty one gives the attribute even with an empty value.
    TXmlNode AddElement(TXmlNode parent, std::string_view name, std::string_view attrName = {},
                        std::string_view attrValue = {});
    // As AddElement, with `text` as the element's content (an empty text gives an element without content).
    void AddTextElement(TXmlNode parent, std::string_view name, std::string_view text,
                        std::string_view attrName = {}, std::string_view attrValue = {});
    // "&", "<", ">", '"' and "'" replaced by their entity references, the ampersand first.
    static std::string EscapeText(std::string_view text);

    // Writes the whole document to `path`, replacing an existing file. The bytes go to a temporary file in
    // the same folder that is renamed over `path` only when complete. Throws EXmlSaveError.
    void SaveToFile(const std::string& path);
    // The bytes SaveToFile writes.
    std::string SaveToBytes();
    // Writes the document to `path` while `make` makes it, holding none of it: each element goes to the
    // file when it is appended, so every element must be appended to the one made last or one of its
    // ancestors (the order of the file), and the document must be empty at the start. The file replaces
    // `path` only when `make` returns; when it raises (or a write fails) nothing is left, neither the file
    // nor a temporary one, and a file of the same name is as it was. Throws EXmlSaveError or what `make`
    // raised.
    void SaveAsMade(const std::string& path, const std::function<void()>& make);

    TXmlNode DocumentElement() const;

private:
    void serialise(detail::XmlSink& sink) const;
    std::string declaration() const;
    std::uint32_t appendStreamed(TXmlNode parent, std::string_view name, std::string_view text,
                                 std::string_view attrName, std::string_view attrValue);
    void closeStreamed();
    std::uint32_t append(TXmlNode parent, std::string_view name, std::string_view text,
                         std::string_view attrName, std::string_view attrValue);

    std::string version_;
    std::string encoding_;
    std::string standalone_;
    bool cp932_ = true;
    std::unique_ptr<detail::XmlDocData> data_;
};

} // namespace morvik
