// Every SQL statement the program writes out whole in its sources compiles against the schemas it runs on
// (the system catalogue or a company database): a misspelt column or table fails here, not in the field.
#include "../support/FbFixture.h"
#include "database/fb/FbAttachment.h"
#include "database/fb/FbQuery.h"
#include "database/fb/FbTransaction.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace morvik {
namespace {

namespace fs = std::filesystem;
using test::FbFixture;
using test::TempDir;

struct Statement {
    std::string file;
    int line = 0;
    std::string sql;
};

// A C++ string literal's value (the escapes the sources use).
std::string unescape(const std::string& body) {
    std::string out;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\' || i + 1 == body.size()) {
            out += body[i];
            continue;
        }
        const char c = body[++i];
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    return out;
}

// The runs of adjacent string literals of a source (the compiler joins them into one), each with whether
// a "+" stands right before or after it (a statement put together at run time).
struct LiteralRun {
    int line = 0;
    std::string text;
    bool joined = false;
    char before = 0;    // the last character before the run
    char after = 0;     // the first character after the run
    std::string callee; // the name before "(" when the run is a call's first argument
    int gap = 0;        // characters other than blanks between the previous run and this one
};

std::vector<LiteralRun> literalRuns(const std::string& src) {
    std::vector<LiteralRun> runs;
    bool inRun = false;
    char lastOther = 0;
    std::size_t lastOtherAt = 0;
    int gap = 0;
    int line = 1;
    for (std::size_t i = 0; i < src.size();) {
        const char c = src[i];
        if (c == '\n') ++line;
        if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
            while (i < src.size() && src[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
            const std::size_t end = src.find("*/", i + 2);
            for (std::size_t k = i; k < end && k < src.size(); ++k)
                if (src[k] == '\n') ++line;
            i = end == std::string::npos ? src.size() : end + 2;
            continue;
        }
        if (c == '\'') {
            ++i;
            while (i < src.size() && src[i] != '\'')
                i += src[i] == '\\' ? 2 : 1;
            ++i;
            inRun = false;
            lastOther = '\'';
            continue;
        }
        if (c == '"') {
            std::size_t k = i + 1;
            while (k < src.size() && src[k] != '"')
                k += src[k] == '\\' ? 2 : 1;
            const std::string value = unescape(src.substr(i + 1, k - i - 1));
            if (inRun) {
                runs.back().text += value;
            } else {
                std::string callee;
                if (lastOther == '(') {
                    std::size_t b = lastOtherAt;
                    while (b > 0 &&
                           (std::isalnum(static_cast<unsigned char>(src[b - 1])) || src[b - 1] == '_'))
                        --b;
                    callee = src.substr(b, lastOtherAt - b);
                }
                runs.push_back({line, value, lastOther == '+', lastOther, 0, callee, gap});
                gap = 0;
                inRun = true;
            }
            i = k + 1;
            continue;
        }
        if (!std::isspace(static_cast<unsigned char>(c))) {
            if (inRun && c == '+') runs.back().joined = true;
            if (inRun) runs.back().after = c;
            ++gap;
            inRun = false;
            lastOther = c;
            lastOtherAt = i;
        }
        ++i;
    }
    return runs;
}

bool startsStatement(const std::string& text) {
    for (const char* word : {"SELECT ", "INSERT INTO ", "UPDATE ", "DELETE FROM ", "EXECUTE PROCEDURE "})
        if (text.rfind(word, 0) == 0) return true;
    return false;
}

std::vector<Statement> programStatements() {
    std::vector<Statement> out;
    for (const auto& entry : fs::recursive_directory_iterator(MORVIK_TEST_SOURCE_DIR)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        if (entry.path().string().find("/udr/") != std::string::npos) continue; // server-side code
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        // A statement given as a list of lines ({"SELECT ...", "FROM ..."}) is whole when every line of the
        // list is a literal.
        const std::vector<LiteralRun> runs = literalRuns(ss.str());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            // Statements put together piece by piece at run time are not whole here.
            if (!startsStatement(runs[i].text) || runs[i].joined || runs[i].callee == "addSql") continue;
            std::string sql = runs[i].text;
            std::size_t k = i;
            if (runs[i].before == '{') {
                // A list that does not end right after its last literal has pieces the scan cannot see.
                // Only a literal right after the comma continues the list: {"SELECT ...", where, "ORDER BY"}
                // has a piece in between that the scan cannot see.
                while (runs[k].after == ',' && k + 1 < runs.size() && runs[k + 1].gap == 1 &&
                       !runs[k + 1].joined)
                    sql += "\n" + runs[++k].text;
                if (runs[k].after != '}') continue;
            }
            out.push_back({fs::relative(entry.path(), MORVIK_TEST_SOURCE_DIR).string(), runs[i].line, sql});
        }
    }
    return out;
}

TEST(SqlStatements, EveryWholeStatementOfTheSourcesCompilesAgainstItsSchema) {
    TempDir dir;
    FbAttachment catalogue, company;
    catalogue.open(test::catalogueFixture().freshCopy(dir, "tlvaccdef.fdb"), FbFixture::params());
    company.open(test::companyFixture().freshCopy(dir, "tlvacc.fdb"), FbFixture::params());

    const std::vector<Statement> statements = programStatements();
    EXPECT_GT(statements.size(), 50u) << "the sources' statements were not found";
    for (const Statement& s : statements) {
        const std::string onCatalogue = test::prepareError(catalogue, {s.sql});
        if (onCatalogue.empty()) continue;
        // The first piece of a statement that the code completes at run time.
        if (onCatalogue.find("Unexpected end of command") != std::string::npos) continue;
        const std::string onCompany = test::prepareError(company, {s.sql});
        EXPECT_TRUE(onCompany.empty()) << s.file << ":" << s.line << "\n  " << s.sql
                                       << "\n  catalogue: " << onCatalogue << "\n  company: " << onCompany;
    }
    catalogue.detach();
    company.detach();
}

} // namespace
} // namespace morvik
