// Two derived items side by side: their anonymous constants do not clash.
/// first
#[derive(quillmark::Display)]
pub struct A;

/// second
#[derive(quillmark::Display)]
pub struct B;
