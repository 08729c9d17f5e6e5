/*
 * Tests TXmlSaveDoc, which builds a report as elements in call order and saves it as bytes or as a
 * file. Texts come in as UTF-8 and are saved as code page 932 for a Shift_JIS document, or kept as
 * UTF-8. Text and attribute values are escaped twice, so a parser reads back the once-escaped
 * form. Every element needs CreateRootElement first, and a null TXmlNode parent appends at the
 * document element. SaveAsMade writes the file while a callback is still adding elements, so it
 * accepts additions only in file order and discards its output when the callback throws.
 */
#include "export/XMLSaveDoc.h"

#include "../support/TempDir.h"
#include "../support/Unprivileged.h"
#include "platform/Text.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using morvik::EXmlSaveError;
using morvik::TXmlNode;
using morvik::TXmlSaveDoc;
using morvik::test::readBytes;
using morvik::test::TempDir;
using morvik::test::writeBytes;
namespace fs = std::filesystem;

namespace {

// Each saved document starts with this declaration and one newline. Tests cut it off before
// handing the body to libxml2, which is told the body is UTF-8 because savedText has already
// converted it.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n";

std::string savedText(TXmlSaveDoc& doc) {
    // Converts the code-page-932 bytes back to UTF-8, so that expectations can be written as
    // ordinary string literals.
    return platform::fromCp932(doc.SaveToBytes());
}

// What an XML parser returns as the text of the first element named `name`.
std::string parsedText(const std::string& utf8Body, const char* name) {
    // With options 0 the parser does not recover from errors, so a malformed body gives null. The
    // EXPECT then reports the body, and an empty string is returned.
    xmlDocPtr d = xmlReadMemory(utf8Body.data(), static_cast<int>(utf8Body.size()), nullptr, "UTF-8", 0);
    EXPECT_NE(d, nullptr) << "not well-formed: " << utf8Body;
    if (!d) return {};
    std::string result;
    // Only direct children of the root are searched, and the first element with that name wins.
    for (xmlNodePtr n = xmlDocGetRootElement(d)->children; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE && std::string(reinterpret_cast<const char*>(n->name)) == name) {
            xmlChar* c = xmlNodeGetContent(n);
            result = reinterpret_cast<const char*>(c);
            xmlFree(c);
            break;
        }
    }
    xmlFreeDoc(d);
    return result;
}

std::vector<std::string> folderEntries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // Directory iteration order is unspecified, so the names are sorted. Comparing the full list
    // proves that no extra or partial file is left beside the target.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(XmlSaveDoc, EscapeTextReplacesTheFiveCharactersAmpersandFirst) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"abc 日本語", "abc 日本語"},
        {"&", "&amp;"},
        {"<", "&lt;"},
        {">", "&gt;"},
        {"\"", "&quot;"},
        {"'", "&apos;"},
        {"&lt;", "&amp;lt;"},
        {"a<b&c>d", "a&lt;b&amp;c&gt;d"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TXmlSaveDoc::EscapeText(c.in), c.out) << c.in;
}

