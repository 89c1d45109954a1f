/*
 * Checks the item parser by comparing renderings of its tree with wanted strings. Most tests build
 * a ParsedItem from source text and pass it to outline(), which draws the whole item on one line;
 * others look at what the outline leaves out, such as token positions, attribute forms, literal
 * values and the generics split for an implementation. A failed parse leaves an error in place of
 * the tree, so p.input has to be tested before it is read. The last tests feed very deep and
 * randomly damaged items, where the point is that the parser returns at all.
 */
#include <gtest/gtest.h>

#include <string>

#include "parse/syntax.h"
#include "tests/support/source.h"
#include "tools/print/printer.h"

namespace qm {
namespace {

// ---- a one-line outline of a tree ----------------------------------------------------
// `kind Name vis=... <params> where preds body`, types marked `*` when they are
// lone identifiers, bounds other than traits and lifetimes marked `~`.

std::string outline_bounds(const ParsedItem& p, const Punctuated<Bound>& bs) {
  // seps has as many entries as items when the list ends in a separator, and one fewer otherwise.
  // The space after ` +` is added only when another bound follows, so `A + B` and a trailing `A +`
  // stay distinct in the outline.
  std::string s;
  for (std::size_t i = 0; i < bs.items.size(); ++i) {
    // The `~` marker comes from the bound's kind, as in `~use<'a,T>`. A `~const Tr` in an outline
    // is different: there the tilde is one of the bound's own tokens.
    s += (bs.items[i].kind == BoundKind::Other ? "~" : "") + p.text(bs.items[i].tokens);
    if (i < bs.seps.size()) s += " +" + std::string(i + 1 < bs.items.size() ? " " : "");
  }
  return s;
}

// The star shows lone_ident, which the text alone cannot: `T` written directly gives `T*`, but a
// `T` that arrived in an invisible group prints as plain `T`.
std::string outline_type(const ParsedItem& p, const Type& t) { return p.text(t.tokens) + (t.lone_ident ? "*" : ""); }

std::string outline_fields(const ParsedItem& p, const Fields& f) {
  // An empty result stands for the unit shape alone, since the other shapes print at least their
  // delimiters. outline() relies on this to tell `struct S;` from `struct S {}`.
  if (f.shape == Shape::Unit) return "";
  std::string s = f.shape == Shape::Named ? "{" : "(";
  for (std::size_t i = 0; i < f.fields.items.size(); ++i) {
    const Field& fd = f.fields.items[i];
    if (i) s += ", ";
    // Attributes of fields are shown as a count, not as text: `#[a] #[b] pub x: T` becomes `#2 pub
    // x: T*`. The same goes for variants, while attributes of generic parameters are printed in
    // full.
    if (!fd.attrs.empty()) s += "#" + std::to_string(fd.attrs.size()) + " ";
    if (!fd.vis.empty()) s += p.text(fd.vis) + " ";
    if (fd.has_ident) s += std::string(fd.ident.text) + ": ";
    s += outline_type(p, fd.ty);
  }
  if (f.fields.trailing_punct()) s += ",";
  return s + (f.shape == Shape::Named ? "}" : ")");
}

// Needs a successful parse, because p.input is dereferenced without a check. Attributes of the
// item itself, field defaults and an `unsafe` on a field do not appear, so an outline that matches
// says nothing about them.
std::string outline(const ParsedItem& p) {
  const DeriveInput& d = *p.input;
  std::string s = d.kind == DataKind::Struct ? "struct " : d.kind == DataKind::Enum ? "enum " : "union ";
  s += d.ident.text;
  if (!d.vis.empty()) s += " vis=" + p.text(d.vis);
  const Generics& g = d.generics;
  // The brackets have a flag of their own because `struct S<>;` and `struct S;` both have an empty
  // parameter list.
  if (g.has_brackets) {
    s += " <";
    for (std::size_t i = 0; i < g.params.items.size(); ++i) {
      const GenericParam& gp = g.params.items[i];
      if (i) s += ", ";
      if (!gp.attrs.empty()) s += p.text(gp.attrs) + " ";
      if (gp.kind == ParamKind::Const) s += "const " + p.text(gp.name) + ": " + outline_type(p, gp.const_ty);
      else s += p.text(gp.name);
      // has_colon is kept apart from the bounds so that `U:` without bounds is still seen as
      // written. The space is left out then, giving `U:` and not `U: `.
      if (gp.has_colon) s += ":" + std::string(gp.bounds.empty() ? "" : " ") + outline_bounds(p, gp.bounds);
      if (gp.has_default()) s += " = " + p.text(gp.default_tokens);
    }
    if (g.params.trailing_punct()) s += ",";
    s += ">";
  }
  // As with the brackets, `where` may stand without predicates: `struct S<T> where {}` gives
  // `where {}`. The clause is printed before the fields even for a tuple struct, whose source has
  // it after them.
  if (g.has_where) {
    s += " where";
    for (std::size_t i = 0; i < g.where_clause.predicates.items.size(); ++i) {
      const WherePredicate& w = g.where_clause.predicates.items[i];
      s += i ? ", " : " ";
      // The `for<...>` prefix is read only for type predicates. A lifetime predicate such as `'a:
      // 'b` goes through the same line below, with the lifetime as its bounded part.
      if (w.kind == PredicateKind::Type && !w.for_lifetimes.empty()) s += p.text(w.for_lifetimes) + " ";
      s += outline_type(p, w.bounded) + ":" + (w.bounds.empty() ? "" : " ") + outline_bounds(p, w.bounds);
    }
    if (g.where_clause.predicates.trailing_punct()) s += ",";
  }
  if (d.kind == DataKind::Enum) {
    s += " {";
    for (std::size_t i = 0; i < d.variants.items.size(); ++i) {
      const Variant& v = d.variants.items[i];
      s += i ? ", " : "";
      if (!v.attrs.empty()) s += "#" + std::to_string(v.attrs.size()) + " ";
      s += std::string(v.ident.text) + outline_fields(p, v.fields);
      // kNoToken marks a variant without a discriminant. The tree holds the expression as a range
      // of the input, not as a parsed expression, so the tokens are copied out to print them; the
      // `=` lies before the range.
      if (v.discriminant_begin != kNoToken) {
        TokenStream e;
        e.copy(p.lexed.buf, v.discriminant_begin, v.discriminant_end);
        s += " = " + p.text(e);
      }
    }
    if (d.variants.trailing_punct()) s += ",";
    s += "}";
  } else {
    std::string f = outline_fields(p, d.fields);
    s += f.empty() ? ";" : " " + f;
  }
  return s;
}

// Also used by the Errors test, where want is a message with its position and not an outline.
struct Row {
  const char* src;
  const char* want;
};

void check_outlines(std::initializer_list<Row> rows) {
  for (const Row& r : rows) {
    ParsedItem p(r.src);
    // A source that fails to parse is recorded as a failure and skipped: outline() could not read
    // its tree, and the remaining rows should still run.
    if (!p.input) {
      ADD_FAILURE() << r.src << "\n  error: " << p.error();
      continue;
    }
    EXPECT_EQ(outline(p), r.want) << "source: " << r.src;
  }
}

// ---- the item, fields and variants ------------------------------------------------------

TEST(Parse, ItemsAndData) {
  // The hard part of these rows is finding the comma that ends an expression without parsing the
  // expression. In `A = x as T<A, B>` and `f::<u8, 3>()` the comma lies in generic arguments and
  // belongs to the value, but in `B = a < b, C = a<<b` the `<` is an operator and the comma ends
  // the variant. The bars of a closure hide commas too, as in `|a, b| a`, while `a || b` and `a |
  // b` do not.
  check_outlines({
      {"struct S;", "struct S;"},
      {"pub struct S {}", "struct S vis=pub {}"},
      {"pub(crate) struct S(pub(self) u8, pub(super) (), pub(in a::b) T);",
       "struct S vis=pub(crate) (pub(self) u8*, pub(super) (), pub(in a::b) T*)"},
      {"crate struct S(crate::A);", "struct S vis=crate (crate::A)"},
      // `pub (A, B)` is `pub` and a tuple type, not a restricted visibility
      {"struct S(pub (crate::A, B));", "struct S (pub (crate::A,B))"},
      {"struct r#S { r#type: u8, _x: (), }", "struct r#S {r#type: u8*, _x: (),}"},
      {"struct S { #[a] #[b] pub x: T, #[c] y: T }", "struct S {#2 pub x: T*, #1 y: T*}"},
      {"struct S { a: u8 = 1 + f::<u8, 2>(), b: Vec<u8> = Vec::new() }", "struct S {a: u8*, b: Vec<u8>}"},
      {"struct S { pub unsafe a: u8, r#unsafe: u8 }", "struct S {pub a: u8*, r#unsafe: u8*}"},
      {"union U { a: u8, b: [u8; 4] }", "union U {a: u8*, b: [u8;4]}"},
      {"enum E {}", "enum E {}"},
      {"enum E { A, B(), C {}, D(u8, T,), E { x: u8 }, }", "enum E {A, B(), C{}, D(u8*, T*,), E{x: u8*},}"},
      {"enum E { #[a] A = 1, B = -1 << 2, C = f::<u8, 3>(), D = <T as Tr<A, B>>::X, E }",
       "enum E {#1 A = 1, B = -1<<2, C = f::<u8,3>(), D = <T as Tr<A,B>>::X, E}"},
      {"enum E { A = x as T<A, B>, B = (|a, b| a)(1, 2), C = { 1, 2 }, D = a || b, E = a | b }",
       "enum E {A = x as T<A,B>, B = (|a,b|a)(1,2), C = {1,2}, D = a||b, E = a|b}"},
      {"enum E { A = if a < b { 1 } else { 2 }, B = a < b, C = a<<b }",
       "enum E {A = if a<b{1}else{2}, B = a<b, C = a<<b}"},
  });
}

// ---- generics, bounds and where clauses ------------------------------------------------------

TEST(Parse, GenericsAndBounds) {
  // Parameters carry no star because they are names, not types; a star in this table belongs to
  // the type of a const parameter or to the left side of a predicate. Empty bounds, a trailing `+`
  // and a trailing comma are accepted and kept, down to `B,;`.
  check_outlines({
      {"struct S<>;", "struct S <>;"},
      {"struct S<'a, 'b: 'a + 'static, T,>;", "struct S <'a, 'b: 'a + 'static, T,>;"},
      {"struct S<T: ?Sized + Clone + 'a, U:, V: A +, W = Vec<u8>>;",
       "struct S <T: ?Sized + Clone + 'a, U:, V: A +, W = Vec<u8>>;"},
      {"struct S<#[cfg(x)] T, #[a] 'a, #[b] const N: usize>;",
       "struct S <#[cfg(x)] T, #[a] 'a, #[b] const N: usize*>;"},
      {"struct S<const N: usize = 3, const M: i8 = -1, const B: bool = true, const C: u8 = { 1 + 2 }, const D: u8 = N>;",
       "struct S <const N: usize* = 3, const M: i8* = -1, const B: bool* = true, const C: u8* = {1+2}, const D: u8* = N>;"},
      {"struct S<T: for<'a> Fn(&'a u8) -> bool + (Send) + ~const Tr + const Tr + async Fn() + ?for<'a> X<'a>>;",
       "struct S <T: for<'a>Fn(&'a u8)->bool + (Send) + ~const Tr + const Tr + async Fn() + ?for<'a>X<'a>>;"},
      {"struct S<T: Iterator<Item = u8> + Tr<Assoc: Copy + 'a, N = 3, G<'a> = &'a T, -1, { N }, true>>;",
       "struct S <T: Iterator<Item=u8> + Tr<Assoc:Copy+'a,N=3,G<'a>=&'a T,-1,{N},true>>;"},
      {"struct S<T: use<'a, T> + Tr>;", "struct S <T: ~use<'a,T> + Tr>;"},
      {"struct S<T> where T: Copy, for<'a> &'a T: Tr, 'a: 'b + 'c, Vec<T>: , T::Item: A +, <T as Tr>::X: B,;",
       "struct S <T> where T*: Copy, for<'a> &'a T: Tr, 'a: 'b + 'c, Vec<T>:, T::Item: A +, <T as Tr>::X: B,;"},
      {"struct S<T>(T) where T: Fn(u8) -> u8;", "struct S <T> where T*: Fn(u8)->u8 (T*)"},
      {"struct S<T> where {}", "struct S <T> where {}"},
      {"enum E<T> where T: Copy { A(T) }", "enum E <T> where T*: Copy {A(T*)}"},
  });
}

// ---- types: where each one ends, and which are lone identifiers ---------------------------------

TEST(Parse, Types) {
  // Closing angle brackets arrive as single tokens, so `>>` ends two levels in `Vec<Vec<u8>>`. The
  // `>` of an arrow must not be counted as one: `Box<dyn Fn() -> u8 + Send>` ends at its last
  // character. A lone identifier may be raw or `Self`, but not a path, `_`, or a name in
  // parentheses.
  check_outlines({
      {"struct S(T, r#T, Self, T::Item, ::T, Vec<T>, &T, (T), [T], _, !);",
       "struct S (T*, r#T*, Self*, T::Item, ::T, Vec<T>, &T, (T), [T], _, !)"},
      {"struct S(Vec<Vec<u8>>, HashMap<K, V>, A<B<C<D>>>, Foo<{ N + 1 }, 3, 'a>, ::a::b::<C>::d);",
       "struct S (Vec<Vec<u8>>, HashMap<K,V>, A<B<C<D>>>, Foo<{N+1},3,'a>, ::a::b::<C>::d)"},
      {"struct S(&'a mut T, *const T, *mut [u8], &&T, [u8; N * 2], [[u8; { 3 }]; 2], (u8,), ());",
       "struct S (&'a mut T, *const T, *mut[u8], &&T, [u8;N*2], [[u8;{3}];2], (u8,), ())"},
      {"struct S(for<'a> unsafe extern \"C\" fn(x: u8, ...) -> T, fn(), extern fn() -> !, unsafe fn(u8));",
       "struct S (for<'a>unsafe extern\"C\"fn(x:u8,...)->T, fn(), extern fn()->!, unsafe fn(u8))"},
      {"struct S(Box<dyn A + Send + 'a>, impl Tr, Box<Tr + Send>, &'a (dyn A + B), dyn for<'a> Fn(&'a u8));",
       "struct S (Box<dyn A+Send+'a>, impl Tr, Box<Tr+Send>, &'a(dyn A+B), dyn for<'a>Fn(&'a u8))"},
      {"struct S(<T as Tr>::X, <T>::X<u8>, m!(a, b), a::m![x], m! {});",
       "struct S (<T as Tr>::X, <T>::X<u8>, m!(a,b), a::m![x], m!{})"},
      {"struct S(Fn(A, B) -> C, FnMut() + Send, Box<dyn Fn() -> u8 + Send>);",
       "struct S (Fn(A,B)->C, FnMut()+Send, Box<dyn Fn()->u8+Send>)"},
      {"struct S { a: T<X> }", "struct S {a: T<X>}"},
  });
}

// `async`, `await`, `dyn` and `try` are names in a 2015 crate. `dyn` is a
// trait object there when a bound follows that cannot go on as a path, and
// the bounds that later editions write after it stay trait objects.
TEST(Parse, WordsOf2018AreNamesIn2015) {
  // An outline does not say whether `dyn` was read as a name or as a trait object. It shows where
  // the type ended and whether it was a lone identifier, so `dyn*` is the bare name and `dyn Tr`
  // proves that the bound was taken into the type.
  check_outlines({
      {"struct dyn;", "struct dyn;"},
      {"struct async<'dyn, dyn: ?Sized, await, const try: usize> { async: u8, await: &'dyn dyn, dyn: await }",
       "struct async <'dyn, dyn: ?Sized, await, const try: usize*> {async: u8*, await: &'dyn dyn, dyn: await*}"},
      {"enum try { async, await(u8), dyn { try: u8 } }", "enum try {async, await(u8*), dyn{try: u8*}}"},
      {"struct S<try>(try::X, dyn::x, ::await::x, a::async::b<try>, self::dyn::X) where try: async + await::Tr;",
       "struct S <try> where try*: async + await::Tr (try::X, dyn::x, ::await::x, a::async::b<try>, self::dyn::X)"},
      // `dyn` as a path or a macro
      {"struct S(dyn, dyn<T>, dyn <<T as Tr>::X>, dyn ::a::Tr, <dyn as Tr>::X, (dyn), dyn + Send, dyn!(), dyn! {});",
       "struct S (dyn*, dyn<T>, dyn<<T as Tr>::X>, dyn::a::Tr, <dyn as Tr>::X, (dyn), dyn+Send, dyn!(), dyn!{})"},
      // `dyn` and a bound
      {"struct S(dyn Tr, Box<dyn Fn()>, dyn 'a + Tr, dyn (Tr), dyn ?Sized, dyn for<'a> Fn(&'a u8), dyn self::Tr);",
       "struct S (dyn Tr, Box<dyn Fn()>, dyn'a+Tr, dyn(Tr), dyn?Sized, dyn for<'a>Fn(&'a u8), dyn self::Tr)"},
      {"struct S(dyn ~const Tr, dyn !Tr, dyn const Tr, dyn use<'a>, dyn async Fn());",
       "struct S (dyn~const Tr, dyn!Tr, dyn const Tr, dyn use<'a>, dyn async Fn())"},
      // a trait named `dyn`: after a modifier or in parentheses, never first in a bound
      {"struct S<T: ?dyn, U: (dyn) + for<'a> dyn>;", "struct S <T: ?dyn, U: (dyn) + for<'a>dyn>;"},
  });
}

// Fragments that macro_rules substitutes arrive in invisible groups: seen
// through, except that a type in one is not a lone identifier.
TEST(Parse, InvisibleGroups) {
  // `$(...)` in a source stands for an invisible group. Empty groups are passed over, and a type
  // may go on after its group closes: `$(Vec)<u8>` is one type. One group may hold several parts
  // of the tree, as `$(#[x] C)` gives both an attribute and a variant name.
  check_outlines({
      {"$(pub) struct S { $() a: $(T), $(pub(crate)) b: $(Vec<u8>), c: $(T)::Item, d: $(Vec)<u8> }",
       "struct S vis=pub {a: T, pub(crate) b: Vec<u8>, c: T::Item, d: Vec<u8>}"},
      {"struct $(S)<$(T): $(Clone) + Copy> where $(T): Copy, T: $(Tr<u8>);",
       "struct S <T: Clone + Copy> where T: Copy, T*: Tr<u8>;"},
      {"enum E { $(A) = $(1 + 2), B = $(f::<u8, 3>()), $(#[x] C) }", "enum E {A = 1+2, B = f::<u8,3>(), #1 C}"},
      {"$(#[doc = \"x\"]) struct S;", "struct S;"},
      {"$() struct S($() u8, $() $(T));", "struct S (u8*, T)"},
      {"struct S<$('a), T: $('a)>(&$('a) T) where $('a): $('a);", "struct S <'a, T: 'a> where 'a: 'a (&'a T)"},
  });
}

// ---- first and last tokens ------------------------------------------------------------------------

TEST(Parse, FirstAndLastTokens) {
  // A type local to the test; the positions are "LINE:COL" of the item's first and last token.
  struct Case {
    const char* src;
    const char* first;
    const char* last;
  };
  // A group counts as one unit named by its opening delimiter. That is why `pub struct S {}` has
  // its last token at 1:14, the `{`, and not at the `}` in column 15. Attributes belong to the
  // item, so the first token is their `#`, or the doc comment itself.
  for (const Case& c : std::initializer_list<Case>{
           {"#[a] pub struct S;", "1:1", "1:18"},
           {"pub struct S {}", "1:1", "1:14"},
           {"struct S<T>(T) where T: X;", "1:1", "1:26"},
           {"enum E { A }", "1:1", "1:8"},
           {"/// doc\nunion U { a: u8 }", "1:1", "2:9"},
       }) {
    ParsedItem p(c.src);
    ASSERT_TRUE(p.input) << c.src << ": " << p.error();
    EXPECT_EQ(p.at_token(p.input->first), c.first) << c.src;
    EXPECT_EQ(p.at_token(p.input->last), c.last) << c.src;
  }
  // The same rule holds for variants: `C` ends at 1:44, the opening parenthesis of `f(2)`, since
  // the discriminant is part of the variant. The comma after a variant is not.
  ParsedItem p("enum E { #[a] A, B(u8), C { x: u8 } = 1 + f(2), D = 3 }");
  ASSERT_TRUE(p.input) << p.error();
  std::vector<std::string> got;
  for (const Variant& v : p.input->variants.items) got.push_back(p.at_token(v.first) + "-" + p.at_token(v.last));
  EXPECT_EQ(got, (std::vector<std::string>{"1:10-1:15", "1:18-1:19", "1:25-1:44", "1:49-1:53"}));
}

// ---- the splits for an implementation ------------------------------------------------------------

TEST(Parse, SplitsKeepTheInputTokens) {
  ParsedItem p("struct S<'a, T: Clone + 'a = u8, const N: usize = 3> where T: Copy;");
  ASSERT_TRUE(p.input) << p.error();
  const Generics& g = p.input->generics;
  // From one parameter list come two forms. impl_generics keeps bounds and the `const N: usize`
  // declaration but drops defaults, which an `impl` header may not have; type_generics keeps just
  // the names, as they are written after the type.
  TokenStream impl = impl_generics(g), args = type_generics(g), where;
  // where() returns a pointer that can be null, so it is checked before the print below
  // dereferences it.
  ASSERT_NE(g.where(), nullptr);
  print(*g.where(), where);
  EXPECT_EQ(show(impl, p.lexed.buf), norm("<'a, T: Clone + 'a, const N: usize>"));
  EXPECT_EQ(show(args, p.lexed.buf), norm("<'a, T, N>"));
  EXPECT_EQ(show(where, p.lexed.buf), norm("where T: Copy"));
  // Every token is the input's own, so spans and spacing survive.
  for (const TokenStream* ts : {&impl, &args, &where})
    for (const Token& t : ts->toks) EXPECT_EQ(t.kind, Kind::Copy) << show(*ts, p.lexed.buf);
  // The dump also shows spacing and source positions, so a token remade with the same text but
  // another span would fail here even though the comparison above passes.
  EXPECT_EQ(dump(where, p.lexed.buf, &p.lexed),
            "ident where @1:54\nident T @1:60\npunct : alone @1:61\nident Copy @1:63\n");
  // The tokens of `<'a, T, N>` are counted with the lifetime as two, its quote and its name, which
  // puts `T` at index 4 and the comma after it at 5.
  EXPECT_EQ(p.at(args.toks[4].span), "1:14");  // `T` of the declaration
  EXPECT_EQ(p.at(args.toks[5].span), "1:32");  // the input's comma after the default
}

TEST(Parse, SplitsOfOtherParameterLists) {
  struct Case {
    const char* src;
    const char* impl;
    const char* args;
    const char* where;
  };
  // Attributes such as `#[cfg(x)]` stay on the parameter in the impl form and are left out of the
  // arguments. A colon without bounds is dropped, so `U:` becomes `U`, whereas a trailing comma in
  // the source survives in both lists. An empty `<>` or an empty `where` yields no tokens at all.
  for (const Case& c : std::initializer_list<Case>{
           {"struct S;", "", "", ""},
           {"struct S<>;", "", "", ""},
           {"struct S<T> where;", "<T>", "<T>", ""},
           {"struct S<T,>(T) where T: A + , ;", "<T,>", "<T,>", "where T:A+,"},
           {"struct S<'a: 'b, #[cfg(x)] T: ?Sized = u8, U:>;", "<'a:'b,#[cfg(x)]T:?Sized,U>", "<'a,T,U>", ""},
           {"struct S<T> where 'a: 'b, for<'c> T: Fn(&'c u8) {}", "<T>", "<T>", "where'a:'b,for<'c>T:Fn(&'c u8)"},
       }) {
    ParsedItem p(c.src);
    ASSERT_TRUE(p.input) << c.src << ": " << p.error();
    TokenStream where;
    // A null clause leaves the stream empty, which is what the rows without predicates want.
    if (const WhereClause* w = p.input->generics.where()) print(*w, where);
    EXPECT_EQ(p.text(impl_generics(p.input->generics)), c.impl) << c.src;
    EXPECT_EQ(p.text(type_generics(p.input->generics)), c.args) << c.src;
    EXPECT_EQ(p.text(where), c.where) << c.src;
  }
}

// ---- attributes -------------------------------------------------------------------------------------

TEST(Parse, AttributePathsAndForms) {
  // has_path("doc") matches the one plain segment: `::doc`, `a::doc` and `r#doc` do not count. An
  // attribute is a list only if nothing follows its group, so `#[a[x] y]` is of the last form,
  // like `#[a b]`.
  ParsedItem p("#[doc] #[::doc] #[a::doc] #[r#doc] #[a(x)] #[a[x] y] #[a = 1 + 2] #[a b] #[crate::x::self] struct S;");
  ASSERT_TRUE(p.input) << p.error();
  std::vector<std::string> got;
  for (const Attribute& a : p.input->attrs) {
    // Indexed by the numeric value of AttrForm, so the strings must stay in the order of that
    // enum.
    const char* form[] = {"path", "list", "name-value", "other"};
    got.push_back(std::string(a.has_path("doc") ? "doc " : "") + form[static_cast<int>(a.form)]);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"doc path", "path", "path", "path", "list", "other", "name-value",
                                            "other", "path"}));
}

