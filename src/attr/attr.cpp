// Display records and the attribute reader.
//
// The text of a type or variant is the literal of `#[quillmark("...")]` when
// there is one, else its doc comments: each `///` line or `/** */` block is one
// `doc` attribute, whose lines are trimmed of white space and leading `*`s and
// kept apart by line feeds; the attributes are joined by single spaces. An
// attribute that cleans to nothing is a paragraph break: an error unless the
// item carries `#[ignore_extra_doc_attributes]`, which ends the text there.
#include "attr/attr.h"
#include "base/utf8.h"

namespace qm::attr {

// ---- printing ------------------------------------------------------------------

namespace {

// `write ! (formatter , ` opened; the caller adds the rest and closes the group.
void open_write_call(TokenStream& out) {
  out.ident("write").punct('!').open(Delim::Paren);
  // Mixed site, like the method's parameter: a field binding named
  // `formatter` cannot shadow it.
  out.ident("formatter", kMixedSite).punct(',');
}

}  // namespace

void Display::print(TokenStream& out) const {
  open_write_call(out);
  out.push(lit_token(format_string));
  out.append(arguments);
  out.close();
}

void VariantDisplay::print(TokenStream& out) const {
  if (enum_display) {
    enum_display->print(out);
    out.punct('?').punct(';');
    open_write_call(out);
    out.str_lit(": ");
    out.close();
    out.punct('?').punct(';');
  }
  variant_display.print(out);
}

// ---- text cleaning ---------------------------------------------------------------

namespace {

// Unicode White_Space, the whole property.
constexpr char32_t kWhiteSpaceTable[] = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680,
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
    0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};
static_assert(sizeof(kWhiteSpaceTable) / sizeof(kWhiteSpaceTable[0]) == 25);

bool is_unicode_white_space(char32_t cp) {
  for (char32_t w : kWhiteSpaceTable)
    if (w == cp) return true;
  return false;
}

// The ASCII members of the table, without the search.
bool is_ascii_white_space(unsigned char b) { return b == ' ' || (b >= 0x09 && b <= 0x0D); }

// The code point encoded by the bytes s[begin, end), or 0xFFFFFFFF when they
// are not exactly one sequence as `utf8_decode` reads it (an overlong form
// counts as the code point it spells).
char32_t decode_utf8_exact(Str s, usize begin, usize end) {
  Utf8Char c = utf8_decode(s.substr(0, end), begin);
  return c.len == end - begin ? c.cp : 0xFFFFFFFFu;
}

// The length of the white-space character that starts at s[i], or 0.
usize white_space_at(Str s, usize i) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return is_ascii_white_space(b) ? 1 : 0;
  usize end = i + 1;
  while (end < s.size() && end - i < 4 && is_utf8_continuation(static_cast<unsigned char>(s[end]))) ++end;
  return is_unicode_white_space(decode_utf8_exact(s, i, end)) ? end - i : 0;
}

// The length of the white-space character that ends just before s[end], or 0.
usize white_space_before(Str s, usize end) {
  unsigned char b = static_cast<unsigned char>(s[end - 1]);
  if (b < 0x80) return is_ascii_white_space(b) ? 1 : 0;
  usize begin = end - 1;
  while (begin > 0 && end - begin < 4 && is_utf8_continuation(static_cast<unsigned char>(s[begin]))) --begin;
  return is_unicode_white_space(decode_utf8_exact(s, begin, end)) ? end - begin : 0;
}

Str trim_white_space(Str s) {
  usize begin = 0, end = s.size();
  while (begin < end) {
    usize n = white_space_at(s.substr(0, end), begin);
    if (n == 0) break;
    begin += n;
  }
  while (end > begin) {
    usize n = white_space_before(s, end);
    if (n == 0 || end - n < begin) break;
    end -= n;
  }
  return s.substr(begin, end - begin);
}

// One line of a doc attribute: white space, then every leading `*`, then
// white space again.
Str clean_doc_line(Str line) {
  line = trim_white_space(line);
  usize stars = 0;
  while (stars < line.size() && line[stars] == '*') ++stars;
  return trim_white_space(line.substr(stars));
}

