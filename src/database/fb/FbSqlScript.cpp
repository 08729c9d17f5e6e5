/*
 * Splits script text into statements and runs them on an open attachment the way isql would. Each
 * runText call builds a Runner that scans the text one character at a time. Quoted strings and
 * comments are consumed whole, so a terminator inside them never ends a statement. Each finished
 * statement goes to statement() with the line it starts on. statement() handles isql's own
 * commands itself and runs everything else in one transaction that is begun on demand. Database
 * errors pass through guarded() to fail(), which rolls back and rethrows naming the source and
 * line.
 */
#include "database/fb/FbSqlScript.h"

#include "database/fb/DbError.h"
#include "database/fb/FbQuery.h"
#include "database/fb/FbTransaction.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace morvik {
namespace {

// Both ends are trimmed of whitespace; an all-space input gives an empty string.
std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return std::string(s.substr(b, e - b));
}

// The first words of a statement, upper-cased (ASCII), for recognising isql's own commands.
std::vector<std::string> leadingWords(std::string_view s, std::size_t count) {
    std::vector<std::string> words;
    std::size_t i = 0;
    // Stops early at the end of the text, so fewer than `count` words may come back; "set term ^"
    // with count 3 gives SET, TERM, ^.
    while (words.size() < count) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
        if (i >= s.size()) break;
        std::string w;
        while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])))
            w += static_cast<char>(std::toupper(static_cast<unsigned char>(s[i++])));
        words.push_back(std::move(w));
    }
    return words;
}

// Text after the first `n` words.
std::string afterWords(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < n; ++k) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
        while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
    }
    return trim(s.substr(i));
}

// The counts must match exactly, so "COMMIT RETAIN" or "COMMIT WORK X" is not recognised and goes
// to the server as SQL.
bool isWords(const std::vector<std::string>& words, std::initializer_list<const char*> expected) {
    if (words.size() != expected.size()) return false;
    std::size_t i = 0;
    for (const char* e : expected)
        if (words[i++] != e) return false;
    return true;
}

// Holds the state of one script run: the current terminator, the AUTODDL flag and one
// concurrency/write/wait transaction. `executed_` refers to the SqlScript's counter, so counts add
// up across runs.
class Runner {
public:
    Runner(FbAttachment& att, const std::string& source, int& executed)
        : att_(att), source_(source), executed_(executed),
          tx_(att, {FbTpbItem::concurrency, FbTpbItem::write, FbTpbItem::wait}) {}

    void run(std::string_view text) {
        const std::size_t n = text.size();
        std::size_t i = 0;
        int line = 1;
        std::string current;
        int firstLine = 0;
        // Moves `i` to `end` and counts the newlines passed so `line` stays right. The text is
        // appended only once a statement has started, so comments before a statement are dropped,
        // while those inside one are sent with it.
        auto take = [&](std::size_t end) {
            for (std::size_t k = i; k < end; ++k)
                if (text[k] == '\n') ++line;
            if (firstLine) current.append(text.substr(i, end - i));
            i = end;
        };
        while (i < n) {
            if (text.compare(i, term_.size(), term_) == 0) {
                i += term_.size(); // before SET TERM changes it
                // The statement may be SET TERM, and the new terminator applies from `i` onward.
                statement(current, firstLine);
                current.clear();
                firstLine = 0;
                continue;
            }
            char c = text[i];
            if (c == '\'' || c == '"') {
                if (!firstLine) firstLine = line;
                // An unclosed quote takes the rest of the text. A doubled quote such as 'it''s' is
                // read as two adjacent strings, so the terminator is still never matched inside
                // it.
                std::size_t j = text.find(c, i + 1);
                take(j == std::string_view::npos ? n : j + 1);
            } else if (c == '-' && i + 1 < n && text[i + 1] == '-') {
                // The newline itself is left for the default branch, which counts it.
                std::size_t j = text.find('\n', i);
                take(j == std::string_view::npos ? n : j);
            } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
                std::size_t j = text.find("*/", i + 2);
                take(j == std::string_view::npos ? n : j + 2);
            } else {
                // Only the first non-space character fixes the statement's line; whitespace before
                // it is never appended.
                if (!firstLine && !std::isspace(static_cast<unsigned char>(c))) firstLine = line;
                take(i + 1);
            }
        }
        // A last statement without its terminator still runs.
        statement(current, firstLine);
        if (tx_.active()) tx_.commit();
    }