// A meta fragment (`#[$m]`) arrives in an invisible group inside the
// brackets: the ranges of the attribute stay inside that group.
TEST(Parse, AttributeRangesStayInTheirGroup) {
  ParsedItem p("#[$(a = 1 + 2)] #[$(b(x))] enum E { A = $(3) }");
  ASSERT_TRUE(p.input) << p.error();
  const Attribute& a = p.input->attrs[0];
  ASSERT_EQ(a.form, AttrForm::NameValue);
  // For the name-value form the argument range begins at the `=` and the value range just after
  // it: `= 1 + 2` against `1 + 2`. Neither takes in the invisible delimiters around the fragment,
  // which would leave a copied range with one end of a group.
  TokenStream value, args, disc;
  value.copy(p.lexed.buf, a.value_begin, a.value_end);
  args.copy(p.lexed.buf, a.args_begin, a.args_end);
  EXPECT_EQ(show(value, p.lexed.buf), "1 + 2");
  EXPECT_EQ(show(args, p.lexed.buf), "= 1 + 2");
  EXPECT_EQ(p.input->attrs[1].form, AttrForm::List);
  const Variant& v = p.input->variants.items[0];
  disc.copy(p.lexed.buf, v.discriminant_begin, v.discriminant_end);
  EXPECT_EQ(show(disc, p.lexed.buf), "« 3 »");  // the whole fragment
}