TEST(XmlSaveDoc, TextAndAttributeValuesAreWrittenEscapedTwice) {
    TXmlSaveDoc doc;
    doc.CreateRootElement("REPORT");
    TXmlNode row = doc.AddElement(TXmlNode(), "ROW", "line", "a&b<c>\"'");
    doc.AddTextElement(row, "V", "A&B<C>D\"E'F");
    std::string text = savedText(doc);

    // EscapeText is applied and the result is escaped once more on output, so an attribute's &
    // becomes &amp;amp; and its < becomes &amp;lt;.
    EXPECT_NE(text.find("line=\"a&amp;amp;b&amp;lt;c&amp;gt;&amp;quot;&amp;apos;\""), std::string::npos)
        << text;
    EXPECT_NE(text.find("<V>A&amp;amp;B&amp;lt;C&amp;gt;D&amp;quot;E&amp;apos;F</V>"), std::string::npos)
        << text;
    // Each character is escaped exactly twice. A third pass would turn &amp;lt; into &amp;amp;lt;.
    EXPECT_EQ(text.find("&amp;amp;lt;"), std::string::npos);

    // A parser reading the file gets the once-escaped form, which is what the importing product expects.
    std::string body = text.substr(kDecl.size());
    xmlDocPtr d = xmlReadMemory(body.data(), static_cast<int>(body.size()), nullptr, "UTF-8", 0);
    ASSERT_NE(d, nullptr);
    // ROW is the root's first child and V is ROW's first child, in the order they were added.
    xmlNodePtr rowNode = xmlDocGetRootElement(d)->children;
    xmlChar* line = xmlGetProp(rowNode, reinterpret_cast<const xmlChar*>("line"));
    xmlChar* v = xmlNodeGetContent(rowNode->children);
    // After the parser undoes one level of escaping, the values hold exactly what EscapeText would
    // give for the input.
    EXPECT_STREQ(reinterpret_cast<char*>(line), "a&amp;b&lt;c&gt;&quot;&apos;");
    EXPECT_STREQ(reinterpret_cast<char*>(v), "A&amp;B&lt;C&gt;D&quot;E&apos;F");
    xmlFree(line);
    xmlFree(v);
    xmlFreeDoc(d);
}

TEST(XmlSaveDoc, WholeFileHasDeclarationNoIndentationAndElementsInCallOrder) {
    // An empty standalone argument leaves standalone out of the declaration.
    TXmlSaveDoc doc("1.0", "Shift_JIS", "");
    doc.CreateRootElement("REPORT", "");
    doc.AddElement(TXmlNode(), "A");
    TXmlNode b = doc.AddElement(TXmlNode(), "B");
    doc.AddTextElement(b, "C", "x");
    doc.AddTextElement(b, "EMPTY", "");
    doc.AddElement(TXmlNode(), "D"); // no parent: after every element appended to REPORT before
    // Nothing is placed between elements, an empty text gives a self-closing element, and a single
    // newline follows the closing root tag.
    EXPECT_EQ(savedText(doc), kDecl + "<REPORT><A/><B><C>x</C><EMPTY/></B><D/></REPORT>\n");
}

TEST(XmlSaveDoc, AttributeOnlyWhenItsNameIsNotEmpty) {
    TXmlSaveDoc doc;
    doc.CreateRootElement("R");
    // An attribute with an empty name is dropped together with its value. An empty value under a
    // given name is still written, as line="".
    doc.AddElement(TXmlNode(), "NONAME", "", "ignored");
    doc.AddElement(TXmlNode(), "EMPTYVALUE", "line", "");
    doc.AddTextElement(doc.DocumentElement(), "T", "t", "line", "7");
    EXPECT_EQ(savedText(doc), kDecl + "<R><NONAME/><EMPTYVALUE line=\"\"/><T line=\"7\">t</T></R>\n");
}

TEST(XmlSaveDoc, StandaloneIsDeclaredOnlyWhenGiven) {
    TXmlSaveDoc doc("1.0", "Shift_JIS", "yes");
    doc.CreateRootElement("R");
    EXPECT_EQ(savedText(doc), "<?xml version=\"1.0\" encoding=\"Shift_JIS\" standalone=\"yes\"?>\n<R/>\n");
}

TEST(XmlSaveDoc, CodePage932OnlyCharactersAndHalfWidthKatakanaSurvive) {
    TXmlSaveDoc doc;
    doc.CreateRootElement("R");
    doc.AddTextElement(TXmlNode(), "N", "①㈱ｱｲｳ髙～");
    // The bytes are searched directly, not through savedText, so the exact code-page-932 encoding
    // is checked without a conversion back.
    std::string bytes = doc.SaveToBytes();
    // ① 87 40, ㈱ 87 8A, ｱｲｳ B1 B2 B3, 髙 (IBM extension) FB FC, ～ (full-width tilde) 81 60.
    std::string expected = "<N>\x87\x40\x87\x8A\xB1\xB2\xB3\xFB\xFC\x81\x60</N>";
    EXPECT_NE(bytes.find(expected), std::string::npos);
    EXPECT_EQ(bytes.rfind(kDecl, 0), 0u);
}