private:
    FbAttachment& att_;
    const std::string& source_;
    int& executed_;
    FbTransaction tx_;
    std::string term_ = ";";
    bool autoDdl_ = true;

    // The rollback's own error is swallowed so the statement's error is the one raised. The
    // message reads "<source>:<line>: <first line of the statement>", then a newline and the
    // message.
    [[noreturn]] void fail(const std::string& statementText, int line, const std::string& message,
                           std::int64_t status, int sqlCode) {
        if (tx_.active()) {
            try {
                tx_.rollback();
            } catch (const EDatabaseError&) {
                // The original error is the one to report.
            }
        }
        std::string first = statementText.substr(0, statementText.find('\n'));
        throw EDatabaseError(source_ + ":" + std::to_string(line) + ": " + trim(first) + "\n" + message,
                             status, sqlCode);
    }

    void statement(const std::string& raw, int line) {
        std::string sql = trim(raw);
        if (sql.empty()) return;
        std::vector<std::string> words = leadingWords(sql, 3);
        if (words.size() >= 2 && words[0] == "SET") {
            if (words[1] == "TERM") {
                std::string term = afterWords(sql, 2);
                // "SET TERM ^ ^" yields "^ ^" and is rejected, as is "SET TERM" with nothing after
                // it.
                if (term.empty() || term.find_first_of(" \t\r\n") != std::string::npos)
                    fail(sql, line, "SET TERM needs one terminator", 0, 0);
                term_ = term;
                return;
            }
            if (words[1] == "AUTODDL") {
                // "SET AUTODDL" alone or with ON turns it on; only a third word OFF turns it off.
                autoDdl_ = words.size() < 3 || words[2] != "OFF";
                return;
            }
            static const char* const ignored[] = {"NAMES",   "SQL",         "ECHO",  "BAIL",     "LIST",
                                                  "HEADING", "COUNT",       "STATS", "PLAN",     "WARNINGS",
                                                  "TIME",    "BLOBDISPLAY", "WNG",   "ROWCOUNT", "PLANONLY"};
            // These SET options are skipped with no effect; any other SET statement falls through
            // to the server.
            for (const char* w : ignored)
                if (words[1] == w) return;
        }
        // With no active transaction, COMMIT does nothing.
        if (isWords(words, {"COMMIT"}) || isWords(words, {"COMMIT", "WORK"})) {
            guarded(
                [&] {
                    if (tx_.active()) tx_.commit();
                },
                sql, line);
            return;
        }
        if (isWords(words, {"ROLLBACK"}) || isWords(words, {"ROLLBACK", "WORK"})) {
            guarded(
                [&] {
                    if (tx_.active()) tx_.rollback();
                },
                sql, line);
            return;
        }
        // Rejected before anything is executed.
        if ((words.size() >= 2 && (words[0] == "CREATE" || words[0] == "DROP") &&
             (words[1] == "DATABASE" || words[1] == "SCHEMA")) ||
            (!words.empty() && words[0] == "CONNECT"))
            fail(sql, line, "A script runs on an open database; it cannot create, drop or connect databases",
                 0, 0);
        guarded(
            [&] {
                // Each statement reaches the server inside the script's transaction, which is
                // begun again after any commit.
                if (!tx_.active()) tx_.begin();
                FbQuery q(tx_);
                q.setParamCheck(false);
                q.setSql(sql);
                // The statement type is read before execution, so a DDL statement is committed
                // right after it runs when AUTODDL is on.
                bool ddl = q.statementType() == FbStatementType::Ddl;
                q.execute();
                // Only statements that ran without error are counted.
                ++executed_;
                q.close();
                if (ddl && autoDdl_) tx_.commit();
            },
            sql, line);
    }

    // Only EDatabaseError is turned into a located error here. Other exceptions leave run()
    // unchanged and leave tx_ to the transaction's destructor, which rolls it back quietly.
    template <typename F> void guarded(F&& action, const std::string& sql, int line) {
        try {
            action();
        } catch (const EDatabaseError& e) {
            fail(sql, line, e.what(), e.statusCode(), e.sqlCode());
        }
    }
};

} // namespace

SqlScript::SqlScript(FbAttachment& attachment) : attachment_(attachment) {}

void SqlScript::runFile(const std::string& path) {
    // Reading in binary mode passes the bytes to the runner unchanged.
    std::ifstream f(path, std::ios::binary);
    if (!f) throw EDatabaseError("The SQL script " + path + " cannot be read", 0, 0);
    std::ostringstream ss;
    ss << f.rdbuf();
    std::string text = ss.str();
    // A UTF-8 byte-order mark is removed so it does not become part of the first statement.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    runText(text, path);
}

void SqlScript::runText(std::string_view text, const std::string& sourceName) {
    if (!attachment_.connected())
        throw EDatabaseError("The SQL script cannot run: the database is not connected", 0, 0);
    Runner runner(attachment_, sourceName, executed_);
    runner.run(text);
}

void createDatabaseFromScripts(const std::string& path, const std::vector<std::string>& scriptFiles,
                               const FbConnectParams& params) {
    FbAttachment att;
    FbConnectParams p = params;
    // Dialect 3 is forced on a copy, so the caller's parameters are left unchanged.
    p.sqlDialect = 3;
    att.create(path, p, 8192, "SJIS_0208");
    try {
        SqlScript script(att);
        for (const std::string& file : scriptFiles)
            script.runFile(file);
        att.detach();
    } catch (...) {
        try {
            if (att.connected()) att.drop();
        } catch (const EDatabaseError&) {
            // The error that stopped the build is the one to report.
        }
        throw;
    }
}

} // namespace morvik
