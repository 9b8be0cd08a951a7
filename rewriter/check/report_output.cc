#include "report_output.h"

#include <cstring>

#include "file_errors.h"

namespace regprune::check {

void ReportOutput::Write(std::string& text) {
  if (error_ == 0 && !text.empty()) error_ = sink_.Write(text);
  text.clear();
}

std::string ReportOutput::reason() const {
  // "write X: reason" is file_errors.h's form; the report names no path.
  const std::string text = files::FileErrorText("write", "", error_);
  return text.substr(std::strlen("write : "));
}

}  // namespace regprune::check