// A value is found for one string literal, plain or raw, also when it sits in an invisible group
// or came from a doc comment. A macro call, a number, a byte string, two literals in a row, or
// another attribute form gives false, which is an answer here and not a parse error.
TEST(Parse, NameValueString) {
  struct Case {
    const char* src;
    const char* value;  // null: no string value
  };
  for (const Case& c : std::initializer_list<Case>{
           {"#[doc = \"a\\tb\"] struct S;", "a\tb"},
           {"#[doc = r#\"a\"b\"#] struct S;", "a\"b"},
           {"/// line\nstruct S;", " line"},
           {"#[doc = $(\"a\")] struct S;", "a"},
           {"#[$(doc = \"a\")] struct S;", "a"},
           {"#[doc = concat!(\"a\")] struct S;", nullptr},
           {"#[doc = 1] struct S;", nullptr},
           {"#[doc = b\"a\"] struct S;", nullptr},
           {"#[doc = \"a\" \"b\"] struct S;", nullptr},
           {"#[doc(\"a\")] struct S;", nullptr},
           {"#[doc] struct S;", nullptr},
       }) {
    ParsedItem p(c.src);
    ASSERT_TRUE(p.input) << c.src << ": " << p.error();
    LitStr lit;
    bool ok = p.input->attrs[0].name_value_str(lit);
    EXPECT_EQ(ok, c.value != nullptr) << c.src;
    if (ok && c.value) {
      EXPECT_EQ(lit.value, c.value) << c.src;
      // src leads back to the literal token the value was read from, even when that token lies
      // inside an invisible group.
      EXPECT_EQ(p.lexed.buf[lit.src].kind, InKind::Literal) << c.src;
    }
  }
}

