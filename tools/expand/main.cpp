// quillmark-expand: runs the derive over the items of a Rust file, the way
// the compiler would, and prints what it generates.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "base/arena.h"
#include "entry/entry.h"
#include "tools/lex/lexer.h"
#include "tools/print/printer.h"

namespace qm {
namespace {

const char kUsage[] =
    "usage: quillmark-expand [OPTIONS] [FILE|-]\n"
    "\n"
    "Runs the Display derive over every item of a Rust file that names `Display`\n"
    "in a derive list (`#[derive(Display)]`, `#[derive(Debug, quillmark::Display)]`),\n"
    "at the top level, inside `mod name { ... }` blocks or among the statements\n"
    "of function bodies, and prints what the derive generates for each, as\n"
    "readable Rust, one block per item, headed by the item's path (`m::f::Item`).\n"
    "\n"
    "The derive is handed what the compiler hands it: the item with every\n"
    "`#[derive(...)]` attribute up to and including the one that names `Display`\n"
    "removed, the attributes after it kept, doc comments as `#[doc = \"...\"]`.\n"
    "`cfg` and `cfg_attr` attributes cannot be evaluated without a target: they\n"
    "are left as written, and a derive named inside `cfg_attr` is not seen.\n"
    "\n"
    "With no FILE, or FILE `-`, reads standard input.\n"
    "\n"
    "Options:\n"
    "  --tokens     print the exact token stream instead, one token a line:\n"
    "               `ident NAME`, `punct C joint`, `punct C alone`, `lit SOURCE`,\n"
    "               `open(paren|bracket|brace|none)`, `close(...)`, each followed\n"
    "               by its span: `@call`, `@mixed`, or `@LINE:COL` of the input\n"
    "               token it came from; `@LINE:COL call` is a span reported at\n"
    "               that token whose names resolve at the call site, as if\n"
    "               written at the derive (the `::core::compile_error!` that\n"
    "               reports a compile error has such spans: with --tokens it is\n"
    "               printed like any other output, and its message also goes to\n"
    "               standard error); `@LINE:COL as LINE2:COL2` is a span\n"
    "               reported at the first token whose names resolve as in the\n"
    "               second: a placeholder's argument that names a field is\n"
    "               found wherever the field was written (and `_0` of `{0}`\n"
    "               resolves at the call site, like the binding `_0`)\n"
    "  --lex        print the tokens of the whole file as the lexer reads them,\n"
    "               in the `--tokens` form, and run no derive\n"
    "  --item NAME  expand only the item NAME (its name, or its path `m::NAME`)\n"
    "  --no-std     expand as for a crate without the standard library (the\n"
    "               `std` feature off): the helper-trait block keeps its first\n"
    "               two items, without `extern crate std;` and the path trait\n"
    "  -h, --help   print this help\n"
    "\n"
    "A compile error of the derive is printed as `FILE:LINE:COL: error: MESSAGE`\n"
    "(where the error starts), a panic of the derive as\n"
    "`FILE:LINE:COL: error: proc-macro derive panicked: MESSAGE` with a note naming the item.\n"
    "\n"
    "Exit status: 0 on success, 1 when any item gave a compile error or a panic,\n"
    "2 for usage, input/output or lexing errors.\n";

// Writes one item's output, headed by its path, a blank line between blocks.
void print_block(const std::string& path, const std::string& body, bool& printed) {
  if (printed) std::fputc('\n', stdout);
  printed = true;
  std::string text = "// " + path + "\n" + body;
  std::fwrite(text.data(), 1, text.size(), stdout);
}

struct Options {
  bool tokens = false;
  bool lex_only = false;
  Target target = Target::Std;
  bool item_given = false;
  std::string item;
  std::string file;  // empty or "-": standard input
};

// ---- finding the items -----------------------------------------------------------

struct Item {
  std::string path;             // `m::S`
  std::vector<TokenId> tokens;  // the derive's input: indices into the file's buffer
  TokenId derive_name = kNoToken;  // the derive's path in the derive list: the call site
};

bool punct_at(const TokenBuf& b, TokenId i, char c) { return b.is_punct(i, c); }

// `#[derive(...)]`: the paren group's index, or kNoToken.
TokenId derive_list(const TokenBuf& b, TokenId pound) {
  TokenId br = pound + 1;
  if (!b.is_open(br, Delim::Bracket)) return kNoToken;
  TokenId close = b[br].match;
  if (!b.is_ident(br + 1, "derive") || br + 2 >= close || !b.is_open(br + 2, Delim::Paren)) return kNoToken;
  if (b.next(br + 2) != close) return kNoToken;
  return br + 2;
}

// The `Display` that ends one of the paths of a derive list, or kNoToken.
TokenId names_display(const TokenBuf& b, TokenId list) {
  TokenId end = b[list].match;
  TokenId last_ident = kNoToken, start = kNoToken;
  for (TokenId i = list + 1; i <= end; i = b.next(i)) {
    if (i == end || punct_at(b, i, ',')) {
      if (last_ident != kNoToken && b[last_ident].text == "Display") return start;
      last_ident = start = kNoToken;
      if (i == end) break;
    } else if (b[i].kind == InKind::Ident) {
      last_ident = i;
      if (start == kNoToken) start = i;
    } else if (punct_at(b, i, ':')) {
      if (start == kNoToken) start = i;
    } else {
      last_ident = kNoToken;  // not a plain path
    }
  }
  return kNoToken;
}

// The index after the item starting at `i`, in [i, end): it ends after the
// first `;` or brace group at its own level. In an item with generics
// (`generic_item`), groups and `;` between angle brackets do not count (a
// const parameter's default `{ N }`), up to an `=` of the item's own, after
// which `<` may compare.
TokenId item_end(const TokenBuf& b, TokenId i, TokenId end, bool generic_item) {
  std::size_t angles = 0;
  bool count_angles = generic_item;
  for (TokenId k = i; k < end; k = b.next(k)) {
    const InTok& t = b[k];
    if (t.kind == InKind::Open) {
      if (t.delim() == Delim::Brace && angles == 0) return b.next(k);
      continue;
    }
    if (t.kind != InKind::Punct) continue;
    char c = t.text[0];
    bool after_arrow = k > i && b[k - 1].kind == InKind::Punct && b.joint(k - 1) &&
                       (b[k - 1].text[0] == '-' || b[k - 1].text[0] == '=');
    if (c == ';' && angles == 0) return k + 1;
    if (!count_angles) continue;
    if (c == '<') {
      ++angles;
    } else if (c == '>' && !after_arrow && angles > 0) {
      --angles;
    } else if (c == '=' && angles == 0 && !b.joint(k)) {
      count_angles = false;
    }
  }
  return end;
}

// The item's keyword after its visibility and qualifiers
// (`pub(crate) const unsafe extern "C" fn`).
TokenId item_keyword(const TokenBuf& b, TokenId k, TokenId end) {
  if (b.is_ident(k, "pub")) {
    ++k;
    if (b.is_open(k, Delim::Paren)) k = b.next(k);
  }
  while (k + 1 < end && (b.is_ident(k, "const") || b.is_ident(k, "async") || b.is_ident(k, "unsafe") ||
                         b.is_ident(k, "default") || b.is_ident(k, "extern"))) {
    bool qualifier = b[k + 1].kind == InKind::Ident || (b.is_ident(k, "extern") && b[k + 1].kind == InKind::Literal);
    if (!qualifier || b.is_ident(k + 1, "crate")) break;
    k = k + (b[k + 1].kind == InKind::Literal ? 2 : 1);
  }
  return k;
}

// Collects the derive items of the file in source order: at the top level,
// in `mod` blocks, and among the statements of function bodies (methods'
// too). An explicit stack: nesting is the user's.
std::vector<Item> find_items(const TokenBuf& b) {
  std::vector<Item> items;
  struct Scope {
    TokenId at, end;
    std::string prefix;
  };
  std::vector<Scope> stack{{TokenId(0), b.end(), ""}};
  while (!stack.empty()) {
    Scope& s = stack.back();
    if (s.at >= s.end) {
      stack.pop_back();
      continue;
    }
    TokenId i = s.at;
    // Inner attributes: `#![...]`.
    if (punct_at(b, i, '#') && punct_at(b, i + 1, '!') && b.is_open(i + 2, Delim::Bracket)) {
      s.at = b.next(i + 2);
      continue;
    }
    std::vector<TokenId> attrs;
    while (i < s.end && punct_at(b, i, '#') && b.is_open(i + 1, Delim::Bracket)) {
      attrs.push_back(i);
      i = b.next(i + 1);
    }
    TokenId body = i;
    TokenId k = item_keyword(b, body, s.end);
    bool is_data = b.is_ident(k, "struct") || b.is_ident(k, "enum") ||
                   (b.is_ident(k, "union") && k + 1 < s.end && b[k + 1].kind == InKind::Ident);
    bool is_fn = b.is_ident(k, "fn");
    bool has_body = b.is_ident(k, "impl") || b.is_ident(k, "trait");
    bool generic = is_data || is_fn || has_body || b.is_ident(k, "type");
    TokenId end = item_end(b, body, s.end, generic);
    if (end == body) end = b.next(body);
    if (end > s.end) end = s.end;
    s.at = end;
    std::string prefix = s.prefix;
    std::string name = k + 1 < end && b[k + 1].kind == InKind::Ident ? std::string(b[k + 1].text) : "";

    // Scopes that hold items: `mod m { ... }`, and the braces that end a
    // function, an `impl` or a `trait`.
    TokenId last = end > body ? end - 1 : body;
    TokenId open = b[last].kind == InKind::Close ? b[last].match : kNoToken;
    bool brace_body = open != kNoToken && open > k && b.is_open(open, Delim::Brace);
    if (b.is_ident(k, "mod") && !name.empty() && b.is_open(k + 2, Delim::Brace)) {
      stack.push_back(Scope{k + 3, b[k + 2].match, prefix + name + "::"});
      continue;
    }
    if ((is_fn || has_body) && brace_body) {
      stack.push_back(Scope{open + 1, last, is_fn && !name.empty() ? prefix + name + "::" : prefix});
      continue;
    }
    if (!is_data) continue;
    // The first derive list naming `Display`: it and every derive before it go.
    std::size_t last_removed = attrs.size();
    TokenId call = kNoToken;
    for (std::size_t a = 0; a < attrs.size() && call == kNoToken; ++a) {
      TokenId list = derive_list(b, attrs[a]);
      if (list == kNoToken) continue;
      call = names_display(b, list);
      if (call != kNoToken) last_removed = a;
    }
    if (call == kNoToken) continue;
    Item item;
    item.path = prefix + name;
    item.derive_name = call;
    for (std::size_t a = 0; a < attrs.size(); ++a) {
      if (a <= last_removed && derive_list(b, attrs[a]) != kNoToken) continue;
      for (TokenId t = attrs[a]; t < b.next(attrs[a] + 1); ++t) item.tokens.push_back(t);
    }
    for (TokenId t = body; t < end; ++t) item.tokens.push_back(t);
    items.push_back(std::move(item));
  }
  return items;
}

// ---- running the derive --------------------------------------------------------

// The tokens of one item as a buffer of its own, positions kept.
Lexed item_input(const Lexed& file, const Item& item) {
  Lexed in;
  in.buf.toks.reserve(item.tokens.size());
  for (TokenId t : item.tokens) {
    in.buf.toks.push_back(file.buf[t]);
    in.pos.push_back(file.pos[t.index()]);
    in.end.push_back(file.end[t.index()]);
  }
  link_groups(in.buf);
  return in;
}

std::string at_text(const LineCol& at) { return std::to_string(at.line) + ":" + std::to_string(at.col); }

bool read_all(std::FILE* f, std::string& out) {
  char buf[1 << 16];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  return !std::ferror(f);
}

// ---- the steps of a run ------------------------------------------------------------

// Reads the command line into `opt`. False when the run ends here, with its
// exit status in `status`: the help, or a usage error.
bool parse_options(int argc, char** argv, Options& opt, int& status) {
  bool have_file = false;
  for (int a = 1; a < argc; ++a) {
    std::string_view arg = argv[a];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      status = 0;
      return false;
    }
    if (arg == "--tokens") {
      opt.tokens = true;
    } else if (arg == "--lex") {
      opt.lex_only = true;
    } else if (arg == "--no-std") {
      opt.target = Target::NoStd;
    } else if (arg == "--item" || arg.substr(0, 7) == "--item=") {
      if (arg == "--item") {
        if (a + 1 >= argc) {
          std::fputs("quillmark-expand: `--item` needs a NAME\n", stderr);
          status = 2;
          return false;
        }
        opt.item = argv[++a];
      } else {
        opt.item = std::string(arg.substr(7));
      }
      opt.item_given = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "quillmark-expand: unknown option `%s`\n%s", argv[a], kUsage);
      status = 2;
      return false;
    } else if (have_file) {
      std::fprintf(stderr, "quillmark-expand: expected one FILE, found a second: `%s`\n", argv[a]);
      status = 2;
      return false;
    } else {
      opt.file = argv[a];
      have_file = true;
    }
  }
  return true;
}

