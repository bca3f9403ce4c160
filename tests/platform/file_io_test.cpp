// Reading whole files, writing whole buffers and the kinds of the errors they give.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>

#include <cstddef>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/error.h"
#include "platform/fd.h"
#include "platform/file_read.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using platform::Error;
using platform::ErrorKind;

namespace {

// Binary mode and the string's own length keep embedded NUL bytes, which the "text" case below
// relies on; the parent folder must already exist.
void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Error::from_os maps each errno to one ErrorKind, keeps the raw number in os_code and ends the
// message with " (os error N)"; ENOTDIR lands in io rather than not_found, and EISDIR in
// unsupported.
TEST(ErrorKinds, ComeFromTheSystemsCode) {
  struct Case {
    int code;
    ErrorKind kind;
  };
  const Case cases[] = {
      {ENOENT, ErrorKind::not_found},
      {ENOTDIR, ErrorKind::io},
      {EACCES, ErrorKind::permission},
      {EPERM, ErrorKind::permission},
      {EROFS, ErrorKind::permission},
      {EEXIST, ErrorKind::exists},
      {EINVAL, ErrorKind::invalid_data},
      {EILSEQ, ErrorKind::invalid_data},
      {EFBIG, ErrorKind::too_large},
      {EISDIR, ErrorKind::unsupported},
      {EIO, ErrorKind::io},
      {ENOSPC, ErrorKind::io},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const Error e = Error::from_os(c.code);
    EXPECT_EQ(e.kind, c.kind);
    EXPECT_EQ(e.os_code, c.code);
    EXPECT_TRUE(e.message.ends_with(" (os error " + std::to_string(c.code) + ")")) << e.message;
  }
  EXPECT_EQ(Error::from_os(ENOENT).message, "No such file or directory (os error 2)");
}

TEST(ReadRegularFile, ReadsWhatIsThereAndSaysWhyNot) {
  test_support::TempDir dir("ombra-file-read");
  put(dir / "text", std::string("with\0nul", 8));
  put(dir / "empty", "");
  put(dir / "big", std::string(200000, 'b'));  // more than one read's buffer
  fs::create_directories(dir / "folder");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  // The link points at "text", so following it must yield exactly those eight bytes.
  fs::create_symlink(dir / "text", dir / "link");

  struct Case {
    const char* name;
    std::size_t max;
    std::optional<std::string> content;
    ErrorKind kind;
    int os_code;
    const char* message;
  };
  // All bits set, the largest size_t, so no file here comes near the limit.
  const std::size_t none = static_cast<std::size_t>(-1);
  // Worked limit: "text" is 8 bytes, so max 8 succeeds and max 7 fails with EFBIG. A folder keeps
  // os_code EISDIR, but a FIFO carries os_code 0; both carry the fixed text "not a regular file".
  const Case cases[] = {
      {"text", none, std::string("with\0nul", 8), {}, 0, ""},
      {"link", none, std::string("with\0nul", 8), {}, 0, ""},
      {"empty", none, std::string(), {}, 0, ""},
      {"big", none, std::string(200000, 'b'), {}, 0, ""},
      // The limit itself still fits; one byte beyond it does not.
      {"text", 8, std::string("with\0nul", 8), {}, 0, ""},
      {"text", 7, std::nullopt, ErrorKind::too_large, EFBIG, "File too large (os error 27)"},
      {"empty", 0, std::string(), {}, 0, ""},
      {"big", 65536, std::nullopt, ErrorKind::too_large, EFBIG, "File too large (os error 27)"},
      {"missing", none, std::nullopt, ErrorKind::not_found, ENOENT, "No such file or directory (os error 2)"},
      {"text/inside", none, std::nullopt, ErrorKind::io, ENOTDIR, "Not a directory (os error 20)"},
      {"folder", none, std::nullopt, ErrorKind::unsupported, EISDIR, "not a regular file"},
      // Returns at once instead of waiting for a writer.
      {"fifo", none, std::nullopt, ErrorKind::unsupported, 0, "not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " max " + std::to_string(c.max));
    auto r = platform::read_regular_file(dir / c.name, c.max);
    if (c.content) {
      ASSERT_TRUE(r) << r.error().message;
      EXPECT_EQ(*r, *c.content);
    } else {
      ASSERT_FALSE(r);
      // Error is compared whole, so kind, message and os_code must all match.
      EXPECT_EQ(r.error(), (Error{c.kind, c.message, c.os_code}));
    }
  }
}

TEST(ReadRegularFile, RefusesWhatItMayNotRead) {
  test_support::TempDir dir("ombra-file-read");
  put(dir / "secret", "x");
  fs::permissions(dir / "secret", fs::perms::none);
  // Counts as refused only when the read fails with the permission kind and exactly the EACCES
  // text.
  const auto refused = [&] {
    auto r = platform::read_regular_file(dir / "secret");
    return !r && r.error().kind == ErrorKind::permission && r.error().message == "Permission denied (os error 13)";
  };
  if (geteuid() != 0) {
    EXPECT_TRUE(refused());
    return;
  }
  // Root reads every file: the read is made by a child that has given up root first.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exit code 2 marks failure to drop privileges. The group is changed before the user, because
    // a process that is no longer root may not change its group.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    // _exit skips the exit handlers and stdio buffers the child inherited from the test runner, so
    // only the parent reports to gtest.
    _exit(refused() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: could not give up root; 1: the read was not refused as a permission";
}

TEST(FileDescriptors, WriteAllAndReadToEndMoveEveryByte) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  platform::UniqueFd reader(ends[0]);
  platform::UniqueFd writer(ends[1]);
  // More than a pipe holds, so the writer meets short writes while the reader drains it.
  const std::string data(1 << 20, 'p');
  // Resetting the writer closes the write end, so read_to_end sees end of file; without it the
  // reader would block forever once the data ran out.
  std::thread writing([&] {
    EXPECT_TRUE(platform::write_all(writer.get(), data));
    writer.reset();
  });
  auto got = platform::read_to_end(reader.get());
  writing.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size(), data.size());
  // Comparing inside the macro keeps gtest from printing a megabyte of data on failure.
  EXPECT_EQ(*got == data, true);

  // Reading stops at `max` even though more is there.
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  platform::UniqueFd r2(ends[0]), w2(ends[1]);
  ASSERT_TRUE(platform::write_all(w2.get(), "abcdef"));
  // Six bytes are waiting and the write end is still open, so returning after four is the only way
  // this call can finish without blocking.
  EXPECT_EQ(platform::read_to_end(r2.get(), 1 << 30, 4).value(), "abcd");

  // Errors are the system's.
  auto bad = platform::write_all(r2.get(), "x");  // the reading end cannot be written
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().os_code, EBADF);
  // -1 is never an open descriptor, so the read must fail.
  EXPECT_FALSE(platform::read_to_end(-1));
}

TEST(FileDescriptors, OneOwnerClosesOnce) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  platform::UniqueFd keep(ends[1]);
  const int fd = ends[0];
  {
    platform::UniqueFd a(fd);
    // Moving hands the descriptor to b and leaves a holding none, so only one owner will close it.
    platform::UniqueFd b(std::move(a));
    // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is what this checks
    EXPECT_FALSE(a.valid());
    EXPECT_EQ(b.get(), fd);
    // A default-constructed UniqueFd holds nothing; move assignment gives it b's descriptor.
    platform::UniqueFd c;
    c = std::move(b);
    EXPECT_EQ(c.get(), fd);
    // F_GETFD succeeds only on an open descriptor, so this shows c still owns it.
    EXPECT_NE(::fcntl(fd, F_GETFD), -1);
  }
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);  // closed when its last owner went

  // dup gives a separate descriptor, so releasing and closing it leaves keep's end untouched.
  platform::UniqueFd released(::dup(keep.get()));
  const int raw = released.release();
  EXPECT_FALSE(released.valid());
  EXPECT_NE(::fcntl(raw, F_GETFD), -1);  // release hands it on, open
  ::close(raw);
}

}  // namespace
