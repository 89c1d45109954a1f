// A doc attribute that is not `doc = "..."` cannot be read as text.
#[derive(quillmark::Display)]
#[doc(hidden)]
/// text
pub struct Error;

#[derive(quillmark::Display)]
#[doc = concat!("not ", "a literal")]
pub struct DocMacro;

// Without a paragraph break the walk reaches `#[doc(hidden)]`.
/// text
#[doc(hidden)]
#[derive(quillmark::Display)]
pub struct HiddenReached;
