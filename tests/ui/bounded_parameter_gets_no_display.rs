// A parameter bounded by `Debug` gets no `Display` bound, so `{0}` fails.
/// value {0}
#[derive(quillmark::Display)]
pub struct Error<T: core::fmt::Debug>(T);
