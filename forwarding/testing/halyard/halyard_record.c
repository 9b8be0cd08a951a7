/* Storage of the recording stand-in; the counterparts in halyard_standin.S
 * write it directly, so it stays hidden and at fixed offsets. */
#include <stddef.h>
#include <string.h>

#include "halyard_call.h"

__attribute__((visibility("hidden"))) HalyardCall halyard_call;
__attribute__((visibility("hidden"))) uint64_t halyard_calls;

_Static_assert(offsetof(HalyardCall, gpr) == HALYARD_CALL_GPR, "used by halyard_standin.S");
_Static_assert(offsetof(HalyardCall, xmm) == HALYARD_CALL_XMM, "used by halyard_standin.S");
_Static_assert(offsetof(HalyardCall, stack) == HALYARD_CALL_STACK, "used by halyard_standin.S");

const HalyardCall* halyard_last_call(void) { return &halyard_call; }

uint64_t halyard_call_count(void) { return __atomic_load_n(&halyard_calls, __ATOMIC_SEQ_CST); }

void halyard_reset(void) {
  memset(&halyard_call, 0, sizeof halyard_call);
  __atomic_store_n(&halyard_calls, 0, __ATOMIC_SEQ_CST);
}
