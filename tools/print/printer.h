// Printing output token streams as text: a compact form for tests, the
// one-token-a-line dump of `quillmark-expand --tokens`, and readable Rust.
#pragma once

#include <string>
#include <string_view>

#include "tokens/output.h"
#include "tools/lex/lexer.h"

namespace qm {

// Tokens separated by single spaces, spacing not shown, groups as their
// delimiters, copied groups expanded from `input`, literals in source form
// (a string literal made from a value is escaped as Rust would).
//   impl < T : :: core :: fmt :: Display > X for & T { }
std::string show(const TokenStream& ts, const TokenBuf& input);
std::string show(const TokenStream& ts);  // for streams without copies

// `show` of the tokens of Rust source text, so that tests can write the
// expected output as Rust. Lexing errors come back as "lex error: ...".
std::string norm(std::string_view rust_source);

// One token a line: `ident NAME @SPAN`, `punct C joint @SPAN`, `lit SOURCE @SPAN`,
// `open(paren) @SPAN` ... `close(paren)`, where SPAN is `call`, `mixed` or
// LINE:COL of the input token it came from (`in#N` when `lexed` is null),
// followed by ` call` for a span located there with the call site's
// resolution, or by ` as SPAN` for one resolved as another span.
std::string dump(const TokenStream& ts, const TokenBuf& input, const Lexed* lexed);

// The stream as readable, indented Rust source.
std::string pretty(const TokenStream& ts, const TokenBuf& input);

// A string literal's source form for a value: `"a \"b\"\n"`.
std::string escape_string_literal(std::string_view value);

}  // namespace qm
