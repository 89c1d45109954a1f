// Display records and the attribute reader: where the text of a type or a
// variant comes from, and how it is written out.
#pragma once


#include "parse/syntax.h"

namespace qm::attr {

// The text of a struct or of one enum variant, printed as one `write!` call.
struct Display {
  LitStr format_string;
  TokenStream arguments;  // each argument begins with its own comma

  // Rewrites `{name}` / `{0}` placeholders into arguments (module fmt).
  void expand_shorthand();
  // Appends `write!(formatter, <literal> <arguments>)`.
  void print(TokenStream& out) const;
};

// One variant's text, with the enum's own text when the enum asks for it.
struct VariantDisplay {
  Option<Display> enum_display;
  Display variant_display;

  void print(TokenStream& out) const;
};

// The reader's flags, read once from the derived item's own attributes.
struct AttrsHelper {
  bool ignore_extra_doc_attributes = false;
  bool prefix_enum_doc_attributes = false;

  explicit AttrsHelper(const Vec<Attribute>& attributes);

  // The text of one attribute list, or none. Malformed text panics.
  Result<Option<Display>> display(const Vec<Attribute>& attributes) const;
  Result<Option<VariantDisplay>> display_with_input(const Vec<Attribute>& enum_attributes,
                                                           const Vec<Attribute>& variant_attributes) const;
};

}  // namespace qm::attr
