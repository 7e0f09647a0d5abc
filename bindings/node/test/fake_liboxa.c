// SPDX-License-Identifier: MIT
/*
 * A stand-in for liboxa that the package's tests put in its place (a
 * liboxa.so.1 of its own, found first through LD_LIBRARY_PATH), for what the
 * real library does not do on demand: fail with a status, or hand out a
 * document that is no report. It counts the documents it hands out and those
 * that come back to oxa_free, and says both on standard error at exit, so
 * that a test sees each document freed exactly once.
 *
 *   OXA_FAKE_STATUS    the status oxa_detect_json returns (default 0)
 *   OXA_FAKE_DOCUMENT  the document it hands out with status 0; without it,
 *                      status 0 comes with a null pointer
 */
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "oxa.h"

/* Every block handed out starts with this mark, so that oxa_free can tell
 * its own from any other pointer. */
static const char kMark[8] = "oxafake";

static atomic_int handed_out;
static atomic_int freed;
static atomic_int freed_foreign;

int oxa_detect_json(char** out) {
  const char* status = getenv("OXA_FAKE_STATUS");
  const char* document = getenv("OXA_FAKE_DOCUMENT");
  const int code = status != NULL ? atoi(status) : OXA_OK;
  if (out == NULL) return OXA_ERROR_NULL_ARGUMENT;
  *out = NULL;
  if (code != OXA_OK || document == NULL) return code;
  char* block = malloc(sizeof kMark + strlen(document) + 1);
  if (block == NULL) return OXA_ERROR_NO_MEMORY;
  memcpy(block, kMark, sizeof kMark);
  strcpy(block + sizeof kMark, document);
  atomic_fetch_add(&handed_out, 1);
  *out = block + sizeof kMark;
  return OXA_OK;
}

void oxa_free(char* ptr) {
  if (ptr == NULL) return;
  char* block = ptr - sizeof kMark;
  if (memcmp(block, kMark, sizeof kMark) != 0) {
    atomic_fetch_add(&freed_foreign, 1);
    return;
  }
  /* A second free of the same block finds its mark gone. */
  memset(block, 0, sizeof kMark);
  atomic_fetch_add(&freed, 1);
  free(block);
}

const char* oxa_version(void) { return "0.0.0"; }

__attribute__((destructor)) static void say_counts(void) {
  fprintf(stderr, "fake liboxa: %d handed out, %d freed, %d foreign\n", atomic_load(&handed_out),
          atomic_load(&freed), atomic_load(&freed_foreign));
}