// The name the messages give the input.
std::string input_name(const Options& opt) { return opt.file.empty() || opt.file == "-" ? "<stdin>" : opt.file; }

// Reads the whole input into `source`; false, after saying why, when it
// cannot.
bool read_source(const Options& opt, std::string& source) {
  if (input_name(opt) == "<stdin>") {
    if (read_all(stdin, source)) return true;
    std::fprintf(stderr, "quillmark-expand: cannot read standard input: %s\n", std::strerror(errno));
    return false;
  }
  std::FILE* f = std::fopen(opt.file.c_str(), "rb");
  if (!f) {
    std::fprintf(stderr, "quillmark-expand: cannot open `%s`: %s\n", opt.file.c_str(), std::strerror(errno));
    return false;
  }
  bool ok = read_all(f, source);
  int err = errno;
  std::fclose(f);
  if (!ok) std::fprintf(stderr, "quillmark-expand: cannot read `%s`: %s\n", opt.file.c_str(), std::strerror(err));
  return ok;
}

// Whether --item selects the item: by its path, or by its name alone.
bool selected(const Options& opt, const Item& item) {
  if (!opt.item_given || item.path == opt.item) return true;
  std::string_view path = item.path;
  std::size_t sep = path.rfind("::");
  return sep != std::string_view::npos && path.substr(sep + 2) == opt.item;
}

