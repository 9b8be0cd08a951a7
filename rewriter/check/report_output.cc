/*
 * Passes report text to the sink until the first write fails.
 */
#include "report_output.h"

namespace regprune::check {

void ReportOutput::Write(std::string& text) {
  if (error_ == 0 && !text.empty()) error_ = sink_.Write(text);
  text.clear();
}

}  // namespace regprune::check
