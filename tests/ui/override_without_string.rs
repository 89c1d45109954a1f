// A bare override attribute carries no string.
#[derive(quillmark::Display)]
#[quillmark]
pub struct Error;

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

// Two literals are not one string.
#[derive(quillmark::Display)]
#[quillmark("a", "b")]
pub struct TwoLiterals;

#[derive(quillmark::Display)]
#[quillmark(concat!("a", "b"))]
pub struct MacroCall;

// Only the first override is read, even when a later one is valid.
#[derive(quillmark::Display)]
#[quillmark(1)]
#[quillmark("valid")]
pub struct FirstIsRead;

// Under the prefix flag the enum's own override is read first, and fails first.
#[derive(quillmark::Display)]
#[prefix_enum_doc_attributes]
#[quillmark = "enum"]
pub enum EnumOverride {
    /// fine
    A,
}