TEST(XmlSaveDoc, ATextWithoutShiftJisFormIsRefusedAndNothingIsWritten) {
    TempDir dir;
    TXmlSaveDoc doc;
    doc.CreateRootElement("R");
    doc.AddTextElement(TXmlNode(), "N", "smile \xF0\x9F\x98\x80");
    // A four-byte UTF-8 character has no code-page-932 form, so saving throws EXmlSaveError. The
    // folder stays empty, so neither the target nor a partial file remains.
    EXPECT_THROW(doc.SaveToFile(dir.file("out.xml")), EXmlSaveError);
    EXPECT_TRUE(folderEntries(dir.path()).empty());
}

TEST(XmlSaveDoc, ControlCharactersAndInvalidNamesAreRefused) {
    TXmlSaveDoc doc;
    doc.CreateRootElement("R");
    // Control characters are refused as soon as the text is added, not at save time. Names must be
    // non-empty and may not contain & or a space, both for elements and for attributes.
    EXPECT_THROW(doc.AddTextElement(TXmlNode(), "N", std::string("a\x01b")), std::invalid_argument);
    EXPECT_THROW(doc.AddElement(TXmlNode(), "A&B"), std::invalid_argument);
    EXPECT_THROW(doc.AddElement(TXmlNode(), ""), std::invalid_argument);
    EXPECT_THROW(doc.AddElement(TXmlNode(), "OK", "bad name"), std::invalid_argument);
    doc.AddTextElement(TXmlNode(), "CRLF", "a\r\nb\tc");
    // CR, LF and tab are accepted, and the parser must return them exactly. The CR has to survive
    // the line-end normalisation that XML parsers apply.
    EXPECT_EQ(parsedText(savedText(doc).substr(kDecl.size()), "CRLF"), "a\r\nb\tc");
}

TEST(XmlSaveDoc, SavingTwiceWritesTheSameFileAndReplacesAnExistingOne) {
    TempDir dir;
    std::string path = dir.file("out.xml");
    // The 5000 bytes written first are longer than the document, so the equal results of both
    // saves show the old file is replaced whole, not overwritten in place.
    writeBytes(path, std::string(5000, 'x'));
    TXmlSaveDoc doc;
    doc.CreateRootElement("REPORT");
    doc.AddTextElement(TXmlNode(), "NAME", "会社");
    doc.SaveToFile(path);
    std::string first = readBytes(path);
    doc.SaveToFile(path);
    EXPECT_EQ(readBytes(path), first);
    EXPECT_EQ(first, doc.SaveToBytes());
    // No temporary file is left beside out.xml after either save.
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"out.xml"});
}

TEST(XmlSaveDoc, MissingFolderRaisesAndWritesNothing) {
    TempDir dir;
    TXmlSaveDoc doc;
    doc.CreateRootElement("R");
    try {
        // The missing folder is detected from its message, and the missing parent folders are not
        // created on the way.
        doc.SaveToFile(dir.file("no/such/folder/out.xml"));
        FAIL() << "no error";
    } catch (const EXmlSaveError& e) {
        EXPECT_NE(std::string(e.what()).find("保存先のフォルダが見つかりません。"), std::string::npos);
    }
    EXPECT_TRUE(folderEntries(dir.path()).empty());
    // A folder path running through a file is missing too.
    writeBytes(dir.file("plain"), "x");
    // A folder path that runs through a regular file counts as missing, and so does an empty path.
    EXPECT_THROW(doc.SaveToFile(dir.file("plain/out.xml")), EXmlSaveError);
    EXPECT_THROW(doc.SaveToFile(""), EXmlSaveError);
}

