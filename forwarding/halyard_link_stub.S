/* A libhalyard.so to link against, never to run with: every counterpart that
 * the entry tables bind, each answering 34 (cudaErrorStubLibrary and
 * CUDA_ERROR_STUB_LIBRARY alike), or a null or zeroed result where its CUDA
 * declaration returns no status. libportico.so is linked against it when no
 * runtime library is given, and it is installed under lib/portico/stubs,
 * outside the dynamic linker's search path, so that an application links
 * against the installed libportico.so without the runtime library, and at
 * run time meets the real one. */

/* The counterparts whose CUDA result is not a status: a string... */
	.set halyard_stub_null_result_wcudaGetErrorName, 1
	.set halyard_stub_null_result_wcudaGetErrorString, 1
/* ...and struct cudaChannelFormatDesc (five ints), returned through the
 * hidden pointer in %rdi, which comes back in %rax. */
	.set halyard_stub_structure_result_wcudaCreateChannelDesc, 1

.macro HALYARD_STUB_BODY counterpart
	.ifdef halyard_stub_structure_result_\counterpart
	movq $0, (%rdi)
	movq $0, 8(%rdi)
	movl $0, 16(%rdi)
	movq %rdi, %rax
	.else
	.ifdef halyard_stub_null_result_\counterpart
	xorl %eax, %eax
	.else
	movl $34, %eax
	.endif
	.endif
	ret
.endm

/* The counterpart of name, unless it is there already (a name can be both
 * forwarded and a redirect's target). */
.macro HALYARD_STUB name
	.ifndef w\name
	.globl w\name
	.type w\name, @function
	.p2align 4
w\name:
	endbr64
	HALYARD_STUB_BODY w\name
	.size w\name, . - w\name
	.endif
.endm

	.text
/* The counterparts of the entries' own names (the narrowed and replaced rows
 * fall back to FORWARD), then those reached only through a redirect. */
#define FORWARD(name) HALYARD_STUB name
#define REDIRECT(name, target) HALYARD_STUB target
#include "runtime_entries.def"
#define FORWARD(name) HALYARD_STUB name
#define REDIRECT(name, target) HALYARD_STUB target
#include "driver_entries.def"

/* Marks the file as the link stub, so that a check of an application can
 * tell it from a runtime library it could run with. */
	.section .rodata
	.globl halyard_link_stub_marker
	.type halyard_link_stub_marker, @object
	.size halyard_link_stub_marker, 1
halyard_link_stub_marker:
	.byte 1

	.section .note.GNU-stack, "", @progbits
