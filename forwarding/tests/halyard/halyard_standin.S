/* The counterparts of the stand-in runtime library, one per counterpart named
 * by the entry tables. Built three ways:
 *   default           each counterpart records its registers and stack slots
 *                     (see halyard_call.h) and returns its own name;
 *   HALYARD_PARTIAL   the same, lacking the counterparts of
 *                     partial_omissions.inc;
 *   HALYARD_TRIVIAL   each counterpart just returns 0 (for benchmarks).
 */

/* As in halyard_call.h. */
#define HALYARD_CHANNEL_DESC_DELTA 0x100

#ifdef HALYARD_PARTIAL
#define OMIT(name) .set halyard_omit_##name, 1
#include "partial_omissions.inc"
#undef OMIT
#endif

/* Save the argument registers and slots into halyard_call; %rax holds the
 * counterpart's name. Expects the stack as at the counterpart's entry. */
.macro HALYARD_RECORD
	movq %rax, halyard_call(%rip)
	movq %rdi, halyard_call+8(%rip)
	movq %rsi, halyard_call+16(%rip)
	movq %rdx, halyard_call+24(%rip)
	movq %rcx, halyard_call+32(%rip)
	movq %r8, halyard_call+40(%rip)
	movq %r9, halyard_call+48(%rip)
	movdqu %xmm0, halyard_call+56(%rip)
	movdqu %xmm1, halyard_call+72(%rip)
	movdqu %xmm2, halyard_call+88(%rip)
	movdqu %xmm3, halyard_call+104(%rip)
	movdqu %xmm4, halyard_call+120(%rip)
	movdqu %xmm5, halyard_call+136(%rip)
	movdqu %xmm6, halyard_call+152(%rip)
	movdqu %xmm7, halyard_call+168(%rip)
	movq 8(%rsp), %r11
	movq %r11, halyard_call+184(%rip)
	movq 16(%rsp), %r11
	movq %r11, halyard_call+192(%rip)
	movq 24(%rsp), %r11
	movq %r11, halyard_call+200(%rip)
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
	.ifc \name, cudaCreateChannelDesc
	/* struct cudaChannelFormatDesc is returned through the hidden pointer in
	 * %rdi; the five int arguments follow in %esi..%r9d. */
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

/* First the counterparts of the entries' own names... */
#define FORWARD(name) COUNTERPART name
#define FORWARD_U8(name, arg) COUNTERPART name
#define FORWARD_U16(name, arg) COUNTERPART name
#define REPLACE(name, arg, value) COUNTERPART name
#define REDIRECT(name, target)
#define UNSUPPORTED(name)
#define UNBOUND(name)
#include "runtime_entries.def"
#include "driver_entries.def"
#undef FORWARD
#undef FORWARD_U8
#undef FORWARD_U16
#undef REPLACE
#undef REDIRECT

/* ...then those reached only through a redirect. */
#define FORWARD(name)
#define FORWARD_U8(name, arg)
#define FORWARD_U16(name, arg)
#define REPLACE(name, arg, value)
#define REDIRECT(name, target) COUNTERPART target
#include "runtime_entries.def"
#include "driver_entries.def"

	.section .note.GNU-stack, "", @progbits
