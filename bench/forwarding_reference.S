/* Hand-written thunks that the benchmarks hold libportico.so's entries
 * against: for each replaced-argument entry, the plainest forward to the same
 * counterpart and the smallest replace of the same argument, laid out as the
 * library lays out its entries (16-byte aligned, endbr64 first). Built into a
 * shared library of their own, so a call takes the same road as a call of an
 * entry: the caller's PLT, the thunk, the thunk's PLT, the counterpart. */

.macro REFERENCE_BEGIN name
	.text
	.globl \name
	.type \name, @function
	.p2align 4
\name:
	endbr64
.endm

.macro REFERENCE_END name
	.size \name, . - \name
.endm

REFERENCE_BEGIN reference_forward_cudaMemcpyFromSymbol
	jmp wcudaMemcpyFromSymbol@PLT
REFERENCE_END reference_forward_cudaMemcpyFromSymbol

/* kind, the fifth argument, is a 32-bit enum: writing %r8d is enough. */
REFERENCE_BEGIN reference_replace_cudaMemcpyFromSymbol
	movl $2, %r8d
	jmp wcudaMemcpyFromSymbol@PLT
REFERENCE_END reference_replace_cudaMemcpyFromSymbol

/* The same with a 64-bit move of the sign-extended immediate: one byte
 * longer, the same work. */
REFERENCE_BEGIN reference_replace_movq_cudaMemcpyFromSymbol
	movq $2, %r8
	jmp wcudaMemcpyFromSymbol@PLT
REFERENCE_END reference_replace_movq_cudaMemcpyFromSymbol

REFERENCE_BEGIN reference_forward_cudaMemcpy2DAsync
	jmp wcudaMemcpy2DAsync@PLT
REFERENCE_END reference_forward_cudaMemcpy2DAsync

/* stream, the eighth argument, is a pointer in the second stack slot above
 * the return address: all 8 bytes are written. */
REFERENCE_BEGIN reference_replace_cudaMemcpy2DAsync
	movq $0, 16(%rsp)
	jmp wcudaMemcpy2DAsync@PLT
REFERENCE_END reference_replace_cudaMemcpy2DAsync

	.section .note.GNU-stack, "", @progbits
