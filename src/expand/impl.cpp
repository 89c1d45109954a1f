// The struct and enum generators: an implementation of `core::fmt::Display`
// that destructures `self` and writes the display records of the item.

#include "attr/attr.h"
#include "expand/expand.h"

namespace qm::expand {

namespace {

// The formatter parameter and every `formatter` the records write to carry
// the mixed-site span: a field binding of the same name (call-site) can then
// never shadow it.
Token formatter_param() { return make_ident_view("formatter", kMixedSite); }

// `{ a, b }` for named fields, `(_0, _1)` for positional ones, nothing for a
// unit shape.
void field_bindings(const Fields& fields, TokenStream& out) {
  const auto& list = fields.fields.items;
  switch (fields.shape) {
    case Shape::Named:
      out.open(Delim::Brace);
      for (usize i = 0; i < list.size(); ++i) {
        if (i > 0) out.punct(',');
        out.push(list[i].ident);
      }
      out.close();
      break;
    case Shape::Positional:
      out.open(Delim::Paren);
      for (usize i = 0; i < list.size(); ++i) {
        if (i > 0) out.punct(',');
        out.push(attr::positional_binding(i));
      }
      out.close();
      break;
    case Shape::Unit:
      break;
  }
}

// `impl<..> ::core::fmt::Display for Name<..> where .. { fn fmt(..) { body } }`
TokenStream display_impl(const DeriveInput& input, const WhereClause& where_clause, const TokenStream& body) {
  TokenStream params = impl_generics(input.generics);
  TokenStream args = type_generics(input.generics);
  TokenStream name, where, formatter;
  name.push(input.ident);
  print(where_clause, where);
  formatter.push(formatter_param());
  TokenStream out;
  quote(out,
        "impl $ ::core::fmt::Display for $ $ $ {"
        "  fn fmt(&self, $: &mut ::core::fmt::Formatter) -> ::core::fmt::Result { $ }"
        "}",
        {&params, &name, &args, &where, &formatter, &body});
  return out;
}

SpanId variant_first_span(const Variant& v) { return v.first != kNoToken ? SpanId::of(v.first) : v.ident.span; }
SpanId variant_last_span(const Variant& v) { return v.last != kNoToken ? SpanId::of(v.last) : v.ident.span; }

// The implementation around `body`, which is given back once copied into
// it. Each stream on the way from the records to the output (the arguments,
// the arms, the body, the implementation) is copied whole into the next, as
// large as the output; the arena would keep every one of them until the
// call ends.
TokenStream display_then_release(const DeriveInput& input, const WhereClause& where_clause, TokenStream& body) {
  TokenStream out = display_impl(input, where_clause, body);
  body.toks.release();
  return out;
}

}  // namespace

Result<TokenStream> impl_struct(const DeriveInput& input, const Fields& data) {
  WhereClause where_clause = generate_where_clause(input.generics, input.generics.where());
  attr::AttrsHelper helper(input.attrs);
  QM_TRY(record, helper.display(input.attrs, attr::Bindings(data)));
  if (!record) return TokenStream();

  TokenStream pattern;
  if (data.shape == Shape::Unit) {
    pattern.ident("_");
  } else {
    pattern.ident("Self");
    field_bindings(data, pattern);
  }
  TokenStream write;
  record->print(write);
  record->arguments.toks.release();  // as below
  TokenStream body;
  quote(body, "#[allow(unused_variables, unused_assignments)] let $ = self; $", {&pattern, &write});
  write.toks.release();
  return display_then_release(input, where_clause, body);
}

Result<TokenStream> impl_enum(const DeriveInput& input, const Punctuated<Variant>& variants) {
  WhereClause where_clause = generate_where_clause(input.generics, input.generics.where());
  attr::AttrsHelper helper(input.attrs);
  // Every variant is read before any text is found missing: a failure of the
  // reader on a later variant wins over a missing text on an earlier one.
  Vec<Option<attr::VariantDisplay>> records;
  records.reserve(variants.items.size());
  for (const Variant& v : variants.items) {
    QM_TRY(record, helper.display_with_input(input.attrs, v.attrs, attr::Bindings(v.fields)));
    records.push_back(qm::move(record));
  }

  TokenStream body;
  if (variants.empty()) {
    quote(body, "unreachable!(\"empty enums cannot be instantiated and thus cannot be printed\")");
    return display_impl(input, where_clause, body);
  }
  bool any = false;
  for (const auto& r : records) any = any || r.has_value();
  if (!any) return Error::at(first_span(input), last_span(input), "Missing doc comments");

  TokenStream arms, name, pattern, write;  // the last three reused for every arm
  for (usize i = 0; i < variants.items.size(); ++i) {
    const Variant& v = variants.items[i];
    if (!records[i]) return Error::at(variant_first_span(v), variant_last_span(v), "missing doc comment");
    name.toks.clear();
    pattern.toks.clear();
    write.toks.clear();
    name.push(v.ident);
    field_bindings(v.fields, pattern);
    records[i]->print(write);
    quote(arms, "Self::$ $ => { $ },", {&name, &pattern, &write});
  }
  quote(body, "#[allow(unused_variables, unused_assignments)] match self { $ }", {&arms});
  arms.toks.release();  // as below
  return display_then_release(input, where_clause, body);
}

}  // namespace qm::expand
