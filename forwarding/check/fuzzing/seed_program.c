/* A seed for the fuzzer: a program that needs the seed library. */
extern void seed(void);

void start(void) { seed(); }
