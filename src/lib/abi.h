/* The C contract between the Rust door and the core: the one function the
 * door calls and the plain records that cross, in and out. What every field
 * holds for each kind, the span handles, the identifier numbers and the
 * SOURCE text: lib/wire.h. Nothing else crosses: no exception, no pointer
 * into C++ objects the caller could misuse. */
#ifndef QUILLMARK_ABI_H
#define QUILLMARK_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { QM_IN_IDENT = 0, QM_IN_PUNCT = 1, QM_IN_LITERAL = 2, QM_IN_OPEN = 3, QM_IN_CLOSE = 4 };

/* One input token. */
typedef struct {
  uint8_t kind;      /* QM_IN_* */
  uint8_t flags;     /* spacing or delimiter */
  uint16_t reserved; /* 0 */
  uint32_t text_off; /* the token's text in the pool */
  uint32_t text_len;
} qm_in_tok;

typedef struct {
  const qm_in_tok* toks;
  size_t ntoks;
  const char* text; /* the pool of every token's text */
  size_t text_len;
} qm_input;

enum {
  QM_OUT_IDENT = 0,
  QM_OUT_PUNCT = 1,
  QM_OUT_STR = 2,
  QM_OUT_OPEN = 3,
  QM_OUT_CLOSE = 4,
  QM_OUT_COPY = 5,
  QM_OUT_SOURCE = 6
};

/* `sym` of an identifier whose text has no number. */
#define QM_NO_SYM 0xffffu

/* One output record. */
typedef struct {
  uint8_t kind;  /* QM_OUT_* */
  uint8_t flags; /* spacing or delimiter */
  uint16_t sym;  /* identifier number */
  uint32_t a;    /* by kind: a text offset, a character or an input index */
  uint32_t b;    /* by kind: a text length or a group's size */
  uint32_t span; /* span handle */
} qm_out_tok;

enum {
  QM_OK = 0,       /* toks/text hold the output */
  QM_PANIC = 1,    /* text holds the panic message; no records */
  QM_INTERNAL = 2  /* text holds what went wrong inside the core; no records */
};

typedef struct {
  int32_t status;         /* QM_OK, QM_PANIC or QM_INTERNAL */
  const qm_out_tok* toks; /* the records */
  size_t ntoks;
  const char* text; /* the pool of the records' texts, or the message */
  size_t text_len;
  void* owner; /* released by quillmark_release */
} qm_output;

/* Expands one item. Never throws, never aborts; fills `out` (QM_INTERNAL
 * without it) and returns its status. */
int32_t quillmark_expand(const qm_input* in, qm_output* out);
/* Frees what quillmark_expand put into `out`, and zeroes it. */
void quillmark_release(qm_output* out);

#ifdef __cplusplus
}
#endif

#endif
