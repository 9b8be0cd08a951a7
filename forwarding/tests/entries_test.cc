// Every row of the two tables, called through one generic pointer with
// sentinels in all argument registers and three stack slots.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "call_with_registers.h"
#include "entry_table.h"
#include "halyard/halyard_call.h"
#include "sentinels.h"

namespace {

TEST(PorticoEntryTable, HasTheCountsOfBothApiHalves) {
  struct Counts {
    int names = 0, redirect = 0, replace = 0, unsupported = 0, unbound = 0;
    std::set<std::string> counterparts;
  } runtime, driver;
  std::set<std::string> names;
  for (const Entry& e : AllEntries()) {
    EXPECT_TRUE(names.insert(e.name).second) << e.name << " has two rows";
    Counts& c = e.runtime ? runtime : driver;
    ++c.names;
    c.redirect += e.kind == EntryKind::kRedirect;
    c.replace += e.kind == EntryKind::kReplace;
    c.unsupported += e.kind == EntryKind::kUnsupported;
    c.unbound += e.kind == EntryKind::kUnbound;
    if (!e.answers_not_supported()) c.counterparts.insert(e.counterpart());
    const std::string name = e.name;
    if (e.runtime) {
      EXPECT_EQ(name.rfind("cuda", 0), 0u) << name;
    } else {
      EXPECT_TRUE(name.size() > 2 && name.rfind("cu", 0) == 0 && std::isupper(name[2])) << name;
    }
  }
  EXPECT_EQ(runtime.names, 286);
  EXPECT_EQ(runtime.redirect, 10);
  EXPECT_EQ(runtime.replace, 2);
  EXPECT_EQ(runtime.unsupported, 3);
  EXPECT_EQ(runtime.unbound, 1);
  EXPECT_EQ(runtime.counterparts.size(), 272u);
  EXPECT_EQ(driver.names, 435);
  EXPECT_EQ(driver.redirect, 3);
  EXPECT_EQ(driver.replace, 0);
  EXPECT_EQ(driver.unsupported, 61);
  EXPECT_EQ(driver.unbound, 2);
  EXPECT_EQ(driver.counterparts.size(), 370u);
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
