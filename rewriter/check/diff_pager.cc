#include "diff_pager.h"

namespace regprune::check {

std::optional<std::string> PagerCommand(const CheckOptions& options,
                                        const common::EnvironmentLookup& environment,
                                        const common::OutputSink& output) {
  if (!options.diff || options.no_pager || !output.Terminal()) return std::nullopt;
  const std::optional<std::string_view> pager = environment("PAGER");
  // git's default: less quits at once on a diff that fits the screen (-F),
  // shows its colours (-R) and leaves it on the screen (-X).
  if (!pager) return "less -FRX";
  if (pager->empty() || *pager == "cat") return std::nullopt;
  return std::string(*pager);
}

}  // namespace regprune::check
