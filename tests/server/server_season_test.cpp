// A season's exports in client mode: `morvik-export --all --server` lists the catalogue on the server and
// exports its data sets through the server, each file the one a single run makes, with the login gone at
// the end.

#include "ServerDemoFixture.h"

#include "demo/DemoInstallation.h"
#include "demo/ServerDemo.h"
#include "platform/ChildProcess.h"

#include <nlohmann/json.hpp>

#include <map>

namespace morvik {
namespace {

namespace fs = std::filesystem;

const std::string kStandAloneFile = std::string(MORVIK_TEST_DATA_DIR) + "/export/demo_corporation_rc25.xml";

class ServerSeason : public test::ServerDemoTest {};

TEST_F(ServerSeason, EveryDataSetOnTheServerIsExportedAsASingleRunExportsIt) {
    const std::string out = tmp_.file("season");
    const platform::ChildResult r =
        runExport({"--all", "--server", test::ServerHostName, "--out-dir", out, "--jobs", "2", "--json"},
                  "20", "yamada", 300000);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const nlohmann::json summary = nlohmann::json::parse(r.output.substr(r.output.find('{')), nullptr, false);
    ASSERT_FALSE(summary.is_discarded()) << r.output;

    std::map<std::string, nlohmann::json> sets;
    for (const nlohmann::json& d : summary.at("data_sets"))
        sets[d.at("folder").get<std::string>()] = d;
    // The folders are the server's; operator 20 holds no right on 青葉会, which only the server's copy of it
    // can tell.
    const nlohmann::json& corporation = sets.at(server_.sysDir + "/0001");
    EXPECT_EQ(corporation.at("outcome"), "written");
    EXPECT_EQ(test::readBytes(corporation.at("file").get<std::string>()), test::readBytes(kStandAloneFile));
    EXPECT_EQ(sets.at(server_.sysDir + "/0002").at("reason"), "rights");
    EXPECT_EQ(sets.at(server_.sysDir + "/0003").at("reason"), "kind");
    for (const auto& [folder, d] : sets) {
        const std::string outcome = d.at("outcome");
        EXPECT_TRUE(outcome == "written" || outcome == "skipped") << d.dump();
    }
    EXPECT_GE(summary.at("counts").at("written").get<int>(), 3);
    EXPECT_EQ(test::queryText(test::remote(server_.catalogueFile), "SELECT COUNT(*) FROM LOGONUSERLIST"),
              "0");
}

} // namespace
} // namespace morvik