TEST(XmlSaveDoc, ReadOnlyFolderRaisesAndKeepsTheExistingFile) {
    TempDir dir;
    fs::path ro = dir.path() / "ro";
    fs::create_directories(ro);
    std::string path = (ro / "out.xml").string();
    writeBytes(path, "old content");
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(ro.c_str(), 0555);

    // The lambda returns 1 when the save raised EXmlSaveError and 0 when it did not. It runs
    // through runUnprivileged, because the 0555 mode only blocks writes by an unprivileged
    // process.
    auto attempt = [&] {
        TXmlSaveDoc doc;
        doc.CreateRootElement("R");
        try {
            doc.SaveToFile(path);
        } catch (const EXmlSaveError&) {
            return 1;
        }
        return 0;
    };
    const int raised = morvik::test::runUnprivileged(attempt);
    ::chmod(ro.c_str(), 0755);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(readBytes(path), "old content");
    // The old content is kept and no temporary file remains in the read-only folder.
    EXPECT_EQ(folderEntries(ro), std::vector<std::string>{"out.xml"});
}

TEST(XmlSaveDoc, AddElementWithoutDocumentElementIsAnError) {
    TXmlSaveDoc doc;
    // Adding an element and saving both need a document element. The error is a logic_error, not
    // EXmlSaveError.
    EXPECT_THROW(doc.AddElement(TXmlNode(), "A"), std::logic_error);
    EXPECT_THROW(doc.SaveToBytes(), std::logic_error);
}

TEST(XmlSaveDoc, AppendingToAFinishedElementStillPutsTheChildInsideIt) {
    TXmlSaveDoc doc;
    doc.CreateRootElement("R");
    TXmlNode a = doc.AddElement(TXmlNode(), "A");
    TXmlNode b = doc.AddElement(TXmlNode(), "B");
    doc.AddTextElement(b, "X", "1");
    doc.AddTextElement(a, "C", "2"); // A was finished when B began
    doc.AddElement(b, "D");
    doc.AddElement(TXmlNode(), "E");
    // Each child lands in its own parent however late it is added. Only a null parent appends at
    // the end of the document element.
    EXPECT_EQ(savedText(doc), kDecl + "<R><A><C>2</C></A><B><X>1</X><D/></B><E/></R>\n");
}

TEST(XmlSaveDoc, CreatingTheDocumentElementAgainStartsOver) {
    TXmlSaveDoc doc;
    doc.CreateRootElement("OLD");
    doc.AddTextElement(TXmlNode(), "A", "a");
    // The second call discards OLD and its child A. The namespace value is escaped twice, like any
    // attribute value.
    doc.CreateRootElement("NEW", "urn:x&y");
    doc.AddElement(TXmlNode(), "B");
    EXPECT_EQ(savedText(doc), kDecl + "<NEW xmlns=\"urn:x&amp;amp;y\"><B/></NEW>\n");
}

