#[derive(quillmark::Display)]
#[quillmark()]
pub struct NoArguments;

#[derive(quillmark::Display)]
#[quillmark(1)]
pub struct NotAString;

#[derive(quillmark::Display)]
#[quillmark(b"bytes")]
pub struct ByteString;

#[derive(quillmark::Display)]
#[quillmark("x",)]
pub struct TrailingComma;

#[derive(quillmark::Display)]
#[quillmark(concat!("a", "b"))]
pub struct MacroCall;

// Only the first override is read, even when a later one is valid.
#[derive(quillmark::Display)]
#[quillmark(1)]
#[quillmark("valid")]
pub struct FirstIsRead;

#[derive(quillmark::Display)]
#[doc = concat!("not ", "a literal")]
pub struct DocMacro;

// Without a paragraph break the walk reaches `#[doc(hidden)]`.
/// text
#[doc(hidden)]
#[derive(quillmark::Display)]
pub struct HiddenReached;

/// text
/// ***
#[derive(quillmark::Display)]
pub struct StarsLine;

/** * */
#[derive(quillmark::Display)]
pub struct EmptyBlock;

// Under the prefix flag the enum's text is read first, and fails first.
/// enum
///
/// text
#[derive(quillmark::Display)]
#[prefix_enum_doc_attributes]
pub enum EnumBreak {
    /// fine
    A,
}

#[derive(quillmark::Display)]
#[prefix_enum_doc_attributes]
#[quillmark = "enum"]
pub enum EnumOverride {
    /// fine
    A,
}

// Without the enum's text the prefix flag fails at the first variant, before
// any check on missing variant texts.
#[derive(quillmark::Display)]
#[prefix_enum_doc_attributes]
pub enum PrefixUndocumented {
    A,
    B,
}
