// Real item definitions from published crates, each with the facts a
// reference parser found in it: every item must parse, and our tree must
// give the same facts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/arena.h"
#include "parse/syntax.h"
#include "tests/support/compact_text.h"
#include "tests/support/json_lines.h"
#include "tools/lex/lexer.h"

namespace qm {
namespace {

// Rebuilds, from our own parse of each item, a Json tree shaped like the facts stored in its
// corpus row, then compares the two trees. The test takes the rows one by one: the source is
// lexed, the tokens are parsed into a `DeriveInput`, `facts_of` turns that into a tree with the
// help of the smaller builders, and `same` walks the expected tree beside it. Token ranges are
// turned into text through the item's buffer, so the facts are taken while the row's `ArenaScope`
// is open. Failures are gathered and reported together at the end, so one bad item does not hide
// the next.
Json jstr(std::string s) {
  Json j;
  j.kind = Json::String;
  j.text = std::move(s);
  return j;
}
// The count is held as decimal text, so 12 becomes "12".
Json jnum(std::size_t n) {
  Json j;
  j.kind = Json::Number;
  j.text = std::to_string(n);
  return j;
}
Json jbool(bool b) {
  Json j;
  j.kind = Json::Bool;
  j.b = b;
  return j;
}
Json jnull() { return Json(); }
Json jarr() {
  Json j;
  j.kind = Json::Array;
  return j;
}
Json jobj() {
  Json j;
  j.kind = Json::Object;
  return j;
}
// Appends without looking for the key, so each key must be put only once per object.
void put(Json& o, std::string key, Json v) { o.fields.emplace_back(std::move(key), std::move(v)); }

std::string text_of(const TokenStream& ts, const TokenBuf& b) { return compact(ts, b); }
std::string text_of(const TokenBuf& b, TokenId begin, TokenId end) { return compact(b, begin, end); }

// ---- our facts, in the oracle's shape ---------------------------------------------------

Json attr_paths(const Vec<Attribute>& attrs) {
  Json a = jarr();
  // Each attribute carries its own buffer, which is why this helper needs none from its caller.
  for (const Attribute& at : attrs) a.items.push_back(jstr(text_of(*at.buf, at.path_begin, at.path_end)));
  return a;
}

Json docs_of(const Vec<Attribute>& attrs) {
  Json a = jarr();
  for (const Attribute& at : attrs) {
    LitStr lit;
    // Only a `doc` attribute that yields a string counts; `#[doc(hidden)]` has no `= "..."` part
    // and adds nothing.
    if (at.has_path("doc") && at.name_value_str(lit)) a.items.push_back(jstr(lit.value));
  }
  return a;
}

// Adds its keys to the object the caller has begun. Every bound is counted and spelled out, but
// only trait bounds raise `traits`: `'a + Clone` gives bounds 2, trait_bounds 1 and two texts.
Json bound_facts(Json& o, const Punctuated<Bound>& bounds, const TokenBuf& b) {
  std::size_t traits = 0;
  Json texts = jarr();
  for (const Bound& bd : bounds.items) {
    if (bd.kind == BoundKind::Trait) ++traits;
    texts.items.push_back(jstr(text_of(bd.tokens, b)));
  }
  put(o, "bounds", jnum(bounds.items.size()));
  put(o, "trait_bounds", jnum(traits));
  put(o, "bound_texts", texts);
  return o;
}

// The number of lifetimes in `for<'a, 'b: 'c>`: its commas, plus one unless
// the list is empty or ends with a comma.
std::size_t binder_count(const TokenStream& ts) {
  if (ts.size() < 4) return 0;  // `for < >`
  std::size_t commas = 0;
  // Starts after `for <` and stops before the closing `>`. For `for<'a, 'b>` it finds one comma
  // and the result is 2; for `for<'a,>` the one comma is trailing, so the result is 1.
  for (std::size_t i = 2; i + 1 < ts.size(); ++i) commas += ts.toks[i].is_punct(',');
  return commas + (ts.toks[ts.size() - 2].is_punct(',') ? 0 : 1);
}

Json field_facts(const Fields& f, const TokenBuf& b, bool variant) {
  Json o = jobj();
  put(o, "shape", jstr(f.shape == Shape::Named ? "named" : f.shape == Shape::Positional ? "tuple" : "unit"));
  put(o, "field_count", jnum(f.fields.items.size()));
  Json names = jarr(), fields = jarr();
  for (const Field& fd : f.fields.items) {
    // Unnamed fields are left out of `field_names`, so a tuple of two has field_count 2 and an
    // empty name list, while its entries in `fields` carry a null name.
    if (fd.has_ident) names.items.push_back(jstr(std::string(fd.ident.text)));
    Json x = jobj();
    put(x, "name", fd.has_ident ? jstr(std::string(fd.ident.text)) : jnull());
    put(x, "vis", jstr(text_of(fd.vis, b)));
    put(x, "ty", jstr(text_of(fd.ty.tokens, b)));
    put(x, "attr_paths", attr_paths(fd.attrs));
    put(x, "docs", docs_of(fd.attrs));
    fields.items.push_back(x);
  }
  put(o, "field_names", names);
  put(o, "fields_trailing_comma", jbool(f.fields.trailing_punct()));
  put(o, "fields", fields);
  (void)variant;
  return o;
}

// The key names and nesting here must match the stored facts, because `same` looks up each
// expected key by name.
Json facts_of(const DeriveInput& d) {
  const TokenBuf& b = *d.buf;
  Json o = jobj();
  put(o, "kind", jstr(d.kind == DataKind::Struct ? "struct" : d.kind == DataKind::Enum ? "enum" : "union"));
  put(o, "name", jstr(std::string(d.ident.text)));
  put(o, "attr_count", jnum(d.attrs.size()));
  Json attrs = jarr();
  for (const Attribute& a : d.attrs) {
    Json x = jobj();
    put(x, "path", jstr(text_of(b, a.path_begin, a.path_end)));
    // The text of `#[doc = "x"]`'s arguments includes the `=`, which `same_literal` expects as the
    // first character.
    put(x, "args", jstr(text_of(b, a.args_begin, a.args_end)));
    attrs.items.push_back(x);
  }
  put(o, "attrs", attrs);
  put(o, "docs", docs_of(d.attrs));
  put(o, "vis", jstr(text_of(d.vis, b)));

  Json generics = jobj(), params = jarr();
  for (const GenericParam& p : d.generics.params.items) {
    Json x = jobj();
    put(x, "kind", jstr(p.kind == ParamKind::Lifetime ? "lifetime" : p.kind == ParamKind::Type ? "type" : "const"));
    put(x, "name", jstr(text_of(p.name, b)));
    std::size_t attr_count = 0;
    // A parameter's attributes are kept as plain tokens, so they are counted by their `#` marks:
    // `#[a] #[b] T` gives 2.
    for (const Token& t : p.attrs.toks) attr_count += t.is_punct('#');
    put(x, "attrs", jnum(attr_count));
    if (p.kind == ParamKind::Const) put(x, "ty", jstr(text_of(p.const_ty.tokens, b)));
    bound_facts(x, p.bounds, b);
    put(x, "has_default", jbool(p.has_default()));
    put(x, "default", p.has_default() ? jstr(text_of(p.default_tokens, b)) : jnull());
    params.items.push_back(x);
  }
  put(generics, "params", params);
  put(generics, "params_trailing_comma", jbool(d.generics.params.trailing_punct()));
  // A null pointer means the item has no where clause, which is recorded as null and not as an
  // object with an empty list.
  if (const WhereClause* w = d.generics.where()) {
    Json wj = jobj(), preds = jarr();
    for (const WherePredicate& p : w->predicates.items) {
      Json x = jobj();
      put(x, "kind", jstr(p.kind == PredicateKind::Lifetime ? "lifetime" : "type"));
      put(x, "bounded", jstr(text_of(p.bounded.tokens, b)));
      // Null means there is no `for<...>` at all; an empty `for<>` still has tokens and gives 0.
      put(x, "for_lifetimes", p.for_lifetimes.empty() ? jnull() : jnum(binder_count(p.for_lifetimes)));
      bound_facts(x, p.bounds, b);
      preds.items.push_back(x);
    }
    put(wj, "predicates", preds);
    put(wj, "trailing_comma", jbool(w->predicates.trailing_punct()));
    put(generics, "where", wj);
  } else {
    put(generics, "where", jnull());
  }
  put(o, "generics", generics);

  if (d.kind == DataKind::Enum) {
    put(o, "variant_count", jnum(d.variants.items.size()));
    put(o, "variants_trailing_comma", jbool(d.variants.trailing_punct()));
    Json vs = jarr();
    for (const Variant& v : d.variants.items) {
      Json x = jobj();
      put(x, "name", jstr(std::string(v.ident.text)));
      put(x, "attr_paths", attr_paths(v.attrs));
      put(x, "docs", docs_of(v.attrs));
      // `kNoToken` as the start marks a variant without `= expr`; the range must not be turned
      // into text in that case.
      bool disc = v.discriminant_begin != kNoToken;
      put(x, "discriminant", jbool(disc));
      put(x, "discriminant_expr", disc ? jstr(text_of(b, v.discriminant_begin, v.discriminant_end)) : jnull());
      // Copies the field facts into the variant's own object, so `shape` and `fields` sit beside
      // `name`. The temporary object lives through the loop because the range is directly its data
      // member; a range reached through a call returning a reference would not extend it.
      for (auto& f : field_facts(v.fields, b, true).fields) x.fields.push_back(f);
      vs.items.push_back(x);
    }
    put(o, "variants", vs);
  } else {
    // Structs and unions both come here and carry their field facts at the top level of the item.
    for (auto& f : field_facts(d.fields, b, false).fields) o.fields.push_back(f);
  }
  return o;
}

// The compiler reads source files with their line breaks made `\n`; the
// reference parser read them as they are.
std::string without_crlf(std::string s) {
  std::string out;
  // Drops a `\r` only when a `\n` follows at once; a lone `\r` is kept, so "a\r\nb\rc" becomes
  // "a\nb\rc".
  for (std::size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
  return out;
}

// Two string literal texts with the same value (doc comments reach us with
// their own escaping).
bool same_literal(const std::string& a, const std::string& b) {
  if (a.size() < 2 || b.size() < 2 || a[0] != '=' || b[0] != '=') return false;
  qm::String va, vb;
  // Only the first argument loses its `\r\n` breaks, so the expected text must be passed first. If
  // either side is not a string literal the answer is false.
  return string_literal_value(a.substr(1), va) && string_literal_value(b.substr(1), vb) && without_crlf(va) == vb;
}

// Compares the oracle's facts with ours, key by key; records the first
// difference under `where`.
bool same(const Json& want, const Json& got, const std::string& where, std::string& diff) {
  if (want.kind != got.kind) {
    diff = where + ": expected " + want.str() + ", got " + got.str();
    return false;
  }
  switch (want.kind) {
    case Json::Object:
      // Walks the expected keys only: a key missing from ours is a difference, but an extra key in
      // ours goes unnoticed.
      for (const auto& f : want.fields) {
        const Json* g = got.get(f.first);
        if (!g) {
          diff = where + "." + f.first + ": missing";
          return false;
        }
        if (!same(f.second, *g, where + "." + f.first, diff)) return false;
      }
      return true;
    case Json::Array:
      // The lengths must agree before the loop, which indexes both arrays with the same `i`.
      if (want.items.size() != got.items.size()) {
        diff = where + ": expected " + want.str() + ", got " + got.str();
        return false;
      }
      for (std::size_t i = 0; i < want.items.size(); ++i)
        if (!same(want.items[i], got.items[i], where + "[" + std::to_string(i) + "]", diff)) return false;
      return true;
    case Json::String:
      // Attribute arguments get a looser comparison by literal value, chosen by the path's last
      // five characters, as in `.attrs[0].args`. Renaming that key in `facts_of` would turn it
      // off.
      if (want.text == got.text || without_crlf(want.text) == got.text ||
          (where.size() > 5 && where.substr(where.size() - 5) == ".args" &&
           same_literal(want.text, got.text)))
        return true;
      diff = where + ": expected " + want.str() + ", got " + got.str();
      return false;
    default:
      if (want.str() == got.str()) return true;
      diff = where + ": expected " + want.str() + ", got " + got.str();
      return false;
  }
}

TEST(Corpus, EveryItemParsesWithTheOraclesFacts) {
  // The environment variable QM_CORPUS names another corpus of the same form.
  const char* env = std::getenv("QM_CORPUS");
  std::string path = env && *env ? env : QM_CORPUS;
  std::size_t items = 0, bad = 0;
  std::vector<std::string> report;
  auto note = [&](const std::string& s) {
    // Every failure is counted but only the first 40 are kept: 100 bad items give `bad` 100 and 40
    // report lines.
    ++bad;
    if (report.size() < 40) report.push_back(s);
  };
  // Returning from this callback ends the work on one row only. `row` is null when the line could
  // not be read as JSON.
  bool opened = for_each_json_line(path, [&](std::size_t line, const Json* row) {
    ArenaScope scope;  // the item's tokens and tree, freed after it
    ++items;
    if (!row || row->kind != Json::Object) {
      note("line " + std::to_string(line) + ": unreadable JSON");
      return;
    }
    const Json* id = row->get("id");
    const Json* src = row->get("src");
    const Json* oracle = row->get("oracle");
    std::string tag = "id " + (id ? id->str() : "?");
    if (!src || !oracle) {
      note(tag + ": no src or oracle");
      return;
    }
    Lexed lx = lex(src->text);
    if (!lx.ok()) {
      note(tag + ": lex error " + lx.error);
      return;
    }
    Result<DeriveInput> d = parse_derive_input(lx.buf);
    if (!d) {
      const Message& m = d.error().messages.front();
      LineCol at;
      // A start span that maps to no source position is printed as "?".
      std::string pos = lx.where(m.start, at) ? std::to_string(at.line) + ":" + std::to_string(at.col) : "?";
      note(tag + ": parse error at " + pos + ": " + m.text);
      return;
    }
    std::string diff;
    // The order of arguments matters, since missing keys and line breaks are judged from the
    // expected side.
    if (!same(*oracle, facts_of(*d), "", diff)) note(tag + ": " + diff);
  });
  // A corpus that cannot be opened skips the test, and the checks below do not run.
  if (!opened) GTEST_SKIP() << "no corpus at " << path;
  std::string summary;
  for (const std::string& r : report) summary += "  " + r + "\n";
  EXPECT_EQ(bad, 0u) << bad << " of " << items << " items differ; the first ones:\n" << summary;
  // Without this, a corpus with no rows would pass, as `bad` would be 0.
  EXPECT_GT(items, 0u);
}

}  // namespace
}  // namespace qm
