// The lease: its JSON form (written exactly, read strictly, with the array
// forms), its checks, the loopback listener text, and the file's writing,
// removal and loading with every step able to fail.
#include <gtest/gtest.h>

#include <fstream>

#include "system_proxy/lease.hpp"
#include "system_proxy_fixtures.hpp"

namespace {

using namespace proxy_test;
namespace fs = std::filesystem;

void replace_once(std::string& text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
}

std::string read_bytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(LeaseJson, WritesTheCompactFormMemberByMember) {
  sp::Options options{3, u("a"), u(""), std::u16string(1, char16_t{0xD800})};
  EXPECT_EQ(sp::proxy_options_to_json(options), R"({"flags":3,"server":[97],"bypass":[],"pac_url":[55296]})");

  sp::Snapshot snapshot{options, {}};
  snapshot.values["ProxyEnable"] = sp::RawValue{4, std::string("\x01\0\0\0", 4)};
  snapshot.values["AutoConfigURL"] = std::nullopt;
  EXPECT_EQ(sp::snapshot_to_json(snapshot),
            R"({"options":{"flags":3,"server":[97],"bypass":[],"pac_url":[55296]},)"
            R"("values":{"AutoConfigURL":null,"ProxyEnable":{"kind":4,"bytes":[1,0,0,0]}}})");

  auto lease = valid_lease();
  const std::string text = sp::lease_to_json(lease);
  EXPECT_TRUE(text.starts_with(R"({"version":1,"before":{"options":{"flags":5,"server":[99,)")) << text;
  EXPECT_TRUE(text.ends_with(R"(,"installed":null,"restoring":false})")) << text;
  EXPECT_EQ(text.find(' '), std::string::npos);
  // Members of "values" in byte order, the connection values among them.
  EXPECT_LT(text.find("\"AutoConfigURL\""), text.find("\"Connections/DefaultConnectionSettings\""));
  EXPECT_LT(text.find("\"Connections/SavedLegacySettings\""), text.find("\"ProxyEnable\""));

  lease.installed = snapshot_of(lease.target);
  lease.restoring = true;
  EXPECT_EQ(sp::lease_parse(sp::lease_to_json(lease)), lease);
}

TEST(LeaseJson, ReadsTheVariantsThatTheRulesAdmit) {
  const auto lease = valid_lease();
  const std::string written = sp::lease_to_json(lease);
  struct Case {
    const char* name;
    std::function<void(std::string&)> edit;
  };
  const Case cases[] = {
      {"installed missing", [](std::string& t) { replace_once(t, R"(,"installed":null)", ""); }},
      {"an unknown member",
       [](std::string& t) { replace_once(t, R"({"version":1,)", R"({"comment":"x","version":1,)"); }},
      {"members in another order",
       [](std::string& t) {
         replace_once(t, R"(,"restoring":false})", "}");
         t.insert(1, R"("restoring":false,)");
       }},
      {"white space around tokens",
       [](std::string& t) {
         t = " \r\n\t" + t + "\n";
         replace_once(t, ":1,", " : 1 , ");
       }},
  };
  for (const auto& c : cases) {
    std::string text = written;
    c.edit(text);
    auto read = sp::lease_parse(text);
    ASSERT_TRUE(read) << c.name << ": " << text;
    EXPECT_EQ(*read, lease) << c.name;
  }

  // Every record as an array of its members' values.
  const std::string arrays =
      R"([1,[[5,[99],[],[104]],{"AutoConfigURL":null,"Connections/DefaultConnectionSettings":[3,[1,2]],)"
      R"("Connections/SavedLegacySettings":null,"ProxyEnable":[4,[0,0,0,0]],"ProxyOverride":null,)"
      R"("ProxyServer":null}],{"flags":3,"server":[],"bypass":[],"pac_url":[104]},null,false])";
  auto read = sp::lease_parse(arrays);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->before.options.flags, 5u);
  EXPECT_EQ(read->before.values.at("Connections/DefaultConnectionSettings"),
            (sp::RawValue{3, std::string("\x01\x02")}));
  EXPECT_EQ(read->target.pac_url, u"h");
}

TEST(LeaseJson, RefusesWhatTheRulesDoNotAdmit) {
  const std::string written = sp::lease_to_json(valid_lease());
  struct Case {
    const char* name;
    std::string from, to;
  };
  const Case cases[] = {
      {"restoring missing", R"(,"restoring":false})", "}"},
      {"restoring not a boolean", R"("restoring":false)", R"("restoring":0)"},
      {"server as a string", R"("target":{"flags":3,"server":[)", R"("target":{"flags":3,"server":"x","s":[)"},
      {"a code unit above 65535", R"("bypass":[)", R"("bypass":[65536,)"},
      {"a byte above 255", R"("bytes":[)", R"("bytes":[256,)"},
      {"a negative flag", R"("target":{"flags":3)", R"("target":{"flags":-3)"},
      {"flags above 32 bits", R"("target":{"flags":3)", R"("target":{"flags":4294967299)"},
      {"flags with a fraction", R"("target":{"flags":3)", R"("target":{"flags":3.0)"},
      {"a member given twice", R"({"version":1,)", R"({"version":1,"version":1,)"},
      {"text after the object", R"("restoring":false})", R"("restoring":false}x)"},
      {"a second document", R"("restoring":false})", R"("restoring":false}{})"},
      {"values as an array", R"("values":{)", R"("values":[{)"},
      {"target missing", R"("target":)", R"("tarjet":)"},
      {"a raw value of another type", R"({"kind":)", R"("x",{"kind":)"},
      {"an array of the wrong length", R"({"version":1,)", R"([1,)"},
  };
  for (const auto& c : cases) {
    std::string text = written;
    replace_once(text, c.from, c.to);
    EXPECT_FALSE(sp::lease_parse(text)) << c.name << ": " << text;
  }
  EXPECT_FALSE(sp::lease_parse(""));
  EXPECT_FALSE(sp::lease_parse("null"));
}