// The cleaned text of a doc attribute's value: its lines cleaned and joined
// by line feeds, trimmed. A carriage return before a line feed belongs to the
// break, and a final line feed starts no further line.
String clean_doc_text(Str text) {
  String out;
  out.reserve(text.size());
  bool first = true;
  while (!text.empty()) {
    usize lf = text.find('\n');
    Str line = text.substr(0, lf);
    text = lf == Str::npos ? Str() : text.substr(lf + 1);
    if (!line.empty() && line.back() == '\r' && lf != Str::npos) line.remove_suffix(1);
    if (!first) out += '\n';
    first = false;
    out.append(clean_doc_line(line));
  }
  Str trimmed = trim_white_space(out);
  if (trimmed.size() == out.size()) return out;
  return String(trimmed);
}

// syn-style debug rendering of a parse error: `Error("message")`.
String debug_rendering(const Error& e) {
  auto quoted = [](Str text) {
    String s = "\"";
    for (char c : text) {
      if (c == '"' || c == '\\') s += '\\';
      if (c == '\n') {
        s += "\\n";
        continue;
      }
      s += c;
    }
    return s + '"';
  };
  if (e.messages.size() == 1) return "Error(" + quoted(e.messages[0].text) + ")";
  String s = "Error([";
  for (usize i = 0; i < e.messages.size(); ++i) {
    if (i) s += ", ";
    s += quoted(e.messages[i].text);
  }
  return s + "])";
}

constexpr const char* kParagraphBreakMessage =
    "Paragraph breaks in multi-line doc comments are disabled by default by quillmark. Please consider using block "
    "doc comments (/** */) or adding the #[ignore_extra_doc_attributes] attribute to your type next to the derive";
constexpr const char* kMissingEnumDocMessage =
    "Missing doc comment on enum with #[prefix_enum_doc_attributes]. Please remove the attribute or add a doc "
    "comment to the enum itself.";

bool has_attribute(const Vec<Attribute>& attributes, Str path) {
  for (const Attribute& a : attributes)
    if (a.has_path(path)) return true;
  return false;
}

// The literal of a doc attribute; anything but `doc = "..."` is refused.
LitStr doc_literal(const Attribute& a) {
  LitStr lit;
  if (!a.name_value_str(lit)) panic("not implemented");
  return lit;
}

}  // namespace

// ---- the reader --------------------------------------------------------------------

AttrsHelper::AttrsHelper(const Vec<Attribute>& attributes)
    : ignore_extra_doc_attributes(has_attribute(attributes, "ignore_extra_doc_attributes")),
      prefix_enum_doc_attributes(has_attribute(attributes, "prefix_enum_doc_attributes")) {}

Result<Option<Display>> AttrsHelper::display(const Vec<Attribute>& attributes, const Bindings& bindings) const {
  for (const Attribute& a : attributes) {
    if (!a.has_path("quillmark")) continue;
    Result<LitStr> lit = a.list_single_str();
    if (!lit) panic("#[quillmark(\"foo\")] must contain string arguments: " + debug_rendering(lit.error()));
    Display d;
    d.format_string = qm::move(*lit);
    d.expand_shorthand(bindings);
    return Option<Display>(qm::move(d));
  }

  // The doc attributes are read one by one and only as far as needed: a
  // paragraph break ends the walk before anything after it is looked at.
  bool any = false;
  SpanId span = kCallSite;
  String text;
  for (const Attribute& a : attributes) {
    if (!a.has_path("doc")) continue;
    LitStr lit = doc_literal(a);
    if (!any) span = lit.span;
    any = true;
    String cleaned = clean_doc_text(lit.value);
    lit.value.release();  // a large doc text is held three times over otherwise
    if (cleaned.empty()) {
      if (!ignore_extra_doc_attributes) panic(kParagraphBreakMessage);
      break;
    }
    if (text.empty()) {
      text = qm::move(cleaned);  // no copy of the text of one doc attribute
    } else {
      text += ' ';
      text += cleaned;
    }
  }
  if (!any) return Option<Display>();

  Display d;
  d.format_string = LitStr{qm::move(text), span, kNoToken};
  d.expand_shorthand(bindings);
  return Option<Display>(qm::move(d));
}

Result<Option<VariantDisplay>> AttrsHelper::display_with_input(
    const Vec<Attribute>& enum_attributes, const Vec<Attribute>& variant_attributes, const Bindings& bindings) const {
  Option<Display> enum_display;
  if (prefix_enum_doc_attributes) {
    QM_TRY(e, display(enum_attributes, bindings));
    if (!e) panic(kMissingEnumDocMessage);
    enum_display = qm::move(e);
  }
  QM_TRY(v, display(variant_attributes, bindings));
  if (!v) return Option<VariantDisplay>();
  return Option<VariantDisplay>(VariantDisplay{qm::move(enum_display), qm::move(*v)});
}

}  // namespace qm::attr
