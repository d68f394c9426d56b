#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "common/build_info.hpp"
#include "platform/files.hpp"
#include "platform/registry.hpp"
#include "tests/support/scratch.hpp"

namespace reg = ortavo::platform::registry;
namespace fs = std::filesystem;
using reg::Access;
using reg::RegValue;
using reg::Root;
using reg::View;

namespace {

constexpr std::string_view run_key = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::uint32_t status_of(const auto& result) { return result ? 0u : result.error().status; }

TEST(RegValue, EncodingsAndWindowsSizes) {
  struct Case {
    RegValue value;
    reg::ValueType type;
    std::string data;
    std::size_t windows_size;
  };
  const Case cases[] = {
      {RegValue::text("2.40.5"), reg::ValueType::sz, "2.40.5", 14},
      {RegValue::text(""), reg::ValueType::sz, "", 2},
      {RegValue::text("\xF0\x9F\x98\x80"), reg::ValueType::sz, "\xF0\x9F\x98\x80", 6},  // a surrogate pair
      {RegValue::expand_text("%HOME%"), reg::ValueType::expand_sz, "%HOME%", 14},
      {RegValue::dword(0x01020304), reg::ValueType::dword, "\x04\x03\x02\x01", 4},
      {RegValue::qword(1), reg::ValueType::qword, std::string("\x01\0\0\0\0\0\0\0", 8), 8},
      {RegValue::binary(std::string("\0\xff", 2)), reg::ValueType::binary, std::string("\0\xff", 2), 2},
      {RegValue::multi_text({"a", "bc"}), reg::ValueType::multi_sz, std::string("a\0bc\0", 5), 12},
      {RegValue::multi_text({}), reg::ValueType::multi_sz, "", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.type, c.type);
    EXPECT_EQ(c.value.data, c.data);
    EXPECT_EQ(c.value.windows_size(), c.windows_size) << c.data;
  }
  EXPECT_EQ(RegValue::dword(7).as_dword(), 7u);
  EXPECT_EQ(RegValue::qword(1ULL << 40).as_qword(), 1ULL << 40);
  EXPECT_EQ(RegValue::multi_text({"a", "", "c"}).as_multi_text(), (std::vector<std::string>{"a", "", "c"}));
  EXPECT_EQ(RegValue::text("x").as_dword(), std::nullopt);
  EXPECT_EQ(RegValue::dword(1).as_text(), std::nullopt);
  EXPECT_EQ((RegValue{reg::ValueType::dword, "\x01\x02"}.as_dword()), std::nullopt);  // short data
}

// Both implementations must behave alike.
class RegistryBehaviour : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      scratch_.emplace("ortavo-registry");
      dir_ = scratch_->path();
      ASSERT_FALSE(dir_.empty());
      registry_ = reg::make_file_registry({dir_ / "user", dir_ / "machine"});
    } else {
      registry_ = std::make_unique<reg::MemoryRegistry>();
    }
  }

  std::optional<test_support::ScratchFolder> scratch_;
  fs::path dir_;
  std::unique_ptr<reg::Registry> registry_;
};

TEST_P(RegistryBehaviour, KeysAndValuesWithCaseInsensitiveNames) {
  auto& r = *registry_;
  EXPECT_EQ(status_of(r.open_key(Root::current_user, run_key, Access::read)), 2u);

  auto created = r.create_key(Root::current_user, run_key);
  ASSERT_TRUE(created);
  ASSERT_TRUE(r.write_value(*created, "Ortavo", RegValue::text("\"/usr/bin/ortavo\" --minimized")));
  ASSERT_TRUE(r.write_value(*created, "other", RegValue::dword(1)));

  auto opened = r.open_key(Root::current_user, "SOFTWARE\\microsoft\\WINDOWS\\currentversion\\run", Access::read);
  ASSERT_TRUE(opened);
  EXPECT_EQ(r.read_value(*opened, "ORTAVO").value(), RegValue::text("\"/usr/bin/ortavo\" --minimized"));
  EXPECT_EQ(status_of(r.read_value(*opened, "missing")), 2u);
  EXPECT_EQ(r.value_names(*opened).value(), (std::vector<std::string>{"Ortavo", "other"}));

  // A read handle cannot change anything.
  EXPECT_EQ(status_of(r.write_value(*opened, "Ortavo", RegValue::text("x"))), 5u);
  EXPECT_EQ(status_of(r.delete_value(*opened, "Ortavo")), 5u);

  // Rewriting under another spelling keeps the first one.
  ASSERT_TRUE(r.write_value(*created, "OTHER", RegValue::qword(2)));
  EXPECT_EQ(r.value_names(*opened).value(), (std::vector<std::string>{"Ortavo", "other"}));
  EXPECT_EQ(r.read_value(*opened, "Other").value(), RegValue::qword(2));

  ASSERT_TRUE(r.delete_value(*created, "ortavo"));
  EXPECT_EQ(status_of(r.delete_value(*created, "ortavo")), 2u);
  EXPECT_EQ(status_of(r.read_value(*opened, "Ortavo")), 2u);

  auto software = r.open_key(Root::current_user, "software\\Microsoft", Access::read);
  ASSERT_TRUE(software);
  EXPECT_EQ(r.subkey_names(*software).value(), (std::vector<std::string>{"Windows"}));

  for (auto bad : {"\\Software", "Software\\\\Microsoft", "Software\\"}) {
    EXPECT_EQ(status_of(r.open_key(Root::current_user, bad, Access::read)), 87u) << bad;
  }
}

