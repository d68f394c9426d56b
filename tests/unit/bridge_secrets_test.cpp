// The request records of the commands that carry secrets: decoding, the
// parameters each field gives the engine, and the wipe of secret buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "common/json.hpp"
#include "ipc/secrets.hpp"

namespace {

namespace secrets = ortavo_app::ipc::secrets;
namespace json = ortavo::json;

json::Value parse(const std::string& text) {
  auto doc = json::parse(text);
  EXPECT_TRUE(doc) << text;
  return doc ? doc->value : json::Value();
}

// Params as compact JSON, or "error: " and the decoding failure.
std::string outcome(std::string_view command, const std::string& request) {
  const auto* layout = secrets::find_record(command);
  if (layout == nullptr) return "no such command";
  auto decoded = secrets::decode_request(*layout, parse(request));
  if (!decoded) return "error: " + decoded.error();
  return json::write(secrets::request_params(*decoded));
}

const char* const probe = R"("address":"h","sshUser":"u","sshSecretOnce":"s")";

TEST(SecretRequests, FieldsEnterTheParametersByTheirRules) {
  const std::string p = probe;
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      // A port of 0 is not given; others pass as numbers.
      {"ownserver_probe", "{" + p + R"(,"sshPort":0})", R"({"address":"h","sshSecretOnce":"s","sshUser":"u"})"},
      {"ownserver_probe", "{" + p + R"(,"sshPort":22})",
       R"({"address":"h","sshPort":22,"sshSecretOnce":"s","sshUser":"u"})"},
      // Empty pass phrase and fingerprint are left out; an empty proxy password is sent.
      {"ownserver_probe", "{" + p + R"(,"sshPort":22,"sshPassphraseOnce":"","hostKeyFingerprint":""})",
       R"({"address":"h","sshPort":22,"sshSecretOnce":"s","sshUser":"u"})"},
      {"ownserver_traffic", R"({"serverId":"x","sshPassphraseOnce":"","sshSecretOnce":"k"})",
       R"({"serverId":"x","sshSecretOnce":"k"})"},
      {"proxy_credentials", R"({"proxyId":"p","username":null,"password":""})", R"({"password":"","proxyId":"p"})"},
      {"proxy_credentials", R"({"proxyId":"p","username":""})", R"({"proxyId":"p","username":""})"},
      // `name`: only when non-empty for a deploy, always for a grant.
      {"ownserver_deploy", "{" + p + R"(,"sshPort":22,"name":""})",
       R"({"address":"h","sshPort":22,"sshSecretOnce":"s","sshUser":"u"})"},
      {"ownserver_grant_issue", R"({"serverId":"x","name":""})", R"({"name":"","serverId":"x"})"},
      // Deploy: optional flags as given, counts above 65535 pass, 0 is not given, empty texts given.
      {"ownserver_deploy",
       "{" + p +
           R"(,"sshPort":22,"name":"n","maskingSignature":false,"portHopping":null,"listenPort":0,"mtu":70000,"protocolId":""})",
       R"({"address":"h","maskingSignature":false,"mtu":70000,"name":"n","protocolId":"","sshPort":22,"sshSecretOnce":"s","sshUser":"u"})"},
      {"ownserver_deploy", "{" + p + R"(,"sshPort":1,"name":"n","listenPort":70000,"channelMbps":4294967295})",
       R"({"address":"h","channelMbps":4294967295,"listenPort":70000,"name":"n","sshPort":1,"sshSecretOnce":"s","sshUser":"u"})"},
      // Flags: true only; false or left out sends nothing.
      {"ownserver_traffic", R"({"serverId":"x","refresh":false})", R"({"serverId":"x"})"},
      {"ownserver_traffic", R"({"serverId":"x","refresh":true})", R"({"refresh":true,"serverId":"x"})"},
      {"ownserver_traffic", R"({"serverId":"x"})", R"({"serverId":"x"})"},
      // Positional forms: trailing optional fields may be missing, nulls are not given.
      {"ownserver_erase", R"(["x",null,null,true])", R"({"keepPackages":true,"serverId":"x"})"},
      {"ownserver_probe", R"(["h",22,"u","s"])", R"({"address":"h","sshPort":22,"sshSecretOnce":"s","sshUser":"u"})"},
      {"auth_password", R"(["e","pw",""])", R"({"email":"e","password":"pw"})"},
      {"auth_password", R"(["e","pw","123"])", R"({"code":"123","email":"e","password":"pw"})"},
      // Members that are not fields are skipped and not passed on.
      {"auth_sign_up", R"({"email":"e","password":"pw","extra":{"deep":[1]}})", R"({"email":"e","password":"pw"})"},
  };
  for (const auto& [command, request, expected] : cases)
    EXPECT_EQ(outcome(command, request), expected) << command << " " << request;

  // Values built in memory hold small integers as signed ones; they decode alike.
  auto built =
      secrets::decode_request(*secrets::find_record("ownserver_probe"), json::Value::array({"h", 22, "u", "s"}));
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ(json::write(secrets::request_params(*built)),
            R"({"address":"h","sshPort":22,"sshSecretOnce":"s","sshUser":"u"})");
}