TEST(XmlSaveDoc, Utf8DocumentsAreWrittenAsUtf8) {
    TXmlSaveDoc doc("1.0", "UTF-8", "");
    doc.CreateRootElement("R");
    doc.AddTextElement(TXmlNode(), "N", "株式会社①");
    EXPECT_EQ(doc.SaveToBytes(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<R><N>株式会社①</N></R>\n");
    // Only Shift_JIS and UTF-8 are shown to be accepted; EUC-JP is refused when the document is
    // constructed.
    EXPECT_THROW(TXmlSaveDoc("1.0", "EUC-JP", ""), std::invalid_argument);
    // A UTF-8 document still checks its input: 0xFF can never appear in valid UTF-8, so the text
    // is refused when it is added.
    EXPECT_THROW(doc.AddTextElement(TXmlNode(), "N", std::string("bad \xFF byte")), std::invalid_argument);
}

TEST(XmlSaveDoc, ManyElementsAndLongTextsAreKeptWhole) {
    // Enough elements and text to fill many storage chunks, and texts longer than a chunk.
    TXmlSaveDoc doc;
    doc.CreateRootElement("R");
    const std::string longText(70000, 'z');
    const std::string longJapanese = [] {
        std::string s;
        for (int i = 0; i < 30000; ++i)
            s += "あ";
        return s;
    }();
    for (int i = 0; i < 50000; ++i) {
        TXmlNode row = doc.AddElement(TXmlNode(), "ROW", "line", std::to_string(i + 1));
        doc.AddTextElement(row, "V", "値" + std::to_string(i));
        // Rows 0, 20000 and 40000 get the 70000-character ASCII text, and rows 10000 and 30000 get
        // the Japanese one, so five rows carry an L element.
        if (i % 10000 == 0) doc.AddTextElement(row, "L", i % 20000 == 0 ? longText : longJapanese);
    }
    std::string body = savedText(doc).substr(kDecl.size());
    // XML_PARSE_HUGE is passed so that the parser's default size limits do not cut off this large
    // document.
    xmlDocPtr d = xmlReadMemory(body.data(), static_cast<int>(body.size()), nullptr, "UTF-8", XML_PARSE_HUGE);
    ASSERT_NE(d, nullptr);
    int rows = 0;
    bool valuesOk = true, longOk = true;
    // rows is increased in the loop step, so within the body it is the zero-based row index. The
    // line attribute must then be the index plus one, and V must hold 値 followed by the index.
    for (xmlNodePtr r = xmlDocGetRootElement(d)->children; r; r = r->next, ++rows) {
        xmlChar* line = xmlGetProp(r, reinterpret_cast<const xmlChar*>("line"));
        xmlChar* v = xmlNodeGetContent(r->children);
        valuesOk = valuesOk && std::to_string(rows + 1) == reinterpret_cast<char*>(line) &&
                   "値" + std::to_string(rows) == reinterpret_cast<char*>(v);
        // Only rows that received an L element have a second child, and its text must match the
        // choice made when writing.
        if (r->children->next) {
            xmlChar* l = xmlNodeGetContent(r->children->next);
            longOk = longOk && (rows % 20000 == 0 ? longText : longJapanese) == reinterpret_cast<char*>(l);
            xmlFree(l);
        }
        xmlFree(line);
        xmlFree(v);
    }
    xmlFreeDoc(d);
    EXPECT_EQ(rows, 50000);
    EXPECT_TRUE(valuesOk);
    EXPECT_TRUE(longOk);
}

TEST(XmlSaveDoc, VeryDeepNestingIsWrittenWhole) {
    TXmlSaveDoc doc;
    TXmlNode n = doc.CreateRootElement("R");
    // The expected text is built directly and never parsed, so the 2100 levels test only the
    // writer.
    const int depth = 2100;
    for (int i = 0; i < depth; ++i)
        n = doc.AddElement(n, "E");
    doc.AddTextElement(n, "T", "x");
    // A null parent still means the document element, so S follows all 2100 closing E tags inside
    // R.
    doc.AddElement(TXmlNode(), "S");
    std::string expected = kDecl + "<R>";
    for (int i = 0; i < depth; ++i)
        expected += "<E>";
    expected += "<T>x</T>";
    for (int i = 0; i < depth; ++i)
        expected += "</E>";
    expected += "<S/></R>\n";
    EXPECT_EQ(savedText(doc), expected);
}

// ---------------------------------------------------------------------------------------------------------
// Written while made

namespace {

// The same calls on a document: a header, rows with attributes and escaped texts, a closing element.
void makeSample(TXmlSaveDoc& doc, int rows) {
    doc.CreateRootElement("REPORT");
    TXmlNode sys = doc.AddElement(TXmlNode(), "SYSTEM");
    doc.AddTextElement(sys, "NAME", "株式会社Ａ&Ｂ <\"'>");
    doc.AddTextElement(sys, "EMPTY", "");
    TXmlNode data = doc.AddElement(TXmlNode(), "DATA");
    TXmlNode table = doc.AddElement(data, "T");
    // Every addition follows the previous one in file order, because each row starts only after
    // the last child of the row before, so the same calls also suit SaveAsMade.
    for (int i = 0; i < rows; ++i) {
        TXmlNode r = doc.AddElement(table, "ROW", "line", std::to_string(i + 1));
        doc.AddTextElement(r, "A", "ｶﾅ①" + std::to_string(i));
        doc.AddTextElement(r, "B", "");
    }
    TXmlNode closing = doc.AddElement(table, "END");
    doc.AddTextElement(closing, "X", "");
    doc.AddElement(TXmlNode(), "LAST");
}

} // namespace

TEST(XmlSaveDoc, WrittenWhileMadeIsByteForByteTheKeptDocumentsFile) {
    TempDir dir;
    for (int rows : {0, 1, 30000}) { // 30000 rows pass the writer's buffer several times
        SCOPED_TRACE(rows);
        TXmlSaveDoc kept;
        makeSample(kept, rows);
        TXmlSaveDoc streamed;
        // The lambda fills the very document that SaveAsMade is writing. Comparing with
        // kept.SaveToBytes shows that streaming changes no byte.
        streamed.SaveAsMade(dir.file("s.xml"), [&] { makeSample(streamed, rows); });
        EXPECT_EQ(readBytes(dir.file("s.xml")), kept.SaveToBytes());
        // Only s.xml is in the folder, so no working file outlives a successful streamed save.
        EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"s.xml"});
    }
}