TEST_P(RegistryBehaviour, MachineRootIsReadOnly) {
  auto& r = *registry_;
  EXPECT_EQ(status_of(r.create_key(Root::local_machine, "SOFTWARE\\Ortavo")), 5u);
  EXPECT_EQ(status_of(r.open_key(Root::local_machine, "", Access::write)), 5u);
  auto root = r.open_key(Root::local_machine, "", Access::read);
  ASSERT_TRUE(root);
  EXPECT_EQ(status_of(r.write_value(*root, "x", RegValue::dword(1))), 5u);
}

TEST_P(RegistryBehaviour, UserViewsShareTheirKeys) {
  auto& r = *registry_;
  auto key = r.create_key(Root::current_user, "Software\\Ortavo", View::wow64_32);
  ASSERT_TRUE(key);
  ASSERT_TRUE(r.write_value(*key, "", RegValue::text("default")));
  for (auto view : {View::native, View::wow64_32, View::wow64_64}) {
    auto seen = r.open_key(Root::current_user, "Software\\Ortavo", Access::read, view);
    ASSERT_TRUE(seen);
    EXPECT_EQ(r.read_value(*seen, "").value(), RegValue::text("default"));
  }
}

INSTANTIATE_TEST_SUITE_P(Implementations, RegistryBehaviour, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Files" : "Memory"; });

TEST(MemoryRegistry, ThirtyTwoBitViewOfMachineSoftwareIsRedirected) {
  reg::MemoryRegistry r;
  r.seed(Root::local_machine, reg::webview_runtime_key, "pv", RegValue::text("120.0.1"), View::wow64_32);
  auto seen = r.open_key(Root::local_machine, reg::webview_runtime_key, Access::read, View::wow64_32);
  ASSERT_TRUE(seen);
  EXPECT_EQ(r.read_value(*seen, "pv").value(), RegValue::text("120.0.1"));
  EXPECT_EQ(status_of(r.open_key(Root::local_machine, reg::webview_runtime_key, Access::read)), 2u);
  EXPECT_TRUE(
      r.open_key(Root::local_machine,
                 "SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
                 Access::read, View::wow64_32));
  // An empty machine root: the runtime is missing.
  reg::MemoryRegistry empty;
  EXPECT_EQ(status_of(empty.open_key(Root::local_machine, reg::webview_runtime_key, Access::read, View::wow64_32)), 2u);
}

TEST(MemoryRegistry, FailsOnDemand) {
  reg::MemoryRegistry r;
  r.fail_next(5, 2);
  EXPECT_EQ(status_of(r.create_key(Root::current_user, "Software")), 5u);
  EXPECT_EQ(status_of(r.create_key(Root::current_user, "Software")), 5u);
  EXPECT_TRUE(r.create_key(Root::current_user, "Software"));
}

class FileRegistryTest : public testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace("ortavo-registry");
    dir_ = scratch_->path();
    ASSERT_FALSE(dir_.empty());
    folders_ = {dir_ / "user", dir_ / "machine"};
  }

  std::optional<test_support::ScratchFolder> scratch_;
  fs::path dir_;
  reg::FileRegistryFolders folders_;
};