// Unlike name_value_str(), this gives an error that says what was wrong. The position is the
// nearest token there is: the `#` when there are no arguments, the opening delimiter when they are
// empty, otherwise the offending token. For `"a", "b"` that is the comma at 1:8, although the
// message quotes the second literal.
TEST(Parse, ListSingleString) {
  struct Case {
    const char* src;
    const char* want;  // the value, or "LINE:COL message"
  };
  for (const Case& c : std::initializer_list<Case>{
           {"#[q(\"a b\")] struct S;", "a b"},
           {"#[q[r\"x\"]] struct S;", "x"},
           {"#[q{\"x\"}] struct S;", "x"},
           {"#[q($(\"x\"))] struct S;", "x"},
           {"#[q] struct S;", "1:1 expected attribute arguments in parentheses: `#[q(...)]`, found an attribute without arguments"},
           {"#[q = \"x\"] struct S;",
            "1:5 expected attribute arguments in parentheses: `#[q(...)]`, found the name-value form `= ...`"},
           {"#[q()] struct S;", "1:4 unexpected end of input, expected string literal: the arguments are empty"},
           {"#[q(1)] struct S;", "1:5 expected string literal, found literal `1`"},
           {"#[q(x)] struct S;", "1:5 expected string literal, found `x`"},
           {"#[q(b\"x\")] struct S;", "1:5 expected string literal, found literal `b\"x\"`"},
           {"#[q(\"a\", \"b\")] struct S;", "1:8 unexpected token after the string literal: found a second literal `\"b\"`, expected exactly one string literal"},
           {"#[q(\"a\") b] struct S;", "1:10 unexpected token after the attribute arguments: found `b`"},
       }) {
    ParsedItem p(c.src);
    ASSERT_TRUE(p.input) << c.src << ": " << p.error();
    Result<LitStr> r = p.input->attrs[0].list_single_str();
    // Success gives the bare value and failure the first message with its start, so one string
    // column serves both outcomes.
    std::string got = r ? r->value : p.at(r.error().messages[0].start) + " " + r.error().messages[0].text;
    EXPECT_EQ(got, c.want) << c.src;
  }
}

