// Every row of the two tables, called through one generic pointer with
// sentinels in all argument registers and three stack slots.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "call_with_registers.h"
#include "halyard/halyard_call.h"
#include "sentinels.h"
#include "test_entry_table.h"

namespace {

// Every row by its name.
std::map<std::string, const Entry*> RowsByName() {
  std::map<std::string, const Entry*> rows;
  for (const Entry& e : AllEntries()) rows.emplace(e.name, &e);
  return rows;
}

bool IsPlainForward(const Entry* e) {
  return e != nullptr && (e->kind == EntryKind::kForward || e->kind == EntryKind::kForwardU8 ||
                          e->kind == EntryKind::kForwardU16);
}

bool InRuntimeHalf(const std::string& name) { return name.rfind("cuda", 0) == 0; }
bool InDriverHalf(const std::string& name) {
  return name.size() > 2 && name.rfind("cu", 0) == 0 && std::isupper(name[2]);
}

TEST(PorticoEntryTable, NamesAreUniqueAndInTheirApiHalf) {
  std::set<std::string> names;
  int runtime = 0, driver = 0;
  for (const Entry& e : AllEntries()) {
    EXPECT_TRUE(names.insert(e.name).second) << e.name << " has two rows";
    ++(e.runtime ? runtime : driver);
    EXPECT_TRUE(e.runtime ? InRuntimeHalf(e.name) : InDriverHalf(e.name)) << e.name;
  }
  EXPECT_EQ(runtime, 286);
  EXPECT_EQ(driver, 435);
}

TEST(PorticoEntryTable, RedirectsGoToAPlainCounterpartOfTheirOwnHalf) {
  const auto rows = RowsByName();
  for (const Entry& e : AllEntries()) {
    if (e.kind != EntryKind::kRedirect) continue;
    SCOPED_TRACE(e.name);
    const std::string target = e.target;
    EXPECT_NE(target, e.name);
    EXPECT_TRUE(e.runtime ? InRuntimeHalf(target) : InDriverHalf(target)) << target;
    // Where the target is an entry too, it forwards plainly under its own
    // name: a redirect never leads to a name that answers 801, replaces an
    // argument or redirects again.
    const auto row = rows.find(target);
    if (row != rows.end()) {
      EXPECT_TRUE(IsPlainForward(row->second)) << target;
    }
  }
}

// The name without its version suffix (_v2, _v3, ...), or "" for a name
// without one.
std::string PlainName(const std::string& name) {
  const size_t at = name.rfind("_v");
  if (at == std::string::npos || at + 2 == name.size()) return "";
  for (size_t i = at + 2; i < name.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return "";
  return name.substr(0, at);
}

// The API versions a name by suffix; the not-supported suffixed names stand
// beside a plain name that does the work.
TEST(PorticoEntryTable, EverySuffixedNotSupportedNameHasItsPlainNameAmongTheForwards) {
  const auto rows = RowsByName();
  for (const Entry& e : AllEntries()) {
    const std::string plain = PlainName(e.name);
    if (e.kind != EntryKind::kUnsupported || plain.empty()) continue;
    const auto row = rows.find(plain);
    EXPECT_TRUE(row != rows.end() && IsPlainForward(row->second)) << e.name;
  }
}

TEST(PorticoEntryTable, NoRowBindsTheCounterpartOfAnUnboundName) {
  std::set<std::string> bound;
  for (const Entry& e : AllEntries())
    if (!e.answers_not_supported()) bound.insert(e.target);
  for (const Entry& e : AllEntries())
    if (e.kind == EntryKind::kUnbound) {
      EXPECT_EQ(bound.count(e.name), 0u) << e.name;
    }
}

// The fill value of the 8- and 16-bit memory-set entries is the only narrow
// unsigned parameter: exactly those rows zero-extend it, at its width, in the
// argument after dstDevice (and, in the 2D forms, dstPitch).
TEST(PorticoEntryTable, ExactlyTheNarrowMemsetEntriesZeroExtendTheirFillValue) {
  struct Narrow {
    EntryKind kind;
    int arg;
  };
  std::map<std::string, Narrow> narrow;
  for (const char* async : {"", "Async"}) {
    narrow[std::string("cuMemsetD8") + async] = {EntryKind::kForwardU8, 2};
    narrow[std::string("cuMemsetD16") + async] = {EntryKind::kForwardU16, 2};
    narrow[std::string("cuMemsetD2D8") + async] = {EntryKind::kForwardU8, 3};
    narrow[std::string("cuMemsetD2D16") + async] = {EntryKind::kForwardU16, 3};
  }
  for (const Entry& e : AllEntries()) {
    SCOPED_TRACE(e.name);
    const auto want = narrow.find(e.name);
    if (want != narrow.end()) {
      EXPECT_EQ(e.kind, want->second.kind);
      EXPECT_EQ(e.argument, want->second.arg);
    } else {
      EXPECT_NE(e.kind, EntryKind::kForwardU8);
      EXPECT_NE(e.kind, EntryKind::kForwardU16);
    }
  }
}

TEST(PorticoEntries, EveryForwardingEntryReachesItsCounterpartUntouched) {
  for (const Entry& e : AllEntries()) {
    if (e.answers_not_supported()) continue;
    SCOPED_TRACE(e.name);
    alignas(16) unsigned char out[32] = {};
    const CallFrame sent = SentinelFrame(out);
    const CallFrame want = ExpectedArrival(e, sent);
    halyard_reset();

    const uint64_t result = portico_call_with(e.address, &sent);

    ASSERT_EQ(halyard_call_count(), 1u);
    const HalyardCall& got = *halyard_last_call();
    ASSERT_STREQ(got.counterpart, e.counterpart().c_str());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got.gpr[i], want.gpr[i]) << "integer argument " << i + 1;
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(got.xmm[i][0], want.xmm[i][0]) << "xmm" << i;
      EXPECT_EQ(got.xmm[i][1], want.xmm[i][1]) << "xmm" << i;
    }
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(got.stack[i], want.stack[i]) << "stack argument " << i + 7;
    // The counterpart's result comes back as it left it: its name, or for a
    // structure returned by value the hidden pointer.
    const uint64_t counterpart_result =
        e.returns_structure ? sent.gpr[0] : reinterpret_cast<uintptr_t>(got.counterpart);
    EXPECT_EQ(result, counterpart_result);
  }
}

TEST(PorticoEntries, NotSupportedEntriesAnswer801AndTouchNothing) {
  for (const Entry& e : AllEntries()) {
    if (!e.answers_not_supported()) continue;
    SCOPED_TRACE(e.name);
    // Every argument is a pointer to memory the entry must leave alone.
    unsigned char memory[9][64];
    std::memset(memory, 0xa5, sizeof memory);
    CallFrame sent = SentinelFrame(memory[0]);
    for (int i = 0; i < 6; ++i) sent.gpr[i] = reinterpret_cast<uintptr_t>(memory[i]);
    for (int i = 0; i < 3; ++i) sent.stack[i] = reinterpret_cast<uintptr_t>(memory[6 + i]);
    halyard_reset();

    EXPECT_EQ(portico_call_with(e.address, &sent), 801u);

    EXPECT_EQ(halyard_call_count(), 0u);
    for (const auto& block : memory)
      for (unsigned char byte : block) ASSERT_EQ(byte, 0xa5);
  }
}

}  // namespace