TEST(LeaseChecks, ValidityTable) {
  struct Case {
    const char* name;
    std::function<void(sp::Lease&)> edit;
    bool valid;
  };
  const Case cases[] = {
      {"as made", [](sp::Lease&) {}, true},
      {"installed equal to the target", [](sp::Lease& l) { l.installed = snapshot_of(l.target); }, true},
      {"version 2", [](sp::Lease& l) { l.version = 2; }, false},
      {"http and https differ", [](sp::Lease& l) { l.target.server = u("http=127.0.0.1:8080;https=127.0.0.1:8081"); },
       false},
      {"https first", [](sp::Lease& l) { l.target.server = u("https=127.0.0.1:8080;http=127.0.0.1:8080"); }, false},
      {"not a loopback listener", [](sp::Lease& l) { l.target.server = u("http=localhost:8080;https=localhost:8080"); },
       false},
      {"an unpaired surrogate", [](sp::Lease& l) { l.target.server += char16_t{0xDC00}; }, false},
      {"flags 7", [](sp::Lease& l) { l.target.flags = 7; }, false},
      {"another configuration address", [](sp::Lease& l) { l.target.pac_url = u("http://other/"); }, false},
      {"bypass without [::1]", [](sp::Lease& l) { l.target.bypass = u("<local>;localhost;127.0.0.1"); }, false},
      {"before without SavedLegacySettings",
       [](sp::Lease& l) { l.before.values.erase("Connections/SavedLegacySettings"); }, false},
      {"before with a seventh value", [](sp::Lease& l) { l.before.values["Extra"] = std::nullopt; }, false},
      {"a value of exactly 1 MiB",
       [](sp::Lease& l) {
         l.before.values["ProxyServer"] = sp::RawValue{3, std::string(1048576, 'x')};
       },
       true},
      {"a value of 1 MiB and one byte",
       [](sp::Lease& l) {
         l.before.values["ProxyServer"] = sp::RawValue{3, std::string(1048577, 'x')};
       },
       false},
      {"installed with other options",
       [](sp::Lease& l) {
         l.installed = snapshot_of(l.target);
         l.installed->options.flags = 1;
       },
       false},
      {"installed incomplete",
       [](sp::Lease& l) {
         l.installed = snapshot_of(l.target);
         l.installed->values.erase("ProxyEnable");
       },
       false},
  };
  for (const auto& c : cases) {
    auto lease = valid_lease();
    c.edit(lease);
    EXPECT_EQ(sp::lease_is_valid(lease), c.valid) << c.name;
  }
}

TEST(LeaseChecks, LoopbackListenerText) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> required;
    std::optional<std::uint16_t> port;
  };
  const Case cases[] = {
      {"127.0.0.1:8080", std::nullopt, 8080},          {"127.0.0.1:1", std::nullopt, 1},
      {"127.0.0.1:65535", std::nullopt, 65535},        {"127.0.0.1:8080", 8080, 8080},
      {"127.0.0.1:8080", 8081, std::nullopt},          {"127.0.0.1:65535", 65535 + 65536ULL, std::nullopt},
      {"127.0.0.1:0", std::nullopt, std::nullopt},     {"127.0.0.1:08080", std::nullopt, std::nullopt},
      {"127.0.0.1:65536", std::nullopt, std::nullopt}, {"localhost:8080", std::nullopt, std::nullopt},
      {"[::1]:8080", std::nullopt, std::nullopt},      {"127.0.0.1: 8080", std::nullopt, std::nullopt},
      {"127.0.0.1:8080 ", std::nullopt, std::nullopt}, {"127.0.0.2:8080", std::nullopt, std::nullopt},
      {"127.0.0.1:+80", std::nullopt, std::nullopt},   {"127.0.0.1", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto parsed = sp::parse_loopback_listener(c.text, c.required);
    EXPECT_EQ(parsed ? std::optional<std::uint16_t>(parsed->port) : std::nullopt, c.port) << c.text;
  }
}

class LeaseFile : public ::testing::Test {
 protected:
  void TearDown() override { fs::remove_all(world_.folder); }
  World world_{make_temp_folder()};
  steps::FaultyFileSteps& files_ = world_.files;
  const fs::path path_ = world_.lease_path();
  const fs::path temporary_ = sp::lease_temporary_path(world_.lease_path());
};

