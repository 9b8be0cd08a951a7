// An owned file descriptor.
#pragma once

#include <unistd.h>

#include <utility>

namespace common {

/// A file descriptor, closed when it goes out of scope.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~FileDescriptor() { Reset(); }

  /// The descriptor, -1 when there is none.
  int get() const { return fd_; }
  /// Whether there is a descriptor (an open() that failed gives none).
  bool valid() const { return fd_ >= 0; }
  /// Closes now and returns close()'s result, which a writer must check;
  /// afterwards the destructor does nothing.
  int Close() { return ::close(std::exchange(fd_, -1)); }

 private:
  void Reset() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

  int fd_ = -1;
};

}  // namespace common

// The rewriter's code names it without the qualifier.