// ---- errors ----------------------------------------------------------------------------------------------

TEST(Parse, Errors) {
  // When tokens run out inside a group, the error points at the group's opening delimiter: `struct
  // S { a: }` reports 1:10. At the top level it points at the last token, 1:8 for `struct S`, and
  // an empty source has no token, so the place is the macro call. The cut of a long literal has to
  // respect character boundaries because `é` takes two bytes, and half of one would make the
  // message invalid UTF-8.
  for (const Row& r : std::initializer_list<Row>{
           {"", "call unexpected end of input, expected `struct`, `enum` or `union`"},
           {"fn f() {}", "1:1 expected `struct`, `enum` or `union`, found `fn`"},
           {"pub(crate) trait T {}", "1:12 expected `struct`, `enum` or `union`, found `trait`"},
           {"#![a] struct S;", "1:1 an inner attribute is not permitted in this context"},
           {"# struct S;", "1:3 expected `[`, found `struct`"},
           {"struct {}", "1:8 expected identifier, found `{`"},
           {"struct fn;", "1:8 expected identifier, found `fn`"},
           {"struct S", "1:8 unexpected end of input, expected `where`, `{`, `(` or `;`"},
           {"struct S; struct T;", "1:11 unexpected token after the item"},
           {"struct S {} ;", "1:13 unexpected token after the item"},
           {"struct S<T {}", "1:12 expected `,` or `>`, found `{`"},
           {"struct S<T: Clone;", "1:18 expected `,` or `>`, found `;`"},
           {"struct S<1>;", "1:10 expected generic parameter, found literal `1`"},
           {"struct S<T,'a, ::X>;", "1:16 expected generic parameter, found `::`"},
           {"struct S<T, ,'a>;", "1:13 expected generic parameter, found `,`"},
           // a long literal is cut, at a character boundary
           {"struct S<\"ééééééééééééééééééééé\">;",
            "1:10 expected generic parameter, found literal `\"ééééééééééééééééééé...`"},
           {"struct S { a: }", "1:10 unexpected end of input, expected type"},
           {"struct S { a u8 }", "1:14 expected `:`, found `u8`"},
           {"struct S { a: u8 b: u8 }", "1:18 expected `,` or `}`, found `b`"},
           {"struct S(u8 u8);", "1:13 expected `,` or `)`, found `u8`"},
           {"struct S(u8) {}", "1:14 expected `where` or `;`, found `{`"},
           {"struct S<T> where T: Copy [T];", "1:27 expected `{` or `;`, found `[`"},
           {"struct S { a: Vec<u8, }", "1:10 unexpected end of input, expected type"},
           {"struct S { a: Vec<u8 }", "1:10 unexpected end of input, expected `,` or `>`"},
           {"struct S(*u8);", "1:11 expected `const` or `mut`, found `u8`"},
           {"struct S([u8; ]);", "1:10 unexpected end of input, expected array length"},
           {"struct S(<T as Tr>);", "1:9 unexpected end of input, expected `::`"},
           {"struct S<T> where T Copy;", "1:21 expected `:`, found `Copy`"},
           {"struct S<'a: T>;", "1:14 expected lifetime, found `T`"},
           {"struct S<T: dyn::Tr>;", "1:13 expected bound, found `dyn`"},
           {"struct S(Box<dyn dyn>);", "1:18 expected bound, found `dyn`"},
           {"enum E { A = }", "1:8 unexpected end of input, expected discriminant expression"},
           {"enum E { A B }", "1:12 expected `,` or `}`, found `B`"},
           {"enum E { 1 }", "1:10 expected identifier, found literal `1`"},
           {"enum E;", "1:7 expected `where` or `{`, found `;`"},
           {"union U(u8);", "1:8 expected `where` or `{`, found `(`"},
       }) {
    ParsedItem p(r.src);
    EXPECT_EQ(p.error(), r.want) << "source: " << r.src;
  }
}

