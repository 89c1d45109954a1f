// A bare override attribute carries no string.
#[derive(quillmark::Display)]
#[quillmark]
pub struct Error;
