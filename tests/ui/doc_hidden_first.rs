// A doc attribute that is not `doc = "..."` cannot be read as text.
#[derive(quillmark::Display)]
#[doc(hidden)]
/// text
pub struct Error;
