/*
 * Checks how the service settings are derived from environment variables and how the sign-in and
 * organization calls look on the wire. The settings tests change the environment through ScopedEnv
 * and read api_settings() afterwards. The request tests share a fixture that starts a local
 * development server and points the environment at it, then examine both the answers and the
 * requests the server recorded.
 */
#include "service/api_v4.hpp"

#include <gtest/gtest.h>

#include "support/devserver.hpp"
#include "support/scoped_env.hpp"

namespace vorlane {
namespace {

using test::Devserver;
using test::ScopedEnv;

TEST(ApiV4Test, SettingsDefaultToTheServiceAndAStoreNamedAfterTheClient) {
    // An entry with nullopt stands for an unset variable, so the defaults show whatever the
    // surrounding environment holds.
    const ScopedEnv env({{"HOME", "/home/tester"},
                         {"VORLANE_WEB_CLIENT_ID", std::nullopt},
                         {"VORLANE_GRAPH_API_ENDPOINT", std::nullopt},
                         {"GLOBAL_CONFIG_FILEPATH", std::nullopt},
                         {"VORLANE_UPLOAD_ENDPOINT", std::nullopt}});
    const ApiSettings& settings = api_settings();
    EXPECT_EQ(settings.web_client_id, "IVV|6668784831972630|u8n4g5i4u0y2999b4p8g9v1x9h9g6j45");
    EXPECT_EQ(settings.graph_api_endpoint, "https://graph.vorlane.com");
    EXPECT_EQ(settings.upload_endpoint, "https://rupload.vorlane.com/vorlane_public_uploads");
    // The store is named after the client id with its two "|" turned into "_".
    EXPECT_EQ(settings.global_config_filepath,
              "/home/tester/.config/vorlane/configs/IVV_6668784831972630_u8n4g5i4u0y2999b4p8g9v1x9h9g6j45");
}

TEST(ApiV4Test, SettingsFollowTheEnvironment) {
    const ScopedEnv env({{"HOME", "/home/tester"},
                         {"VORLANE_WEB_CLIENT_ID", "ABC|1234567890123456|0123456789abcdef0123456789abcdef|x"},
                         {"VORLANE_GRAPH_API_ENDPOINT", "http://127.0.0.1:9/"},
                         {"GLOBAL_CONFIG_FILEPATH", std::nullopt}});
    // The trailing slash of the endpoint is dropped, so a path beginning with "/" can be appended
    // without doubling it.
    EXPECT_EQ(api_settings().graph_api_endpoint, "http://127.0.0.1:9");
    // Only the first two "|" are replaced.
    EXPECT_EQ(api_settings().global_config_filepath,
              "/home/tester/.config/vorlane/configs/ABC_1234567890123456_0123456789abcdef0123456789abcdef|x");

    // An explicit store path wins over the one built from HOME and the client id. The change must
    // also show after earlier calls, so settings kept from the first call would fail here.
    const ScopedEnv store({{"GLOBAL_CONFIG_FILEPATH", std::optional<std::string>("/elsewhere/store")}});
    EXPECT_EQ(api_settings().global_config_filepath, "/elsewhere/store");
}

// Runs a development server with one user and four organizations whose ids range from plain to
// awkward in a URL. The server must stay declared before the environment: members are initialized
// in declaration order, and env_ is built from server_.environment(). Destruction goes the other
// way, so env_ is destroyed while the server still exists.
class GraphApiTest : public testing::Test {
protected:
    GraphApiTest()
        : server_({"--user", "ann@example.com:pass word:3001", "--organization", "42:Road Team:Maps roads",
                   "--organization", "a/b?c#d:Odd:Odd id", "--organization", ".:Dot:One dot", "--organization",
                   "..:Dots:Two dots"}),
          env_(server_.environment()) {}

    Devserver server_;
    ScopedEnv env_;
};

TEST_F(GraphApiTest, GetUploadTokenSendsTheClientTokenAndTheCredentials) {
    const Json answer = get_upload_token("ann@example.com", "pass word");
    EXPECT_EQ(answer["user_id"], "3001");
    EXPECT_GT(answer["access_token"].get<std::string>().size(), 1000u);

    const Json login = server_.requests("login").at(0);
    // The "|" characters of the client token must arrive percent-encoded as %7C in the query.
    EXPECT_EQ(login["target"], "/login?access_token=IVV%7C6668784831972630%7Cu8n4g5i4u0y2999b4p8g9v1x9h9g6j45");
    // The recorded body shows the password as "***", so this proves that the field was sent but
    // not which value it had.
    EXPECT_EQ(login["body"], (Json{{"email", "ann@example.com"}, {"password", "***"}}));
    EXPECT_EQ(login["headers"]["Content-Type"], "application/json");
}

TEST_F(GraphApiTest, GetUploadTokenRaisesRefusalsAndUnreadableAnswers) {
    try {
        get_upload_token("ann@example.com", "wrong");
        ADD_FAILURE() << "no error";
    } catch (const HttpRequestError& error) {
        EXPECT_EQ(error.kind(), HttpRequestError::Kind::status_answer);
        EXPECT_EQ(error.response().status, 401);
        EXPECT_EQ(error.response().method, "POST");
        EXPECT_NE(error.response().body.find("1348028"), std::string::npos);
    }
    // A status of 200 is not enough: a body that is not JSON has to raise an error as well.
    server_.add_rule({{"route", "login"}, {"status", 200}, {"body", "<html>maintenance</html>"}});
    EXPECT_THROW(get_upload_token("ann@example.com", "pass word"), std::runtime_error);
}

TEST_F(GraphApiTest, FetchOrganizationAsksForOneSegmentWithTheUsersToken) {
    const std::string token = get_upload_token("ann@example.com", "pass word")["access_token"].get<std::string>();

    const HttpResponse found = fetch_organization(token, "42");
    EXPECT_EQ(found.status, 200);
    EXPECT_EQ(found.json()["name"], "Road Team");
    EXPECT_EQ(found.json()["description"], "Maps roads");

    // Characters that would change the resource are escaped and reach the service as part of the id.
    EXPECT_EQ(fetch_organization(token, "a/b?c#d").json()["name"], "Odd");

    // Unlike a refused sign-in, a refused lookup comes back as a response and does not throw, so
    // callers have to check the status themselves.
    const HttpResponse unknown = fetch_organization(token, "43");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(fetch_organization("expired", "42").status, 401);

    // Dot segments would be removed on the way and send the token to another path.
    EXPECT_EQ(fetch_organization(token, ".").json()["name"], "Dot");
    EXPECT_EQ(fetch_organization(token, "..").json()["name"], "Dots");

    // The six lookups are recorded in call order: 42, the escaped id, 43, the one with the expired
    // token, then the two dot ids at positions 4 and 5.
    const Json lookups = server_.requests("organization");
    ASSERT_EQ(lookups.size(), 6u);
    EXPECT_EQ(lookups[0]["target"], "/42?fields=slug%2Cdescription%2Cname");
    EXPECT_EQ(lookups[0]["user"], "3001");
    EXPECT_EQ(lookups[1]["target"], "/a%2Fb%3Fc%23d?fields=slug%2Cdescription%2Cname");
    EXPECT_EQ(lookups[4]["target"], "/%2E?fields=slug%2Cdescription%2Cname");
    EXPECT_EQ(lookups[5]["target"], "/%2E%2E?fields=slug%2Cdescription%2Cname");
}

}  // namespace
}  // namespace vorlane