// ---- depth -------------------------------------------------------------------------------------------------

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Nesting is the user's: deep types stop with an error, deep groups that
// need no look inside are skipped; nothing overflows the stack.
TEST(Parse, DeepNesting) {
  // Far beyond what the parser accepts for types, while the 200 levels of the `ok` row must still
  // parse; the limit lies between the two. The other `ok` rows nest just as deep in places the
  // parser skips as whole groups: attribute arguments, a discriminant, the parameters of a `fn`
  // type and an array length.
  const int n = 10000;
  struct Case {
    std::string src;
    const char* want;  // "ok" or the message
  };
  std::vector<Case> cases = {
      {"struct S(" + repeat("Vec<", n) + "u8" + repeat(">", n) + ");", "type nested too deeply"},
      {"struct S(" + repeat("(", n) + "u8" + repeat(")", n) + ");", "type nested too deeply"},
      {"struct S(" + repeat("[", n) + "u8" + repeat("]", n) + ");", "type nested too deeply"},
      {"struct S(" + repeat("&", n) + "u8);", "type nested too deeply"},
      {"struct S<T: " + repeat("A<", n) + "u8" + repeat(">", n) + ">;", "type nested too deeply"},
      {"struct S(" + repeat("Vec<", 200) + "u8" + repeat(">", 200) + ");", "ok"},
      {"#[a" + repeat("(", n) + repeat(")", n) + "] struct S;", "ok"},
      {"enum E { A = " + repeat("(", n) + "1" + repeat(")", n) + " }", "ok"},
      {"struct S(fn(" + repeat("(", n) + repeat(")", n) + "));", "ok"},
      {"struct S([u8; " + repeat("{", n) + repeat("}", n) + "]);", "ok"},
  };
  for (const Case& c : cases) {
    ParsedItem p(c.src);
    std::string got = p.input ? "ok" : p.input.error().messages[0].text;
    // The sources run to tens of thousands of characters, so a failure prints just the first 40.
    EXPECT_EQ(got, c.want) << c.src.substr(0, 40);
  }
}