TEST(XmlSaveDoc, WrittenWhileMadeLeavesNothingWhenTheMakingFails) {
    struct Case {
        const char* name;
        bool previous;
    };
    // The two cases are an absent target and an existing one, whose old content must survive the
    // failed save.
    for (const Case& c : {Case{"new file", false}, Case{"file replaced", true}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.previous) writeBytes(dir.file("s.xml"), "previous file");
        TXmlSaveDoc doc;
        // Far more than the writer's buffer has gone to the file when the making fails.
        EXPECT_THROW(doc.SaveAsMade(dir.file("s.xml"),
                                    [&] {
                                        makeSample(doc, 30000);
                                        // The callback's own exception passes through SaveAsMade
                                        // unchanged, after the partial output has been discarded.
                                        throw std::runtime_error("reading failed");
                                    }),
                     std::runtime_error);
        if (c.previous) {
            EXPECT_EQ(readBytes(dir.file("s.xml")), "previous file");
            EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"s.xml"});
        } else {
            EXPECT_TRUE(folderEntries(dir.path()).empty());
        }
    }
}

TEST(XmlSaveDoc, WrittenWhileMadeTakesElementsOnlyInTheFilesOrder) {
    TempDir dir;
    TXmlSaveDoc doc;
    EXPECT_THROW(doc.SaveAsMade(dir.file("s.xml"),
                                [&] {
                                    doc.CreateRootElement("R");
                                    TXmlNode a = doc.AddElement(TXmlNode(), "A");
                                    doc.AddElement(TXmlNode(), "B");
                                    doc.AddElement(a, "C"); // A is written and closed already
                                }),
                 std::logic_error);
    // Adding a child to an element that is already written raises logic_error. Like a failing
    // callback, it leaves no file behind.
    EXPECT_TRUE(folderEntries(dir.path()).empty());
    // A missing folder is refused before anything is made.
    bool made = false;
    EXPECT_THROW(doc.SaveAsMade(dir.file("none/s.xml"), [&] { made = true; }), EXmlSaveError);
    EXPECT_FALSE(made);
}
