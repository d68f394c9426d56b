// The file commands against a fake dialog: limits, a file that grows after its size was read, cancel, text
// checks, the pending attachment, the save header and the file-name rules, and saves whose write fails.

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include "file_services.hpp"
#include "host_fixtures.hpp"

namespace {

namespace files = ortavo_app::file_services;
namespace dialog = ortavo::platform::file_dialog;
using ortavo::platform::files::Result;

// The machine's files, except that the size check can be told a smaller size, a new file's write can stop
// half-way, and the file system can keep no extended attributes.
struct ScriptedDisk : ortavo::platform::files::Files {
  std::optional<std::uint64_t> reported_size;
  bool fail_half_way = false;
  bool keeps_attributes = true;
  Result<ortavo::platform::files::FileInfo> info(const std::filesystem::path& path) override {
    auto real = Files::info(path);
    if (real && reported_size) real->size = *reported_size;
    return real;
  }
  Result<void> write_new(const std::filesystem::path& path, std::string_view bytes) override {
    if (!fail_half_way) return Files::write_new(path, bytes);
    (void)Files::write_new(path, bytes.substr(0, bytes.size() / 2));
    return std::unexpected(ortavo::io::from_errno(28));  // no space left
  }
  Result<bool> set_attribute(const std::filesystem::path& path, std::string_view name,
                             std::string_view bytes) override {
    if (!keeps_attributes) return false;
    return Files::set_attribute(path, name, bytes);
  }
};

// The saved file's zone marker, or nothing when it carries none.
std::optional<std::string> zone_marker(const std::filesystem::path& path) {
  char buffer[64];
  const ssize_t size = ::getxattr(path.c_str(), "user.Zone.Identifier", buffer, sizeof buffer);
  if (size < 0) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(size));
}

class FileCommands : public host_test::TempFolder {
 protected:
  dialog::FakeFileDialogs dialogs;
  ScriptedDisk disk;
  files::Files services{dialogs, disk};

  std::filesystem::path file(const std::string& name, const std::string& bytes) {
    host_test::write_file(root() / name, bytes);
    return root() / name;
  }
  std::string reason(const files::FileResult& result) {
    return result ? "answered" : std::string(files::file_error_reason(result.error()));
  }
  std::vector<std::string> names_in_folder() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root())) names.push_back(entry.path().filename());
    std::ranges::sort(names);
    return names;
  }
};

TEST_F(FileCommands, OpenTextWithinItsLimit) {
  dialogs.choose(file("exact.txt", std::string(files::text_limit, 'a')));
  auto exact = files::open_file_as_text(services, files::FileDialogKind::text, files::text_limit);
  ASSERT_TRUE(exact);
  EXPECT_EQ((*exact)["fileName"], "exact.txt");
  EXPECT_EQ((*exact)["text"].get<std::string>().size(), files::text_limit);

  dialogs.choose(file("over.txt", std::string(files::text_limit + 1, 'a')));
  EXPECT_EQ(reason(files::open_file_as_text(services, files::FileDialogKind::text, files::text_limit)), "tooLarge");
  dialogs.choose(file("id_key", std::string(files::key_limit + 1, 'k')));
  EXPECT_EQ(reason(files::open_file_as_text(services, files::FileDialogKind::ssh_keys, files::key_limit)), "tooLarge");

  // The file grew after its size was read: the read stops one byte past the limit.
  disk.reported_size = 10;
  dialogs.choose(file("grown", std::string(files::key_limit + 5000, 'k')));
  EXPECT_EQ(reason(files::open_file_as_text(services, files::FileDialogKind::ssh_keys, files::key_limit)), "tooLarge");
  disk.reported_size.reset();

  dialogs.choose(file("utf16.txt", std::string("\xff\xfeh\0i\0", 6)));
  EXPECT_EQ(reason(files::open_file_as_text(services, files::FileDialogKind::text, files::text_limit)), "notText");
  dialogs.choose(file("bom.txt", "\xef\xbb\xbfhi"));
  EXPECT_EQ((*files::open_file_as_text(services, files::FileDialogKind::text, files::text_limit))["text"],
            "\xef\xbb\xbfhi");
  dialogs.choose(file("empty.txt", ""));
  EXPECT_EQ(files::open_file_as_text(services, files::FileDialogKind::text, files::text_limit)->dump(),
            R"({"chosen":true,"fileName":"empty.txt","text":""})");
  dialogs.choose(root() / "missing.txt");
  EXPECT_EQ(reason(files::open_file_as_text(services, files::FileDialogKind::text, files::text_limit)), "failed");
  dialogs.choose(std::nullopt);
  EXPECT_EQ(files::open_file_as_text(services, files::FileDialogKind::text, files::text_limit)->dump(),
            R"({"chosen":false,"fileName":"","text":""})");

  const auto requests = dialogs.requests();
  EXPECT_EQ(requests.front().filters.front().name, "Text");
  EXPECT_EQ(requests[2].filters.front().name, "SSH private keys");
  EXPECT_EQ(requests.front().filters.back().name, "All files");
}

