/* An empty library whose only job is its SONAME, libhalyard.so: linking
 * libportico.so against it records libhalyard.so as needed without the
 * runtime library being present at build time. The counterparts themselves
 * are bound at run time by name. */
	.section .note.GNU-stack, "", @progbits