// Runs the derive over one item and prints what it gives, its compile errors
// and its panic reported as the compiler reports them. False when the item
// gave a compile error or a panic.
bool expand_item(const Options& opt, const std::string& name, const Lexed& file, const Item& item, bool& printed) {
  // Everything the core makes for this item, freed when it is printed: a
  // file of many items does not hold them all.
  ArenaScope scope;
  LineCol call_at = file.pos[item.derive_name.index()];
  Lexed in = item_input(file, item);
  Result<TokenStream> out = Error{};
  String panic_message;
  Outcome how = guarded([&] { out = derive_or_error(in.buf, opt.target); }, panic_message);
  if (how != Outcome::Done) {
    std::string why = how == Outcome::Panicked      ? std::string(panic_message)
                      : how == Outcome::OutOfMemory ? "internal error: out of memory"
                                                    : "internal error: an exception that is not the core's";
    // Where the compiler reports it: the derive's path in the derive list.
    std::fprintf(stderr, "%s:%s: error: proc-macro derive panicked: %s\n", name.c_str(), at_text(call_at).c_str(),
                 why.c_str());
    std::fprintf(stderr, "%s:%s: note: in the derive of `Display` for `%s`\n", name.c_str(),
                 at_text(call_at).c_str(), item.path.c_str());
    return false;
  }
  if (!out) {
    for (const Message& m : out.error().messages) {
      LineCol at = call_at;  // the call site is the derive's path
      in.where(m.start, at);
      std::fprintf(stderr, "%s:%s: error: %s\n", name.c_str(), at_text(at).c_str(), std::string(m.text).c_str());
    }
    // The exact tokens: what the compiler gets in place of the expansion.
    if (opt.tokens) print_block(item.path, dump(render_compile_error(out.error()), in.buf, &in), printed);
    return false;
  }
  print_block(item.path, opt.tokens ? dump(*out, in.buf, &in) : pretty(*out, in.buf), printed);
  return true;
}

