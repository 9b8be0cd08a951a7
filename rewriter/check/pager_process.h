// The pager as a process: `sh -c COMMAND` reading a pipe, for main to give
// a run (see diff_pager.h).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "diff_pager.h"
#include "file_descriptor.h"

namespace regprune::check {

class PagerProcess final : public DiffPager {
 public:
  PagerProcess() = default;
  PagerProcess(const PagerProcess&) = delete;
  PagerProcess& operator=(const PagerProcess&) = delete;
  ~PagerProcess() override { Finish(); }

  common::OutputSink* Start(const std::string& command) override;
  void Finish() override;

 private:
  // The pipe's end, where a pager gone away means the rest is not wanted.
  class PipeSink final : public common::OutputSink {
   public:
    explicit PipeSink(int fd) : sink_(fd) {}
    int Write(std::string_view bytes) override;
    std::optional<dev_t> Terminal() const override { return std::nullopt; }

   private:
    common::DescriptorSink sink_;
    bool reader_gone_ = false;
  };

  common::FileDescriptor pipe_;
  std::optional<PipeSink> sink_;
  pid_t child_ = -1;
};

}  // namespace regprune::check