// Items with tokens dropped, inserted and hidden in invisible groups, from a
// fixed seed: the parser gives a tree or an error, never a crash (run under
// AddressSanitizer).
TEST(Parse, MangledItemsNeverCrash) {
  const char* seeds[] = {
      "#[a(b)] pub(crate) struct S<'a, T: Clone + 'a = u8, const N: usize = 3>(&'a T, [u8; N]) where T: Copy;",
      "enum E<T> where for<'a> T: Fn(&'a u8) -> bool { A = f::<u8, 3>(), B(Vec<T>), C { x: <T as Tr>::X } }",
      "union U<T: ?Sized> { a: *const dyn Tr<Item = u8> + Send, b: m!(x), c: fn(u8) -> ! }",
  };
  // The pool holds no delimiters, so inserting from it cannot unbalance the groups. Some entries
  // are marked joint whatever ends up after them, which gives the parser spacing that real source
  // would not.
  static const InTok kPool[] = {
      {InKind::Punct, 0, kNoToken, "<"},     {InKind::Punct, 0, kNoToken, ">"},    {InKind::Punct, 1, kNoToken, ":"},
      {InKind::Punct, 0, kNoToken, ","},     {InKind::Punct, 0, kNoToken, "="},    {InKind::Punct, 1, kNoToken, "'"},
      {InKind::Punct, 0, kNoToken, "#"},     {InKind::Punct, 0, kNoToken, "+"},    {InKind::Punct, 1, kNoToken, "-"},
      {InKind::Ident, 0, kNoToken, "where"}, {InKind::Ident, 0, kNoToken, "for"},  {InKind::Ident, 0, kNoToken, "T"},
      {InKind::Literal, 0, kNoToken, "1"},   {InKind::Ident, 0, kNoToken, "dyn"},  {InKind::Punct, 0, kNoToken, "|"},
  };
  std::uint32_t rng = 12345;
  // The comma operator first advances the state and then returns 15 of its upper bits, since the
  // low bits of such a generator repeat with short periods. The state wraps in unsigned
  // arithmetic, so every run makes the same items.
  auto next = [&] { return rng = rng * 1103515245u + 12345u, (rng >> 16) & 0x7fff; };
  int parsed = 0, failed = 0;
  for (const char* seed : seeds) {
    Lexed base = lex(seed);
    ASSERT_TRUE(base.ok());
    for (int round = 0; round < 3000; ++round) {
      TokenBuf buf;
      for (const InTok& from : base.buf.toks) {
        InTok t = from;
        // One draw decides the fate of a token: 0 to 3 puts a pool token before it and keeps it, 4
        // to 7 drops it, 8 and 9 turn a delimiter invisible, and the rest copy it as it is.
        unsigned r = next() % 100;
        if (r < 4) buf.toks.push_back(kPool[next() % (sizeof kPool / sizeof kPool[0])]);
        // Delimiters are never dropped, so opening and closing ones stay balanced in number and
        // order. The repair below depends on that.
        if (r >= 4 && r < 8 && t.kind != InKind::Open && t.kind != InKind::Close) continue;
        if (r >= 8 && r < 10 && (t.kind == InKind::Open || t.kind == InKind::Close))
          t.flags = static_cast<std::uint8_t>(Delim::None);
        buf.toks.push_back(t);
      }
      // A hidden group must stay matched: give both ends the same delimiter.
      if (!link_groups(buf)) {
        for (InTok& t : buf.toks)
          if (t.kind == InKind::Open || t.kind == InKind::Close) t.flags = static_cast<std::uint8_t>(Delim::None);
        // With one delimiter kind throughout, the pairs match again by nesting alone. This also
        // hides the groups that were intact, so such a round tests an item with no visible group.
        ASSERT_TRUE(link_groups(buf));
      }
      Result<DeriveInput> d = parse_derive_input(buf);
      if (d) {
        ++parsed;
        // The results are thrown away: the splits run over whatever tree came out of a damaged
        // item, to show that they cope with it too.
        impl_generics(d->generics);
        type_generics(d->generics);
      } else {
        ++failed;
        // An error without a message or with an empty text would leave the user with nothing to
        // read, so a failed parse must explain itself.
        ASSERT_FALSE(d.error().messages.empty());
        ASSERT_FALSE(d.error().messages[0].text.empty());
      }
    }
  }
  // Guards the test itself: if the damage were so heavy that nothing parsed, or so light that
  // nothing failed, one of the two branches above would go untested.
  EXPECT_GT(parsed, 0);
  EXPECT_GT(failed, 0);
}

}  // namespace
}  // namespace qm
