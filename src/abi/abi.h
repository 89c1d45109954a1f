/* The C contract between the Rust door and the core: the one function the
 * door calls and the plain records that cross, in and out. What every field
 * holds for each kind, the span handles, the identifier numbers and the
 * SOURCE text: abi/wire.h. Nothing else crosses: no exception, no pointer
 * into C++ objects the caller could misuse. */
#ifndef QUILLMARK_ABI_H
#define QUILLMARK_ABI_H

/* The records' integer types. C consumers take them from the C library;
 * the core, which includes no header but its own, names the same types
 * itself (base/base.h). */
#ifdef __cplusplus
#include "base/base.h"
typedef qm::u8 qm_u8;
typedef qm::u16 qm_u16;
typedef qm::u32 qm_u32;
typedef qm::i32 qm_i32;
typedef qm::usize qm_usize;
extern "C" {
#else
#include <stddef.h>
#include <stdint.h>
typedef uint8_t qm_u8;
typedef uint16_t qm_u16;
typedef uint32_t qm_u32;
typedef int32_t qm_i32;
typedef size_t qm_usize;
#endif

/* Every number of the wire is named here once; the core's enums take their
 * values from these, and the door's copies (src/bridge/abi.rs) are checked
 * against this header by tests/abi_header.rs. */

/* Input token kinds. */
enum { QM_IN_IDENT = 0, QM_IN_PUNCT = 1, QM_IN_LITERAL = 2, QM_IN_OPEN = 3, QM_IN_CLOSE = 4 };

/* `flags` of a punctuation token, in and out: joint to the next, or not. */
enum { QM_SPACING_ALONE = 0, QM_SPACING_JOINT = 1 };

/* `flags` of a group's opening and closing entries, in and out. */
enum { QM_DELIM_PAREN = 0, QM_DELIM_BRACKET = 1, QM_DELIM_BRACE = 2, QM_DELIM_NONE = 3 };

/* Span handles: the call site, the mixed site, then input token i at
 * QM_SPAN_FIRST_INPUT + i; with QM_SPAN_CALL_SITE_RESOLUTION set, the
 * location of that token with the call site's resolution. So an input holds
 * at most QM_MAX_INPUT_TOKENS tokens, whose handles all stay below the bit. */
enum { QM_SPAN_CALL_SITE = 0, QM_SPAN_MIXED_SITE = 1, QM_SPAN_FIRST_INPUT = 2 };
#define QM_SPAN_CALL_SITE_RESOLUTION 0x80000000u
#define QM_MAX_INPUT_TOKENS (QM_SPAN_CALL_SITE_RESOLUTION - QM_SPAN_FIRST_INPUT)

/* One input token. */
typedef struct {
  qm_u8 kind;       /* QM_IN_* */
  qm_u8 flags;      /* QM_SPACING_* or QM_DELIM_* */
  qm_u16 reserved;  /* 0 */
  qm_u32 text_off;  /* the token's text in the pool */
  qm_u32 text_len;
} qm_in_tok;

/* A bit of `qm_input::options`: the user's crate has no standard library. */
#define QM_OPTION_NO_STD 0x1u

typedef struct {
  const qm_in_tok* toks;
  qm_usize ntoks;
  const char* text; /* the pool of every token's text */
  qm_usize text_len;
  qm_u32 options; /* QM_OPTION_* bits; 0 for the default form */
} qm_input;

enum {
  QM_OUT_IDENT = 0,
  QM_OUT_PUNCT = 1,
  QM_OUT_STR = 2,
  QM_OUT_OPEN = 3,
  QM_OUT_CLOSE = 4,
  QM_OUT_COPY = 5,
  QM_OUT_SOURCE = 6,
  QM_OUT_SPAN = 7
};

/* `sym` of an identifier whose text has no number. */
#define QM_NO_SYM 0xffffu

/* One output record. */
typedef struct {
  qm_u8 kind;   /* QM_OUT_* */
  qm_u8 flags;  /* QM_SPACING_* or QM_DELIM_* */
  qm_u16 sym;   /* identifier number */
  qm_u32 a;     /* by kind: a text offset, a character or an input index */
  qm_u32 b;     /* by kind: a text length or a group's size */
  qm_u32 span;  /* span handle */
} qm_out_tok;

enum {
  QM_OK = 0,       /* toks/text hold the output */
  QM_PANIC = 1,    /* text holds the panic message; no records */
  QM_INTERNAL = 2  /* text holds what went wrong inside the core; no records */
};

typedef struct {
  qm_i32 status;          /* QM_OK, QM_PANIC or QM_INTERNAL */
  const qm_out_tok* toks; /* the records */
  qm_usize ntoks;
  const char* text; /* the pool of the records' texts, or the message */
  qm_usize text_len;
  void* owner; /* released by quillmark_release */
} qm_output;

/* Expands one item. Never throws, never aborts; fills `out` (QM_INTERNAL
 * without it) and returns its status. */
qm_i32 quillmark_expand(const qm_input* in, qm_output* out);
/* Frees what quillmark_expand put into `out`, and zeroes it. */
void quillmark_release(qm_output* out);

#ifdef __cplusplus
}
#endif

#endif
