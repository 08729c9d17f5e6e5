// The server-side file procedures of the system catalogue as a Firebird UDR module. The catalogue declares
// them (sql/catalogue.sql) as
//
//   FILEOPERATION(MODE, FILEPATH1, FILEPATH2) RETURNS (WBOOL)   EXTERNAL NAME
//   'morvik_server_files!fileoperation' DIRECTORYTEST(MODE, FILEPATH1) RETURNS (WBOOL)              EXTERNAL
//   NAME 'morvik_server_files!directorytest' LONGTOSHORTFILENAME(LONGNAME) RETURNS (SHORTNAME) EXTERNAL NAME
//   'morvik_server_files!longtoshortfilename' DATABASEINUSE(FILEPATH1) RETURNS (WBOOL) EXTERNAL NAME
//   'morvik_server_files!databaseinuse'
//
// Each answers one row. WBOOL is 1 for success and 0 for anything else: an unknown mode word, a blank or
// refused path, a failed operation. What the operations do is in ServerFileRules.h; this file only moves
// the parameters in and the result out. The messages are fixed here (texts as UTF-8 VARCHAR, the result
// as INTEGER), so the engine converts whatever the declaration says into them. Texts arrive as the bytes of
// the catalogue's character set (Shift_JIS, character set NONE in the message: Firebird's own SJIS_0208
// conversion would turn "\" into "¥" and "~" into "‾"); they are read as code page 932, as every program of
// the product writes them, and turned into the UTF-8 of Linux file names.

#include "udr/ServerFileRules.h"

#include <firebird/Interface.h>

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Firebird;

namespace morvik::udr {
namespace {

using Status = ThrowStatusWrapper;

constexpr unsigned CharsetNone = 0;
constexpr unsigned ModeBytes = 10 * 2;
constexpr unsigned PathBytes = 254 * 2;

// A message layout: the fields as this module wants them, and where the engine puts them.
struct Field {
    unsigned type;   // SQL_VARYING or SQL_LONG
    unsigned length; // bytes of the text (VARYING) or of the number
};

struct Layout {
    std::vector<unsigned> offsets;
    std::vector<unsigned> nullOffsets;
};

void describe(Status* status, IMetadataBuilder* builder, const std::vector<Field>& fields) {
    builder->truncate(status, 0);
    for (unsigned i = 0; i < fields.size(); ++i) {
        builder->addField(status);
        builder->setType(status, i, fields[i].type + 1); // nullable
        builder->setLength(status, i, fields[i].length);
        if (fields[i].type == SQL_VARYING) builder->setCharSet(status, i, CharsetNone);
        builder->setScale(status, i, 0);
    }
}

Layout layoutOf(Status* status, IMaster* master, const std::vector<Field>& fields) {
    IMetadataBuilder* builder = master->getMetadataBuilder(status, static_cast<unsigned>(fields.size()));
    Layout layout;
    try {
        describe(status, builder, fields);
        IMessageMetadata* meta = builder->getMetadata(status);
        for (unsigned i = 0; i < fields.size(); ++i) {
            layout.offsets.push_back(meta->getOffset(status, i));
            layout.nullOffsets.push_back(meta->getNullOffset(status, i));
        }
        meta->release();
    } catch (...) {
        builder->release();
        throw;
    }
    builder->release();
    return layout;
}

std::string textAt(const unsigned char* msg, const Layout& layout, unsigned i) {
    if (*reinterpret_cast<const ISC_SHORT*>(msg + layout.nullOffsets[i])) return {};
    ISC_USHORT length;
    std::memcpy(&length, msg + layout.offsets[i], sizeof length);
    return std::string(reinterpret_cast<const char*>(msg + layout.offsets[i] + sizeof length), length);
}

// Converts between code page 932 and UTF-8; false when the text is not valid in its code.
bool convert(const char* to, const char* from, const std::string& in, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.assign(in.size() * 3 + 4, '\0');
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1)) return false;
    out.resize(out.size() - dstLeft);
    return true;
}

void setInteger(unsigned char* msg, const Layout& layout, unsigned i, ISC_LONG value) {
    std::memcpy(msg + layout.offsets[i], &value, sizeof value);
    *reinterpret_cast<ISC_SHORT*>(msg + layout.nullOffsets[i]) = 0;
}

// Writes a UTF-8 text as code page 932; a text that does not fit the column, or has no code page 932
// form, is written empty rather than cut or changed.
void setText(unsigned char* msg, const Layout& layout, unsigned i, const std::string& utf8, unsigned max) {
    std::string value;
    if (!convert("CP932", "UTF-8", utf8, value) || value.size() > max) value.clear();
    const std::size_t n = value.size();
    const ISC_USHORT length = static_cast<ISC_USHORT>(n);
    std::memcpy(msg + layout.offsets[i], &length, sizeof length);
    std::memcpy(msg + layout.offsets[i] + sizeof length, value.data(), n);
    *reinterpret_cast<ISC_SHORT*>(msg + layout.nullOffsets[i]) = 0;
}

// One procedure: its messages and what it answers for the texts of its input.
struct Routine {
    std::vector<Field> in;
    std::vector<Field> out;
    // Fills the output message from the input texts.
    void (*answer)(const std::vector<std::string>& args, unsigned char* out, const Layout& layout);
};

void answerFileOperation(const std::vector<std::string>& a, unsigned char* out, const Layout& layout) {
    const ServerFileSystem files(DataRoots());
    setInteger(out, layout, 0, files.fileOperation(a[0], a[1], a[2]) ? 1 : 0);
}

