// Display records and the attribute reader: where the text of a type or a
// variant comes from, and how it is written out.
#pragma once


#include "parse/syntax.h"

namespace qm::attr {

// `_0`, `_1`, ...: the name positional field i is bound under, with the
// call-site span (no leading zeros: `{00}` names no field).
Token positional_binding(usize i);

// What the generated pattern of one struct or variant binds, for the
// placeholders of its texts: positional field i as positional_binding(i), a
// named field under its own identifier token. A placeholder's argument that
// names one of them takes the binding's resolution, so that it finds the
// binding wherever each was written (a doc comment handed to a
// `macro_rules!` macro, a field written in the macro's body).
class Bindings {
 public:
  Bindings() = default;  // binds nothing: a unit shape
  explicit Bindings(const Fields& fields);

  // The span of the binding that the placeholder name `name` (never raw)
  // names, or null.
  const SpanId* find(Str name) const;

 private:
  struct Named {
    Str name;  // without the `r#` of a raw identifier: `{type}` names `r#type`
    SpanId span;
  };
  static Str name_at(const void* named, usize i) noexcept;  // for sort_by_text, find_text
  usize positional_ = 0;
  Vec<Named> named_;  // by name
};

// The text of a struct or of one enum variant, printed as one `write!` call.
struct Display {
  LitStr format_string;
  TokenStream arguments;  // each argument begins with its own comma

  // Rewrites `{name}` / `{0}` placeholders into arguments (module fmt),
  // naming the fields as `bindings` binds them.
  void expand_shorthand(const Bindings& bindings);
  // Appends `write!(formatter, <literal> <arguments>)`.
  void print(TokenStream& out) const;
};

// One variant's text, with the enum's own text when the enum asks for it.
struct VariantDisplay {
  Option<Display> enum_display;
  Display variant_display;

  void print(TokenStream& out) const;
};
// Kept in arena storage, freed without being destroyed (see Vec).
static_assert(QM_TRIVIALLY_DESTRUCTIBLE(VariantDisplay));

// The reader's flags, read once from the derived item's own attributes.
struct AttrsHelper {
  bool ignore_extra_doc_attributes = false;
  bool prefix_enum_doc_attributes = false;

  explicit AttrsHelper(const Vec<Attribute>& attributes);

  // The text of one attribute list, or none, its placeholders naming
  // `bindings`. Malformed text panics.
  Result<Option<Display>> display(const Vec<Attribute>& attributes, const Bindings& bindings) const;
  // A variant's text, and the enum's before it when the enum asks: both
  // are printed in the variant's arm, so both name its bindings.
  Result<Option<VariantDisplay>> display_with_input(const Vec<Attribute>& enum_attributes,
                                                    const Vec<Attribute>& variant_attributes,
                                                    const Bindings& bindings) const;
};

}  // namespace qm::attr
