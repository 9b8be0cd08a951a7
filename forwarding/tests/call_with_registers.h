// Calls a function with every argument register and three stack slots set
// to chosen values, whatever its C prototype: the way the tests reach all
// 721 entries through one generic pointer.
#ifndef PORTICO_TESTS_CALL_WITH_REGISTERS_H
#define PORTICO_TESTS_CALL_WITH_REGISTERS_H

/* Where CallFrame's fields lie, for call_with_registers.S. */
#define CALL_FRAME_GPR 0
#define CALL_FRAME_XMM 48
#define CALL_FRAME_STACK 176

#ifndef __ASSEMBLER__
#include <cstddef>
#include <cstdint>

/// The register and stack contents a call starts with.
struct CallFrame {
  uint64_t gpr[6];     // rdi, rsi, rdx, rcx, r8, r9
  uint64_t xmm[8][2];  // xmm0 to xmm7
  uint64_t stack[3];   // the first three stack argument slots
};
static_assert(offsetof(CallFrame, gpr) == CALL_FRAME_GPR, "used by call_with_registers.S");
static_assert(offsetof(CallFrame, xmm) == CALL_FRAME_XMM, "used by call_with_registers.S");
static_assert(offsetof(CallFrame, stack) == CALL_FRAME_STACK, "used by call_with_registers.S");

/// Calls fn with the registers and stack slots of frame; returns %rax.
extern "C" uint64_t portico_call_with(const void* fn, const CallFrame* frame);
#endif  // __ASSEMBLER__

#endif
