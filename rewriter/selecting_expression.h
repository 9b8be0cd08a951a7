// A rule's selecting expression, with the literals any match of it must hold.
//
//   Result<SelectingExpression> selecting = SelectingExpression::Compile("cudaMemcpy\\(([^)]*)\\)");
//   if (selecting.value().MayMatch(text, IsAscii(text))) ... search selecting.value().regexp() ...
//
// The engine's prefilter gives the literals ("atoms") that every match
// contains, combined by and/or. A text lacking them cannot hold a match, so a
// pass over it can be skipped without a search: most files meet most porting
// rules that way. An expression without usable atoms may always match.
#pragma once

#include <re2/filtered_re2.h>
#include <re2/re2.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace regprune {

class SelectingExpression {
 public:
  /// Compiles `source`; fails as CompileExpression does, with the same text.
  static Result<SelectingExpression> Compile(std::string_view source);

  /// The compiled expression.
  const re2::RE2& regexp() const { return filter_->GetRE2(0); }

  /// False only when no match of the expression can exist in `text`.
  /// `text_is_ascii` lets the check trust a case-insensitive ASCII search for
  /// atoms that hold k or s, whose case partners include non-ASCII characters.
  bool MayMatch(std::string_view text, bool text_is_ascii) const;

 private:
  SelectingExpression() = default;

  std::unique_ptr<re2::FilteredRE2> filter_;
  std::vector<std::string> atoms_;  // lower case, as the prefilter gives them
};

}  // namespace regprune