TEST(SecretRequests, RefusesWhatTheRecordCannotHold) {
  const std::string p = probe;
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"ownserver_probe", "{" + p + R"(,"sshPort":65536})", "invalid value: integer `65536`, expected u16"},
      {"ownserver_probe", "{" + p + R"(,"sshPort":-1})", "invalid value: integer `-1`, expected u16"},
      {"ownserver_probe", "{" + p + R"(,"sshPort":22.5})", "invalid type: floating point `22.5`, expected u16"},
      {"ownserver_probe", "{" + p + R"(,"sshPort":null})", "invalid type: null, expected u16"},
      {"ownserver_deploy", "{" + p + R"(,"sshPort":1,"name":"n","mtu":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {"ownserver_traffic", R"({"serverId":"x","refresh":null})", "invalid type: null, expected a boolean"},
      {"ownserver_erase", R"(["x",null,null,"yes"])", "invalid type: string \"yes\", expected a boolean"},
      {"ownserver_probe", R"(["h",22,"u"])", "invalid length 3, expected struct OwnServerProbe with 6 elements"},
      {"auth_sign_up", R"(["e","pw","x"])", "invalid length 3, expected fewer elements in array"},
      {"auth_sign_up", R"(["e"])", "invalid length 1, expected struct AuthSignUp with 2 elements"},
      {"auth_sign_up", R"([null,"pw"])", "invalid type: null, expected a string"},
      {"ownserver_credential_save", R"({"serverId":"x"})", "missing field `sshSecretOnce`"},
      {"ownserver_credential_save", R"({"sshPassphraseOnce":"q"})", "missing field `serverId`"},
      {"auth_sign_up", R"("x")", "invalid type: string \"x\", expected struct AuthSignUp"},
      {"auth_sign_up", "5", "invalid type: integer `5`, expected struct AuthSignUp"},
      {"auth_sign_up", "true", "invalid type: boolean `true`, expected struct AuthSignUp"},
      {"auth_sign_up", "null", "invalid type: null, expected struct AuthSignUp"},
  };
  for (const auto& [command, request, expected] : cases)
    EXPECT_EQ(outcome(command, request), "error: " + expected) << command << " " << request;
}

TEST(SecretRequests, EveryRecordNamesItsOperationAndLeadsWithItsRequiredFields) {
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"proxy_credentials", "proxy.credentials"},
      {"ownserver_traffic", "ownserver.traffic"},
      {"ownserver_probe", "ownserver.probe"},
      {"ownserver_grant_revoke", "ownserver.grantRevoke"},
      {"ownserver_grant_issue", "ownserver.grantIssue"},
      {"ownserver_erase", "ownserver.erase"},
      {"ownserver_deploy", "ownserver.deploy"},
      {"ownserver_credential_save", "ownserver.credentialSave"},
      {"auth_sign_up", "auth.signUp"},
      {"auth_password", "auth.password"},
  };
  std::vector<std::pair<std::string, std::string>> actual;
  for (const auto& layout : secrets::records()) {
    actual.emplace_back(layout.command, layout.op);
    // Every secret is a text; no required field follows an optional one.
    bool optional_seen = false;
    for (const auto& field : layout.fields) {
      const bool required = field.kind == secrets::FieldKind::text || field.kind == secrets::FieldKind::port;
      EXPECT_FALSE(required && optional_seen) << layout.record << "." << field.name;
      optional_seen = optional_seen || !required;
      if (field.secret) {
        EXPECT_TRUE(field.kind == secrets::FieldKind::text || field.kind == secrets::FieldKind::optional_text);
      }
    }
  }
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(secrets::find_record("ownserver_deploy")->fields.size(), 21u);
}

// What the wipe observer saw: each released buffer's bytes at the moment
// before it was freed.
std::mutex observed_mutex;
std::vector<std::vector<unsigned char>> observed;

void observe(std::span<const unsigned char> wiped) {
  std::lock_guard lock(observed_mutex);
  observed.emplace_back(wiped.begin(), wiped.end());
}

class WipeObserved : public ::testing::Test {
 protected:
  void SetUp() override {
    observed.clear();
    secrets::set_wipe_observer(observe);
  }
  void TearDown() override { secrets::set_wipe_observer(nullptr); }
};

bool all_zero(const std::vector<unsigned char>& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b == 0; });
}

TEST_F(WipeObserved, SecretsDecodedBeforeAFailingFieldAreZeroedOverTheirWholeCapacity) {
  // The password (7 bytes) is decoded, then the code's wrong type ends decoding.
  auto decoded = secrets::decode_request(*secrets::find_record("auth_password"), parse(R"(["e","hunter2",5])"));
  ASSERT_FALSE(decoded);
  ASSERT_EQ(observed.size(), 1u);
  EXPECT_EQ(observed[0].size(), 7u);
  EXPECT_TRUE(all_zero(observed[0]));
}

TEST_F(WipeObserved, MovedSecretsAreWipedOnceByTheirLastOwner) {
  {
    secrets::SecretText first("passphrase");
    secrets::SecretText second(std::move(first));
    secrets::SecretText third("x");
    third = std::move(second);  // "x" is released here
    EXPECT_EQ(third.view(), "passphrase");
    EXPECT_EQ(first.view(), "");
  }
  ASSERT_EQ(observed.size(), 2u);
  EXPECT_EQ(observed[0].size(), 1u);
  EXPECT_EQ(observed[1].size(), 10u);
  EXPECT_TRUE(all_zero(observed[0]) && all_zero(observed[1]));
}

}  // namespace
