/* Linked statically: nothing is imported dynamically. */
int main(void) { return 0; }
