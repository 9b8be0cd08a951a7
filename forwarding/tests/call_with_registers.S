/* uint64_t portico_call_with(const void *fn, const CallFrame *frame)
 * Loads rdi..r9, xmm0..xmm7 and three stack argument slots from frame, calls
 * fn with the stack aligned as the ABI asks, and returns its %rax. */
#include "call_with_registers.h"

	.text
	.globl portico_call_with
	.type portico_call_with, @function
	.p2align 4
portico_call_with:
	endbr64
	pushq %rbp
	movq %rsp, %rbp
	pushq %rbx
	pushq %r12
	movq %rdi, %rbx
	movq %rsi, %r12
	/* 8 (return) + 24 (saved) + 8 (pad) + 24 (slots): aligned at the call. */
	subq $8, %rsp
	pushq CALL_FRAME_STACK+16(%r12)
	pushq CALL_FRAME_STACK+8(%r12)
	pushq CALL_FRAME_STACK(%r12)
	movdqu CALL_FRAME_XMM(%r12), %xmm0
	movdqu CALL_FRAME_XMM+16(%r12), %xmm1
	movdqu CALL_FRAME_XMM+32(%r12), %xmm2
	movdqu CALL_FRAME_XMM+48(%r12), %xmm3
	movdqu CALL_FRAME_XMM+64(%r12), %xmm4
	movdqu CALL_FRAME_XMM+80(%r12), %xmm5
	movdqu CALL_FRAME_XMM+96(%r12), %xmm6
	movdqu CALL_FRAME_XMM+112(%r12), %xmm7
	movq CALL_FRAME_GPR+0(%r12), %rdi
	movq CALL_FRAME_GPR+8(%r12), %rsi
	movq CALL_FRAME_GPR+16(%r12), %rdx
	movq CALL_FRAME_GPR+24(%r12), %rcx
	movq CALL_FRAME_GPR+32(%r12), %r8
	movq CALL_FRAME_GPR+40(%r12), %r9
	movl $8, %eax /* vector registers used, should fn be variadic */
	call *%rbx
	leaq -16(%rbp), %rsp
	popq %r12
	popq %rbx
	popq %rbp
	ret
	.size portico_call_with, . - portico_call_with

	.section .note.GNU-stack, "", @progbits
