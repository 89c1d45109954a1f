/* The one function the Rust door calls, and the data that crosses it.
 *
 * Input: the item's tokens as a flat array, groups as an opening and a
 * closing entry; texts point into one pool. Input token i has span handle
 * i + 2; handle 0 is the call site, 1 the mixed site.
 *
 * Output: the tokens to hand back, in the same flat form. A `COPY` entry
 * names an input token to return as it came (a whole group when it names an
 * opening entry); a `SOURCE` entry stands for trees lexed from text; every
 * other entry is made anew with the span handle given.
 *
 * Nothing but these plain records crosses: no exception, no pointer into
 * C++ objects the caller could misuse. */
#ifndef QUILLMARK_ABI_H
#define QUILLMARK_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  QM_IN_IDENT = 0,   /* text: as printed, `r#` kept for raw identifiers */
  QM_IN_PUNCT = 1,   /* text: one ASCII character; flags: 1 when joint */
  QM_IN_LITERAL = 2, /* text: the literal's source form */
  QM_IN_OPEN = 3,    /* flags: 0 paren, 1 bracket, 2 brace, 3 none */
  QM_IN_CLOSE = 4    /* flags: the delimiter again */
};

typedef struct {
  uint8_t kind;
  uint8_t flags;
  uint16_t reserved;
  uint32_t text_off;
  uint32_t text_len;
} qm_in_tok;

typedef struct {
  const qm_in_tok* toks;
  size_t ntoks;
  const char* text;
  size_t text_len;
} qm_input;

enum {
  QM_OUT_IDENT = 0,   /* a: text offset, b: length; `r#` prefix makes it raw */
  QM_OUT_PUNCT = 1,   /* a: the character; flags: 1 when joint */
  QM_OUT_STR = 2,     /* a string literal made from its value (a, b) */
  QM_OUT_OPEN = 3,    /* flags: delimiter; the group gets `span`; b: its trees and SOURCE records */
  QM_OUT_CLOSE = 4,
  QM_OUT_COPY = 5,    /* a: input token index */
  QM_OUT_SOURCE = 6   /* a, b: Rust source text of whole trees (see below) */
};

/* A `SOURCE` record's text stands for trees that the core made with the
 * call-site span, written so that the compiler's lexer reads back exactly
 * those tokens: joint marks touch the next mark, a space follows everything
 * else, and a quote is joint only to the name of its lifetime. The door has
 * the compiler lex it in one call. */

/* Identifiers are numbered by text: `sym` is the number of the record's text
 * among the distinct identifier texts of this output, counted from 0 in order
 * of first appearance, and every identifier with that text has the same
 * (a, b); QM_NO_SYM when the numbers ran out. Other kinds: 0. */
#define QM_NO_SYM 0xffffu

typedef struct {
  uint8_t kind;
  uint8_t flags;
  uint16_t sym;
  uint32_t a;
  uint32_t b;
  uint32_t span;
} qm_out_tok;

enum {
  QM_OK = 0,       /* toks/text hold the output */
  QM_PANIC = 1,    /* text holds the panic message */
  QM_INTERNAL = 2  /* text holds what went wrong inside the core */
};

typedef struct {
  int32_t status;
  const qm_out_tok* toks;
  size_t ntoks;
  const char* text;
  size_t text_len;
  void* owner; /* released by quillmark_release */
} qm_output;

/* Expands one item. Never throws, never aborts; always fills `out`. */
int32_t quillmark_expand(const qm_input* in, qm_output* out);
/* Frees what quillmark_expand put into `out`. */
void quillmark_release(qm_output* out);

#ifdef __cplusplus
}
#endif

#endif
