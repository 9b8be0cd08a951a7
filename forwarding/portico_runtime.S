/* The runtime-API entries of libportico.so, one per row of runtime_entries.def. */
#include "entry_macros.inc"
#include "runtime_entries.def"

	.section .note.GNU-stack, "", @progbits
