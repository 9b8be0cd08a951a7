// Register contents that the tests start calls with, and what a counterpart
// should then see.
#ifndef PORTICO_TESTS_SENTINELS_H
#define PORTICO_TESTS_SENTINELS_H

#include <cstdint>

#include "call_with_registers.h"
#include "halyard/halyard_call.h"
#include "test_entry_table.h"

/// A frame of distinct values with every byte's top bit set, so a dropped
/// zero- or sign-extension shows. rdi points at out (room for a returned
/// structure: the hidden pointer of cudaCreateChannelDesc).
inline CallFrame SentinelFrame(void* out) {
  CallFrame f{};
  for (int i = 0; i < 6; ++i) f.gpr[i] = ~(uint64_t(i + 1) * 0x0101010101010101u);
  f.gpr[0] = reinterpret_cast<uintptr_t>(out);
  for (int i = 0; i < 8; ++i) {
    f.xmm[i][0] = 0x3ff0000000000000u + uint64_t(i) * 0x1111;
    f.xmm[i][1] = 0xc000000000000000u + uint64_t(i) * 0x2222;
  }
  for (int i = 0; i < 3; ++i) f.stack[i] = 0x9a9a9a9a9a9a9a00u + uint64_t(i);
  return f;
}

/// What the counterpart of entry should receive when the entry is called
/// with sent: the same, except for the row's replaced or narrowed argument.
inline CallFrame ExpectedArrival(const Entry& entry, const CallFrame& sent) {
  CallFrame want = sent;
  auto slot = [&](int arg) -> uint64_t& {
    return arg <= 6 ? want.gpr[arg - 1] : want.stack[arg - 7];
  };
  switch (entry.kind) {
    case EntryKind::kForwardU8:
      slot(entry.argument) &= 0xff;
      break;
    case EntryKind::kForwardU16:
      slot(entry.argument) &= 0xffff;
      break;
    case EntryKind::kReplace:
      slot(entry.argument) = entry.value;
      break;
    default:
      break;
  }
  return want;
}

#endif
