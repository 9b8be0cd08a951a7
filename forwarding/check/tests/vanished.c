/* Linked under the name libcheck_vanished.so, which no file carries: the
 * client that needs it has a needed library nobody can find. */
void check_vanished(void) {}
