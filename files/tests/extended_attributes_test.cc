/*
 * Tests for CopyExtendedAttributes, which copies one open file's extended attributes onto another.
 * Each test gets two fresh files in a scratch directory; SetUp gives the source a named-user
 * access ACL and a user.origin attribute, and skips the test where /tmp takes neither. The tests
 * check that both attributes arrive, that an ACL the source lacks is removed from the target, and
 * that the copy fails only when the ACL itself cannot be set.
 */
#include "extended_attributes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "file_descriptor.h"
#include "testing/scratch_directory.h"

namespace files {
namespace {

namespace fs = std::filesystem;

constexpr char kAccessAcl[] = "system.posix_acl_access";

// Owner rw, user 65534 r, group none, mask r, other none.
std::string NamedUserAcl() {
  const unsigned char bytes[] = {2, 0, 0, 0,                                  //
                                 0x01, 0, 6, 0, 0xff, 0xff, 0xff, 0xff,       //
                                 0x02, 0, 4, 0, 0xfe, 0xff, 0, 0,             //
                                 0x04, 0, 0, 0, 0xff, 0xff, 0xff, 0xff,       //
                                 0x10, 0, 4, 0, 0xff, 0xff, 0xff, 0xff,       //
                                 0x20, 0, 0, 0, 0xff, 0xff, 0xff, 0xff};
  // Built from the length, so the zero bytes inside the table are kept.
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::optional<std::string> Get(int fd, const char* name) {
  char value[4096];
  // Any failure gives nothing, including an attribute larger than the 4096-byte buffer.
  ssize_t n = fgetxattr(fd, name, value, sizeof value);
  if (n < 0) return std::nullopt;
  return std::string(value, n);
}

class ExtendedAttributes : public ::testing::Test {
 protected:
  void SetUp() override {
    from_ = Open("from");
    to_ = Open("to");
    const std::string acl = NamedUserAcl();
    if (fsetxattr(from_.get(), kAccessAcl, acl.data(), acl.size(), 0) != 0 ||
        fsetxattr(from_.get(), "user.origin", "kept", 4, 0) != 0) {
      // errno is the one left by whichever fsetxattr failed.
      GTEST_SKIP() << "no ACLs or user. attributes in /tmp: " << std::strerror(errno);
    }
  }
  common::FileDescriptor Open(const char* name) {
    return common::FileDescriptor(open((dir_ / name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  }

  // Declared before dir_ so that it is built first: dir_ is taken from its path.
  common::testing::ScratchDirectory scratch_{"regprune-xattr"};
  const fs::path dir_ = scratch_.path();
  common::FileDescriptor from_, to_;
};

TEST_F(ExtendedAttributes, CarriesTheAclAndEveryAttribute) {
  ASSERT_EQ(CopyExtendedAttributes(from_.get(), to_.get()), 0);
  EXPECT_EQ(Get(to_.get(), kAccessAcl), Get(from_.get(), kAccessAcl));
  EXPECT_EQ(Get(to_.get(), "user.origin"), "kept");
}

TEST_F(ExtendedAttributes, RemovesAnAclTheSourceDoesNotHave) {
  // As a file created in a directory with a default ACL would have it.
  ASSERT_EQ(CopyExtendedAttributes(from_.get(), to_.get()), 0);
  // The second copy must remove the ACL that the first copy left on the target.
  ASSERT_EQ(fremovexattr(from_.get(), kAccessAcl), 0);
  ASSERT_EQ(CopyExtendedAttributes(from_.get(), to_.get()), 0);
  EXPECT_EQ(Get(to_.get(), kAccessAcl), std::nullopt);
  EXPECT_EQ(Get(to_.get(), "user.origin"), "kept");
}

TEST_F(ExtendedAttributes, RefusesOnlyWhenTheAclCannotBeCarried) {
  // A pipe takes no attributes at all: user.origin is skipped as not
  // permitted, the ACL is not.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  common::FileDescriptor read_end(ends[0]), write_end(ends[1]);
  EXPECT_NE(CopyExtendedAttributes(from_.get(), write_end.get()), 0);
  ASSERT_EQ(fremovexattr(from_.get(), kAccessAcl), 0);
  // With the ACL gone, the same pipe copies without error, so the refused user.origin alone does
  // not fail the copy.
  EXPECT_EQ(CopyExtendedAttributes(from_.get(), write_end.get()), 0);
}

}  // namespace
}  // namespace files