int run(int argc, char** argv) {
  Options opt;
  int status = 0;
  if (!parse_options(argc, argv, opt, status)) return status;
  std::string name = input_name(opt);
  std::string source;
  if (!read_source(opt, source)) return 2;

  Lexed file = lex(source);
  if (!file.ok()) {
    std::fprintf(stderr, "%s:%s: error: %s\n", name.c_str(), at_text(file.error_pos).c_str(), file.error.c_str());
    return 2;
  }
  if (opt.lex_only) {
    TokenStream all;
    all.copy(file.buf, TokenId(0), file.buf.end());
    std::string text = dump(all, file.buf, &file);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }

  bool any_error = false, any_item = false, printed = false;
  for (const Item& item : find_items(file.buf)) {
    if (!selected(opt, item)) continue;
    any_item = true;
    if (!expand_item(opt, name, file, item, printed)) any_error = true;
  }
  if (opt.item_given && !any_item) {
    std::fprintf(stderr, "quillmark-expand: no item `%s` derives `Display` in %s\n", opt.item.c_str(),
                 name.c_str());
    return 2;
  }
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr, "quillmark-expand: cannot write the output: %s\n", std::strerror(errno));
    return 2;
  }
  return any_error ? 1 : 0;
}

}  // namespace
}  // namespace qm

int main(int argc, char** argv) {
#ifdef _WIN32
  // Bytes in and out unchanged: text mode would turn "\n" into "\r\n" on
  // output, drop the "\r" of "\r\n" on input and end standard input at a
  // Ctrl-Z byte.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  return qm::run(argc, argv);
}