TEST_F(FileRegistryTest, ChangesPersistInTheDocumentedFormat) {
  {
    auto r = reg::make_file_registry(folders_);
    auto key = r->create_key(Root::current_user, run_key);
    ASSERT_TRUE(key);
    ASSERT_TRUE(r->write_value(*key, "Ortavo", RegValue::text("\"/usr/bin/ortavo\" --minimized")));
    auto empty = r->create_key(Root::current_user, "Software\\Empty");
    ASSERT_TRUE(empty);
    auto bin = r->create_key(Root::current_user, "Software\\Data");
    ASSERT_TRUE(r->write_value(*bin, "b", RegValue::binary("\x01\xab")));
    ASSERT_TRUE(r->write_value(*bin, "m", RegValue::multi_text({"x", "y"})));
    ASSERT_TRUE(r->write_value(*bin, "q", RegValue::qword(1ULL << 40)));
  }
  const auto text = ortavo::platform::files::read_file(folders_.current_user / "registry.json").value();
  EXPECT_EQ(text,
            "{\n"
            "  \"keys\": {\n"
            "    \"Software\\\\Data\": {\n"
            "      \"b\": {\n        \"data\": \"01ab\",\n        \"type\": \"REG_BINARY\"\n      },\n"
            "      \"m\": {\n        \"data\": [\n          \"x\",\n          \"y\"\n        ],\n"
            "        \"type\": \"REG_MULTI_SZ\"\n      },\n"
            "      \"q\": {\n        \"data\": 1099511627776,\n        \"type\": \"REG_QWORD\"\n      }\n"
            "    },\n"
            "    \"Software\\\\Empty\": {},\n"
            "    \"Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run\": {\n"
            "      \"Ortavo\": {\n        \"data\": \"\\\"/usr/bin/ortavo\\\" --minimized\",\n"
            "        \"type\": \"REG_SZ\"\n      }\n"
            "    }\n"
            "  }\n"
            "}\n");

  // A second registry, as another process would, sees the same.
  auto again = reg::make_file_registry(folders_);
  auto data = again->open_key(Root::current_user, "software\\data", Access::read);
  ASSERT_TRUE(data);
  EXPECT_EQ(again->read_value(*data, "b").value(), RegValue::binary("\x01\xab"));
  EXPECT_EQ(again->read_value(*data, "m").value(), RegValue::multi_text({"x", "y"}));
  EXPECT_EQ(again->read_value(*data, "q").value(), RegValue::qword(1ULL << 40));
  EXPECT_TRUE(again->open_key(Root::current_user, "Software\\Empty", Access::read));
}

TEST_F(FileRegistryTest, AnUnreadableRootIsNeverOverwritten) {
  namespace files = ortavo::platform::files;
  ASSERT_TRUE(files::create_folders(folders_.current_user));
  const auto file = folders_.current_user / "registry.json";
  for (std::string bad :
       {"{\"keys\": [", "{\"keys\": {\"A\": {\"v\": {\"type\": \"REG_DWORD\", \"data\": -1}}}}",
        "{\"keys\": {\"A\\\\\": {}}}", "{\"keys\": {\"A\": {\"v\": {\"type\": \"REG_LINK\", \"data\": 1}}}}"}) {
    ASSERT_TRUE(files::write_file(file, bad));
    auto r = reg::make_file_registry(folders_);
    EXPECT_EQ(status_of(r->create_key(Root::current_user, "Software")), 1009u) << bad;
    EXPECT_EQ(status_of(r->open_key(Root::current_user, "", Access::read)), 1009u) << bad;
    EXPECT_EQ(files::read_file(file).value(), bad);
  }
}

TEST_F(FileRegistryTest, MachineShowsTheWebViewRuntimeBeneathItsFolder) {
  const auto version = ortavo::build_info::webview_runtime_version();
  ASSERT_FALSE(version.empty()) << "the build did not record the WebKitGTK version";
  {
    auto r = reg::make_file_registry(folders_);  // no machine folder at all
    auto key = r->open_key(Root::local_machine, reg::webview_runtime_key, Access::read, View::wow64_32);
    ASSERT_TRUE(key);
    auto pv = r->read_value(*key, reg::webview_runtime_value);
    ASSERT_TRUE(pv);
    EXPECT_EQ(pv->as_text(), std::string(version));
    EXPECT_GT(pv->windows_size(), 4u);
    // Only the 32-bit view finds it.
    EXPECT_EQ(status_of(r->open_key(Root::local_machine, reg::webview_runtime_key, Access::read)), 2u);
  }
  namespace files = ortavo::platform::files;
  ASSERT_TRUE(files::create_folders(folders_.local_machine));
  ASSERT_TRUE(files::write_file(
      folders_.local_machine / "registry.json",
      R"({"keys": {"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}": {"PV": {"type": "REG_SZ", "data": "1.0"}}, "SOFTWARE\\Policies": {}}})"));
  auto r = reg::make_file_registry(folders_);
  auto key = r->open_key(Root::local_machine, reg::webview_runtime_key, Access::read, View::wow64_32);
  ASSERT_TRUE(key);
  EXPECT_EQ(r->read_value(*key, "pv").value(), RegValue::text("1.0"));
  EXPECT_TRUE(r->open_key(Root::local_machine, "software\\policies", Access::read));
}

TEST(RegistryFolders, FollowTheConfigFolder) {
  namespace process = ortavo::platform::process;
  auto xdg = reg::default_registry_folders(process::fixed_environment({{"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}}));
  EXPECT_EQ(xdg.current_user, "/x/ortavo-registry");
  EXPECT_EQ(xdg.local_machine, "/etc/ortavo/registry");
  auto home = reg::default_registry_folders(process::fixed_environment({{"XDG_CONFIG_HOME", ""}, {"HOME", "/h"}}));
  EXPECT_EQ(home.current_user, "/h/.config/ortavo-registry");
}

}  // namespace
