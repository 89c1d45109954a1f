// A struct without text gets no implementation, so formatting it fails in the user's code.
#[derive(quillmark::Display)]
pub struct Error;

pub fn show() -> String {
    format!("{}", Error)
}