void answerDirectoryTest(const std::vector<std::string>& a, unsigned char* out, const Layout& layout) {
    const ServerFileSystem files(DataRoots());
    setInteger(out, layout, 0, files.directoryTest(a[0], a[1]) ? 1 : 0);
}

void answerInUse(const std::vector<std::string>& a, unsigned char* out, const Layout& layout) {
    const ServerFileSystem files(DataRoots());
    setInteger(out, layout, 0, !HasControlCharacter(a[0]) && files.databaseInUse(a[0]) ? 1 : 0);
}

void answerShortName(const std::vector<std::string>& a, unsigned char* out, const Layout& layout) {
    setText(out, layout, 0, ShortFileName(a[0]), PathBytes);
}

const Routine kFileOperation{{{SQL_VARYING, ModeBytes}, {SQL_VARYING, PathBytes}, {SQL_VARYING, PathBytes}},
                             {{SQL_LONG, sizeof(ISC_LONG)}},
                             answerFileOperation};
const Routine kDirectoryTest{{{SQL_VARYING, ModeBytes}, {SQL_VARYING, PathBytes}},
                             {{SQL_LONG, sizeof(ISC_LONG)}},
                             answerDirectoryTest};
const Routine kInUse{{{SQL_VARYING, PathBytes}}, {{SQL_LONG, sizeof(ISC_LONG)}}, answerInUse};
const Routine kLongToShort{{{SQL_VARYING, PathBytes}}, {{SQL_VARYING, PathBytes}}, answerShortName};

// The one row of a call.
class OneRow final : public IExternalResultSetImpl<OneRow, Status> {
public:
    void dispose() override { delete this; }
    FB_BOOLEAN fetch(Status*) override {
        if (fetched_) return FB_FALSE;
        fetched_ = true;
        return FB_TRUE;
    }

private:
    bool fetched_ = false;
};

class Procedure final : public IExternalProcedureImpl<Procedure, Status> {
public:
    Procedure(const Routine& routine, Layout in, Layout out)
        : routine_(routine), in_(std::move(in)), out_(std::move(out)) {}
    void dispose() override { delete this; }
    void getCharSet(Status*, IExternalContext*, char*, unsigned) override {}
    IExternalResultSet* open(Status*, IExternalContext*, void* inMsg, void* outMsg) override {
        const auto* in = static_cast<const unsigned char*>(inMsg);
        std::vector<std::string> args;
        bool readable = true;
        for (unsigned i = 0; i < routine_.in.size(); ++i) {
            std::string utf8;
            readable = readable && convert("UTF-8", "CP932", textAt(in, in_, i), utf8);
            args.push_back(utf8);
        }
        try {
            // A text that is not code page 932 names nothing on the server.
            if (!readable) throw std::runtime_error("unreadable text");
            routine_.answer(args, static_cast<unsigned char*>(outMsg), out_);
        } catch (...) {
            // A failure of the file system is a failed operation, not an error of the statement.
            if (routine_.out[0].type == SQL_LONG)
                setInteger(static_cast<unsigned char*>(outMsg), out_, 0, 0);
            else
                setText(static_cast<unsigned char*>(outMsg), out_, 0, {}, PathBytes);
        }
        return new OneRow;
    }

private:
    const Routine& routine_;
    Layout in_;
    Layout out_;
};

class Factory final : public IUdrProcedureFactoryImpl<Factory, Status> {
public:
    explicit Factory(const Routine& routine) : routine_(routine) {}
    void dispose() override {} // the factories live as long as the module
    void setup(Status* status, IExternalContext*, IRoutineMetadata*, IMetadataBuilder* in,
               IMetadataBuilder* out) override {
        describe(status, in, routine_.in);
        describe(status, out, routine_.out);
    }
    IExternalProcedure* newItem(Status* status, IExternalContext* context, IRoutineMetadata*) override {
        IMaster* master = context->getMaster();
        return new Procedure(routine_, layoutOf(status, master, routine_.in),
                             layoutOf(status, master, routine_.out));
    }

private:
    const Routine& routine_;
};

Factory fileOperationFactory(kFileOperation);
Factory directoryTestFactory(kDirectoryTest);
Factory longToShortFactory(kLongToShort);
Factory inUseFactory(kInUse);

} // namespace
} // namespace morvik::udr

extern "C" FB_DLL_EXPORT FB_BOOLEAN* FB_UDR_PLUGIN_ENTRY_POINT(IStatus* status, FB_BOOLEAN* theirUnloadFlag,
                                                               IUdrPlugin* plugin) {
    using namespace morvik::udr;
    ThrowStatusWrapper wrapper(status);
    try {
        plugin->registerProcedure(&wrapper, "fileoperation", &fileOperationFactory);
        plugin->registerProcedure(&wrapper, "directorytest", &directoryTestFactory);
        plugin->registerProcedure(&wrapper, "longtoshortfilename", &longToShortFactory);
        plugin->registerProcedure(&wrapper, "databaseinuse", &inUseFactory);
    } catch (const FbException& e) {
        wrapper.setErrors(e.getStatus()->getErrors());
    }
    // The engine sets our flag when it unloads the module; when the module goes first (the process ends),
    // the engine's flag tells it so.
    struct UnloadDetector {
        FB_BOOLEAN ours = FB_FALSE;
        FB_BOOLEAN* theirs = nullptr;
        ~UnloadDetector() {
            if (!ours && theirs) *theirs = FB_TRUE;
        }
    };
    static UnloadDetector detector;
    detector.theirs = theirUnloadFlag;
    return &detector.ours;
}
