// A placeholder that names no field is reported at the doc comment.
/// value {missing}
#[derive(quillmark::Display)]
pub struct Error {
    pub code: u32,
}
