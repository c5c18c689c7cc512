/*
 * Prints one line when DEBUG is defined, then returns 0.
 */
#ifdef HAVE_CONFIG_H
#include "config.h"
#ifdef HAVE_UNISTD_H
#include <unistd.h>
#endif
#endif
#include <stdio.h>

int main(void) {
#if defined(DEBUG)
  printf("debug\n");
#endif
  return 0;
}
