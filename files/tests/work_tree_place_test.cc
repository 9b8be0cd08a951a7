// Paths from the top of a work tree, as git diff prints them, for paths
// named from wherever the run is.
#include "work_tree_place.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace files {
namespace {

TEST(PathFromTop, NamesFilesFromTheTopOrNotAtAll) {
  struct Case {
    WorkTreePlace place;
    const char* path;
    std::optional<std::string> from_top;
  };
  const Case cases[] = {
      {{"/r", ""}, "a.cu", "a.cu"},
      {{"/r", ""}, "./src//a.cu", "src/a.cu"},
      {{"/r", "sub"}, "a.cu", "sub/a.cu"},
      {{"/r", "sub/deep"}, "../../top.cu", "top.cu"},
      {{"/r", "sub"}, "../other/./c.cu", "other/c.cu"},
      {{"/r", "sub"}, "../../outside.cu", std::nullopt},
      {{"/r", "sub"}, "/r/x/y.cu", "x/y.cu"},
      {{"/r", "sub"}, "/r/../r/x.cu", "x.cu"},
      {{"/r", ""}, "/rx/y.cu", std::nullopt},
      {{"/r", ""}, "/r", std::nullopt},
      {{"/", "home"}, "/etc/a.cu", "etc/a.cu"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathFromTop(c.place, c.path), c.from_top)
        << c.place.top << " " << c.place.below << ": " << c.path;
  }
}

}  // namespace
}  // namespace files
