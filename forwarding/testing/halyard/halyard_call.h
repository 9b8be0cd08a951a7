/* The recording stand-in for the runtime library libhalyard.so: a test
 * fixture that defines the counterparts the entry tables bind, each of which
 * records what it received and returns a value of its own. Never installed.
 * Included by the stand-in's assembly too, which needs only the macros. */
#ifndef PORTICO_TESTS_HALYARD_CALL_H
#define PORTICO_TESTS_HALYARD_CALL_H

/* Every counterpart returns its own name, except the counterpart of the one
 * entry whose CUDA declaration returns a structure (through the hidden
 * pointer in %rdi, which then comes back in %rax): it builds the structure
 * {x, y, z, w, f} + HALYARD_CHANNEL_DESC_DELTA in each field from its five
 * int arguments. */
#define HALYARD_STRUCTURE_RESULT_ENTRY cudaCreateChannelDesc
#define HALYARD_CHANNEL_DESC_DELTA 0x100

/* Where HalyardCall's fields lie, for the assembly that fills it. */
#define HALYARD_CALL_GPR 8
#define HALYARD_CALL_XMM 56
#define HALYARD_CALL_STACK 184

#ifndef __ASSEMBLER__
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/// What a counterpart received, saved before anything could change it.
typedef struct HalyardCall {
  const char* counterpart; /* its name, e.g. "wcudaMalloc"; also its result */
  uint64_t gpr[6];         /* rdi, rsi, rdx, rcx, r8, r9 */
  uint64_t xmm[8][2];      /* xmm0 to xmm7 */
  uint64_t stack[3];       /* the first three stack argument slots */
} HalyardCall;

/// The latest call of any counterpart (shared by all threads).
const HalyardCall* halyard_last_call(void);
/// How many counterpart calls there have been since the last reset.
uint64_t halyard_call_count(void);
/// Forgets the latest call and zeroes the count.
void halyard_reset(void);

#ifdef __cplusplus
}
#endif
#endif /* __ASSEMBLER__ */

#endif
