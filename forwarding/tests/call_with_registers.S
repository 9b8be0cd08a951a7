/* uint64_t portico_call_with(const void *fn, const CallFrame *frame)
 * Loads rdi..r9, xmm0..xmm7 and three stack argument slots from frame, calls
 * fn with the stack aligned as the ABI asks, and returns its %rax. */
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
	pushq 192(%r12)
	pushq 184(%r12)
	pushq 176(%r12)
	movdqu 48(%r12), %xmm0
	movdqu 64(%r12), %xmm1
	movdqu 80(%r12), %xmm2
	movdqu 96(%r12), %xmm3
	movdqu 112(%r12), %xmm4
	movdqu 128(%r12), %xmm5
	movdqu 144(%r12), %xmm6
	movdqu 160(%r12), %xmm7
	movq 0(%r12), %rdi
	movq 8(%r12), %rsi
	movq 16(%r12), %rdx
	movq 24(%r12), %rcx
	movq 32(%r12), %r8
	movq 40(%r12), %r9
	movl $8, %eax /* vector registers used, should fn be variadic */
	call *%rbx
	leaq -16(%rbp), %rsp
	popq %r12
	popq %rbx
	popq %rbp
	ret
	.size portico_call_with, . - portico_call_with

	.section .note.GNU-stack, "", @progbits
