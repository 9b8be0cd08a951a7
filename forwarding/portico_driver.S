/* The driver-API entries of libportico.so, one per row of driver_entries.def. */
#include "entry_macros.inc"
#include "driver_entries.def"

	.section .note.GNU-stack, "", @progbits
