/* The counterparts of the stand-in runtime library, one per counterpart named
 * by the entry tables. Built three ways:
 *   default           each counterpart records its registers and stack slots
 *                     (see halyard_call.h) and returns its own name;
 *   HALYARD_PARTIAL   the same, lacking the counterparts of
 *                     partial_omissions.inc;
 *   HALYARD_TRIVIAL   each counterpart just returns 0 (for benchmarks).
 */

#include "halyard_call.h"

#ifdef HALYARD_PARTIAL
#define OMIT(name) .set halyard_omit_##name, 1
#include "partial_omissions.inc"
#undef OMIT
#endif

/* Save the argument registers and slots into halyard_call; %rax holds the
 * counterpart's name. Expects the stack as at the counterpart's entry. */
.macro HALYARD_RECORD
	movq %rax, halyard_call(%rip)
	movq %rdi, halyard_call+HALYARD_CALL_GPR(%rip)
	movq %rsi, halyard_call+HALYARD_CALL_GPR+8(%rip)
	movq %rdx, halyard_call+HALYARD_CALL_GPR+16(%rip)
	movq %rcx, halyard_call+HALYARD_CALL_GPR+24(%rip)
	movq %r8, halyard_call+HALYARD_CALL_GPR+32(%rip)
	movq %r9, halyard_call+HALYARD_CALL_GPR+40(%rip)
	movdqu %xmm0, halyard_call+HALYARD_CALL_XMM(%rip)
	movdqu %xmm1, halyard_call+HALYARD_CALL_XMM+16(%rip)
	movdqu %xmm2, halyard_call+HALYARD_CALL_XMM+32(%rip)
	movdqu %xmm3, halyard_call+HALYARD_CALL_XMM+48(%rip)
	movdqu %xmm4, halyard_call+HALYARD_CALL_XMM+64(%rip)
	movdqu %xmm5, halyard_call+HALYARD_CALL_XMM+80(%rip)
	movdqu %xmm6, halyard_call+HALYARD_CALL_XMM+96(%rip)
	movdqu %xmm7, halyard_call+HALYARD_CALL_XMM+112(%rip)
	movq 8(%rsp), %r11
	movq %r11, halyard_call+HALYARD_CALL_STACK(%rip)
	movq 16(%rsp), %r11
	movq %r11, halyard_call+HALYARD_CALL_STACK+8(%rip)
	movq 24(%rsp), %r11
	movq %r11, halyard_call+HALYARD_CALL_STACK+16(%rip)
	lock incq halyard_calls(%rip)
.endm

	.text
	.p2align 4
	.type halyard_record_and_return, @function
halyard_record_and_return:
	HALYARD_RECORD
	ret
	.size halyard_record_and_return, . - halyard_record_and_return

.macro HALYARD_BODY name
#ifdef HALYARD_TRIVIAL
	xorl %eax, %eax
	ret
#else
	leaq .Lname_\name(%rip), %rax
	.ifc \name, HALYARD_STRUCTURE_RESULT_ENTRY
	/* The structure is returned through the hidden pointer in %rdi; the five
	 * int arguments follow in %esi..%r9d. */
	HALYARD_RECORD
	leal HALYARD_CHANNEL_DESC_DELTA(%rsi), %eax
	movl %eax, 0(%rdi)
	leal HALYARD_CHANNEL_DESC_DELTA(%rdx), %eax
	movl %eax, 4(%rdi)
	leal HALYARD_CHANNEL_DESC_DELTA(%rcx), %eax
	movl %eax, 8(%rdi)
	leal HALYARD_CHANNEL_DESC_DELTA(%r8), %eax
	movl %eax, 12(%rdi)
	leal HALYARD_CHANNEL_DESC_DELTA(%r9), %eax
	movl %eax, 16(%rdi)
	movq %rdi, %rax
	ret
	.else
	jmp halyard_record_and_return
	.endif
	.pushsection .rodata.str1.1, "aMS", @progbits, 1
.Lname_\name:
	.asciz "w\name"
	.popsection
#endif
.endm

/* The counterpart of name, unless this build omits it or has it already. */
.macro COUNTERPART name
	.ifndef halyard_omit_w\name
	.ifndef w\name
	.globl w\name
	.type w\name, @function
	.p2align 4
w\name:
	endbr64
	HALYARD_BODY \name
	.size w\name, . - w\name
	.endif
	.endif
.endm

/* First the counterparts of the entries' own names (the narrowed and
 * replaced rows fall back to FORWARD)... */
#define FORWARD(name) COUNTERPART name
#include "runtime_entries.def"
#define FORWARD(name) COUNTERPART name
#include "driver_entries.def"

/* ...then those reached only through a redirect. */
#define REDIRECT(name, target) COUNTERPART target
#include "runtime_entries.def"
#define REDIRECT(name, target) COUNTERPART target
#include "driver_entries.def"

	.section .note.GNU-stack, "", @progbits