TEST_F(FileCommands, SaveTextReplacesTheTargetOnlyWhenWhole) {
  const auto target = file("notes.txt", "old content");
  dialogs.choose(target);
  EXPECT_EQ(files::save_file(services, "notes.txt", "new")->dump(),
            R"({"chosen":true,"fileName":"notes.txt","text":""})");
  EXPECT_EQ(host_test::read_file(target), "new");

  disk.fail_half_way = true;
  dialogs.choose(target);
  EXPECT_EQ(reason(files::save_file(services, "notes.txt", "a much longer new content")), "failed");
  EXPECT_EQ(host_test::read_file(target), "new");
  EXPECT_EQ(names_in_folder(), std::vector<std::string>{"notes.txt"});

  // A suggested name reaches the dialog as a plain file name.
  dialogs.choose(std::nullopt);
  EXPECT_EQ(files::save_file(services, "../../etc/\x01pass\nwd", "x")->dump(),
            R"({"chosen":false,"fileName":"","text":""})");
  EXPECT_EQ(dialogs.requests().back().initial_name, "passwd");
  EXPECT_EQ(dialogs.requests().back().mode, dialog::DialogMode::save);
}

TEST_F(FileCommands, AttachmentSlot) {
  files::clear_pending_attachment();
  dialogs.choose(file("photo.png", "PNGDATA"));
  EXPECT_EQ(files::open_attachment(services)->dump(), R"({"chosen":true,"fileName":"photo.png","size":7})");
  EXPECT_EQ(files::take_attachment(), (std::vector<std::uint8_t>{'P', 'N', 'G', 'D', 'A', 'T', 'A'}));
  EXPECT_TRUE(files::take_attachment().empty());

  dialogs.choose(file("photo.png", "PNGDATA"));
  ASSERT_TRUE(files::open_attachment(services));
  dialogs.choose(std::nullopt);
  EXPECT_EQ(files::open_attachment(services)->dump(), R"({"chosen":false,"fileName":"","size":0})");
  EXPECT_TRUE(files::take_attachment().empty());

  dialogs.choose(file("photo.png", "PNGDATA"));
  ASSERT_TRUE(files::open_attachment(services));
  dialogs.choose(file("empty.log", ""));
  EXPECT_EQ(reason(files::open_attachment(services)), "empty");
  EXPECT_TRUE(files::take_attachment().empty());

  dialogs.choose(file("big.zip", std::string(files::attachment_limit + 1, 'z')));
  EXPECT_EQ(reason(files::open_attachment(services)), "tooLarge");
  disk.reported_size = 1;
  dialogs.choose(file("grown.zip", std::string(files::attachment_limit + 1, 'z')));
  EXPECT_EQ(reason(files::open_attachment(services)), "tooLarge");
  disk.reported_size.reset();

  dialogs.choose(file("photo.png", "PNGDATA"));
  ASSERT_TRUE(files::open_attachment(services));
  dialogs.choose(root() / "gone.png");
  EXPECT_EQ(reason(files::open_attachment(services)), "failed");
  EXPECT_EQ(files::take_attachment().size(), 7u);  // a failed read keeps what the slot held
}