TEST_F(LeaseFile, WritesLoadsAndRemoves) {
  EXPECT_EQ(temporary_.filename(), "system-proxy-lease-v1.json.tmp");
  const auto lease = valid_lease();
  ASSERT_EQ(sp::lease_write(files_, path_, lease), ok);
  EXPECT_EQ(read_bytes(path_), sp::lease_to_json(lease));
  EXPECT_FALSE(fs::exists(temporary_));
  auto loaded = sp::load_lease(files_, path_);
  EXPECT_EQ(status_of(loaded), ok);
  EXPECT_EQ(loaded.value_or(std::nullopt), lease);

  EXPECT_EQ(sp::lease_remove(files_, path_), ok);
  EXPECT_FALSE(fs::exists(path_));
  EXPECT_EQ(sp::lease_remove(files_, path_), ok) << "a file already gone";
  loaded = sp::load_lease(files_, path_);
  EXPECT_EQ(status_of(loaded), ok);
  EXPECT_FALSE(loaded.value_or(std::nullopt)) << "no file is no lease, and no error";

  EXPECT_EQ(sp::lease_write(files_, std::nullopt, lease), failed(sp::ProxyFailure::lease_error));
  EXPECT_EQ(sp::lease_remove(files_, std::nullopt), failed(sp::ProxyFailure::lease_error));
  EXPECT_EQ(status_of(sp::load_lease(files_, std::nullopt)), failed(sp::ProxyFailure::lease_error));
}

TEST_F(LeaseFile, AFailedWriteLeavesTheLeaseOnDiskAsItWas) {
  auto first = valid_lease();
  ASSERT_EQ(sp::lease_write(files_, path_, first), ok);
  const std::string on_disk = read_bytes(path_);
  auto second = valid_lease();
  second.restoring = true;

  for (auto step : {steps::Step::create_folder, steps::Step::open_temporary, steps::Step::write, steps::Step::flush,
                    steps::Step::move}) {
    files_.fail(step, ortavo::io::of_kind(ortavo::io::IoKind::other), 1);
    EXPECT_EQ(sp::lease_write(files_, path_, second), failed(sp::ProxyFailure::lease_error)) << static_cast<int>(step);
    EXPECT_EQ(read_bytes(path_), on_disk) << static_cast<int>(step);
  }

  // A lease that fails its checks touches no file, the temporary one included.
  write_bytes(temporary_, "left from before");
  auto invalid = valid_lease();
  invalid.target.flags = 1;
  EXPECT_EQ(sp::lease_write(files_, path_, invalid), failed(sp::ProxyFailure::lease_error));
  EXPECT_EQ(read_bytes(path_), on_disk);
  EXPECT_EQ(read_bytes(temporary_), "left from before");

  files_.fail(steps::Step::remove, ortavo::io::of_kind(ortavo::io::IoKind::permission_denied), 1);
  EXPECT_EQ(sp::lease_remove(files_, path_), failed(sp::ProxyFailure::lease_error));
  EXPECT_TRUE(fs::exists(path_));
}

TEST_F(LeaseFile, StartUpRefusesAnythingButAValidRegularFileAndLeavesItInPlace) {
  const std::string valid = sp::lease_to_json(valid_lease());
  fs::create_directories(path_.parent_path());
  struct Case {
    const char* name;
    std::function<void()> prepare;
  };
  const fs::path elsewhere = world_.folder / "elsewhere.json";
  write_bytes(elsewhere, valid);
  const Case cases[] = {
      {"a directory", [&] { fs::create_directory(path_); }},
      {"a link to a valid lease", [&] { fs::create_symlink(elsewhere, path_); }},
      {"above 8 MiB", [&] { write_bytes(path_, valid + std::string(8388608 - valid.size() + 1, ' ')); }},
      {"not JSON", [&] { write_bytes(path_, "{"); }},
      {"not a valid lease", [&] { write_bytes(path_, R"({"version":2})"); }},
      {"examining fails",
       [&] {
         write_bytes(path_, valid);
         files_.fail(steps::Step::examine, ortavo::io::of_kind(ortavo::io::IoKind::permission_denied), 1);
       }},
      {"reading fails",
       [&] {
         write_bytes(path_, valid);
         files_.fail(steps::Step::read, ortavo::io::of_kind(ortavo::io::IoKind::other), 1);
       }},
  };
  for (const auto& c : cases) {
    fs::remove_all(path_);
    c.prepare();
    const auto before = fs::symlink_status(path_).type();
    auto loaded = sp::load_lease(files_, path_);
    EXPECT_EQ(status_of(loaded), failed(sp::ProxyFailure::lease_error)) << c.name;
    EXPECT_FALSE(loaded.value_or(std::nullopt)) << c.name;
    EXPECT_EQ(fs::symlink_status(path_).type(), before) << c.name << ": left in place";
  }

  // Exactly 8 MiB is read (white space after the object is allowed).
  fs::remove_all(path_);
  write_bytes(path_, valid + std::string(8388608 - valid.size(), ' '));
  EXPECT_TRUE(sp::load_lease(files_, path_).value_or(std::nullopt));
}

}  // namespace