TEST_F(FileCommands, SaveAttachmentThroughATemporaryFile) {
  const std::vector<std::uint8_t> body{'d', 'a', 't', 'a'};
  file("r\xc3\xa9sum\xc3\xa9.pdf", "old");
  dialogs.choose(root() / "r\xc3\xa9sum\xc3\xa9.pdf");
  auto saved = files::save_attachment_file(services, body, {{"x-ortavo-file-name", "r%C3%A9sum%C3%A9.pdf"}});
  ASSERT_TRUE(saved) << reason(saved);
  EXPECT_EQ(dialogs.requests().back().initial_name, "r\xc3\xa9sum\xc3\xa9.pdf");
  EXPECT_EQ(host_test::read_file(root() / "r\xc3\xa9sum\xc3\xa9.pdf"), "data");
  EXPECT_EQ(zone_marker(root() / "r\xc3\xa9sum\xc3\xa9.pdf"), "[ZoneTransfer]\r\nZoneId=3\r\n");

  disk.fail_half_way = true;
  dialogs.choose(root() / "r\xc3\xa9sum\xc3\xa9.pdf");
  EXPECT_EQ(reason(files::save_attachment_file(services, body, {{"x-ortavo-file-name", "a.pdf"}})), "failed");
  EXPECT_EQ(host_test::read_file(root() / "r\xc3\xa9sum\xc3\xa9.pdf"), "data");
  disk.fail_half_way = false;
  EXPECT_EQ(names_in_folder(), std::vector<std::string>{"r\xc3\xa9sum\xc3\xa9.pdf"});

  const std::size_t asked = dialogs.requests().size();
  EXPECT_EQ(reason(files::save_attachment_file(services, {}, {{"x-ortavo-file-name", "a.pdf"}})), "empty");
  EXPECT_EQ(reason(files::save_attachment_file(services, body, {})), "failed");
  EXPECT_EQ(reason(files::save_attachment_file(services, std::vector<std::uint8_t>(files::attachment_limit + 1),
                                               {{"x-ortavo-file-name", "a.pdf"}})),
            "tooLarge");
  for (std::string header :
       std::vector<std::string>{"CON.txt", "nul", "COM1.log", "LPT%C2%B3", "a%7Cb", "name.", "name%20", "%2E%2E%2Fx",
                                "..%5Cx", "a%zz", "a%4", "%E2%80%AEfdp.exe", "a%0Ab", std::string(2049, 'a')}) {
    EXPECT_EQ(reason(files::save_attachment_file(services, body, {{"x-ortavo-file-name", header}})), "failed")
        << header;
  }
  EXPECT_EQ(dialogs.requests().size(), asked);

  // A name the user typed into the dialog is held to the same rules.
  dialogs.choose(root() / "bad|name.txt");
  EXPECT_EQ(reason(files::save_attachment_file(services, body, {{"x-ortavo-file-name", "%41.txt"}})), "failed");
  EXPECT_EQ(dialogs.requests().back().initial_name, "A.txt");
  EXPECT_FALSE(std::filesystem::exists(root() / "bad|name.txt"));
}

TEST_F(FileCommands, AnAttachmentThatCannotCarryItsZoneMarkerIsNotSaved) {
  // The marker is the only flag that says the file came from outside: without it the save fails, and neither the
  // target nor the temporary file is left behind; an existing file stays as it was.
  disk.keeps_attributes = false;
  const std::vector<std::uint8_t> body{'d', 'a', 't', 'a'};
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "over an existing file" : "a new file");
    if (existing) file("report.pdf", "old");
    dialogs.choose(root() / "report.pdf");
    EXPECT_EQ(reason(files::save_attachment_file(services, body, {{"x-ortavo-file-name", "report.pdf"}})), "failed");
    EXPECT_EQ(names_in_folder(), existing ? std::vector<std::string>{"report.pdf"} : std::vector<std::string>{});
    if (existing) {
      EXPECT_EQ(host_test::read_file(root() / "report.pdf"), "old");
    }
  }
  // A text saved through the Save dialog carries no marker, so it is saved all the same.
  dialogs.choose(root() / "notes.txt");
  EXPECT_TRUE(files::save_file(services, "notes.txt", "text"));
  EXPECT_EQ(host_test::read_file(root() / "notes.txt"), "text");
}

TEST(FileNameRule, Table) {
  struct Row {
    std::string name;
    bool accepted;
  };
  const Row rows[] = {
      {"report.pdf", true},
      {"r\xc3\xa9sum\xc3\xa9 2.pdf", true},
      {"", false},
      {std::string(120, 'a'), true},
      {std::string(121, 'a'), false},
      {"name.", false},
      {"name ", false},
      {"a/b", false},
      {"a\\b", false},
      {"a:b", false},
      {"a\"b", false},
      {"a\x7f", false},
      {"a\xc2\x85", false},
      {"x\xe2\x80\xaeyz", false},
      {"x\xe2\x81\xa6y", false},
      {"con", false},
      {"CON.tar.gz", false},
      {"Aux .txt", false},
      {"COM1.txt", false},
      {"lpt\xc2\xb3", false},
      {"COM0", true},
      {"COM10", true},
      {"CONSOLE", true},
      {"conout$.log", false},
  };
  for (const auto& row : rows) EXPECT_EQ(files::check_file_name(row.name), row.accepted) << row.name;
}

TEST(PlainFileName, DropsFoldersAndControls) {
  EXPECT_EQ(files::plain_file_name("a/b\\c.txt"), "c.txt");
  EXPECT_EQ(files::plain_file_name("..\\..\\evil\x1b.txt"), "evil.txt");
  EXPECT_EQ(files::plain_file_name("x\xe2\x80\xae"
                                   "fdp.exe"),
            "xfdp.exe");
  EXPECT_EQ(files::plain_file_name("a/.."), "");
  EXPECT_EQ(files::plain_file_name("plain.conf"), "plain.conf");
}

}  // namespace
